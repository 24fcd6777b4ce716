#include "processing/processdata.h"

#include "base/lines.h"
#include "processing/newestreports.h"
#include "processing/reportline.h"
#include "processing/resulttext.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace nimb {

namespace {

constexpr std::string_view kRawFileName = "raw_METAR.rwx";
constexpr std::string_view kMetarFileName = "METAR.rwx";

// The caller's mark of a line in the rule (ReportEntry::where): its address.
std::uint64_t markOf(std::string_view line) {
    return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(line.data()));
}
std::string_view lineAt(std::uint64_t where, std::uint32_t length) {
    return std::string_view(reinterpret_cast<const char*>(static_cast<std::uintptr_t>(where)),
                            length);
}

// Calls f(const ReportEntry&) with every report line of each part, first to
// last: each part without its byte-order mark, its complete lines only, its
// reports resolved against the date line above them, else against today.
// Whether a part holds a NUL byte at all is asked once, so a part without
// one (every real cycle file) pays a single fast search. The pass over the
// lines is one loop, every call within it inlined (flatten): a call for
// each line cost more than the reading of most lines.
template <class F>
[[gnu::flatten]] void forEachReport(std::span<const std::string_view> parts,
                                    std::chrono::year_month_day today, F&& f) {
    for (std::string_view part : parts) {
        part = withoutByteOrderMark(part);
        const NulBytes nul = std::memchr(part.data(), 0, part.size()) != nullptr
                                 ? NulBytes::MayHold
                                 : NulBytes::NoneInText;
        ReportReader reader(today, nul);
        forEachCompleteLine(part,
                            [&](std::string_view line) { reader.read(line, markOf(line), f); });
    }
}

// The filter codes of the run, folded to upper case, sorted, each once. A
// row that is not exactly four characters long can never equal a station
// code, so it is left out here.
std::vector<std::uint32_t> readFilter(const RunSettings& settings) {
    std::vector<std::uint32_t> codes;
    for (const std::string& row : settings.filter) {
        if (const std::uint32_t code = packFilterCode(row)) {
            codes.push_back(code);
        }
    }
    std::sort(codes.begin(), codes.end());
    codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
    return codes;
}

// The filter rows that hold anything: the codes the user listed.
std::size_t countFilterCodes(const RunSettings& settings) {
    std::size_t codes = 0;
    for (const std::string& row : settings.filter) {
        codes += row.empty() ? 0 : 1;
    }
    return codes;
}

// The index of code in the sorted filter, or none.
std::optional<std::size_t> filterIndex(const std::vector<std::uint32_t>& codes,
                                       std::uint32_t code) {
    const auto it = std::lower_bound(codes.begin(), codes.end(), code);
    if (it == codes.end() || *it != code) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(it - codes.begin());
}

// The filter codes that keep nothing, in the order of the filter list, each
// once; reasonOf(code) gives the reason of a station code, or none when the
// code keeps something.
template <class ReasonOf>
std::vector<FilterMiss> filterMisses(const RunSettings& settings, ReasonOf&& reasonOf) {
    std::vector<FilterMiss> misses;
    std::vector<std::uint32_t> told;
    for (const std::string& row : settings.filter) {
        if (row.empty()) {
            continue;
        }
        if (!isFilterCode(row)) {
            misses.push_back({row, FilterMissReason::NotACode});
            continue;
        }
        const std::uint32_t code = packFilterCode(row);
        if (std::find(told.begin(), told.end(), code) != told.end()) {
            continue;
        }
        told.push_back(code);
        if (const std::optional<FilterMissReason> reason = reasonOf(code)) {
            misses.push_back({unpackStation(code), *reason});
        }
    }
    return misses;
}

// The stations among rows, counted in a bit for every possible code (four
// capital letters or digits: 36^4 bits, 210 KB), without hashing.
class StationSet {
  public:
    StationSet() : bits_((kCodes + 63) / 64, 0) {}
    void add(std::uint32_t code) {
        const std::uint32_t i = indexOf(code);
        std::uint64_t& word = bits_[i / 64];
        const std::uint64_t bit = std::uint64_t(1) << (i % 64);
        count_ += (word & bit) ? 0 : 1;
        word |= bit;
    }
    std::size_t count() const { return count_; }

  private:
    static constexpr std::uint32_t kCodes = 36 * 36 * 36 * 36;
    // The place of a capital letter or digit among the 36 (a station code
    // holds no other character: isStationCode).
    static constexpr std::array<std::uint8_t, 256> kDigits = [] {
        std::array<std::uint8_t, 256> digits{};
        for (int c = '0'; c <= '9'; ++c) {
            digits[std::size_t(c)] = std::uint8_t(c - '0');
        }
        for (int c = 'A'; c <= 'Z'; ++c) {
            digits[std::size_t(c)] = std::uint8_t(c - 'A' + 10);
        }
        return digits;
    }();
    static std::uint32_t indexOf(std::uint32_t code) {
        return ((std::uint32_t(kDigits[code & 0xFF]) * 36 + kDigits[(code >> 8) & 0xFF]) * 36 +
                kDigits[(code >> 16) & 0xFF]) *
                   36 +
               kDigits[code >> 24];
    }
    std::vector<std::uint64_t> bits_;
    std::size_t count_ = 0;
};

// The rows of a list a batch at a time, for as long as f(batch) says go on.
template <class F> void forEachRowBatch(const StationList& list, F&& f) {
    std::array<std::string_view, 256> batch;
    const std::size_t rows = list.count();
    for (std::size_t i = 0; i < rows;) {
        const std::size_t n = list.rows(i, batch);
        if (n == 0 || !f(std::span<const std::string_view>(batch.data(), n))) {
            break;
        }
        i += n;
    }
}

// The stations of the rows of a list.
std::size_t stationsOf(const StationList& list) {
    StationSet set;
    forEachRowBatch(list, [&](std::span<const std::string_view> batch) {
        for (std::string_view row : batch) {
            if (const std::optional<ReportLine> r = readReportLine(row)) {
                set.add(packStation(r->station));
            }
        }
        return true;
    });
    return set.count();
}

// The file of one output: in the folder of the run when that is set and
// exists, else in the application's folder.
OutputResult chooseFile(const std::optional<std::string>& folder, FilePort& files,
                        std::string_view name) {
    OutputResult out;
    std::optional<std::string> path;
    if (folder && !folder->empty() && files.folderExists(*folder)) {
        path = files.fileInFolder(*folder, name);
    } else {
        out.fellBack = folder && !folder->empty();
        path = files.fileInAppFolder(name);
    }
    if (path) {
        out.attempted = true;
        out.hadOld = files.fileExists(*path);
        out.path = std::move(*path);
    }
    return out;
}

// Creates the stream for `path`; on failure returns nullptr with a non-zero
// code in `error`.
std::unique_ptr<OutStream> openOutput(FilePort& files, const std::string& path, int& error) {
    error = 0;
    std::unique_ptr<OutStream> out = files.createTextFile(path, &error);
    if (!out && error == 0) {
        error = EIO;
    }
    return out;
}

// Write errors first, then the error of putting the file in place.
int finish(OutStream& out, bool& inPlace) {
    const int error = commitWrites(out);
    inPlace = error == 0 && out.replacedInPlace();
    out.close();
    return error;
}

OutputResult saveRawCopy(std::span<const std::string_view> texts,
                         const std::optional<std::string>& folder, RunStatus& status,
                         FilePort& files) {
    status.show("Saving RWX raw file", true);
    OutputResult result = chooseFile(folder, files, kRawFileName);
    if (!result.attempted) {
        return result;
    }
    if (std::unique_ptr<OutStream> out = openOutput(files, result.path, result.error)) {
        files.setTypeCode(*out, "TEXT");
        for (std::string_view text : texts) {
            out->write(text);
        }
        result.error = finish(*out, result.inPlace);
    }
    if (result.error != 0) {
        status.show("Error while saving raw file: " + std::to_string(result.error), false);
    } else {
        status.show("RWX raw file saved", false);
    }
    return result;
}

// Writes the rows of the list as METAR.rwx and, once it is written, sets the
// count text for `stations` stations among them.
OutputResult writeRows(const std::optional<std::string>& folder, const StationList& list,
                       std::size_t stations, RunStatus& status, FilePort& files, int candidates) {
    OutputResult result = chooseFile(folder, files, kMetarFileName);
    if (!result.attempted) {
        return result;
    }
    if (std::unique_ptr<OutStream> out = openOutput(files, result.path, result.error)) {
        // The rows a batch at a time, from the list to the file.
        if (out->lastError() == 0) {
            forEachRowBatch(list, [&](std::span<const std::string_view> batch) {
                out->writeLines(batch);
                return out->lastError() == 0;
            });
        }
        result.error = finish(*out, result.inPlace);
    }
    if (result.error != 0) {
        // The old file stays as it was, and so does the count text that
        // describes it.
        status.show("Error while saving METAR file: " + std::to_string(result.error), false);
        return result;
    }
    status.setCountText(countText(list.count(), stations, std::size_t(std::max(candidates, 0))));
    return result;
}

// The rows of a run, with what the result tells of them. They go straight
// into the station list, which is cleared at the first row (a text that
// gives none leaves the list as it was), in batches of kRowBatch: done()
// hands over the last.
struct Rows {
    explicit Rows(StationList& list) : list_(list) {}
    std::size_t count = 0;
    std::size_t stations = 0;
    std::int64_t newest = kUnknownMinute;
    std::int64_t oldest = std::numeric_limits<std::int64_t>::max();
    std::size_t reportLines = 0;
    // The text holds a report that could be a row at all, and the rule
    // keeps one (filter or not).
    bool anyReport = false;
    bool anyKept = false;
    std::int64_t newestOfText = kUnknownMinute;
    std::size_t datedAfterNow = 0;
    std::vector<std::uint32_t> datedAfterNowStations;
    bool datedAfterNowMore = false;
    std::vector<FilterMiss> misses;

    [[gnu::always_inline]] void add(std::string_view line, std::int64_t minute) {
        batch_[batched_++] = line;
        if (batched_ == kRowBatch) {
            handOver();
        }
        if (minute != kUnknownMinute) {
            newest = std::max(newest, minute);
            oldest = std::min(oldest, minute);
        }
    }
    void done() {
        if (batched_ > 0) {
            handOver();
        }
    }

  private:
    static constexpr std::size_t kRowBatch = 256;
    void handOver() {
        if (count == 0) {
            list_.clear();
        }
        list_.appendRows(std::span<const std::string_view>(batch_.data(), batched_));
        count += batched_;
        batched_ = 0;
    }

    StationList& list_;
    std::array<std::string_view, kRowBatch> batch_;
    std::size_t batched_ = 0;
};

// The clock of a run: today's date and now.
struct RunClock {
    std::chrono::year_month_day today;
    std::int64_t nowMinute;
};

RunClock clockOf(const ProcessOptions& options) {
    using namespace std::chrono;
    if (options.now) {
        return {options.today.value_or(year_month_day(floor<days>(*options.now))),
                utcMinuteOf(*options.now)};
    }
    if (options.today) {
        // The last minute of that day: no report of it is dated after now.
        const std::int64_t dayAfter =
            (sys_days(*options.today) + days(1)).time_since_epoch().count();
        return {*options.today, dayAfter * 1440 - 1};
    }
    const sys_seconds now = floor<seconds>(system_clock::now());
    return {year_month_day(floor<days>(now)), utcMinuteOf(now)};
}

// Every report line but those dated after now, filtered when filter is
// given.
Rows everyReportLine(std::span<const std::string_view> parts, const RunClock& clock,
                     const RunSettings& settings, const std::vector<std::uint32_t>* filter,
                     StationList& list) {
    Rows rows(list);
    StationSet stations;
    const std::int64_t latestAllowed = clock.nowMinute + kClockSkewMinutes;
    // Per filter code: a row kept (1), a report dated after now (2).
    std::vector<std::uint8_t> seen(filter ? filter->size() : 0, 0);
    std::size_t reportLines = 0;
    std::int64_t newestOfText = kUnknownMinute;
    forEachReport(parts, clock.today, [&](const ReportEntry& r) {
        ++reportLines;
        // A report of unknown time (kUnknownMinute) is never dated after now.
        if (r.minute > latestAllowed) [[unlikely]] {
            ++rows.datedAfterNow;
            std::vector<std::uint32_t>& named = rows.datedAfterNowStations;
            if (std::find(named.begin(), named.end(), r.code) == named.end()) {
                if (named.size() < NewestReports::kNamedDatedAfterNow) {
                    named.push_back(r.code);
                } else {
                    rows.datedAfterNowMore = true;
                }
            }
            if (filter) {
                if (const std::optional<std::size_t> at = filterIndex(*filter, r.code)) {
                    seen[*at] |= 2;
                }
            }
            return;
        }
        if (!r.nil) {
            newestOfText = std::max(newestOfText, r.minute);
        }
        if (filter) {
            const std::optional<std::size_t> at = filterIndex(*filter, r.code);
            if (!at) {
                return;
            }
            seen[*at] |= 1;
        }
        rows.add(lineAt(r.where, r.length), r.minute);
        stations.add(r.code);
    });
    rows.done();
    rows.reportLines = reportLines;
    rows.newestOfText = newestOfText;
    rows.anyReport = reportLines > 0;
    rows.anyKept = reportLines > rows.datedAfterNow;
    rows.stations = stations.count();
    if (filter) {
        rows.misses = filterMisses(settings, [&](std::uint32_t code) {
            const std::uint8_t s = seen[*filterIndex(*filter, code)];
            return (s & 1) ? std::nullopt
                           : std::optional((s & 2) ? FilterMissReason::DatedAfterNow
                                                   : FilterMissReason::NotInText);
        });
    }
    return rows;
}

// Each station's newest report by the newest-report rule, filtered when
// filter is given.
Rows newestReports(std::span<const std::string_view> parts, const RunClock& clock,
                   const RunSettings& settings, const ProcessOptions& options,
                   const std::vector<std::uint32_t>* filter, StationList& list) {
    Rows rows(list);
    std::size_t bytes = 0;
    for (std::string_view part : parts) {
        bytes += part.size();
    }
    NewestRules rules;
    rules.nowMinute = clock.nowMinute;
    rules.maxAgeMinutes =
        std::int64_t(std::clamp(settings.maxAgeHours, kMinReportAgeHours, kMaxReportAgeHours)) * 60;
    rules.ageFrom =
        options.ageFromNow ? NewestRules::AgeFrom::Now : NewestRules::AgeFrom::NewestReport;
    // A cycle file holds about 200 bytes a station.
    NewestReports newest(rules, std::min<std::size_t>(bytes / 200 + 1, std::size_t(1) << 20));
    forEachReport(parts, clock.today, [&](const ReportEntry& r) { newest.add(r); });
    newest.finish();

    rows.reportLines = newest.reportLines();
    rows.datedAfterNow = newest.datedAfterNow();
    rows.datedAfterNowStations = newest.datedAfterNowStations();
    rows.datedAfterNowMore = newest.moreDatedAfterNow();
    rows.newestOfText = newest.newestMinute();
    rows.anyReport = newest.newestMinute() != kUnknownMinute || newest.datedAfterNow() > 0;
    rows.anyKept = newest.keptStations() > 0;
    for (const NewestReports::Station& s : newest.stations()) {
        if (newest.kept(s) && (!filter || filterIndex(*filter, s.code))) {
            rows.add(lineAt(s.where, s.length), s.minute);
        }
    }
    rows.done();
    rows.stations = rows.count;
    if (filter) {
        rows.misses = filterMisses(settings, [&](std::uint32_t code) {
            const NewestReports::Station* s = newest.find(code);
            if (!s) {
                return std::optional(FilterMissReason::NotInText);
            }
            switch (newest.verdict(*s)) {
            case Verdict::Kept:
                return std::optional<FilterMissReason>();
            case Verdict::TooOld:
                return std::optional(FilterMissReason::TooOld);
            case Verdict::DatedAfterNow:
                return std::optional(FilterMissReason::DatedAfterNow);
            case Verdict::NilOnly:
                return std::optional(FilterMissReason::NilOnly);
            case Verdict::TimeUnknown:
                return std::optional(FilterMissReason::TimeUnknown);
            }
            return std::optional(FilterMissReason::NotInText);
        });
    }
    return rows;
}

} // namespace

std::string_view withoutByteOrderMark(std::string_view text) {
    constexpr std::string_view kMark = "\xEF\xBB\xBF";
    if (text.substr(0, kMark.size()) == kMark) {
        text.remove_prefix(kMark.size());
    }
    return text;
}

bool hasStationReport(std::string_view text) {
    bool found = false;
    forEachCompleteLine(withoutByteOrderMark(text), [&](std::string_view line) {
        found = readReportLine(line).has_value();
        return !found;
    });
    return found;
}

OutputResult writeMetarFile(const std::optional<std::string>& folder, const StationList& stations,
                            RunStatus& status, FilePort& files, int candidates) {
    return writeRows(folder, stations, stationsOf(stations), status, files, candidates);
}

ProcessResult processData(std::string_view text, const RunSettings& settings, StationList& stations,
                          RunStatus& status, FilePort& files, const ProcessOptions& options) {
    return processData(std::span<const std::string_view>(&text, 1), settings, stations, status,
                       files, options);
}

ProcessResult processData(std::span<const std::string_view> parts, const RunSettings& settings,
                          StationList& stations, RunStatus& status, FilePort& files,
                          const ProcessOptions& options) {
    ProcessResult result;
    // The raw copy is the text as it came.
    const std::span<const std::string_view> raw =
        options.rawText.empty() ? parts : std::span<const std::string_view>(&options.rawText, 1);
    const bool keepEvery = settings.keepEveryReport;
    const RunClock clock = clockOf(options);
    result.nowUtcMinute = clock.nowMinute;
    result.ageFromNow = options.ageFromNow && !keepEvery;
    result.maxAgeHours =
        keepEvery ? 0 : std::clamp(settings.maxAgeHours, kMinReportAgeHours, kMaxReportAgeHours);

    const bool applyFilter = settings.applyFilter;
    std::vector<std::uint32_t> filter;
    if (applyFilter) {
        filter = readFilter(settings);
    }
    const std::vector<std::uint32_t>* filterOn = applyFilter ? &filter : nullptr;
    Rows rows = keepEvery ? everyReportLine(parts, clock, settings, filterOn, stations)
                          : newestReports(parts, clock, settings, options, filterOn, stations);

    result.reportLines = rows.reportLines;
    result.datedAfterNow = rows.datedAfterNow;
    for (std::uint32_t code : rows.datedAfterNowStations) {
        result.datedAfterNowStations.push_back(unpackStation(code));
    }
    result.datedAfterNowMore = rows.datedAfterNowMore;
    if (rows.newestOfText != kUnknownMinute) {
        result.newestOfTextUtcMinute = rows.newestOfText;
    }
    result.filterMisses = std::move(rows.misses);

    // The service warns that a cycle file may be missing or incomplete; an
    // answer without a single report to write must not replace the weather
    // X-Plane has. With the filter on, whether any report would be written
    // without it decides which of the two it is.
    if (!rows.anyReport) {
        result.noReports = true;
        status.setRunCaption("Run");
        return result;
    }
    if (!rows.anyKept || rows.count == 0) {
        // Reports that are all too old or from the future would put old
        // weather into X-Plane, and a filter that keeps nothing would empty
        // METAR.rwx: like a text without reports, they replace nothing. The
        // raw copy is the download itself and is still kept.
        result.nothingCurrent = !rows.anyKept;
        result.filterKeptNothing = rows.anyKept;
        result.filterCodes = countFilterCodes(settings);
        if (settings.saveRaw) {
            result.raw = saveRawCopy(raw, settings.rawFolder, status, files);
        }
        status.setRunCaption("Run");
        return result;
    }

    if (settings.saveRaw) {
        result.raw = saveRawCopy(raw, settings.rawFolder, status, files);
    }

    status.show("Saving METAR file", false);

    for (const FilterMiss& miss : result.filterMisses) {
        stations.missing(miss.code, filterMissText(miss, result.maxAgeHours, options.where));
    }
    stations.complete();

    const int candidateCount =
        rows.reportLines > static_cast<std::size_t>(std::numeric_limits<int>::max())
            ? std::numeric_limits<int>::max()
            : static_cast<int>(rows.reportLines);
    status.setCandidateCount(candidateCount);
    result.candidates = candidateCount;
    result.rows = stations.count();
    result.stations = rows.stations;
    if (rows.newest != kUnknownMinute) {
        result.newestUtcMinute = rows.newest;
        result.oldestUtcMinute = rows.oldest;
    }

    if (settings.saveMetar) {
        if (options.beforeMetar) {
            result.beforeMetar = options.beforeMetar();
        }
        result.metar = writeRows(settings.metarFolder, stations, result.stations, status, files,
                                 candidateCount);
    }

    status.setRunCaption("Run");
    return result;
}

} // namespace nimb
