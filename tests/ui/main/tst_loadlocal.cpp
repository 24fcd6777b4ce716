// "Load local RWX": a file from disk through the processing, the line under
// the list against the clock (the newest report's age, the warning about
// old reports, the settings of X-Plane 12's plugin written before
// METAR.rwx), and the files that cannot be read.
#include "tests/support/guifixture.h"

#include "tests/support/guitestmain.h"
#include "tests/support/unprivileged.h"
#include <QTimeZone>

#include <optional>

#include "seams/seams.h"

#include <QDir>
#include <QRegularExpression>
#include <QTest>

#include <unistd.h>

// Answers the file dialog with a path queued in seams, runs the Load local action and compares
// what it leaves behind: station rows, METAR.rwx, the raw copy, the result line, the button's text
// and the open windows. One fixture and one folder of input files serve all the tests, so init()
// resets the fixture and clears the seams before each of them. Whatever a test needs, such as
// switches, clock, folder or file name, has to be set before the click, because the load runs
// inside it. Cases that must change nothing first fill the outputs and register a window, then
// look for the same state afterwards.
class TestLoadLocal : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    // Qt Test calls this before every data row too, so a file name queued for one row cannot
    // answer the dialog of the next.
    void init();
    void cleanupTestCase();

    void cancelledDialog();
    void loadsFile();
    void unreadable_data();
    void unreadable();
    void savedRawGivesSameResult_data();
    void savedRawGivesSameResult();
    void resultLine_data();
    void resultLine();

  private:
    gui::Fixture fx;
    // Lives as long as the test object, so files stay from one test to the next; each test uses
    // file names of its own.
    QTemporaryDir files;
};

void TestLoadLocal::initTestCase() {
    fx.start();
}
void TestLoadLocal::init() {
    fx.reset();
    seams::clear();
}
// init() runs only ahead of a test, so what the last one left is reset here.
void TestLoadLocal::cleanupTestCase() {
    fx.reset();
}

// A cancelled dialog must leave everything alone: the outputs, the registered window and the
// button, whose "Stop" would turn to "Run" if a load had gone through.
void TestLoadLocal::cancelledDialog() {
    fx.fillOutputs();
    std::shared_ptr<dlWnd> registered = makeWindow<dlWnd>();
    globals::dlWin = registered;
    fx.win->bt_Run->setText(QStringLiteral("Stop"));
    // An empty optional is the cancelled dialog; a path would be the chosen file.
    seams::setNextFileName(std::nullopt);
    QTest::mouseClick(fx.win->bt_Local, Qt::LeftButton);
    QCOMPARE(globals::dlWin, registered);
    QVERIFY(fx.openWindows().isEmpty());
    QVERIFY(fx.outputsUnchanged());
    QCOMPARE(fx.win->bt_Run->text(), QStringLiteral("Stop"));
}

void TestLoadLocal::loadsFile() {
    // CRLF line ends show what is kept of the text: rows are cut at "\n" alone, so each keeps its
    // "\r", and the raw copy has to match byte for byte.
    const QByteArray text = testsrv::cycleText(500).replace("\n", "\r\n");
    const QString path = files.filePath(QStringLiteral("saved.txt"));
    QVERIFY(testsrv::writeFile(path, text));
    fx.setSwitches(true, false, true, true);
    fx.win->bt_Run->setText(QStringLiteral("Stop"));
    globals::dlWin = makeWindow<dlWnd>(); // an earlier window, replaced

    // the window shows while the processing runs
    bool shownWhileProcessing = false;
    // The click returns only when the load is over and the window gone, so its visibility is
    // sampled when the list is reset in between. The single shot keeps a later reset from
    // overwriting that sample.
    QObject::connect(
        fx.win->stationModel, &QAbstractItemModel::modelReset, this,
        [&] { shownWhileProcessing = globals::dlWin && globals::dlWin->isVisible(); },
        Qt::SingleShotConnection);
    seams::setNextFileName(path);
    QTest::mouseClick(fx.win->bt_Local, Qt::LeftButton);

    QVERIFY(shownWhileProcessing);
    const QStringList rows = gui::expectedRows(text);
    QCOMPARE(fx.stationRows(), rows);
    // A fixed count, so that two equally short or empty lists cannot pass as equal.
    QCOMPARE(rows.size(), 500);
    QVERIFY(rows.first().endsWith('\r'));
    QCOMPARE(testsrv::readFile(fx.rawFile()), text);
    QCOMPARE(testsrv::readFile(fx.metarFile()), (rows.join('\n') + '\n').toLatin1());
    QCOMPARE(fx.win->bt_Run->text(), QStringLiteral("Run"));
    QVERIFY(!globals::dlWin);
    QVERIFY(fx.openWindows().isEmpty());
    QVERIFY(fx.quiet()); // no close timer, no re-arm

    // The list shows what was read, whatever becomes of the file.
    QVERIFY(testsrv::writeFile(path, QByteArray(text.size(), '#')));
    // The overwriting with '#' at the same length comes before the removal: rows still reading
    // from the file would show it, while removal alone might go unnoticed.
    QVERIFY(QFile::remove(path));
    QCOMPARE(fx.stationRows(), rows);
}

void TestLoadLocal::resultLine_data() {
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QString>("folder"); // "plain", "xp12" (with the plugin), "xp12, no settings"
    QTest::addColumn<bool>("historical");
    QTest::addColumn<QStringList>("filter"); // empty: off
    QTest::addColumn<QStringList>("lines");  // %1: METAR.rwx; the line starts with the time
    // Five minutes after the newest report, 16:50, so no age is given. The other moment, 3 January
    // 16:53, is 16 days and 3 minutes after it.
    const QDateTime at1655(QDate(2026, 12, 18), QTime(16, 55), Qt::UTC);
    const QDateTime later(QDate(2027, 1, 3), QTime(16, 53), Qt::UTC);
    // Left open after "16:50" so that a row can put the age in before the rest of the bracket.
    const QString updated = " UTC from \"old.txt\": 2 stations (newest 16:50";
    const QString written = ", oldest 16:40) written to %1";
    const QString plugin =
        "X-Plane 12 (12.3 or newer) reads METAR.rwx through the Nimbulator plugin.";
    QTest::newRow("now") << at1655 << "plain" << false << QStringList{}
                         << QStringList{"Updated 16:55" + updated + written};
    // 16:55 plus 2 h 54 is 19:49, which is 2 h 59 after 16:50: the age is cut down to whole hours,
    // not rounded to 3.
    QTest::newRow("2 h 59") << at1655.addSecs(2 * 3600 + 54 * 60) << "plain" << false
                            << QStringList{}
                            << QStringList{"Updated 19:49" + updated + ", 2 hours ago" + written};
    // 16:55 plus 2 h 56 is 19:51, 3 h 01 after the newest report: the age becomes 3 hours and the
    // warning about old reports appears.
    QTest::newRow("3 h 01") << at1655.addSecs(2 * 3600 + 56 * 60) << "xp12" << false
                            << QStringList{}
                            << QStringList{"Updated 19:51" + updated + ", 3 hours ago" + written,
                                           "These reports are 3 hours old: X-Plane 12's "
                                           "Nimbulator plugin will not apply them (turn on "
                                           "Historical weather to fly them).",
                                           plugin};
    QTest::newRow("16 days, X-Plane 12")
        << later << "xp12" << false << QStringList{}
        << QStringList{"Updated 16:53" + updated + " on 18 Dec, 16 days ago" + written,
                       "These reports are 16 days old: X-Plane 12's Nimbulator plugin will not "
                       "apply them (turn on Historical weather to fly them).",
                       plugin};
    // Same moment and folder as the row before; only the switch differs, and with it the end of
    // the warning and the digit in the settings file.
    QTest::newRow("16 days, X-Plane 12, Historical weather")
        << later << "xp12" << true << QStringList{}
        << QStringList{"Updated 16:53" + updated + " on 18 Dec, 16 days ago" + written,
                       "These reports are 16 days old: X-Plane 12's Nimbulator plugin flies them "
                       "as historical weather.",
                       plugin};
    QTest::newRow("16 days, another folder")
        << later << "plain" << false << QStringList{}
        << QStringList{"Updated 16:53" + updated + " on 18 Dec, 16 days ago" + written,
                       "These reports are 16 days old: X-Plane 10 and 11 read METAR.rwx as it is "
                       "and show them as the weather of now; X-Plane 12's Nimbulator plugin will "
                       "not apply them (turn on Historical weather to fly them)."};
    // The failure adds a line but does not stop the load: METAR.rwx is written all the same, and
    // the line about the plugin still follows.
    QTest::newRow("the plugin's settings cannot be written")
        << at1655 << "xp12, no settings" << false << QStringList{}
        << QStringList{"Updated 16:55" + updated + written,
                       "Nimbulator.prf could not be written to %2 (Not a directory); "
                       "Nimbulator.prf was not written. X-Plane 12's plugin keeps its earlier "
                       "settings.",
                       plugin};
    // Only EDDF is kept. With LFPG's 16:40 report filtered out, newest and oldest are both 16:50;
    // EDDH and LSZH are told apart by why they gave nothing.
    QTest::newRow("the codes of the filter that kept nothing")
        << at1655 << "plain" << false << QStringList{"EDDF", "EDDH", "LSZH"}
        << QStringList{"Updated 16:55 UTC from \"old.txt\": 1 station (newest 16:50, oldest 16:50) "
                       "written to %1; EDDH sent no report (NIL); LSZH is not in the file"};
}

// The line under the list after Load local RWX, and the settings file of
// X-Plane 12's plugin, written before METAR.rwx.
void TestLoadLocal::resultLine() {
    QFETCH(QDateTime, now);
    QFETCH(QString, folder);
    QFETCH(bool, historical);
    QFETCH(QStringList, filter);
    QFETCH(QStringList, lines);
    const QString path = files.filePath(QStringLiteral("old.txt"));
    // Three entries but two stations: EDDH's NIL is no report, so it is not counted when the
    // filter is off.
    QVERIFY(testsrv::writeFile(path, "2026/12/18 16:50\nEDDF 181650Z 24012KT 9999 Q1012\n\n"
                                     "2026/12/18 16:40\nLFPG 181640Z 27010KT 9999 Q1015\n\n"
                                     "EDDH 181650Z NIL\n"));
    QTemporaryDir xplane;
    const QString settings = xplane.filePath(QStringLiteral("Output/preferences/Nimbulator.prf"));
    if (folder.startsWith(QLatin1String("xp12"))) {
        const QDir x(xplane.path());
        QVERIFY(x.mkpath(QStringLiteral("Output/real weather")) &&
                x.mkpath(QStringLiteral("Resources/plugins/Nimbulator/lin_x64")));
        QVERIFY(testsrv::writeFile(
            xplane.filePath(QStringLiteral("Resources/plugins/Nimbulator/lin_x64/Nimbulator.xpl")),
            "plugin"));
        if (folder.endsWith(QLatin1String("no settings"))) // a file in place of the folder
            QVERIFY(testsrv::writeFile(xplane.filePath(QStringLiteral("Output/preferences")), "x"));
        globals::rwxPath = xplane.path().toStdString();
    }
    // Read after the branch above, which moves the path to the X-Plane folder; "plain" rows keep
    // the one already set.
    const QString metar = QString::fromStdString(*globals::rwxPath) + "/METAR.rwx";
    // The time is captured by value, since the clock source can be called after this function's
    // locals are gone.
    nimbclock::setSource([now] { return now; });
    fx.setSwitches(false, !filter.isEmpty(), true, false);
    fx.win->LB_ICAOFilter->clear();
    fx.win->LB_ICAOFilter->addItems(filter);
    fx.win->cb_historical->setChecked(historical);
    seams::setNextFileName(path);
    QTest::mouseClick(fx.win->bt_Local, Qt::LeftButton);
    // Switched back before the checks, because a failing QCOMPARE leaves the function at once and
    // would skip it.
    fx.win->cb_historical->setChecked(false);

    QStringList expected;
    for (const QString& line : lines)
        expected << QString(line)
                        .replace("%1", metar)
                        .replace("%2", xplane.filePath("Output/preferences"));
    // Whole lists are compared, so a warning too many or a missing plugin line fails as well.
    QCOMPARE(gui::withoutMetarState(fx.win->tx_lastResult->text()).split('\n'), expected);
    QVERIFY(testsrv::readFile(metar).startsWith("EDDF 181650Z"));
    // Matches "xp12" exactly; "xp12, no settings" takes the other branch, where the settings file
    // must not exist.
    if (folder == QLatin1String("xp12"))
        QCOMPARE(testsrv::readFile(settings),
                 QByteArray("Nimbulator plugin settings 1\nhistorical ") +
                     (historical ? "1" : "0") + "\n");
    else
        QVERIFY(!QFile::exists(settings));
}

void TestLoadLocal::unreadable_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing") << "missing"
                             << "no such file";
    QTest::newRow("folder") << "folder"
                            << "it is a folder";
    QTest::newRow("over 1 GB") << "large"
                               << "larger than 1 GB";
    QTest::newRow("no permission") << "locked"
                                   << "permission denied";
}

// Each kind of unreadable file must leave the outputs, the registered window and the button as
// they were, and open one window naming the file and the reason. For "missing" no file is made at
// all.
void TestLoadLocal::unreadable() {
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    QString path = files.filePath(QStringLiteral("cycle-") + kind + QStringLiteral(".txt"));
    if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(path));
    } else if (kind == QLatin1String("large")) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // 1,073,741,824 bytes plus one, just past the limit.
        QVERIFY(f.resize((qint64(1) << 30) + 1)); // sparse: costs no disk
    } else if (kind == QLatin1String("locked")) {
        // The user's own file; as root, "nobody"'s, whom its permissions bind.
        QVERIFY(testsrv::writeFile(path, testsrv::cycleText(5)));
        QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner));
        QVERIFY(unprivileged::AsNobody::own(path.toStdString()));
        // QTemporaryDir opens its folder to the owner alone. Others need to pass through it, so
        // that the refusal comes from the file's own permissions.
        QVERIFY(QFile::setPermissions(files.path(),
                                      QFile::permissions(files.path()) | QFileDevice::ExeOther));
    }
    fx.fillOutputs();
    fx.setSwitches(true, false, true, false);
    fx.win->bt_Run->setText(QStringLiteral("Stop"));
    std::shared_ptr<dlWnd> registered = makeWindow<dlWnd>();
    globals::dlWin = registered;

    seams::setNextFileName(path);
    {
        // Filled only for "locked" and destroyed at the closing brace, so the checks and the
        // removal below run under the test's own user again.
        std::optional<unprivileged::AsNobody> nobody;
        if (kind == QLatin1String("locked"))
            nobody.emplace();
        QTest::mouseClick(fx.win->bt_Local, Qt::LeftButton);
    }

    QVERIFY(fx.outputsUnchanged());
    QCOMPARE(globals::dlWin, registered);
    QCOMPARE(fx.win->bt_Run->text(), QStringLiteral("Stop"));
    const QList<dlWnd*> open = fx.openWindows();
    // The registered window was not shown, so the one counted here is the new one with the
    // message.
    QCOMPARE(open.size(), 1);
    QCOMPARE(open.first()->StaticText1->text(),
             "Cannot read \"" + QFileInfo(path).fileName() + "\": " + reason);
    QCOMPARE(open.first()->StaticText1->toolTip(), path);
    QFile::remove(path);
}

// A raw copy kept by a download, loaded again later, gives the same station
// list and the same METAR.rwx as the download that wrote it.
void TestLoadLocal::savedRawGivesSameResult_data() {
    QTest::addColumn<bool>("applyFilter");

    QTest::newRow("filter off") << false;
    QTest::newRow("filter on") << true;
}

void TestLoadLocal::savedRawGivesSameResult() {
    QFETCH(bool, applyFilter);
    QTemporaryDir served;
    // Reports of the hour before the update (10:20): the weather of now.
    const QByteArray cycle = testsrv::cycleText(300, 9);
    QVERIFY(QDir(served.path()).mkpath(QStringLiteral("cycles")));
    // The current hour's file alone (the previous hour's is not there): the
    // update's text is then the raw copy's.
    const QDateTime now(QDate(2024, 5, 1), QTime(10, 20), QTimeZone::utc());
    nimbclock::setSource([now] { return now; });
    // Named after the hour of the clock set above: 10:20 asks for 10Z.TXT.
    QVERIFY(testsrv::writeFile(served.filePath(QStringLiteral("cycles/10Z.TXT")), cycle));
    testsrv::FileServer server;
    QVERIFY(server.start(served.path()));
    qputenv("NIMBULATOR_CYCLE_URL", server.url(QStringLiteral("/cycles/")).toUtf8());

    fx.setSwitches(true, applyFilter, true, false);
    // The first 40 rows cut to their first four characters, the station codes. They are listed in
    // both data rows but count only with the filter on.
    fx.win->LB_ICAOFilter->addItems(gui::expectedRows(cycle).mid(0, 40).replaceInStrings(
        QRegularExpression(QStringLiteral("^(....).*$")), QStringLiteral("\\1")));
    fx.win->bt_Run_Action();
    // The download goes on after the call returns, so its results are read only once the window
    // has closed.
    QTRY_VERIFY_WITH_TIMEOUT(!globals::dlWin && fx.openWindows().isEmpty(), 10000);
    const QStringList downloadedRows = fx.stationRows();
    const QByteArray downloadedMetar = testsrv::readFile(fx.metarFile());
    const QString countText = fx.win->tx_finalRWXcount->text();
    QCOMPARE(testsrv::readFile(fx.rawFile()), cycle);
    QVERIFY(!downloadedRows.isEmpty());

    const QString saved = files.filePath(QStringLiteral("kept_raw_METAR.rwx"));
    // QFile::copy does not overwrite, and the copy of the first data row is still in the shared
    // folder during the second.
    QFile::remove(saved);
    QVERIFY(QFile::copy(fx.rawFile(), saved));
    // The download's file, list and count are wiped, so that matching results below can only come
    // from the load.
    QFile::remove(fx.metarFile());
    fx.win->stationModel->clear();
    fx.win->stationModel->complete();
    fx.win->tx_finalRWXcount->setText(QStringLiteral("..."));

    seams::setNextFileName(saved);
    // Unlike the download, this has finished when it returns, so the results are compared without
    // waiting.
    fx.win->bt_Local_Action();
    QCOMPARE(fx.stationRows(), downloadedRows);
    QCOMPARE(testsrv::readFile(fx.metarFile()), downloadedMetar);
    QCOMPARE(fx.win->tx_finalRWXcount->text(), countText);
    qunsetenv("NIMBULATOR_CYCLE_URL");
}

NIMB_GUI_TEST_MAIN(TestLoadLocal)
#include "tst_loadlocal.moc"
