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
    // The report lines of the text, repeats and NIL reports included: the M
    // of "N stations out of M listed" (candidates is the same, for the
    // status's int).
    std::size_t reportLines = 0;
    int candidates = 0;
    // Minutes since 1970-01-01 00:00 UTC of the newest and the oldest report
    // of the rows kept; -1 when no row's time is known.
    std::int64_t newestUtcMinute = -1;
    std::int64_t oldestUtcMinute = -1;
    OutputResult raw;
    OutputResult metar;
    bool failed() const {
        return noReports || filterKeptNothing || raw.error != 0 || metar.error != 0;
    }
};

// What a run takes besides the text, its settings, its station list and its
// status.
struct ProcessOptions {
    // What raw_METAR.rwx gets; empty: the processed text itself. (The text
    // processed may be several cycle files merged; the raw copy stays the
    // one file that was asked for.)
    std::string_view rawText;
    // Today's UTC date, for the reports without a date line above them;
    // none: the system clock's.
    std::optional<std::chrono::year_month_day> today;
};

// True when some complete line of text (one that ends with a line feed) is
// a report line as processing/reportline.h defines it; a NIL report counts.
// A leading UTF-8 byte-order mark is not part of the first line. The last
// piece of a text without a line feed after it is torn, never a report.
bool hasStationReport(std::string_view text);

// The text without a leading UTF-8 byte-order mark.
std::string_view withoutByteOrderMark(std::string_view text);

// Turns the text of one or more cycle files (one after the other, each
// beginning with its date lines) into the station list and writes
// raw_METAR.rwx and METAR.rwx as the switches of the run say. The text is
// taken as bytes; it is not copied.
//
// The rows are the report lines of the text. Unless the settings ask to keep
// every report line, they are one per station, in the order the stations
// first appear: the station's newest report by observation time (the day,
// hour and minute resolved against the date line above it, else against
// today's UTC date; the later line on a tie). A NIL report never replaces a
// real one and is not kept on its own; a report whose time is not known is
// not kept, nor one older than the settings' age limit before the newest
// report of the text.
//
// A text without a row to write (an empty answer, an error page, a file of
// another kind, NIL reports only) changes nothing; nor does a filter that
// keeps no station of it, but for the raw copy.
//
// The rows go into `stations` (cleared first), the progress and the count
// text to `status`; when the run is over, it sets the run caption "Run".
ProcessResult processData(std::string_view text, const RunSettings& settings, StationList& stations,
                          RunStatus& status, FilePort& files, const ProcessOptions& options = {});

// Writes METAR.rwx into `folder` (the application's folder when that is
// unset or gone) from the station list as it stands (after a row was taken
// out of it) and sets the count text; candidates is the count of the text the
// list came from.
OutputResult writeMetarFile(const std::optional<std::string>& folder, const StationList& stations,
                            RunStatus& status, FilePort& files, int candidates);

} // namespace nimb
