// The run and the update cycle on their own controls, with the downloads
// answered by the test: Run and Stop, what each end of a download does to
// the run, the expiry of the timer, the period and the automatic switch.
#include "prefs/cprefs.h"
#include "state/clock.h"
#include "tests/support/guitestmain.h"
#include "ui/main/updatecycle.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimeZone>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

const QDateTime kNow(QDate(2026, 12, 18), QTime(16, 55, 10), QTimeZone::utc());

// The controls the window gives the cycle, the downloads as the test says
// they are, and the period and preferences the cycle edits.
struct Fixture {
    QPushButton run{QStringLiteral("Run")};
    QCheckBox autoUpdate;
    QComboBox period;
    QLabel nextUpdate{QStringLiteral("Next update: 00:00:00")};
    QTimer timer;
    bool busy = false;
    bool windowOpen = false;
    int cancelled = 0; // what cancel answers
    int cancelCalls = 0;
    std::int32_t periodMs = 60000;
    std::shared_ptr<nimb::cPrefs> prefs = std::make_shared<nimb::cPrefs>("", "");
    std::unique_ptr<UpdateCycle> cycle;

    Fixture() {
        period.addItems({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("60")});
        cycle = std::make_unique<UpdateCycle>(
            UpdateCycle::Controls{&run, &autoUpdate, &period, &nextUpdate, &timer},
            UpdateCycle::Downloads{[this](std::optional<quint64>) { return busy; },
                                   [this] { return windowOpen; },
                                   [this](quint64) {
                                       ++cancelCalls;
                                       return cancelled;
                                   }},
            UpdateCycle::Settings{periodMs, prefs});
    }
};

} // namespace

class TestRunCycle : public QObject {
    Q_OBJECT
  private slots:
    void init();

    void runAndStop_data();
    void runAndStop();
    void downloadEnds_data();
    void downloadEnds();
    void staleRunIsIgnored();
    void expiry_data();
    void expiry();
    void period_data();
    void period();
    void autoUpdateUnchecked_data();
    void autoUpdateUnchecked();
    void quitCancelsSilently();
};

void TestRunCycle::init() {
    nimbclock::setSource([] { return kNow; });
}

// Run begins a run and asks for its download, titled with the cycle's UTC
// hour; Stop ends it and says so only when a transfer was cancelled. Run
// beside a download under way does nothing.
void TestRunCycle::runAndStop_data() {
    QTest::addColumn<bool>("busy");
    QTest::addColumn<int>("transfers");
    QTest::newRow("stopped while transferring") << false << 1;
    QTest::newRow("stopped between downloads") << false << 0;
    QTest::newRow("a download is under way") << true << 0;
}

void TestRunCycle::runAndStop() {
    QFETCH(bool, busy);
    QFETCH(int, transfers);
    Fixture fx;
    fx.busy = busy;
    fx.cancelled = transfers;
    QSignalSpy wanted(fx.cycle.get(), &UpdateCycle::downloadWanted);
    QSignalSpy stopped(fx.cycle.get(), &UpdateCycle::stoppedTransfer);

    fx.cycle->runPressed();
    if (busy) {
        QVERIFY(!fx.cycle->active());
        QCOMPARE(wanted.size(), 0);
        QCOMPARE(fx.run.text(), "Run");
        return;
    }
    QVERIFY(fx.cycle->active());
    QCOMPARE(fx.run.text(), "Stop");
    QCOMPARE(wanted.size(), 1);
    QCOMPARE(wanted.at(0).at(0).toULongLong(), fx.cycle->id());
    QCOMPARE(wanted.at(0).at(1).toDateTime(), kNow);
    QCOMPARE(wanted.at(0).at(2).toString(), "Current downloading METAR for 16:00 UTC");

    fx.cycle->arm();
    fx.cycle->runPressed();
    QVERIFY(!fx.cycle->active());
    QVERIFY(!fx.timer.isActive());
    QCOMPARE(fx.run.text(), "Run");
    QCOMPARE(fx.nextUpdate.text(), "Next update: off");
    QCOMPARE(fx.cancelCalls, 1);
    QCOMPARE(stopped.size(), transfers > 0 ? 1 : 0);
}

// What the end of the run's download does: without automatic updates the
// run ends with the download; with them, it goes on and is armed again
// once the download window has lingered. A cancel ends it either way and
// is said when it cut a transfer.
void TestRunCycle::downloadEnds_data() {
    QTest::addColumn<bool>("automatic");
    QTest::addColumn<QString>("event");
    QTest::addColumn<bool>("activeAfter");
    QTest::addColumn<bool>("armedAfter");
    QTest::addColumn<int>("saidCancelled");
    for (bool automatic : {false, true}) {
        const char* a = automatic ? "automatic, " : "once, ";
        QTest::addRow("%sended", a) << automatic << "ended" << automatic << false << 0;
        QTest::addRow("%ssettled", a) << automatic << "settled" << automatic << automatic << 0;
        QTest::addRow("%scancelled in transfer", a)
            << automatic << "cancelled transferring" << false << false << 1;
        QTest::addRow("%scancelled while lingering", a)
            << automatic << "cancelled lingering" << false << false << 0;
    }
}

void TestRunCycle::downloadEnds() {
    QFETCH(bool, automatic);
    QFETCH(QString, event);
    QFETCH(bool, activeAfter);
    QFETCH(bool, armedAfter);
    QFETCH(int, saidCancelled);
    Fixture fx;
    fx.autoUpdate.setChecked(automatic);
    QSignalSpy cancelled(fx.cycle.get(), &UpdateCycle::cancelledTransfer);
    fx.cycle->runPressed();
    const quint64 run = fx.cycle->id();

    if (event == "ended")
        fx.cycle->downloadEnded(run);
    else if (event == "settled")
        fx.cycle->stepDone(run);
    else
        fx.cycle->downloadCancelled(run, event == "cancelled transferring");

    QCOMPARE(fx.cycle->active(), activeAfter);
    QCOMPARE(fx.run.text(), activeAfter ? "Stop" : "Run");
    QCOMPARE(fx.timer.isActive(), armedAfter);
    if (armedAfter) {
        QCOMPARE(fx.timer.interval(), 60000);
        QCOMPARE(fx.nextUpdate.text(),
                 "Next update: " + kNow.addSecs(60).toLocalTime().toString("HH:mm:ss"));
    }
    QCOMPARE(cancelled.size(), saidCancelled);
}

// A download window of a run that has ended has no say in the next one.
void TestRunCycle::staleRunIsIgnored() {
    Fixture fx;
    fx.autoUpdate.setChecked(true);
    fx.cycle->runPressed();
    const quint64 old = fx.cycle->id();
    fx.cycle->runPressed(); // Stop
    fx.cycle->runPressed(); // Run again
    QVERIFY(fx.cycle->id() != old);
    QSignalSpy cancelled(fx.cycle.get(), &UpdateCycle::cancelledTransfer);
    fx.cycle->downloadCancelled(old, true);
    fx.cycle->downloadEnded(old);
    fx.cycle->stepDone(old);
    QVERIFY(fx.cycle->active());
    QVERIFY(!fx.timer.isActive());
    QCOMPARE(cancelled.size(), 0);
}

// An expiry starts the download of the run (a run of its own when none
// lasts), untitled, unless a download or its window is still there: then
// the timer stays armed and the label says when it expires again.
void TestRunCycle::expiry_data() {
    QTest::addColumn<bool>("busy");
    QTest::addColumn<bool>("windowOpen");
    QTest::newRow("idle") << false << false;
    QTest::newRow("a download under way") << true << false;
    QTest::newRow("a download window still open") << false << true;
}

void TestRunCycle::expiry() {
    QFETCH(bool, busy);
    QFETCH(bool, windowOpen);
    Fixture fx;
    fx.busy = busy;
    fx.windowOpen = windowOpen;
    fx.timer.setInterval(120000);
    fx.timer.start();
    QSignalSpy wanted(fx.cycle.get(), &UpdateCycle::downloadWanted);

    fx.cycle->timerExpired();
    QVERIFY(fx.cycle->active());
    QCOMPARE(fx.run.text(), "Stop");
    if (!busy && !windowOpen) {
        QCOMPARE(wanted.size(), 1);
        QCOMPARE(wanted.at(0).at(0).toULongLong(), fx.cycle->id());
        QVERIFY(wanted.at(0).at(2).toString().isEmpty());
        QVERIFY(!fx.timer.isActive());
        return;
    }
    QCOMPARE(wanted.size(), 0);
    QVERIFY(fx.timer.isActive());
    QCOMPARE(fx.nextUpdate.text(),
             "Next update: " + kNow.addSecs(120).toLocalTime().toString("HH:mm:ss"));
}

void TestRunCycle::period_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("ms");
    QTest::newRow("1 minute") << 0 << 60000;
    QTest::newRow("60 minutes") << 2 << 3600000;
}

void TestRunCycle::period() {
    QFETCH(int, row);
    QFETCH(int, ms);
    Fixture fx;
    fx.periodMs = 1;
    QSignalSpy changed(fx.cycle.get(), &UpdateCycle::settingChanged);
    fx.period.setCurrentIndex(row);
    fx.cycle->periodChosen();
    QCOMPARE(fx.periodMs, ms);
    QCOMPARE(fx.prefs->autoDownloadPeriod, row);
    QCOMPARE(changed.size(), 1);
}

// Unchecking the automatic switch stops the timer; the run ends then,
// unless its download is still under way (that ends it). Restoring the
// stored switch changes nothing of the run.
void TestRunCycle::autoUpdateUnchecked_data() {
    QTest::addColumn<bool>("busy");
    QTest::addColumn<bool>("restoring");
    QTest::addColumn<bool>("activeAfter");
    QTest::addColumn<bool>("armedAfter");
    QTest::newRow("armed") << false << false << false << false;
    QTest::newRow("downloading") << true << false << true << false;
    QTest::newRow("restoring the settings") << false << true << true << true;
}

void TestRunCycle::autoUpdateUnchecked() {
    QFETCH(bool, busy);
    QFETCH(bool, restoring);
    QFETCH(bool, activeAfter);
    QFETCH(bool, armedAfter);
    Fixture fx;
    fx.autoUpdate.setChecked(true);
    fx.cycle->runPressed();
    fx.cycle->stepDone(fx.cycle->id());
    QVERIFY(fx.timer.isActive());
    fx.busy = busy;
    QSignalSpy changed(fx.cycle.get(), &UpdateCycle::settingChanged);

    fx.autoUpdate.setChecked(false);
    fx.prefs->autoDownload = true;
    fx.cycle->autoUpdateToggled(restoring);
    QCOMPARE(changed.size(), 1);
    QVERIFY(!fx.prefs->autoDownload);
    QCOMPARE(fx.cycle->active(), activeAfter);
    QCOMPARE(fx.timer.isActive(), armedAfter);
}

void TestRunCycle::quitCancelsSilently() {
    Fixture fx;
    fx.cancelled = 1;
    QSignalSpy stopped(fx.cycle.get(), &UpdateCycle::stoppedTransfer);
    fx.cycle->quit(); // no run: nothing to cancel
    QCOMPARE(fx.cancelCalls, 0);
    fx.cycle->runPressed();
    fx.cycle->quit();
    QVERIFY(!fx.cycle->active());
    QCOMPARE(fx.cancelCalls, 1);
    QCOMPARE(stopped.size(), 0);
}

NIMB_GUI_TEST_MAIN(TestRunCycle)
#include "tst_runcycle.moc"
