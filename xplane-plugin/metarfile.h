// METAR.rwx as the plugin reads it: the file's identity (to notice a new or
// changed file), and reading and decoding it into the newest report of each
// station. No call into X-Plane: this runs on the plugin's reading thread.
#pragma once

#include "metar/observation.h"
#include "xplane-plugin/record.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nimb::xpplugin {

// What tells one version of the file from another: a file written anew (and
// renamed over the old one, as Nimbulator writes it) has another inode, one
// rewritten in place another size or time of change. Both times are
// compared: a writer may set the modification time back, but not the time of
// the last status change.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedNs = 0; // st_mtim
    std::int64_t changedNs = 0;  // st_ctim
    bool operator==(const FileIdentity&) const = default;
};

// The identity of the regular file at path (symbolic links followed), or none
// when there is none (missing, a folder, ...).
std::optional<FileIdentity> identityOf(const std::string& path);

// A file of more than this is not read: METAR.rwx of a whole cycle is a few
// MB, and the plugin runs inside X-Plane.
inline constexpr std::int64_t kMaxFileBytes = 256ll << 20;

enum class ReadOutcome {
    Reports,    // at least one report; `reports` holds them
    Missing,    // no such file
    NotAFile,   // a folder or another kind of file
    Unreadable, // cannot be opened or read; `error` says why
    TooLarge,   // over kMaxFileBytes
    NoReports,  // read, but not a single report in it (empty, garbled, another kind of text)
};

struct MetarFile {
    ReadOutcome outcome = ReadOutcome::Missing;
    std::optional<FileIdentity> identity; // of the file as it was read
    std::vector<metar::Observation> reports;
    std::size_t reportLines = 0; // reports decoded, before keeping one per station
    std::string error;
};

// The newest report of every station in text: the latest day and time
// (placed as observationTime places them, relative to now), the later line
// when two are equally new, a report with a time before one without. Reports
// that are missing (NIL) are passed over. In the order in which the stations
// first appear. *reportLines, when given, is set to the number of reports.
std::vector<metar::Observation> newestPerStation(std::string_view text, UtcSeconds now,
                                                 std::size_t* reportLines = nullptr);

// Reads path and keeps the newest report of every station. Never throws but
// std::bad_alloc.
MetarFile readMetarFile(const std::string& path, UtcSeconds now);

} // namespace nimb::xpplugin
