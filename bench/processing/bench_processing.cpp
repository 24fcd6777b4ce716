// processData over generated cycle text of about 1 MB (5,000 stations),
// about 100 MB (500,000 stations) and about 200 MB (a million stations):
// one newest report per station with the filter off, a four-code filter, and
// METAR saving into a temporary folder, and every report line kept; a bare
// memchr line count over the same buffer is the floor.
#include "bench/cycletext.h"
#include "processing/processdata.h"
#include "processing/stdfileport.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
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

// A display that only counts the rows it is given (or, for METAR saving,
// keeps them as views into the text, which outlives the run).
class CountingDisplay : public nimb::DisplayPort {
  public:
    bool filter = false;
    bool metar = false;
    bool keepRows = false;
    bool every = false;
    std::optional<std::string> folder;
    std::size_t rows = 0;
    std::vector<std::string_view> kept;

    bool saveRawChecked() const override { return false; }
    bool applyFilterChecked() const override { return filter; }
    bool saveMetarChecked() const override { return metar; }
    bool keepEveryReportChecked() const override { return every; }
    std::size_t filterRowCount() const override { return 4; }
    std::string filterRow(std::size_t i) const override { return kFilterCodes[i]; }
    void clearStations() override {
        rows = 0;
        kept.clear();
    }
    void appendStation(std::string_view row) override {
        ++rows;
        if (keepRows) {
            kept.push_back(row);
        }
    }
    std::size_t stationCount() const override { return rows; }
    std::string_view stationRow(std::size_t i) const override {
        return keepRows ? kept[i] : std::string_view();
    }
    void setCountText(const std::string&) override {}
    void showStatus(const std::string&, bool) override {}
    void setRunCaption(const std::string&) override {}
    std::optional<std::string> rawFolder() const override { return folder; }
    std::optional<std::string> metarFolder() const override { return folder; }
    void setCandidateCount(int) override {}
};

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
    CountingDisplay display;
    display.filter = filter;
    display.metar = metar;
    display.keepRows = metar;
    display.every = every;
    if (metar) {
        display.folder = tempFolder();
    }
    for (auto _ : state) {
        nimb::processData(text, display, files);
        benchmark::DoNotOptimize(display.rows);
    }
    state.counters["rows"] = static_cast<double>(display.rows);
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
