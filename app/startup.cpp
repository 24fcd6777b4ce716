#include "app/startup.h"

#include "app/app.h"
#include "app/globals.h"
#include "app/menubar1.h"
#include "ui/main/mainwnd.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>

#include <cstdio>

namespace {

// For the start-up benchmark (bench/startup): with NIMBULATOR_MARK_FIRST_FRAME
// set, "first-frame" goes to standard output once the main window has been
// painted for the first time.
class FirstFrameMark : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && !marked_) {
            marked_ = true;
            QTimer::singleShot(0, [] {
                std::fputs("first-frame\n", stdout);
                std::fflush(stdout);
            });
        }
        return false;
    }

private:
    bool marked_ = false;
};

} // namespace

int runGui(int argc, char** argv) {
    int status = 0;
    {
        App app(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("Nimbulator"));
        QCoreApplication::setApplicationVersion(QStringLiteral("1.0"));
        // The plain-text file type: on this platform it is the open-file
        // dialog's filter, settings::textFileFilter, used by "Load local RWX".
        // The bevel button and the encoder are the program's own classes.

        MenuBar1::instance();
        std::shared_ptr<mainWnd> window = mainWnd::instance();
        if (qEnvironmentVariableIsSet("NIMBULATOR_MARK_FIRST_FRAME"))
            window->installEventFilter(new FirstFrameMark(window.get()));
        window->show();
        // The first frame already shows the stored settings.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        window->repaint();

        status = app.exec();

        globals::reset();
        window.reset();
        // The windows released above are deleted before the application.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return status;
}
