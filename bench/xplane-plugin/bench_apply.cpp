// The built plugin in the fake X-Plane (tests/xplane-plugin/host.h) with a
// navigation database of X-Plane 12's size (38,000 airports, 30,000 other
// navaids), 60 frames a simulated second, X-Plane's calls costing 1 us a
// navaid looked at, 20 us a record set and 20 us a record erased.
//
// BM_FirstFileAfterEnable: how long in simulated time after Enable the first
// file is applied (the first record and the last); BM_ChangedFile: how long
// after it changed a second file is (5,000 stations again, of which 1,000
// new, and 1,000 airports of the first file erased). Both against the 30 s
// they may take (applied_over_30s), with the weather updates' spacing
// (at most one a quarter of a second: fewest_ms_between_updates) and the
// flight-loop callbacks' times: the largest and the 99th percentile of the
// wall time X-Plane sees (the host's steady clock around the callback, less
// the host's own recording; X-Plane's calls included), against 2 ms
// (p99_over_2ms), and the largest of the plugin's own time (less the costs
// the host adds for X-Plane's calls), against the 1.5 ms budget an update
// is sliced to (own_ms_over_budget).
//
// Arguments: the stations of the file (5,000: a cycle file of the world's
// reporting airports; 100,000 and 1,000,000: files far bigger than any real
// one, most stations unknown to X-Plane).
//
// BM_ReadBack: after the file is applied, six simulated minutes of reading
// X-Plane's weather back at the airports near the aircraft
// (XPLMGetWeatherAtLocation costing 300 us, a guess at X-Plane's own work: it
// blends its weather mesh for the place), the airports chosen again every
// 10 s among those of the file X-Plane knows (5,000, or 38,000 for the file
// of 100,000 stations): the reads, the most in one frame (at most one), and
// the plugin's own time in the largest callback and in the largest with a
// read, against the 1.5 ms budget (own_ms_over_budget), and the wall time
// X-Plane sees in a callback with a read (X-Plane's call included).
//
// BM_BuildRecords / BM_CopyRecords: building the 548-byte records of 5,000
// decoded reports against copying a finished record as often (the least a
// record costs).
#include "../../tests/xplane-plugin/host.h"

#include "metar/decode.h"
#include "xplane-plugin/record.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#ifndef NIMB_TEST_PLUGIN
#error "NIMB_TEST_PLUGIN names the plugin under test"
#endif

namespace {

using fakexp::airportId;
using fakexp::appliedFiles;
using fakexp::Host;
using fakexp::stamp;

constexpr double kFrame = 1.0 / 60;
constexpr double kBudgetMs = 1.5;

// Station n's ID: the first 38,000 are X-Plane's airports (AAAA to CDFX);
// the rest, a letter from D on and three letters or digits, are not.
std::string stationId(int n) {
    if (n < 38000) {
        return airportId(n);
    }
    static const char kSymbols[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::string id(4, 'D');
    n -= 38000;
    for (int i = 3; i >= 1; --i, n /= 36) {
        id[static_cast<std::size_t>(i)] = kSymbols[n % 36];
    }
    id[0] = static_cast<char>('D' + n % 23);
    return id;
}

struct TemporaryFolder {
    std::string path;
    TemporaryFolder() {
        path = (std::filesystem::temp_directory_path() / "bench_xpplugin_apply.XXXXXX").string();
        if (::mkdtemp(path.data()) == nullptr) {
            std::abort();
        }
    }
    ~TemporaryFolder() { std::filesystem::remove_all(path); }
};

// Loads the built plugin into the fake X-Plane, starts and enables it; a
// plugin that cannot be loaded ends the benchmark with the reason.
bool startPlugin(Host& host, benchmark::State& state) {
    std::string error;
    if (!host.load(NIMB_TEST_PLUGIN, &error)) {
        state.SkipWithError(error.c_str());
        return false;
    }
    host.start();
    host.enable();
    return true;
}

// A file of `stations` stations, from the nth on, each with a report made
// some minutes ago.
void writeFile(const std::string& path, int first, int stations) {
    std::string text;
    for (int i = first; i < first + stations; ++i) {
        text += stationId(i) + " " + stamp(10 + i % 40) +
                " 24012G20KT 200V280 9999 -SHRA FEW030 SCT050CB BKN080 05/01 Q1012 NOSIG\n";
    }
    const std::string temporary = path + ".new";
    std::ofstream(temporary, std::ios::binary) << text;
    std::rename(temporary.c_str(), path.c_str());
}

std::vector<std::pair<std::string, float>> xplaneAirports() {
    std::vector<std::pair<std::string, float>> airports;
    for (int i = 0; i < 38000; ++i) {
        airports.emplace_back(airportId(i), static_cast<float>(i % 2000));
    }
    return airports;
}

// One file's way into X-Plane, from `since` (simulated time) to its line in
// Log.txt.
struct Application {
    double firstRecordS = 0;
    double appliedS = 0;
    long frames = 0;
    int updates = 0;
    double fewestMsBetweenUpdates = 0;
    double largestWallMs = 0;
    double p99WallMs = 0;
    double largestOwnMs = 0;
    double largestInjectedMs = 0;
};

// Frames until one more file is applied; false after an hour of simulated time.
bool applyOne(Host& host, Application& a) {
    const double since = host.simTime();
    const long frame0 = host.frame();
    const int before = appliedFiles(host);
    host.clearTimings();
    a.firstRecordS = 0;
    const std::size_t records0 = host.weatherCalls().size();
    if (!host.runUntil(
            [&] {
                if (a.firstRecordS == 0 && host.weatherCalls().size() > records0) {
                    a.firstRecordS = host.simTime() - since;
                }
                return appliedFiles(host) > before;
            },
            3600, kFrame)) {
        return false;
    }
    a.appliedS = host.simTime() - since;
    a.frames = host.frame() - frame0;
    std::vector<double> walls;
    double lastUpdate = -1;
    a.updates = 0;
    a.fewestMsBetweenUpdates = 1e9;
    a.largestOwnMs = a.largestInjectedMs = 0;
    for (const fakexp::CallbackTiming& t : host.timings()) {
        walls.push_back(t.netWallMs());
        if (t.weatherCalls > 0) {
            if (lastUpdate >= 0) {
                a.fewestMsBetweenUpdates =
                    std::min(a.fewestMsBetweenUpdates, (t.simTime - lastUpdate) * 1e3);
            }
            lastUpdate = t.simTime;
            ++a.updates;
        }
        // Time the machine took the CPU away from the main thread is not
        // the plugin's: where the thread's CPU time falls short of the
        // wall time, the CPU time is taken.
        const double own = std::min(t.ownWallMs() - t.stallMs, t.netCpuMs() - t.injectedMs);
        if (std::getenv("NIMB_BENCH_CALLBACKS") && own > kBudgetMs) {
            std::fprintf(stderr,
                         "frame %ld: %.3f ms own, %.3f wall, %.3f cpu, %.3f injected, %d "
                         "records, %d navaids\n",
                         t.frame, own, t.wallMs, t.cpuMs, t.injectedMs, t.setCalls,
                         t.navAidInfoCalls);
        }
        a.largestOwnMs = std::max(a.largestOwnMs, own);
        a.largestInjectedMs = std::max(a.largestInjectedMs, t.injectedMs);
    }
    std::sort(walls.begin(), walls.end());
    a.largestWallMs = walls.empty() ? 0 : walls.back();
    a.p99WallMs = walls.empty() ? 0 : walls[walls.size() * 99 / 100];
    return true;
}

void report(benchmark::State& state, const Application& a) {
    state.counters["first_record_sim_s"] = a.firstRecordS;
    state.counters["applied_sim_s"] = a.appliedS;
    state.counters["applied_over_30s"] = a.appliedS / 30;
    state.counters["frames"] = static_cast<double>(a.frames);
    state.counters["updates"] = a.updates;
    state.counters["fewest_ms_between_updates"] = a.fewestMsBetweenUpdates;
    state.counters["largest_wall_ms"] = a.largestWallMs;
    state.counters["p99_wall_ms"] = a.p99WallMs;
    state.counters["p99_over_2ms"] = a.p99WallMs / 2;
    state.counters["largest_own_ms"] = a.largestOwnMs;
    state.counters["largest_injected_ms"] = a.largestInjectedMs;
    state.counters["own_ms_over_budget"] = a.largestOwnMs / kBudgetMs;
}

// The host with X-Plane's database and costs, the plugin loaded, started
// and enabled.
bool startHost(Host& host, const TemporaryFolder& root, benchmark::State& state) {
    host.reset();
    host.setSystemPath(root.path + "/");
    host.setAirports(xplaneAirports(), 30000);
    host.setCosts(std::chrono::microseconds(0), std::chrono::microseconds(20),
                  std::chrono::microseconds(1), std::chrono::microseconds(20));
    return startPlugin(host, state);
}

bool stopHost(Host& host, benchmark::State& state) {
    host.disable();
    host.stop();
    host.unload();
    if (!host.violations().empty()) {
        state.SkipWithError(host.violations().front().c_str());
        return false;
    }
    return true;
}

void BM_FirstFileAfterEnable(benchmark::State& state) {
    const int stations = static_cast<int>(state.range(0));
    const TemporaryFolder root;
    writeFile(root.path + "/METAR.rwx", 0, stations);
    Host& host = Host::instance();
    Application a;
    for (auto _ : state) {
        if (!startHost(host, root, state)) {
            return;
        }
        if (!applyOne(host, a)) {
            state.SkipWithError("not applied within an hour of simulated time");
            return;
        }
        if (!stopHost(host, state)) {
            return;
        }
    }
    report(state, a);
}

void BM_ChangedFile(benchmark::State& state) {
    const int stations = static_cast<int>(state.range(0));
    const TemporaryFolder root;
    const std::string path = root.path + "/METAR.rwx";
    Host& host = Host::instance();
    Application a;
    for (auto _ : state) {
        writeFile(path, 0, stations);
        if (!startHost(host, root, state)) {
            return;
        }
        if (!applyOne(host, a)) {
            state.SkipWithError("the first file not applied within an hour of simulated time");
            return;
        }
        writeFile(path, stations / 5, stations);
        if (!applyOne(host, a)) {
            state.SkipWithError("not applied within an hour of simulated time");
            return;
        }
        const std::string& line = host.logLines().back();
        if (line.find("; " + std::to_string(stations / 5) + " no longer in the file erased") ==
            std::string::npos) {
            state.SkipWithError(("not the airports erased: " + line).c_str());
            return;
        }
        if (!stopHost(host, state)) {
            return;
        }
    }
    report(state, a);
}

// The plugin's own time in a callback: without the host's recording, the
// costs it adds for X-Plane's calls and the time the machine held the thread.
double ownMs(const fakexp::CallbackTiming& t) {
    return std::min(t.ownWallMs() - t.stallMs, t.netCpuMs() - t.injectedMs);
}

void BM_ReadBack(benchmark::State& state) {
    const int stations = static_cast<int>(state.range(0));
    const TemporaryFolder root;
    writeFile(root.path + "/METAR.rwx", 0, stations);
    Host& host = Host::instance();
    constexpr auto kReadCost = std::chrono::microseconds(300);
    int reads = 0;
    int mostInAFrame = 0;
    double largestOwnMs = 0, largestOwnWithReadMs = 0, largestWallWithReadMs = 0;
    for (auto _ : state) {
        if (!startHost(host, root, state)) {
            return;
        }
        host.setReadCost(kReadCost);
        // Among the first airports of the file (host.h places airport n at
        // latitude -60 + 0.5 (n / 360), longitude -180 + n % 360).
        host.setAircraft(-57.2, -100.3);
        Application a;
        if (!applyOne(host, a)) {
            state.SkipWithError("not applied within an hour of simulated time");
            return;
        }
        host.clearTimings();
        host.takeWeatherReads();
        host.setFrameWallTime(std::chrono::microseconds(0));
        host.runFor(360, kFrame);
        reads = static_cast<int>(host.weatherReads().size());
        mostInAFrame = 0;
        largestOwnMs = largestOwnWithReadMs = largestWallWithReadMs = 0;
        for (const fakexp::CallbackTiming& t : host.timings()) {
            mostInAFrame = std::max(mostInAFrame, t.weatherReads);
            largestOwnMs = std::max(largestOwnMs, ownMs(t));
            if (t.weatherReads > 0) {
                largestOwnWithReadMs = std::max(largestOwnWithReadMs, ownMs(t));
                largestWallWithReadMs = std::max(largestWallWithReadMs, t.netWallMs());
            }
        }
        if (!stopHost(host, state)) {
            return;
        }
    }
    state.counters["reads"] = reads;
    state.counters["most_reads_in_a_frame"] = mostInAFrame;
    state.counters["read_cost_ms"] = std::chrono::duration<double, std::milli>(kReadCost).count();
    state.counters["largest_own_ms"] = largestOwnMs;
    state.counters["largest_own_ms_with_read"] = largestOwnWithReadMs;
    state.counters["largest_wall_ms_with_read"] = largestWallWithReadMs;
    state.counters["own_ms_over_budget"] = largestOwnMs / kBudgetMs;
}

std::vector<nimb::metar::Observation> decodedReports() {
    std::vector<nimb::metar::Observation> reports;
    for (int i = 0; i < 5000; ++i) {
        reports.push_back(*nimb::metar::decode(
            stationId(i) + " 181650Z 24012G20KT 200V280 9999 -SHRA FEW030 SCT050CB BKN080 "
                           "05/01 Q1012 NOSIG"));
    }
    return reports;
}

void BM_BuildRecords(benchmark::State& state) {
    const std::vector<nimb::metar::Observation> reports = decodedReports();
    const nimb::xpplugin::UtcSeconds now{std::chrono::seconds(1797612902)};
    XPLMWeatherInfo_t record{};
    for (auto _ : state) {
        for (const nimb::metar::Observation& report : reports) {
            nimb::xpplugin::buildRecord(report, 100, now, record);
            benchmark::DoNotOptimize(record);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(reports.size()));
}

void BM_CopyRecords(benchmark::State& state) {
    const std::vector<nimb::metar::Observation> reports = decodedReports();
    XPLMWeatherInfo_t finished{};
    nimb::xpplugin::buildRecord(reports.front(), 100,
                                nimb::xpplugin::UtcSeconds{std::chrono::seconds(1797612902)},
                                finished);
    XPLMWeatherInfo_t record{};
    for (auto _ : state) {
        for (std::size_t i = 0; i < reports.size(); ++i) {
            benchmark::DoNotOptimize(finished);
            std::memcpy(&record, &finished, sizeof record);
            benchmark::DoNotOptimize(record);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(reports.size()));
}

// Disable and then Stop while the reading thread is in the middle of a file
// near the size limit (200 MB): wall time of each, against the 100 ms they
// may take.
void BM_DisableWhileReading(benchmark::State& state) {
    const TemporaryFolder root;
    {
        const std::string line =
            " 24012G20KT 200V280 9999 -SHRA FEW030 SCT050CB BKN080 05/01 Q1012 NOSIG\n";
        std::ofstream out(root.path + "/METAR.rwx", std::ios::binary);
        std::string block;
        for (int i = 0; i < 2'300'000; ++i) {
            block += stationId(i % 1'000'000) + " " + stamp(10) + line;
            if (block.size() > (1 << 20)) {
                out << block;
                block.clear();
            }
        }
        out << block;
    }
    Host& host = Host::instance();
    double disableMs = 0, stopMs = 0;
    for (auto _ : state) {
        host.reset();
        host.setSystemPath(root.path + "/");
        host.setAirports({{"AAAA", 100}});
        if (!startPlugin(host, state)) {
            return;
        }
        host.runFor(0.5, kFrame); // the read has begun, and is far from done
        const auto t0 = std::chrono::steady_clock::now();
        host.disable();
        const auto t1 = std::chrono::steady_clock::now();
        host.stop();
        const auto t2 = std::chrono::steady_clock::now();
        host.unload();
        disableMs = std::chrono::duration<double, std::milli>(t1 - t0).count();
        stopMs = std::chrono::duration<double, std::milli>(t2 - t1).count();
        if (!host.records().empty() || !host.violations().empty()) {
            state.SkipWithError("applied before Disable, or X-Plane's rules broken");
            return;
        }
    }
    state.counters["disable_ms"] = disableMs;
    state.counters["stop_ms"] = stopMs;
    state.counters["stop_over_100ms"] = stopMs / 100;
}

} // namespace

BENCHMARK(BM_DisableWhileReading)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstFileAfterEnable)
    ->Arg(5000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Iterations(1)
    ->Repetitions(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChangedFile)->Arg(5000)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadBack)
    ->Arg(5000)
    ->Arg(100000)
    ->Iterations(1)
    ->Repetitions(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildRecords)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CopyRecords)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
