#include "app/app.h"

#include "app/globals.h"
#include "ui/main/mainwnd.h"

App::App(int& argc, char** argv) : QApplication(argc, argv) {}

void quitApplication() {
    if (globals::mainWin && globals::mainWin->isVisible()) {
        globals::mainWin->close();
        return;
    }
    QCoreApplication::quit();
}
