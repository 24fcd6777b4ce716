// The built plugin (Nimbulator.xpl) in the fake X-Plane of host.h: what it
// hands X-Plane for real report lines, which reports it keeps and skips
// (against the clock, or as historical weather), how it brackets its
// weather calls and spaces its updates, when X-Plane is to use them at
// once, when it reads METAR.rwx again, the reload command, the program's
// settings, Disable, an X-Plane too old for it, and files it cannot use. After every test the
// host's rule checks (main thread only, weather calls only where X-Plane allows them, Begin and End
// in one callback, ...) must have found nothing.
#include "fields.h"
#include "pluginfixture.h"
#include "xplane/pluginlog.h"
#include "xplane/pluginsettings.h"

#include <QtTest>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using fakexp::airportId;
using fakexp::Host;
using fakexp::stamp;
using fakexp::WeatherCall;
using nimb::xplane::AppliedLine;

namespace {

int dayUtc(std::time_t t) {
    std::tm utc{};
    gmtime_r(&t, &utc);
    return utc.tm_mday;
}

int todayUtc() {
    return dayUtc(std::time(nullptr));
}

// A report of station made minutesAgo minutes ago: "EDDF 181650Z " + rest.
std::string report(const std::string& station, int minutesAgo, const std::string& rest) {
    return station + " " + stamp(minutesAgo) + " " + rest + "\n";
}

std::string plainReport(const std::string& station, int qnh, int minutesAgo = 10) {
    return report(station, minutesAgo,
                  "24012KT 9999 FEW030 05/01 Q" + std::to_string(qnh) + " NOSIG");
}

double valueOf(const std::vector<unsigned char>& record, const char* name) {
    return fields::value(record.data(), *fields::find(name));
}

std::vector<WeatherCall> ofKind(const std::vector<WeatherCall>& calls, WeatherCall::Kind kind) {
    std::vector<WeatherCall> found;
    std::copy_if(calls.begin(), calls.end(), std::back_inserter(found),
                 [kind](const WeatherCall& c) { return c.kind == kind; });
    return found;
}

int countIf(const std::vector<std::string>& lines, const char* part) {
    return static_cast<int>(std::count_if(lines.begin(), lines.end(), [part](const std::string& l) {
        return l.find(part) != std::string::npos;
    }));
}

// The isIncremental/updateImmediately flags of every End, as "01 11 10".
QString endFlags(const std::vector<WeatherCall>& calls) {
    QStringList flags;
    for (const WeatherCall& c : ofKind(calls, WeatherCall::End)) {
        flags << QString("%1%2").arg(c.isIncremental).arg(c.updateImmediately);
    }
    return flags.join(' ');
}

} // namespace

class TestPlugin : public fakexp::PluginFixture {
    Q_OBJECT

    // METAR.rwx overwritten in place (the same inode).
    void rewriteInPlace(const std::string& text) {
        std::ofstream out(metarPath(), std::ios::binary | std::ios::in | std::ios::out);
        QVERIFY(out.is_open());
        out << text;
        QVERIFY(out.good());
        out.close();
        QCOMPARE(::truncate(metarPath().c_str(), static_cast<off_t>(text.size())), 0);
    }

    struct stat statOf() const {
        struct stat st {};
        ::stat(metarPath().c_str(), &st);
        return st;
    }

    // Which write of the file is there now, as the plugin's line names it.
    nimb::xplane::FileVersion versionNow() const {
        const struct stat st = statOf();
        return {std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
                std::uint64_t(st.st_ino)};
    }

    // The program's settings for the plugin: historical weather or not.
    void setHistorical(bool historical) {
        const std::string path =
            nimb::xplane::pluginSettingsPath(root_->path().toStdString() + "/");
        QVERIFY(QDir().mkpath(QFileInfo(QString::fromStdString(path)).path()));
        std::ofstream(path, std::ios::trunc) << nimb::xplane::formatPluginSettings({historical});
    }

    // The last of the plugin's lines about an applied file, read back.
    std::optional<AppliedLine> lastApplied() const {
        for (auto l = host_.logLines().rbegin(); l != host_.logLines().rend(); ++l) {
            if (l->find(" set from ") != std::string::npos) {
                return nimb::xplane::parseAppliedLine(*l);
            }
        }
        return std::nullopt;
    }

    void setModified(const timespec& when) {
        const timespec times[2] = {when, when};
        QCOMPARE(::utimensat(AT_FDCWD, metarPath().c_str(), times, 0), 0);
    }

    // n airports 100 m high, each with a plain report of its own QNH, and
    // records that cost 300 us each, so that a file takes several slices;
    // the reports' text.
    std::string slowAirports(int n) {
        std::vector<std::pair<std::string, float>> airports;
        std::string text;
        for (int i = 0; i < n; ++i) {
            airports.emplace_back(airportId(i), 100);
            text += plainReport(airportId(i), 1000 + i);
        }
        host_.setAirports(airports);
        host_.setCosts(std::chrono::microseconds(0), std::chrono::microseconds(300));
        return text;
    }

    const std::vector<unsigned char>* recordOf(const std::string& airport) const {
        const auto at = host_.records().find(airport);
        return at == host_.records().end() ? nullptr : &at->second;
    }

  private slots:
    void init();
    void cleanup();

    void startAndEnable();
    void records_data();
    void records();
    void newestReportPerStation();
    void skippedAndCounted();
    void bracketing();
    void schedule();
    void changedFileApplied_data();
    void changedFileApplied();
    void unchangedFileNotApplied();
    void reloadCommand();
    void disableErases_data();
    void disableErases();
    void olderXPlane_data();
    void olderXPlane();
    void unusableFiles_data();
    void unusableFiles();
    void fileGoingBadRemovesTheRecords();
    void oldFile_data();
    void oldFile();
    void reportAges_data();
    void reportAges();
    void historicalSettingAlone();
    void vanishedFile();
    void changedFileIsIncremental();
    void containedIds();
    void fifoAndReload();
    void hugeLine();
    void staleFile();
    void loadedAgain();
};

void TestPlugin::init() {
    loadPlugin();
}

void TestPlugin::cleanup() {
    unloadPlugin();
}

void TestPlugin::startAndEnable() {
    startPlugin();
    QCOMPARE(host_.pluginName(), std::string("Nimbulator"));
    QCOMPARE(host_.pluginSignature(), std::string("org.example.nimbulator"));
    QVERIFY(!host_.pluginDescription().empty());
    QVERIFY(host_.pluginDescription().find('\n') == std::string::npos);
    QCOMPARE(host_.commandsCreated(),
             std::vector<std::string>{"nimbulator/reload_weather (Read METAR.rwx again now)"});
    std::vector<std::string> asked = host_.symbolsAskedFor();
    std::sort(asked.begin(), asked.end());
    QCOMPARE(asked,
             (std::vector<std::string>{"XPLMBeginWeatherUpdate", "XPLMEndWeatherUpdate",
                                       "XPLMEraseWeatherAtAirport", "XPLMGetWeatherAtLocation",
                                       "XPLMSetWeatherAtAirport"}));
    QCOMPARE(host_.scheduledLoops(), 1);
    QVERIFY(host_.weatherCalls().empty());
}

void TestPlugin::records_data() {
    QTest::addColumn<QString>("line"); // {t}: ten minutes ago
    QTest::addColumn<QString>("expected");

    QTest::newRow("ICAO report")
        << "EDDF {t} 24012G25KT 210V270 9999 -RA FEW030 BKN045CB 05/01 Q1012 NOSIG"
        << "pressure_alt 101200; pressure_sl 101200; temperature_alt 5; dewpoint_alt 1; "
           "visibility 10000; precip_rate 0.25; wind[0].alt_msl 121; wind[0].direction 240; "
           "wind[0].speed 6.173328; wind[0].gust_speed 12.8611; wind[0].shear 60; "
           "cloud[0].cloud_type 2; cloud[0].coverage 0.1875; cloud[0].alt_base 1025.4; "
           "cloud[1].cloud_type 3; cloud[1].coverage 0.75; cloud[1].alt_base 1482.6; "
           "cloud[1].alt_top 10482.6; cloud[2].coverage 0; max_altitude_msl_ft 34391.7; "
           "radius_nm 30; temp_layers[0] -300; dewp_layers[12] -300; troposphere_alt 0; "
           "wind[1].speed -1; wind[12].speed -1";
    QTest::newRow("US report with remarks")
        << "KJFK {t} 31015KT 10SM FEW250 M02/M08 A3012 RMK AO2 SLP201 T10221083"
        << "pressure_alt 102000; temperature_alt -2; dewpoint_alt -8; visibility 16093; "
           "wind[0].alt_msl 14; wind[0].speed 7.71666; wind[0].direction 310; "
           "cloud[0].alt_base 7624; cloud[0].cloud_type 2; max_altitude_msl_ft 28293.96";
    QTest::newRow("CAVOK, variable wind")
        << "EDDM {t} VRB02KT CAVOK 12/M03 Q1025"
        << "visibility 10000; wind[0].direction 0; wind[0].shear 360; wind[0].speed 1.028888; "
           "cloud[0].coverage 0; temperature_alt 12; dewpoint_alt -3";
    QTest::newRow("METAR prefix, no temperature group, P6SM")
        << "METAR KJFK {t} 00000KT P6SM BKN008 OVC015 A2992"
        << "pressure_alt 101320; temperature_alt -300; dewpoint_alt -300; visibility 10000; "
           "wind[0].speed 0; cloud[0].alt_base 247.84; cloud[0].coverage 0.75; "
           "cloud[0].cloud_type 1; cloud[1].alt_base 461.2; cloud[1].coverage 1";
    QTest::newRow("fog, vertical visibility")
        << "EGLL {t} 00000KT 0100 FG VV001 08/08 Q1030"
        << "visibility 100; precip_rate 0; cloud[0].alt_base 55.48; cloud[0].coverage 1; "
           "cloud[0].cloud_type 1; cloud[1].coverage 0";
    QTest::newRow("SPECI, thunderstorm in heavy rain")
        << "SPECI LOWW {t} 27020G35KT 3000 +TSRA SCT030CB 18/16 Q1008"
        << "precip_rate 0.9; visibility 3000; wind[0].gust_speed 18.00554; "
           "cloud[0].cloud_type 3; cloud[0].alt_base 1097.4";
}

void TestPlugin::records() {
    QFETCH(QString, line);
    QFETCH(QString, expected);
    write(line.replace("{t}", QString::fromStdString(stamp(10))).toStdString() + "\n");
    startPlugin();
    QVERIFY(runUntilApplied());

    const std::vector<WeatherCall> sets = ofKind(host_.weatherCalls(), WeatherCall::Set);
    QCOMPARE(sets.size(), std::size_t(1));
    const int word = line.startsWith("METAR ") || line.startsWith("SPECI ") ? 1 : 0;
    const std::string station = line.section(' ', word, word).toStdString();
    QCOMPARE(sets[0].airport, station);
    const std::vector<unsigned char>& bytes = sets[0].record;
    QCOMPARE(bytes.size(), std::size_t(fields::kRecordBytes));
    QCOMPARE(valueOf(bytes, "structSize"), 548.0);
    const std::vector<std::string> wrong = fields::mismatches(bytes.data(), expected.toStdString());
    QVERIFY2(wrong.empty(), qPrintable(joined(wrong)));
    // Made ten minutes ago, to the minute.
    const double age = valueOf(bytes, "age");
    QVERIFY2(age >= 600 && age < 670, qPrintable(QString::number(age)));
    QVERIFY(recordOf(station));
}

void TestPlugin::newestReportPerStation() {
    // A date line (of today: the reports below it are of its date) is no report.
    char dateLine[32];
    const std::time_t t = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&t, &utc);
    std::strftime(dateLine, sizeof dateLine, "%Y/%m/%d 00:00\n", &utc);
    std::string text = dateLine + plainReport("EDDF", 1010, 90) + plainReport("EDDF", 1012, 30) +
                       plainReport("EDDF", 1011, 60) + "\n" + plainReport("EDDM", 1020, 20) +
                       plainReport("EDDM", 1021, 20) + plainReport("KJFK", 1030, 15) + "KJFK NIL\n";
    // A day later than today's is the month before: older than any of today.
    if (todayUtc() < 31) {
        text += "EDDM " + std::to_string(todayUtc() + 1) + "0100Z 24012KT 9999 Q1029\n";
    }
    write(text);
    startPlugin();
    QVERIFY(runUntilApplied());

    const std::vector<WeatherCall> sets = ofKind(host_.weatherCalls(), WeatherCall::Set);
    QCOMPARE(sets.size(), std::size_t(3));
    QVERIFY(recordOf("EDDF") && recordOf("EDDM") && recordOf("KJFK"));
    QCOMPARE(valueOf(*recordOf("EDDF"), "pressure_alt"), 101200.0); // the latest
    QCOMPARE(valueOf(*recordOf("EDDM"), "pressure_alt"), 102100.0); // the later line of a tie
    QCOMPARE(valueOf(*recordOf("KJFK"), "pressure_alt"), 103000.0); // NIL is no report
}

void TestPlugin::skippedAndCounted() {
    // XEDDS holds "EDDS": X-Plane's fragment search would find it for EDDS.
    host_.setAirports({{"EDDF", 111}, {"EDDM", 453}, {"XEDDS", 10}});
    write(plainReport("EDDF", 1012) +
          report("EDDM", 60, "24012KT 9999 FEW030 05/01 Q1019") + // older, with QNH
          report("EDDM", 10, "24012KT 9999 FEW030 05/01") +       // the newest: no QNH
          plainReport("LOWW", 1010) +                             // unknown
          plainReport("EDDS", 1011) +                             // only a fragment
          report("ZZZZ", 10, "24012KT 9999 FEW030 05/01"));       // both: no QNH first
    startPlugin();
    QVERIFY(runUntilApplied());

    const std::vector<WeatherCall> sets = ofKind(host_.weatherCalls(), WeatherCall::Set);
    QCOMPARE(sets.size(), std::size_t(1));
    QCOMPARE(sets[0].airport, std::string("EDDF"));
    const std::optional<AppliedLine> line = lastApplied();
    QVERIFY2(line, qPrintable(joined(host_.logLines())));
    AppliedLine expected;
    expected.airports = 1;
    expected.path = metarPath();
    expected.file = versionNow();
    expected.immediately = true;
    expected.withoutQnh = 2;
    expected.unknown = 2;
    QVERIFY2(*line == expected, qPrintable(joined(host_.logLines())));
    // X-Plane's airports are walked once, each asked about once.
    QCOMPARE(host_.callCounts()["XPLMGetNavAidInfo"], 3);
    QCOMPARE(host_.callCounts()["XPLMFindNavAid"], 0);

    // Not again for a changed file, after Disable and Enable, or for a reload.
    write(plainReport("EDDF", 1013) + plainReport("LOWW", 1010) + plainReport("EDDS", 1011));
    QVERIFY(runUntilApplied());
    disablePlugin();
    QCOMPARE(host_.enable(), 1);
    enabled_ = true;
    QVERIFY(runUntilApplied());
    host_.runCommand("nimbulator/reload_weather");
    QVERIFY(runUntilApplied());
    QCOMPARE(host_.callCounts()["XPLMGetNavAidInfo"], 3);
    QCOMPARE(valueOf(*recordOf("EDDF"), "pressure_alt"), 101300.0);
}

void TestPlugin::bracketing() {
    const std::string text = slowAirports(20);
    write(text);
    startPlugin();

    const auto checkPairs = [](const std::vector<WeatherCall>& calls) {
        // Begin, Sets, End, in one frame each; no Set outside a pair.
        bool open = false;
        long frame = -1;
        for (const WeatherCall& c : calls) {
            QVERIFY(!c.inDisable);
            switch (c.kind) {
            case WeatherCall::Begin:
                QVERIFY(!open);
                open = true;
                frame = c.frame;
                break;
            case WeatherCall::Set:
                QVERIFY(open);
                QCOMPARE(c.frame, frame);
                break;
            case WeatherCall::End:
                QVERIFY(open);
                QCOMPARE(c.frame, frame);
                open = false;
                break;
            case WeatherCall::Erase:
                QFAIL("an erase while applying");
            }
        }
        QVERIFY(!open);
    };

    // The first file after Enable: at once at its end.
    QVERIFY(runUntilApplied());
    std::vector<WeatherCall> calls = host_.takeWeatherCalls();
    checkPairs(calls);
    QCOMPARE(ofKind(calls, WeatherCall::Set).size(), std::size_t(20));
    const QString first = endFlags(calls);
    QVERIFY2(first.count(' ') >= 2, qPrintable(first)); // three slices or more
    QVERIFY2(QRegularExpression("^00( 10)* 11$").match(first).hasMatch(), qPrintable(first));
    QVERIFY(lastApplied() && lastApplied()->immediately);

    write(text + plainReport("EDDF", 1012));
    QVERIFY(runUntilApplied());
    calls = host_.takeWeatherCalls();
    checkPairs(calls);
    // A changed file: incremental throughout, so that X-Plane keeps every
    // record meanwhile, and blended in by X-Plane over its next minutes.
    const QString changed = endFlags(calls);
    QVERIFY2(QRegularExpression("^10( 10)+$").match(changed).hasMatch(), qPrintable(changed));
    QVERIFY(lastApplied() && !lastApplied()->immediately);
    QCOMPARE(countIf(host_.logLines(), ", taking effect over X-Plane's next minutes ("), 1);

    // A reload, Nimbulator's after each update: an ordinary update too, no
    // jump of the weather.
    host_.runCommand("nimbulator/reload_weather");
    QVERIFY(runUntilApplied());
    calls = host_.takeWeatherCalls();
    checkPairs(calls);
    const QString reloaded = endFlags(calls);
    QVERIFY2(QRegularExpression("^10( 10)+$").match(reloaded).hasMatch(), qPrintable(reloaded));
    QVERIFY(lastApplied() && !lastApplied()->immediately);

    // A reload while the first file after Enable is applied: the file that
    // ends it is still used at once.
    disablePlugin();
    QCOMPARE(host_.enable(), 1);
    enabled_ = true;
    host_.takeWeatherCalls();
    QVERIFY(host_.runUntil([&] { return !host_.weatherCalls().empty(); }, kWithin));
    host_.runCommand("nimbulator/reload_weather");
    QVERIFY(runUntilApplied());
    const QString interrupted = endFlags(host_.takeWeatherCalls());
    QVERIFY2(QRegularExpression("^00( 10)* 11$").match(interrupted).hasMatch(),
             qPrintable(interrupted));
    QVERIFY(lastApplied() && lastApplied()->immediately);
}

// While a file is applied, one weather update (Begin, its records, End)
// every quarter of a second at most, each in one frame, and no call of the
// plugin in the frames between; a reload in the middle keeps the spacing.
void TestPlugin::schedule() {
    const std::string text = slowAirports(40); // about five records an update
    write(text);
    startPlugin();
    QVERIFY(runUntilApplied());
    const double frame = 1.0 / 60;
    for (const bool reload : {false, true}) {
        write(reload ? text + plainReport("EDDF", 1012) : text.substr(0, text.size() / 2));
        host_.clearTimings();
        host_.takeWeatherCalls();
        const int before = appliedCount();
        bool reloaded = !reload;
        QVERIFY(host_.runUntil(
            [&] {
                if (!reloaded && ofKind(host_.weatherCalls(), WeatherCall::Begin).size() == 3) {
                    host_.runCommand("nimbulator/reload_weather");
                    reloaded = true;
                }
                return appliedCount() > before;
            },
            30, frame));
        const std::vector<WeatherCall> calls = host_.takeWeatherCalls();
        const std::vector<WeatherCall> begins = ofKind(calls, WeatherCall::Begin);
        QVERIFY2(begins.size() >= 5, qPrintable(endFlags(calls)));
        for (std::size_t i = 1; i < begins.size(); ++i) {
            const double gap = begins[i].simTime - begins[i - 1].simTime;
            QVERIFY2(gap >= 0.25 - 1e-6,
                     qPrintable(QString("update %1 came %2 s after the last").arg(i).arg(gap)));
        }
        if (!reload) {
            // Called in the frames of its updates only, from the first to the last.
            for (const fakexp::CallbackTiming& t : host_.timings()) {
                if (t.frame < begins.front().frame || t.frame > begins.back().frame) {
                    continue;
                }
                QVERIFY2(t.weatherCalls > 0, qPrintable(QString("a call in frame %1 without an "
                                                                "update")
                                                            .arg(t.frame)));
            }
        }
    }
}

void TestPlugin::changedFileApplied_data() {
    QTest::addColumn<QString>("change");
    QTest::newRow("written anew") << "anew";
    QTest::newRow("same size and times, another inode") << "inode";
    QTest::newRow("in place, same size") << "same size";
    QTest::newRow("in place, same size, modification time set back") << "time set back";
    QTest::newRow("in place, another size, modification time set back") << "size";
}

void TestPlugin::changedFileApplied() {
    QFETCH(QString, change);
    write(plainReport("EDDF", 1012));
    startPlugin();
    QVERIFY(runUntilApplied());
    host_.runFor(2); // the file is then seen again at some point of the next interval
    const struct stat before = statOf();

    if (change == "anew") {
        write(plainReport("EDDF", 1013) + plainReport("EDDM", 1020));
    } else if (change == "inode") {
        const std::string copy = metarPath() + ".copy";
        write(plainReport("EDDF", 1013), copy);
        const timespec times[2] = {before.st_atim, before.st_mtim};
        QCOMPARE(::utimensat(AT_FDCWD, copy.c_str(), times, 0), 0);
        QCOMPARE(std::rename(copy.c_str(), metarPath().c_str()), 0);
    } else {
        rewriteInPlace(change == "size" ? plainReport("EDDF", 1013) + plainReport("EDDM", 1020)
                                        : plainReport("EDDF", 1013));
        if (change != "same size") {
            setModified(before.st_mtim);
        }
    }
    const struct stat after = statOf();
    QCOMPARE(after.st_mtim.tv_nsec == before.st_mtim.tv_nsec &&
                 after.st_mtim.tv_sec == before.st_mtim.tv_sec,
             change != "anew" && change != "same size");

    host_.takeWeatherCalls();
    QVERIFY2(runUntilApplied(kWithin), "not applied within 10 simulated seconds");
    QCOMPARE(valueOf(*recordOf("EDDF"), "pressure_alt"), 101300.0);
}

void TestPlugin::unchangedFileNotApplied() {
    write(plainReport("EDDF", 1012));
    startPlugin();
    QVERIFY(runUntilApplied());
    host_.takeWeatherCalls();
    host_.runFor(120);
    QVERIFY(host_.weatherCalls().empty());
    QCOMPARE(appliedCount(), 1);
}

void TestPlugin::reloadCommand() {
    write(plainReport("EDDF", 1012) + plainReport("EDDM", 1020));
    startPlugin();
    QVERIFY(runUntilApplied());
    host_.takeWeatherCalls();

    // The handler itself makes no weather call (the host checks); the next frame does.
    host_.runCommand("nimbulator/reload_weather");
    QVERIFY(host_.weatherCalls().empty());
    QVERIFY(runUntilApplied(1));
    const std::vector<WeatherCall> calls = host_.takeWeatherCalls();
    QCOMPARE(ofKind(calls, WeatherCall::Set).size(), std::size_t(2));
    QCOMPARE(endFlags(calls), QString("10"));
    QVERIFY(lastApplied() && !lastApplied()->immediately);

    // Disabled, the command does nothing.
    disablePlugin();
    host_.takeWeatherCalls();
    host_.runCommand("nimbulator/reload_weather");
    host_.runFor(10);
    QVERIFY(host_.weatherCalls().empty());
}

void TestPlugin::disableErases_data() {
    QTest::addColumn<QString>("when");
    QTest::newRow("after applying") << "after";
    QTest::newRow("in the middle of applying") << "middle";
    QTest::newRow("before anything was set") << "before";
}

void TestPlugin::disableErases() {
    QFETCH(QString, when);
    const std::string text = slowAirports(30);
    if (when != "before") {
        write(text);
    }
    startPlugin();
    if (when == "after") {
        QVERIFY(runUntilApplied());
        QCOMPARE(host_.records().size(), std::size_t(30));
    } else if (when == "middle") {
        QVERIFY(host_.runUntil([&] { return !host_.records().empty(); }, kWithin));
        QVERIFY(host_.records().size() < 30);
    } else {
        host_.runFor(10);
    }
    host_.takeWeatherCalls();

    disablePlugin();
    std::vector<WeatherCall> calls = host_.takeWeatherCalls();
    QVERIFY(host_.records().empty());
    if (when == "before") {
        QVERIFY(calls.empty());
    } else {
        QCOMPARE(calls.size(), std::size_t(2));
        QCOMPARE(calls[0].kind, WeatherCall::Begin);
        QCOMPARE(calls[1].kind, WeatherCall::End);
        QCOMPARE(endFlags(calls), QString("00"));
        QVERIFY(calls[0].inDisable && calls[1].inDisable);
    }
    QCOMPARE(host_.scheduledLoops(), 0);
    host_.runFor(30);
    QVERIFY(host_.weatherCalls().empty());

    // Enabled again, the file is applied as the first one.
    write(text);
    QCOMPARE(host_.enable(), 1);
    enabled_ = true;
    QVERIFY(runUntilApplied());
    calls = host_.takeWeatherCalls();
    QVERIFY2(QRegularExpression("^00( 10)* 11$").match(endFlags(calls)).hasMatch(),
             qPrintable(endFlags(calls)));
    QCOMPARE(host_.records().size(), std::size_t(30));
}

void TestPlugin::olderXPlane_data() {
    QTest::addColumn<int>("xplm");
    QTest::addColumn<bool>("weatherFunctions");
    QTest::newRow("XPLM 410 (X-Plane 12.1), even if the functions were there") << 410 << true;
    QTest::newRow("XPLM 420 without the weather functions") << 420 << false;
}

void TestPlugin::olderXPlane() {
    QFETCH(int, xplm);
    QFETCH(bool, weatherFunctions);
    host_.setVersions(12100, xplm);
    host_.setWeatherFunctions(weatherFunctions);
    write(plainReport("EDDF", 1012));
    startPlugin();
    host_.runFor(30);

    QVERIFY(host_.weatherCalls().empty());
    QCOMPARE(host_.logLines().size(), std::size_t(1));
    QVERIFY2(host_.logLines()[0].find("X-Plane 12.3 or newer is needed") != std::string::npos,
             host_.logLines()[0].c_str());
    QVERIFY(host_.commandsCreated().empty());
    QCOMPARE(host_.scheduledLoops(), 0);
    if (xplm < 420) { // nothing asked of X-Plane but its version and the log
        QCOMPARE(host_.callCounts(),
                 (std::map<std::string, int>{{"XPLMDebugString", 1}, {"XPLMGetVersions", 1}}));
    }
}

void TestPlugin::unusableFiles_data() {
    // "-": no file; "/": a folder; "|": a FIFO (without a writer, it would
    // hold a read that opened it for good); "@": a device
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("logged");
    QTest::newRow("missing") << QByteArray("-") << "is not there";
    QTest::newRow("a folder") << QByteArray("/") << "is a folder, not a file";
    QTest::newRow("a FIFO") << QByteArray("|") << "is a FIFO, not a file";
    QTest::newRow("a device") << QByteArray("@") << "is a device, not a file";
    QTest::newRow("empty") << QByteArray() << "holds no METAR report";
    static const char garbled[] = "\x00\xff\xfe\x01 EDDF\x00Q1012\n\x80\x81";
    QTest::newRow("garbled bytes")
        << QByteArray(garbled, sizeof garbled - 1) << "holds no METAR report";
    QTest::newRow("text of another kind")
        << QByteArray("<html><body>404 Not Found</body></html>\n") << "holds no METAR report";
    QTest::newRow("date lines only")
        << QByteArray("2026/12/18 16:50\n2026/12/18 16:53\n\n") << "holds no METAR report";
    QTest::newRow("missing reports only")
        << QByteArray("EDDF NIL\nKJFK 181651Z NIL\n") << "holds no METAR report";
}

void TestPlugin::unusableFiles() {
    QFETCH(QByteArray, content);
    QFETCH(QString, logged);
    if (content == "/") {
        QVERIFY(QDir(root_->path()).mkdir("METAR.rwx"));
    } else if (content == "|") {
        QCOMPARE(::mkfifo(metarPath().c_str(), 0644), 0);
    } else if (content == "@") {
        QCOMPARE(::symlink("/dev/zero", metarPath().c_str()), 0);
    } else if (content != "-") {
        write(content.toStdString());
    }
    startPlugin();
    host_.runFor(30);
    QVERIFY(host_.weatherCalls().empty());
    // Said once, not every time the file is looked at.
    QCOMPARE(countIf(host_.logLines(), logged.toUtf8().constData()), 1);
    QCOMPARE(countIf(host_.logLines(), metarPath().c_str()), 2); // and where it looks

    // A good file then is applied.
    if (content == "/") {
        QVERIFY(QDir(root_->path()).rmdir("METAR.rwx"));
    } else if (content == "|" || content == "@") {
        QCOMPARE(::unlink(metarPath().c_str()), 0);
    }
    write(plainReport("EDDF", 1012));
    QVERIFY(runUntilApplied());
    QVERIFY(recordOf("EDDF"));
}

void TestPlugin::fileGoingBadRemovesTheRecords() {
    write(plainReport("EDDF", 1012));
    startPlugin();
    QVERIFY(runUntilApplied());
    host_.takeWeatherCalls();
    write("\x01\x02 nothing here\n");
    host_.runFor(20);
    const std::vector<WeatherCall> calls = host_.takeWeatherCalls();
    QCOMPARE(calls.size(), std::size_t(2));
    QCOMPARE(endFlags(calls), QString("00"));
    QVERIFY(host_.records().empty());
    QCOMPARE(countIf(host_.logLines(), "holds no METAR report"), 1);
    QCOMPARE(countIf(host_.logLines(), "; X-Plane's own weather is back at 1 airport"), 1);
}

void TestPlugin::oldFile_data() {
    QTest::addColumn<int>("minutesAgo"); // the file's time of change
    QTest::addColumn<bool>("appliedBefore");
    QTest::addColumn<QString>("logged");
    QTest::newRow("17 days, at start")
        << 17 * 24 * 60 + 30 << false
        << "METAR.rwx was last written 17 days ago; X-Plane keeps its own weather";
    QTest::newRow("3 hours 1 minute, after a current one")
        << 181 << true
        << "METAR.rwx was last written 3 hours ago; X-Plane's own weather is back at 2 airports";
}

// A file left from an earlier day: nothing of it applied, the records of
// the file before removed.
void TestPlugin::oldFile() {
    QFETCH(int, minutesAgo);
    QFETCH(bool, appliedBefore);
    QFETCH(QString, logged);
    const std::string text = plainReport("EDDF", 1012) + plainReport("EDDM", 1020);
    write(text);
    startPlugin();
    if (appliedBefore) {
        QVERIFY(runUntilApplied());
        QCOMPARE(host_.records().size(), std::size_t(2));
    }
    host_.takeWeatherCalls();
    const timespec old{std::time(nullptr) - minutesAgo * 60, 0};
    setModified(old);
    host_.runFor(10);
    const std::vector<WeatherCall> calls = host_.takeWeatherCalls();
    QVERIFY(ofKind(calls, WeatherCall::Set).empty());
    QCOMPARE(endFlags(calls), appliedBefore ? QString("00") : QString());
    QVERIFY(host_.records().empty());
    QVERIFY2(countIf(host_.logLines(), logged.toUtf8().constData()) == 1,
             qPrintable(joined(host_.logLines())));
    host_.runFor(30); // said once
    QVERIFY(host_.weatherCalls().empty());
    QCOMPARE(countIf(host_.logLines(), "was last written"), 1);
}

void TestPlugin::reportAges_data() {
    // Each report "STATION@MINUTES", made that many minutes ago.
    QTest::addColumn<QString>("reports");
    QTest::addColumn<bool>("historical");
    QTest::addColumn<QString>("applied"); // the stations that get a record
    QTest::addColumn<int>("tooOld");      // -1: nothing applied
    QTest::addColumn<QString>("logged");  // a line of Log.txt holds it; empty: not looked at
    const QString days16 = QString::number(16 * 24 * 60);
    const QString all = "EDDF@0 EDDM@179 EGLL@181 KJFK@" + days16;
    QTest::newRow("now") << "EDDF@0" << false << "EDDF" << 0 << "";
    QTest::newRow("2 h 59") << "EDDF@179" << false << "EDDF" << 0 << "";
    QTest::newRow("3 h 01") << "EDDF@181" << false << "" << -1
                            << "Nimbulator: METAR.rwx: newest report 3 hours old; X-Plane keeps "
                               "its own weather";
    QTest::newRow("16 days") << "EDDF@" + days16 << false << "" << -1
                             << "Nimbulator: METAR.rwx: newest report 16 days old; X-Plane keeps "
                                "its own weather";
    QTest::newRow("each of them") << all << false << "EDDF EDDM" << 2 << "";
    QTest::newRow("historical, 16 days") << "EDDF@" + days16 << true << "EDDF" << 0 << "";
    QTest::newRow("historical, each of them: against the newest")
        << all << true << "EDDF EDDM EGLL" << 1 << "";
    QTest::newRow("historical, 16 days and 6 h more")
        << "EDDF@" + days16 + " EDDM@" + QString::number(16 * 24 * 60 + 120) + " EGLL@" +
               QString::number(16 * 24 * 60 + 361)
        << true << "EDDF EDDM" << 1 << "";
    // One bad line dated after now is no reference: the others stay. (After
    // 22:30 UTC its day is tomorrow's, which places it a month back: too
    // old then.)
    const bool tomorrow = todayUtc() != dayUtc(std::time(nullptr) + 90 * 60);
    QTest::newRow("historical, one report dated after now")
        << "EDDF@10 EDDM@10 EGLL@-90" << true << "EDDF EDDM" << (tomorrow ? 1 : 0) << "";
}

// The reports' ages through the plugin: against now, a report is applied
// when it is at most 3 hours old, and a file holding nothing newer leaves
// X-Plane its own weather; as historical weather, against the file's newest
// report, each record aged from it.
void TestPlugin::reportAges() {
    QFETCH(QString, reports);
    QFETCH(bool, historical);
    QFETCH(QString, applied);
    QFETCH(int, tooOld);
    QFETCH(QString, logged);
    const std::time_t now = std::time(nullptr);
    std::string text;
    std::map<std::string, int> minutesOf;
    int newest = 1 << 30;
    for (const QString& r : reports.split(' ')) {
        const std::string station = r.section('@', 0, 0).toStdString();
        const int minutes = r.section('@', 1).toInt();
        minutesOf[station] = minutes;
        if (minutes >= -10) { // not dated after now (the rule allows ten minutes of skew)
            newest = std::min(newest, minutes);
        }
        text += report(station, minutes, "24012KT 9999 FEW030 05/01 Q1012");
    }
    write(text);
    if (historical) {
        setHistorical(true);
    }
    startPlugin();
    if (tooOld < 0) {
        host_.runFor(10);
        QVERIFY(host_.weatherCalls().empty());
        QCOMPARE(appliedCount(), 0);
    } else {
        QVERIFY(runUntilApplied());
    }
    QStringList set;
    for (const auto& [id, record] : host_.records()) {
        set << QString::fromStdString(id);
        // Its age: from now, or from the newest report of historical weather.
        const double age = valueOf(record, "age");
        const int minutes = minutesOf[id] - (historical ? newest : 0);
        QVERIFY2(age >= minutes * 60 - 60 && age <= minutes * 60 + 60,
                 qPrintable(QString("%1: age %2 s").arg(QString::fromStdString(id)).arg(age)));
    }
    QCOMPARE(set.join(' '), applied);
    if (!logged.isEmpty()) {
        QVERIFY2(countIf(host_.logLines(), logged.toUtf8().constData()) == 1,
                 qPrintable(joined(host_.logLines())));
    }
    if (tooOld >= 0) {
        const std::optional<AppliedLine> line = lastApplied();
        QVERIFY2(line, qPrintable(joined(host_.logLines())));
        QCOMPARE(line->tooOld, std::int64_t(tooOld));
        QCOMPARE(line->historicalOf.has_value(), historical);
        if (historical) {
            const std::int64_t made = (std::int64_t(now) - newest * 60) / 60 * 60;
            QVERIFY(*line->historicalOf == nimb::xplane::dayTimeOf(made));
        }
    }
}

// Historical weather turned on and off with the file unchanged: each change
// of the setting applies the file again, or removes what it set.
void TestPlugin::historicalSettingAlone() {
    write(plainReport("EDDF", 1012, 16 * 24 * 60));
    startPlugin();
    host_.runFor(10);
    QVERIFY(host_.records().empty());
    QCOMPARE(countIf(host_.logLines(), "newest report 16 days old; X-Plane keeps its own weather"),
             1);

    setHistorical(true);
    QVERIFY(runUntilApplied());
    QVERIFY(recordOf("EDDF"));
    QCOMPARE(countIf(host_.logLines(), ", historical weather of "), 1);

    setHistorical(false);
    QVERIFY(host_.runUntil([&] { return host_.records().empty(); }, kWithin));
    QCOMPARE(countIf(host_.logLines(),
                     "newest report 16 days old; X-Plane's own weather is back at 1 airport"),
             1);
    host_.runFor(30); // and that once
    QCOMPARE(countIf(host_.logLines(), "newest report 16 days old"), 2);
}

// METAR.rwx gone: at the next check every record goes at once; back, it is applied.
void TestPlugin::vanishedFile() {
    write(plainReport("EDDF", 1012) + plainReport("EDDM", 1020));
    startPlugin();
    QVERIFY(runUntilApplied());
    host_.takeWeatherCalls();
    QCOMPARE(std::remove(metarPath().c_str()), 0);
    QVERIFY(host_.runUntil([&] { return host_.records().empty(); }, 6));
    const std::vector<WeatherCall> calls = host_.takeWeatherCalls();
    QCOMPARE(calls.size(), std::size_t(2));
    QCOMPARE(calls[0].kind, WeatherCall::Begin);
    QCOMPARE(endFlags(calls), QString("00"));
    QVERIFY(!calls[0].inDisable);
    QVERIFY2(
        countIf(host_.logLines(),
                "Nimbulator: METAR.rwx is gone; X-Plane's own weather is back at 2 airports") == 1,
        qPrintable(joined(host_.logLines())));
    host_.runFor(30);
    QVERIFY(host_.weatherCalls().empty());

    write(plainReport("EDDF", 1012));
    QVERIFY(runUntilApplied());
    QVERIFY(recordOf("EDDF") && !recordOf("EDDM"));
}

// A changed file keeps every record in place while it is applied, and
// erases, one by one in the same slices, the airports it no longer holds.
void TestPlugin::changedFileIsIncremental() {
    slowAirports(40);
    std::string first, second;
    for (int i = 0; i < 40; ++i) {
        (i < 30 ? first : second) += plainReport(airportId(i), 1000 + i);
        if (i >= 10 && i < 30) {
            second += plainReport(airportId(i), 1000 + i);
        }
    }
    write(first);
    startPlugin();
    QVERIFY(runUntilApplied());
    QCOMPARE(host_.records().size(), std::size_t(30));
    host_.takeWeatherCalls();

    write(second);
    const int before = appliedCount();
    std::size_t fewest = host_.records().size();
    QVERIFY(host_.runUntil(
        [&] {
            fewest = std::min(fewest, host_.records().size());
            return appliedCount() > before;
        },
        kWithin));
    QCOMPARE(fewest, std::size_t(30));
    const std::vector<WeatherCall> calls = host_.takeWeatherCalls();
    QVERIFY2(QRegularExpression("^10( 10)+$").match(endFlags(calls)).hasMatch(),
             qPrintable(endFlags(calls)));
    std::vector<std::string> erased;
    bool open = false;
    for (const WeatherCall& c : calls) {
        open = c.kind == WeatherCall::Begin || (open && c.kind != WeatherCall::End);
        if (c.kind == WeatherCall::Erase) {
            QVERIFY(open);
            erased.push_back(c.airport);
        }
    }
    std::sort(erased.begin(), erased.end());
    std::vector<std::string> lost;
    for (int i = 0; i < 10; ++i) {
        lost.push_back(airportId(i));
    }
    QCOMPARE(erased, lost);
    QCOMPARE(host_.records().size(), std::size_t(30));
    QVERIFY(!recordOf(airportId(0)) && recordOf(airportId(39)));
    QCOMPARE(countIf(host_.logLines(), "; 10 no longer in the file erased)"), 1);
}

// X-Plane's database at its real size (38,000 airports, 30,000 other
// navaids), with airports whose IDs contain others' placed after them,
// where a fragment search would find them instead: every station gets its
// own airport's elevation.
void TestPlugin::containedIds() {
    std::vector<std::pair<std::string, float>> airports;
    const std::vector<std::pair<std::string, float>> mine = {
        {"EDDF", 111}, {"KJFK", 4}, {"LOWW", 183}, {"EGLL", 25}};
    for (const auto& a : mine) {
        airports.push_back(a);
    }
    for (int i = 0; i < 38000 - 12; ++i) {
        airports.emplace_back(airportId(i), 500);
    }
    for (const auto& [id, height] : mine) {
        airports.emplace_back(id + "1", 1500);
        airports.emplace_back("X" + id, 2500);
    }
    host_.setAirports(airports, 30000);
    std::string text;
    for (const auto& a : mine) {
        text += plainReport(a.first, 1012);
    }
    write(text);
    startPlugin();
    QVERIFY(host_.runUntil([&] { return appliedCount() > 0; }, kWithin, 1.0 / 60));
    for (const auto& [id, height] : mine) {
        QVERIFY2(recordOf(id), id.c_str());
        QCOMPARE(valueOf(*recordOf(id), "wind[0].alt_msl"), double(height + 10));
    }
    QCOMPARE(host_.records().size(), mine.size());
    QCOMPARE(host_.callCounts()["XPLMGetNavAidInfo"], 38000);
}

// The reload command reads the file as a check does: a FIFO is named, not
// opened, and Stop returns (a reading thread blocked in open() for a writer
// would keep it from returning for good).
void TestPlugin::fifoAndReload() {
    QCOMPARE(::mkfifo(metarPath().c_str(), 0644), 0);
    startPlugin();
    host_.runFor(10);
    host_.runCommand("nimbulator/reload_weather");
    host_.runFor(2);
    host_.runCommand("nimbulator/reload_weather");
    host_.runFor(2);
    QCOMPARE(countIf(host_.logLines(), " is a FIFO, not a file; X-Plane keeps its own weather"), 3);
    QVERIFY(host_.weatherCalls().empty());
    disablePlugin();
    host_.stop();
    started_ = false;
}

// A line of 50 MB between two reports: the reports are applied, and
// nothing of the line reaches X-Plane.
void TestPlugin::hugeLine() {
    std::string line = report("EDDM", 10, "24012KT 9999");
    line.pop_back();
    line.reserve((50u << 20) + 16);
    while (line.size() < (50u << 20)) {
        line += " RA";
    }
    write(plainReport("EDDF", 1012) + line + " Q1020\n" + plainReport("EGLL", 1030));
    startPlugin();
    QVERIFY(runUntilApplied());
    const std::vector<WeatherCall> sets = ofKind(host_.weatherCalls(), WeatherCall::Set);
    QCOMPARE(sets.size(), std::size_t(2));
    QVERIFY(recordOf("EDDF") && recordOf("EGLL") && !recordOf("EDDM"));
}

// A file last written days ago is from an earlier day's flying: nothing of
// it is applied, and the log says how old it is.
void TestPlugin::staleFile() {
    write(plainReport("EDDF", 1012));
    timespec old{};
    ::clock_gettime(CLOCK_REALTIME, &old);
    old.tv_sec -= 4 * 86400 + 60;
    setModified(old);
    startPlugin();
    host_.runFor(20);
    QVERIFY(host_.weatherCalls().empty());
    QCOMPARE(countIf(host_.logLines(),
                     "Nimbulator: METAR.rwx was last written 4 days ago; X-Plane keeps its own "
                     "weather"),
             1);

    // Written again, it is applied.
    write(plainReport("EDDF", 1013));
    QVERIFY(runUntilApplied());
    QCOMPARE(valueOf(*recordOf("EDDF"), "pressure_alt"), 101300.0);
}

// X-Plane's "reload plugins": stopped, unloaded, loaded and started again.
void TestPlugin::loadedAgain() {
    write(plainReport("EDDF", 1012));
    startPlugin();
    QVERIFY(runUntilApplied());
    disablePlugin();
    host_.stop();
    started_ = false;
    host_.unload();
    QVERIFY(host_.violations().empty());

    std::string error;
    QVERIFY2(host_.load(NIMB_TEST_PLUGIN, &error), error.c_str());
    startPlugin();
    QVERIFY(runUntilApplied());
    QCOMPARE(host_.callCounts()["XPLMGetNavAidInfo"], 10); // walked anew
    QVERIFY(recordOf("EDDF"));
}

QTEST_APPLESS_MAIN(TestPlugin)
#include "tst_plugin.moc"
