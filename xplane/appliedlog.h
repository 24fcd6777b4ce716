// What X-Plane 12 applied: the Nimbulator plugin writes one line to X-Plane's
// Log.txt (in the X-Plane root folder) for every METAR.rwx it applied,
//
//   Nimbulator: 4873 airports set from /home/pilot/X-Plane 12/METAR.rwx
//   written 16:55:02 UTC (12 without QNH, 40 unknown to X-Plane, 310 too old)
//
// (one line), naming the file's full path and its time of change. After an
// update that wrote METAR.rwx, the window and the console mode watch the end
// of Log.txt for the line that names that very file. Standard library and
// POSIX only; the caller's timer drives the looks.
//
// Typical use:
//
//   const auto log = nimb::xplane::pluginLogOf(folder, search.installations);
//   const auto file = nimb::xplane::appliedFileOf(folder + "/METAR.rwx");
//   if (log && file) {
//       nimb::xplane::AppliedWatch watch(*log, *file, std::chrono::seconds(60), now());
//       ... every 500 ms:
//       switch (watch.look(now())) {
//       case AppliedWatch::State::Applied: show(appliedText(*watch.airports(), time(nullptr)));
//       case AppliedWatch::State::NotApplied: show(kNotAppliedText);
//       case AppliedWatch::State::Waiting: break;
//       }
//   }
#pragma once

#include "xplane/xplane.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nimb::xplane {

// X-Plane's log, in its root folder.
inline constexpr std::string_view kLogFileName = "Log.txt";

// The file the plugin's line must name.
struct AppliedFile {
    // The spellings of METAR.rwx's full path that the plugin may give: as it
    // was written, and with symbolic links resolved.
    std::vector<std::string> paths;
    std::time_t written = 0; // its time of change (st_mtime)
};

// The file at metarPath, as a watch looks for it: its time of change taken
// with stat now. None when it cannot be stat'ed.
std::optional<AppliedFile> appliedFileOf(const std::string& metarPath);

// "16:55:02": t's time of day in UTC, as the plugin's line gives it.
std::string utcTimeOfDay(std::time_t t);

// The number of airports set of one line of Log.txt (without its '\n'; a
// '\r' before it is allowed) when it is the plugin's line about `file`:
// "Nimbulator: <N> airport(s) set from <path> written <hh:mm:ss> UTC", then
// the end of the line or " (" and the counts. None for any other line.
std::optional<std::int64_t> appliedAirports(std::string_view line, const AppliedFile& file);

// The count of the last of the whole lines of `text` that is the plugin's
// line about `file`. What follows the last '\n' is a line X-Plane is still
// writing and is not read.
std::optional<std::int64_t> lastAppliedAirports(std::string_view text, const AppliedFile& file);

// The Log.txt the plugin writes to when METAR.rwx goes to metarFolder: the
// root folder's log of an X-Plane 12 installation whose plugin reads
// METAR.rwx from there (xplane12Note's "fine"). None for any other folder.
std::optional<std::string> pluginLogOf(const std::string& metarFolder,
                                       const std::vector<Installation>& installations);

// The new end of a log that another program writes, read look by look. The
// first look starts at the end the file had when the tail was made; a file
// that is missing is read from its start once it is there, and so is one
// that was rewritten meanwhile (shorter than what was read, another file in
// its place, or other bytes before the place reached: X-Plane starts a new
// Log.txt at every start). Each look reads at most maxLook bytes and gives
// only whole lines; a line still being written is read again at the next
// look. Anything but a regular file reads as nothing. Nothing here throws
// but std::bad_alloc.
class LogTail {
  public:
    static constexpr std::size_t kMaxLook = 256 * 1024;

    explicit LogTail(std::string path, std::size_t maxLook = kMaxLook);

    // The whole lines that came since the last look, each with its '\n'.
    std::string look();

    // The place in the file the next look reads from.
    std::uint64_t offset() const { return offset_; }

  private:
    struct Identity {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        bool operator==(const Identity&) const = default;
    };
    // The bytes just before offset_ that a rewritten file would not have.
    static constexpr std::size_t kGuardBytes = 64;

    void restart(const Identity& identity);

    std::string path_;
    std::size_t maxLook_;
    std::optional<Identity> identity_; // of the file read; none before one was there
    std::uint64_t offset_ = 0;
    std::string guard_; // the kGuardBytes (or fewer) bytes before offset_
};

// One watch for the plugin's line about one file, for a limited time.
class AppliedWatch {
  public:
    using Clock = std::chrono::steady_clock;
    enum class State { Waiting, Applied, NotApplied };

    // Watches the log at logPath from its present end, until `limit` after
    // `start`.
    AppliedWatch(std::string logPath, AppliedFile file, Clock::duration limit,
                 Clock::time_point start, std::size_t maxLook = LogTail::kMaxLook);

    // Reads the new end of the log: Applied once the line came, NotApplied
    // when the time is up without it (this look included), else Waiting.
    // The state stays as it is once it is no longer Waiting.
    State look(Clock::time_point now);
    // The same, now, without waiting any longer: NotApplied unless the line
    // is there.
    State finish();

    State state() const { return state_; }
    // The airports set, once Applied.
    std::optional<std::int64_t> airports() const { return airports_; }

  private:
    LogTail tail_;
    AppliedFile file_;
    Clock::time_point deadline_;
    State state_ = State::Waiting;
    std::optional<std::int64_t> airports_;
};

// "X-Plane 12 applied 4873 airports at 16:55 UTC": seenAt is when the line
// was seen.
std::string appliedText(std::int64_t airports, std::time_t seenAt);
// What is said when no line came in time.
inline constexpr std::string_view kNotAppliedText =
    "X-Plane 12 has not applied it (is X-Plane 12 running with the Nimbulator plugin?)";

} // namespace nimb::xplane
