// The built plugin in the fake X-Plane (tests/xplane-plugin/host.h) with a
// navigation database of X-Plane 12's size (38,000 airports, 30,000 other
// navaids), 60 frames a simulated second: how long in simulated time after
// Enable the first file is applied (the first record and the last), and
// the largest flight-loop callback in the plugin's own time (the host's
// steady clock around the callback, less the host's own recording and less
// the costs it adds for X-Plane's calls: 1 us a navaid looked at, 20 us a
// record). The frame budget the plugin slices to, 1.5 ms, is the yardstick:
// own_ms_over_budget is the largest callback's own time against it.
//
// Arguments: the stations of the file (5,000: a cycle file of the world's
// reporting airports; 100,000 and 1,000,000: files far bigger than any real
// one, most stations unknown to X-Plane).
#include "../../tests/xplane-plugin/host.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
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

void BM_FirstFileAfterEnable(benchmark::State& state) {
    const int stations = static_cast<int>(state.range(0));
    const TemporaryFolder root;
    {
        std::string text;
        for (int i = 0; i < stations; ++i) {
            text += stationId(i) + " " + stamp(10 + i % 40) +
                    " 24012G20KT 200V280 9999 -SHRA FEW030 SCT050CB BKN080 05/01 Q1012 NOSIG\n";
        }
        std::ofstream(root.path + "/METAR.rwx", std::ios::binary) << text;
    }
    std::vector<std::pair<std::string, float>> airports;
    for (int i = 0; i < 38000; ++i) {
        airports.emplace_back(airportId(i), static_cast<float>(i % 2000));
    }

    Host& host = Host::instance();
    double firstRecordS = 0, appliedS = 0, largestOwnMs = 0, largestInjectedMs = 0;
    long frames = 0;
    for (auto _ : state) {
        host.reset();
        host.setSystemPath(root.path + "/");
        host.setAirports(airports, 30000);
        host.setCosts(std::chrono::microseconds(0), std::chrono::microseconds(20),
                      std::chrono::microseconds(1));
        if (!startPlugin(host, state)) {
            return;
        }
        const double enabledAt = host.simTime();
        const auto applied = [&] {
            const auto& log = host.logLines();
            return std::any_of(log.begin(), log.end(), [](const std::string& l) {
                return l.find(" set from ") != std::string::npos;
            });
        };
        firstRecordS = 0;
        if (!host.runUntil(
                [&] {
                    if (firstRecordS == 0 && !host.records().empty()) {
                        firstRecordS = host.simTime() - enabledAt;
                    }
                    return applied();
                },
                3600, kFrame)) {
            state.SkipWithError("not applied within an hour of simulated time");
            return;
        }
        appliedS = host.simTime() - enabledAt;
        frames = host.frame();
        largestOwnMs = 0;
        largestInjectedMs = 0;
        for (const fakexp::CallbackTiming& t : host.timings()) {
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
            largestOwnMs = std::max(largestOwnMs, own);
            largestInjectedMs = std::max(largestInjectedMs, t.injectedMs);
        }
        host.disable();
        host.stop();
        host.unload();
        if (!host.violations().empty()) {
            state.SkipWithError(host.violations().front().c_str());
            return;
        }
    }
    state.counters["first_record_sim_s"] = firstRecordS;
    state.counters["applied_sim_s"] = appliedS;
    state.counters["frames"] = static_cast<double>(frames);
    state.counters["largest_own_ms"] = largestOwnMs;
    state.counters["largest_injected_ms"] = largestInjectedMs;
    state.counters["own_ms_over_budget"] = largestOwnMs / kBudgetMs;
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
BENCHMARK_MAIN();
