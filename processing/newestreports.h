// The newest-report rule: which report of each station is the weather of
// now. One implementation, which the processing (the rows of METAR.rwx from
// the cycle files) and the X-Plane plugin (which reports of METAR.rwx it
// applies) both follow, each with its own age limit.
//
// Per station, the rule keeps its newest report by observation time (the
// day, hour and minute resolved against the date line above it, else
// against today's UTC date of the text it is in: ReportReader). On a tie the
// later line wins, except that a correction (COR) wins over an uncorrected
// report of the same minute. A NIL report never replaces a real one and is
// never kept alone; a report whose time is not known is never kept.
//
// A report dated more than kClockSkewMinutes after now is no observation
// yet (a day or hour typed wrong, a date line of tomorrow): it is never kept
// and never the reference of the age limit, only counted. A station's newest
// report is then kept when it is at most the age limit older than the
// reference: now (what a stuck server still serves from yesterday is not the
// weather of now), or the text's own newest report (a file the user chose:
// its own newest weather).
//
// The rule allocates nothing per report: reports are places in the caller's
// text (or file) with packed station codes and times in minutes, and the
// station table is sized once for the text.
#pragma once

#include "base/ascii.h"
#include "processing/reportline.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nimb {

// A report's time where none is known: older than every known one.
inline constexpr std::int64_t kUnknownMinute = std::numeric_limits<std::int64_t>::min();

// How much later than now a report may be dated and still be taken as of
// now: the clocks of a station, of the service and of this computer may be a
// few minutes apart. Ten minutes is more than such clocks drift, and less
// than the five to ten minutes between a station's reports, so that a report
// from the future never passes for the newest one.
inline constexpr std::int64_t kClockSkewMinutes = 10;

// X-Plane 12's Nimbulator plugin applies a report as the weather of now only
// when it is at most this much older than now (unless historical weather is
// on); the program warns of older reports for the same reason. Three hours
// is the oldest a report is still taken as current by the services that
// publish them.
inline constexpr std::int64_t kCurrentWeatherMinutes = 3 * 60;

// UTC minutes since 1970-01-01 00:00 of a time.
inline std::int64_t utcMinuteOf(std::chrono::sys_seconds t) {
    return std::chrono::floor<std::chrono::minutes>(t).time_since_epoch().count();
}

// What the rule judges against.
struct NewestRules {
    std::int64_t nowMinute = 0;       // now, in UTC minutes since 1970
    std::int64_t maxAgeMinutes = 120; // the age limit
    // The reference of the age limit: now, or the newest report not dated
    // after now.
    enum class AgeFrom : std::uint8_t { Now, NewestReport };
    AgeFrom ageFrom = AgeFrom::Now;
};

// One report line as the rule sees it.
struct ReportEntry {
    // Where the line is, in the caller's terms (an address in its text, an
    // offset in a file): handed back with the station that keeps it.
    std::uint64_t where = 0;
    std::uint32_t length = 0;
    std::uint32_t code = 0; // the station, packed (packStation)
    std::int64_t minute = kUnknownMinute;
    bool nil = false;
    bool corrected = false;
};

// Turns the lines of one text (one cycle file, one METAR.rwx) into report
// entries, first to last: each report's time is resolved against the date
// line above it, else against `today`.
class ReportReader {
  public:
    // nul: NulBytes::NoneInText when the caller searched the whole text
    // once and found none.
    explicit ReportReader(std::chrono::year_month_day today, NulBytes nul = NulBytes::MayHold)
        : today_(today), reference_(today), clock_(today), nul_(nul) {}

    // The entry of one line (without its line feed), or none for a line
    // that is no report (a date line among them).
    std::optional<ReportEntry> read(std::string_view line, std::uint64_t where) {
        std::optional<ReportEntry> entry;
        read(line, where, [&](const ReportEntry& e) { entry = e; });
        return entry;
    }
    // The same as a call of onReport(entry) for a report, none for any
    // other line: the form of the processing's pass over a text, in which
    // the entry stays in registers.
    template <class OnReport>
    [[gnu::always_inline]] void read(std::string_view line, std::uint64_t where,
                                     OnReport&& onReport) {
        const std::size_t n = line.size();
        const char* const p = line.data();
        if (n == 0) { // the empty lines between a cycle file's reports
            return;
        }
        if (ascii::isDigit(p[0])) {
            // The date lines of a cycle file mostly repeat the date of the
            // one before: the same first eleven bytes (the date and what
            // follows it) give the same date, and are not read again.
            std::uint64_t head = 0;
            std::uint64_t tail = 0;
            if (n >= 11) {
                std::memcpy(&head, p, 8);
                std::memcpy(&tail, p + 3, 8);
                if (hasLastDate_ && head == lastHead_ && tail == lastTail_) {
                    return;
                }
            }
            if (const DateLine date = readDateLine(line); date.isDateLine) {
                const std::chrono::year_month_day next = date.date.value_or(today_);
                if (next != reference_) {
                    reference_ = next;
                    clock_ = ReportClock(reference_);
                }
                hasLastDate_ = n >= 11;
                lastHead_ = head;
                lastTail_ = tail;
                return;
            }
        }
        // readReportLine's two ways, each straight into the entry: through
        // readReportLine's optional the pass over 97 MB took 373 M
        // instructions instead of 344 M (callgrind, --once --input).
        if (detail::isUsualForm(p, n)) [[likely]] {
            if (nul_ == NulBytes::MayHold && std::memchr(p, 0, n) != nullptr) {
                return;
            }
            const ReportLine r = detail::usualReport(p, n);
            onReport(ReportEntry{
                .where = where,
                .length = static_cast<std::uint32_t>(n),
                .code = packStation(r.station),
                .minute = r.timeKnown()
                              ? clock_.utcMinuteOr(r.day, r.hour, r.minute, kUnknownMinute)
                              : kUnknownMinute});
            return;
        }
        const std::optional<ReportLine> report = detail::readGeneralReportLine(line, nul_);
        if (!report) {
            return;
        }
        onReport(ReportEntry{.where = where,
                             .length = static_cast<std::uint32_t>(n),
                             .code = packStation(report->station),
                             .minute = clock_.utcMinute(*report).value_or(kUnknownMinute),
                             .nil = report->nil,
                             .corrected = report->corrected});
    }

  private:
    std::chrono::year_month_day today_;
    std::chrono::year_month_day reference_;
    ReportClock clock_;
    NulBytes nul_;
    // The last date line's first eleven bytes, when it had eleven: bytes 0
    // to 7 and 3 to 10.
    std::uint64_t lastHead_ = 0;
    std::uint64_t lastTail_ = 0;
    bool hasLastDate_ = false;
};

// Why a station's report is not kept.
enum class Verdict : std::uint8_t {
    Kept,
    TooOld,        // its newest report is more than the age limit older than the reference
    DatedAfterNow, // its only reports with a time are dated after now
    NilOnly,       // it sent NIL only
    TimeUnknown,   // its reports give no valid time
};

// The stations of a text, each with its newest report, in the order they
// first appear. Reports are added first to last (add), then the rule is
// applied once (finish).
class NewestReports {
  public:
    // 24 bytes: a report line is at most kMaxReportLine long.
    struct Station {
        std::uint64_t where; // of the report kept, when minute is known
        std::uint32_t code;
        std::uint16_t length;
        std::uint8_t seen;   // what else the station sent (kSeen...)
        bool corrected;      // the report kept is a correction
        std::int64_t minute; // of the newest real report; kUnknownMinute: none
    };
    static_assert(kMaxReportLine <= 0xFFFF);
    static constexpr std::uint8_t kSeenNil = 1;
    static constexpr std::uint8_t kSeenDatedAfterNow = 2;
    static constexpr std::uint8_t kSeenTimeUnknown = 4;
    // How many stations of reports dated after now are named.
    static constexpr std::size_t kNamedDatedAfterNow = 3;

    // expectedStations: the table is made for that many (up to the number
    // that fits the caches, kDirectSlots; past them it grows to that many
    // at once); more make it grow.
    NewestReports(const NewestRules& rules, std::size_t expectedStations);

    // Adds the next report. While the table fits the processor's caches
    // (a cycle file's few thousand stations), each report is taken at once.
    // A larger table takes them in batches: the slots of a whole batch are
    // asked for ahead (prefetched) before any is looked at, so that the
    // misses of a table larger than the caches overlap.
    [[gnu::always_inline]] void add(const ReportEntry& report) {
        ++reportLines_;
        if (direct_) {
            take(stations_[findOrAdd(report.code)], report);
            return;
        }
        batch_[batchSize_++] = report;
        if (batchSize_ == kBatch) {
            flush();
        }
    }

    // After the last report: applies the age limit.
    void finish();

    // Every station seen, in the order they first appear.
    const std::vector<Station>& stations() const { return stations_; }
    // After finish: whether the rule keeps the station's report, and why not.
    bool kept(const Station& s) const {
        return s.minute != kUnknownMinute && s.minute >= oldestKept_;
    }
    Verdict verdict(const Station& s) const;
    // After finish: the station of a packed code, or nullptr.
    const Station* find(std::uint32_t code) const;

    // Report lines added, NIL and the rest included.
    std::size_t reportLines() const { return reportLines_; }
    // Reports dated after now, up to kNamedDatedAfterNow of their stations,
    // and whether there are more stations than those.
    std::size_t datedAfterNow() const { return datedAfterNow_; }
    std::vector<std::uint32_t> datedAfterNowStations() const {
        return std::vector<std::uint32_t>(futureCodes_.begin(),
                                          futureCodes_.begin() + futureNamed_);
    }
    bool moreDatedAfterNow() const { return futureMore_; }
    // The newest real report not dated after now (kUnknownMinute: none).
    std::int64_t newestMinute() const { return newest_; }
    // After finish: the oldest time a kept report may have.
    std::int64_t oldestKeptMinute() const { return oldestKept_; }
    // After finish: stations kept, and stations whose newest report is too old.
    std::size_t keptStations() const { return kept_; }
    std::size_t tooOld() const { return tooOld_; }

  private:
    void flush();
    // The rule for one report of a station.
    [[gnu::always_inline]] void take(Station& s, const ReportEntry& r) {
        if (r.nil) {
            s.seen |= kSeenNil;
            return;
        }
        if (r.minute == kUnknownMinute) {
            s.seen |= kSeenTimeUnknown;
            return;
        }
        if (r.minute > latestAllowed_) {
            takeDatedAfterNow(s, r);
            return;
        }
        newest_ = std::max(newest_, r.minute);
        // A newer report replaces the one kept; of the same minute the later
        // line does, unless only the one kept is a correction.
        if (r.minute > s.minute || (r.minute == s.minute && (r.corrected || !s.corrected))) {
            s.where = r.where;
            s.length = static_cast<std::uint16_t>(r.length);
            s.minute = r.minute;
            s.corrected = r.corrected;
        }
    }
    void takeDatedAfterNow(Station& s, const ReportEntry& r);
    std::size_t slotOf(std::uint32_t code) const {
        // Fibonacci hashing: the multiplication spreads the few bits in
        // which the packed letters differ over the word's top bits.
        return static_cast<std::size_t>((std::uint64_t(code) * 0x9E3779B97F4A7C15u) >>
                                        (64 - bits_));
    }
    // The index of the station of code in stations_, added when it is new.
    [[gnu::always_inline]] std::uint32_t findOrAdd(std::uint32_t code) {
        const std::uint64_t slot = slots_[slotOf(code)];
        if ((slot & ~std::uint64_t(0xFFFFFFFFu)) == std::uint64_t(code) << 32 && slot != 0) {
            return static_cast<std::uint32_t>((slot & 0xFFFFFFFFu) - 1);
        }
        return probe(code);
    }
    // findOrAdd past the first slot.
    std::uint32_t probe(std::uint32_t code);
    void grow();
    // The bits of a table that holds `stations` at most half full.
    static int bitsFor(std::size_t stations);

    // The largest table whose reports are taken at once: 2^15 slots of 8
    // bytes and their stations are about 650 KB, within the second-level
    // cache of most processors and well within the third.
    static constexpr std::size_t kDirectSlots = std::size_t(1) << 15;

    NewestRules rules_;
    std::int64_t latestAllowed_; // a report after this is dated after now
    // code << 32 | index + 1 into stations_; 0: free. A text holds fewer
    // than 2^32 reports (it is at most a few GiB, of lines of 12 bytes and
    // more).
    std::vector<std::uint64_t> slots_;
    int bits_ = 0;         // slots_.size() is 1 << bits_
    bool direct_ = true;   // slots_.size() <= kDirectSlots: reports are taken at once
    std::size_t expected_; // the stations the table was made for
    std::vector<Station> stations_;
    static constexpr std::size_t kBatch = 16;
    ReportEntry batch_[kBatch];
    std::size_t batchSize_ = 0;
    std::size_t reportLines_ = 0;
    std::size_t datedAfterNow_ = 0;
    std::array<std::uint32_t, kNamedDatedAfterNow> futureCodes_{};
    std::size_t futureNamed_ = 0;
    bool futureMore_ = false;
    std::int64_t newest_ = kUnknownMinute;
    std::int64_t oldestKept_ = std::numeric_limits<std::int64_t>::max();
    std::size_t kept_ = 0;
    std::size_t tooOld_ = 0;
};

// A packed station code as its four characters.
std::string unpackStation(std::uint32_t code);

} // namespace nimb
