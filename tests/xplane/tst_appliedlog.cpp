// The plugin's line in X-Plane's Log.txt: which lines name the file just
// written, the tail that reads only the log's new end (whole lines, at most
// a look's worth, across a rewritten or replaced log), and the watch's time
// limit on an injected clock.
#include "xplane/appliedlog.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using nimb::xplane::AppliedFile;
using nimb::xplane::AppliedWatch;
using nimb::xplane::LogTail;

namespace {

// 2026-12-18 16:55:02 UTC.
constexpr std::time_t kWritten = 1797612902;
const std::string kPath = "/home/pilot/X-Plane 12/METAR.rwx";

AppliedFile ourFile() {
    return AppliedFile{{kPath}, kWritten};
}

bool writeFile(const QString& path, const QByteArray& bytes,
               QIODevice::OpenMode mode = QIODevice::Truncate) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | mode) && f.write(bytes) == bytes.size() && f.flush();
}

std::string toStd(const QByteArray& b) {
    return std::string(b.constData(), std::size_t(b.size()));
}

} // namespace

class TestAppliedLog : public QObject {
    Q_OBJECT
  private slots:
    void lines_data();
    void lines();
    void fileAsWritten();
    void tail_data();
    void tail();
    void watch_data();
    void watch();
    void pluginLog_data();
    void pluginLog();
    void texts();
};

void TestAppliedLog::lines_data() {
    QTest::addColumn<QByteArray>("text"); // what the log holds
    QTest::addColumn<int>("airports");    // -1: no line about our file
    const QByteArray ours = "Nimbulator: 4873 airports set from /home/pilot/X-Plane 12/METAR.rwx "
                            "written 16:55:02 UTC (12 without QNH, 40 unknown to X-Plane, 310 "
                            "too old)";
    QTest::newRow("plural, with the counts") << ours + "\n" << 4873;
    QTest::newRow("singular")
        << QByteArray("Nimbulator: 1 airport set from /home/pilot/X-Plane 12/METAR.rwx written "
                      "16:55:02 UTC (0 without QNH, 0 unknown to X-Plane, 0 too old)\n")
        << 1;
    QTest::newRow("without the counts")
        << QByteArray("Nimbulator: 0 airports set from /home/pilot/X-Plane 12/METAR.rwx written "
                      "16:55:02 UTC\n")
        << 0;
    QTest::newRow("Windows line ends") << "0:00:01.000 I/SYS: start\r\n" + ours + "\r\n" << 4873;
    QTest::newRow("among X-Plane's own lines")
        << "0:00:12.345 I/SCN: Loading scenery\n" + ours + "\n0:01:02.000 W/WXR: weather\n"
        << 4873;
    QTest::newRow("the last of two lines")
        << ours + "\n" + QByteArray(ours).replace("4873", "4870") + "\n"
        << 4870;
    QTest::newRow("partial last line") << ours << -1;
    QTest::newRow("partial line after a whole one")
        << ours + "\n" + QByteArray(ours).replace("4873", "17").left(30) << 4873;
    QTest::newRow("another X-Plane's file")
        << QByteArray(ours).replace("X-Plane 12", "X-Plane 12 beta") + "\n"
        << -1;
    QTest::newRow("a file whose name begins as ours")
        << QByteArray(ours).replace("METAR.rwx", "METAR.rwx.old") + "\n"
        << -1;
    QTest::newRow("an earlier version of the file")
        << QByteArray(ours).replace("16:55:02", "16:50:02") + "\n"
        << -1;
    QTest::newRow("a second later") << QByteArray(ours).replace("16:55:02", "16:55:03") + "\n"
                                    << -1;
    QTest::newRow("another plugin's line")
        << "XPPython3: " + ours +
               "\nOtherWx: 4873 airports set from /home/pilot/X-Plane "
               "12/METAR.rwx written 16:55:02 UTC\n"
        << -1;
    QTest::newRow("the plugin's other lines")
        << QByteArray("Nimbulator: METAR.rwx was last written 17 days ago; X-Plane keeps its own "
                      "weather\nNimbulator: METAR.rwx is gone; X-Plane's own weather is back at "
                      "4873 airports\n")
        << -1;
    QTest::newRow("more after UTC")
        << QByteArray("Nimbulator: 5 airports set from /home/pilot/X-Plane 12/METAR.rwx written "
                      "16:55:02 UTCX\n")
        << -1;
    QTest::newRow("no count")
        << QByteArray("Nimbulator: many airports set from /home/pilot/X-Plane 12/METAR.rwx "
                      "written 16:55:02 UTC\n")
        << -1;
    QTest::newRow("a number too long for a count")
        << QByteArray(ours).replace("4873", "48730000000000") + "\n"
        << -1;
}

void TestAppliedLog::lines() {
    QFETCH(QByteArray, text);
    QFETCH(int, airports);
    const std::optional<std::int64_t> got =
        nimb::xplane::lastAppliedAirports(toStd(text), ourFile());
    QCOMPARE(got.has_value(), airports >= 0);
    if (got)
        QCOMPARE(*got, std::int64_t(airports));
}

// The file as a watch looks for it: its time of change, and its path also
// with the links resolved, as X-Plane may name its own folder.
void TestAppliedLog::fileAsWritten() {
    QTemporaryDir tmp;
    QVERIFY(QDir(tmp.path()).mkpath("real"));
    QVERIFY(QFile::link(tmp.filePath("real"), tmp.filePath("link")));
    const QString written = tmp.filePath("link/METAR.rwx");
    QVERIFY(writeFile(written, "EDDF 181650Z 25008KT CAVOK 18/09 Q1015\n"));
    struct stat st {};
    QCOMPARE(::stat(written.toLocal8Bit().constData(), &st), 0);

    const std::optional<AppliedFile> file = nimb::xplane::appliedFileOf(written.toStdString());
    QVERIFY(file);
    QCOMPARE(file->written, st.st_mtime);
    const std::string resolved =
        QFileInfo(tmp.filePath("real/METAR.rwx")).canonicalFilePath().toStdString();
    for (const std::string& path : {written.toStdString(), resolved}) {
        const std::string line = "Nimbulator: 3 airports set from " + path + " written " +
                                 nimb::xplane::utcTimeOfDay(st.st_mtime) + " UTC\n";
        QCOMPARE(nimb::xplane::lastAppliedAirports(line, *file), std::optional<std::int64_t>(3));
    }
    QVERIFY(!nimb::xplane::appliedFileOf(tmp.filePath("none/METAR.rwx").toStdString()));
}

void TestAppliedLog::tail_data() {
    QTest::addColumn<QByteArray>("before"); // the log when the tail is made; null: none
    QTest::addColumn<int>("maxLook");
    // Steps: "+TEXT" appends, "=TEXT" rewrites the log in place, "!TEXT"
    // puts another file in its place, "-" removes it, "/" puts a folder in
    // its place, "?TEXT" looks and expects TEXT.
    QTest::addColumn<QStringList>("steps");
    const int look = int(LogTail::kMaxLook);
    QTest::newRow("only what came after the tail was made")
        << QByteArray("old line\n") << look << QStringList{"?", "+new line\n", "?new line\n", "?"};
    QTest::newRow("a line read once it is whole")
        << QByteArray("old\n") << look
        << QStringList{
               "+Nimbu", "?", "+lator: 5 air", "?", "+ports\nnext", "?Nimbulator: 5 airports\n"};
    QTest::newRow("missing at first: read from its start")
        << QByteArray() << look << QStringList{"?", "+first\nsecond\n", "?first\nsecond\n"};
    QTest::newRow("rewritten shorter by a new start")
        << QByteArray("a long line of the start before\n") << look
        << QStringList{"=new\n", "?new\n"};
    QTest::newRow("rewritten and grown past the place reached")
        << QByteArray("old 1\nold 2\n") << look
        << QStringList{"=a new start, longer than the old log\n",
                       "?a new start, longer than the old log\n", "+more\n", "?more\n"};
    QTest::newRow("another file in its place, the same bytes at first")
        << QByteArray("old 1\nold 2\n") << look
        << QStringList{"!old 1\nold 2\nnew\n", "?old 1\nold 2\nnew\n"};
    QTest::newRow("removed, then back")
        << QByteArray("old\n") << look << QStringList{"-", "?", "+back\n", "?back\n"};
    QTest::newRow("at most a look's worth of bytes a look")
        << QByteArray("old\n") << 8
        << QStringList{"+1234567\nabcdefg\n", "?1234567\n", "?abcdefg\n", "?"};
    QTest::newRow("a line longer than a look is passed over")
        << QByteArray() << 8 << QStringList{"+0123456789abcdef\nok\n", "?", "?", "?\nok\n", "?"};
    QTest::newRow("a folder in its place reads as nothing")
        << QByteArray() << look << QStringList{"/", "?"};
    QTest::newRow("a huge log: only its new end") << QByteArray(8 << 20, 'x') + "\n"
                                                  << look << QStringList{"+new\n", "?new\n"};
}

void TestAppliedLog::tail() {
    QFETCH(QByteArray, before);
    QFETCH(int, maxLook);
    QFETCH(QStringList, steps);
    QTemporaryDir tmp;
    const QString log = tmp.filePath("Log.txt");
    if (!before.isNull())
        QVERIFY(writeFile(log, before));
    LogTail tail(log.toStdString(), std::size_t(maxLook));
    int n = 0;
    for (const QString& step : steps) {
        const QByteArray text = step.mid(1).toUtf8();
        switch (step.at(0).toLatin1()) {
        case '+':
            QVERIFY(writeFile(log, text, QIODevice::Append));
            break;
        case '=':
            QVERIFY(writeFile(log, text));
            break;
        case '!':
            QVERIFY(writeFile(log + ".new", text));
            QVERIFY(::rename((log + ".new").toLocal8Bit().constData(),
                             log.toLocal8Bit().constData()) == 0);
            break;
        case '-':
            QVERIFY(QFile::remove(log));
            break;
        case '/':
            QVERIFY(QDir().mkpath(log));
            break;
        case '?':
            QVERIFY2(tail.look() == toStd(text), qPrintable(QStringLiteral("step %1").arg(n)));
            break;
        }
        ++n;
    }
}

void TestAppliedLog::watch_data() {
    QTest::addColumn<QByteArray>("written"); // what the log gets after the watch began
    QTest::addColumn<int>("lookAt");         // seconds after the start
    QTest::addColumn<int>("state");          // AppliedWatch::State
    QTest::addColumn<int>("airports");       // -1: none
    const QByteArray ours = "Nimbulator: 12 airports set from /home/pilot/X-Plane 12/METAR.rwx "
                            "written 16:55:02 UTC (0 without QNH, 1 unknown to X-Plane, 0 too "
                            "old)\n";
    const int waiting = int(AppliedWatch::State::Waiting);
    const int applied = int(AppliedWatch::State::Applied);
    const int notApplied = int(AppliedWatch::State::NotApplied);
    QTest::newRow("the line in time") << ours << 3 << applied << 12;
    QTest::newRow("the line at the last look") << ours << 60 << applied << 12;
    QTest::newRow("nothing yet") << QByteArray("0:00:03.000 I/SYS: loading\n") << 59 << waiting
                                 << -1;
    QTest::newRow("nothing in time") << QByteArray() << 60 << notApplied << -1;
    QTest::newRow("only the line of another version")
        << QByteArray(ours).replace("16:55:02", "16:50:00") << 61 << notApplied << -1;
}

// The time limit on a clock of the test's own; the line written before the
// watch began is not taken for the new one.
void TestAppliedLog::watch() {
    QFETCH(QByteArray, written);
    QFETCH(int, lookAt);
    QFETCH(int, state);
    QFETCH(int, airports);
    QTemporaryDir tmp;
    const QString log = tmp.filePath("Log.txt");
    const QByteArray earlier = "Nimbulator: 7 airports set from /home/pilot/X-Plane 12/METAR.rwx "
                               "written 16:55:02 UTC\n";
    QVERIFY(writeFile(log, earlier));
    const AppliedWatch::Clock::time_point start{std::chrono::hours(1000)};
    AppliedWatch watch(log.toStdString(), ourFile(), std::chrono::seconds(60), start);
    QCOMPARE(watch.look(start), AppliedWatch::State::Waiting);
    QVERIFY(writeFile(log, written, QIODevice::Append));

    QCOMPARE(int(watch.look(start + std::chrono::seconds(lookAt))), state);
    QCOMPARE(watch.airports().has_value(), airports >= 0);
    if (airports >= 0)
        QCOMPARE(*watch.airports(), std::int64_t(airports));
    // A watch still waiting ends at finish(); once decided, it stays so.
    if (state == int(AppliedWatch::State::Waiting)) {
        QCOMPARE(watch.finish(), AppliedWatch::State::NotApplied);
        return;
    }
    QVERIFY(writeFile(log, earlier, QIODevice::Append));
    QCOMPARE(int(watch.look(start + std::chrono::seconds(lookAt + 1))), state);
    QCOMPARE(watch.airports().has_value(), airports >= 0);
}

void TestAppliedLog::pluginLog_data() {
    QTest::addColumn<QString>("metarFolder"); // in the X-Plane 12 installation made
    QTest::addColumn<bool>("plugin");
    QTest::addColumn<bool>("watched");
    QTest::newRow("the root folder, with the plugin") << "" << true << true;
    QTest::newRow("the root folder, without the plugin") << "" << false << false;
    QTest::newRow("a folder inside it") << "/Output/real weather" << true << false;
}

void TestAppliedLog::pluginLog() {
    QFETCH(QString, metarFolder);
    QFETCH(bool, plugin);
    QFETCH(bool, watched);
    QTemporaryDir tmp;
    const QString root = tmp.filePath("X-Plane 12");
    QVERIFY(QDir().mkpath(root + "/Output/real weather") && QDir().mkpath(root + "/Resources"));
    if (plugin) {
        QVERIFY(QDir().mkpath(root + "/Resources/plugins/Nimbulator/lin_x64"));
        QVERIFY(writeFile(root + "/Resources/plugins/Nimbulator/lin_x64/Nimbulator.xpl", "xpl"));
    }
    const std::optional<std::string> log =
        nimb::xplane::pluginLogOf((root + metarFolder).toStdString(), {});
    QCOMPARE(log.has_value(), watched);
    if (log)
        QCOMPARE(QString::fromStdString(*log), root + "/Log.txt");
    QVERIFY(!nimb::xplane::pluginLogOf(tmp.path().toStdString(), {}));
}

void TestAppliedLog::texts() {
    QCOMPARE(nimb::xplane::appliedText(4873, kWritten + 30),
             std::string("X-Plane 12 applied 4873 airports at 16:55 UTC"));
    QCOMPARE(nimb::xplane::appliedText(1, kWritten + 60),
             std::string("X-Plane 12 applied 1 airport at 16:56 UTC"));
    QCOMPARE(nimb::xplane::utcTimeOfDay(kWritten), std::string("16:55:02"));
}

QTEST_GUILESS_MAIN(TestAppliedLog)
#include "tst_appliedlog.moc"
