#include "ui/about/goodbyewnd.h"

#include "ui/widgets/bevelbutton.h"
#include "ui/widgets/canvas.h"
#include "ui/widgets/logostrip.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QShowEvent>
#include <QTimer>

namespace {
const QString thanks = QStringLiteral(
    "Thank you for using Nimbulator. If you find this application usefull or plain fun, "
    "please consider making a little donation, write us a post card or send a smile to "
    "someone you wouldn't have smiled at otherwise. \n\nThank you. ");

// Turns the application's quit request into a plain exit of its event loops
// while it is installed. QCoreApplication::quit() asks only a running
// application (so a program without a main loop is left alone), but its
// default handling closes every top-level window first, which would run the
// main window's close handler a second time; exit() just ends the loops,
// innermost first, so a close handler waiting for this window returns before
// the main loop ends.
class QuitAsExit : public QObject {
  public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == QCoreApplication::instance() && event->type() == QEvent::Quit) {
            QCoreApplication::exit(0);
            return true;
        }
        return false;
    }
};
} // namespace

goodbyeWnd::goodbyeWnd() {
    logostrip::setUpWindow(this, "goodbyeWnd", QStringLiteral("Good bye"), QSize(535, 444));

    StaticText1 = logostrip::addText(this, "StaticText1", QRect(51, 221, 432, 85), 12, thanks);
    Canvas1 = logostrip::addStrip(this, QRect(0, -2, 538, 185));
    connect(Canvas1, &Canvas::MouseDown, this, &goodbyeWnd::Canvas1_MouseDown);
    connect(Canvas1, &Canvas::MouseUp, this, &goodbyeWnd::Canvas1_MouseUp);
    BevelButton1 = logostrip::addDonateButton(this, QRect(211, 373, 113, 22));
    connect(BevelButton1, &QPushButton::clicked, this, &goodbyeWnd::BevelButton1_Action);
    StaticText3 = logostrip::addClickHint(this, QRect(108, 184, 329, 18));
    StaticText4 = logostrip::addVersionLine(this, QRect(52, 334, 431, 17));

    byebyeTimer = new QTimer(this);
    byebyeTimer->setObjectName(QStringLiteral("byebyeTimer"));
    byebyeTimer->setSingleShot(true);
    byebyeTimer->setInterval(5000);
    connect(byebyeTimer, &QTimer::timeout, this, &goodbyeWnd::byebyeTimer_Action);
}

goodbyeWnd::~goodbyeWnd() {
    if (modalLoop_)
        modalLoop_->quit();
}

void goodbyeWnd::showModal() {
    setWindowModality(Qt::ApplicationModal);
    show();
    if (!isVisible())
        return;
    QEventLoop loop;
    modalLoop_ = &loop;
    QPointer<goodbyeWnd> self(this);
    loop.exec(QEventLoop::DialogExec);
    if (self)
        modalLoop_ = nullptr;
}

void goodbyeWnd::Open() {
    byebyeTimer->start();
}

void goodbyeWnd::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!opened_) {
        opened_ = true;
        Open();
    }
}

// The press is taken so that the release comes to the strip.
void goodbyeWnd::Canvas1_MouseDown(int, int) {}

// A page opened from a logo leaves the window and its timer as they are.
void goodbyeWnd::Canvas1_MouseUp(int x, int y) {
    if (!logostrip::openPageOf(logostrip::areaAt(x, y, width())))
        close();
}

void goodbyeWnd::BevelButton1_Action() {
    logostrip::openDonationPage();
}

void goodbyeWnd::byebyeTimer_Action() {
    endApplication();
    close();
}

void goodbyeWnd::mousePressEvent(QMouseEvent* e) {
    e->accept();
}

void goodbyeWnd::mouseReleaseEvent(QMouseEvent* e) {
    e->accept();
    byebyeTimer->stop();
    close();
}

// Whichever way the window goes, once it has been open the program ends with
// it: without it no window might be left on screen.
void goodbyeWnd::closeEvent(QCloseEvent* e) {
    e->accept();
    byebyeTimer->stop();
    if (opened_)
        endApplication();
    if (modalLoop_)
        modalLoop_->quit();
}

void goodbyeWnd::endApplication() {
    if (ended_)
        return;
    ended_ = true;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    QuitAsExit filter;
    app->installEventFilter(&filter);
    QCoreApplication::quit();
    app->removeEventFilter(&filter);
}
