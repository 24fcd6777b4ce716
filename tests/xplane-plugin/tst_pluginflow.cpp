// The plugin's flow on its own, with a read function the test scripts and a
// clock of the test's own: a read that fails is logged once and the next
// check reads afresh; a read thrown away because the file changed under it
// is read again, silently; a verdict against the clock is taken again when
// the clock goes back; a status that cannot be written is logged once, and
// written once it can be.
#include "xplane-plugin/pluginflow.h"
#include "xplane/pluginlog.h"
#include "xplane/pluginstatus.h"

#include <QtTest>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <deque>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

using namespace nimb::xpplugin;

namespace {

class FakeXPlane : public WeatherHost, public NavDatabase, public FlowHost {
  public:
    std::vector<std::string> airports{"EDDF", "EDDM"};
    std::map<std::string, int> records; // airport -> times set
    std::set<std::string> held;         // what X-Plane holds after the last End
    std::set<std::string> pending;      // set since the last Begin
    std::map<std::string, float> qnhPa; // airport -> pressure_alt last set
    std::vector<std::string> lines;     // Log.txt
    bool open = false;

    int firstAirport() override { return 0; }
    int lastAirport() override { return static_cast<int>(airports.size()) - 1; }
    int next(int ref) override { return ref + 1 < int(airports.size()) ? ref + 1 : -1; }
    bool airport(int ref, std::string& id, float& elevationM, float& latitude,
                 float& longitude) override {
        id = airports.at(static_cast<std::size_t>(ref));
        elevationM = 100;
        latitude = 50;
        longitude = 8;
        return true;
    }
    void beginUpdate() override { open = true; }
    void setAirport(const std::string& id, XPLMWeatherInfo_t& record) override {
        QVERIFY(open);
        ++records[id];
        pending.insert(id);
        qnhPa[id] = record.pressure_alt;
    }
    void eraseAirport(const std::string& id) override {
        records.erase(id);
        held.erase(id);
        pending.erase(id);
    }
    void endUpdate(bool incremental, bool) override {
        open = false;
        if (!incremental) {
            held.clear();
        }
        held.insert(pending.begin(), pending.end());
        pending.clear();
    }
    void schedule(float) override {}
    void log(const std::string& text) override { lines.push_back(text); }
};

// What the read function does, one step a read; the last step repeats.
enum class Step { Throw, Changed, Reports };

MetarFile reportsOf(const std::string& path, const std::string& station) {
    MetarFile file;
    file.outcome = ReadOutcome::Reports;
    file.identity = identityOf(path);
    nimb::metar::Observation o;
    o.station = station;
    o.qnhHpa = 1013;
    file.reports.push_back(o);
    return file;
}

} // namespace

class TestPluginFlow : public QObject {
    Q_OBJECT

    QTemporaryDir root_;
    std::string path_;
    std::string settings_; // none: the defaults
    std::string status_;
    FakeXPlane xplane_;
    std::mutex mutex_;
    std::deque<Step> steps_;
    int reads_ = 0;

    Reader::ReadFunction scripted() {
        return [this](const ReadRequest&, const std::atomic<bool>&) {
            Step step;
            {
                const std::lock_guard lock(mutex_);
                ++reads_;
                step = steps_.front();
                if (steps_.size() > 1) {
                    steps_.pop_front();
                }
            }
            switch (step) {
            case Step::Throw:
                throw std::runtime_error("the disk is on fire");
            case Step::Changed: {
                MetarFile file;
                file.outcome = ReadOutcome::Changed;
                return file;
            }
            case Step::Reports:
                break;
            }
            return reportsOf(path_, "EDDF");
        };
    }

    int reads() {
        const std::lock_guard lock(mutex_);
        return reads_;
    }

    // Flight-loop calls until done (the reading thread works meanwhile), at
    // most for 20 s of wall time.
    bool runUntil(Plugin& plugin, const std::function<bool()>& done) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done()) {
            if (std::chrono::steady_clock::now() > until) {
                return false;
            }
            plugin.onFlightLoop(kBatchSeconds);
            std::this_thread::yield();
        }
        return true;
    }

  private slots:
    void init() {
        QVERIFY(root_.isValid());
        path_ = root_.filePath("METAR.rwx").toStdString();
        settings_ = root_.filePath("Nimbulator.prf").toStdString();
        status_ = root_.filePath("Output/Nimbulator status.txt").toStdString();
        std::ofstream(path_) << "EDDF 181650Z 24012KT 9999 Q1012\n";
        xplane_ = FakeXPlane();
        reads_ = 0;
    }

    void readFailureLoggedOnce_data() {
        QTest::addColumn<int>("failures");
        QTest::newRow("one") << 1;
        QTest::newRow("three in a row") << 3;
    }

    void readFailureLoggedOnce() {
        QFETCH(int, failures);
        steps_.assign(static_cast<std::size_t>(failures), Step::Throw);
        steps_.push_back(Step::Reports);
        Plugin plugin(path_, settings_, status_, xplane_, xplane_, xplane_, scripted());
        plugin.enable();
        QVERIFY(runUntil(plugin, [&] { return xplane_.records.count("EDDF") > 0; }));
        QCOMPARE(reads(), failures + 1);
        int failed = 0;
        for (const std::string& line : xplane_.lines) {
            failed += line.find("the disk is on fire") != std::string::npos ? 1 : 0;
        }
        QString all;
        for (const std::string& line : xplane_.lines) {
            all += "\n  " + QString::fromStdString(line);
        }
        QVERIFY2(failed == 1, qPrintable(all));
        QVERIFY(runUntil(plugin, [&] {
            return !xplane_.lines.empty() &&
                   xplane_.lines.back().find(" set from ") != std::string::npos;
        }));
        const std::optional<nimb::xplane::AppliedLine> line = nimb::xplane::parseAppliedLine(
            std::string(nimb::xplane::kPluginLogPrefix) + xplane_.lines.back());
        QVERIFY2(line, xplane_.lines.back().c_str());
        QCOMPARE(line->airports, std::int64_t(1));
        QCOMPARE(line->path, path_);
        const FileIdentity identity = *identityOf(path_);
        QVERIFY((line->file == nimb::xplane::FileVersion{identity.modifiedNs, identity.inode}));
        QVERIFY(line->immediately); // the first file after Enable
        plugin.disable();
    }

    void statusFailureLoggedOnce() {
        const QString output = root_.filePath("Output");
        QDir(output).removeRecursively();
        QFile::remove(output);
        std::ofstream(output.toStdString()) << "a file where X-Plane has its Output folder\n";
        steps_ = {Step::Reports};
        Plugin plugin(path_, settings_, status_, xplane_, xplane_, xplane_, scripted());
        plugin.enable();
        QVERIFY(runUntil(plugin, [&] { return xplane_.records.count("EDDF") > 0; }));
        const auto failures = [&] {
            return std::count_if(xplane_.lines.begin(), xplane_.lines.end(),
                                 [&](const std::string& l) {
                                     return l == "cannot write " + status_ + ": Not a directory";
                                 });
        };
        QVERIFY(runUntil(plugin, [&] { return failures() > 0; }));
        // Tried again at least every two minutes, said once.
        for (int i = 0; i < 4 * 300; ++i) {
            plugin.onFlightLoop(kBatchSeconds);
        }
        QVERIFY(QFile::remove(output));
        QVERIFY(runUntil(plugin, [&] {
            const std::optional<nimb::xplane::PluginStatus> s =
                nimb::xplane::readStatusFile(status_).status;
            return s && s->outcome == "applied" && s->stations.empty();
        }));
        plugin.disable();
        QCOMPARE(failures(), 1);
    }

    void changedWhileReadIsReadAgain() {
        steps_ = {Step::Changed, Step::Changed, Step::Reports};
        Plugin plugin(path_, settings_, status_, xplane_, xplane_, xplane_, scripted());
        plugin.enable();
        QVERIFY(runUntil(plugin, [&] { return xplane_.records.count("EDDF") > 0; }));
        QCOMPARE(reads(), 3);
        QCOMPARE(int(xplane_.lines.size()), 1); // only the applied file
        plugin.disable();
    }

    // The real read, with the file rewritten in place (same size) after its
    // first piece: what was read is thrown away, and the next check applies
    // the new version whole, never a mix of the two.
    void rewrittenDuringReadAppliedWhole() {
        const auto version = [](int qnh) {
            std::string text;
            for (const char* station : {"EDDF", "EDDM"}) {
                text += std::string(station) + " 181650Z 24012KT 9999 FEW030 05/01 Q" +
                        std::to_string(qnh) + "\n";
            }
            return text;
        };
        // Made and written ten minutes ago: the rewrite's times are others.
        const auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
        const std::string stamp = [&] {
            const std::time_t t =
                std::chrono::system_clock::to_time_t(now - std::chrono::minutes(10));
            std::tm utc{};
            gmtime_r(&t, &utc);
            char text[8];
            std::snprintf(text, sizeof text, "%02d%02d%02d", utc.tm_mday, utc.tm_hour, utc.tm_min);
            return std::string(text);
        }();
        const auto dated = [&](std::string text) {
            for (std::size_t at = text.find("181650"); at != std::string::npos;
                 at = text.find("181650", at)) {
                text.replace(at, 6, stamp);
            }
            return text;
        };
        std::ofstream(path_, std::ios::trunc) << dated(version(1012));
        const timespec written{std::chrono::system_clock::to_time_t(now) - 600, 0};
        const timespec times[2] = {written, written};
        QCOMPARE(::utimensat(AT_FDCWD, path_.c_str(), times, 0), 0);

        std::atomic<int> reads{0};
        Plugin plugin(
            path_, settings_, status_, xplane_, xplane_, xplane_,
            [&](const ReadRequest& request, const std::atomic<bool>& stop) {
                ReadSteps steps;
                steps.pieceBytes = 16;
                const bool first = reads++ == 0;
                steps.afterPiece = [&, first, done = false](std::size_t) mutable {
                    if (first && !done) {
                        done = true;
                        std::fstream(path_, std::ios::in | std::ios::out) << dated(version(1020));
                    }
                };
                return readMetarFile(request.path, request.now, stop, steps, request.rules);
            });
        plugin.enable();
        QVERIFY(runUntil(plugin, [&] { return xplane_.records.size() == 2; }));
        QCOMPARE(reads.load(), 2);
        QCOMPARE(xplane_.qnhPa["EDDF"], 102000.0f);
        QCOMPARE(xplane_.qnhPa["EDDM"], 102000.0f);
        QCOMPARE(xplane_.records["EDDF"], 1); // set once: the mixed read was not applied
        plugin.disable();
    }

    // The clock a day ahead and back again, the file unchanged: ahead, the
    // file is too old and its records go; back, it is judged again and
    // applied again, without waiting for the file to change.
    void clockMovingBack() {
        const UtcSeconds start = utcNow();
        const std::string made = [&] {
            const std::time_t t =
                std::chrono::system_clock::to_time_t(start - std::chrono::minutes(10));
            std::tm utc{};
            gmtime_r(&t, &utc);
            char text[8];
            std::snprintf(text, sizeof text, "%02d%02d%02d", utc.tm_mday, utc.tm_hour, utc.tm_min);
            return std::string(text);
        }();
        std::ofstream(path_, std::ios::trunc) << "EDDF " + made + "Z 24012KT 9999 Q1012\n";
        std::atomic<std::int64_t> offset{0};
        Plugin plugin(
            path_, settings_, status_, xplane_, xplane_, xplane_,
            [](const ReadRequest& request, const std::atomic<bool>& stop) {
                return readMetarFile(request.path, request.now, stop, {}, request.rules);
            },
            [&] { return start + std::chrono::seconds(offset.load()); });
        plugin.enable();
        QVERIFY(runUntil(plugin, [&] { return xplane_.held.count("EDDF") > 0; }));

        offset = 86400;
        QVERIFY(runUntil(plugin, [&] { return xplane_.held.empty(); }));
        QCOMPARE(QString::fromStdString(xplane_.lines.back()),
                 "METAR.rwx was last written 1 day ago; X-Plane's own weather is back at 1 "
                 "airport");

        offset = 5;
        QVERIFY(runUntil(plugin, [&] { return xplane_.held.count("EDDF") > 0; }));
        QVERIFY2(xplane_.lines.back().find("1 airport set from ") == 0,
                 xplane_.lines.back().c_str());
        plugin.disable();
    }
};

QTEST_GUILESS_MAIN(TestPluginFlow)
#include "tst_pluginflow.moc"
