// Reading METAR.rwx into the newest report of every station.
#include "xplane-plugin/metarfile.h"

#include "base/filedescriptor.h"
#include "base/lines.h"
#include "metar/decode.h"
#include "xplane/smallfile.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace nimb::xpplugin {

namespace {

FileIdentity identityFrom(const struct stat& st) {
    FileIdentity id;
    id.device = static_cast<std::uint64_t>(st.st_dev);
    id.inode = static_cast<std::uint64_t>(st.st_ino);
    id.size = static_cast<std::int64_t>(st.st_size);
    id.modifiedNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    id.changedNs = static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return id;
}

// The newest-report rule of the plugin: the age limit against now, or with
// historical weather against the file's newest report.
NewestRules rulesOf(UtcSeconds now, const ReadRules& rules) {
    NewestRules newest;
    newest.nowMinute = utcMinuteOf(now);
    if (rules.historical) {
        newest.ageFrom = NewestRules::AgeFrom::NewestReport;
        newest.maxAgeMinutes = kTooOldSeconds / 60;
    } else {
        newest.ageFrom = NewestRules::AgeFrom::Now;
        newest.maxAgeMinutes = kCurrentWeatherMinutes;
    }
    return newest;
}

std::chrono::year_month_day todayOf(UtcSeconds now) {
    return std::chrono::year_month_day{std::chrono::floor<std::chrono::days>(now)};
}

// Real report lines are longer; the table is then made a little large.
constexpr std::size_t kShortReportBytes = 48;
// The world has some ten thousand stations that report; beyond that (a file
// of more than 800 KB of short lines, or one long line), the table grows as
// it must rather than being made large for what may be no report at all.
constexpr std::size_t kMostExpected = 16 * 1024;

std::size_t expectedStations(std::size_t bytes) {
    return std::min<std::size_t>(bytes / kShortReportBytes + 1, kMostExpected);
}

// The lines of a text, in pieces, through the one line cutter into the rule:
// a line is given to the rule where it stands (its offset in the text), a
// line cut by a piece's end is gathered up to kMaxReportLine, a longer one
// passed over and counted, so a line of any length costs what one of that
// bound does. Nothing is decoded here.
class RuleFeed {
  public:
    RuleFeed(NewestReports& rule, UtcSeconds now) : rule_(rule), reader_(todayOf(now)) {}

    void feed(std::string_view piece) {
        lines_.feed(
            piece,
            [this](std::string_view line, std::uint64_t at) {
                if (const std::optional<ReportEntry> entry = reader_.read(line, at)) {
                    rule_.add(*entry);
                }
            },
            [this](std::uint64_t) { ++tooLong_; });
    }

    // The end of the text: a last line without a line end is torn, no line.
    void finish() {
        lines_.finish();
        rule_.finish();
    }

    std::size_t tooLong() const { return tooLong_; }

  private:
    NewestReports& rule_;
    ReportReader reader_;
    LineCutter lines_{kMaxReportLine};
    std::size_t tooLong_ = 0;
};

// The counts of the rule into file.
void countInto(MetarFile& file, const NewestReports& rule, std::size_t tooLong) {
    file.reportLines = rule.reportLines();
    file.tooOld = rule.tooOld();
    file.datedAfterNow = rule.datedAfterNow();
    file.tooLong = tooLong;
    if (rule.newestMinute() != kUnknownMinute) {
        file.newest = UtcSeconds(std::chrono::minutes(rule.newestMinute()));
    }
}

// The lines the rule keeps, in the order they stand in the text, each with
// its station's place in the order the stations first appear.
struct KeptLine {
    std::uint64_t where;
    std::uint32_t length;
    std::uint32_t station;
};

std::vector<KeptLine> keptLines(const NewestReports& rule) {
    std::vector<KeptLine> kept;
    kept.reserve(rule.keptStations());
    for (const NewestReports::Station& s : rule.stations()) {
        if (rule.kept(s)) {
            kept.push_back({s.where, s.length, static_cast<std::uint32_t>(kept.size())});
        }
    }
    std::sort(kept.begin(), kept.end(),
              [](const KeptLine& a, const KeptLine& b) { return a.where < b.where; });
    return kept;
}

// The stations the rule keeps, decoded, in the order they first appear;
// lineAt(where, length) gives the lines back in the order they stand in the
// text (none: a line is no longer there, and nothing is decoded).
template <class LineAt>
std::optional<std::vector<metar::Observation>> decodeKept(const NewestReports& rule,
                                                          LineAt&& lineAt) {
    const std::vector<KeptLine> lines = keptLines(rule);
    // Each in its station's place; then closed up over the lines that did
    // not decode, in place, so that the reports are held once.
    std::vector<metar::Observation> kept(lines.size());
    std::vector<bool> decoded(lines.size(), false);
    for (const KeptLine& k : lines) {
        const std::optional<std::string_view> line = lineAt(k.where, k.length);
        if (!line) {
            return std::nullopt;
        }
        if (std::optional<metar::Observation> report = metar::decode(*line)) {
            kept[k.station] = std::move(*report);
            decoded[k.station] = true;
        }
    }
    std::size_t to = 0;
    for (std::size_t from = 0; from < kept.size(); ++from) {
        if (!decoded[from]) {
            continue;
        }
        if (to != from) {
            kept[to] = std::move(kept[from]);
        }
        ++to;
    }
    kept.resize(to);
    return kept;
}

// The kept lines read again from the file in the order they stand, a
// buffer's worth at a time: one read for the many lines a piece holds.
class LinesFromFile {
  public:
    LinesFromFile(int fd, std::string& buffer) : fd_(fd), buffer_(buffer) {
        if (buffer_.size() < kMaxReportLine) {
            buffer_.resize(kMaxReportLine);
        }
    }

    std::optional<std::string_view> operator()(std::uint64_t where, std::uint32_t length) {
        if (where < start_ || where + length > start_ + filled_) {
            start_ = where;
            filled_ = 0;
            while (filled_ < buffer_.size()) {
                const ssize_t n = ::pread(fd_, buffer_.data() + filled_, buffer_.size() - filled_,
                                          static_cast<off_t>(start_ + filled_));
                if (n < 0 && errno == EINTR) {
                    continue;
                }
                if (n <= 0) {
                    break;
                }
                filled_ += static_cast<std::size_t>(n);
            }
            if (filled_ < length) { // cut short meanwhile
                return std::nullopt;
            }
        }
        return std::string_view(buffer_.data() + (where - start_), length);
    }

  private:
    int fd_;
    std::string& buffer_;
    std::uint64_t start_ = 0;
    std::size_t filled_ = 0;
};

MetarFile unreadable(MetarFile file, int error) {
    file.outcome = error == ENOENT ? ReadOutcome::Missing : ReadOutcome::Unreadable;
    file.error = std::generic_category().message(error);
    return file;
}

const std::atomic<bool> kNeverStopped{false};

} // namespace

std::optional<FileIdentity> identityOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return std::nullopt;
    }
    return identityFrom(st);
}

bool isStale(const FileIdentity& identity, UtcSeconds now) {
    const std::int64_t modified =
        identity.modifiedNs / 1000000000 - (identity.modifiedNs % 1000000000 < 0 ? 1 : 0);
    return now.time_since_epoch().count() - modified > kStaleAfterSeconds;
}

std::vector<metar::Observation> newestPerStation(std::string_view text, UtcSeconds now,
                                                 std::size_t* reportLines, std::size_t* tooOld,
                                                 const ReadRules& rules) {
    NewestReports rule(rulesOf(now, rules), expectedStations(text.size()));
    RuleFeed lines(rule, now);
    lines.feed(text);
    lines.finish();
    std::vector<metar::Observation> kept =
        *decodeKept(rule, [text](std::uint64_t where, std::uint32_t length) {
            return std::optional(text.substr(where, length));
        });
    if (reportLines) {
        *reportLines = rule.reportLines();
    }
    if (tooOld) {
        *tooOld = rule.tooOld();
    }
    return kept;
}

MetarFile readMetarFile(const std::string& path, UtcSeconds now, const ReadRules& rules) {
    return readMetarFile(path, now, kNeverStopped, {}, rules);
}

MetarFile readMetarFile(const std::string& path, UtcSeconds now, const std::atomic<bool>& stop,
                        const ReadSteps& steps, const ReadRules& rules) {
    MetarFile file;
    // Looked at before it is opened: opening a FIFO waits for a writer, and
    // opening a device may do something to it.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return unreadable(std::move(file), errno);
    }
    if (!S_ISREG(st.st_mode)) {
        file.identity = identityFrom(st);
        file.modifiedUtcSeconds = static_cast<std::int64_t>(st.st_mtim.tv_sec);
        file.outcome = ReadOutcome::NotAFile;
        file.kind = nimb::xplane::kindOfFile(st.st_mode);
        return file;
    }
    // Non-blocking all the same: the path may name something else by now.
    const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0) {
        return unreadable(std::move(file), errno);
    }
    if (::fstat(fd.get(), &st) != 0) {
        return unreadable(std::move(file), errno);
    }
    file.identity = identityFrom(st);
    file.modifiedUtcSeconds = static_cast<std::int64_t>(st.st_mtim.tv_sec);
    if (!S_ISREG(st.st_mode)) {
        file.outcome = ReadOutcome::NotAFile;
        file.kind = nimb::xplane::kindOfFile(st.st_mode);
        return file;
    }
    if (st.st_size > kMaxFileBytes) {
        file.outcome = ReadOutcome::TooLarge;
        return file;
    }
    if (!rules.historical && isStale(*file.identity, now)) {
        file.outcome = ReadOutcome::Stale;
        return file;
    }

    // The lines go to the rule as they come; only the lines it keeps are
    // read again and decoded.
    NewestReports rule(rulesOf(now, rules), expectedStations(static_cast<std::size_t>(st.st_size)));
    RuleFeed lines(rule, now);
    std::string piece(std::max<std::size_t>(steps.pieceBytes, 1), '\0');
    std::size_t total = 0;
    const auto stopped = [&file] {
        file.outcome = ReadOutcome::Failed;
        file.error = "stopped";
        return std::move(file);
    };
    for (;;) {
        if (stop.load(std::memory_order_relaxed)) {
            return stopped();
        }
        const ssize_t n = ::read(fd.get(), piece.data(), piece.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return unreadable(std::move(file), errno);
        }
        if (n == 0) {
            break;
        }
        total += static_cast<std::size_t>(n);
        if (total > static_cast<std::size_t>(kMaxFileBytes)) { // grew past the limit
            file.outcome = ReadOutcome::TooLarge;
            return file;
        }
        lines.feed(std::string_view(piece.data(), static_cast<std::size_t>(n)));
        if (steps.afterPiece) {
            steps.afterPiece(total);
        }
    }
    lines.finish();
    if (stop.load(std::memory_order_relaxed)) {
        return stopped();
    }
    std::optional<std::vector<metar::Observation>> kept =
        decodeKept(rule, LinesFromFile(fd.get(), piece));

    struct stat after {};
    if (::fstat(fd.get(), &after) != 0) {
        return unreadable(std::move(file), errno);
    }
    if (!kept || identityFrom(after) != *file.identity ||
        static_cast<std::int64_t>(total) != file.identity->size) {
        file.outcome = ReadOutcome::Changed;
        return file;
    }
    countInto(file, rule, lines.tooLong());
    file.reports = std::move(*kept);
    file.rows = rowsOf(rule, file.reports);
    file.outcome = !file.reports.empty()                       ? ReadOutcome::Reports
                   : file.tooOld > 0 || file.datedAfterNow > 0 ? ReadOutcome::TooOld
                                                               : ReadOutcome::NoReports;
    return file;
}

namespace {

// The file's name without its folder: "METAR.rwx".
std::string nameOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

std::string describeAge(std::int64_t seconds) {
    const auto plural = [](std::int64_t n, const char* unit) {
        return std::to_string(n) + " " + unit + (n == 1 ? "" : "s");
    };
    if (seconds < 3600) {
        return plural(std::max<std::int64_t>(seconds, 0) / 60, "minute");
    }
    if (seconds < 86400) {
        return plural(seconds / 3600, "hour");
    }
    return plural(seconds / 86400, "day");
}

std::string weatherBackAt(std::size_t airports) {
    return "; X-Plane's own weather is back at " + std::to_string(airports) +
           (airports == 1 ? " airport" : " airports");
}

std::string describeRead(const MetarFile& file, const std::string& path, UtcSeconds now,
                         std::size_t restored) {
    // How the line ends: what becomes of the weather.
    const auto then = [restored](std::string_view otherwise) {
        return restored > 0 ? weatherBackAt(restored) : std::string(otherwise);
    };
    constexpr std::string_view kKeeps = "; X-Plane keeps its own weather";
    constexpr std::string_view kStays = "; the weather stays as it was";
    switch (file.outcome) {
    case ReadOutcome::Reports:
        return {};
    case ReadOutcome::Missing:
        return path + " is not there" + then(kKeeps);
    case ReadOutcome::NotAFile:
        return path + " is " + (file.kind.empty() ? "not a file" : file.kind + ", not a file") +
               then(kKeeps);
    case ReadOutcome::Unreadable:
        return "cannot read " + path + ": " + file.error + then(kStays);
    case ReadOutcome::TooLarge:
        return path + " is larger than " + std::to_string(kMaxFileBytes >> 20) +
               " MiB and was not read" + then(kStays);
    case ReadOutcome::NoReports:
        return path + " holds no METAR report" + then(kStays);
    case ReadOutcome::Stale:
        return nameOf(path) + " was last written " +
               describeAge(now.time_since_epoch().count() - file.modifiedUtcSeconds) + " ago" +
               then(kKeeps);
    case ReadOutcome::TooOld:
        if (!file.newest) { // the rule's reference: a report with a time, not after now
            return nameOf(path) + ": every report is dated after now" + then(kKeeps);
        }
        return nameOf(path) + ": newest report " + describeAge((now - *file.newest).count()) +
               " old" + then(kKeeps);
    case ReadOutcome::Changed:
        return path + " changed while it was read; reading it again" + then({});
    case ReadOutcome::Failed:
        return "reading " + path + " failed (" + file.error +
               "); it is read again at the next check" + then({});
    }
    return {};
}

} // namespace nimb::xpplugin
