// The METAR decoder: one report line in, one observation out.
#pragma once

#include "metar/observation.h"

#include <cstddef>
#include <optional>
#include <string_view>

namespace nimb::metar {

// Decodes one line as METAR.rwx and the cycle files hold them ("EDDF 181650Z
// 24012KT 9999 FEW030 05/01 Q1012 NOSIG"), with or without a leading "METAR"
// or "SPECI". The line ends at its first "\n"; blanks and "\r" at its end, and
// a closing "=", are ignored. Reading stops at RMK and at the first trend
// group (TEMPO, BECMG, NOSIG); unknown or damaged groups are skipped. A line
// is a report when it starts with a station code (four capital letters or
// digits, at least one a letter) and the group "ddhhmmZ" (a day, hour or
// minute out of range leaves that part unset); "EDDF NIL" is one too, a
// missing report. Any other line (a date stamp, an empty line, text of
// another kind) gives none. Never throws but std::bad_alloc; keeps no state
// between calls, so threads may decode at the same time.
std::optional<Observation> decode(std::string_view line);

// Calls f(const Observation&) for every report line of text (cut at line
// feeds), first to last; lines that are not reports are passed over.
// Returns the number of reports decoded.
template <class F> std::size_t forEachReport(std::string_view text, F&& f) {
    std::size_t reports = 0;
    for (;;) {
        const std::size_t lf = text.find('\n');
        if (const std::optional<Observation> observation = decode(text.substr(0, lf))) {
            f(*observation);
            ++reports;
        }
        if (lf == std::string_view::npos) {
            return reports;
        }
        text.remove_prefix(lf + 1);
    }
}

} // namespace nimb::metar
