// --decode [FILE]: every METAR report of FILE, or of standard input, as JSON
// Lines on standard output.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace cli {

// The input is read in pieces of kDecodePiece bytes and decoded as it comes,
// so that its size is not bounded by memory: a line longer than a report can
// be (kMaxReportLine, processing/reportline.h) is passed over to its end
// without being kept, whatever its length. Returns 0 when at least one report
// was decoded; 1 when none, or when the input cannot be read or the output
// not written (the reason on standard error).
int decodeCommand(const std::optional<std::string>& file);

inline constexpr std::size_t kDecodePiece = 64 * 1024;

} // namespace cli
