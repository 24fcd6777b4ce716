// The METAR decoder over generated cycle text of about 1 MB (5,000 stations,
// bench/cycletext.h): every report decoded, and every report decoded and
// written as JSON Lines to /dev/null (the console's --decode), against a bare
// memchr pass that only finds the line feeds of the same text.
//
// Run with --benchmark_repetitions=9 --benchmark_enable_random_interleaving
// for medians of runs that alternate.
#include "bench/cycletext.h"
#include "metar/decode.h"
#include "metar/jsonlines.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const std::string& cycleText() {
    static const std::string text = benchcycle::makeCycle(5000);
    return text;
}

void BM_FindLineFeeds(benchmark::State& state) {
    const std::string& text = cycleText();
    for (auto _ : state) {
        benchmark::DoNotOptimize(benchcycle::countLines(text));
    }
    state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_Decode(benchmark::State& state) {
    const std::string& text = cycleText();
    std::size_t reports = 0;
    for (auto _ : state) {
        std::size_t layers = 0;
        reports = nimb::metar::forEachReport(
            text, [&](const nimb::metar::Observation& o) { layers += o.clouds.size(); });
        benchmark::DoNotOptimize(layers);
    }
    state.counters["reports"] = static_cast<double>(reports);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_JsonLines(benchmark::State& state) {
    const std::string& text = cycleText();
    std::FILE* out = std::fopen("/dev/null", "w");
    if (!out) {
        state.SkipWithError("cannot open /dev/null");
        return;
    }
    std::size_t reports = 0;
    for (auto _ : state) {
        reports = nimb::metar::writeJsonLines(text, out);
    }
    std::fclose(out);
    state.counters["reports"] = static_cast<double>(reports);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

} // namespace

BENCHMARK(BM_FindLineFeeds)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Decode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_JsonLines)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
