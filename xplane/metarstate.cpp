// METAR.rwx of a folder and the plugin's status of it. The files are looked
// at with stat before they are opened, and opened non-blocking
// (xplane/smallfile.h), so that a FIFO or a device in their place is named
// and never read; every file-system call of the standard library takes an
// error_code.
#include "xplane/metarstate.h"

#include "base/filedescriptor.h"
#include "base/lines.h"
#include "processing/reportline.h"
#include "xplane/plugininstall.h"
#include "xplane/smallfile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <new>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace nimb::xplane {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kMetarName = "METAR.rwx";

std::string joinPath(const std::string& folder, std::string_view name) {
    std::string path = folder;
    if (!path.empty() && path.back() != '/') {
        path += '/';
    }
    path += name;
    return path;
}

bool sameFile(const std::string& a, const std::string& b) {
    std::error_code ec;
    return !a.empty() && !b.empty() && fs::equivalent(fs::path(a), fs::path(b), ec) && !ec;
}

std::int64_t modifiedNsOf(const struct stat& st) {
    return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
}

// Seconds since 1970 of a time in nanoseconds, rounded down.
std::int64_t secondsOf(std::int64_t ns) {
    return ns >= 0 ? ns / 1'000'000'000 : -((-ns + 999'999'999) / 1'000'000'000);
}

// One bit for every station code a report line can have: four capital
// letters or digits, 36^4 of them.
class StationSet {
  public:
    StationSet() : bits_(kCodes / 64 + 1) {}
    // Counts the code when it is new.
    void add(std::string_view code) {
        std::size_t index = 0;
        for (char c : code) {
            index = index * 36 + static_cast<std::size_t>(c <= '9' ? c - '0' : c - 'A' + 10);
        }
        std::uint64_t& word = bits_[index / 64];
        const std::uint64_t bit = std::uint64_t(1) << (index % 64);
        if ((word & bit) == 0) {
            word |= bit;
            ++count_;
        }
    }
    std::size_t count() const { return count_; }

  private:
    static constexpr std::size_t kCodes = 36 * 36 * 36 * 36;
    std::vector<std::uint64_t> bits_;
    std::size_t count_ = 0;
};

// The report lines of a text given in pieces, cut by the one rule of where
// a line ends (base/lines.h): a line split between two pieces is one line,
// a line over the report-line bound is passed over without being kept, and
// a last line without a line end is torn, never a report.
class ReportCounter {
  public:
    void feed(std::string_view piece) {
        lines_.feed(
            piece, [this](std::string_view line, std::uint64_t) { count(line); },
            [](std::uint64_t) {});
    }
    // The end of the text: a torn last line is dropped.
    void finish() { lines_.finish(); }
    std::size_t reports() const { return reports_; }
    std::size_t stations() const { return stations_.count(); }

  private:
    void count(std::string_view line) {
        if (const std::optional<ReportLine> report = readReportLine(line)) {
            ++reports_;
            stations_.add(report->station);
        }
    }

    LineCutter lines_{kMaxReportLine};
    std::size_t reports_ = 0;
    StationSet stations_;
};

std::string twoDigits(int n) {
    return (n < 10 ? "0" : "") + std::to_string(n);
}

// "12 min", "2 h 5 min", "3 days".
std::string span(std::int64_t seconds) {
    if (seconds < 3600) {
        return std::to_string(seconds / 60) + " min";
    }
    if (seconds < 48 * 3600) {
        const std::int64_t minutes = seconds / 60 % 60;
        return std::to_string(seconds / 3600) + " h" +
               (minutes > 0 ? " " + std::to_string(minutes) + " min" : "");
    }
    return std::to_string(seconds / 86400) + " days";
}

// "A", "A and B", "A, B and C".
std::string joined(const std::vector<std::string>& items) {
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i) {
        text += (i == 0 ? "" : i + 1 == items.size() ? " and " : ", ") + items[i];
    }
    return text;
}

std::string plural(std::size_t n, std::string_view one, std::string_view many) {
    return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

constexpr std::string_view kRunning = "is X-Plane 12 running with the Nimbulator plugin?";

} // namespace

std::string utcTimeText(std::int64_t utcSeconds, std::int64_t nowUtc, bool withSeconds) {
    const std::time_t t = static_cast<std::time_t>(utcSeconds);
    const std::time_t n = static_cast<std::time_t>(nowUtc);
    std::tm at{}, now{};
    if (::gmtime_r(&t, &at) == nullptr || ::gmtime_r(&n, &now) == nullptr) {
        return "--:-- UTC";
    }
    std::string text;
    if (at.tm_year != now.tm_year || at.tm_yday != now.tm_yday) {
        text = std::to_string(at.tm_year + 1900) + "-" + twoDigits(at.tm_mon + 1) + "-" +
               twoDigits(at.tm_mday) + " ";
    }
    text += twoDigits(at.tm_hour) + ":" + twoDigits(at.tm_min);
    if (withSeconds) {
        text += ":" + twoDigits(at.tm_sec);
    }
    return text + " UTC";
}

std::string ageText(std::int64_t utcSeconds, std::int64_t nowUtc) {
    const std::int64_t age = nowUtc - utcSeconds;
    if (age <= -60) {
        return span(-age) + " ahead of this computer's clock";
    }
    if (age < 60) {
        return "under a minute ago";
    }
    return span(age) + " ago";
}

MetarFileState metarFileState(const std::string& folder) {
    MetarFileState state;
    state.path = joinPath(folder, kMetarName);
    struct stat st {};
    using Kind = MetarFileState::Kind;
    // The kinds of a file that is not read are the same on both sides.
    const auto kindOf = [](SmallFile::Kind kind) {
        return kind == SmallFile::Kind::Missing    ? Kind::Missing
               : kind == SmallFile::Kind::NotAFile ? Kind::NotAFile
                                                   : Kind::Unreadable;
    };
    SmallFile::Kind looked = lookAtFile(state.path, st, state.what);
    if (looked != SmallFile::Kind::Read) {
        state.kind = kindOf(looked);
        return state;
    }
    const FileDescriptor fd = openRegularFile(state.path, st, looked, state.what);
    if (!fd) {
        state.kind = kindOf(looked);
        return state;
    }
    state.modifiedNs = modifiedNsOf(st);
    state.inode = static_cast<std::uint64_t>(st.st_ino);
    state.bytes = static_cast<std::int64_t>(st.st_size);
    if (state.bytes > kMaxCountedMetarBytes) {
        state.kind = MetarFileState::Kind::TooLarge;
        return state;
    }
    ReportCounter counter;
    std::vector<char> piece(64 * 1024);
    std::int64_t read = 0;
    for (;;) {
        const ssize_t n = ::read(fd.get(), piece.data(), piece.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            state.kind = MetarFileState::Kind::Unreadable;
            state.what = std::strerror(errno);
            return state;
        }
        if (n == 0) {
            break;
        }
        read += n;
        if (read > kMaxCountedMetarBytes) { // it grew while it was read
            state.kind = MetarFileState::Kind::TooLarge;
            state.bytes = read;
            return state;
        }
        counter.feed(std::string_view(piece.data(), static_cast<std::size_t>(n)));
    }
    counter.finish();
    state.reportLines = counter.reports();
    state.stations = counter.stations();
    state.kind = read == 0                ? MetarFileState::Kind::Empty
                 : state.reportLines == 0 ? MetarFileState::Kind::NoReports
                                          : MetarFileState::Kind::Holds;
    return state;
}

std::string placeName(const std::string& folder, const std::vector<Installation>& installations) {
    for (const int version : {12, 11, 10}) {
        std::vector<const Installation*> listed;
        for (const Installation& i : installations) {
            if (i.version == version) {
                listed.push_back(&i);
            }
        }
        if (listed.size() == 1 && sameFile(listed.front()->folder, folder)) {
            return "X-Plane " + std::to_string(version);
        }
        if (version == 12 && listed.empty()) {
            const std::optional<std::string> root = xplane12RootOf(folder, installations);
            if (root && sameFile(*root, folder)) {
                return "X-Plane 12";
            }
        }
    }
    return folder;
}

std::string metarStateText(const MetarFileState& state, std::string_view place,
                           std::int64_t nowUtc) {
    using Kind = MetarFileState::Kind;
    const std::string name = "METAR.rwx in " + std::string(place);
    const std::int64_t written = secondsOf(state.modifiedNs);
    const std::string when =
        ", written " + utcTimeText(written, nowUtc) + ", " + ageText(written, nowUtc);
    switch (state.kind) {
    case Kind::Missing:
        return "There is no " + name;
    case Kind::NotAFile:
        return name + " is " + state.what + ", not a file";
    case Kind::Unreadable:
        return name + " cannot be read: " + state.what;
    case Kind::TooLarge:
        return name + " is too large to count (" + mebibytes(state.bytes) + ")" + when;
    case Kind::Empty:
        return name + " is empty" + when;
    case Kind::NoReports:
        return name + " holds no station reports" + when;
    case Kind::Holds:
        break;
    }
    const std::string stations = plural(state.stations, "station", "stations");
    return name + ": " +
           (state.reportLines == state.stations
                ? stations
                : plural(state.reportLines, "report", "reports") + " of " + stations) +
           when;
}

std::string pluginElsewhereWarning(const std::string& metarFolder,
                                   const std::vector<Installation>& installations) {
    if (metarFolder.empty()) {
        return {};
    }
    std::vector<std::string> withPlugin;
    for (const Installation& i : installations) {
        if (i.version != 12 || !hasPlugin(i.folder)) {
            continue;
        }
        bool again = false;
        for (const std::string& seen : withPlugin) {
            again = again || sameFile(seen, i.folder);
        }
        if (!again) {
            withPlugin.push_back(i.folder);
        }
    }
    if (withPlugin.empty()) {
        return {};
    }
    const std::optional<std::string> root = xplane12RootOf(metarFolder, installations);
    for (const std::string& folder : withPlugin) {
        if (sameFile(folder, metarFolder) || (root && sameFile(folder, *root))) {
            return {};
        }
    }
    return "The plugin is installed in " + joined(withPlugin) + ", but METAR.rwx goes to " +
           metarFolder + ": X-Plane 12 will not see it";
}

std::string notLookingText(const PluginStatus& status, std::int64_t nowUtc) {
    if (!status.lookedUtc || lookedLately(status, nowUtc)) {
        return {};
    }
    return "the plugin last looked at METAR.rwx " + ageText(*status.lookedUtc, nowUtc) + ": " +
           std::string(kXPlaneNotRunning);
}

StatusCheck checkStatus(const PluginStatus& status, const std::string& metarPath) {
    StatusCheck check;
    struct stat now {};
    if (::stat(metarPath.c_str(), &now) != 0 || !S_ISREG(now.st_mode)) {
        check.kind = StatusCheck::Kind::MetarGone;
        return check;
    }
    check.metarModifiedNs = modifiedNsOf(now);
    struct stat named {};
    const bool samePath =
        status.metarPath == metarPath || (::stat(status.metarPath.c_str(), &named) == 0 &&
                                          named.st_dev == now.st_dev && named.st_ino == now.st_ino);
    if (!samePath) {
        check.kind = StatusCheck::Kind::OtherFile;
    } else if (static_cast<std::uint64_t>(now.st_ino) != status.metarInode ||
               check.metarModifiedNs != status.metarModifiedNs) {
        check.kind = StatusCheck::Kind::Rewritten;
    } else {
        check.kind = StatusCheck::Kind::Current;
    }
    return check;
}

bool statusIsCurrent(const PluginStatus& status, const std::string& metarPath) {
    return checkStatus(status, metarPath).current();
}

std::string stateCounts(const PluginStatus& status) {
    if (status.stations.empty()) {
        return "no stations";
    }
    std::string text = plural(status.stations.size(), "station", "stations");
    for (int s = 0; s <= static_cast<int>(StationState::Erased); ++s) {
        const auto state = static_cast<StationState>(s);
        std::size_t n = 0;
        for (const StationStatus& station : status.stations) {
            n += station.state == state ? 1 : 0;
        }
        if (n > 0) {
            text += ", " + std::to_string(n) + " " + std::string(stateWord(state));
        }
    }
    return text;
}

std::string noStatusText(const StatusFile& file, const std::string& root,
                         std::string_view howToInstall) {
    using Kind = StatusFile::Kind;
    const std::string head = "no status: " + file.path;
    switch (file.kind) {
    case Kind::Read:
        return {};
    case Kind::Missing:
        if (!hasPlugin(root)) {
            return head + " is not there; the Nimbulator plugin is not installed in " + root +
                   ": install it with " + std::string(howToInstall);
        }
        return head + " is not there; " + std::string(kRunning);
    case Kind::NotAFile:
        return head + " is " + file.what + ", not a file";
    case Kind::TooLarge:
        return head + " is too large (" + file.what + ") to be a status of the Nimbulator plugin";
    case Kind::Unreadable:
        return head + " cannot be read: " + file.what;
    case Kind::NotAStatus:
        return head + " is not a status of the Nimbulator plugin (damaged, or of another version)";
    }
    return {};
}

std::string staleStatusText(const PluginStatus& status, const StatusCheck& check,
                            const std::string& root, std::int64_t nowUtc) {
    const std::string head = "Output/" + std::string(kStatusFileName) + " of " + root;
    const std::string asItWas = head + " describes METAR.rwx as it was at " +
                                utcTimeText(secondsOf(status.metarModifiedNs), nowUtc, true);
    switch (check.kind) {
    case StatusCheck::Kind::Current:
        return {};
    case StatusCheck::Kind::MetarGone:
        return asItWas + "; there is no METAR.rwx in " + root + " now";
    case StatusCheck::Kind::OtherFile:
        return head + " describes " + status.metarPath + ", not " + joinPath(root, kMetarName);
    case StatusCheck::Kind::Rewritten:
        return asItWas + "; it was written again at " +
               utcTimeText(secondsOf(check.metarModifiedNs), nowUtc, true) + ": " +
               std::string(kRunning);
    }
    return {};
}

} // namespace nimb::xplane
