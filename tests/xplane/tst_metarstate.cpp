// What METAR.rwx in a folder holds (counted over pieces, never opened when it
// is no file), the sentence about it, the warning when the plugin is
// installed elsewhere than METAR.rwx goes, and the plugin's status checked
// against METAR.rwx as it is now.
#include "xplane/metarstate.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using nimb::xplane::Installation;
using nimb::xplane::MetarFileState;
using nimb::xplane::PluginStatus;
using nimb::xplane::StatusCheck;

Q_DECLARE_METATYPE(MetarFileState::Kind)
Q_DECLARE_METATYPE(StatusCheck::Kind)

namespace {

bool writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

std::int64_t utc(int day, int hour, int minute, int second) {
    return QDateTime(QDate(2026, 5, day), QTime(hour, minute, second), QTimeZone::utc())
        .toSecsSinceEpoch();
}

// An X-Plane 12 folder as X-Plane leaves it, with the plugin when asked.
void makeXPlane12(const QString& folder, bool plugin) {
    QVERIFY(QDir().mkpath(folder + "/Output/real weather"));
    QVERIFY(QDir().mkpath(folder + "/Resources/plugins"));
    if (plugin)
        QVERIFY(writeFile(folder + "/Resources/plugins/Nimbulator/lin_x64/Nimbulator.xpl", "ELF"));
}

std::int64_t modifiedNs(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return std::int64_t(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
}

std::uint64_t inodeOf(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

// Sets the time of last modification of path.
bool setModified(const QString& path, std::int64_t seconds, long nanoseconds) {
    const timespec times[2] = {{time_t(seconds), nanoseconds}, {time_t(seconds), nanoseconds}};
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
}

} // namespace

class TestMetarState : public QObject {
    Q_OBJECT

  private slots:
    void count_data();
    void count();
    void notAFile_data();
    void notAFile();
    void ageText_data();
    void ageText();
    void stateText_data();
    void stateText();
    void placeName_data();
    void placeName();
    void pluginElsewhere_data();
    void pluginElsewhere();
    void checkStatus_data();
    void checkStatus();
    void stateCounts();
};

void TestMetarState::count_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<MetarFileState::Kind>("kind");
    QTest::addColumn<int>("reports");
    QTest::addColumn<int>("stations");
    using Kind = MetarFileState::Kind;
    const QByteArray eddf = "EDDF 011150Z 25008KT CAVOK 18/09 Q1015\n";
    const QByteArray egll = "EGLL 011150Z 24010KT 9999 NCD 17/08 Q1014\n";
    QTest::newRow("empty") << QByteArray() << Kind::Empty << 0 << 0;
    QTest::newRow("no report line")
        << QByteArray("hello\n2026/05/01 11:50\neddf 011150Z 25008KT Q1015\n\n") << Kind::NoReports
        << 0 << 0;
    QTest::newRow("one line a station") << eddf + egll + "METAR KJFK 011151Z 21012KT 10SM A3002\n"
                                        << Kind::Holds << 3 << 3;
    QTest::newRow("every report line, NIL included")
        << eddf + egll + eddf + "SPECI EDDF 011210Z 25010KT Q1014\nLSZH NIL\n"
        << Kind::Holds << 5 << 3;
    // A last line without a line end is torn, as for every reader: no report.
    QTest::newRow("line ends of CR LF, the last one missing")
        << QByteArray("EDDF 011150Z 25008KT Q1015\r\nEGLL 011150Z 24010KT Q1014") << Kind::Holds
        << 1 << 1;
    QTest::newRow("a line over the bound of a report line")
        << "EDDF 011150Z " + QByteArray(1100, 'X') + "\n" + egll << Kind::Holds << 1 << 1;
    // The reading goes in pieces of 64 KiB: a report across the edge of two
    // is one report, and so is the report after a line of several pieces.
    QByteArray across;
    while (across.size() < 64 * 1024 - 10)
        across += "# not a report\n";
    QTest::newRow("a report across two pieces") << across + eddf << Kind::Holds << 1 << 1;
    QTest::newRow("a report after a line of three pieces")
        << "EGLL 011150Z " + QByteArray(3 * 64 * 1024, 'X') + "\n" + eddf << Kind::Holds << 1 << 1;
    QTest::newRow("digits in a code")
        << QByteArray("K1A5 011150Z 00000KT Q1015\n0000 011150Z 00000KT Q1015\n") << Kind::Holds
        << 1 << 1;
}

// The report lines by the one rule of a report line, the stations among
// them, and the file's identity, whatever the pieces it is read in.
void TestMetarState::count() {
    QFETCH(QByteArray, content);
    QFETCH(MetarFileState::Kind, kind);
    QFETCH(int, reports);
    QFETCH(int, stations);
    QTemporaryDir tmp;
    const QString path = tmp.filePath("METAR.rwx");
    QVERIFY(writeFile(path, content));
    QVERIFY(setModified(path, utc(1, 16, 55, 2), 123456789));

    const MetarFileState state = nimb::xplane::metarFileState(tmp.path().toStdString());
    QCOMPARE(state.kind, kind);
    QCOMPARE(state.path, path.toStdString());
    QCOMPARE(int(state.reportLines), reports);
    QCOMPARE(int(state.stations), stations);
    QCOMPARE(state.modifiedNs, utc(1, 16, 55, 2) * 1'000'000'000 + 123456789);
    QCOMPARE(state.inode, inodeOf(path));
    QCOMPARE(state.bytes, std::int64_t(content.size()));
}

void TestMetarState::notAFile_data() {
    QTest::addColumn<QString>("what"); // what is in the place of METAR.rwx
    QTest::addColumn<MetarFileState::Kind>("kind");
    QTest::addColumn<QString>("said");
    using Kind = MetarFileState::Kind;
    QTest::newRow("nothing") << "nothing" << Kind::Missing << "";
    QTest::newRow("a folder") << "folder" << Kind::NotAFile << "a folder";
    QTest::newRow("a FIFO, never opened") << "fifo" << Kind::NotAFile << "a FIFO";
    QTest::newRow("a link to nothing") << "dangling" << Kind::Missing << "";
    QTest::newRow("no folder at all") << "no folder" << Kind::Missing << "";
}

// What is no regular file is named and never opened: a FIFO without a
// writer would block an open that waits.
void TestMetarState::notAFile() {
    QFETCH(QString, what);
    QFETCH(MetarFileState::Kind, kind);
    QFETCH(QString, said);
    QTemporaryDir tmp;
    const QString path = tmp.filePath("METAR.rwx");
    const QByteArray name = QFile::encodeName(path);
    if (what == "folder")
        QVERIFY(QDir().mkpath(path));
    else if (what == "fifo")
        QCOMPARE(::mkfifo(name.constData(), 0644), 0);
    else if (what == "dangling")
        QCOMPARE(::symlink("gone", name.constData()), 0);
    const std::string folder =
        what == "no folder" ? tmp.filePath("none").toStdString() : tmp.path().toStdString();

    const MetarFileState state = nimb::xplane::metarFileState(folder);
    QCOMPARE(state.kind, kind);
    QCOMPARE(QString::fromStdString(state.what), said);
}

void TestMetarState::ageText_data() {
    QTest::addColumn<int>("seconds"); // before now
    QTest::addColumn<QString>("text");
    QTest::newRow("now") << 0 << "under a minute ago";
    QTest::newRow("59 s") << 59 << "under a minute ago";
    QTest::newRow("a minute") << 60 << "1 min ago";
    QTest::newRow("12 min") << 12 * 60 + 59 << "12 min ago";
    QTest::newRow("an hour") << 3600 << "1 h ago";
    QTest::newRow("2 h 5 min") << 2 * 3600 + 5 * 60 << "2 h 5 min ago";
    QTest::newRow("just under two days") << 48 * 3600 - 60 << "47 h 59 min ago";
    QTest::newRow("two days") << 48 * 3600 << "2 days ago";
    QTest::newRow("17 days") << 17 * 86400 + 3600 << "17 days ago";
    QTest::newRow("a few seconds ahead") << -30 << "under a minute ago";
    QTest::newRow("ahead") << -5 * 60 << "5 min ahead of this computer's clock";
}

void TestMetarState::ageText() {
    QFETCH(int, seconds);
    QFETCH(QString, text);
    const std::int64_t now = utc(1, 17, 7, 30);
    QCOMPARE(QString::fromStdString(nimb::xplane::ageText(now - seconds, now)), text);
}

void TestMetarState::stateText_data() {
    QTest::addColumn<MetarFileState::Kind>("kind");
    QTest::addColumn<int>("reports");
    QTest::addColumn<int>("stations");
    QTest::addColumn<qint64>("written");
    QTest::addColumn<QString>("text");
    using Kind = MetarFileState::Kind;
    const qint64 at = utc(1, 16, 55, 2);
    QTest::newRow("one line a station")
        << Kind::Holds << 4873 << 4873 << at
        << "METAR.rwx in X-Plane 12: 4873 stations, written 16:55 UTC, 12 min ago";
    QTest::newRow("every report line")
        << Kind::Holds << 12010 << 4873 << at
        << "METAR.rwx in X-Plane 12: 12010 reports of 4873 stations, written 16:55 UTC, 12 min ago";
    QTest::newRow("one station")
        << Kind::Holds << 1 << 1 << at
        << "METAR.rwx in X-Plane 12: 1 station, written 16:55 UTC, 12 min ago";
    QTest::newRow("the day before")
        << Kind::Holds << 2 << 2 << qint64(utc(1, 16, 55, 2) - 86400)
        << "METAR.rwx in X-Plane 12: 2 stations, written 2026-04-30 16:55 UTC, 24 h 12 min ago";
    QTest::newRow("missing") << Kind::Missing << 0 << 0 << qint64(0)
                             << "There is no METAR.rwx in X-Plane 12";
    QTest::newRow("a folder") << Kind::NotAFile << 0 << 0 << qint64(0)
                              << "METAR.rwx in X-Plane 12 is a folder, not a file";
    QTest::newRow("unreadable") << Kind::Unreadable << 0 << 0 << qint64(0)
                                << "METAR.rwx in X-Plane 12 cannot be read: Permission denied";
    QTest::newRow("empty") << Kind::Empty << 0 << 0 << at
                           << "METAR.rwx in X-Plane 12 is empty, written 16:55 UTC, 12 min ago";
    QTest::newRow("no reports")
        << Kind::NoReports << 0 << 0 << at
        << "METAR.rwx in X-Plane 12 holds no station reports, written 16:55 UTC, 12 min ago";
    QTest::newRow("too large")
        << Kind::TooLarge << 0 << 0 << at
        << "METAR.rwx in X-Plane 12 is too large to count (300 MiB), written 16:55 UTC, 12 min ago";
}

void TestMetarState::stateText() {
    QFETCH(MetarFileState::Kind, kind);
    QFETCH(int, reports);
    QFETCH(int, stations);
    QFETCH(qint64, written);
    QFETCH(QString, text);
    MetarFileState state;
    state.kind = kind;
    state.reportLines = std::size_t(reports);
    state.stations = std::size_t(stations);
    state.modifiedNs = written * 1'000'000'000 + 999'999'999;
    state.bytes = 300ll << 20;
    state.what = kind == MetarFileState::Kind::NotAFile ? "a folder" : "Permission denied";
    QCOMPARE(QString::fromStdString(
                 nimb::xplane::metarStateText(state, "X-Plane 12", utc(1, 17, 7, 30))),
             text);
}

void TestMetarState::placeName_data() {
    QTest::addColumn<QString>("folder");    // under the temporary folder
    QTest::addColumn<QStringList>("lists"); // "12:xp12", "11:xp11"
    QTest::addColumn<QString>("name");      // {f}: the folder itself
    QTest::newRow("the listed X-Plane 12")
        << "xp12" << QStringList{"12:xp12", "11:xp11"} << "X-Plane 12";
    QTest::newRow("the listed X-Plane 11")
        << "xp11" << QStringList{"12:xp12", "11:xp11"} << "X-Plane 11";
    QTest::newRow("one of two X-Plane 12") << "xp12" << QStringList{"12:xp12", "12:xp12b"} << "{f}";
    QTest::newRow("an X-Plane 12 no list names") << "xp12" << QStringList{} << "X-Plane 12";
    QTest::newRow("an X-Plane 12 beside a listed one")
        << "xp12b" << QStringList{"12:xp12"} << "{f}";
    QTest::newRow("a folder inside it") << "xp12/Output" << QStringList{"12:xp12"} << "{f}";
    QTest::newRow("through a symbolic link") << "link12" << QStringList{"12:xp12"} << "X-Plane 12";
}

void TestMetarState::placeName() {
    QFETCH(QString, folder);
    QFETCH(QStringList, lists);
    QFETCH(QString, name);
    QTemporaryDir tmp;
    makeXPlane12(tmp.filePath("xp12"), false);
    makeXPlane12(tmp.filePath("xp12b"), false);
    QVERIFY(QDir().mkpath(tmp.filePath("xp11/Resources")));
    QVERIFY(QFile::link(tmp.filePath("xp12"), tmp.filePath("link12")));
    std::vector<Installation> installations;
    for (const QString& entry : lists)
        installations.push_back(
            {entry.section(':', 0, 0).toInt(), tmp.filePath(entry.section(':', 1)).toStdString()});
    const QString path = tmp.filePath(folder);
    QCOMPARE(QString::fromStdString(nimb::xplane::placeName(path.toStdString(), installations)),
             QString(name).replace("{f}", path));
}

void TestMetarState::pluginElsewhere_data() {
    QTest::addColumn<QString>("metar");          // the METAR folder, under the temporary folder
    QTest::addColumn<QStringList>("withPlugin"); // of xp12, xp12b (both listed as 12)
    QTest::addColumn<QString>("warning");        // {t}: the temporary folder
    QTest::newRow("METAR.rwx to X-Plane 11, the plugin in X-Plane 12")
        << "xp11" << QStringList{"xp12"}
        << "The plugin is installed in {t}/xp12, but METAR.rwx goes to {t}/xp11: X-Plane 12 will "
           "not see it";
    QTest::newRow("METAR.rwx to the X-Plane 12 with the plugin")
        << "xp12" << QStringList{"xp12"} << "";
    QTest::newRow("through a symbolic link to it") << "link12" << QStringList{"xp12"} << "";
    QTest::newRow("no plugin anywhere") << "xp11" << QStringList{} << "";
    QTest::newRow("to the other X-Plane 12")
        << "xp12b" << QStringList{"xp12"}
        << "The plugin is installed in {t}/xp12, but METAR.rwx goes to {t}/xp12b: X-Plane 12 will "
           "not see it";
    QTest::newRow("to one of two with the plugin") << "xp12b" << QStringList{"xp12", "xp12b"} << "";
    QTest::newRow("to neither of two with the plugin")
        << "xp11" << QStringList{"xp12", "xp12b"}
        << "The plugin is installed in {t}/xp12 and {t}/xp12b, but METAR.rwx goes to {t}/xp11: "
           "X-Plane 12 will not see it";
    // xplane12Note says to choose the root.
    QTest::newRow("inside the X-Plane 12 with the plugin")
        << "xp12/Output/real weather" << QStringList{"xp12"} << "";
}

void TestMetarState::pluginElsewhere() {
    QFETCH(QString, metar);
    QFETCH(QStringList, withPlugin);
    QFETCH(QString, warning);
    QTemporaryDir tmp;
    for (const char* name : {"xp12", "xp12b"})
        makeXPlane12(tmp.filePath(name), withPlugin.contains(QLatin1String(name)));
    QVERIFY(QDir().mkpath(tmp.filePath("xp11/Resources")));
    QVERIFY(QFile::link(tmp.filePath("xp12"), tmp.filePath("link12")));
    const std::vector<Installation> installations{
        {11, tmp.filePath("xp11").toStdString()},
        {12, tmp.filePath("xp12").toStdString()},
        {12, tmp.filePath("xp12b").toStdString()},
    };
    QCOMPARE(QString::fromStdString(nimb::xplane::pluginElsewhereWarning(
                 tmp.filePath(metar).toStdString(), installations)),
             QString(warning).replace("{t}", tmp.path()));
}

void TestMetarState::checkStatus_data() {
    QTest::addColumn<QString>("change"); // what happens to METAR.rwx after the status
    QTest::addColumn<StatusCheck::Kind>("kind");
    using Kind = StatusCheck::Kind;
    QTest::newRow("as it was") << "nothing" << Kind::Current;
    QTest::newRow("asked through a symbolic link") << "link" << Kind::Current;
    QTest::newRow("rewritten in place, a nanosecond later") << "ns" << Kind::Rewritten;
    QTest::newRow("replaced, the same time of change") << "replaced" << Kind::Rewritten;
    QTest::newRow("removed") << "removed" << Kind::MetarGone;
    QTest::newRow("a folder in its place") << "folder" << Kind::MetarGone;
    QTest::newRow("the status names another file") << "other" << Kind::OtherFile;
}

// The status describes METAR.rwx as it is now only for the same file, the
// same inode and the same time of change to the nanosecond.
void TestMetarState::checkStatus() {
    QFETCH(QString, change);
    QFETCH(StatusCheck::Kind, kind);
    QTemporaryDir tmp;
    const QString root = tmp.filePath("X-Plane 12");
    makeXPlane12(root, true);
    const QString metar = root + "/METAR.rwx";
    QVERIFY(writeFile(metar, "EDDF 011150Z 25008KT CAVOK 18/09 Q1015\n"));
    QVERIFY(setModified(metar, utc(1, 16, 55, 2), 500));
    PluginStatus status;
    status.metarPath = metar.toStdString();
    status.metarModifiedNs = modifiedNs(metar);
    status.metarInode = inodeOf(metar);

    QString asked = metar;
    if (change == "link") {
        QVERIFY(QFile::link(root, tmp.filePath("xp")));
        asked = tmp.filePath("xp/METAR.rwx");
    } else if (change == "ns") {
        QVERIFY(setModified(metar, utc(1, 16, 55, 2), 501));
    } else if (change == "replaced") {
        QVERIFY(writeFile(metar + ".new", "EGLL 011150Z 24010KT 9999 NCD 17/08 Q1014\n"));
        QVERIFY(setModified(metar + ".new", utc(1, 16, 55, 2), 500));
        QCOMPARE(::rename(QFile::encodeName(metar + ".new").constData(),
                          QFile::encodeName(metar).constData()),
                 0);
    } else if (change == "removed") {
        QVERIFY(QFile::remove(metar));
    } else if (change == "folder") {
        QVERIFY(QFile::remove(metar) && QDir().mkpath(metar));
    } else if (change == "other") {
        QVERIFY(writeFile(tmp.filePath("elsewhere/METAR.rwx"), "x\n"));
        status.metarPath = tmp.filePath("elsewhere/METAR.rwx").toStdString();
    }

    const StatusCheck check = nimb::xplane::checkStatus(status, asked.toStdString());
    QCOMPARE(check.kind, kind);
    QCOMPARE(nimb::xplane::statusIsCurrent(status, asked.toStdString()),
             kind == StatusCheck::Kind::Current);
    if (kind != StatusCheck::Kind::MetarGone)
        QCOMPARE(check.metarModifiedNs, modifiedNs(metar));
}

// Every state there is counted, in the order of the states, and none that is not.
void TestMetarState::stateCounts() {
    PluginStatus status;
    QCOMPARE(nimb::xplane::stateCounts(status), std::string("no stations"));
    using nimb::xplane::StationState;
    for (StationState s : {StationState::Unknown, StationState::Applied, StationState::Applied,
                           StationState::NoQnh, StationState::Unknown, StationState::Applied}) {
        status.stations.emplace_back();
        status.stations.back().state = s;
    }
    QCOMPARE(nimb::xplane::stateCounts(status),
             std::string("6 stations, 3 applied, 2 unknown to X-Plane, 1 without QNH"));
    status.stations.resize(1);
    QCOMPARE(nimb::xplane::stateCounts(status), std::string("1 station, 1 unknown to X-Plane"));
}

QTEST_GUILESS_MAIN(TestMetarState)
#include "tst_metarstate.moc"
