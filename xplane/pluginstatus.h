// The X-Plane 12 plugin's status of every airport: after each applied file
// (and each removal of its records) the plugin writes it into X-Plane's
// Output/ folder, and the program reads it to show, airport by airport, what
// X-Plane 12 flies. Both sides use this one definition of its form.
//
// The file is tab-separated text, one record a line:
//
//   Nimbulator plugin status 1
//   metar <TAB> PATH <TAB> MTIME_NS <TAB> INODE
//   written <TAB> UTC_SECONDS
//   looked <TAB> UTC_SECONDS
//   outcome <TAB> WORD <TAB> TEXT
//   station <TAB> CODE <TAB> REPORT_UTC <TAB> STATE <TAB> DETAIL <TAB> APPLIED_UTC
//           <TAB> WIND_DIR <TAB> WIND_KT <TAB> GUST_KT <TAB> VISIBILITY_M <TAB> CLOUDS
//           <TAB> TEMPERATURE_C <TAB> DEWPOINT_C <TAB> QNH_HPA <TAB> XPLANE_WAIT
//   xplane <TAB> CODE <TAB> READ_UTC <TAB> QNH_HPA <TAB> WIND_DIR <TAB> WIND_KT
//          <TAB> TEMPERATURE_C <TAB> VISIBILITY_M <TAB> DETAILED
//
// The first line names the form and its version. "metar" names the
// METAR.rwx the status describes (its path and its time of change to the
// nanosecond, and its inode), so that a reader can tell a status of another
// version of the file. Times are seconds since 1970 (UTC); decimal values are
// written with one decimal, whatever the locale. An empty field is a value the report (or X-Plane)
// does not give. CLOUDS is blank-separated "FEW030 BKN050" (a layer without
// a height "BKN///", a vertical visibility "VV002"). "xplane" lines give what
// X-Plane showed at an airport when the plugin last asked, after the
// station's line they belong to. A line of a kind the reader does not know is
// passed over, and so are fields after the ones it knows, so a newer plugin
// can add lines and fields an older program ignores.
//
// Added to version 1 later (an older plugin writes none of them): "looked",
// when the plugin last looked at METAR.rwx (it rewrites the status at least
// every kLookedRefreshSeconds while X-Plane runs, so an old "looked" time
// tells a status left by an X-Plane that has ended); XPLANE_WAIT, why an
// applied station has no "xplane" line (xplaneWaitWord); DETAILED, "1" when
// X-Plane said it had an airport's own report there, "0" when it gave
// what it blends from farther away.
// Standard library only: the plugin uses it too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nimb::xplane {

// What became of one station of METAR.rwx.
enum class StationState {
    Applied,       // its record is set in X-Plane
    Unknown,       // X-Plane's navigation data has no airport of that ID
    TooOld,        // its report is older than the plugin applies
    NilOnly,       // the file holds only NIL reports of it
    DatedAfterNow, // its report is dated after now
    NoQnh,         // its report has no altimeter setting: X-Plane keeps its own weather there
    Pending,       // not yet applied (the file is being applied)
    Erased,        // its record was removed (the file is gone, old or empty)
};

// "applied", "unknown to X-Plane", "too old", "NIL only", "dated after now",
// "without QNH", "not yet applied", "removed": the words the status file,
// the console and the window use.
std::string_view stateWord(StationState state);
std::optional<StationState> stateOfWord(std::string_view word);

// What X-Plane showed at an airport (XPLMGetWeatherAtLocation).
struct XPlaneShows {
    std::int64_t readUtc = 0; // when it was asked, seconds since 1970
    std::optional<double> qnhHpa;
    std::optional<int> windDirectionDeg;
    std::optional<double> windKt;
    std::optional<double> temperatureC;
    std::optional<double> visibilityM;
    bool operator==(const XPlaneShows&) const = default;
};

// Why an applied station has no values of X-Plane: the plugin asks X-Plane
// only at the airports nearest the aircraft, and only once X-Plane has taken
// the record in.
enum class XPlaneWait {
    None,            // it has values, is not applied, or the status does not say
    NotNearest,      // not among the airports nearest the aircraft
    NotRecalculated, // near the aircraft, but X-Plane has not taken the record in yet
    NotAsked,        // near the aircraft, and its turn to be asked has not come yet
};

// "not among the nearest", "X-Plane not recalculated yet", "not asked yet";
// empty for None. A word the reader does not know is None.
std::string_view xplaneWaitWord(XPlaneWait wait);
XPlaneWait xplaneWaitOfWord(std::string_view word);

struct StationStatus {
    std::string station;                   // "EDDF"
    std::optional<std::int64_t> reportUtc; // the report's time, seconds since 1970
    StationState state = StationState::Pending;
    // Values of the report that were not put into the record, and why, in
    // plain words ("gust below the mean wind"); empty when none were.
    std::string detail;
    std::optional<std::int64_t> appliedUtc; // when its record was set
    // The values the record carries.
    std::optional<int> windDirectionDeg; // none: variable or no wind given
    std::optional<double> windKt;
    std::optional<double> gustKt;
    std::optional<int> visibilityM;
    std::string clouds; // "FEW030 BKN050", empty: none given
    std::optional<double> temperatureC;
    std::optional<double> dewpointC;
    std::optional<double> qnhHpa;
    std::optional<XPlaneShows> xplane;
    // With `xplane`: whether X-Plane had a report of the airport itself
    // there, or blended its weather from farther away; none: not said.
    std::optional<bool> xplaneDetailed;
    XPlaneWait xplaneWait = XPlaneWait::None; // why there is no `xplane`
    bool operator==(const StationStatus&) const = default;
};

struct PluginStatus {
    // The METAR.rwx described.
    std::string metarPath;
    std::int64_t metarModifiedNs = 0;
    std::uint64_t metarInode = 0;
    std::int64_t writtenUtc = 0; // when the status was written
    // When the plugin last looked at METAR.rwx; none from a plugin that does
    // not say.
    std::optional<std::int64_t> lookedUtc;
    // The file's outcome: a word ("applied", "applying", "removed", "old",
    // "unreadable", ...) and the plugin's line about it in Log.txt.
    std::string outcome;
    std::string outcomeText;
    std::vector<StationStatus> stations;
    bool operator==(const PluginStatus&) const = default;
};

// The file's name in X-Plane's Output/ folder, and its path in the
// installation `xplaneRoot`.
inline constexpr std::string_view kStatusFileName = "Nimbulator status.txt";
std::string pluginStatusPath(const std::string& xplaneRoot);

// The file's text for `status`. Tabs and line ends inside a text field
// (a path, the outcome's text) become blanks, so every record stays one line.
std::string formatPluginStatus(const PluginStatus& status);
// The same in parts, for a writer that holds its stations in a form of its
// own: the lines before the stations (of `status`, whose stations are not
// looked at), then each station's line (and its "xplane" line) appended.
std::string formatStatusHead(const PluginStatus& status);
void appendStationLines(std::string& out, const StationStatus& station);

// While X-Plane runs, the plugin looks at METAR.rwx every few seconds and
// rewrites its status with the time of its last look at least this often,
// whether anything else changed or not.
inline constexpr std::int64_t kLookedRefreshSeconds = 120;
// A status whose plugin last looked longer ago than this before now was
// left by an X-Plane that has ended (or a plugin that was stopped, or an
// X-Plane that has run no flight loop since: loading, or a modal dialog).
inline constexpr std::int64_t kLookedLatelySeconds = 2 * kLookedRefreshSeconds + 60;
// Whether the plugin of `status` looked at METAR.rwx within
// kLookedLatelySeconds of nowUtc; false for a status without "looked".
bool lookedLately(const PluginStatus& status, std::int64_t nowUtc);

// The status a text gives; none when it is not of this form (its first line
// or a damaged "metar" line). Lines of unknown kinds are passed over; a
// damaged station line is passed over too, counted in *damaged when given.
std::optional<PluginStatus> parsePluginStatus(std::string_view text,
                                              std::size_t* damaged = nullptr);

// A status file of 5,000 stations is well under 1 MB; one of more than this
// is not read.
inline constexpr std::size_t kMaxPluginStatusBytes = 64u << 20;

// The plugin's status file, as read.
struct StatusFile {
    enum class Kind {
        Read,       // `status` holds it
        Missing,    // no such file
        NotAFile,   // a folder, a FIFO, ...: `what` says which; never opened
        TooLarge,   // over kMaxPluginStatusBytes: `what` gives its size
        Unreadable, // `what` is the system's reason
        NotAStatus, // its first line or its "metar" line is not of the status's form
    };
    Kind kind = Kind::Missing;
    std::string path;
    std::string what;
    std::optional<PluginStatus> status;
    std::size_t damagedLines = 0; // lines of a Read status passed over as damaged
};

// The one read of a status file: the file at `path` (pluginStatusPath of an
// installation), a regular file only, never blocking (xplane/smallfile.h),
// at most kMaxPluginStatusBytes; the status, or why there is none.
StatusFile readStatusFile(const std::string& path);

// Whether what X-Plane shows matches what the report says, value by value,
// within these tolerances: X-Plane blends its weather from many sources and
// fades a record with distance and age, so a value never equals the report
// exactly.
inline constexpr double kQnhToleranceHpa = 1.0;
inline constexpr int kWindDirectionToleranceDeg = 20;
inline constexpr double kWindSpeedToleranceKt = 5.0;
inline constexpr double kTemperatureToleranceC = 2.0;
// Visibility: within a fifth of the report's, and 10 km or more on both
// sides counts as the same (a report says no more than "10 km or more").
inline constexpr double kVisibilityToleranceFraction = 0.2;
inline constexpr double kVisibilityUnlimitedM = 9999.0;
// Below this speed a wind has no direction worth comparing.
inline constexpr double kCalmWindKt = 3.0;

enum class Match { Unknown, Yes, No };
struct Matches {
    Match qnh = Match::Unknown;
    Match wind = Match::Unknown;
    Match temperature = Match::Unknown;
    Match visibility = Match::Unknown;
    // Yes when every value both sides give matches, No when one does not,
    // Unknown when none can be compared.
    Match overall() const;
};
Matches matchesOf(const StationStatus& station);

// Whether X-Plane's values of an airport were blended from farther away: it
// had no report of the airport itself there. What is said after them then.
bool blended(const StationStatus& station);
inline constexpr std::string_view kBlendedWord = "blended";

// The record's values in the short form of a report: "240/12G25 9999 FEW030
// 05/01 Q1012" (what is not given is left out).
std::string shortValues(const StationStatus& station);

} // namespace nimb::xplane
