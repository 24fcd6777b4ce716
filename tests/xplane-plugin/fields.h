// The fields of X-Plane's weather record (XPLMWeatherInfo_t, version 2, 548
// bytes) by name and byte offset, as X-Plane reads them: the tests read the
// bytes the plugin passed, not the plugin's own struct.
//
// Names: "visibility", "wind[0].speed", "cloud[2].alt_base", "temp_layers[12]".
#pragma once

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fields {

inline constexpr int kRecordBytes = 548;

struct Field {
    int offset = 0;
    bool isInt = false;
};

inline std::optional<Field> find(std::string_view name) {
    static const struct {
        const char* name;
        int offset;
        bool isInt;
    } scalars[] = {
        {"structSize", 0, true},
        {"temperature_alt", 4, false},
        {"dewpoint_alt", 8, false},
        {"pressure_alt", 12, false},
        {"precip_rate_alt", 16, false},
        {"wind_dir_alt", 20, false},
        {"wind_spd_alt", 24, false},
        {"turbulence_alt", 28, false},
        {"wave_height", 32, false},
        {"wave_length", 36, false},
        {"wave_dir", 40, true},
        {"wave_speed", 44, false},
        {"visibility", 48, false},
        {"precip_rate", 52, false},
        {"thermal_climb", 56, false},
        {"pressure_sl", 60, false},
        {"troposphere_alt", 528, false},
        {"troposphere_temp", 532, false},
        {"age", 536, false},
        {"radius_nm", 540, false},
        {"max_altitude_msl_ft", 544, false},
    };
    for (const auto& s : scalars) {
        if (name == s.name) {
            return Field{s.offset, s.isInt};
        }
    }
    // "prefix[i]" or "prefix[i].member"
    const auto open = name.find('[');
    const auto close = name.find(']');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open) {
        return std::nullopt;
    }
    const std::string_view prefix = name.substr(0, open);
    const int index = std::stoi(std::string(name.substr(open + 1, close - open - 1)));
    std::string_view member = name.substr(close + 1);
    if (!member.empty() && member.front() == '.') {
        member.remove_prefix(1);
    }
    const auto memberIndex = [member](std::initializer_list<const char*> names) -> int {
        int i = 0;
        for (const char* n : names) {
            if (member == n) {
                return i;
            }
            ++i;
        }
        return -1;
    };
    if (prefix == "wind" && index >= 0 && index < 13) {
        const int m =
            memberIndex({"alt_msl", "speed", "direction", "gust_speed", "shear", "turbulence"});
        return m < 0 ? std::nullopt : std::optional<Field>(Field{64 + 24 * index + 4 * m, false});
    }
    if (prefix == "cloud" && index >= 0 && index < 3) {
        const int m = memberIndex({"cloud_type", "coverage", "alt_top", "alt_base"});
        return m < 0 ? std::nullopt : std::optional<Field>(Field{376 + 16 * index + 4 * m, false});
    }
    if (prefix == "temp_layers" && member.empty() && index >= 0 && index < 13) {
        return Field{424 + 4 * index, false};
    }
    if (prefix == "dewp_layers" && member.empty() && index >= 0 && index < 13) {
        return Field{476 + 4 * index, false};
    }
    return std::nullopt;
}

// The value of a field in the record's bytes; ints as their value. The
// bytes must hold the whole record.
inline double value(const unsigned char* bytes, const Field& f) {
    if (f.isInt) {
        int i = 0;
        std::memcpy(&i, bytes + f.offset, sizeof i);
        return i;
    }
    float x = 0;
    std::memcpy(&x, bytes + f.offset, sizeof x);
    return x;
}

// Checks "name value; name value; ..." against the bytes; returns the
// mismatches, one text each (empty: all match). Values match within
// 0.01 or 1e-5 of their size, whichever is more.
inline std::vector<std::string> mismatches(const unsigned char* bytes, std::string_view expected) {
    std::vector<std::string> wrong;
    while (!expected.empty()) {
        const auto semicolon = expected.find(';');
        std::string item(expected.substr(0, semicolon));
        expected.remove_prefix(semicolon == std::string_view::npos ? expected.size()
                                                                   : semicolon + 1);
        const auto first = item.find_first_not_of(' ');
        if (first == std::string::npos) {
            continue;
        }
        item.erase(0, first);
        const auto space = item.find(' ');
        const std::string name = item.substr(0, space);
        const std::optional<Field> f = find(name);
        if (!f || space == std::string::npos) {
            wrong.push_back("cannot read \"" + item + "\"");
            continue;
        }
        const double want = std::stod(item.substr(space + 1));
        const double got = value(bytes, *f);
        const double tolerance = std::max(0.01, 1e-5 * (want < 0 ? -want : want));
        if (got - want > tolerance || want - got > tolerance) {
            wrong.push_back(name + " is " + std::to_string(got) + ", wanted " +
                            std::to_string(want));
        }
    }
    return wrong;
}

} // namespace fields
