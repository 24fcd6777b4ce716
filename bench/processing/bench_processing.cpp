// processData over generated cycle text of about 1 MB (5,000 stations),
// about 100 MB (500,000 stations) and about 200 MB (a million stations):
// one newest report per station with the filter off, a four-code filter, and
// METAR saving into a temporary folder, and every report line kept; a bare
// memchr line count over the same buffer is the floor.
#include "base/stdfileport.h"
#include "bench/cycletext.h"
#include "processing/processdata.h"
#include "tests/support/fakedisplay.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

const char* const kFilterCodes[] = {"KLAX", "EDDF", "KJFK", "LFPG"};

const std::string& cycleText(std::size_t stations) {
    static std::map<std::size_t, std::string> texts;
    auto it = texts.find(stations);
    if (it == texts.end()) {
        it = texts.emplace(stations, benchcycle::makeCycle(stations, kFilterCodes)).first;
    }
    return it->second;
}

std::string tempFolder() {
    static std::string folder = [] {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "bench_processing.XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        std::atexit([] { std::filesystem::remove_all(tempFolder()); });
        return pattern;
    }();
    return folder;
}

void BM_MemchrLineCount(benchmark::State& state) {
    const std::string& text = cycleText(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(benchcycle::countLines(text));
    }
    state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void runProcess(benchmark::State& state, bool filter, bool metar, bool every = false) {
    const std::string& text = cycleText(static_cast<std::size_t>(state.range(0)));
    nimb::StdFilePort files(tempFolder());
    nimb::RunSettings settings;
    settings.applyFilter = filter;
    settings.filter.assign(std::begin(kFilterCodes), std::end(kFilterCodes));
    settings.saveMetar = metar;
    settings.keepEveryReport = every;
    if (metar) {
        settings.rawFolder = tempFolder();
        settings.metarFolder = tempFolder();
    }
    // The rows only counted, or, for METAR saving, kept as views into the
    // text, which outlives the run.
    FakeDisplay stations;
    stations.keep = metar ? FakeDisplay::Keep::Views : FakeDisplay::Keep::Count;
    nimb::RunStatus status; // shows nothing
    for (auto _ : state) {
        nimb::processData(text, settings, stations, status, files);
        std::size_t rows = stations.count();
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = static_cast<double>(stations.count());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_ProcessFilterOff(benchmark::State& state) {
    runProcess(state, false, false);
}
void BM_ProcessFilterFour(benchmark::State& state) {
    runProcess(state, true, false);
}
void BM_ProcessSaveMetar(benchmark::State& state) {
    runProcess(state, false, true);
}
void BM_ProcessEveryLine(benchmark::State& state) {
    runProcess(state, false, false, true);
}

} // namespace

BENCHMARK(BM_MemchrLineCount)
    ->Arg(5000)
    ->Arg(500000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_ProcessFilterOff)
    ->Arg(5000)
    ->Arg(500000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_ProcessFilterFour)
    ->Arg(5000)
    ->Arg(500000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_ProcessSaveMetar)
    ->Arg(5000)
    ->Arg(500000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_ProcessEveryLine)
    ->Arg(5000)
    ->Arg(500000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
