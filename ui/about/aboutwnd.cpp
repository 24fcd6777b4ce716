#include "ui/about/aboutwnd.h"

#include <QMouseEvent>

aboutWnd::aboutWnd() {}
aboutWnd::~aboutWnd() = default;
void aboutWnd::Canvas1_MouseDown(int, int) {}
void aboutWnd::Canvas1_MouseUp(int, int) {}
void aboutWnd::BevelButton1_Action() {}
void aboutWnd::mousePressEvent(QMouseEvent* e) { e->accept(); }
void aboutWnd::mouseReleaseEvent(QMouseEvent* e) { e->accept(); }
