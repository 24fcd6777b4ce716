// Run and Stop, the update timer, the period popup and the automatic cycle.
#include "tests/support/guifixture.h"
#include "tests/support/guitestmain.h"

#include <QTest>
#include <QTimeZone>

using testsrv::Ending;

// Drives the main window through its Run button, period popup, auto-update switch and timer
// action, and checks when a METAR download starts, is put off, repeats or ends. Most tests follow
// one path: script a local server, point NIMBULATOR_CYCLE_URL at it, set the globals, trigger an
// action, then compare the button, label, timer and recorded requests. Environment, clock source
// and globals are process-wide, so they must be set before the action that depends on them. One
// fixture serves the whole class and is reset between runs.
class TestUpdateCycle : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void cycleHourIsUtc_data();
    void cycleHourIsUtc();
    void expiry_data();
    void expiry();
    void period_data();
    void period();
    void autoUpdateSwitch();
    void uncheckWhileArmed();
    void cancelEndsCycle();
    void cycleOutlivesFailures_data();
    void cycleOutlivesFailures();

  private:
    gui::Fixture fx;
};

void TestUpdateCycle::initTestCase() {
    fx.start();
}
// Qt Test calls this before each data row too, not just once per test function, so rows don't
// inherit the previous row's window state.
void TestUpdateCycle::init() {
    fx.reset();
}
// init() cleans up only ahead of a test, so what the last one leaves behind needs this extra
// reset.
void TestUpdateCycle::cleanupTestCase() {
    fx.reset();
}

void TestUpdateCycle::cycleHourIsUtc_data() {
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QString>("hour");
    const QDate day(2024, 5, 1);
    QTest::newRow("23:40 UTC") << QDateTime(day, QTime(23, 40), QTimeZone::utc()) << "23";
    QTest::newRow("00:05 UTC") << QDateTime(day, QTime(0, 5), QTimeZone::utc()) << "00";
    // 01:40 minus two hours is 23:40 on the previous day, so a conversion that kept the local hour
    // would give 01 and fail.
    QTest::newRow("01:40 at UTC+2") << QDateTime(day, QTime(1, 40), QTimeZone(2 * 3600)) << "23";
    QTest::newRow("21:05 at UTC-3") << QDateTime(day, QTime(21, 5), QTimeZone(-3 * 3600)) << "00";
    QTest::newRow("09:59 at UTC+5:30")
        << QDateTime(day, QTime(9, 59), QTimeZone(5 * 3600 + 1800)) << "04";
}

void TestUpdateCycle::cycleHourIsUtc() {
    QFETCH(QDateTime, now);
    QFETCH(QString, hour);
    testsrv::ScriptedServer server;
    server.script("HTTP/1.0 404 Not Found\r\n\r\n", Ending::Close);
    qputenv("NIMBULATOR_CYCLE_URL", server.url(QStringLiteral("/any/path/")).toUtf8());
    // The lambda holds its own copy of now, so the clock stands still and the source does not
    // refer to a local that goes away.
    nimbclock::setSource([now] { return now; });

    // the requests for the hour's file (the previous hour's is asked for
    // beside it)
    auto asked = [&server, &hour] {
        // Each match adds 1. The prefix runs to the end of the request line, so a request for the
        // neighbouring hour is not counted.
        int n = 0;
        for (const QByteArray& r : server.requests())
            n += r.startsWith("GET /any/path/" + hour.toLatin1() + "Z.TXT HTTP/1.0\r\n");
        return n;
    };

    // started by Run: the title names the hour
    fx.win->bt_Run_Action();
    QCOMPARE(globals::dlWin->windowTitle(), "Current downloading METAR for " + hour + ":00 UTC");
    QTRY_COMPARE_WITH_TIMEOUT(asked(), 1, 5000);

    // started by the timer: the same file, no title (once the first download
    // has ended: an expiry never starts a second one beside it)
    QTRY_VERIFY_WITH_TIMEOUT(!dlWnd::downloading(), 5000);
    // Dropping the window that Run registered makes the next check meaningful: a non-null dlWin
    // can then only come from the timer action.
    globals::dlWin.reset();
    fx.win->timer_updateCycle_Action();
    QVERIFY(globals::dlWin);
    QVERIFY(globals::dlWin->windowTitle().isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(asked(), 2, 5000);
}

void TestUpdateCycle::expiry_data() {
    QTest::addColumn<bool>("registered");
    QTest::addColumn<int>("periodMs");
    QTest::addColumn<QString>("label");
    // A download that starts leaves the label until it has ended and the
    // cycle is armed again; a busy expiry announces the next one.
    QTest::newRow("idle, 15 minutes") << false << 900000 << "Next update: 00:00:00";
    QTest::newRow("window registered, 15 minutes") << true << 900000 << "Next update: 10:15:00";
    QTest::newRow("window registered, 240 minutes")
        << true << 240 * 60000 << "Next update: 14:00:00";
    QTest::newRow("window registered, 90 minutes") << true << 90 * 60000 << "Next update: 11:30:00";
}

void TestUpdateCycle::expiry() {
    QFETCH(bool, registered);
    QFETCH(int, periodMs);
    QFETCH(QString, label);
    testsrv::ScriptedServer server;
    // Ten bytes are announced but four are sent and the connection stays open, so in the idle row
    // the download is still under way while the checks run.
    server.script("HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\nEDDF", Ending::Hang);
    qputenv("NIMBULATOR_CYCLE_URL", server.url(QStringLiteral("/c/")).toUtf8());
    // Without a zone this is local time, and the expected labels are plain sums on it: 10:00:00
    // plus 90 * 60000 ms gives 11:30:00.
    const QDateTime now(QDate(2024, 5, 1), QTime(10, 0, 0));
    nimbclock::setSource([now] { return now; });
    globals::updateFrequency = periodMs;
    std::shared_ptr<dlWnd> before;
    if (registered) {
        // This window is registered but never shown, and no download runs in it. The second owner
        // lets the test check later that the expiry kept this very window.
        before = makeWindow<dlWnd>();
        globals::dlWin = before;
    }
    // A repeating timer stays active unless something stops it, so finding it inactive in the idle
    // row shows that the action stopped it.
    fx.win->timer_updateCycle->setSingleShot(false);
    fx.win->timer_updateCycle->start(periodMs);

    fx.win->timer_updateCycle_Action();
    QCOMPARE(fx.win->tx_NextUpdate->text(), label);
    if (registered) {
        QVERIFY(fx.win->timer_updateCycle->isActive());
        QCOMPARE(globals::dlWin, before);
        // No download began: none is under way, and no window opened.
        QVERIFY(!dlWnd::downloading());
        QVERIFY(fx.openWindows().isEmpty());
        QVERIFY(server.requests().isEmpty());
    } else {
        QVERIFY(!fx.win->timer_updateCycle->isActive());
        QVERIFY(globals::dlWin);
        QVERIFY(globals::dlWin->isVisible());
        // 10Z.TXT and 09Z.TXT at once
        QTRY_COMPARE_WITH_TIMEOUT(server.requests().size(), 2, 5000);
        for (const QByteArray& r : server.requests())
            QVERIFY(r.startsWith("GET /c/"));
    }
    // a timer-started download is a run like one started with Run
    QCOMPARE(fx.win->bt_Run->text(), QStringLiteral("Stop"));
}

void TestUpdateCycle::period_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("ms");
    QTest::newRow("1") << 0 << 60000;
    QTest::newRow("15") << 4 << 900000;
    QTest::newRow("60") << 7 << 3600000;
    QTest::newRow("240") << 11 << 14400000;
}

void TestUpdateCycle::period() {
    QFETCH(int, row);
    QFETCH(int, ms);
    // 120000 differs from the ms of every row, so an interval altered by the popup would show up
    // below.
    fx.win->timer_updateCycle->start(120000);
    fx.win->pop_cycleTime->setCurrentIndex(row);
    fx.win->pop_cycleTime_Change();
    QCOMPARE(globals::updateFrequency, ms);
    QCOMPARE(globals::currPrefs->autoDownloadPeriod, row);
    QCOMPARE(fx.win->timer_updateCycle->interval(), 120000); // the running period stays

    // A second preferences object reads from the same folder, which proves the choice was stored
    // and not merely changed in memory.
    nimb::cPrefs stored(
        QFileInfo(QString::fromStdString(globals::currPrefs->prefsFilePath())).path().toStdString(),
        globals::currPrefs->appFolder());
    stored.read();
    QCOMPARE(stored.autoDownloadPeriod, row);
}

void TestUpdateCycle::autoUpdateSwitch() {
    const std::string folder =
        QFileInfo(QString::fromStdString(globals::currPrefs->prefsFilePath())).path().toStdString();
    // With true first, the second pass is sure to be a real change of the switch, whatever state
    // it started in.
    for (bool on : {true, false}) {
        fx.win->cb_AutoUpdate->setChecked(on); // raises its Action
        QCOMPARE(globals::currPrefs->autoDownload, on);
        nimb::cPrefs stored(folder, globals::currPrefs->appFolder());
        stored.read();
        QCOMPARE(stored.autoDownload, on);
        QVERIFY(!fx.win->timer_updateCycle->isActive()); // checking it starts nothing
        QCOMPARE(fx.win->bt_Run->text(), QStringLiteral("Run"));
    }
}

void TestUpdateCycle::uncheckWhileArmed() {
    testsrv::ScriptedServer server;
    server.script(
        "HTTP/1.0 200 OK\r\nContent-Length: 34\r\n\r\nEDDF 011200Z 27015KT 9999 Q1016\n\n\n",
        Ending::Close);
    qputenv("NIMBULATOR_CYCLE_URL", server.url(QStringLiteral("/cycles/")).toUtf8());
    // The fourth switch is auto-update; it has to be on for the timer to be armed once the
    // download ends.
    fx.setSwitches(false, false, false, true);
    globals::updateFrequency = 300;
    fx.win->bt_Run_Action();
    QTRY_VERIFY_WITH_TIMEOUT(fx.win->timer_updateCycle->isActive(), 5000);
    QVERIFY(fx.win->tx_NextUpdate->text() != QStringLiteral("Next update: 00:00:00"));

    fx.win->cb_AutoUpdate->setChecked(false);
    QVERIFY(!fx.win->timer_updateCycle->isActive());
    QCOMPARE(fx.win->bt_Run->text(), QStringLiteral("Run"));
    QCOMPARE(fx.win->tx_NextUpdate->text(), QStringLiteral("Next update: off"));
    QVERIFY(fx.quiet()); // not one more download
    QCOMPARE(globals::currPrefs->autoDownload, false);
}

void TestUpdateCycle::cancelEndsCycle() {
    // armed, then an expiry starts a download that the user cancels
    testsrv::ScriptedServer server;
    // The body stops far short of the announced 100000 bytes and the connection hangs, so the
    // download cannot complete before the click.
    server.script("HTTP/1.0 200 OK\r\nContent-Length: 100000\r\n\r\nEDDF 011200Z part",
                  Ending::Hang);
    qputenv("NIMBULATOR_CYCLE_URL", server.url(QStringLiteral("/cycles/")).toUtf8());
    // The longer limit is in place while the action starts the download, and 0.5 is set straight
    // after it.
    qputenv("NIMBULATOR_STALL_SECONDS", "30");
    fx.setSwitches(false, false, false, true);
    // Puts the cycle in its armed state directly, without a first download having to finish.
    fx.win->cycle()->begin();
    fx.win->cycle()->arm();
    fx.win->timer_updateCycle_Action();
    qputenv("NIMBULATOR_STALL_SECONDS", "0.5");
    // Holding a share keeps the window and its button alive through the click, even if cancelling
    // clears the global.
    std::shared_ptr<dlWnd> w = globals::dlWin;
    QVERIFY(w);
    QCOMPARE(fx.win->bt_Run->text(), QStringLiteral("Stop"));
    QTRY_VERIFY_WITH_TIMEOUT(!server.requests().isEmpty(), 5000);

    // The checks after the click do not wait, so the cancel must have ended the cycle by the time
    // the click returns.
    QTest::mouseClick(w->PushButton1, Qt::LeftButton);
    QCOMPARE(fx.win->bt_Run->text(), QStringLiteral("Run"));
    QCOMPARE(fx.win->tx_NextUpdate->text(), QStringLiteral("Next update: off"));
    QVERIFY(!fx.win->timer_updateCycle->isActive());
}

void TestUpdateCycle::cycleOutlivesFailures_data() {
    QTest::addColumn<QByteArray>("reply");
    QTest::newRow("pages") << QByteArray("HTTP/1.0 200 OK\r\nContent-Length: 34\r\n\r\n"
                                         "EDDF 011200Z 27015KT 9999 Q1016\n\n\n");
    QTest::newRow("404 pages") << QByteArray(
        "HTTP/1.0 404 Not Found\r\nContent-Length: 9\r\n\r\nNot Found");
    // Only 12 of the 90 announced bytes arrive before the server closes, so this row is a
    // truncated download.
    QTest::newRow("short bodies") << QByteArray(
        "HTTP/1.0 200 OK\r\nContent-Length: 90\r\n\r\nEDDF 011200Z");
}

void TestUpdateCycle::cycleOutlivesFailures() {
    // Run once, then the timer downloads again and again, whatever comes back.
    QFETCH(QByteArray, reply);
    testsrv::ScriptedServer server;
    server.script(reply, Ending::Close);
    qputenv("NIMBULATOR_CYCLE_URL", server.url(QStringLiteral("/cycles/")).toUtf8());
    fx.setSwitches(false, false, false, true);
    globals::updateFrequency = 50;
    fx.win->bt_Run_Action();
    // A download asks for two files, the hour's and the previous hour's, so four requests mean the
    // timer has started at least a second one.
    QTRY_VERIFY_WITH_TIMEOUT(server.requests().size() >= 4, 10000);
    // Between downloads there may be no window; more than one would mean that repeated expiries
    // pile them up.
    QVERIFY(fx.openWindows().size() <= 1);

    // unchecked: the next completed download does not re-arm
    fx.setSwitches(false, false, false, false);
    // Quiet is tested only once the window has been released, as a download may still be running
    // when the switch goes off.
    QTRY_VERIFY_WITH_TIMEOUT(!globals::dlWin && fx.quiet(), 5000);
}

NIMB_GUI_TEST_MAIN(TestUpdateCycle)
#include "tst_updatecycle.moc"
