// What the program tells about METAR.rwx in a folder and the X-Plane 12 that
// reads it: what the file holds and when it was written (looked at, never
// decoded), whether the plugin is installed where the file goes, and whether
// the plugin's status (xplane/pluginstatus.h) describes the file as it is
// now. Standard library and POSIX only, so the window and the console mode
// share it.
//
// Typical use:
//
//   const auto file = nimb::xplane::metarFileState(folder);
//   show(nimb::xplane::metarStateText(file, nimb::xplane::placeName(folder, installations),
//                                     std::time(nullptr)));
//   // "METAR.rwx in X-Plane 12: 4873 stations, written 16:55 UTC, 12 min ago"
//   const auto warning = nimb::xplane::pluginElsewhereWarning(folder, installations);
//   ...
//   const auto read = nimb::xplane::readStatusFile(nimb::xplane::pluginStatusPath(root));
//   if (read.status && nimb::xplane::statusIsCurrent(*read.status, root + "/METAR.rwx")) ...
#pragma once

#include "xplane/pluginstatus.h"
#include "xplane/xplane.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nimb::xplane {

// ---- Times ------------------------------------------------------------------

// "16:55 UTC" ("16:55:02 UTC" withSeconds) for a time of the UTC day of
// nowUtc, else with its date before it: "2026-05-01 16:55 UTC". Seconds
// since 1970.
std::string utcTimeText(std::int64_t utcSeconds, std::int64_t nowUtc, bool withSeconds = false);

// How long before nowUtc utcSeconds was: "under a minute ago", "12 min ago",
// "2 h 5 min ago", "3 days ago" (from 48 hours on). A time after now is
// another clock's: "5 min ahead of this computer's clock" (a few seconds
// ahead count as now).
std::string ageText(std::int64_t utcSeconds, std::int64_t nowUtc);

// ---- METAR.rwx in a folder ---------------------------------------------------

// A file of more than this is not counted: METAR.rwx of a whole cycle is a
// few MB, and the X-Plane 12 plugin reads none of more than 256 MiB.
inline constexpr std::int64_t kMaxCountedMetarBytes = 256ll << 20;

struct MetarFileState {
    enum class Kind {
        Missing,    // no METAR.rwx there
        NotAFile,   // a folder, a FIFO, a device or a socket: `what` says which; never opened
        Unreadable, // cannot be looked at, opened or read: `what` is the system's reason
        TooLarge,   // over kMaxCountedMetarBytes: not read
        Empty,      // no byte in it
        NoReports,  // not a single report line in it
        Holds,      // report lines: `reportLines` of `stations`
    };
    Kind kind = Kind::Missing;
    std::string path; // the folder's METAR.rwx
    std::string what;
    // The file's time of last modification (to the nanosecond, since 1970),
    // inode and size, for every kind from TooLarge on.
    std::int64_t modifiedNs = 0;
    std::uint64_t inode = 0;
    std::int64_t bytes = 0;
    // Complete lines (base/lines.h: a last line without a line end is torn,
    // never counted) that are reports by the one rule of a report line
    // (processing/reportline.h), NIL reports included, and the stations among
    // them: the same when the file holds one line a station, as Nimbulator
    // writes it unless every report line is kept.
    std::size_t reportLines = 0;
    std::size_t stations = 0;
};

// Looks at `folder`/METAR.rwx: a regular file is opened non-blocking and
// read in pieces of 64 KiB, counting its report lines without decoding
// them; what is not a regular file is never opened. The memory used does not
// grow with the file (a bit for each possible station code: 205 KiB).
// Never throws but std::bad_alloc.
MetarFileState metarFileState(const std::string& folder);

// How the sentences name a folder: "X-Plane 12" for the root of the one
// installation of that version in X-Plane's lists (or, for 12, the one
// X-Plane 12 root that holds the folder "Output/real weather/", when the
// lists name no other); otherwise the folder as given.
std::string placeName(const std::string& folder, const std::vector<Installation>& installations);

// "METAR.rwx in X-Plane 12: 4873 stations, written 16:55 UTC, 12 min ago";
// "METAR.rwx in X-Plane 12: 12010 reports of 4873 stations, written ...";
// "There is no METAR.rwx in X-Plane 12"; "METAR.rwx in X-Plane 12 is a
// folder, not a file"; "METAR.rwx in X-Plane 12 is empty, written ...";
// "... holds no station reports, written ..."; "... cannot be read:
// Permission denied"; "... is too large to count (300 MiB), written ...".
// place: what placeName gives.
std::string metarStateText(const MetarFileState& state, std::string_view place,
                           std::int64_t nowUtc);

// ---- The plugin and where METAR.rwx goes -------------------------------------

// The warning when the X-Plane 12 installations of X-Plane's lists that have
// the plugin do not include the METAR folder: "The plugin is installed in
// /home/pilot/X-Plane 12, but METAR.rwx goes to /home/pilot/X-Plane 11:
// X-Plane 12 will not see it". Empty when no listed X-Plane 12 has the
// plugin, when metarFolder is the root of one that has it (symbolic links
// resolved), when it lies inside one that has it (xplane12Note says to
// choose the root then), or when metarFolder is empty.
std::string pluginElsewhereWarning(const std::string& metarFolder,
                                   const std::vector<Installation>& installations);

// ---- The plugin's status ----------------------------------------------------

// "the plugin last looked at METAR.rwx 3 h ago: X-Plane 12 does not seem to
// be running" for a status whose plugin has not looked lately (lookedLately):
// left by an X-Plane that has ended, it tells what X-Plane flew then, not
// what it flies now. Empty when it looked lately, or does not say when it
// looked (an older plugin).
std::string notLookingText(const PluginStatus& status, std::int64_t nowUtc);
// Its end, for a place too short for all of it.
inline constexpr std::string_view kXPlaneNotRunning = "X-Plane 12 does not seem to be running";

// Whether a status describes METAR.rwx at metarPath as it is now: the same
// file (the path the status names, or one that is the same file now), with
// the inode and the time of change to the nanosecond the status names.
struct StatusCheck {
    enum class Kind {
        Current,
        MetarGone, // there is no METAR.rwx at metarPath now
        OtherFile, // the status names another METAR.rwx
        Rewritten, // METAR.rwx was written again (another time of change or inode)
    };
    Kind kind = Kind::MetarGone;
    std::int64_t metarModifiedNs = 0; // of METAR.rwx as it is now, when it is there
    bool current() const { return kind == Kind::Current; }
};
StatusCheck checkStatus(const PluginStatus& status, const std::string& metarPath);
bool statusIsCurrent(const PluginStatus& status, const std::string& metarPath);

// "4873 stations, 4870 applied, 3 unknown to X-Plane": the stations and, in
// the order of StationState, how many are in each state that any is in;
// "no stations" for a status of none.
std::string stateCounts(const PluginStatus& status);

// Why a status file gives no status, for the X-Plane 12 installation root:
// "no status: /X/Output/Nimbulator status.txt is not there; is X-Plane 12
// running with the Nimbulator plugin?" (without the plugin in root: "...;
// the Nimbulator plugin is not installed in /X: install it with "
// howToInstall), "no status: ... is a folder, not a file", "... cannot be
// read: ...", "... is not a status of the Nimbulator plugin". Empty for a
// status that was read.
std::string noStatusText(const StatusFile& file, const std::string& root,
                         std::string_view howToInstall);

// Why a status is not current: "Output/Nimbulator status.txt of /X
// describes METAR.rwx as it was at 15:55:02 UTC; it was written again at
// 16:55:02 UTC: is X-Plane 12 running with the Nimbulator plugin?", "...
// describes METAR.rwx as it was at 15:55:02 UTC; there is no METAR.rwx in
// /X now", "... describes /Y/METAR.rwx, not /X/METAR.rwx". Empty for a
// current one.
std::string staleStatusText(const PluginStatus& status, const StatusCheck& check,
                            const std::string& root, std::int64_t nowUtc);

} // namespace nimb::xplane
