// The about and goodbye windows, driven through their widgets by name.
#include "resources/pictures.h"
#include "seams/seams.h"
#include "settings/settings.h"
#include "state/globals.h"
#include "tests/support/guitestmain.h"
#include "ui/about/aboutwnd.h"
#include "ui/about/goodbyewnd.h"
#include "ui/widgets/bevelbutton.h"
#include "ui/widgets/canvas.h"

#include <QCloseEvent>
#include <QLabel>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

std::shared_ptr<QWidget> makeNamed(const QString& kind) {
    if (kind == QLatin1String("about"))
        return makeWindow<aboutWnd>();
    return makeWindow<goodbyeWnd>();
}

QTimer* timerOf(QWidget* window) {
    return window->findChild<QTimer*>(QStringLiteral("byebyeTimer"));
}

void click(QWidget* widget, QPoint press, QPoint release) {
    QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, press);
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, release);
}

QWidget* backgroundOf(QWidget* window) {
    return window;
}
const QPoint backgroundPoint(10, 410); // below the strip, beside every control

// Runs the application's main loop until it is told to end or `limit` ms
// pass; returns whether it ended by request, with the exit status.
struct MainLoopRun {
    bool ended = false;
    int status = -1;
};
MainLoopRun runMainLoop(int limit) {
    bool timedOut = false;
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        timedOut = true;
        QCoreApplication::exit(99);
    });
    watchdog.start(limit);
    MainLoopRun run;
    run.status = QCoreApplication::exec();
    run.ended = !timedOut;
    return run;
}

// Stands in for the main window: its close handler shows the goodbye window
// modally and goes on when that has closed.
class ClosingWindow : public QWidget {
  public:
    std::shared_ptr<goodbyeWnd> goodbye;
    int closeHandlerRuns = 0;
    bool closeHandlerFinished = false;
    std::function<void(goodbyeWnd*)> whileOpen;

  protected:
    void closeEvent(QCloseEvent* event) override {
        ++closeHandlerRuns;
        goodbye = makeWindow<goodbyeWnd>();
        if (whileOpen)
            whileOpen(goodbye.get());
        goodbye->showModal();
        closeHandlerFinished = true;
        event->accept();
    }
};

} // namespace

class tst_aboutwindows : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void cleanup();

    void window_data();
    void window();
    void controls_data();
    void controls();
    void clickAreas_data();
    void clickAreas();
    void donateButton_data();
    void donateButton();
    void goodbyeTimer();
    void goodbyeBackgroundClickEndsApplication();
    void goodbyeTimerEndsApplicationFromCloseHandler();
};

void tst_aboutwindows::initTestCase() {
    seams::captureUrls();
    // The windows must end the application themselves, also when another
    // window (the about window, say) is still open.
    QGuiApplication::setQuitOnLastWindowClosed(false);
}

void tst_aboutwindows::cleanup() {
    seams::clear();
    globals::reset();
}

void tst_aboutwindows::window_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QStringList>("order");
    QTest::newRow("about") << "about"
                           << "About Nimbulator" << QSize(535, 423)
                           << QStringList{"StaticText1", "Canvas1",     "BevelButton1",
                                          "StaticText2", "StaticText3", "StaticText4"};
    QTest::newRow("goodbye") << "goodbye"
                             << "Good bye" << QSize(535, 444)
                             << QStringList{"StaticText1", "Canvas1",     "BevelButton1",
                                            "StaticText3", "StaticText4", "byebyeTimer"};
}

void tst_aboutwindows::window() {
    QFETCH(QString, kind);
    QFETCH(QString, title);
    QFETCH(QSize, size);
    QFETCH(QStringList, order);

    const auto w = makeNamed(kind);
    QCOMPARE(w->windowTitle(), title);
    QCOMPARE(w->size(), size);
    QCOMPARE(w->minimumSize(), QSize(64, 64));
    QCOMPARE(w->maximumSize(), QSize(32000, 32000));
    QVERIFY(w->autoFillBackground());
    QCOMPARE(w->palette().color(QPalette::Window), QColor(Qt::white));

    // Creation order is stacking order: later controls lie above earlier ones.
    QStringList names;
    for (QObject* child : w->children())
        if (!child->objectName().isEmpty())
            names << child->objectName();
    QCOMPARE(names, order);

    // Both windows share the one cached logo strip.
    auto* strip = w->findChild<Canvas*>(QStringLiteral("Canvas1"));
    QVERIFY(strip && !strip->backdrop().isNull());
    QCOMPARE(strip->backdrop().cacheKey(), pictures::about().cacheKey());
}

void tst_aboutwindows::controls_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<int>("pixelSize"); // 0: no text
    QTest::addColumn<QString>("text");  // null: our own wording, any text
    QTest::addColumn<int>("alignment");

    const QString hint = QString::fromUtf8("[ click logos to visit the webpages\xC2\xA0]");
    const QString thanks = QStringLiteral(
        "Thank you for using Nimbulator. If you find this application usefull or plain fun, "
        "please consider making a little donation, write us a post card or send a smile to "
        "someone you wouldn't have smiled at otherwise. \n\nThank you. ");
    const int left = int(Qt::AlignLeft | Qt::AlignTop);
    const int centre = int(Qt::AlignHCenter | Qt::AlignTop);

    QTest::newRow("about StaticText1")
        << "about"
        << "StaticText1" << QRect(52, 217, 432, 56) << 12 << QString() << left;
    QTest::newRow("about Canvas1") << "about"
                                   << "Canvas1" << QRect(0, -1, 538, 185) << 0 << QString() << 0;
    QTest::newRow("about BevelButton1")
        << "about"
        << "BevelButton1" << QRect(212, 374, 113, 22) << 12 << "Donate $5" << 0;
    QTest::newRow("about StaticText2")
        << "about"
        << "StaticText2" << QRect(52, 273, 431, 67) << 10 << QString() << left;
    QTest::newRow("about StaticText3")
        << "about"
        << "StaticText3" << QRect(103, 185, 329, 18) << 10 << hint << centre;
    QTest::newRow("about StaticText4")
        << "about"
        << "StaticText4" << QRect(53, 347, 431, 17) << 10 << QString() << centre;
    QTest::newRow("goodbye StaticText1")
        << "goodbye"
        << "StaticText1" << QRect(51, 221, 432, 85) << 12 << thanks << left;
    QTest::newRow("goodbye Canvas1") << "goodbye"
                                     << "Canvas1" << QRect(0, -2, 538, 185) << 0 << QString() << 0;
    QTest::newRow("goodbye BevelButton1")
        << "goodbye"
        << "BevelButton1" << QRect(211, 373, 113, 22) << 12 << "Donate $5" << 0;
    QTest::newRow("goodbye StaticText3")
        << "goodbye"
        << "StaticText3" << QRect(108, 184, 329, 18) << 10 << hint << centre;
    QTest::newRow("goodbye StaticText4")
        << "goodbye"
        << "StaticText4" << QRect(52, 334, 431, 17) << 10 << QString() << centre;
}

void tst_aboutwindows::controls() {
    QFETCH(QString, kind);
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(int, pixelSize);
    QFETCH(QString, text);
    QFETCH(int, alignment);

    const auto w = makeNamed(kind);
    auto* control = w->findChild<QWidget*>(name);
    QVERIFY(control);
    QCOMPARE(control->geometry(), geometry);
    QVERIFY(control->isVisibleTo(w.get()));
    if (pixelSize)
        QCOMPARE(control->font().pixelSize(), pixelSize);

    if (auto* label = qobject_cast<QLabel*>(control)) {
        QVERIFY(label->wordWrap());
        QCOMPARE(int(label->alignment()), alignment);
        if (text.isNull())
            QVERIFY(!label->text().trimmed().isEmpty());
        else
            QCOMPARE(label->text(), text);
        const QColor expected = name == QLatin1String("StaticText3")
                                    ? QColor(0xA8, 0xA8, 0xA8)
                                    : w->palette().color(QPalette::WindowText);
        QCOMPARE(label->palette().color(QPalette::WindowText), expected);
    } else if (auto* button = qobject_cast<BevelButton*>(control)) {
        QCOMPARE(button->text(), text);
    } else {
        QVERIFY(qobject_cast<Canvas*>(control));
    }

    if (name == QLatin1String("StaticText4"))
        QVERIFY(qobject_cast<QLabel*>(control)->text().contains(QLatin1String("1.0")));
}

void tst_aboutwindows::clickAreas_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QPoint>("release");
    QTest::addColumn<QString>("page"); // empty: the window closes
    const QString first = QString::fromLatin1(settings::makerPage1);
    const QString second = QString::fromLatin1(settings::makerPage2);
    for (const char* kind : {"about", "goodbye"}) {
        const auto row = [&](const char* what) -> QTestData& {
            return QTest::addRow("%s %s", kind, what);
        };
        row("169,1 first page") << kind << QPoint(169, 1) << first;
        row("1,184 first page") << kind << QPoint(1, 184) << first;
        row("170,100 closes") << kind << QPoint(170, 100) << QString();
        row("171,184 second page") << kind << QPoint(171, 184) << second;
        row("534,1 second page") << kind << QPoint(534, 1) << second;
        row("535,100 closes (content width)") << kind << QPoint(535, 100) << QString();
        row("100,185 closes") << kind << QPoint(100, 185) << QString();
        row("0,100 closes") << kind << QPoint(0, 100) << QString();
        row("100,0 closes") << kind << QPoint(100, 0) << QString();
        row("300,0 closes") << kind << QPoint(300, 0) << QString();
        row("-5,100 closes") << kind << QPoint(-5, 100) << QString();
    }
}

void tst_aboutwindows::clickAreas() {
    QFETCH(QString, kind);
    QFETCH(QPoint, release);
    QFETCH(QString, page);

    const auto w = makeNamed(kind);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    auto* strip = w->findChild<Canvas*>(QStringLiteral("Canvas1"));
    QTimer* timer = timerOf(w.get());

    // Pressed on the strip, released where the row says.
    click(strip, QPoint(100, 100), release);

    if (page.isEmpty()) {
        QVERIFY(seams::openedUrls().isEmpty());
        QVERIFY(!w->isVisible());
        if (timer)
            QVERIFY(!timer->isActive());
    } else {
        QCOMPARE(seams::openedUrls(), QList<QUrl>{QUrl(page)});
        QVERIFY(w->isVisible());
        if (timer)
            QVERIFY(timer->isActive());
    }
}

void tst_aboutwindows::donateButton_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("about") << "about";
    QTest::newRow("goodbye") << "goodbye";
}

void tst_aboutwindows::donateButton() {
    QFETCH(QString, kind);
    const auto w = makeNamed(kind);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    QTimer* timer = timerOf(w.get());
    const int remaining = timer ? timer->remainingTime() : 0;

    QTest::mouseClick(w->findChild<BevelButton*>(QStringLiteral("BevelButton1")), Qt::LeftButton);

    QCOMPARE(seams::openedUrls(), QList<QUrl>{QUrl(QString::fromLatin1(settings::donationPage))});
    QVERIFY(w->isVisible());
    if (timer) {
        QVERIFY(timer->isActive());
        QVERIFY(timer->remainingTime() <= remaining); // not restarted
    }

    // A click on the background closes the window.
    click(backgroundOf(w.get()), backgroundPoint, backgroundPoint);
    QVERIFY(!w->isVisible());
}

void tst_aboutwindows::goodbyeTimer() {
    const auto w = makeWindow<goodbyeWnd>();
    QTimer* timer = timerOf(w.get());
    QVERIFY(timer);
    QVERIFY(timer->isSingleShot());
    QCOMPARE(timer->interval(), 5000);
    QVERIFY(!timer->isActive()); // off until the window opens
    w->show();
    QVERIFY(timer->isActive());
}

void tst_aboutwindows::goodbyeBackgroundClickEndsApplication() {
    const auto w = makeWindow<goodbyeWnd>();
    QSignalSpy quitting(QCoreApplication::instance(), &QCoreApplication::aboutToQuit);
    QTimer::singleShot(0, w.get(), [&] {
        w->show();
        click(w.get(), backgroundPoint, backgroundPoint);
    });

    const MainLoopRun run = runMainLoop(3000);

    QVERIFY(run.ended);
    QCOMPARE(run.status, 0);
    QCOMPARE(quitting.count(), 1);
    QVERIFY(!w->isVisible());
    QVERIFY(!timerOf(w.get())->isActive());
}

void tst_aboutwindows::goodbyeTimerEndsApplicationFromCloseHandler() {
    ClosingWindow main;
    bool timerRanAtClick = false;
    main.whileOpen = [&](goodbyeWnd* goodbye) {
        // A logo clicked after four seconds opens its page and leaves the timer.
        QTimer::singleShot(4000, goodbye, [&timerRanAtClick, goodbye] {
            auto* strip = goodbye->findChild<Canvas*>(QStringLiteral("Canvas1"));
            click(strip, QPoint(300, 100), QPoint(300, 100));
            timerRanAtClick = timerOf(goodbye)->isActive();
        });
    };
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    QSignalSpy quitting(QCoreApplication::instance(), &QCoreApplication::aboutToQuit);
    QElapsedTimer clock;
    QTimer::singleShot(0, &main, [&] {
        clock.start();
        main.close();
    });

    const MainLoopRun run = runMainLoop(15000);

    QVERIFY(run.ended);
    QCOMPARE(run.status, 0);
    QCOMPARE(quitting.count(), 1);
    QVERIFY(main.goodbye);
    QCOMPARE(main.goodbye->windowModality(), Qt::ApplicationModal);
    QCOMPARE(seams::openedUrls(), QList<QUrl>{QUrl(QString::fromLatin1(settings::makerPage2))});
    QVERIFY(timerRanAtClick);
    QVERIFY(clock.elapsed() >= 4000);
    // The close handler ran once and went on after the goodbye window closed.
    QCOMPARE(main.closeHandlerRuns, 1);
    QVERIFY(main.closeHandlerFinished);
    QVERIFY(!main.isVisible());
}

NIMB_GUI_TEST_MAIN(tst_aboutwindows)
#include "tst_aboutwindows.moc"
