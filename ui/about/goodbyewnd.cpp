#include "ui/about/goodbyewnd.h"

#include <QCloseEvent>
#include <QMouseEvent>

goodbyeWnd::goodbyeWnd() {}
goodbyeWnd::~goodbyeWnd() = default;
void goodbyeWnd::showModal() {}
void goodbyeWnd::Open() {}
void goodbyeWnd::Canvas1_MouseDown(int, int) {}
void goodbyeWnd::Canvas1_MouseUp(int, int) {}
void goodbyeWnd::BevelButton1_Action() {}
void goodbyeWnd::byebyeTimer_Action() {}
void goodbyeWnd::mousePressEvent(QMouseEvent* e) { e->accept(); }
void goodbyeWnd::mouseReleaseEvent(QMouseEvent* e) { e->accept(); }
void goodbyeWnd::closeEvent(QCloseEvent* e) { e->accept(); }
