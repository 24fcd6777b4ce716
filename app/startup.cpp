#include "app/startup.h"

#include "app/app.h"
#include "app/firstframe.h"
#include "app/menubar1.h"
#include "desktop/identity.h"
#include "settings/settings.h"
#include "state/globals.h"
#include "ui/main/mainwnd.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QTimer>

#include <cstdio>
#include <ctime>

namespace {

// For finding where the start-up goes: with NIMBULATOR_STARTUP_TIMES set,
// each phase of the start-up prints its end, in milliseconds since the
// process started (CPU clock of the process) and since runGui was entered,
// to standard error.
class PhaseTimes {
  public:
    PhaseTimes() : on_(qEnvironmentVariableIsSet("NIMBULATOR_STARTUP_TIMES")) { clock_.start(); }
    void mark(const char* phase) const {
        if (!on_)
            return;
        timespec cpu{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
        std::fprintf(stderr, "startup %-22s %7.2f ms  (process CPU %7.2f ms)\n", phase,
                     clock_.nsecsElapsed() / 1e6,
                     double(cpu.tv_sec) * 1e3 + double(cpu.tv_nsec) / 1e6);
    }

  private:
    bool on_;
    QElapsedTimer clock_;
};

} // namespace

std::shared_ptr<mainWnd> openMainWindow() {
    MenuBar1* bar = MenuBar1::instance();
    MainMenu menu;
    menu.bar = bar;
    menu.about = bar->AppleAboutNimbulator;
    menu.reloadXPlane = bar->XPlaneReload;
    menu.xplaneAddress = bar->XPlaneAddress;
    menu.installXPlanePlugin = bar->XPlaneInstallPlugin;
    menu.removeXPlanePlugin = bar->XPlaneRemovePlugin;
    return mainWnd::instance(menu);
}

int runGui(int argc, char** argv) {
    int status = 0;
    const PhaseTimes times;
    times.mark("main");
    {
        App app(argc, argv);
        times.mark("application object");
        QCoreApplication::setApplicationName(QStringLiteral("Nimbulator"));
        QCoreApplication::setApplicationVersion(QLatin1String(settings::versionText));
        // The desktop matches the windows to the installed desktop entry by
        // this name (the Wayland app id); every window shows the icon set on
        // the application (below, after the first frame).
        QGuiApplication::setDesktopFileName(desktop::appId());

        MenuBar1::instance();
        times.mark("menu bar");
        std::shared_ptr<mainWnd> window = openMainWindow();
        times.mark("main window");
        if (qEnvironmentVariableIsSet("NIMBULATOR_MARK_FIRST_FRAME"))
            window->installEventFilter(new FirstFrameMark(window.get()));
        window->show();
        times.mark("shown");
        // The first frame already shows the stored settings; it is drawn
        // here, while the events of showing the window are processed. No
        // synchronous repaint follows: it would draw the same frame again
        // before the event loop could mark it.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        times.mark("events processed");
        // The window icon is set once the first frame is out: decoding its
        // three pictures takes about 0.5 ms, which the first frame does not
        // wait for (docs/performance.md).
        // The window system passes the icon on to the title bar and the task
        // bar when it changes as when the window appears, and every window
        // made later carries it from the start.
        QTimer::singleShot(0, [] { QGuiApplication::setWindowIcon(desktop::applicationIcon()); });

        status = app.exec();

        globals::reset();
        window.reset();
        // The windows released above are deleted before the application.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return status;
}
