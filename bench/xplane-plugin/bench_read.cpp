// readMetarFile (read, decode every line, keep the newest report of each
// station) over a generated METAR.rwx of 5,000 and 50,000 stations, one
// report a line as Nimbulator writes it; reading the file and counting its
// lines with memchr is the floor.
#include "xplane-plugin/metarfile.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>

namespace {

std::string number(int value, int width) {
    std::string s = std::to_string(value);
    return std::string(width > static_cast<int>(s.size()) ? width - s.size() : 0, '0') + s;
}

// Reports of realistic variety: wind (gusts, sectors), visibility in metres
// or miles, weather, one to four cloud groups, temperatures, QNH, a trend or
// remarks.
std::string makeFile(int stations) {
    std::mt19937 rng(4711);
    const auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    static const char* const kCovers[] = {"FEW", "SCT", "BKN", "OVC"};
    static const char* const kWeather[] = {"", "", "", " -RA", " BR", " +TSRA", " -SN", " VCSH"};
    std::string text;
    for (int i = 0; i < stations; ++i) {
        std::string r;
        for (int k = 0, n = i; k < 4; ++k, n /= 26) {
            r += static_cast<char>('A' + n % 26);
        }
        r += " 18" + number(pick(24), 2) + number(pick(60), 2) + "Z ";
        r += number(pick(36) * 10, 3) + number(pick(30), 2);
        // Appended piece by piece: "G" + number(...) draws a false -Wrestrict
        // from GCC 12 in an optimised build.
        if (pick(4) == 0)
            r.append("G").append(number(25 + pick(20), 2));
        r += "KT";
        r += pick(6) == 0 ? " 200V260" : "";
        const bool us = pick(3) == 0;
        if (us)
            r += " 10SM";
        else
            r.append(" ").append(number(pick(9999), 4));
        r += kWeather[pick(8)];
        for (int c = 0, n = 1 + pick(4); c < n; ++c) {
            r += std::string(" ") + kCovers[pick(4)] + number(5 * (1 + pick(60)), 3);
            r += pick(12) == 0 ? "CB" : "";
        }
        r.append(" ").append(number(pick(35), 2)).append("/").append(number(pick(25), 2));
        if (us)
            r.append(" A")
                .append(number(2950 + pick(80), 4))
                .append(" RMK AO2 SLP")
                .append(number(pick(300), 3));
        else
            r.append(" Q").append(number(990 + pick(40), 4)).append(" NOSIG");
        text += r + "\n";
    }
    return text;
}

// A temporary folder, removed with everything in it at exit.
struct TemporaryFolder {
    std::string path;
    TemporaryFolder() {
        path = (std::filesystem::temp_directory_path() / "bench_xpplugin.XXXXXX").string();
        if (::mkdtemp(path.data()) == nullptr) {
            std::abort();
        }
    }
    ~TemporaryFolder() { std::filesystem::remove_all(path); }
};

const std::string& fileOf(int stations) {
    static const TemporaryFolder folder;
    static std::map<int, std::string> paths;
    auto it = paths.find(stations);
    if (it == paths.end()) {
        const std::string path = folder.path + "/METAR-" + std::to_string(stations) + ".rwx";
        std::ofstream(path, std::ios::binary) << makeFile(stations);
        it = paths.emplace(stations, path).first;
    }
    return it->second;
}

const nimb::xpplugin::UtcSeconds kNow =
    std::chrono::sys_days{std::chrono::year{2026} / 12 / 18} + std::chrono::hours{23};

void BM_ReadAndCountLines(benchmark::State& state) {
    const std::string& path = fileOf(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        std::FILE* f = std::fopen(path.c_str(), "rb");
        std::string text(static_cast<std::size_t>(std::filesystem::file_size(path)), '\0');
        const std::size_t got = std::fread(text.data(), 1, text.size(), f);
        std::fclose(f);
        std::size_t lines = 0;
        for (const char* p = text.data();
             const void* lf = std::memchr(p, '\n', got - (p - text.data()));) {
            ++lines;
            p = static_cast<const char*>(lf) + 1;
        }
        benchmark::DoNotOptimize(lines);
    }
}

void BM_ReadMetarFile(benchmark::State& state) {
    const std::string& path = fileOf(static_cast<int>(state.range(0)));
    std::size_t stations = 0;
    for (auto _ : state) {
        const nimb::xpplugin::MetarFile file = nimb::xpplugin::readMetarFile(path, kNow);
        stations = file.reports.size();
        benchmark::DoNotOptimize(stations);
    }
    state.counters["stations"] = static_cast<double>(stations);
}

} // namespace

BENCHMARK(BM_ReadAndCountLines)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadMetarFile)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
