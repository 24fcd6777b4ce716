// Generated cycle text for the benchmarks: per station a date-stamp line, a
// report line of realistic length and variety (wind, visibility, weather, 1 to
// 4 cloud groups, remarks) and a blank line; about 196 bytes a station.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <random>
#include <span>
#include <string>

namespace benchcycle {

// The same text for the same arguments. The station codes `codes` stand once
// in every 1,000 stations, each at its index (for filters); the other codes
// are random letters.
inline std::string makeCycle(std::size_t stations, std::span<const char* const> codes = {}) {
    std::mt19937 rng(12345);
    auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    auto num = [](int v, int width) {
        std::string s = std::to_string(v);
        return std::string(width > static_cast<int>(s.size()) ? width - s.size() : 0, '0') + s;
    };
    static const char* const kClouds[] = {"FEW", "SCT", "BKN", "OVC"};
    static const char* const kWeather[] = {"", "", "", " -RA", " BR", " +TSRA", " -SN", " HZ"};
    std::string text;
    text.reserve(stations * 210);
    for (std::size_t i = 0; i < stations; ++i) {
        text += "2026/12/18 17:" + num(pick(60), 2) + "\n";
        std::string code;
        if (i % 1000 < codes.size()) {
            code = codes[i % 1000];
        } else {
            for (int k = 0; k < 4; ++k) {
                code += static_cast<char>('A' + pick(26));
            }
        }
        std::string r = code + " 18" + num(pick(24), 2) + num(pick(60), 2) + "Z";
        const int speed = pick(30);
        r += (pick(5) == 0 ? " AUTO " : " ") + num(pick(36) * 10, 3) + num(speed, 2);
        // Gusts 10 kt or more above the mean wind, as they are reported.
        r += pick(4) == 0 ? "G" + num(speed + 10 + pick(20), 2) + "KT" : "KT";
        r += pick(2) ? " 10SM" : " " + num(pick(9999), 4);
        r += kWeather[pick(8)];
        for (int c = 0, n = 1 + pick(4); c < n; ++c) {
            r += std::string(" ") + kClouds[pick(4)] + num(5 * (1 + pick(60)), 3);
        }
        // A dew point at or below the temperature.
        const int temperature = pick(35);
        r += " " + num(temperature, 2) + "/" + num(std::min(temperature, pick(25)), 2) + " A" +
             num(2950 + pick(80), 4);
        r += " RMK AO2 SLP" + num(pick(300), 3) + " T0" + num(pick(350), 3) + "0" +
             num(pick(250), 3);
        for (int g = 0, n = 8 + pick(16); g < n; ++g) {
            // Appended piece by piece: GCC 12 warns falsely (-Wrestrict)
            // about " " + std::to_string(...).
            r += ' ';
            r += std::to_string(1 + pick(9));
            r += num(pick(9999), 4);
        }
        r += pick(3) == 0 ? " $" : "";
        text += r + "\n\n";
    }
    return text;
}

// The floor of every pass over a text: its lines counted with memchr.
inline std::size_t countLines(const std::string& text) {
    std::size_t lines = 0;
    const char* p = text.data();
    const char* const end = p + text.size();
    while (const void* lf = std::memchr(p, '\n', static_cast<std::size_t>(end - p))) {
        ++lines;
        p = static_cast<const char*>(lf) + 1;
    }
    return lines;
}

} // namespace benchcycle
