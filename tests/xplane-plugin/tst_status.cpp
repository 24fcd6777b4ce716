// The built plugin's status file and its reading of X-Plane's weather near
// the aircraft, in the fake X-Plane of host.h: each station's row (applied,
// unknown, too old, NIL only, dated after now, without QNH, values dropped,
// removed, not yet applied), the file named by its version, replaced whole
// and never half-written, written on a thread of the plugin's own (X-Plane's
// main thread writes none of it), the time of the last look; what X-Plane
// shows read back on the schedule the plugin promises (nothing before
// X-Plane recalculated, at most 8 airports near the aircraft, each about once
// a minute, a moved aircraft, at most one read a frame and none in a frame
// with a weather update), and the status as the program reads it and marks
// it. After every test the host's rule checks
// (no XPLM call from another thread among them) must have found nothing.
#include "pluginfixture.h"
#include "xplane/pluginstatus.h"

#include <QtTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using fakexp::Host;
using fakexp::stamp;
using nimb::xplane::Match;
using nimb::xplane::PluginStatus;
using nimb::xplane::StationState;
using nimb::xplane::StationStatus;
using nimb::xplane::XPlaneWait;

namespace {

// "{t10}" in a line: the time group of ten minutes ago; "{t-30}": of thirty
// minutes from now.
std::string dated(std::string line) {
    for (std::size_t at; (at = line.find("{t")) != std::string::npos;) {
        const std::size_t end = line.find('}', at);
        const int minutesAgo = std::stoi(line.substr(at + 2, end - at - 2));
        line.replace(at, end - at + 1, stamp(minutesAgo));
    }
    return line;
}

// The UTC second of a report made minutesAgo minutes ago, to the minute.
std::int64_t madeAt(int minutesAgo) {
    const std::int64_t now = std::time(nullptr);
    return (now - minutesAgo * 60) / 60 * 60;
}

const StationStatus* find(const PluginStatus& status, const std::string& station) {
    for (const StationStatus& s : status.stations) {
        if (s.station == station) {
            return &s;
        }
    }
    return nullptr;
}

QString describe(const PluginStatus& status) {
    QString text = QString::fromStdString(status.outcome + ": " + status.outcomeText);
    for (const StationStatus& s : status.stations) {
        text += QString::fromStdString("\n  " + s.station + " " +
                                       std::string(nimb::xplane::stateWord(s.state)) + " [" +
                                       nimb::xplane::shortValues(s) + "] " + s.detail);
    }
    return text;
}

} // namespace

class TestStatus : public fakexp::PluginFixture {
    Q_OBJECT

    std::string statusPath() const {
        return nimb::xplane::pluginStatusPath(root_->path().toStdString());
    }

    std::optional<PluginStatus> status() const {
        return nimb::xplane::readStatusFile(statusPath()).status;
    }

    // Frames until the status file says what `done` wants (it is written on
    // a thread of the plugin's own, so it comes a little after the frame
    // that asked for it); the status then.
    std::optional<PluginStatus> runUntilStatus(const std::function<bool(const PluginStatus&)>& done,
                                               double maxSimSeconds = kWithin) {
        std::optional<PluginStatus> last;
        host_.runUntil(
            [&] {
                last = status();
                return last && done(*last);
            },
            maxSimSeconds);
        return last && done(*last) ? last : std::nullopt;
    }

    std::optional<PluginStatus> runUntilOutcome(const std::string& outcome,
                                                double maxSimSeconds = kWithin) {
        return runUntilStatus([&](const PluginStatus& s) { return s.outcome == outcome; },
                              maxSimSeconds);
    }

    struct stat metarStat() const {
        struct stat st {};
        ::stat(metarPath().c_str(), &st);
        return st;
    }

    // Whether the status names METAR.rwx as it is now.
    bool namesTheFileNow(const PluginStatus& s) const {
        const struct stat st = metarStat();
        return s.metarPath == metarPath() &&
               s.metarModifiedNs ==
                   std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec &&
               s.metarInode == std::uint64_t(st.st_ino);
    }

    // Airports around the aircraft at 50 N, 8 E: NEAR0 to NEAR11, 6 NM
    // apart going north, and FAR0 and FAR1 some 180 NM away; each with a
    // report of its own QNH.
    std::string airportsAroundTheAircraft() {
        std::vector<std::pair<std::string, float>> airports;
        std::string text;
        for (int i = 0; i < 12; ++i) {
            airports.emplace_back("NE" + std::string(1, char('A' + i)) + "R", 100);
        }
        airports.emplace_back("FARA", 100);
        airports.emplace_back("FARB", 100);
        host_.setAirports(airports);
        for (int i = 0; i < 12; ++i) {
            const std::string id = airports[std::size_t(i)].first;
            host_.placeAirport(id, 50 + 0.1 * i, 8);
            text += id + " " + stamp(10) + " 24012KT 9999 FEW030 05/01 Q" +
                    std::to_string(1000 + i) + "\n";
        }
        host_.placeAirport("FARA", 53, 8);
        host_.placeAirport("FARB", 50, 12.7);
        text += "FARA " + stamp(10) + " 24012KT 9999 FEW030 05/01 Q1020\n";
        text += "FARB " + stamp(10) + " 24012KT 9999 FEW030 05/01 Q1021\n";
        host_.setAircraft(50, 8);
        return text;
    }

    // Each airport's reads in simulated time.
    static std::map<std::string, std::vector<double>>
    readsByAirport(const std::vector<fakexp::WeatherRead>& reads) {
        std::map<std::string, std::vector<double>> by;
        for (const fakexp::WeatherRead& r : reads) {
            by[r.airport].push_back(r.simTime);
        }
        return by;
    }

  private slots:
    void init();
    void cleanup();

    void rows_data();
    void rows();
    void notYetApplied();
    void removed_data();
    void removed();
    void namesTheVersion();
    void replacedWhole();
    void writtenOffTheMainThread();
    void lookedRefreshed();
    void readBackSchedule();
    void readBackMovedAircraft();
    void readBackNever_data();
    void readBackNever();
    void readAndMarked();
};

void TestStatus::init() {
    loadPlugin();
}

void TestStatus::cleanup() {
    unloadPlugin();
}

void TestStatus::rows_data() {
    QTest::addColumn<QString>("line");   // "{t10}": made ten minutes ago
    QTest::addColumn<QString>("state");  // the state's word
    QTest::addColumn<int>("madeAgo");    // the report's time in minutes ago; -1000: none
    QTest::addColumn<QString>("values"); // the record's values, shortValues
    QTest::addColumn<QString>("detail"); // the values dropped

    QTest::newRow("applied") << "EDDF {t10} 24012G25KT 9999 -RA FEW030 BKN045CB 05/01 Q1012"
                             << "applied" << 10 << "240/12G25 9999 FEW030 BKN045CB 05/01 Q1012"
                             << "";
    QTest::newRow("applied, US report") << "KJFK {t15} 31015KT 10SM FEW250 M02/M08 A3012 RMK AO2"
                                        << "applied" << 15 << "310/15 9999 FEW250 M02/M08 Q1020"
                                        << "";
    QTest::newRow("unknown to X-Plane") << "LSZH {t10} VRB03KT CAVOK 12/M03 Q1025"
                                        << "unknown to X-Plane" << 10 << "VRB/3 9999 12/M03 Q1025"
                                        << "";
    QTest::newRow("too old") << "EGLL {t200} 24012KT 9999 FEW030 05/01 Q1012"
                             << "too old" << 200 << ""
                             << "";
    QTest::newRow("NIL only") << "EGLL NIL"
                              << "NIL only" << -1000 << ""
                              << "";
    QTest::newRow("dated after now") << "EGLL {t-30} 24012KT 9999 FEW030 05/01 Q1012"
                                     << "dated after now" << -1000 << ""
                                     << "";
    QTest::newRow("without QNH") << "LOWW {t10} 24012KT 9999 FEW030 05/01"
                                 << "without QNH" << 10 << "240/12 9999 FEW030 05/01"
                                 << "";
    QTest::newRow("gust below the mean wind") << "EDDF {t10} 24012G08KT 9999 FEW030 05/01 Q1012"
                                              << "applied" << 10 << "240/12 9999 FEW030 05/01 Q1012"
                                              << "gust 8 kt below the mean wind 12 kt";
    QTest::newRow("dew point above the temperature")
        << "EDDF {t10} 24012KT 0100 FG VV002 05/09 Q1008"
        << "applied" << 10 << "240/12 0100 VV002 05/ Q1008"
        << "dew point 9 C above the temperature 5 C";
    QTest::newRow("clouds the record cannot take")
        << "EDDF {t10} 24012KT 9999 FEW010 SCT020 BKN030 OVC040 BKN/// 05/01 Q1012"
        << "applied" << 10 << "240/12 9999 FEW010 SCT020 BKN030 05/01 Q1012"
        << "a cloud layer without a height, a cloud layer beyond the three X-Plane takes";
    QTest::newRow("a cumulonimbus kept over a lower layer")
        << "EDDF {t10} 24012KT 9999 FEW010 SCT020 BKN030 SCT050CB 05/01 Q1012"
        << "applied" << 10 << "240/12 9999 FEW010 BKN030 SCT050CB 05/01 Q1012"
        << "a cloud layer beyond the three X-Plane takes";
}

// One station's row, beside a report that makes the file one to apply.
void TestStatus::rows() {
    QFETCH(QString, line);
    QFETCH(QString, state);
    QFETCH(int, madeAgo);
    QFETCH(QString, values);
    QFETCH(QString, detail);
    const std::string station = line.section(' ', 0, 0).toStdString();
    const std::string other = station == "EDDM" ? "EDDF" : "EDDM";
    const std::int64_t made = madeAt(madeAgo);
    write(dated(line.toStdString()) + "\n" + other + " " + stamp(5) +
          " 24012KT 9999 FEW030 05/01 Q1012\n");
    startPlugin();
    const std::optional<PluginStatus> s = runUntilOutcome("applied");
    QVERIFY2(s, qPrintable(joined(host_.logLines())));
    QCOMPARE(s->stations.size(), std::size_t(2));
    QCOMPARE(s->stations[0].station, station); // in the file's order
    const StationStatus& row = s->stations[0];
    QVERIFY2(std::string(nimb::xplane::stateWord(row.state)) == state.toStdString(),
             qPrintable(describe(*s)));
    if (madeAgo == -1000) {
        QVERIFY(!row.reportUtc);
    } else {
        QCOMPARE(row.reportUtc.value_or(0), made);
    }
    QCOMPARE(QString::fromStdString(nimb::xplane::shortValues(row)), values);
    QCOMPARE(QString::fromStdString(row.detail), detail);
    // Applied: since the update that set it, within the last minute or so.
    QCOMPARE(row.appliedUtc.has_value(), row.state == StationState::Applied);
    if (row.appliedUtc) {
        QVERIFY(std::abs(*row.appliedUtc - std::int64_t(std::time(nullptr))) < 60);
    }
    QCOMPARE(find(*s, other)->state, StationState::Applied);
    QVERIFY(!row.xplane); // nothing is asked right after a record is set
}

// While a file is applied, its stations are not yet applied; the file
// before keeps its own until then.
void TestStatus::notYetApplied() {
    std::vector<std::pair<std::string, float>> airports;
    std::string text;
    for (int i = 0; i < 40; ++i) {
        airports.emplace_back(fakexp::airportId(i), 100);
        text += fakexp::airportId(i) + " " + stamp(10) + " 24012KT 9999 FEW030 05/01 Q1012\n";
    }
    host_.setAirports(airports);
    host_.setCosts(std::chrono::microseconds(0), std::chrono::microseconds(300)); // several updates
    write(text);
    startPlugin();
    const std::optional<PluginStatus> applying = runUntilOutcome("applying");
    QVERIFY(applying);
    QCOMPARE(applying->stations.size(), std::size_t(40));
    for (const StationStatus& s : applying->stations) {
        QCOMPARE(s.state, StationState::Pending);
        QVERIFY(!s.appliedUtc);
        QCOMPARE(s.qnhHpa, std::optional<double>(1012));
    }
    QVERIFY(namesTheFileNow(*applying));
    const std::optional<PluginStatus> applied = runUntilOutcome("applied");
    QVERIFY(applied);
    for (const StationStatus& s : applied->stations) {
        QCOMPARE(s.state, StationState::Applied);
    }
    QVERIFY2(applied->outcomeText.find("40 airports set from ") == 0, applied->outcomeText.c_str());
}

void TestStatus::removed_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QString>("state"); // of EDDF after it
    QTest::addColumn<QString>("text");  // the outcome's text holds it
    QTest::newRow("gone") << "gone"
                          << "missing"
                          << "removed"
                          << "METAR.rwx is gone; X-Plane's own weather is back at 2 airports";
    QTest::newRow("disabled") << "disable"
                              << "disabled"
                              << "removed"
                              << "the plugin was disabled; X-Plane's own weather is back at 2 "
                                 "airports";
    QTest::newRow("no reports") << "garbage"
                                << "no reports"
                                << ""
                                << "holds no METAR report; X-Plane's own weather is back";
    QTest::newRow("last written days ago") << "old"
                                           << "old"
                                           << "removed"
                                           << "METAR.rwx was last written 4 days ago";
    QTest::newRow("every report too old") << "too old"
                                          << "old"
                                          << "too old"
                                          << "METAR.rwx: newest report 4 hours old";
    QTest::newRow("unreadable: the weather stays")
        << "unreadable"
        << "unreadable"
        << "applied"
        << ": Too many levels of symbolic links; the weather stays as it was";
}

// What becomes of the rows when the plugin's records go (or stay).
void TestStatus::removed() {
    QFETCH(QString, how);
    QFETCH(QString, outcome);
    QFETCH(QString, state);
    QFETCH(QString, text);
    write("EDDF " + stamp(10) + " 24012KT 9999 FEW030 05/01 Q1012\nEDDM " + stamp(10) +
          " 24012KT 9999 FEW030 05/01 Q1013\n");
    startPlugin();
    const std::optional<PluginStatus> before = runUntilOutcome("applied");
    QVERIFY(before);
    if (how == "gone") {
        QCOMPARE(std::remove(metarPath().c_str()), 0);
    } else if (how == "disable") {
        disablePlugin();
    } else if (how == "garbage") {
        write("\x01\x02 nothing here\n");
    } else if (how == "old") {
        timespec old{};
        ::clock_gettime(CLOCK_REALTIME, &old);
        old.tv_sec -= 4 * 86400;
        const timespec times[2] = {old, old};
        QCOMPARE(::utimensat(AT_FDCWD, metarPath().c_str(), times, 0), 0);
    } else if (how == "too old") {
        write("EDDF " + stamp(250) + " 24012KT 9999 FEW030 05/01 Q1012\nEDDM " + stamp(250) +
              " 24012KT 9999 FEW030 05/01 Q1013\n");
    } else if (how == "unreadable") {
        // A link to itself: whoever runs the test cannot read it.
        QCOMPARE(std::remove(metarPath().c_str()), 0);
        QCOMPARE(::symlink("METAR.rwx", metarPath().c_str()), 0);
    }
    std::optional<PluginStatus> after;
    if (how == "disable") {
        // No frames after Disable: the status is written all the same.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < until &&
               !((after = status()) && after->outcome == "disabled")) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    } else {
        after = runUntilOutcome(outcome.toStdString());
    }
    QVERIFY2(after && after->outcome == outcome.toStdString(),
             qPrintable(after ? describe(*after) : QString("no status")));
    QVERIFY2(after->outcomeText.find(text.toStdString()) != std::string::npos,
             after->outcomeText.c_str());
    const StationStatus* eddf = find(*after, "EDDF");
    if (state.isEmpty()) {
        QVERIFY2(!eddf, qPrintable(describe(*after))); // the file names no station
    } else {
        QVERIFY2(eddf && std::string(nimb::xplane::stateWord(eddf->state)) == state.toStdString(),
                 qPrintable(describe(*after)));
        QVERIFY(!eddf->xplane);
    }
    if (how == "unreadable") {
        QVERIFY(*after == [&] {
            PluginStatus expected = *before;
            expected.outcome = after->outcome;
            expected.outcomeText = after->outcomeText;
            expected.writtenUtc = after->writtenUtc;
            expected.lookedUtc = after->lookedUtc;
            return expected;
        }());
    } else if (how == "gone") {
        QCOMPARE(after->metarModifiedNs, std::int64_t(0));
    } else if (how != "disable") {
        QVERIFY(namesTheFileNow(*after));
    }
}

// The status names the version of METAR.rwx it describes: its path, its
// time of change to the nanosecond and its inode, rewritten in place or anew.
void TestStatus::namesTheVersion() {
    write("EDDF " + stamp(10) + " 24012KT 9999 FEW030 05/01 Q1012\n");
    startPlugin();
    std::optional<PluginStatus> s = runUntilOutcome("applied");
    QVERIFY(s && namesTheFileNow(*s));
    const std::uint64_t inode = s->metarInode;

    // In place (the same inode): another time of change.
    {
        std::ofstream out(metarPath(), std::ios::binary | std::ios::trunc);
        out << "EDDF " << stamp(5) << " 24012KT 9999 FEW030 05/01 Q1013\n";
    }
    s = runUntilStatus(
        [&](const PluginStatus& p) { return p.outcome == "applied" && namesTheFileNow(p); });
    QVERIFY(s);
    QCOMPARE(s->metarInode, inode);
    QCOMPARE(find(*s, "EDDF")->qnhHpa, std::optional<double>(1013));

    // Anew (another inode).
    write("EDDF " + stamp(4) + " 24012KT 9999 FEW030 05/01 Q1014\n");
    s = runUntilStatus(
        [&](const PluginStatus& p) { return p.outcome == "applied" && namesTheFileNow(p); });
    QVERIFY(s);
    QCOMPARE(find(*s, "EDDF")->qnhHpa, std::optional<double>(1014));
}

// Read while it is rewritten again and again, the status is always whole;
// no temporary file stays in Output/, and one a killed writer left there is
// cleared by the next write.
void TestStatus::replacedWhole() {
    QVERIFY(QDir(root_->path()).mkdir("Output"));
    const QString leftover = root_->filePath("Output/.Nimbulator status.txt.k3Xq9Z");
    {
        QFile f(leftover);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("half a status");
    }
    std::vector<std::pair<std::string, float>> airports;
    for (int i = 0; i < 3000; ++i) {
        airports.emplace_back(fakexp::airportId(i), 100);
    }
    host_.setAirports(airports);
    const auto file = [](int qnh) {
        std::string text;
        for (int i = 0; i < 3000; ++i) {
            text += fakexp::airportId(i) + " " + stamp(10) + " 24012KT 9999 FEW030 05/01 Q" +
                    std::to_string(qnh) + "\n";
        }
        return text;
    };
    std::atomic<bool> done{false};
    std::atomic<int> reads{0}, broken{0};
    std::thread reader([&] {
        while (!done) {
            if (QFileInfo::exists(QString::fromStdString(statusPath()))) {
                const std::optional<PluginStatus> s = status();
                ++reads;
                if (!s || (s->outcome == "applied" && s->stations.size() != 3000)) {
                    ++broken;
                }
            }
        }
    });
    // The reader ends however the test does, a failed check included.
    const auto stopReader = [&] {
        done = true;
        if (reader.joinable())
            reader.join();
    };
    const auto atEnd = qScopeGuard(stopReader);
    startPlugin();
    for (int qnh = 1000; qnh < 1006; ++qnh) {
        write(file(qnh));
        // The plugin's updates take as many records as its 1.5 ms of a frame
        // hold, fewer on a busy machine: 3,000 stations get a minute of
        // simulated time, since what counts here is the status's wholeness.
        const std::optional<PluginStatus> s = runUntilStatus(
            [&](const PluginStatus& p) {
                return p.outcome == "applied" && namesTheFileNow(p) &&
                       find(p, "AAAA")->qnhHpa == double(qnh);
            },
            60);
        QVERIFY2(s, qPrintable(joined(host_.logLines())));
    }
    stopReader();
    QVERIFY(reads > 10);
    QCOMPARE(broken.load(), 0);
    QVERIFY(!QFileInfo::exists(leftover));
    QCOMPARE(QDir(root_->filePath("Output"))
                 .entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{"Nimbulator status.txt"});
}

// The status is written on a thread of the plugin's own: X-Plane's main
// thread (this one, which runs the frames) writes no byte of it.
void TestStatus::writtenOffTheMainThread() {
    std::vector<std::pair<std::string, float>> airports;
    std::string text;
    for (int i = 0; i < 3000; ++i) {
        airports.emplace_back(fakexp::airportId(i), 100);
        text += fakexp::airportId(i) + " " + stamp(10) + " 24012KT 9999 FEW030 05/01 Q1012\n";
    }
    host_.setAirports(airports);
    // The bytes this thread has written so far (wchar of /proc/thread-self/io).
    const auto writtenHere = [] {
        std::ifstream io("/proc/thread-self/io");
        std::string key;
        long long value = -1;
        while (io >> key >> value) {
            if (key == "wchar:") {
                return value;
            }
        }
        return -1LL;
    };
    const long long start = writtenHere();
    write(text);
    const long long before = writtenHere();
    QVERIFY(start >= 0);
    QVERIFY(before - start >= static_cast<long long>(text.size())); // what it counts
    startPlugin();
    const std::optional<PluginStatus> s = runUntilOutcome("applied", 30);
    const long long after = writtenHere();
    QVERIFY(s);
    QVERIFY(QFileInfo(QString::fromStdString(statusPath())).size() > 200000);
    QVERIFY2(after - before < 10000, qPrintable(QString::number(after - before)));
}

// With nothing else to say, the status is rewritten at least every two
// minutes with the time of the plugin's last look, and not more often.
void TestStatus::lookedRefreshed() {
    write("EDDF " + stamp(10) + " 24012KT 9999 FEW030 05/01 Q1012\n");
    startPlugin();
    QVERIFY(runUntilOutcome("applied"));
    host_.setAircraft(-89, 0); // no airport near: nothing to read back
    const auto written = [&] {
        struct stat st {};
        ::stat(statusPath().c_str(), &st);
        return std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    };
    host_.runFor(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const std::int64_t first = written();
    host_.setFrameWallTime(std::chrono::microseconds(0));
    host_.runFor(100, 0.1);
    host_.setFrameWallTime(std::chrono::microseconds(1000));
    host_.runFor(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    QCOMPARE(written(), first);
    host_.setFrameWallTime(std::chrono::microseconds(0));
    host_.runFor(25, 0.1);
    host_.setFrameWallTime(std::chrono::microseconds(1000));
    const std::optional<PluginStatus> s =
        runUntilStatus([&](const PluginStatus&) { return written() != first; });
    QVERIFY(s);
    QVERIFY(s->lookedUtc);
    QVERIFY(std::abs(*s->lookedUtc - std::int64_t(std::time(nullptr))) <= 10);
    QVERIFY(nimb::xplane::lookedLately(*s, std::time(nullptr)));
}

// The schedule of reading X-Plane's weather back: nothing before X-Plane
// has recalculated after the records were set, then the 8 airports nearest
// the aircraft within 100 NM, each about once a minute.
void TestStatus::readBackSchedule() {
    write(airportsAroundTheAircraft());
    startPlugin();
    QVERIFY(runUntilApplied());
    const double applied = appliedAt_;
    const std::optional<PluginStatus> waiting = runUntilOutcome("applied");
    QVERIFY(waiting);
    QCOMPARE(find(*waiting, "NEAR")->xplaneWait, XPlaneWait::NotRecalculated);
    QCOMPARE(find(*waiting, "NEIR")->xplaneWait, XPlaneWait::NotNearest); // the ninth
    QCOMPARE(find(*waiting, "FARA")->xplaneWait, XPlaneWait::NotNearest);

    host_.setFrameWallTime(std::chrono::microseconds(0));
    host_.runFor(applied + 149 - host_.simTime(), 0.05);
    QVERIFY(host_.weatherReads().empty());
    host_.runFor(applied + 150 + 270 - host_.simTime(), 0.05);
    host_.setFrameWallTime(std::chrono::microseconds(1000));

    const std::map<std::string, std::vector<double>> reads = readsByAirport(host_.weatherReads());
    QStringList asked;
    for (const auto& [airport, times] : reads) {
        asked << QString::fromStdString(airport);
        // The first once X-Plane has recalculated; then about once a minute.
        QVERIFY(times.front() >= applied + 150 - 0.1);
        QVERIFY(times.front() < applied + 151);
        for (std::size_t i = 1; i < times.size(); ++i) {
            const double gap = times[i] - times[i - 1];
            QVERIFY2(gap >= 60 - 1e-6 && gap < 61,
                     qPrintable(QString("%1: %2 s").arg(asked.back()).arg(gap)));
        }
        QCOMPARE(times.size(), std::size_t(5));
    }
    QCOMPARE(asked.join(' '), QString("NEAR NEBR NECR NEDR NEER NEFR NEGR NEHR"));
    for (const fakexp::WeatherRead& r : host_.weatherReads()) {
        QCOMPARE(r.altitudeM, 110.0); // the airport's elevation and the wind's 10 m
    }
    const std::optional<PluginStatus> s = runUntilStatus(
        [](const PluginStatus& p) { return find(p, "NEHR") && find(p, "NEHR")->xplane; }, 20);
    QVERIFY(s);
    QVERIFY(!find(*s, "NEIR")->xplane);
    QCOMPARE(find(*s, "NEIR")->xplaneWait, XPlaneWait::NotNearest);
    QCOMPARE(find(*s, "NEAR")->xplaneWait, XPlaneWait::None);
    QCOMPARE(find(*s, "NEAR")->xplaneDetailed, std::optional<bool>(true));
}

// A moved aircraft changes the airports asked; a changed file is not read
// back until X-Plane has recalculated after it, and nothing is asked while
// it is applied.
void TestStatus::readBackMovedAircraft() {
    const std::string text = airportsAroundTheAircraft();
    write(text);
    startPlugin();
    QVERIFY(runUntilApplied());
    host_.setFrameWallTime(std::chrono::microseconds(0));
    host_.runFor(appliedAt_ + 160 - host_.simTime(), 0.05);
    QVERIFY(!host_.weatherReads().empty());

    host_.setAircraft(50.05, 12.7); // next to FARB alone
    host_.takeWeatherReads();
    host_.runFor(11, 0.05); // the airports are chosen again within 10 s
    host_.takeWeatherReads();
    host_.runFor(120, 0.05);
    const auto reads = readsByAirport(host_.takeWeatherReads());
    QCOMPARE(reads.size(), std::size_t(1));
    QCOMPARE(reads.begin()->first, std::string("FARB"));
    QCOMPARE(reads.begin()->second.size(), std::size_t(2));

    // A changed file: the records set again, nothing asked for 150 s after.
    host_.setFrameWallTime(std::chrono::microseconds(1000));
    write(text + "EDDF " + stamp(5) + " 24012KT 9999 FEW030 05/01 Q1012\n");
    QVERIFY(runUntilApplied());
    const double applied = appliedAt_;
    host_.setFrameWallTime(std::chrono::microseconds(0));
    for (const fakexp::WeatherRead& r : host_.takeWeatherReads()) {
        QVERIFY(r.simTime < applied); // before the file was applied: none while it is
    }
    host_.runFor(applied + 149 - host_.simTime(), 0.05);
    QVERIFY(host_.weatherReads().empty());
    host_.runFor(5, 0.05);
    QCOMPARE(host_.weatherReads().size(), std::size_t(1));
    host_.setFrameWallTime(std::chrono::microseconds(1000));
}

void TestStatus::readBackNever_data() {
    QTest::addColumn<QString>("without");
    QTest::newRow("the aircraft's datarefs") << "datarefs";
    QTest::newRow("XPLMGetWeatherAtLocation") << "function";
    QTest::newRow("an airport within 100 NM") << "range";
}

// Without a way to know where the aircraft is, or to ask, nothing is asked;
// and nothing is said to be waiting for it.
void TestStatus::readBackNever() {
    QFETCH(QString, without);
    write(airportsAroundTheAircraft());
    if (without == "datarefs") {
        host_.setDatarefs(false);
    } else if (without == "function") {
        host_.setWeatherReading(false);
    } else {
        host_.setAircraft(40, 8);
    }
    startPlugin();
    QVERIFY(runUntilApplied());
    host_.setFrameWallTime(std::chrono::microseconds(0));
    host_.runFor(300, 0.1);
    host_.setFrameWallTime(std::chrono::microseconds(1000));
    QVERIFY(host_.weatherReads().empty());
    const std::optional<PluginStatus> s = runUntilOutcome("applied");
    QVERIFY(s);
    const XPlaneWait wait = without == "range" ? XPlaneWait::NotNearest : XPlaneWait::None;
    for (const StationStatus& station : s->stations) {
        QCOMPARE(station.xplaneWait, wait);
    }
}

// End to end: the plugin's status read back as the program reads it, what
// X-Plane shows beside the report, and the match marks; X-Plane's own
// blending (here, a QNH 4 hPa off and the wind 10 degrees round) marked,
// never changed.
void TestStatus::readAndMarked() {
    write(airportsAroundTheAircraft());
    host_.alterWeather("NEBR", [](XPLMWeatherInfo_t& w) {
        w.pressure_sl += 400;
        w.wind_dir_alt += 10;
    });
    startPlugin();
    QVERIFY(runUntilApplied());
    host_.setFrameWallTime(std::chrono::microseconds(0));
    host_.runFor(appliedAt_ + 160 - host_.simTime(), 0.05);
    host_.setFrameWallTime(std::chrono::microseconds(1000));
    host_.runFor(16);
    const std::optional<PluginStatus> s = runUntilStatus(
        [](const PluginStatus& p) {
            return find(p, "NEBR") && find(p, "NEBR")->xplane && find(p, "NEAR")->xplane;
        },
        20);
    QVERIFY(s);
    const StationStatus& near = *find(*s, "NEAR");
    QCOMPARE(near.xplane->qnhHpa, std::optional<double>(1000));
    QCOMPARE(near.xplane->windDirectionDeg, std::optional<int>(240));
    QVERIFY(std::abs(*near.xplane->windKt - 12) < 0.1);
    QCOMPARE(near.xplane->temperatureC, std::optional<double>(5));
    QCOMPARE(near.xplane->visibilityM, std::optional<double>(10000));
    QVERIFY(std::abs(near.xplane->readUtc - std::int64_t(std::time(nullptr))) < 60);
    QCOMPARE(nimb::xplane::matchesOf(near).overall(), Match::Yes);

    const StationStatus& altered = *find(*s, "NEBR");
    QCOMPARE(altered.xplane->qnhHpa, std::optional<double>(1005));
    const nimb::xplane::Matches m = nimb::xplane::matchesOf(altered);
    QCOMPARE(m.qnh, Match::No);
    QCOMPARE(altered.xplane->windDirectionDeg, std::optional<int>(250));
    QCOMPARE(m.wind, Match::Yes);
    QCOMPARE(m.overall(), Match::No);
    // The record X-Plane holds is still the report's.
    std::vector<fakexp::WeatherCall> sets;
    for (const fakexp::WeatherCall& c : host_.weatherCalls()) {
        if (c.kind == fakexp::WeatherCall::Set && c.airport == "NEBR") {
            sets.push_back(c);
        }
    }
    QCOMPARE(sets.size(), std::size_t(1));
}

QTEST_APPLESS_MAIN(TestStatus)
#include "tst_status.moc"
