// The METAR decoder: one report line in, one observation out.
#pragma once

#include "metar/observation.h"

#include <optional>
#include <string_view>

namespace nimb::metar {

// Decodes one line as METAR.rwx and the cycle files hold them ("EDDF 181650Z
// 24012KT 9999 FEW030 05/01 Q1012 NOSIG"), with or without a leading "METAR"
// or "SPECI". The line may end in "\r" or "\n". Reading stops at RMK and at
// the first trend group (TEMPO, BECMG, NOSIG); unknown or damaged groups are
// skipped. A line that is not a report (a date stamp, an empty line, text of
// another kind) gives none. Never throws but std::bad_alloc.
std::optional<Observation> decode(std::string_view line);

// Calls f(const Observation&) for every report line of text (cut at line
// feeds), first to last; lines that are not reports are passed over.
// Returns the number of reports decoded.
template <class F> std::size_t forEachReport(std::string_view text, F&& f);

} // namespace nimb::metar
