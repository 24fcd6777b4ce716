// processData over real temporary folders: station rows, candidate count,
// the two output files, status texts and error paths.
#include "base/stdfileport.h"
#include "processing/processdata.h"
#include "processing/resulttext.h"
#include "tests/support/fakedisplay.h"
#include "tests/support/files.h"
#include "tests/support/unprivileged.h"

#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const std::string kReport = " 181753Z 25010KT 10SM FEW020 18/12 A2992";

// A run on 2026-12-18, the day of the cycle files here.
nimb::ProcessOptions onDay(std::chrono::year_month_day day) {
    nimb::ProcessOptions options;
    options.today = day;
    return options;
}
const nimb::ProcessOptions kOn18th =
    onDay(std::chrono::year(2026) / std::chrono::December / std::chrono::day(18));

// A cycle file as the server sends it: per station a date-stamp line, the
// report line and a blank line.
QByteArray cycleFile(const QByteArrayList& codes, const char* eol = "\n") {
    QByteArray text;
    for (const QByteArray& code : codes) {
        text += QByteArray("2026/12/18 17:53") + eol;
        text += code + QByteArray::fromStdString(kReport) + eol;
        text += eol;
    }
    return text;
}

QByteArray report(const QByteArray& code) {
    return code + QByteArray::fromStdString(kReport);
}

// "1 station out of 4 listed", "3 stations out of 4 listed".
QString stationsOutOf(qsizetype stations, qsizetype listed) {
    return QString("%1 station%2 out of %3 listed")
        .arg(stations)
        .arg(stations == 1 ? "" : "s")
        .arg(listed);
}

using testfiles::readFile;
using testfiles::writeFile;

QStringList entries(const QString& dir) {
    return testfiles::entries(dir.toStdString());
}

QByteArrayList toList(const std::vector<std::string>& rows) {
    QByteArrayList list;
    for (const auto& r : rows) {
        list << QByteArray::fromStdString(r);
    }
    return list;
}

QStringList toStringList(const std::vector<std::string>& texts) {
    QStringList list;
    for (const auto& t : texts) {
        list << QString::fromStdString(t);
    }
    return list;
}

// Restores the file-size limit when a test leaves, also on failure.
struct FileSizeLimit {
    rlimit saved{};
    bool active = false;
    explicit FileSizeLimit(rlim_t bytes) {
        if (getrlimit(RLIMIT_FSIZE, &saved) == 0) {
            rlimit small = saved;
            small.rlim_cur = bytes;
            std::signal(SIGXFSZ, SIG_IGN);
            active = setrlimit(RLIMIT_FSIZE, &small) == 0;
        }
    }
    ~FileSizeLimit() {
        if (active) {
            setrlimit(RLIMIT_FSIZE, &saved);
        }
    }
};

// A folder with the outputs of an earlier run in it.
struct EarlierOutputs {
    QTemporaryDir app;
    fs::path dir = app.path().toStdString();
    EarlierOutputs() {
        writeFile(dir / "METAR.rwx", "KOLD 010000Z old report\n");
        writeFile(dir / "raw_METAR.rwx", "old raw text\n");
    }
    bool metarUnchanged() const {
        return readFile(dir / "METAR.rwx") ==
               std::optional<std::string>("KOLD 010000Z old report\n");
    }
    bool rawUnchanged() const {
        return readFile(dir / "raw_METAR.rwx") == std::optional<std::string>("old raw text\n");
    }
};

} // namespace

class TestProcessData : public QObject {
    Q_OBJECT

  private slots:
    void stations_data();
    void stations();
    void newest_data();
    void newest();
    void reportFree_data();
    void reportFree();
    void filterKeepsNothing_data();
    void filterKeepsNothing();
    void statusSequence_data();
    void statusSequence();
    void filesReplaced();
    void outputFolder_data();
    void outputFolder();
    void writeErrors_data();
    void writeErrors();
    void largeStreamWrites();
    void uncommittedStreamDiscarded();
    void inPlaceRewriteReported();
    void rawCopyOfMergedText();
    void clock_data();
    void clock();
    void parts_data();
    void parts();
    void filterReasons_data();
    void filterReasons();
    void counts_data();
    void counts();
    void updatedSentence_data();
    void updatedSentence();
    void oldReports_data();
    void oldReports();
};

namespace {

std::chrono::sys_seconds utcTime(int year, int month, int day, int hour, int minute) {
    using namespace std::chrono;
    return sys_days(std::chrono::year(year) / unsigned(month) / unsigned(day)) + hours(hour) +
           minutes(minute);
}

QString shownMinute(std::int64_t minute) {
    return minute < 0
               ? QString()
               : QDateTime::fromSecsSinceEpoch(minute * 60, Qt::UTC).toString("yyyy-MM-dd hh:mm");
}

// One run over parts into a folder of its own.
struct Run {
    QTemporaryDir folder;
    nimb::ProcessResult result;
    FakeDisplay display;
    std::optional<std::string> metar;

    Run(const QByteArrayList& parts, const nimb::ProcessOptions& options,
        const std::function<void(FakeDisplay&)>& set = {}) {
        display.saveMetar = true;
        display.stations = {"stale row"};
        if (set)
            set(display);
        nimb::StdFilePort files(folder.path().toStdString());
        std::vector<std::string_view> views;
        for (const QByteArray& part : parts)
            views.emplace_back(part.constData(), std::size_t(part.size()));
        result = nimb::processData(views, display.settings(), display, display, files, options);
        metar = readFile(fs::path(folder.path().toStdString()) / "METAR.rwx");
    }
    QByteArrayList rows() const { return toList(display.stations); }
};

} // namespace

void TestProcessData::stations_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("filterOn");
    QTest::addColumn<QByteArrayList>("filter");
    QTest::addColumn<QByteArrayList>("rows");
    QTest::addColumn<int>("candidates");

    const QByteArrayList none;
    const QByteArray cycle = cycleFile({"KLAX", "EDDF", "KJFK"});

    // Every text here holds at least one station report; texts without one
    // are reportFree's. Every report is of the same minute, so each station
    // keeps its last line.
    QTest::newRow("blank and short lines")
        << QByteArray("\n\n   \nabc\r\n\n") + report("KLAX") + "\n"
        << false << none << QByteArrayList{report("KLAX")} << 1;
    QTest::newRow("lines that are no reports passed over")
        << report("EDDF") + "\nKLAX 1234\nKLAX 12345\nKLAX181753Z\n"
        << false << none << QByteArrayList{report("EDDF")} << 1;
    QTest::newRow("date stamps passed over")
        << cycle << false << none << QByteArrayList{report("KLAX"), report("EDDF"), report("KJFK")}
        << 3;
    QTest::newRow("date stamps of other years")
        << QByteArray("2005/01/01 00:00\n1999/12/31 23:59\n0000/garbage after\n") + report("KLAX") +
               "\n"
        << false << none << QByteArrayList{report("KLAX")} << 1;
    QTest::newRow("near date stamps are no reports")
        << QByteArray("2026-12-18 17:53\n20a6/12/18 17:53\n123/456/78 90\n") + report("KLAX") + "\n"
        << false << none << QByteArrayList{report("KLAX")} << 1;
    QTest::newRow("filter keeps input order")
        << cycle << true << QByteArrayList{"KJFK", "KLAX"}
        << QByteArrayList{report("KLAX"), report("KJFK")} << 3;
    QTest::newRow("filter row in lower case")
        << cycle << true << QByteArrayList{"klax"} << QByteArrayList{report("KLAX")} << 3;
    QTest::newRow("code twice in filter, station twice in text")
        << cycleFile({"KLAX", "EDDF", "KLAX"}) << true << QByteArrayList{"KLAX", "EDDF", "klax"}
        << QByteArrayList{report("KLAX"), report("EDDF")} << 3;
    QTest::newRow("CR LF kept") << cycleFile({"KLAX", "KJFK"}, "\r\n") << false << none
                                << QByteArrayList{report("KLAX") + "\r", report("KJFK") + "\r"}
                                << 2;
    QTest::newRow("CR LF kept through filter")
        << cycleFile({"KLAX", "KJFK"}, "\r\n") << true << QByteArrayList{"kjfk"}
        << QByteArrayList{report("KJFK") + "\r"} << 2;
    // A last line without a line feed is torn (a transfer cut short): never a
    // report, not counted either.
    QTest::newRow("torn last line passed over") << report("KLAX") + "\n" + report("KJFK") << false
                                                << none << QByteArrayList{report("KLAX")} << 1;
    QTest::newRow("short last line without line feed")
        << report("KLAX") + "\nKLAX 1234" << false << none << QByteArrayList{report("KLAX")} << 1;
    QTest::newRow("blanks at the end and odd bytes in the body kept")
        << QByteArray("KLAX 181753Z  \n") + QByteArray("EDDF 181753Z \x01\xff\x80 raw\n", 21) +
               report("KJFK") + "\n"
        << false << none
        << QByteArrayList{"KLAX 181753Z  ", QByteArray("EDDF 181753Z \x01\xff\x80 raw", 20),
                          report("KJFK")}
        << 3;
    QTest::newRow("METAR and SPECI before the station")
        << QByteArray("METAR KLAX 181753Z 25010KT\nSPECI COR EDDF 181753Z 24012KT\n") << true
        << QByteArrayList{"eddf"} << QByteArrayList{"SPECI COR EDDF 181753Z 24012KT"} << 2;
    // A line that holds a NUL byte is no report: neither kept nor counted.
    QTest::newRow("line with a NUL byte")
        << report("KLAX") + "\n" + QByteArray("EDDF 181753Z \0 rest\n", 20) + QByteArray("\0", 1) +
               report("KJFK").mid(1) + "\n" + report("KJFK") + "\n"
        << false << none << QByteArrayList{report("KLAX"), report("KJFK")} << 2;
    // A line longer than a report can be is no report either; one at the
    // bound is.
    const QByteArray longest = "KLAX 181753Z " + QByteArray(1024 - 13, 'X');
    QTest::newRow("line at the bound kept, one byte more passed over")
        << longest + "\n" + "EDDF 181753Z " + QByteArray(1024 - 12, 'X') + "\n"
        << false << none << QByteArrayList{longest} << 1;
    // A leading byte-order mark is not part of the first line.
    const QByteArray bom("\xEF\xBB\xBF");
    QTest::newRow("byte-order mark before a date stamp")
        << bom + cycleFile({"KLAX", "EDDF"}) << false << none
        << QByteArrayList{report("KLAX"), report("EDDF")} << 2;
    QTest::newRow("byte-order mark before a report, filtered")
        << bom + report("KLAX") + "\n" + report("EDDF") + "\n"
        << true << QByteArrayList{"KLAX"} << QByteArrayList{report("KLAX")} << 2;
    QTest::newRow("byte-order mark later in the text is no report")
        << report("KLAX") + "\n" + bom + report("EDDF") + "\n"
        << false << none << QByteArrayList{report("KLAX")} << 1;
    // Line feeds at every place in the blocks the text is searched in.
    QByteArray everyLength = report("KLAX") + "\n";
    QByteArrayList everyLengthRows{report("KLAX")};
    for (int length = 0; length <= 150; ++length) {
        if (length < 12) {
            everyLength += QByteArray(length, char('a' + length % 26)) + "\n";
            continue;
        }
        const QByteArray code =
            QByteArray("Q") + char('A' + length / 26 % 26) + char('A' + length % 26) + 'Q';
        const QByteArray line =
            code + " 181753Z" + (length > 12 ? " " + QByteArray(length - 13, 'x') : QByteArray());
        everyLength += line + "\n";
        everyLengthRows << line;
    }
    QTest::newRow("lines of every length")
        << everyLength << false << none << everyLengthRows << int(everyLengthRows.size());
    QTest::newRow("lines of every length, torn report last")
        << everyLength + "ZZZZ 181753Z " + QByteArray(70, 'z') << false << none << everyLengthRows
        << int(everyLengthRows.size());
}

void TestProcessData::stations() {
    QFETCH(QByteArray, text);
    QFETCH(bool, filterOn);
    QFETCH(QByteArrayList, filter);
    QFETCH(QByteArrayList, rows);
    QFETCH(int, candidates);

    QTemporaryDir app;
    QVERIFY(app.isValid());
    nimb::StdFilePort files(app.path().toStdString());
    FakeDisplay display;
    display.saveMetar = true;
    display.applyFilter = filterOn;
    for (const QByteArray& row : filter) {
        display.filter.push_back(row.toStdString());
    }
    display.stations = {"stale row"};

    nimb::processData(std::string_view(text.constData(), text.size()), display.settings(), display,
                      display, files, kOn18th);

    QCOMPARE(toList(display.stations), rows);
    QCOMPARE(display.candidates, candidates);
    QCOMPARE(display.completeCalls, 1);
    QByteArray expectedFile;
    for (const QByteArray& row : rows) {
        expectedFile += row + "\n";
    }
    const auto written = readFile(fs::path(app.path().toStdString()) / "METAR.rwx");
    QVERIFY(written.has_value());
    QCOMPARE(QByteArray::fromStdString(*written), expectedFile);
    QCOMPARE(QString::fromStdString(display.countText), stationsOutOf(rows.size(), candidates));
}

void TestProcessData::newest_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("every");            // keep every report line
    QTest::addColumn<int>("maxAge");            // hours
    QTest::addColumn<QByteArrayList>("filter"); // empty: filter off
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QByteArrayList>("rows"); // empty: nothing replaced
    QTest::addColumn<int>("reportLines");
    QTest::addColumn<QString>("newest"); // "yyyy-MM-dd hh:mm" of the rows, empty: none
    QTest::addColumn<QString>("oldest");

    const QByteArrayList off;
    const QDate on18th(2026, 12, 18);
    const QByteArray repeats = "2026/12/18 16:50\nEDDF 181650Z 24012KT\n\n"
                               "2026/12/18 16:53\nKLAX 181653Z 00000KT\n\n"
                               "2026/12/18 17:20\nEDDF 181720Z 25010KT\n\n";
    QTest::newRow("repeats: the newest, where the station first stood")
        << repeats << false << 2 << off << on18th
        << QByteArrayList{"EDDF 181720Z 25010KT", "KLAX 181653Z 00000KT"} << 3 << "2026-12-18 17:20"
        << "2026-12-18 16:53";
    QTest::newRow("the newer report earlier in the text")
        << QByteArray("EDDF 181720Z 25010KT\nEDDF 181650Z 24012KT\n") << false << 2 << off << on18th
        << QByteArrayList{"EDDF 181720Z 25010KT"} << 2 << "2026-12-18 17:20"
        << "2026-12-18 17:20";
    QTest::newRow("SPECI after the report")
        << QByteArray("EDDF 181650Z 24012KT\nSPECI EDDF 181705Z 24025G40KT +TSRA\n") << false << 2
        << off << on18th << QByteArrayList{"SPECI EDDF 181705Z 24025G40KT +TSRA"} << 2
        << "2026-12-18 17:05"
        << "2026-12-18 17:05";
    QTest::newRow("NIL after a real report")
        << QByteArray("EDDF 181650Z 24012KT\nEDDF 181720Z NIL=\n") << false << 2 << off << on18th
        << QByteArrayList{"EDDF 181650Z 24012KT"} << 2 << "2026-12-18 16:50"
        << "2026-12-18 16:50";
    QTest::newRow("NIL alone is not written")
        << QByteArray("EGLL 181720Z NIL\nEDDF 181650Z 24012KT\nLFPG NIL\n") << false << 2 << off
        << on18th << QByteArrayList{"EDDF 181650Z 24012KT"} << 3 << "2026-12-18 16:50"
        << "2026-12-18 16:50";
    QTest::newRow("a station first seen as NIL keeps its place")
        << QByteArray("EGLL 181650Z NIL\nEDDF 181650Z 24012KT\nEGLL 181655Z 27008KT\n") << false
        << 2 << off << on18th << QByteArrayList{"EGLL 181655Z 27008KT", "EDDF 181650Z 24012KT"} << 3
        << "2026-12-18 16:55"
        << "2026-12-18 16:50";
    QTest::newRow("tie: the later line")
        << QByteArray("EDDF 181650Z 24012KT\nEDDF 181650Z 24013KT\n") << false << 2 << off << on18th
        << QByteArrayList{"EDDF 181650Z 24013KT"} << 2 << "2026-12-18 16:50"
        << "2026-12-18 16:50";
    QTest::newRow("a report whose time is not known is not written")
        << QByteArray("EDDF 181660Z 24012KT\nKLAX 181650Z 00000KT\nEDDF 321650Z 24012KT\n") << false
        << 2 << off << on18th << QByteArrayList{"KLAX 181650Z 00000KT"} << 3 << "2026-12-18 16:50"
        << "2026-12-18 16:50";
    // Without date lines the day is today's or, when later than today's, of
    // the month before: 31 on the 1st of January is the 31st of December.
    QTest::newRow("month boundary without date lines")
        << QByteArray("EDDF 312350Z 24012KT\nKLAX 312330Z 00000KT\nEDDF 010010Z 25010KT\n") << false
        << 2 << off << QDate(2027, 1, 1)
        << QByteArrayList{"EDDF 010010Z 25010KT", "KLAX 312330Z 00000KT"} << 3 << "2027-01-01 00:10"
        << "2026-12-31 23:30";
    // The date line above a report decides, also across files merged one
    // after the other: on the 18th of December, 31 alone would be the 31st
    // of November, which is no day.
    QTest::newRow("date lines of several files")
        << QByteArray("2026/10/31 23:50\nEDDF 312350Z 24012KT\n\n"
                      "2026/11/01 00:20\nKLAX 010020Z 00000KT\n\n"
                      "2026/10/31 23:50\nEDDF 312350Z 24012KT\n\n"
                      "2026/11/01 00:40\nEDDF 010040Z 25010KT\n\n")
        << false << 2 << off << on18th
        << QByteArrayList{"EDDF 010040Z 25010KT", "KLAX 010020Z 00000KT"} << 4 << "2026-11-01 00:40"
        << "2026-11-01 00:20";
    QTest::newRow("a date line that is no date: today again")
        << QByteArray("2026/10/31 23:50\nEDDF 312350Z 24012KT\n2026/99/99 00:00\n"
                      "KLAX 180020Z 00000KT\n")
        << false << 6 << off << on18th << QByteArrayList{"KLAX 180020Z 00000KT"} << 2
        << "2026-12-18 00:20"
        << "2026-12-18 00:20";
    const QByteArray ages = "EDDF 181720Z 24012KT\nLFPG 181620Z 27010KT\nKLAX 181520Z 00000KT\n"
                            "KJFK 181519Z 31010KT\n";
    QTest::newRow("age limit 2 h at its edge")
        << ages << false << 2 << off << on18th
        << QByteArrayList{"EDDF 181720Z 24012KT", "LFPG 181620Z 27010KT", "KLAX 181520Z 00000KT"}
        << 4 << "2026-12-18 17:20"
        << "2026-12-18 15:20";
    QTest::newRow("age limit 1 h at its edge")
        << ages << false << 1 << off << on18th
        << QByteArrayList{"EDDF 181720Z 24012KT", "LFPG 181620Z 27010KT"} << 4 << "2026-12-18 17:20"
        << "2026-12-18 16:20";
    QTest::newRow("age limit out of range taken as its end")
        << ages << false << 99 << off << on18th
        << QByteArrayList{"EDDF 181720Z 24012KT", "LFPG 181620Z 27010KT", "KLAX 181520Z 00000KT",
                          "KJFK 181519Z 31010KT"}
        << 4 << "2026-12-18 17:20"
        << "2026-12-18 15:19";
    QTest::newRow("an old file gives its own newest weather")
        << QByteArray("2026/12/01 10:00\nEDDF 011000Z 24012KT\n2026/12/01 06:00\n"
                      "KLAX 010600Z 00000KT\n")
        << false << 2 << off << on18th << QByteArrayList{"EDDF 011000Z 24012KT"} << 2
        << "2026-12-01 10:00"
        << "2026-12-01 10:00";
    QTest::newRow("keep every report line")
        << repeats + "EDDF 181720Z NIL\nKJFK 181000Z 31010KT\nEDDF 181660Z 24012KT\n"
        << true << 2 << off << on18th
        << QByteArrayList{"EDDF 181650Z 24012KT", "KLAX 181653Z 00000KT", "EDDF 181720Z 25010KT",
                          "EDDF 181720Z NIL",     "KJFK 181000Z 31010KT", "EDDF 181660Z 24012KT"}
        << 6 << "2026-12-18 17:20"
        << "2026-12-18 10:00";
    QTest::newRow("filter on the stations kept")
        << repeats << false << 2 << QByteArrayList{"eddf"} << on18th
        << QByteArrayList{"EDDF 181720Z 25010KT"} << 3 << "2026-12-18 17:20"
        << "2026-12-18 17:20";
    QTest::newRow("filter of a station too old keeps nothing")
        << ages << false << 2 << QByteArrayList{"KJFK"} << on18th << QByteArrayList{} << 4 << ""
        << "";
    QTest::newRow("filter with every line kept")
        << repeats << true << 2 << QByteArrayList{"EDDF"} << on18th
        << QByteArrayList{"EDDF 181650Z 24012KT", "EDDF 181720Z 25010KT"} << 3 << "2026-12-18 17:20"
        << "2026-12-18 16:50";
    QTest::newRow("torn newer report last")
        << repeats + "EDDF 181740Z 26010KT" << false << 2 << off << on18th
        << QByteArrayList{"EDDF 181720Z 25010KT", "KLAX 181653Z 00000KT"} << 3 << "2026-12-18 17:20"
        << "2026-12-18 16:53";
    QTest::newRow("torn line with every line kept")
        << repeats + "EDDF 181740Z 26010KT" << true << 2 << off << on18th
        << QByteArrayList{"EDDF 181650Z 24012KT", "KLAX 181653Z 00000KT", "EDDF 181720Z 25010KT"}
        << 3 << "2026-12-18 17:20"
        << "2026-12-18 16:50";
    QTest::newRow("too long and lower-case lines are no reports")
        << "EDDF 181720Z " + QByteArray(1100, 'X') + "\nklax 181720Z 00000KT\nKLAX 181650Z\n"
        << false << 2 << off << on18th << QByteArrayList{"KLAX 181650Z"} << 1 << "2026-12-18 16:50"
        << "2026-12-18 16:50";
}

// Which rows a text gives: one newest report per station, or every report
// line; METAR.rwx holds them, the count text counts them against the report
// lines, and the result names the newest and oldest of them.
void TestProcessData::newest() {
    QFETCH(QByteArray, text);
    QFETCH(bool, every);
    QFETCH(int, maxAge);
    QFETCH(QByteArrayList, filter);
    QFETCH(QDate, today);
    QFETCH(QByteArrayList, rows);
    QFETCH(int, reportLines);
    QFETCH(QString, newest);
    QFETCH(QString, oldest);

    const EarlierOutputs earlier;
    QVERIFY(earlier.app.isValid());
    nimb::StdFilePort files(earlier.dir.string());
    FakeDisplay display;
    display.saveMetar = true;
    display.keepEvery = every;
    display.maxAgeHours = maxAge;
    display.applyFilter = !filter.isEmpty();
    for (const QByteArray& code : filter)
        display.filter.push_back(code.toStdString());
    display.stations = {"stale row"};
    const nimb::ProcessOptions options = onDay(std::chrono::year_month_day{
        std::chrono::year(today.year()), std::chrono::month(unsigned(today.month())),
        std::chrono::day(unsigned(today.day()))});

    const nimb::ProcessResult result =
        nimb::processData(std::string_view(text.constData(), std::size_t(text.size())),
                          display.settings(), display, display, files, options);

    if (rows.isEmpty()) {
        QVERIFY(result.filterKeptNothing);
        QVERIFY(earlier.metarUnchanged());
        QCOMPARE(toList(display.stations), QByteArrayList{"stale row"});
        return;
    }
    QVERIFY(!result.failed());
    QCOMPARE(toList(display.stations), rows);
    QByteArray expectedFile;
    for (const QByteArray& row : rows)
        expectedFile += row + "\n";
    QCOMPARE(readFile(earlier.dir / "METAR.rwx"), std::optional<std::string>(expectedFile));
    QCOMPARE(int(result.reportLines), reportLines);
    QCOMPARE(result.candidates, reportLines);
    QCOMPARE(int(result.rows), int(rows.size()));
    if (!every)
        QCOMPARE(QString::fromStdString(display.countText),
                 stationsOutOf(rows.size(), reportLines));
    auto shown = [](std::int64_t minute) {
        return minute < 0 ? QString()
                          : QDateTime::fromSecsSinceEpoch(minute * 60, Qt::UTC)
                                .toString("yyyy-MM-dd hh:mm");
    };
    QCOMPARE(shown(result.newestUtcMinute), newest);
    QCOMPARE(shown(result.oldestUtcMinute), oldest);
}

void TestProcessData::reportFree_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("reports"); // hasStationReport: a report line at all
    QTest::addColumn<bool>("written"); // a row to write

    QTest::newRow("empty answer") << QByteArray() << false << false;
    QTest::newRow("blank and short lines") << QByteArray("\n\n   \nabc\r\n\n") << false << false;
    QTest::newRow("date stamps only")
        << QByteArray("2026/12/18 17:53\n2026/12/18 17:58\n") << false << false;
    QTest::newRow("an HTML page")
        << QByteArray("<html><head><title>503 Service Unavailable</title></head>\n<body>Try again "
                      "later</body></html>\n")
        << false << false;
    QTest::newRow("a README")
        << QByteArray("# Notes\n\nThis folder holds the cycle files of every hour.\n") << false
        << false;
    QTest::newRow("near reports")
        << QByteArray(
               "KLAX 18175Z 25010KT\nKLAX181753Z 25010KT\n KLAX 181753Z 25010KT\nKLA 181753Z\n"
               "KLAX 1817533 25010KT\nKL-X 181753Z 25010KT\n1234 181753Z\nKLAX 181753\n")
        << false << false;
    QTest::newRow("one report among junk")
        << QByteArray("<html>\nK1A2 181753Z\n</html>\n") << true << true;
    // ICAO codes are capital letters; the decoder and X-Plane know no other.
    QTest::newRow("lower-case code is no report")
        << QByteArray("2026/12/18 17:53\r\nklax 181753Z 25010KT\r\n") << false << false;
    QTest::newRow("torn report last is no report")
        << QByteArray("junk junk junk\nEDDF 181750Z") << false << false;
    QTest::newRow("no line feed at all") << report("EDDF") << false << false;
    QTest::newRow("the only report holds a NUL byte")
        << QByteArray("EDDF 181750Z 24012KT\0\n", 22) << false << false;
    QTest::newRow("the only report is longer than a report can be")
        << "EDDF 181750Z " + QByteArray(2000, 'X') + "\n"
        << false << false;
    QTest::newRow("byte-order mark, then a report") << QByteArray("\xEF\xBB\xBF"
                                                                  "EDDF 181750Z\n")
                                                    << true << true;
    // NIL reports are report lines, but nothing to write.
    QTest::newRow("NIL reports only")
        << QByteArray("2026/12/18 17:50\nEDDF 181750Z NIL=\nEGLL NIL\n") << true << false;
}

// A text without a single station report replaces nothing: the old files,
// the list and the count text stay; a text with one is processed as usual.
void TestProcessData::reportFree() {
    QFETCH(QByteArray, text);
    QFETCH(bool, reports);
    QFETCH(bool, written);

    const EarlierOutputs earlier;
    QVERIFY(earlier.app.isValid());
    const fs::path& dir = earlier.dir;
    nimb::StdFilePort files(dir.string());
    FakeDisplay display;
    display.saveRaw = true;
    display.saveMetar = true;
    display.stations = {"stale row"};

    const std::string_view input(text.constData(), text.size());
    QCOMPARE(nimb::hasStationReport(input), reports);
    const nimb::ProcessResult result =
        nimb::processData(input, display.settings(), display, display, files, kOn18th);

    QCOMPARE(result.noReports, !written);
    QCOMPARE(result.failed(), !written);
    QCOMPARE(display.runCaption, std::string("Run"));
    if (written) {
        QCOMPARE(readFile(dir / "raw_METAR.rwx"), std::optional<std::string>(input));
        QVERIFY(result.metar.written() && result.raw.written());
        QCOMPARE(result.metar.path, (dir / "METAR.rwx").string());
        return;
    }
    QCOMPARE(toList(display.stations), QByteArrayList{"stale row"});
    QCOMPARE(display.candidates, -1);
    QCOMPARE(display.countText, std::string("earlier count"));
    QVERIFY(display.statuses.empty());
    QVERIFY(!result.metar.attempted && !result.raw.attempted);
    QVERIFY(earlier.metarUnchanged());
    QVERIFY(earlier.rawUnchanged());
    QCOMPARE(entries(earlier.app.path()), (QStringList{"METAR.rwx", "raw_METAR.rwx"}));
}

void TestProcessData::filterKeepsNothing_data() {
    QTest::addColumn<QByteArrayList>("filter");
    QTest::addColumn<bool>("saveRaw");
    QTest::addColumn<int>("codes");
    QTest::addColumn<QString>("message");

    QTest::newRow("code not in the file")
        << QByteArrayList{"EGLL"} << true << 1
        << "EGLL is not in the cycle files; METAR.rwx was left as it was.";
    QTest::newRow("rows not four characters")
        << QByteArrayList{"KLA", "KLAX ", " KLAX", "KLAXX", ""} << false << 4
        << "\"KLA\", \"KLAX \", \" KLAX\" and \"KLAXX\" are no ICAO codes; METAR.rwx was left "
           "as it was.";
    QTest::newRow("empty filter list")
        << QByteArrayList{} << true << 0
        << "The ICAO filter list holds no code; METAR.rwx was left as it was.";
    QTest::newRow("code of a date stamp")
        << QByteArrayList{"2026", "EGLL", "egll"} << false << 3
        << "EGLL is not in the cycle files; \"2026\" is no ICAO code; METAR.rwx was left as it "
           "was.";
    QTest::newRow("code of odd bytes")
        << QByteArrayList{"\xe4\xf6\xfc\xdf"} << false << 1
        << "\"\xe4\xf6\xfc\xdf\" is no ICAO code; METAR.rwx was left as it was.";
    QTest::newRow("code of a line with a NUL byte")
        << QByteArrayList{"EDDM"} << true << 1
        << "EDDM is not in the cycle files; METAR.rwx was left as it was.";
}

// A filter that keeps no station of a text with reports replaces nothing:
// METAR.rwx, the list, the candidate count and the count text stay as they
// were; only the raw copy, the download itself, is written when asked.
void TestProcessData::filterKeepsNothing() {
    QFETCH(QByteArrayList, filter);
    QFETCH(bool, saveRaw);
    QFETCH(int, codes);
    QFETCH(QString, message);

    const EarlierOutputs earlier;
    QVERIFY(earlier.app.isValid());
    const fs::path& dir = earlier.dir;
    nimb::StdFilePort files(dir.string());
    FakeDisplay display;
    display.saveRaw = saveRaw;
    display.saveMetar = true;
    display.applyFilter = true;
    for (const QByteArray& row : filter) {
        display.filter.push_back(row.toStdString());
    }
    display.stations = {"stale row"};
    const QByteArray text = cycleFile({"KLAX", "EDDF"}) + QByteArray("EDDM 181753Z \0\n", 15);

    const std::string_view input(text.constData(), text.size());
    const nimb::ProcessResult result =
        nimb::processData(input, display.settings(), display, display, files);

    QVERIFY(result.filterKeptNothing);
    QVERIFY(result.failed());
    QVERIFY(!result.noReports);
    QCOMPARE(int(result.filterCodes), codes);
    QCOMPARE(QString::fromStdString(nimb::filterKeptNothingText(result, "the cycle files")),
             message);
    QVERIFY(!result.metar.attempted);
    QCOMPARE(result.raw.written(), saveRaw);
    QCOMPARE(display.runCaption, std::string("Run"));
    QCOMPARE(toList(display.stations), QByteArrayList{"stale row"});
    QCOMPARE(display.candidates, -1);
    QCOMPARE(display.countText, std::string("earlier count"));
    QVERIFY(earlier.metarUnchanged());
    if (saveRaw)
        QCOMPARE(readFile(dir / "raw_METAR.rwx"), std::optional<std::string>(input));
    else
        QVERIFY(earlier.rawUnchanged());
    QCOMPARE(entries(earlier.app.path()), (QStringList{"METAR.rwx", "raw_METAR.rwx"}));
}

void TestProcessData::statusSequence_data() {
    QTest::addColumn<bool>("saveRaw");
    QTest::addColumn<bool>("saveMetar");
    QTest::addColumn<QStringList>("statuses");
    QTest::addColumn<QList<bool>>("redraws");

    QTest::newRow("both off") << false << false << QStringList{"Saving METAR file"}
                              << QList<bool>{false};
    QTest::newRow("raw only") << true << false
                              << QStringList{"Saving RWX raw file", "RWX raw file saved",
                                             "Saving METAR file"}
                              << QList<bool>{true, false, false};
    QTest::newRow("METAR only") << false << true << QStringList{"Saving METAR file"}
                                << QList<bool>{false};
    QTest::newRow("both on") << true << true
                             << QStringList{"Saving RWX raw file", "RWX raw file saved",
                                            "Saving METAR file"}
                             << QList<bool>{true, false, false};
}

void TestProcessData::statusSequence() {
    QFETCH(bool, saveRaw);
    QFETCH(bool, saveMetar);
    QFETCH(QStringList, statuses);
    QFETCH(QList<bool>, redraws);

    QTemporaryDir app;
    QVERIFY(app.isValid());
    nimb::StdFilePort files(app.path().toStdString());
    FakeDisplay display;
    display.saveRaw = saveRaw;
    display.saveMetar = saveMetar;
    display.stations = {"stale row"};
    const QByteArray text = cycleFile({"KLAX", "KJFK"});

    nimb::processData(std::string_view(text.constData(), text.size()), display.settings(), display,
                      display, files);

    QCOMPARE(toStringList(display.statusTexts()), statuses);
    QList<bool> flags;
    for (const auto& s : display.statuses) {
        flags << s.second;
    }
    QCOMPARE(flags, redraws);
    QCOMPARE(display.runCaption, std::string("Run"));
    // The list and the candidate count are brought up to date whatever is saved.
    QCOMPARE(toList(display.stations), (QByteArrayList{report("KLAX"), report("KJFK")}));
    QCOMPARE(display.candidates, 2);
    QCOMPARE(display.countText,
             std::string(saveMetar ? "2 stations out of 2 listed" : "earlier count"));

    QStringList expectedFiles;
    if (saveMetar) {
        expectedFiles << "METAR.rwx";
    }
    if (saveRaw) {
        expectedFiles << "raw_METAR.rwx";
    }
    QCOMPARE(entries(app.path()), expectedFiles);
}

void TestProcessData::filesReplaced() {
    QTemporaryDir app;
    QVERIFY(app.isValid());
    const fs::path dir = app.path().toStdString();
    writeFile(dir / "METAR.rwx", std::string(100000, 'M'));
    writeFile(dir / "raw_METAR.rwx", std::string(100000, 'R'));
    ::chmod((dir / "METAR.rwx").c_str(), 0640);

    nimb::StdFilePort files(dir.string());
    FakeDisplay display;
    display.saveRaw = true;
    display.saveMetar = true;
    // Raw bytes of every kind, a byte-order mark, a line with a NUL byte,
    // and a torn line at the end: the raw copy keeps every byte.
    const QByteArray text =
        "\xEF\xBB\xBF" + cycleFile({"KLAX"}, "\r\n") + QByteArray("EDDF 181753Z \0\n", 15) +
        QByteArray("KJFK 181753Z \x01\xff\n", 16) + QByteArray("KBOS 181753Z", 12);
    const std::string_view input(text.constData(), text.size());

    for (int run = 0; run < 2; ++run) {
        nimb::processData(input, display.settings(), display, display, files);
        QCOMPARE(readFile(dir / "raw_METAR.rwx"), std::optional<std::string>(input));
        QCOMPARE(readFile(dir / "METAR.rwx"),
                 std::optional<std::string>(report("KLAX").toStdString() + "\r\n" +
                                            std::string("KJFK 181753Z \x01\xff\n", 16)));
        QCOMPARE(entries(app.path()), (QStringList{"METAR.rwx", "raw_METAR.rwx"}));
    }
    struct stat st {};
    QCOMPARE(::stat((dir / "METAR.rwx").c_str(), &st), 0);
    QCOMPARE(st.st_mode & 07777, 0640u);
}

void TestProcessData::outputFolder_data() {
    QTest::addColumn<QString>("folder"); // "<unset>", "<missing>", "<run>" or a literal
    QTest::addColumn<bool>("inRunFolder");

    QTest::newRow("unset") << "<unset>" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("missing") << "<missing>" << false;
    QTest::newRow("regular file") << "<file>" << false;
    QTest::newRow("existing") << "<run>" << true;
}

void TestProcessData::outputFolder() {
    QFETCH(QString, folder);
    QFETCH(bool, inRunFolder);

    QTemporaryDir app;
    QTemporaryDir run;
    QVERIFY(app.isValid() && run.isValid());
    std::optional<std::string> dir;
    if (folder == "<missing>") {
        dir = run.path().toStdString() + "/gone";
    } else if (folder == "<file>") {
        dir = run.path().toStdString() + "/plain";
        writeFile(*dir, "x");
    } else if (folder == "<run>") {
        dir = run.path().toStdString();
    } else if (folder != "<unset>") {
        dir = folder.toStdString();
    }

    nimb::StdFilePort files(app.path().toStdString());
    FakeDisplay display;
    display.saveRaw = true;
    display.saveMetar = true;
    display.rawDir = dir;
    display.metarDir = dir;
    const QByteArray text = cycleFile({"KLAX"});
    const nimb::ProcessResult result =
        nimb::processData(std::string_view(text.constData(), text.size()), display.settings(),
                          display, display, files);

    // A folder that was set but is not there is a fallback the window reports.
    const bool gone = folder == "<missing>" || folder == "<file>";
    QCOMPARE(result.metar.fellBack, gone);
    QCOMPARE(result.raw.fellBack, gone);
    QCOMPARE(QString::fromStdString(result.metar.path),
             (inRunFolder ? run.path() : app.path()) + "/METAR.rwx");
    const QStringList outputs{"METAR.rwx", "raw_METAR.rwx"};
    QCOMPARE(entries(app.path()), inRunFolder ? QStringList() : outputs);
    if (inRunFolder) {
        QCOMPARE(entries(run.path()), outputs);
    }
    QCOMPARE(display.statusTexts().at(1), std::string("RWX raw file saved"));
    QCOMPARE(display.countText, std::string("1 station out of 1 listed"));
}

void TestProcessData::writeErrors_data() {
    QTest::addColumn<QString>("cause");
    QTest::addColumn<int>("code");

    QTest::newRow("folder and files not writable") << "readonly" << EACCES;
    QTest::newRow("application's folder under a file") << "underfile" << ENOTDIR;
    QTest::newRow("file size limit reached") << "fsize" << EFBIG;
    QTest::newRow("outputs are folders") << "folders" << EISDIR;
}

void TestProcessData::writeErrors() {
    QFETCH(QString, cause);
    QFETCH(int, code);

    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const fs::path out = fs::path(tmp.path().toStdString()) / "out";
    fs::create_directory(out);
    fs::path appFolder = out;
    std::optional<std::string> runFolder = out.string();
    const std::string oldMetar = "KOLD 010000Z old report\n";
    const std::string oldRaw = "old raw text\n";
    bool oldFiles = true;

    if (cause == "readonly") {
        // Writable files would be rewritten in place.
        writeFile(out / "METAR.rwx", oldMetar);
        writeFile(out / "raw_METAR.rwx", oldRaw);
        ::chmod((out / "METAR.rwx").c_str(), 0444);
        ::chmod((out / "raw_METAR.rwx").c_str(), 0444);
        ::chmod(out.c_str(), 0500);
        // The user's own folder and files; as root, "nobody"'s, whom the
        // permissions bind.
        ::chmod(tmp.path().toLocal8Bit().constData(), 0755);
        for (const fs::path& p : {out, out / "METAR.rwx", out / "raw_METAR.rwx"})
            QVERIFY(unprivileged::AsNobody::own(p.string()));
    } else if (cause == "underfile") {
        writeFile(fs::path(tmp.path().toStdString()) / "plain", "x");
        appFolder = fs::path(tmp.path().toStdString()) / "plain" / "app";
        runFolder.reset();
        oldFiles = false;
    } else if (cause == "fsize") {
        writeFile(out / "METAR.rwx", oldMetar);
        writeFile(out / "raw_METAR.rwx", oldRaw);
    } else if (cause == "folders") {
        fs::create_directories(out / "METAR.rwx" / "keep");
        fs::create_directories(out / "raw_METAR.rwx" / "keep");
        oldFiles = false;
    }

    nimb::StdFilePort files(appFolder.string());
    FakeDisplay display;
    display.saveRaw = true;
    display.saveMetar = true;
    display.rawDir = runFolder;
    display.metarDir = runFolder;
    QByteArrayList codes;
    for (int i = 0; i < 400; ++i) {
        codes << QByteArray("K") + QByteArray::number(100 + i);
    }
    const QByteArray text = cycleFile(codes);
    nimb::ProcessResult result;
    {
        std::optional<FileSizeLimit> limit;
        if (cause == "fsize") {
            limit.emplace(4096);
            QVERIFY(limit->active);
        }
        std::optional<unprivileged::AsNobody> nobody;
        if (cause == "readonly") {
            nobody.emplace();
            QVERIFY(nobody->ok());
            QVERIFY2(::faccessat(AT_FDCWD, out.c_str(), W_OK, AT_EACCESS) != 0,
                     "folder permissions do not bind");
        }
        result = nimb::processData(std::string_view(text.constData(), text.size()),
                                   display.settings(), display, display, files);
    }
    QCOMPARE(result.metar.error, code);
    QCOMPARE(result.raw.error, code);
    QVERIFY(result.failed());
    ::chmod(out.c_str(), 0700);

    const std::string c = std::to_string(code);
    QCOMPARE(toStringList(display.statusTexts()),
             (QStringList{"Saving RWX raw file",
                          QString::fromStdString("Error while saving raw file: " + c),
                          "Saving METAR file",
                          QString::fromStdString("Error while saving METAR file: " + c)}));
    QCOMPARE(display.countText, std::string("earlier count"));
    QCOMPARE(display.stations.size(), std::size_t(400));
    QCOMPARE(display.candidates, 400);
    QCOMPARE(display.runCaption, std::string("Run"));

    // Only a file that was there can be said to be left as it was.
    const std::string tail = oldFiles || cause == "folders"
                                 ? "; the old METAR.rwx was left as it was."
                                 : "; METAR.rwx was not written.";
    const std::string said = nimb::writeFailureText(result.metar, "METAR.rwx");
    QVERIFY2(said.ends_with(tail), said.c_str());
    QVERIFY2(said.starts_with("METAR.rwx could not be written to "), said.c_str());
    if (oldFiles) {
        QCOMPARE(readFile(out / "METAR.rwx"), std::optional<std::string>(oldMetar));
        QCOMPARE(readFile(out / "raw_METAR.rwx"), std::optional<std::string>(oldRaw));
    }
    if (cause == "folders") {
        QVERIFY(fs::is_directory(out / "METAR.rwx" / "keep"));
        QVERIFY(fs::is_directory(out / "raw_METAR.rwx" / "keep"));
    }
    // No temporary file is left behind.
    if (fs::is_directory(out)) {
        QCOMPARE(entries(QString::fromStdString(out.string())),
                 oldFiles || cause == "folders" ? (QStringList{"METAR.rwx", "raw_METAR.rwx"})
                                                : QStringList());
    }
}

// Small and large writes in any mix reach the file whole and in order.
void TestProcessData::largeStreamWrites() {
    QTemporaryDir app;
    QVERIFY(app.isValid());
    nimb::StdFilePort files(app.path().toStdString());
    const std::string path = app.path().toStdString() + "/big.rwx";
    int error = -1;
    auto stream = files.createTextFile(path, &error);
    QVERIFY(stream);
    QCOMPARE(error, 0);

    std::string expected;
    const std::size_t sizes[] = {1, 100, 3 << 20, 7, (1 << 20) - 1, 2, 1 << 20, 0, 5 << 20, 9};
    char fill = 'a';
    for (std::size_t size : sizes) {
        const std::string piece(size, fill++);
        stream->writeLine(piece);
        expected += piece + "\n";
    }
    QCOMPARE(stream->lastError(), 0);
    QCOMPARE(stream->commit(), 0);
    stream->close();
    QVERIFY(readFile(path) == expected);
}

void TestProcessData::uncommittedStreamDiscarded() {
    QTemporaryDir app;
    QVERIFY(app.isValid());
    nimb::StdFilePort files(app.path().toStdString());
    const fs::path path = fs::path(app.path().toStdString()) / "METAR.rwx";
    writeFile(path, "old\n");
    {
        int error = 0;
        auto stream = files.createTextFile(path.string(), &error);
        QVERIFY(stream);
        stream->write(std::string(3 << 20, 'n'));
        // dropped without commit
    }
    QCOMPARE(readFile(path), std::optional<std::string>("old\n"));
    QCOMPARE(entries(app.path()), QStringList{"METAR.rwx"});
}

// A rewrite in place (a folder that takes no new file) is reported per
// output, so that the window can say so.
void TestProcessData::inPlaceRewriteReported() {
    // Streams of the real port that say their commit rewrote in place.
    class InPlaceStream : public nimb::OutStream {
      public:
        explicit InPlaceStream(std::unique_ptr<nimb::OutStream> s) : s_(std::move(s)) {}
        void write(std::string_view text) override { s_->write(text); }
        int lastError() const override { return s_->lastError(); }
        int commit() override { return s_->commit(); }
        void close() override { s_->close(); }
        bool replacedInPlace() const override { return true; }

      private:
        std::unique_ptr<nimb::OutStream> s_;
    };
    class InPlaceFiles : public nimb::StdFilePort {
      public:
        using nimb::StdFilePort::StdFilePort;
        std::unique_ptr<nimb::OutStream> createTextFile(const std::string& path,
                                                        int* error) override {
            auto s = nimb::StdFilePort::createTextFile(path, error);
            return s ? std::make_unique<InPlaceStream>(std::move(s)) : nullptr;
        }
    };
    QTemporaryDir app;
    QVERIFY(app.isValid());
    InPlaceFiles files(app.path().toStdString());
    FakeDisplay display;
    display.saveRaw = true;
    display.saveMetar = true;
    const QByteArray text = cycleFile({"KLAX"});
    const nimb::ProcessResult result =
        nimb::processData(std::string_view(text.constData(), text.size()), display.settings(),
                          display, display, files);
    QVERIFY(result.metar.written() && result.metar.inPlace);
    QVERIFY(result.raw.written() && result.raw.inPlace);
    QVERIFY(!result.failed());
}

// An update merges several cycle files: METAR.rwx is made from all of them,
// raw_METAR.rwx stays the current hour's file byte for byte.
void TestProcessData::rawCopyOfMergedText() {
    QTemporaryDir app;
    const fs::path dir = app.path().toStdString();
    nimb::StdFilePort files(dir.string());
    FakeDisplay display;
    display.saveRaw = true;
    display.saveMetar = true;
    const QByteArray current = cycleFile({"EDDF"});
    const QByteArray merged = cycleFile({"KLAX"}) + current + cycleFile({"KJFK"});
    nimb::ProcessOptions options;
    options.rawText = std::string_view(current.constData(), std::size_t(current.size()));
    const nimb::ProcessResult result =
        nimb::processData(std::string_view(merged.constData(), std::size_t(merged.size())),
                          display.settings(), display, display, files, options);
    QCOMPARE(result.stations, std::size_t(3));
    QCOMPARE(readFile(dir / "raw_METAR.rwx"), std::optional<std::string>(current.toStdString()));
    QCOMPARE(
        readFile(dir / "METAR.rwx"),
        std::optional<std::string>(
            (report("KLAX") + '\n' + report("EDDF") + '\n' + report("KJFK") + '\n').toStdString()));
}

// The newest-report rule against the clock: nothing dated after now is
// written or the reference of the age limit; a download's age limit counts
// from now (a stuck server's old text writes nothing), a file's from its own
// newest report; a correction wins at the same minute.
void TestProcessData::clock_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<bool>("fromNow"); // the age limit from now: a download
    QTest::addColumn<bool>("every");
    QTest::addColumn<QByteArrayList>("rows"); // empty: nothing written
    QTest::addColumn<int>("datedAfterNow");
    QTest::addColumn<QString>("newestOfText");

    const QDateTime at1655(QDate(2026, 12, 18), QTime(16, 55), Qt::UTC);
    const QByteArray current = "2026/12/18 16:50\nEDDF 181650Z 24012KT\n\n"
                               "2026/12/18 16:40\nLFPG 181640Z 27010KT\n\n";
    QTest::newRow("a report dated after now: neither written nor the reference")
        << current + "EBAD 181820Z 27010KT\n"
        << at1655 << false << false
        << QByteArrayList{"EDDF 181650Z 24012KT", "LFPG 181640Z 27010KT"} << 1
        << "2026-12-18 16:50";
    QTest::newRow("a report within the clock's skew is of now")
        << current + "EBAD 181705Z 27010KT\n"
        << at1655 << false << false
        << QByteArrayList{"EDDF 181650Z 24012KT", "LFPG 181640Z 27010KT", "EBAD 181705Z 27010KT"}
        << 0 << "2026-12-18 17:05";
    QTest::newRow("the station keeps its report of before")
        << current + "EDDF 181820Z 99999KT\n"
        << at1655 << false << false
        << QByteArrayList{"EDDF 181650Z 24012KT", "LFPG 181640Z 27010KT"} << 1
        << "2026-12-18 16:50";
    QTest::newRow("a date line of tomorrow")
        << "2026/12/19 16:40\nEDDM 191640Z 24012KT\n\n" + current << at1655 << false << false
        << QByteArrayList{"EDDF 181650Z 24012KT", "LFPG 181640Z 27010KT"} << 1
        << "2026-12-18 16:50";
    QTest::newRow("only reports dated after now")
        << QByteArray("EBAD 181820Z 27010KT\nEBBR 181900Z 27010KT\n") << at1655 << false << false
        << QByteArrayList{} << 2 << "";
    QTest::newRow("every report line but those dated after now")
        << current + "EBAD 181820Z 27010KT\nEDDF 181640Z NIL\n"
        << at1655 << false << true
        << QByteArrayList{"EDDF 181650Z 24012KT", "LFPG 181640Z 27010KT", "EDDF 181640Z NIL"} << 1
        << "2026-12-18 16:50";
    // The age limit (2 h) of a download counts from now.
    QTest::newRow("a download: the limit from now")
        << current + "2026/12/18 14:54\nKJFK 181454Z 31010KT\n\nKBOS 181455Z 31010KT\n"
        << at1655 << true << false
        << QByteArrayList{"EDDF 181650Z 24012KT", "LFPG 181640Z 27010KT", "KBOS 181455Z 31010KT"}
        << 0 << "2026-12-18 16:50";
    QTest::newRow("a stuck server: yesterday's text writes nothing")
        << current << at1655.addDays(1) << true << false << QByteArrayList{} << 0
        << "2026-12-18 16:50";
    QTest::newRow("the same text chosen by the user gives its own newest weather")
        << current << at1655.addDays(1) << false << false
        << QByteArrayList{"EDDF 181650Z 24012KT", "LFPG 181640Z 27010KT"} << 0
        << "2026-12-18 16:50";
    // A correction of the same minute wins, before or after the original.
    QTest::newRow("a correction, then a repeat of the original")
        << QByteArray("EDDF 181650Z COR 24013KT\nEDDF 181650Z 24012KT\n") << at1655 << false
        << false << QByteArrayList{"EDDF 181650Z COR 24013KT"} << 0 << "2026-12-18 16:50";
    QTest::newRow("METAR COR, then a repeat")
        << QByteArray("METAR COR EDDF 181650Z 24013KT\nEDDF 181650Z 24012KT\n") << at1655 << false
        << false << QByteArrayList{"METAR COR EDDF 181650Z 24013KT"} << 0 << "2026-12-18 16:50";
    QTest::newRow("the later of two corrections")
        << QByteArray("EDDF 181650Z COR 24013KT\nEDDF 181650Z COR 24014KT\n") << at1655 << false
        << false << QByteArrayList{"EDDF 181650Z COR 24014KT"} << 0 << "2026-12-18 16:50";
    QTest::newRow("a correction of an older report loses to a newer one")
        << QByteArray("EDDF 181650Z 24012KT\nEDDF 181640Z COR 24013KT\n") << at1655 << false
        << false << QByteArrayList{"EDDF 181650Z 24012KT"} << 0 << "2026-12-18 16:50";
}

void TestProcessData::clock() {
    QFETCH(QByteArray, text);
    QFETCH(QDateTime, now);
    QFETCH(bool, fromNow);
    QFETCH(bool, every);
    QFETCH(QByteArrayList, rows);
    QFETCH(int, datedAfterNow);
    QFETCH(QString, newestOfText);
    nimb::ProcessOptions options;
    options.now = std::chrono::sys_seconds(std::chrono::seconds(now.toSecsSinceEpoch()));
    options.ageFromNow = fromNow;
    const Run run({text}, options, [&](FakeDisplay& d) { d.keepEvery = every; });
    QCOMPARE(int(run.result.datedAfterNow), datedAfterNow);
    QCOMPARE(shownMinute(run.result.newestOfTextUtcMinute), newestOfText);
    QCOMPARE(run.result.nowUtcMinute, std::int64_t(now.toSecsSinceEpoch() / 60));
    if (rows.isEmpty()) {
        QVERIFY(run.result.nothingCurrent);
        QVERIFY(run.result.failed());
        QVERIFY(!run.metar);
        QCOMPARE(run.rows(), QByteArrayList{"stale row"});
        return;
    }
    QVERIFY(!run.result.failed());
    QCOMPARE(run.rows(), rows);
    QCOMPARE(QByteArray::fromStdString(run.metar.value_or("")), rows.join('\n') + '\n');
}

// The files of an update as parts: each cut at its own last line end, each
// without its byte-order mark, each from today's date, and the raw copy,
// unless one is named, the parts as they came.
void TestProcessData::parts_data() {
    QTest::addColumn<QByteArrayList>("parts");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QByteArrayList>("rows");

    const QDateTime at1655(QDate(2026, 12, 18), QTime(16, 55), Qt::UTC);
    const QByteArray previous = "2026/12/18 15:20\nKBOS 181520Z 27010KT\n\n";
    const QByteArray current = "2026/12/18 16:20\nKJFK 181620Z 21012KT\n\n";
    const QByteArray next = "2026/12/18 16:50\nKLAX 181650Z 00000KT\n\n";
    const QByteArray bom = "\xEF\xBB\xBF";
    const QByteArrayList all{"KBOS 181520Z 27010KT", "KJFK 181620Z 21012KT",
                             "KLAX 181650Z 00000KT"};
    QTest::newRow("three files") << QByteArrayList{previous, current, next} << at1655 << all;
    QTest::newRow("a torn last line in each, never written, never joined")
        << QByteArrayList{previous + "EAAA 181525Z 27010KT 9", current + "KJFK 181640Z 3",
                          next + "KLAX 18"}
        << at1655 << all;
    QTest::newRow("no line end at the end of a file, a date line at the start of the next")
        << QByteArrayList{"KBOS 181520Z 27010KT", current, next} << at1655 << all.mid(1);
    QTest::newRow("a byte-order mark before the current and the next file")
        << QByteArrayList{previous, bom + "KJFK 181620Z 21012KT\n", bom + next} << at1655 << all;
    // At 00:10 on 1 January the previous file's date line (31 December) is
    // not the current file's: its reports without a date line are of today.
    QTest::newRow("New Year: each file from today's date")
        << QByteArrayList{"2026/12/31 23:40\nKBOS 312340Z 27010KT\n\n",
                          "KJFK 010005Z 21012KT\nEDDF 312350Z 25008KT\n"}
        << QDateTime(QDate(2027, 1, 1), QTime(0, 10), Qt::UTC)
        << QByteArrayList{"KBOS 312340Z 27010KT", "KJFK 010005Z 21012KT", "EDDF 312350Z 25008KT"};
}

void TestProcessData::parts() {
    QFETCH(QByteArrayList, parts);
    QFETCH(QDateTime, now);
    QFETCH(QByteArrayList, rows);
    nimb::ProcessOptions options;
    options.now = std::chrono::sys_seconds(std::chrono::seconds(now.toSecsSinceEpoch()));
    options.ageFromNow = true;
    const Run run(parts, options, [](FakeDisplay& d) { d.saveRaw = true; });
    QVERIFY(!run.result.failed());
    QCOMPARE(run.rows(), rows);
    QCOMPARE(QByteArray::fromStdString(run.metar.value_or("")), rows.join('\n') + '\n');
    QCOMPARE(
        QByteArray::fromStdString(
            readFile(fs::path(run.folder.path().toStdString()) / "raw_METAR.rwx").value_or("")),
        parts.join());
}

// Why each filter code keeps nothing, in the words of the result line,
// also when other codes keep their station.
void TestProcessData::filterReasons_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("every");
    QTest::addColumn<QByteArrayList>("filter");
    QTest::addColumn<bool>("keptNothing");
    QTest::addColumn<QString>("reasons");
    // The rows of the station list for the codes that got none, each a
    // sentence of its own; none when the list is left as it was.
    QTest::addColumn<QStringList>("missingRows");

    const QByteArray text = "2026/12/18 16:50\nEDDF 181650Z 24012KT\nEDDH 181650Z NIL\n"
                            "CYRL 181350Z 31008KT\nEDDX 181690Z 24012KT\nEBAD 181850Z 27010KT\n";
    QTest::newRow("NIL, too old, not there")
        << text << false << QByteArrayList{"EDDH", "cyrl", "LSZH"} << true
        << "EDDH sent no report (NIL); CYRL: its newest report is older than the age limit (2 h); "
           "LSZH is not in the cycle files"
        << QStringList{};
    QTest::newRow("dated after now, no valid time, no ICAO code")
        << text << false << QByteArrayList{"EBAD", "EDDX", "ED D"} << true
        << "EBAD: its report is dated after now; EDDX: its report gives no valid time; \"ED D\" "
           "is no ICAO code"
        << QStringList{};
    QTest::newRow("the codes that keep nothing beside one that keeps its station")
        << text << false << QByteArrayList{"EDDF", "EDDH", "LSZH", "LOWW", "eddf"} << false
        << "EDDH sent no report (NIL); LSZH and LOWW are not in the cycle files"
        << QStringList{"EDDH sent no report (NIL)", "LSZH is not in the cycle files",
                       "LOWW is not in the cycle files"};
    QTest::newRow("every reason beside a code that keeps its station")
        << text << false << QByteArrayList{"EDDF", "EBAD", "cyrl", "EDDX", "ED D", "EDDH"} << false
        << "EDDH sent no report (NIL); CYRL: its newest report is older than the age limit (2 h); "
           "EBAD: its report is dated after now; EDDX: its report gives no valid time; \"ED D\" "
           "is no ICAO code"
        << QStringList{"EBAD: its report is dated after now",
                       "CYRL: its newest report is older than the age limit (2 h)",
                       "EDDX: its report gives no valid time", "\"ED D\" is no ICAO code",
                       "EDDH sent no report (NIL)"};
    QTest::newRow("many codes: a few named")
        << text << false
        << QByteArrayList{"AAAA", "BBBB", "CCCC", "DDDD", "EEEE", "FFFF", "GGGG", "EDDF"} << false
        << "AAAA, BBBB, CCCC, DDDD and 3 others are not in the cycle files"
        << QStringList{"AAAA is not in the cycle files", "BBBB is not in the cycle files",
                       "CCCC is not in the cycle files", "DDDD is not in the cycle files",
                       "EEEE is not in the cycle files", "FFFF is not in the cycle files",
                       "GGGG is not in the cycle files"};
    QTest::newRow("every report line: NIL and old reports are written")
        << text << true << QByteArrayList{"EDDH", "CYRL", "EBAD", "LSZH"} << false
        << "EBAD: its report is dated after now; LSZH is not in the cycle files"
        << QStringList{"EBAD: its report is dated after now", "LSZH is not in the cycle files"};
}

void TestProcessData::filterReasons() {
    QFETCH(QByteArray, text);
    QFETCH(bool, every);
    QFETCH(QByteArrayList, filter);
    QFETCH(bool, keptNothing);
    QFETCH(QString, reasons);
    QFETCH(QStringList, missingRows);
    nimb::ProcessOptions options;
    options.now = utcTime(2026, 12, 18, 16, 55);
    const Run run({text}, options, [&](FakeDisplay& d) {
        d.keepEvery = every;
        d.applyFilter = true;
        for (const QByteArray& code : filter)
            d.filter.push_back(code.toStdString());
    });
    QCOMPARE(run.result.filterKeptNothing, keptNothing);
    QCOMPARE(QString::fromStdString(nimb::filterMissesText(run.result, "the cycle files")),
             reasons);
    if (keptNothing) {
        QCOMPARE(QString::fromStdString(nimb::filterKeptNothingText(run.result, "the cycle files")),
                 reasons + "; METAR.rwx was left as it was.");
    } else {
        // the updated line names them after what was written (and the
        // report dated after now that was not)
        QCOMPARE(QString::fromStdString(nimb::updatedText("16:55 UTC", "", run.result, "/x", {}))
                     .section(" written to /x", 1),
                 "; 1 report dated after now was not written (EBAD); " + reasons);
    }
    // and the station list has a row for each, with the code it is for
    QStringList got;
    for (const auto& [code, why] : run.display.missingRows) {
        QVERIFY2(why.starts_with(code) || why.starts_with('"' + code + '"'), why.c_str());
        got << QString::fromStdString(why);
    }
    QCOMPARE(got, missingRows);
}

// The count text counts what METAR.rwx holds: reports and stations; one is
// "1 station", "1 report". A row taken out rewrites it with the same words.
void TestProcessData::counts_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("every");
    QTest::addColumn<QString>("count");
    QTest::addColumn<QString>("afterRemoval"); // after the first row is taken out

    QByteArray eleven;
    for (const char* code :
         {"KJFK", "EDDF", "KJFK", "EGLL", "LFPG", "EDDF", "RJTT", "KBOS", "KJFK", "LOWW", "LSZH"})
        eleven += QByteArray(code) + " 181650Z 24012KT\n";
    QTest::newRow("every line: 11 reports of 8 stations")
        << eleven << true << "11 reports of 8 stations out of 11 listed"
        << "10 reports of 8 stations out of 11 listed";
    QTest::newRow("one per station") << eleven << false << "8 stations out of 11 listed"
                                     << "7 stations out of 11 listed";
    QTest::newRow("one station") << QByteArray("EDDF 181650Z 24012KT\nEDDF 181640Z 24012KT\n")
                                 << false << "1 station out of 2 listed"
                                 << "0 stations out of 2 listed";
    QTest::newRow("one report of one station, every line")
        << QByteArray("EDDF 181650Z 24012KT\nEDDF 181640Z 24012KT\n") << true
        << "2 reports of 1 station out of 2 listed"
        << "1 station out of 2 listed";
}

void TestProcessData::counts() {
    QFETCH(QByteArray, text);
    QFETCH(bool, every);
    QFETCH(QString, count);
    QFETCH(QString, afterRemoval);
    nimb::ProcessOptions options;
    options.now = utcTime(2026, 12, 18, 16, 55);
    Run run({text}, options, [&](FakeDisplay& d) { d.keepEvery = every; });
    QCOMPARE(QString::fromStdString(run.display.countText), count);
    QCOMPARE(QString::fromStdString(
                 nimb::countText(run.result.rows, run.result.stations, run.result.reportLines)),
             count);
    run.display.stations.erase(run.display.stations.begin());
    nimb::StdFilePort files(run.folder.path().toStdString());
    nimb::writeMetarFile(std::nullopt, run.display, run.display, files, run.result.candidates);
    QCOMPARE(QString::fromStdString(run.display.countText), afterRemoval);
}

void TestProcessData::updatedSentence_data() {
    QTest::addColumn<qint64>("newest"); // minutes since 1970-01-01 UTC, -1 unknown
    QTest::addColumn<qint64>("oldest");
    QTest::addColumn<qint64>("now"); // -1: not known
    QTest::addColumn<QStringList>("missing");
    QTest::addColumn<QString>("sentence");
    // 2026-12-18 16:54 UTC
    const qint64 m1654 = qint64(20805) * 1440 + 16 * 60 + 54;
    const qint64 now = m1654 + 1;
    // Against now: the age of the newest when over an hour, the date when
    // not today.
    QTest::newRow("today, within the hour")
        << m1654 << m1654 - 116 << now << QStringList{}
        << "Updated 16:55 UTC: 5012 stations (newest 16:54, oldest 14:58) written to "
           "/home/pilot/X-Plane 12/METAR.rwx";
    QTest::newRow("today, four hours ago")
        << m1654 - 4 * 60 - 44 << m1654 - 6 * 60 << now << QStringList{}
        << "Updated 16:55 UTC: 5012 stations (newest 12:10, 4 hours ago, oldest 10:54) written to "
           "/home/pilot/X-Plane 12/METAR.rwx";
    QTest::newRow("16 days ago")
        << m1654 - 1 << m1654 - 4 << now + 16 * 1440 << QStringList{}
        << "Updated 16:55 UTC: 5012 stations (newest 16:53 on 18 Dec, 16 days ago, oldest 16:50) "
           "written to /home/pilot/X-Plane 12/METAR.rwx";
    QTest::newRow("the oldest of the day before")
        << now - 17 * 60 + 5 << now - 17 * 60 - 30 << now << QStringList{}
        << "Updated 16:55 UTC: 5012 stations (newest 00:00, 16 hours ago, oldest 23:25 on 17 Dec) "
           "written to /home/pilot/X-Plane 12/METAR.rwx";
    QTest::newRow("of another year, long ago")
        << m1654 - 365 * 1440 << m1654 - 365 * 1440 << now << QStringList{}
        << "Updated 16:55 UTC: 5012 stations (newest 16:54 on 18 Dec 2025, 365 days ago, oldest "
           "16:54) written to /home/pilot/X-Plane 12/METAR.rwx";
    // Without a now, the times alone.
    QTest::newRow("newest and oldest")
        << m1654 << m1654 - 116 << qint64(-1) << QStringList{}
        << "Updated 16:55 UTC: 5012 stations (newest 16:54, oldest 14:58) written to "
           "/home/pilot/X-Plane 12/METAR.rwx";
    QTest::newRow("the next file not there yet")
        << m1654 << m1654 - 116 << now << QStringList{"17Z.TXT was not there yet"}
        << "Updated 16:55 UTC: 5012 stations (newest 16:54, oldest 14:58) written to "
           "/home/pilot/X-Plane 12/METAR.rwx; 17Z.TXT was not there yet";
    QTest::newRow("an oldest of the day before")
        << m1654 - 1440 + 300 << m1654 - 1440 << qint64(-1) << QStringList{}
        << "Updated 16:55 UTC: 5012 stations (newest 21:54, oldest 16:54) written to "
           "/home/pilot/X-Plane 12/METAR.rwx";
    QTest::newRow("times unknown, two missing")
        << qint64(-1) << qint64(-1) << now
        << QStringList{"15Z.TXT could not be downloaded (timed out)", "17Z.TXT was not there yet"}
        << "Updated 16:55 UTC: 5012 stations written to /home/pilot/X-Plane 12/METAR.rwx; "
           "15Z.TXT could not be downloaded (timed out); 17Z.TXT was not there yet";
}

void TestProcessData::updatedSentence() {
    QFETCH(qint64, newest);
    QFETCH(qint64, oldest);
    QFETCH(qint64, now);
    QFETCH(QStringList, missing);
    QFETCH(QString, sentence);
    nimb::ProcessResult result;
    result.rows = 5012;
    result.stations = 5012;
    result.newestUtcMinute = newest;
    result.oldestUtcMinute = oldest;
    result.nowUtcMinute = now;
    std::vector<std::string> lacking;
    for (const QString& m : missing)
        lacking.push_back(m.toStdString());
    QCOMPARE(QString::fromStdString(nimb::updatedText("16:55 UTC", "", result,
                                                      "/home/pilot/X-Plane 12/METAR.rwx", lacking)),
             sentence);
}

// The warning about old reports, for who reads METAR.rwx: only beyond three
// hours before now.
void TestProcessData::oldReports_data() {
    QTest::addColumn<int>("age"); // minutes
    QTest::addColumn<int>("reader");
    QTest::addColumn<bool>("historical");
    QTest::addColumn<QString>("warning");
    const int xp12 = int(nimb::MetarReader::XPlane12);
    const int xp11 = int(nimb::MetarReader::XPlane10or11);
    const int unknown = int(nimb::MetarReader::Unknown);
    const QString notApplied =
        "X-Plane 12's Nimbulator plugin will not apply them (turn on Historical weather to fly "
        "them)";
    const QString asGiven =
        "X-Plane 10 and 11 read METAR.rwx as it is and show them as the weather of now";
    QTest::newRow("now") << 0 << xp12 << false << "";
    QTest::newRow("2 h 59") << 179 << xp12 << false << "";
    QTest::newRow("3 h") << 180 << unknown << false << "";
    QTest::newRow("3 h 01") << 181 << xp12 << false
                            << "These reports are 3 hours old: " + notApplied;
    QTest::newRow("16 days") << 16 * 1440 << xp12 << false
                             << "These reports are 16 days old: " + notApplied;
    QTest::newRow("16 days, historical")
        << 16 * 1440 << xp12 << true
        << "These reports are 16 days old: X-Plane 12's Nimbulator plugin flies them as "
           "historical weather";
    QTest::newRow("16 days, X-Plane 11")
        << 16 * 1440 << xp11 << false << "These reports are 16 days old: " + asGiven;
    QTest::newRow("16 days, another folder")
        << 16 * 1440 << unknown << false
        << "These reports are 16 days old: " + asGiven + "; " + notApplied;
}

void TestProcessData::oldReports() {
    QFETCH(int, age);
    QFETCH(int, reader);
    QFETCH(bool, historical);
    QFETCH(QString, warning);
    nimb::ProcessResult result;
    result.nowUtcMinute = qint64(20805) * 1440 + 16 * 60 + 55;
    result.newestUtcMinute = result.nowUtcMinute - age;
    QCOMPARE(QString::fromStdString(nimb::oldReportsWarning(
                 result, nimb::MetarReader(reader), historical, "turn on Historical weather")),
             warning);
}

QTEST_GUILESS_MAIN(TestProcessData)
#include "tst_processdata.moc"
