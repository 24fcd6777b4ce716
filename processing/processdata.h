#pragma once

#include "processing/ports.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace nimb {

// What happened to one output file in a run.
struct OutputResult {
    bool attempted = false; // the switch was on and a file could be named
    std::string path;       // the file written, or the one that could not be
    int error = 0;          // 0, or the errno-style code of the failure
    bool inPlace = false;   // the folder takes no new file: the file was rewritten in place
    bool fellBack = false;  // the folder of the run is unset or gone: the application's folder
    bool hadOld = false;    // the file was there before the run
    bool written() const { return attempted && error == 0; }
};

// What one call of processData did.
struct ProcessResult {
    // The text holds no line that looks like a station report: nothing was
    // written and the station list was left as it was.
    bool noReports = false;
    // Filtering is on and keeps no station of the text: nothing but the raw
    // copy was written, and the station list was left as it was.
    bool filterKeptNothing = false;
    std::size_t filterCodes = 0; // the filter rows that are not empty
    std::size_t stations = 0;
    int candidates = 0;
    OutputResult raw;
    OutputResult metar;
    // The observation times of the newest and the oldest report written, in
    // minutes since 1970-01-01 00:00 UTC; -1 when unknown.
    std::int64_t newestUtcMinute = -1;
    std::int64_t oldestUtcMinute = -1;
    bool failed() const {
        return noReports || filterKeptNothing || raw.error != 0 || metar.error != 0;
    }
};

// True when some line of text looks like a station report: four letters or
// digits, a blank, six digits and "Z" ("KLAX 181553Z ..."). A leading UTF-8
// byte-order mark is not part of the first line, and a line that holds a NUL
// byte is no report.
bool hasStationReport(std::string_view text);

// The text without a leading UTF-8 byte-order mark.
std::string_view withoutByteOrderMark(std::string_view text);

// Turns the text of one cycle file into the station list and writes
// raw_METAR.rwx and METAR.rwx as the switches of the run say. The text is
// taken as bytes; it is not copied. A text without a single station report
// (an empty answer, an error page, a file of another kind) changes nothing;
// nor does a filter that keeps no station of it, but for the raw copy, which
// is the text itself.
ProcessResult processData(std::string_view text, DisplayPort& display, FilePort& files);

// How one run reads its text.
struct ProcessOptions {
    // The raw copy's text when it is not the text itself (the current hour's
    // cycle file of a text merged from several); empty: the text.
    std::string_view rawText;
    // Today's UTC date, for reports without a date line above them; none:
    // the system's.
    std::optional<std::chrono::year_month_day> today;
};
ProcessResult processData(std::string_view text, DisplayPort& display, FilePort& files,
                          const ProcessOptions& options);

// Writes METAR.rwx from the station list as it stands (after a row was taken
// out of it) and sets the count text; candidates is the count of the text the
// list came from.
OutputResult writeMetarFile(DisplayPort& display, FilePort& files, int candidates);

} // namespace nimb
