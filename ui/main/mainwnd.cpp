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
void mainWnd::cb_applyFilter_Action() {}
void mainWnd::BevelButton1_Action() {}
void mainWnd::BevelButton2_Action() {}
void mainWnd::BevelButton4_Action() {}
void mainWnd::cb_SaveRaw_Action() {}
void mainWnd::ed_rawPath_Open() {}
void mainWnd::bt_RAWpath_Action() {}
void mainWnd::cb_SaveMetar_Action() {}
void mainWnd::ed_rwxPath_Open() {}
void mainWnd::bt_METARpath_Action() {}
void mainWnd::bt_Quit_Action() {}
bool mainWnd::AppleAboutNimbulator_Action() { return true; }
void mainWnd::Open() {}
void mainWnd::Close() {}
void mainWnd::closeEvent(QCloseEvent* event) { event->accept(); }
