// The download window: its controls, the progress display, a download from
// "Run" to the closing, failed transfers, Cancel and Stop.
#include "tests/support/guifixture.h"

#include "seams/seams.h"
#include "tests/support/guitestmain.h"
#include "tests/support/unprivileged.h"

#include <QProgressBar>
#include <QTest>
#include <QTimeZone>

#include <csignal>
#include <optional>
#include <sys/resource.h>
#include <unistd.h>

using testsrv::Ending;

Q_DECLARE_METATYPE(Ending)

class TestDlWnd : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void controls();
    void progress_data();
    void progress();
    void run_data();
    void run();
    void savedRawLoadsAsDownloaded();
    void failures_data();
    void failures();
    void failedWindowGivesWayToNextDownload();
    void failureClosedAtOnceKeepsCycle();
    void cancel();
    void threeFiles_data();
    void threeFiles();
    void stopCancelsTransfer();
    void stopEndsCycle();
    void writeErrorStaysReadable_data();
    void noReportsChangeNothing_data();
    void noReportsChangeNothing();
    void writeErrorStaysReadable();

  private:
    gui::Fixture fx;
    QTemporaryDir served;
    testsrv::FileServer fileServer;
    QByteArray cycle;
};

void TestDlWnd::initTestCase() {
    fx.start();
    QVERIFY(QDir().mkpath(served.filePath(QStringLiteral("cycles"))));
    // Reports of 09:00 to 09:59, the hour before the updates here (10:00 to
    // 10:30): the weather of now.
    cycle = testsrv::cycleText(3000, 9);
    // Every hour's file but 09Z: an update at 10:00 finds the current
    // hour's file alone, and says that the previous hour's was not there.
    for (int h = 0; h < 24; ++h)
        if (h != 9)
            QVERIFY(testsrv::writeFile(
                served.filePath(QStringLiteral("cycles/%1Z.TXT").arg(h, 2, 10, QLatin1Char('0'))),
                cycle));
    QVERIFY(fileServer.start(served.path()));
}

void TestDlWnd::init() {
    fx.reset();
}

void TestDlWnd::cleanupTestCase() {
    fx.reset();
}

void TestDlWnd::controls() {
    std::shared_ptr<dlWnd> w = makeWindow<dlWnd>();
    QCOMPARE(w->size(), QSize(423, 122));
    QCOMPARE(w->palette().color(QPalette::Window), QColor(Qt::white));
    QVERIFY(w->windowTitle().isEmpty());
    struct Expect {
        const char* name;
        QRect rect;
        int pixelSize;
    };
    const Expect expected[] = {{"ProgressBar1", {193, 18, 200, 12}, 0},
                               {"StaticText1", {20, 14, 161, 20}, 12},
                               {"statusTx", {193, 37, 200, 20}, 9},
                               {"PushButton1", {324, 82, 69, 20}, 12}};
    for (const Expect& e : expected) {
        auto* c = w->findChild<QWidget*>(QString::fromLatin1(e.name));
        QVERIFY2(c, e.name);
        QCOMPARE(c->geometry(), e.rect);
        if (e.pixelSize)
            QCOMPARE(c->font().pixelSize(), e.pixelSize);
    }
    QCOMPARE(w->StaticText1->text(), QStringLiteral("Downloading METAR data:"));
    QCOMPARE(w->statusTx->text(), QStringLiteral("Done: 0 kB of 0 kB"));
    QCOMPARE(w->PushButton1->text(), QStringLiteral("Cancel"));
    QCOMPARE(
        w->PushButton1->toolTip(),
        QStringLiteral(
            "Click me to cancel the download process. No further processing will take place."));
    QCOMPARE(w->ProgressBar1->toolTip(),
             QStringLiteral("Progressbar showing the current status of the raw data download"));
    QCOMPARE(w->ProgressBar1->value(), 0);
    QCOMPARE(w->ProgressBar1->maximum(), 100);
    QCOMPARE(w->findChild<nimb::UpdateRun*>(QStringLiteral("updateRun")), w->updateRun);
    auto* timer = w->findChild<QTimer*>(QStringLiteral("Timer1"));
    QCOMPARE(timer, w->Timer1);
    QVERIFY(!timer->isActive());
    QVERIFY(timer->isSingleShot());
    QCOMPARE(timer->interval(), 2000);
}

void TestDlWnd::progress_data() {
    QTest::addColumn<int>("files"); // 1: 16Z.TXT alone; 3: 16Z, 15Z and 17Z.TXT
    QTest::addColumn<int>("done");
    QTest::addColumn<qint64>("received");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<int>("percent");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("caption");
    const QString one = "Downloading 16Z.TXT";
    QTest::newRow("first piece") << 1 << 0 << qint64(1536) << qint64(153600) << 1
                                 << "1.5kB of 150.0 kB" << one;
    QTest::newRow("rounded down") << 1 << 0 << qint64(1075) << qint64(2048) << 52
                                  << "1.0kB of 2.0 kB" << one;
    QTest::newRow("rounded up") << 1 << 0 << qint64(1076) << qint64(2048) << 52 << "1.1kB of 2.0 kB"
                                << one;
    QTest::newRow("complete") << 1 << 1 << qint64(153600) << qint64(153600) << 100
                              << "150.0kB of 150.0 kB" << one;
    QTest::newRow("no length") << 1 << 0 << qint64(2048) << qint64(0) << 0 << "2.0kB of 0.0 kB"
                               << one;
    QTest::newRow("below one kB") << 1 << 0 << qint64(10) << qint64(0) << 0 << "0.0kB of 0.0 kB"
                                  << one;
    QTest::newRow("large") << 1 << 0 << qint64(52428800) << qint64(104857600) << 50
                           << "51200.0kB of 102400.0 kB" << one;
    // three files at once: their bytes together, and how many have ended
    QTest::newRow("three, nothing yet")
        << 3 << 0 << qint64(0) << qint64(0) << 0 << "Done: 0 kB of 0 kB"
        << "Downloading 3 files";
    QTest::newRow("three at once")
        << 3 << 0 << qint64(1536) << qint64(307200) << 0 << "1.5kB of 300.0 kB"
        << "Downloading 3 files";
    QTest::newRow("three, one ended")
        << 3 << 1 << qint64(153600) << qint64(307200) << 50 << "150.0kB of 300.0 kB"
        << "Downloading 3 files (1 done)";
    QTest::newRow("three, all ended")
        << 3 << 3 << qint64(307200) << qint64(307200) << 100 << "300.0kB of 300.0 kB"
        << "Downloading 3 files (3 done)";
}

void TestDlWnd::progress() {
    QFETCH(int, files);
    QFETCH(int, done);
    QFETCH(qint64, received);
    QFETCH(qint64, total);
    QFETCH(int, percent);
    QFETCH(QString, text);
    QFETCH(QString, caption);
    std::shared_ptr<dlWnd> w = makeWindow<dlWnd>();
    nimb::CycleProgress p;
    p.files = files == 1 ? QStringList{"16Z.TXT"} : QStringList{"16Z.TXT", "15Z.TXT", "17Z.TXT"};
    p.done = done;
    p.received = received;
    p.total = total;
    w->update_Progress(p);
    QCOMPARE(w->ProgressBar1->value(), percent);
    QCOMPARE(w->statusTx->text(), text);
    QCOMPARE(w->StaticText1->text(), caption);
    // the caption fits left of the bar
    QVERIFY(w->StaticText1->fontMetrics().horizontalAdvance(caption) <= w->StaticText1->width());
}

void TestDlWnd::run_data() {
    QTest::addColumn<bool>("autoUpdate");
    QTest::newRow("automatic updates on") << true;
    QTest::newRow("automatic updates off") << false;
}

void TestDlWnd::run() {
    QFETCH(bool, autoUpdate);
    qputenv("NIMBULATOR_CYCLE_URL", fileServer.url(QStringLiteral("/cycles/")).toUtf8());
    fx.setSwitches(true, false, true, autoUpdate);
    globals::updateFrequency = 900000;
    const QDateTime now(QDate(2024, 5, 1), QTime(10, 0, 0), QTimeZone::utc());
    nimbclock::setSource([now] { return now; });

    QTest::mouseClick(fx.win->bt_Run, Qt::LeftButton);
    QCOMPARE(fx.win->bt_Run->text(), QStringLiteral("Stop"));
    std::shared_ptr<dlWnd> w = globals::dlWin;
    QVERIFY(w);
    QVERIFY(w->isVisible());
    QVERIFY(w->windowTitle().startsWith(QStringLiteral("Current downloading METAR for ")));
    // the two files at once: the current hour's and the previous
    QCOMPARE(w->StaticText1->text(), QStringLiteral("Downloading 2 files"));
    QStringList shown;
    QString lastDone;
    connect(w->updateRun, &nimb::UpdateRun::progress, this, [&] {
        shown << w->StaticText1->text();
        lastDone = w->statusTx->text();
    });

    QTRY_VERIFY_WITH_TIMEOUT(w->Timer1->isActive(), 10000);
    shown.removeDuplicates();
    QCOMPARE(shown.last(), QStringLiteral("Downloading 2 files (2 done)"));
    QVERIFY(shown.contains(QStringLiteral("Downloading 2 files (1 done)")));
    // With automatic updates the run goes on, and the button stops it.
    QCOMPARE(fx.win->bt_Run->text(), autoUpdate ? QStringLiteral("Stop") : QStringLiteral("Run"));
    const QStringList rows = gui::expectedRows(cycle);
    QCOMPARE(fx.stationRows(), rows);
    QCOMPARE(testsrv::readFile(fx.rawFile()), cycle);
    QCOMPARE(testsrv::readFile(fx.metarFile()), (rows.join('\n') + '\n').toLatin1());
    QCOMPARE(fx.win->tx_finalRWXcount->text(),
             QStringLiteral("%1 stations out of %1 listed").arg(rows.size()));
    QCOMPARE(globals::currRawStationCount, rows.size());
    QCOMPARE(w->ProgressBar1->value(), 100);
    const QString kb = QString::number(cycle.size() / 1024.0, 'f', 1);
    QCOMPARE(lastDone, kb + "kB of " + kb + " kB"); // 09Z.TXT's 404 counts for nothing
    QCOMPARE(w->StaticText1->text(), QStringLiteral("Saving METAR file"));
    QVERIFY(w->isVisible()); // lingers before it closes
    QVERIFY(w->Timer1->isActive());

    QTRY_VERIFY_WITH_TIMEOUT(!w->isVisible(), 5000);
    QVERIFY(!globals::dlWin);
    QVERIFY(!w->updateRun->downloading());
    QCOMPARE(fx.win->timer_updateCycle->isActive(), autoUpdate);
    QCOMPARE(fx.win->bt_Run->text(), autoUpdate ? QStringLiteral("Stop") : QStringLiteral("Run"));
    if (autoUpdate) {
        QCOMPARE(fx.win->timer_updateCycle->interval(), 900000);
        QVERIFY(!fx.win->timer_updateCycle->isSingleShot());
        // armed now: the real time of the next download
        QCOMPARE(fx.win->tx_NextUpdate->text(),
                 "Next update: " +
                     now.addSecs(900).toLocalTime().toString(QStringLiteral("HH:mm:ss")));
    } else {
        QCOMPARE(fx.win->tx_NextUpdate->text(), QStringLiteral("Next update: 00:00:00"));
    }
    QCOMPARE(
        gui::withoutMetarState(fx.win->tx_lastResult->text()),
        QStringLiteral("Updated %1 UTC: %2 stations (newest 09:59, oldest 09:00) written to %3; "
                       "09Z.TXT was not there")
            .arg(now.toUTC().toString(QStringLiteral("HH:mm")))
            .arg(rows.size())
            .arg(fx.metarFile()));
}

void TestDlWnd::savedRawLoadsAsDownloaded() {
    qputenv("NIMBULATOR_CYCLE_URL", fileServer.url(QStringLiteral("/cycles")).toUtf8());
    const QDateTime now(QDate(2024, 5, 1), QTime(10, 30), QTimeZone::utc());
    nimbclock::setSource([now] { return now; });
    fx.setSwitches(true, true, true, false);
    for (const char* code : {"AAAB", "aaaz", "AABC", "AAAB", "EDDF"})
        fx.win->LB_ICAOFilter->addItem(QString::fromLatin1(code));
    fx.win->bt_Run_Action();
    QTRY_VERIFY_WITH_TIMEOUT(!globals::dlWin, 10000);
    const QStringList downloaded = fx.stationRows();
    const QByteArray metar = testsrv::readFile(fx.metarFile());
    const QString count = fx.win->tx_finalRWXcount->text();
    QCOMPARE(downloaded.size(), 3);

    const QString saved = fx.outFolder() + QStringLiteral("/saved.rwx");
    QVERIFY(QFile::rename(fx.rawFile(), saved));
    QFile::remove(fx.metarFile());
    fx.win->stationModel->clear();
    fx.win->stationModel->complete();
    seams::setNextFileName(saved);
    QTest::mouseClick(fx.win->bt_Local, Qt::LeftButton);
    QCOMPARE(fx.stationRows(), downloaded);
    QCOMPARE(testsrv::readFile(fx.metarFile()), metar);
    QCOMPARE(testsrv::readFile(fx.rawFile()), testsrv::readFile(saved));
    QCOMPARE(fx.win->tx_finalRWXcount->text(), count);
}

void TestDlWnd::failures_data() {
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<Ending>("ending");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<QString>("status");
    QTest::addColumn<int>("dripMs"); // 0: the reply at once; else a byte every dripMs
    const QByteArray cycleHead = "HTTP/1.0 200 OK\r\nContent-Length: 100000\r\n\r\n";
    QTest::newRow("404") << QByteArray(
                                "HTTP/1.0 404 Not Found\r\nContent-Length: 13\r\n\r\n404 Not Found")
                         << Ending::Close << false << "Download failed: HTTP 404" << 0;
    QTest::newRow("500")
        << QByteArray("HTTP/1.0 500 Internal Server Error\r\n\r\nEDDF 011200Z broken page\n")
        << Ending::Close << false << "Download failed: HTTP 500" << 0;
    QTest::newRow("301") << QByteArray("HTTP/1.0 301 Moved Permanently\r\nLocation: /x\r\n\r\n")
                         << Ending::Close << false << "Download failed: HTTP 301" << 0;
    QTest::newRow("short body") << cycleHead + testsrv::cycleText(20) << Ending::Close << false
                                << "Download failed: transfer incomplete" << 0;
    QTest::newRow("stall") << cycleHead + testsrv::cycleText(20) << Ending::Hang << false
                           << "Download failed: timed out" << 0;
    QTest::newRow("reset") << cycleHead + testsrv::cycleText(20) << Ending::Reset << false
                           << "Download failed: connection reset" << 0;
    QTest::newRow("no response") << QByteArray() << Ending::Close << false
                                 << "Download failed: no response" << 0;
    QTest::newRow("refused") << QByteArray() << Ending::Close << true
                             << "Download failed: connection refused" << 0;
    QTest::newRow("too slow") << cycleHead + testsrv::cycleText(20) << Ending::Hang << false
                              << "Download failed: too slow" << 50;
    QTest::newRow("headers too large")
        << "HTTP/1.0 200 OK\r\nX-Big: " + QByteArray(300000, 'b') + "\r\n\r\n" +
               testsrv::cycleText(20)
        << Ending::Close << false << "Download failed: response headers too large" << 0;
    QTest::newRow("gzip body")
        << QByteArray("HTTP/1.0 200 OK\r\nContent-Encoding: gzip\r\n\r\n\x1f\x8b\x08\x00\x00\x00",
                      49)
        << Ending::Close << false << "Download failed: unexpected content encoding" << 0;
}

void TestDlWnd::failures() {
    QFETCH(QByteArray, reply);
    QFETCH(Ending, ending);
    QFETCH(bool, refused);
    QFETCH(QString, status);
    QFETCH(int, dripMs);
    testsrv::ScriptedServer server;
    server.script(reply, ending);
    if (dripMs)
        server.drip(0, 1, dripMs);
    const quint16 port = refused ? testsrv::closedPort() : server.port();
    qputenv("NIMBULATOR_CYCLE_URL",
            QStringLiteral("http://127.0.0.1:%1/cycles/").arg(port).toUtf8());
    fx.fillOutputs();
    fx.setSwitches(true, false, true, true);
    globals::updateFrequency = 600000;

    fx.win->bt_Run_Action();
    std::shared_ptr<dlWnd> w = globals::dlWin;
    QVERIFY(w);
    QTRY_COMPARE_WITH_TIMEOUT(w->StaticText1->text(), status, 5000);
    // a failure does not end the automatic cycle
    QCOMPARE(fx.win->bt_Run->text(), QStringLiteral("Stop"));
    QVERIFY(
        gui::withoutMetarState(fx.win->tx_lastResult->text())
            .endsWith(": download failed (" + status.mid(17) + "); METAR.rwx was left as it was."));
    QVERIFY(fx.outputsUnchanged());
    QVERIFY(!fx.win->timer_updateCycle->isActive());

    // the cycle goes on after the delay; the window stays with its reason
    QTRY_VERIFY_WITH_TIMEOUT(fx.win->timer_updateCycle->isActive(), 5000);
    QCOMPARE(fx.win->timer_updateCycle->interval(), 600000);
    QVERIFY(!fx.win->timer_updateCycle->isSingleShot());
    QVERIFY(!globals::dlWin);
    QVERIFY(w->isVisible());
    QCOMPARE(w->StaticText1->text(), status);
    QVERIFY(fx.outputsUnchanged());
}

void TestDlWnd::failedWindowGivesWayToNextDownload() {
    qputenv("NIMBULATOR_CYCLE_URL",
            QStringLiteral("http://127.0.0.1:%1/cycles/").arg(testsrv::closedPort()).toUtf8());
    fx.setSwitches(false, false, true, false);
    fx.win->bt_Run_Action();
    std::shared_ptr<dlWnd> first = globals::dlWin;
    QTRY_VERIFY_WITH_TIMEOUT(first->failed(), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(!globals::dlWin, 5000);
    QVERIFY(fx.quiet()); // automatic updates are off
    QVERIFY(first->isVisible());

    fx.win->bt_Run_Action();
    QVERIFY(!first->isVisible());
    QCOMPARE(fx.openWindows().size(), 1);
    QVERIFY(globals::dlWin && globals::dlWin != first);
    QTRY_VERIFY_WITH_TIMEOUT(globals::dlWin && globals::dlWin->failed(), 5000);

    // an expiry opens the next one in the same way
    globals::dlWin.reset();
    fx.win->timer_updateCycle_Action();
    QCOMPARE(fx.openWindows().size(), 1);
}

void TestDlWnd::failureClosedAtOnceKeepsCycle() {
    qputenv("NIMBULATOR_CYCLE_URL",
            QStringLiteral("http://127.0.0.1:%1/cycles/").arg(testsrv::closedPort()).toUtf8());
    fx.setSwitches(false, false, true, true);
    globals::updateFrequency = 120000;
    fx.win->bt_Run_Action();
    std::shared_ptr<dlWnd> w = globals::dlWin;
    QTRY_VERIFY_WITH_TIMEOUT(w->failed(), 5000);
    QTest::mouseClick(w->PushButton1, Qt::LeftButton);
    QVERIFY(!w->isVisible());
    QVERIFY(!globals::dlWin);
    QVERIFY(fx.win->timer_updateCycle->isActive());
    QCOMPARE(fx.win->timer_updateCycle->interval(), 120000);
}

void TestDlWnd::cancel() {
    testsrv::ScriptedServer server;
    server.script("HTTP/1.0 200 OK\r\nContent-Length: 100000\r\n\r\nEDDF 011200Z part",
                  Ending::Hang);
    qputenv("NIMBULATOR_CYCLE_URL", server.url(QStringLiteral("/cycles/")).toUtf8());
    qputenv("NIMBULATOR_STALL_SECONDS", "30");
    fx.fillOutputs();
    fx.setSwitches(true, false, true, true);
    fx.win->bt_Run_Action();
    qputenv("NIMBULATOR_STALL_SECONDS", "0.5");
    std::shared_ptr<dlWnd> w = globals::dlWin;
    QTRY_VERIFY_WITH_TIMEOUT(
        w->ProgressBar1->value() > 0 || !w->statusTx->text().startsWith("Done"), 5000);

    QTest::mouseClick(w->PushButton1, Qt::LeftButton);
    QVERIFY(!w->isVisible());
    QVERIFY(!globals::dlWin);
    QVERIFY(!w->updateRun->downloading());
    QVERIFY(fx.quiet());
    // Cancel ends the run
    QCOMPARE(fx.win->bt_Run->text(), QStringLiteral("Run"));
    QCOMPARE(fx.win->tx_lastResult->text(),
             QStringLiteral("Cancelled; METAR.rwx was left as it was."));
    QVERIFY(fx.outputsUnchanged());
}

void TestDlWnd::threeFiles_data() {
    // the next hour's file: "serve", "404", "hang"; "every": served, and
    // "Keep every report line" ticked
    QTest::addColumn<QString>("next");
    QTest::addColumn<QString>("end"); // "", "Cancel", "Stop"
    QTest::addColumn<QStringList>("stations");
    QTest::addColumn<QString>("line");
    QTest::newRow("three files")
        << "serve"
        << "" << QStringList{"KBOS", "KJFK", "KLAX"}
        << "Updated 16:55 UTC: 3 stations (newest 16:54, oldest 15:30) written to %1";
    QTest::newRow("the next not there yet")
        << "404"
        << "" << QStringList{"KBOS", "KJFK"}
        << "Updated 16:55 UTC: 2 stations (newest 16:20, oldest 15:30) written to %1; 17Z.TXT was "
           "not there yet";
    QTest::newRow("Cancel during the third")
        << "hang"
        << "Cancel" << QStringList{} << "Cancelled; METAR.rwx was left as it was.";
    QTest::newRow("Stop during the third")
        << "hang"
        << "Stop" << QStringList{} << "Stopped; METAR.rwx was left as it was.";
    QTest::newRow("keep every report line: the current hour's file alone")
        << "every"
        << "" << QStringList{"KJFK"}
        << "Updated 16:55 UTC: 1 station (newest 16:20, oldest 16:20) written to %1";
}

// At 16:55 an update fetches 16Z, 15Z and 17Z, shown in turn, and writes
// the stations of all three; Cancel or Stop on the last file writes
// nothing of any.
void TestDlWnd::threeFiles() {
    QFETCH(QString, next);
    QFETCH(QString, end);
    QFETCH(QStringList, stations);
    QFETCH(QString, line);
    // hhZ.TXT holds the reports of (hh-1):45 to hh:44
    auto file = [](int hour, const char* station) {
        const QByteArray at = hour == 15 ? "15:30" : hour == 16 ? "16:20" : "16:54";
        return "2026/12/18 " + at + "\n" + station + " 18" + at.left(2) + at.mid(3) +
               "Z 27010KT 9999 08/02 Q1012\n\n";
    };
    testsrv::CycleServer server;
    server.serve(QStringLiteral("15Z.TXT"), {file(15, "KBOS"), {}, {}});
    server.serve(QStringLiteral("16Z.TXT"), {file(16, "KJFK"), {}, {}});
    testsrv::CycleServer::File third{file(17, "KLAX"), {}, {}};
    third.status = next == QLatin1String("404") ? 404 : 200;
    third.hang = next == QLatin1String("hang");
    server.serve(QStringLiteral("17Z.TXT"), third);
    qputenv("NIMBULATOR_CYCLE_URL", server.baseUrl().toUtf8());
    qputenv("NIMBULATOR_STALL_SECONDS", "30");
    const QDateTime now(QDate(2026, 12, 18), QTime(16, 55), QTimeZone::utc());
    nimbclock::setSource([now] { return now; });
    fx.fillOutputs();
    fx.setSwitches(true, false, true, false);
    const bool every = next == QLatin1String("every");
    fx.win->cb_everyReport->setChecked(every);

    fx.win->bt_Run_Action();
    qputenv("NIMBULATOR_STALL_SECONDS", "0.5");
    std::shared_ptr<dlWnd> w = globals::dlWin;
    QVERIFY(w);
    const QStringList asked =
        every ? QStringList{"16Z.TXT"} : QStringList{"16Z.TXT", "15Z.TXT", "17Z.TXT"};
    QTRY_COMPARE_WITH_TIMEOUT(server.requests().size(), asked.size(), 5000);
    QStringList got = server.asked(); // all at once: in no certain order
    got.sort();
    QStringList sorted = asked;
    sorted.sort();
    QCOMPARE(got, sorted);
    if (!end.isEmpty()) {
        QTRY_COMPARE_WITH_TIMEOUT(w->StaticText1->text(),
                                  QStringLiteral("Downloading 3 files (2 done)"), 5000);
        QTest::mouseClick(end == QLatin1String("Stop") ? static_cast<QWidget*>(fx.win->bt_Run)
                                                       : w->PushButton1,
                          Qt::LeftButton);
        QVERIFY(!w->isVisible());
        QVERIFY(!w->updateRun->downloading());
        QVERIFY(fx.quiet());
        QCOMPARE(fx.win->tx_lastResult->text(), line);
        QVERIFY(fx.outputsUnchanged());
        return;
    }
    QTRY_VERIFY_WITH_TIMEOUT(w->Timer1->isActive(), 5000);
    QStringList written;
    for (const QString& row : fx.stationRows())
        written << row.left(4);
    QCOMPARE(written, stations);
    QCOMPARE(testsrv::readFile(fx.rawFile()), file(16, "KJFK")); // the current hour's, as it came
    QCOMPARE(gui::withoutMetarState(fx.win->tx_lastResult->text()), line.arg(fx.metarFile()));
}

// Stop during a download cancels the transfer as Cancel does: nothing of it
// is processed, and the line under the list says so. Never are two
// downloads under way: Run after Stop starts one anew, and Run while a
// download of an ended run is still under way starts none.
void TestDlWnd::stopCancelsTransfer() {
    testsrv::ScriptedServer server;
    server.script("HTTP/1.0 200 OK\r\nContent-Length: 100000\r\n\r\nEDDF 011200Z part",
                  Ending::Hang);
    qputenv("NIMBULATOR_CYCLE_URL", server.url(QStringLiteral("/cycles/")).toUtf8());
    qputenv("NIMBULATOR_STALL_SECONDS", "30");
    // at 10:00 UTC a download asks for two files, 10Z.TXT and 09Z.TXT
    const QDateTime now(QDate(2024, 5, 1), QTime(10, 0), QTimeZone::utc());
    nimbclock::setSource([now] { return now; });
    fx.fillOutputs();
    fx.setSwitches(true, false, true, true);
    QTest::mouseClick(fx.win->bt_Run, Qt::LeftButton);
    std::shared_ptr<dlWnd> first = globals::dlWin;
    QVERIFY(first);
    QTRY_VERIFY_WITH_TIMEOUT(!first->statusTx->text().startsWith("Done"), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(server.requests().size(), 2, 5000);

    QTest::mouseClick(fx.win->bt_Run, Qt::LeftButton); // Stop
    QCOMPARE(fx.win->bt_Run->text(), QStringLiteral("Run"));
    QVERIFY(!first->isVisible());
    QVERIFY(!first->updateRun->downloading());
    QVERIFY(!fx.win->timer_updateCycle->isActive());
    QCOMPARE(fx.win->tx_lastResult->text(),
             QStringLiteral("Stopped; METAR.rwx was left as it was."));
    QCOMPARE(dlWnd::openCount(), std::size_t(0));
    QVERIFY(fx.outputsUnchanged());

    QTest::mouseClick(fx.win->bt_Run, Qt::LeftButton); // Run again: one new download
    QTRY_COMPARE_WITH_TIMEOUT(server.requests().size(), 4, 5000);
    std::shared_ptr<dlWnd> second = globals::dlWin;
    QVERIFY(second && second != first);
    QCOMPARE(dlWnd::openCount(), std::size_t(1));

    // A run that ends while its transfer goes on leaves no room for another.
    fx.win->cycle()->end();
    QVERIFY(second->updateRun->downloading());
    QTest::mouseClick(fx.win->bt_Run, Qt::LeftButton);
    QCOMPARE(globals::dlWin, second);
    QCOMPARE(dlWnd::openCount(), std::size_t(1));
    QCOMPARE(fx.win->bt_Run->text(), QStringLiteral("Run"));
    second->close();
    qputenv("NIMBULATOR_STALL_SECONDS", "0.5");
    QCOMPARE(server.requests().size(), 4);
    QVERIFY(fx.outputsUnchanged());
}

// Stop ends an armed cycle for good: nothing is armed or downloaded after it.
void TestDlWnd::stopEndsCycle() {
    testsrv::ScriptedServer server;
    server.script(
        "HTTP/1.0 200 OK\r\nContent-Length: 34\r\n\r\nEDDF 011200Z 27015KT 9999 Q1016\n\n\n",
        Ending::Close);
    qputenv("NIMBULATOR_CYCLE_URL", server.url(QStringLiteral("/cycles/")).toUtf8());
    const QDateTime now(QDate(2024, 5, 1), QTime(12, 5), QTimeZone::utc());
    nimbclock::setSource([now] { return now; });
    fx.setSwitches(false, false, true, true);
    globals::updateFrequency = 200;

    QTest::mouseClick(fx.win->bt_Run, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(fx.win->timer_updateCycle->isActive(), 5000);
    QCOMPARE(fx.win->bt_Run->text(), QStringLiteral("Stop"));
    QTest::mouseClick(fx.win->bt_Run, Qt::LeftButton); // Stop
    QCOMPARE(fx.win->bt_Run->text(), QStringLiteral("Run"));
    QVERIFY(!fx.win->timer_updateCycle->isActive());
    QCOMPARE(fx.win->tx_NextUpdate->text(), QStringLiteral("Next update: off"));
    // Nothing was under way: the line under the list keeps the update.
    QVERIFY(fx.win->tx_lastResult->text().startsWith(QStringLiteral("Updated ")));
    QVERIFY(fx.quiet());
    QCOMPARE(fx.win->bt_Run->text(), QStringLiteral("Run"));
}

void TestDlWnd::writeErrorStaysReadable_data() {
    QTest::addColumn<bool>("local");
    QTest::addColumn<QString>("cause");
    for (bool local : {false, true}) {
        const char* how = local ? "Load local RWX, " : "download, ";
        QTest::newRow(QByteArray(how).append("file size limit").constData()) << local << "fsize";
        QTest::newRow(QByteArray(how).append("METAR.rwx is a folder").constData())
            << local << "folder";
        QTest::newRow(QByteArray(how).append("folder not writable").constData())
            << local << "readonly";
    }
}

// A METAR.rwx that cannot be written is shown like a failed download: the
// whole text, a window that stays open, the count of the old file.
void TestDlWnd::writeErrorStaysReadable() {
    QFETCH(bool, local);
    QFETCH(QString, cause);
    const QByteArray cycle = testsrv::cycleText(200, 9);
    testsrv::CycleServer server; // the current hour's file alone
    server.serve(QStringLiteral("10Z.TXT"), {cycle, {}, {}});
    qputenv("NIMBULATOR_CYCLE_URL", server.baseUrl().toUtf8());
    const QDateTime now(QDate(2024, 5, 1), QTime(10, 5), QTimeZone::utc());
    nimbclock::setSource([now] { return now; });
    QTemporaryDir inputs;
    const QString input = inputs.filePath(QStringLiteral("local-cycle.txt"));
    QVERIFY(testsrv::writeFile(input, cycle));

    QTemporaryDir target;
    const QString metar = target.filePath(QStringLiteral("METAR.rwx"));
    int code = 0;
    if (cause == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(metar + QStringLiteral("/keep")));
        code = EISDIR;
    } else {
        QVERIFY(testsrv::writeFile(metar, "EDDF 011200Z previous\n"));
        code = cause == QLatin1String("fsize") ? EFBIG : EACCES;
        if (cause == QLatin1String("readonly")) {
            // The user's own folder and file; as root, "nobody"'s, whom the
            // permissions bind while the run writes.
            // A file that may be written would be rewritten in place.
            QVERIFY(QFile::setPermissions(metar, QFileDevice::ReadOwner | QFileDevice::ReadOther));
            QVERIFY(QFile::setPermissions(target.path(),
                                          QFileDevice::ReadOwner | QFileDevice::ExeOwner));
            QVERIFY(unprivileged::AsNobody::own(target.path().toStdString()));
            QVERIFY(unprivileged::AsNobody::own(metar.toStdString()));
            QVERIFY(QFile::setPermissions(inputs.path(), QFile::permissions(inputs.path()) |
                                                             QFileDevice::ReadOther |
                                                             QFileDevice::ExeOther));
        }
    }
    std::optional<unprivileged::AsNobody> nobody;
    auto asNobody = [&](bool on) {
        if (cause != QLatin1String("readonly"))
            return;
        if (on)
            nobody.emplace();
        else
            nobody.reset();
    };
    fx.win->tx_finalRWXcount->setText(QStringLiteral("1 station out of 1 listed"));
    globals::rwxPath = target.path().toStdString();
    fx.setSwitches(false, false, true, true);
    globals::updateFrequency = 600000;

    // the file size limit holds only while the processing writes
    struct rlimit old {};
    ::getrlimit(RLIMIT_FSIZE, &old);
    auto limit = [&](bool on) {
        if (cause != QLatin1String("fsize"))
            return;
        std::signal(SIGXFSZ, on ? SIG_IGN : SIG_DFL);
        struct rlimit l = old;
        l.rlim_cur = on ? 4096 : old.rlim_cur;
        ::setrlimit(RLIMIT_FSIZE, &l);
    };
    dlWnd* w = nullptr;
    if (local) {
        seams::setNextFileName(input);
        limit(true);
        asNobody(true);
        QTest::mouseClick(fx.win->bt_Local, Qt::LeftButton);
        asNobody(false);
        limit(false);
        QCOMPARE(fx.openWindows().size(), 1);
        w = fx.openWindows().first();
    } else {
        QObject::connect(
            fx.win->stationModel, &QAbstractItemModel::modelAboutToBeReset, this,
            [&] { limit(true); }, Qt::SingleShotConnection);
        asNobody(true);
        fx.win->bt_Run_Action();
        w = globals::dlWin.get();
        QTRY_VERIFY_WITH_TIMEOUT(w->failed(), 5000);
        asNobody(false);
        limit(false);
    }
    QFile::setPermissions(target.path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    const QString folder = QDir::toNativeSeparators(target.path());
    const QString reason = QString::fromLocal8Bit(std::strerror(code));
    const QString text =
        QStringLiteral(
            "Error while saving METAR file: %1\nMETAR.rwx could not be written to %2 (%3); "
            "the old METAR.rwx was left as it was.")
            .arg(code)
            .arg(folder, reason);
    QCOMPARE(w->StaticText1->text(), text);
    // whole: wrapped, within the window, not cut by the button
    QVERIFY(w->StaticText1->wordWrap());
    QVERIFY(w->StaticText1->height() >= w->StaticText1->heightForWidth(w->StaticText1->width()));
    QVERIFY(w->StaticText1->geometry().bottom() < w->PushButton1->y());
    QVERIFY(w->PushButton1->geometry().bottom() < w->height());
    QCOMPARE(fx.win->tx_finalRWXcount->text(), QStringLiteral("1 station out of 1 listed"));
    QCOMPARE(fx.stationRows().size(), 200); // the list shows what was read
    QVERIFY(
        gui::withoutMetarState(fx.win->tx_lastResult->text())
            .endsWith(QStringLiteral(
                          " UTC: METAR.rwx could not be written to %1 (%2); the old METAR.rwx was "
                          "left as it was.")
                          .arg(folder, reason)));
    if (cause != QLatin1String("folder"))
        QCOMPARE(testsrv::readFile(metar), QByteArray("EDDF 011200Z previous\n"));

    // Past the two seconds a good page lingers (shortened here): a failure
    // stays.
    QTRY_VERIFY_WITH_TIMEOUT(!w->Timer1->isActive(), 5000);
    QCoreApplication::processEvents();
    QVERIFY(w->isVisible());
    QCOMPARE(w->StaticText1->text(), text);
    // a failure during an automatic cycle does not end it
    if (!local) {
        QVERIFY(fx.win->timer_updateCycle->isActive());
        QCOMPARE(fx.win->bt_Run->text(), QStringLiteral("Stop"));
    }
}

void TestDlWnd::noReportsChangeNothing_data() {
    QTest::addColumn<bool>("local");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("said"); // after "The downloaded text" or "The file ..."
    const QString none = " holds no station reports; METAR.rwx was left as it was.";
    QTest::newRow("download, empty body") << false << QByteArray() << none;
    QTest::newRow("download, an HTML page")
        << false << QByteArray("<html><body><h1>Service Unavailable</h1></body></html>\n") << none;
    QTest::newRow("Load local RWX, a README")
        << true << QByteArray("# Notes\n\nNothing but words here.\n") << none;
    // The clock stands at 2024-05-02 10:00 UTC.
    QTest::newRow("download, a stuck server's reports of yesterday")
        << false << QByteArray("2024/05/01 09:50\nEDDF 010950Z 24012KT 9999 Q1012\n")
        << " holds no report of the last 2 hours (its newest is of 09:50 on 1 May, 1 day old); "
           "METAR.rwx was left as it was.";
    QTest::newRow("Load local RWX, reports dated after now only")
        << true << QByteArray("2024/05/02 11:50\nEDDF 021150Z 24012KT 9999 Q1012\n")
        << " holds only reports dated after now (1 report): is this computer's clock right?; "
           "METAR.rwx was left as it was.";
}

// An answer (or a file) without a single station report of now replaces
// nothing (but the raw copy of what came), says so readably, and the
// automatic cycle goes on.
void TestDlWnd::noReportsChangeNothing() {
    QFETCH(bool, local);
    QFETCH(QByteArray, body);
    QFETCH(QString, said);
    const QDateTime now(QDate(2024, 5, 2), QTime(10, 0), QTimeZone::utc());
    nimbclock::setSource([now] { return now; });
    testsrv::ScriptedServer server;
    server.script("HTTP/1.0 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) +
                      "\r\n\r\n" + body,
                  Ending::Close);
    qputenv("NIMBULATOR_CYCLE_URL", server.url(QStringLiteral("/cycles/")).toUtf8());
    QTemporaryDir inputs;
    const QString input = inputs.filePath(QStringLiteral("README.txt"));
    QVERIFY(testsrv::writeFile(input, body));
    fx.fillOutputs();
    fx.setSwitches(true, false, true, true);
    globals::updateFrequency = 600000;

    dlWnd* w = nullptr;
    if (local) {
        seams::setNextFileName(input);
        QTest::mouseClick(fx.win->bt_Local, Qt::LeftButton);
        QCOMPARE(fx.openWindows().size(), 1);
        w = fx.openWindows().first();
    } else {
        fx.win->bt_Run_Action();
        w = globals::dlWin.get();
        QTRY_VERIFY_WITH_TIMEOUT(w->failed(), 5000);
    }
    const QString what =
        local ? QStringLiteral("The file \"README.txt\"") : QStringLiteral("The downloaded text");
    QCOMPARE(w->StaticText1->text(), what + said);
    QCOMPARE(gui::withoutMetarState(fx.win->tx_lastResult->text()),
             "10:00 UTC: t" + what.mid(1) + said);
    // Reports there are, the raw copy is what came.
    const bool reports = body.contains("EDDF");
    if (reports)
        QCOMPARE(testsrv::readFile(fx.rawFile()), body);
    if (reports)
        QVERIFY(testsrv::writeFile(fx.rawFile(), "previous raw text\n"));
    QVERIFY(fx.outputsUnchanged());
    QTRY_VERIFY_WITH_TIMEOUT(!w->Timer1->isActive(), 5000);
    QCoreApplication::processEvents();
    QVERIFY(w->isVisible());
    if (!local)
        QTRY_VERIFY_WITH_TIMEOUT(fx.win->timer_updateCycle->isActive(), 5000);
}

NIMB_GUI_TEST_MAIN(TestDlWnd)
#include "tst_dlwnd.moc"
