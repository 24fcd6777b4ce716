#include "ui/main/mainwnd.h"

#include <QCloseEvent>

mainWnd::mainWnd() {}
mainWnd::~mainWnd() = default;
std::shared_ptr<mainWnd> mainWnd::instance() {
    static std::shared_ptr<mainWnd> w(new mainWnd);
    return w;
}
void mainWnd::setupDefaults() {}
void mainWnd::destroyDLWIN() {}
void mainWnd::bt_Quit_Action() {}
bool mainWnd::AppleAboutNimbulator_Action() { return true; }
void mainWnd::Open() {}
void mainWnd::Close() {}
void mainWnd::closeEvent(QCloseEvent* event) { event->accept(); }
