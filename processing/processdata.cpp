#include "processing/processdata.h"

#include "processing/reportline.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace nimb {

namespace {

// Calls f with every complete line of text (one followed by a line feed),
// first to last, without its line feed. What follows the last line feed is a
// torn line (a transfer cut short, a file still being written) and is never
// passed. Stops early when f returns false.
template <class F> void forEachLine(std::string_view text, F&& f) {
    const char* pos = text.data();
    const char* const end = pos + text.size();
    while (pos < end) {
        const char* lf =
            static_cast<const char*>(std::memchr(pos, '\n', static_cast<std::size_t>(end - pos)));
        if (!lf || !f(std::string_view(pos, static_cast<std::size_t>(lf - pos)))) {
            return;
        }
        pos = lf + 1;
    }
}

constexpr std::string_view kRawFileName = "raw_METAR.rwx";
constexpr std::string_view kMetarFileName = "METAR.rwx";

// A report's time where none is known: older than every known one.
constexpr std::int64_t kUnknownTime = std::numeric_limits<std::int64_t>::min();

// One report line of the text.
struct Report {
    std::string_view line;
    std::uint32_t code;  // the station, packed
    std::int64_t minute; // UTC minutes since 1970, or kUnknownTime
    bool nil;
};

// Calls f(const Report&) with every report line of the text, first to last;
// each report's time is resolved against the date line above it, else
// against today. Whether the text holds a NUL byte at all is asked once, so
// a text without one (every real cycle file) pays a single fast search.
template <class F>
void forEachReport(std::string_view lines, std::chrono::year_month_day today, F&& f) {
    const NulBytes nul = std::memchr(lines.data(), 0, lines.size()) != nullptr
                             ? NulBytes::MayHold
                             : NulBytes::NoneInText;
    std::chrono::year_month_day reference = today;
    ReportClock clock(today);
    forEachLine(lines, [&](std::string_view line) {
        if (const DateLine date = readDateLine(line); date.isDateLine) {
            // The date lines of a cycle file mostly repeat the one before.
            const std::chrono::year_month_day next = date.date.value_or(today);
            if (next != reference) {
                reference = next;
                clock = ReportClock(reference);
            }
            return true;
        }
        const std::optional<ReportLine> report = readReportLine(line, nul);
        if (!report) {
            return true;
        }
        return f(Report{line, packStation(report->station),
                        clock.utcMinute(*report).value_or(kUnknownTime), report->nil});
    });
}

// The filter codes of the run, folded to upper case, sorted. A row that is
// not exactly four characters long can never equal a station code, so it is
// left out here.
std::vector<std::uint32_t> readFilter(const RunSettings& settings) {
    std::vector<std::uint32_t> codes;
    for (const std::string& row : settings.filter) {
        if (const std::uint32_t code = packFilterCode(row)) {
            codes.push_back(code);
        }
    }
    std::sort(codes.begin(), codes.end());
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

bool filterKeeps(const std::vector<std::uint32_t>& codes, std::uint32_t code) {
    return std::binary_search(codes.begin(), codes.end(), code);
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

OutputResult saveRawCopy(std::string_view text, const std::optional<std::string>& folder,
                         RunStatus& status, FilePort& files) {
    status.show("Saving RWX raw file", true);
    OutputResult result = chooseFile(folder, files, kRawFileName);
    if (!result.attempted) {
        return result;
    }
    if (std::unique_ptr<OutStream> out = openOutput(files, result.path, result.error)) {
        files.setTypeCode(*out, "TEXT");
        out->write(text);
        result.error = finish(*out, result.inPlace);
    }
    if (result.error != 0) {
        status.show("Error while saving raw file: " + std::to_string(result.error), false);
    } else {
        status.show("RWX raw file saved", false);
    }
    return result;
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
    forEachLine(withoutByteOrderMark(text), [&](std::string_view line) {
        found = readReportLine(line).has_value();
        return !found;
    });
    return found;
}

OutputResult writeMetarFile(const std::optional<std::string>& folder, const StationList& stations,
                            RunStatus& status, FilePort& files, int candidates) {
    OutputResult result = chooseFile(folder, files, kMetarFileName);
    if (!result.attempted) {
        return result;
    }
    if (std::unique_ptr<OutStream> out = openOutput(files, result.path, result.error)) {
        const std::size_t rows = stations.count();
        for (std::size_t i = 0; i < rows && out->lastError() == 0; ++i) {
            out->writeLine(stations.row(i));
        }
        result.error = finish(*out, result.inPlace);
    }
    if (result.error != 0) {
        // The old file stays as it was, and so does the count text that
        // describes it.
        status.show("Error while saving METAR file: " + std::to_string(result.error), false);
        return result;
    }
    status.setCountText(std::to_string(stations.count()) + " stations out of " +
                        std::to_string(candidates) + " listed");
    return result;
}

namespace {

// The stations of a text, each with its newest report, in the order they
// first appear. Looked up by the packed code in an open-addressed table
// whose slots hold the code beside the station's index, so that a probe
// touches the table alone.
class NewestReports {
  public:
    struct Station {
        const char* line; // the newest real report; nullptr: NIL reports only
        std::uint32_t length;
        std::uint32_t code;
        std::int64_t minute; // of line
    };

    explicit NewestReports(std::size_t expected) {
        std::size_t slots = 64;
        bits_ = 6;
        while (slots < expected * 2) {
            slots *= 2;
            ++bits_;
        }
        slots_.assign(slots, 0);
        stations_.reserve(expected);
    }

    // Adds reports in batches: the slots of a whole batch are asked for
    // ahead (prefetched) before any is looked at, then the stations found,
    // so that the misses of a table larger than the caches overlap instead
    // of coming one after the other.
    void add(const Report& r) {
        batch_[batchSize_++] = r;
        if (batchSize_ == kBatch) {
            flush();
        }
    }

    // Adds the reports still in the batch.
    void flush() {
        for (std::size_t n = 0; n < batchSize_; ++n) {
            __builtin_prefetch(&slots_[slotOf(batch_[n].code)]);
        }
        std::uint32_t found[kBatch];
        for (std::size_t n = 0; n < batchSize_; ++n) {
            found[n] = find(batch_[n].code);
            __builtin_prefetch(&stations_[found[n]], 1);
        }
        for (std::size_t n = 0; n < batchSize_; ++n) {
            const Report& r = batch_[n];
            Station& s = stations_[found[n]];
            // A NIL report never replaces a real one; a real report replaces
            // the one kept when it is not older (the later line on a tie).
            if (!r.nil && (!s.line || r.minute >= s.minute)) {
                s.line = r.line.data();
                s.length = static_cast<std::uint32_t>(r.line.size());
                s.minute = r.minute;
            }
        }
        batchSize_ = 0;
    }

    const std::vector<Station>& stations() const { return stations_; }

  private:
    std::size_t slotOf(std::uint32_t code) const {
        // Fibonacci hashing: the multiplication spreads the few bits in
        // which the packed letters differ over the word's top bits.
        return static_cast<std::size_t>((std::uint64_t(code) * 0x9E3779B97F4A7C15u) >>
                                        (64 - bits_));
    }

    // The index of the station of `code`, a new one when it is not there.
    std::uint32_t find(std::uint32_t code) {
        const std::uint64_t key = std::uint64_t(code) << 32;
        for (std::size_t i = slotOf(code);; i = (i + 1) & (slots_.size() - 1)) {
            const std::uint64_t slot = slots_[i];
            if (slot == 0) {
                stations_.push_back(Station{nullptr, 0, code, kUnknownTime});
                slots_[i] = key | stations_.size();
                if (stations_.size() * 2 > slots_.size()) {
                    grow();
                }
                return static_cast<std::uint32_t>(stations_.size() - 1);
            }
            if ((slot & ~std::uint64_t(0xFFFFFFFFu)) == key) {
                return static_cast<std::uint32_t>((slot & 0xFFFFFFFFu) - 1);
            }
        }
    }

    void grow() {
        std::vector<std::uint64_t> old(slots_.size() * 2, 0);
        old.swap(slots_);
        ++bits_;
        for (std::uint64_t slot : old) {
            if (slot == 0) {
                continue;
            }
            std::size_t i = slotOf(static_cast<std::uint32_t>(slot >> 32));
            while (slots_[i] != 0) {
                i = (i + 1) & (slots_.size() - 1);
            }
            slots_[i] = slot;
        }
    }

    // code << 32 | index + 1 into stations_; 0: free. A text holds fewer
    // than 2^32 reports (it is at most a few GiB, of lines of 12 bytes and
    // more).
    std::vector<std::uint64_t> slots_;
    int bits_ = 0; // slots_.size() is 1 << bits_
    std::vector<Station> stations_;
    static constexpr std::size_t kBatch = 16;
    Report batch_[kBatch];
    std::size_t batchSize_ = 0;
};

// The rows of a run: views into the text, with the time of each.
struct Rows {
    std::vector<std::string_view> lines;
    std::int64_t newest = kUnknownTime;
    std::int64_t oldest = std::numeric_limits<std::int64_t>::max();
    std::size_t reportLines = 0;
    // Whether the text gives a row at all, filter or not.
    bool anyUnfiltered = false;

    void add(std::string_view line, std::int64_t minute) {
        lines.push_back(line);
        if (minute != kUnknownTime) {
            newest = std::max(newest, minute);
            oldest = std::min(oldest, minute);
        }
    }
};

std::chrono::year_month_day todayOf(const ProcessOptions& options) {
    if (options.today) {
        return *options.today;
    }
    return std::chrono::year_month_day(
        std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now()));
}

// The rows the text gives: every report line (keepEvery), or each station's
// newest report within the age limit. Filtered when filter is given.
Rows selectRows(std::string_view lines, std::chrono::year_month_day today, bool keepEvery,
                int maxAgeHours, const std::vector<std::uint32_t>* filter) {
    Rows rows;
    if (keepEvery) {
        forEachReport(lines, today, [&](const Report& r) {
            ++rows.reportLines;
            if (!filter || filterKeeps(*filter, r.code)) {
                rows.add(r.line, r.minute);
            }
            return true;
        });
        rows.anyUnfiltered = rows.reportLines > 0;
        return rows;
    }
    // A cycle file holds about 200 bytes a station.
    NewestReports newest(std::min<std::size_t>(lines.size() / 200 + 1, std::size_t(1) << 20));
    std::int64_t newestOfText = kUnknownTime;
    forEachReport(lines, today, [&](const Report& r) {
        ++rows.reportLines;
        newest.add(r);
        if (!r.nil) {
            newestOfText = std::max(newestOfText, r.minute);
        }
        return true;
    });
    newest.flush();
    // The station of the newest real report keeps it, within every limit.
    rows.anyUnfiltered = newestOfText != kUnknownTime;
    if (!rows.anyUnfiltered) {
        return rows;
    }
    const std::int64_t oldestKept = newestOfText - std::int64_t(maxAgeHours) * 60;
    for (const NewestReports::Station& s : newest.stations()) {
        if (s.line && s.minute != kUnknownTime && s.minute >= oldestKept &&
            (!filter || filterKeeps(*filter, s.code))) {
            rows.add(std::string_view(s.line, s.length), s.minute);
        }
    }
    return rows;
}

} // namespace

ProcessResult processData(std::string_view text, const RunSettings& settings, StationList& stations,
                          RunStatus& status, FilePort& files, const ProcessOptions& options) {
    ProcessResult result;
    const std::string_view raw = options.rawText.empty() ? text : options.rawText;
    // The raw copy is the text as it came; the station rows are cut from it
    // without a byte-order mark in front of the first line.
    const std::string_view lines = withoutByteOrderMark(text);
    const bool keepEvery = settings.keepEveryReport;
    const int maxAgeHours =
        std::clamp(settings.maxAgeHours, kMinReportAgeHours, kMaxReportAgeHours);
    const std::chrono::year_month_day today = todayOf(options);

    const bool applyFilter = settings.applyFilter;
    std::vector<std::uint32_t> filter;
    if (applyFilter) {
        filter = readFilter(settings);
    }
    const Rows rows =
        selectRows(lines, today, keepEvery, maxAgeHours, applyFilter ? &filter : nullptr);

    // The service warns that a cycle file may be missing or incomplete; an
    // answer without a single report to write must not replace the weather
    // X-Plane has. With the filter on, whether any report would be written
    // without it decides which of the two it is.
    if (!rows.anyUnfiltered) {
        result.noReports = true;
        status.setRunCaption("Run");
        return result;
    }
    if (rows.lines.empty()) {
        // A filter that keeps nothing would empty METAR.rwx: like a text
        // without reports, it replaces nothing. The raw copy is the download
        // itself and is still kept.
        result.filterKeptNothing = true;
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

    stations.clear();
    for (std::string_view line : rows.lines) {
        stations.append(line);
    }
    stations.complete();

    const int candidateCount =
        rows.reportLines > static_cast<std::size_t>(std::numeric_limits<int>::max())
            ? std::numeric_limits<int>::max()
            : static_cast<int>(rows.reportLines);
    status.setCandidateCount(candidateCount);
    result.reportLines = rows.reportLines;
    result.candidates = candidateCount;
    result.stations = stations.count();
    if (rows.newest != kUnknownTime) {
        result.newestUtcMinute = rows.newest;
        result.oldestUtcMinute = rows.oldest;
    }

    if (settings.saveMetar) {
        result.metar =
            writeMetarFile(settings.metarFolder, stations, status, files, candidateCount);
    }

    status.setRunCaption("Run");
    return result;
}

} // namespace nimb
