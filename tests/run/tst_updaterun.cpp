// One update run from its start to its end, against a cycle server on
// 127.0.0.1, X-Plane's lists in the test's own home and a UDP socket in the
// place of X-Plane: a download into a plain folder, into X-Plane 12 with and
// without the plugin and into X-Plane 11, a file's text, the lists given by
// the caller, and the failures (the current hour's file missing, a text
// without reports, reports too old for now, folders that refuse the files,
// a processing that throws); then Cancel and a second download beside one
// under way.
#include "run/updaterun.h"

#include "tests/support/appliedline.h"
#include "tests/support/datagrams.h"
#include "tests/support/fakedisplay.h"
#include "tests/support/testservers.h"
#include "xplane/pluginnames.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <QUdpSocket>

#include <stdexcept>

using End = nimb::RunReport::End;

Q_DECLARE_METATYPE(nimb::RunReport)

namespace {

const QDateTime kNow(QDate(2026, 12, 18), QTime(16, 55), QTimeZone::utc());

// Reports of a few minutes before now, in the current hour's file (16Z.TXT).
const QByteArray kCurrent = "2026/12/18 16:50\nEDDF 181650Z 24012KT 9999 FEW030 05/01 Q1012\n\n"
                            "2026/12/18 16:50\nKJFK 181650Z 27010KT 10SM CLR 08/02 A3000\n\n";
// EDDF twice, for every report line kept.
const QByteArray kRepeated =
    "2026/12/18 16:20\nEDDF 181620Z 24010KT 9999 FEW030 05/01 Q1013\n\n" + kCurrent;
// Reports of 10:00, seven hours before now.
const QByteArray kOld = "2026/12/18 10:00\nEDDF 181000Z 24012KT 9999 FEW030 05/01 Q1012\n\n";

// A station list that gives out while the rows are written.
class FullDisplay : public FakeDisplay {
  public:
    void append(std::string_view) override { throw std::runtime_error("no room for the rows"); }
};

QByteArray command(std::string_view name) {
    return QByteArray("CMND", 5) + QByteArray(name.data(), qsizetype(name.size()));
}

} // namespace

class TestUpdateRun : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void init();

    void run_data();
    void run();
    void cancelAndBusy();

  private:
    QString folderOf(const QString& kind) const;

    QTemporaryDir home;
    QTemporaryDir data;
    QTemporaryDir tmp;
};

void TestUpdateRun::initTestCase() {
    qRegisterMetaType<nimb::RunReport>();
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
    qputenv("NIMBULATOR_STALL_SECONDS", "30");
    // X-Plane 12 with the plugin, X-Plane 12 without it, X-Plane 11; the
    // lists name all three.
    const QDir t(tmp.path());
    QVERIFY(t.mkpath("xp12/Output/real weather") &&
            t.mkpath("xp12/Resources/plugins/Nimbulator/lin_x64") &&
            t.mkpath("bare12/Output/real weather") && t.mkpath("bare12/Resources") &&
            t.mkpath("xp11/Resources") && t.mkpath("plain"));
    QVERIFY(testsrv::writeFile(
        t.filePath("xp12/Resources/plugins/Nimbulator/lin_x64/Nimbulator.xpl"), "plugin"));
    QVERIFY(QDir(home.path()).mkpath(".x-plane"));
    QVERIFY(testsrv::writeFile(home.filePath(".x-plane/x-plane_install_12.txt"),
                               (folderOf("xp12") + "\n" + folderOf("bare12") + "\n").toUtf8()));
    QVERIFY(testsrv::writeFile(home.filePath(".x-plane/x-plane_install_11.txt"),
                               (folderOf("xp11") + "\n").toUtf8()));
}

void TestUpdateRun::init() {
    for (const char* kind : {"xp12", "bare12", "xp11", "plain"}) {
        QFile::remove(folderOf(kind) + "/METAR.rwx");
        QFile::remove(folderOf(kind) + "/Log.txt");
    }
    QDir(tmp.filePath("xp12/Output/preferences")).removeRecursively();
    QDir(data.path()).removeRecursively(); // no copies: every file comes whole
}

QString TestUpdateRun::folderOf(const QString& kind) const {
    return tmp.filePath(kind);
}

void TestUpdateRun::run_data() {
    QTest::addColumn<QString>("source"); // "download", "file"
    QTest::addColumn<QString>("folder"); // "plain", "xp12" (with the plugin), "bare12", "xp11"
    QTest::addColumn<QString>("text");   // "current", "repeated", "old", "html", "404"
    // "", "given lists", "refused", "throws", "no line", "every line"
    QTest::addColumn<QString>("variant");
    QTest::addColumn<int>("end");             // RunReport::End
    QTest::addColumn<QStringList>("written"); // the stations of METAR.rwx; empty: none written
    QTest::addColumn<QString>("said");        // the command X-Plane got; empty: none
    QTest::addColumn<QString>("watched");     // "applied", "not applied", "": no watch
    QTest::addColumn<QString>("note");        // a piece of the X-Plane 12 note; empty: none

    const QStringList both{"EDDF", "KJFK"};
    const QString reload = QString::fromLatin1(nimb::xplane::kReloadWeatherCommand.data());
    const QString load = QString::fromLatin1(nimb::xplane::kLoadRealWeatherCommand.data());
    const QString fine = "reads METAR.rwx through the Nimbulator plugin";
    QTest::newRow("download into a plain folder") << "download"
                                                  << "plain"
                                                  << "current"
                                                  << "" << int(End::Processed) << both << load << ""
                                                  << "";
    QTest::newRow("download into X-Plane 12 with the plugin")
        << "download"
        << "xp12"
        << "current"
        << "" << int(End::Processed) << both << reload << "applied" << fine;
    QTest::newRow("X-Plane 12 says nothing in time")
        << "download"
        << "xp12"
        << "current"
        << "no line" << int(End::Processed) << both << reload << "not applied" << fine;
    QTest::newRow("download into X-Plane 12 without the plugin")
        << "download"
        << "bare12"
        << "current"
        << "" << int(End::Processed) << both << reload << ""
        << "which is not installed in";
    QTest::newRow("download into X-Plane 11") << "download"
                                              << "xp11"
                                              << "current"
                                              << "" << int(End::Processed) << both << load << ""
                                              << "";
    QTest::newRow("every report line, the current hour's file alone")
        << "download"
        << "xp12"
        << "repeated"
        << "every line" << int(End::Processed) << QStringList{"EDDF", "EDDF", "KJFK"} << reload
        << "applied" << fine;
    QTest::newRow("the lists as the caller read them")
        << "download"
        << "xp12"
        << "current"
        << "given lists" << int(End::Processed) << both << reload << "applied" << fine;
    QTest::newRow("a file into X-Plane 12: its own newest report counts")
        << "file"
        << "xp12"
        << "old"
        << "" << int(End::Processed) << QStringList{"EDDF"} << reload << "applied" << fine;
    QTest::newRow("download of reports too old for now")
        << "download"
        << "xp12"
        << "old"
        << "" << int(End::Processed) << QStringList{} << ""
        << ""
        << "";
    QTest::newRow("download without a station report")
        << "download"
        << "xp12"
        << "html"
        << "" << int(End::Processed) << QStringList{} << ""
        << ""
        << "";
    QTest::newRow("a file without a station report")
        << "file"
        << "plain"
        << "html"
        << "" << int(End::Processed) << QStringList{} << ""
        << ""
        << "";
    QTest::newRow("the current hour's file is missing")
        << "download"
        << "xp12"
        << "404"
        << "" << int(End::DownloadFailed) << QStringList{} << ""
        << ""
        << "";
    QTest::newRow("the folders refuse the files")
        << "download"
        << "plain"
        << "current"
        << "refused" << int(End::CannotWrite) << QStringList{} << ""
        << ""
        << "";
    QTest::newRow("a file whose processing throws")
        << "file"
        << "xp12"
        << "current"
        << "throws" << int(End::ProcessingFailed) << QStringList{} << ""
        << ""
        << "";
}

void TestUpdateRun::run() {
    QFETCH(QString, source);
    QFETCH(QString, folder);
    QFETCH(QString, text);
    QFETCH(QString, variant);
    QFETCH(int, end);
    QFETCH(QStringList, written);
    QFETCH(QString, said);
    QFETCH(QString, watched);
    QFETCH(QString, note);
    const QByteArray body = text == "current"    ? kCurrent
                            : text == "repeated" ? kRepeated
                            : text == "old"      ? kOld
                                                 : QByteArray("<html>Service Unavailable</html>\n");
    testsrv::CycleServer server; // 15Z.TXT and 17Z.TXT are not there
    if (text != "404")
        server.serve(QStringLiteral("16Z.TXT"), {body, {}, {}});
    qputenv("NIMBULATOR_CYCLE_URL", server.baseUrl().toUtf8());
    QUdpSocket xplane;
    QVERIFY(xplane.bind(QHostAddress::LocalHost, 0));
    const QString metarFolder = folderOf(folder);
    QVERIFY(testsrv::writeFile(metarFolder + "/Log.txt", "0:00:00.000 I/SYS: X-Plane 12\n"));

    nimb::XPlaneWatch watch;
    watch.setTiming(std::chrono::milliseconds(variant == "no line" ? 300 : 10000),
                    std::chrono::milliseconds(20));
    QSignalSpy watchEnded(&watch, &nimb::XPlaneWatch::ended);
    int partsMade = 0;
    std::shared_ptr<FakeDisplay> display;
    nimb::RunRequest request;
    request.now = kNow;
    request.howToInstall = "the menu";
    request.watch = &watch;
    if (variant == "given lists") {
        // Lists of the caller's that name only X-Plane 12: those of the
        // home are not read again.
        QVERIFY(QFile::rename(home.filePath(".x-plane"), home.filePath("lists-aside")));
        request.installations =
            std::vector<nimb::xplane::Installation>{{12, metarFolder.toStdString()}};
    }
    if (variant == "refused")
        request.checkFolders = [] { return std::vector<std::string>{"Cannot write METAR.rwx"}; };
    request.parts = [&](const QByteArray&) {
        ++partsMade;
        display =
            variant == "throws" ? std::make_shared<FullDisplay>() : std::make_shared<FakeDisplay>();
        display->saveMetar = true;
        display->metarDir = metarFolder.toStdString();
        display->keepEvery = variant == "every line";
        nimb::RunParts parts;
        parts.settings = display->settings();
        parts.stations = display;
        parts.status = display;
        parts.historical = true;
        parts.reload = nimb::xplane::UdpAddress{"127.0.0.1", xplane.localPort()};
        return parts;
    };

    nimb::UpdateRun run;
    QSignalSpy ended(&run, &nimb::UpdateRun::ended);
    if (source == "download") {
        QVERIFY(run.startDownload(request, variant == "every line"));
        QVERIFY(run.downloading());
        QVERIFY(ended.wait(10000));
    } else {
        run.startText(request, body, "old.txt");
    }
    if (variant == "given lists")
        QVERIFY(QFile::rename(home.filePath("lists-aside"), home.filePath(".x-plane")));
    QCOMPARE(ended.size(), 1);
    QVERIFY(!run.downloading());
    const auto report = ended.at(0).at(0).value<nimb::RunReport>();
    QCOMPARE(int(report.end), end);
    QCOMPARE(report.fromFile, source == "file");
    QCOMPARE(partsMade, end == int(End::Processed) || end == int(End::ProcessingFailed) ? 1 : 0);
    if (end == int(End::DownloadFailed))
        QCOMPARE(report.failure, std::string("HTTP 404"));
    if (end == int(End::ProcessingFailed)) {
        QCOMPARE(report.failure, std::string("no room for the rows"));
        QCOMPARE(display->runCaption, std::string("Run"));
        QVERIFY(display->completeCalls > 0);
    }
    if (source == "download" && end == int(End::Processed) && variant.isEmpty() &&
        text == "current")
        QCOMPARE(report.missing,
                 (std::vector<std::string>{"15Z.TXT was not there", "17Z.TXT was not there yet"}));

    // METAR.rwx, and before it the plugin's settings for its X-Plane 12.
    QCOMPARE(report.written(), !written.isEmpty());
    QByteArray metar;
    {
        QFile f(metarFolder + "/METAR.rwx");
        if (f.open(QIODevice::ReadOnly))
            metar = f.readAll();
    }
    QStringList stations;
    for (const QByteArray& line : metar.split('\n'))
        if (!line.isEmpty())
            stations << QString::fromLatin1(line.left(4));
    QCOMPARE(stations, written);
    // What the run says the file holds, without reading it, is what it
    // holds.
    const nimb::xplane::MetarFileState read =
        nimb::xplane::metarFileState(metarFolder.toStdString());
    const nimb::xplane::MetarFileState known =
        nimb::metarStateAfter(report, metarFolder.toStdString());
    QCOMPARE(int(known.kind), int(read.kind));
    QCOMPARE(known.path, read.path);
    QCOMPARE(known.modifiedNs, read.modifiedNs);
    QCOMPARE(known.inode, read.inode);
    QCOMPARE(known.bytes, read.bytes);
    QCOMPARE(known.reportLines, read.reportLines);
    QCOMPARE(known.stations, read.stations);
    const QString settings = metarFolder + "/Output/preferences/Nimbulator.prf";
    QCOMPARE(QFile::exists(settings), folder == "xp12" && !written.isEmpty());
    if (!written.isEmpty() && folder == "xp12")
        QCOMPARE(testsrv::readFile(settings),
                 QByteArray("Nimbulator plugin settings 1\nhistorical 1\n"));

    // What X-Plane was told, and what the report says of the folder.
    QCOMPARE(datagrams(xplane),
             said.isEmpty() ? QList<QByteArray>() : QList<QByteArray>{command(said.toStdString())});
    QCOMPARE(report.told.to.has_value(), !said.isEmpty());
    QCOMPARE(report.told.watching, !watched.isEmpty());
    QCOMPARE(watch.active(), !watched.isEmpty());
    if (note.isEmpty())
        QCOMPARE(report.note.text, std::string());
    else
        QVERIFY2(QString::fromStdString(report.note.text).contains(note), report.note.text.c_str());
    if (!written.isEmpty())
        QCOMPARE(int(report.reader), int(folder == "plain"  ? nimb::MetarReader::Unknown
                                         : folder == "xp11" ? nimb::MetarReader::XPlane10or11
                                                            : nimb::MetarReader::XPlane12));
    QCOMPARE(report.installations.size(),
             variant == "given lists" ? std::size_t(1) : std::size_t(3));

    // The watch, once X-Plane 12 writes its line (or says nothing).
    if (watched.isEmpty())
        return;
    if (watched == "applied") {
        QFile log(metarFolder + "/Log.txt");
        QVERIFY(log.open(QIODevice::Append));
        log.write(appliedLine(metarFolder + "/METAR.rwx", int(written.size())));
    }
    QVERIFY(watchEnded.wait(10000));
    QCOMPARE(watchEnded.at(0).at(1).toBool(), watched == "applied");
    const QString words = watchEnded.at(0).at(0).toString();
    QVERIFY2(
        watched == "applied"
            ? words.startsWith(QStringLiteral("X-Plane 12 applied %1 airport").arg(written.size()))
            : words == QString::fromLatin1(nimb::xplane::kNotAppliedText.data()),
        qPrintable(words));
    QVERIFY(!watch.active());
}

// Cancel ends a download: nothing follows and nothing is written. While one
// is under way, no second one begins beside it.
void TestUpdateRun::cancelAndBusy() {
    testsrv::CycleServer server;
    testsrv::CycleServer::File hanging{kCurrent, {}, {}};
    hanging.hang = true;
    server.serve(QStringLiteral("16Z.TXT"), hanging);
    qputenv("NIMBULATOR_CYCLE_URL", server.baseUrl().toUtf8());
    int partsMade = 0;
    nimb::RunRequest request;
    request.now = kNow;
    request.parts = [&](const QByteArray&) {
        ++partsMade;
        return nimb::RunParts();
    };
    nimb::UpdateRun run;
    QSignalSpy ended(&run, &nimb::UpdateRun::ended);
    QSignalSpy started(&run, &nimb::UpdateRun::fileStarted);
    QVERIFY(run.startDownload(request, false));
    QCOMPARE(started.size(), 3); // 16Z, 15Z and 17Z at once
    QTRY_COMPARE_WITH_TIMEOUT(server.requests().size(), 3, 5000);
    QVERIFY(!run.startDownload(request, false));
    QCOMPARE(started.size(), 3);
    run.cancel();
    QVERIFY(!run.downloading());
    QTest::qWait(200);
    QCOMPARE(ended.size(), 0);
    QCOMPARE(partsMade, 0);
    QCOMPARE(server.requests().size(), 3);
}

QTEST_GUILESS_MAIN(TestUpdateRun)
#include "tst_updaterun.moc"
