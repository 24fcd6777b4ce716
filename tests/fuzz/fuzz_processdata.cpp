// libFuzzer target for processData, over in-memory ports.
//
// Input: the first byte holds the switches and the failures to simulate, the
// second whether every report line is kept (bit 0) and the age limit (the
// rest, 1 to 6 hours), the rest is the cycle text. Every run is checked
// against a plain reference selection of the rows (std::map, whole strings)
// and against the files the in-memory port holds. The line rule itself
// (processing/reportline.h) has its own tests and is used as it is.
#include "base/lines.h"
#include "processing/processdata.h"
#include "processing/reportline.h"
#include "tests/support/fakedisplay.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "fuzz_processdata: %s\n", what);
        std::abort();
    }
}

enum Flags : std::uint8_t {
    kSaveRaw = 1 << 0,
    kApplyFilter = 1 << 1,
    kSaveMetar = 1 << 2,
    kRawFolderSet = 1 << 3,    // raw folder is "/raw", which exists
    kMetarFolderGone = 1 << 4, // METAR folder is "/gone", which does not exist
    kCreateFails = 1 << 5,
    kWriteFails = 1 << 6,
    kCommitFails = 1 << 7,
};

struct Failures {
    bool create = false;
    bool write = false;
    bool commit = false;
};

class MemStream : public nimb::OutStream {
  public:
    MemStream(std::map<std::string, std::string>& disk, std::string path, Failures f)
        : disk_(disk), path_(std::move(path)), fail_(f) {}
    void write(std::string_view text) override {
        if (error_ != 0) {
            return;
        }
        if (fail_.write && buffer_.size() + text.size() > 16) {
            error_ = ENOSPC;
            return;
        }
        buffer_.append(text);
    }
    int lastError() const override { return error_; }
    int commit() override {
        if (error_ != 0) {
            return error_;
        }
        if (fail_.commit) {
            return EIO;
        }
        disk_[path_] = buffer_;
        committed_ = true;
        return 0;
    }
    void close() override { closed_ = true; }
    bool typeCodeSet = false;

  private:
    std::map<std::string, std::string>& disk_;
    std::string path_;
    Failures fail_;
    std::string buffer_;
    int error_ = 0;
    bool committed_ = false;
    bool closed_ = false;
};

class MemFiles : public nimb::FilePort {
  public:
    std::map<std::string, std::string> disk;
    std::set<std::string> folders{"/app", "/raw", "/metar"};
    Failures fail;
    int created = 0;

    bool folderExists(const std::string& folder) const override { return folders.count(folder); }
    std::optional<std::string> fileInFolder(const std::string& folder,
                                            std::string_view name) const override {
        return folder + "/" + std::string(name);
    }
    std::optional<std::string> fileInAppFolder(std::string_view name) const override {
        return "/app/" + std::string(name);
    }
    bool fileExists(const std::string& path) const override { return disk.count(path); }
    bool deleteFile(const std::string& path) override { return disk.erase(path) > 0; }
    std::unique_ptr<nimb::OutStream> createTextFile(const std::string& path, int* error) override {
        ++created;
        if (fail.create) {
            *error = EACCES;
            return nullptr;
        }
        return std::make_unique<MemStream>(disk, path, fail);
    }
    void setTypeCode(nimb::OutStream& stream, std::string_view code) override {
        check(code == "TEXT", "type code");
        static_cast<MemStream&>(stream).typeCodeSet = true;
    }
};

// The switches, the filter rows and the folders of the run as the input
// sets them; the rows and what is shown before the run, to tell a run that
// replaced nothing.
const std::vector<std::string> kFilterRows{"KLAX", "klax",  "EDDF", "2026",
                                           "KJF",  "KJFKX", "",     "k\xe4x1"};
const std::vector<std::string> kStaleRows{"stale"};

char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

bool sameCode(const std::string& row, const std::string& station) {
    if (row.size() != 4) {
        return false;
    }
    for (int i = 0; i < 4; ++i) {
        if (lower(row[i]) != lower(station[i])) {
            return false;
        }
    }
    return true;
}

// The text the rows are cut from: without a leading byte-order mark.
std::string withoutMark(const std::string& text) {
    return text.rfind("\xEF\xBB\xBF", 0) == 0 ? text.substr(3) : text;
}

const std::chrono::year_month_day kToday{std::chrono::year(2026), std::chrono::December,
                                         std::chrono::day(18)};
// Now, when only today is given: its last minute. A report more than the
// clock's skew after it is dated after now.
const std::int64_t kNowMinute =
    (std::chrono::sys_days(kToday).time_since_epoch().count() + 1) * 1440 - 1;
constexpr std::int64_t kSkewMinutes = 10;

struct Expected {
    std::size_t reportLines = 0;
    bool anyReport = false;        // a real report with a time, dated after now or not
    std::vector<std::string> rows; // as the display's filter says
    std::vector<std::string> rowStations;
    std::vector<std::string> unfilteredRows;
};

// "N stations out of M listed", or "R reports of N stations ..." when a
// station stands more than once.
std::string countText(const Expected& e) {
    const std::set<std::string> stations(e.rowStations.begin(), e.rowStations.end());
    const auto counted = [](std::size_t n, const char* one, const char* many) {
        return std::to_string(n) + " " + (n == 1 ? one : many);
    };
    std::string text = counted(stations.size(), "station", "stations");
    if (stations.size() != e.rows.size()) {
        text = counted(e.rows.size(), "report", "reports") + " of " + text;
    }
    return text + " out of " + std::to_string(e.reportLines) + " listed";
}

// The usual form of a report line is read apart from the general rule:
// both give the same for every line.
void checkUsualForm(std::string_view line) {
    const std::optional<nimb::ReportLine> usual = nimb::readReportLine(line);
    const std::optional<nimb::ReportLine> general =
        nimb::detail::readGeneralReportLine(line, nimb::NulBytes::MayHold);
    check(usual.has_value() == general.has_value(), "usual form: a report or not");
    if (usual) {
        check(usual->station == general->station && usual->day == general->day &&
                  usual->hour == general->hour && usual->minute == general->minute &&
                  usual->speci == general->speci && usual->corrected == general->corrected &&
                  usual->nil == general->nil && usual->body == general->body,
              "usual form: another report");
    }
}

// The line cutter gives the lines that one find after the other gives.
void checkLines(const std::string& text) {
    std::vector<std::string_view> cut;
    const std::string_view torn =
        nimb::forEachCompleteLine(text, [&](std::string_view line) { cut.push_back(line); });
    std::size_t start = 0;
    std::size_t n = 0;
    for (std::size_t lf; (lf = text.find('\n', start)) != std::string::npos; start = lf + 1) {
        check(n < cut.size() && cut[n].data() == text.data() + start && cut[n].size() == lf - start,
              "line cutter: another line");
        ++n;
    }
    check(n == cut.size() && torn.data() == text.data() + start &&
              torn.size() == text.size() - start,
          "line cutter: another torn line");
}

// The expected rows, selected the plain way.
Expected reference(const std::string& text, const FakeDisplay& d) {
    struct Line {
        std::string text, station;
        std::optional<std::int64_t> minute;
        bool nil;
        bool corrected;
    };
    std::vector<Line> reports;
    std::chrono::year_month_day date = kToday;
    std::size_t start = 0;
    for (std::size_t lf; (lf = text.find('\n', start)) != std::string::npos; start = lf + 1) {
        const std::string line = text.substr(start, lf - start);
        checkUsualForm(line);
        if (const nimb::DateLine stamp = nimb::readDateLine(line); stamp.isDateLine) {
            date = stamp.date.value_or(kToday);
            continue;
        }
        if (const std::optional<nimb::ReportLine> r = nimb::readReportLine(line)) {
            reports.push_back({line, std::string(r->station), nimb::resolveUtcMinute(*r, date),
                               r->nil, r->corrected});
        }
    }
    Expected e;
    e.reportLines = reports.size();
    // A report dated after now is no row, and never the newest.
    const auto future = [](const Line& l) {
        return l.minute && *l.minute > kNowMinute + kSkewMinutes;
    };
    for (const Line& l : reports) {
        e.anyReport = e.anyReport || (d.keepEvery ? true : (!l.nil && l.minute.has_value()));
    }
    std::vector<const Line*> chosen;
    if (d.keepEvery) {
        for (const Line& l : reports) {
            if (!future(l)) {
                chosen.push_back(&l);
            }
        }
    } else {
        std::vector<std::string> order;
        std::map<std::string, const Line*> newest;
        std::optional<std::int64_t> newestOfText;
        for (const Line& l : reports) {
            if (!newest.count(l.station)) {
                order.push_back(l.station);
                newest[l.station] = nullptr;
            }
            if (l.nil || !l.minute || future(l)) {
                continue;
            }
            // The newer report; of the same minute the later line, unless
            // only the one kept is a correction.
            const Line*& best = newest[l.station];
            if (!best || *l.minute > *best->minute ||
                (*l.minute == *best->minute && (l.corrected || !best->corrected))) {
                best = &l;
            }
            newestOfText = std::max(newestOfText.value_or(*l.minute), *l.minute);
        }
        for (const std::string& station : order) {
            const Line* best = newest[station];
            if (best && newestOfText && *best->minute >= *newestOfText - d.maxAgeHours * 60) {
                chosen.push_back(best);
            }
        }
    }
    for (const Line* l : chosen) {
        e.unfilteredRows.push_back(l->text);
        bool keep = !d.applyFilter;
        for (const std::string& row : d.filter) {
            keep = keep || sameCode(row, l->station);
        }
        if (keep) {
            e.rows.push_back(l->text);
            e.rowStations.push_back(l->station);
        }
    }
    return e;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    const std::uint8_t flags = data[0];
    const std::string text(reinterpret_cast<const char*>(data + 2), size - 2);

    FakeDisplay display;
    display.saveRaw = flags & kSaveRaw;
    display.applyFilter = flags & kApplyFilter;
    display.saveMetar = flags & kSaveMetar;
    display.keepEvery = data[1] & 1;
    display.maxAgeHours = 1 + (data[1] >> 1) % 6;
    display.filter = kFilterRows;
    display.stations = kStaleRows;
    display.countText = "earlier";
    display.runCaption.clear();
    if (flags & kRawFolderSet) {
        display.rawDir = "/raw";
    }
    display.metarDir = (flags & kMetarFolderGone) ? std::optional<std::string>("/gone")
                                                  : std::optional<std::string>("/metar");
    MemFiles files;
    files.fail = {bool(flags & kCreateFails), bool(flags & kWriteFails),
                  bool(flags & kCommitFails)};
    const std::string rawPath = display.rawDir ? "/raw/raw_METAR.rwx" : "/app/raw_METAR.rwx";
    const std::string metarPath =
        display.metarDir == "/gone" ? "/app/METAR.rwx" : "/metar/METAR.rwx";
    files.disk[rawPath] = "old raw";
    files.disk[metarPath] = "old metar";

    nimb::ProcessOptions options;
    options.today = kToday;
    const nimb::ProcessResult result =
        nimb::processData(text, display.settings(), display, display, files, options);

    checkLines(text);
    const Expected expected = reference(withoutMark(text), display);
    check(nimb::hasStationReport(text) == (expected.reportLines > 0), "report lines not found");
    if (!expected.anyReport) {
        // nothing replaced, nothing shown
        check(result.noReports, "text without reports not recognised");
        check(display.stations == kStaleRows, "station list changed");
        check(display.candidates == -1, "candidate count changed");
        check(display.countText == "earlier", "count text changed");
        check(display.statusTexts().empty(), "status shown for a text without reports");
        check(files.created == 0, "a file created for a text without reports");
        check(files.disk[rawPath] == "old raw" && files.disk[metarPath] == "old metar",
              "files changed for a text without reports");
        check(display.runCaption == "Run", "run caption");
        return 0;
    }
    check(!result.noReports, "reports not found");
    if (expected.unfilteredRows.empty()) {
        // Reports dated after now only: nothing replaced but the raw copy.
        check(result.nothingCurrent, "reports dated after now only not recognised");
        check(display.stations == kStaleRows, "station list changed");
        check(files.disk[metarPath] == "old metar", "METAR file changed without a current report");
        return 0;
    }
    check(!result.nothingCurrent, "current reports not found");

    const std::vector<std::string>& rows = expected.rows;
    const int candidates = static_cast<int>(expected.reportLines);
    if (display.applyFilter && rows.empty()) {
        // A filter that keeps nothing replaces nothing but the raw copy.
        check(result.filterKeptNothing, "a filter that keeps nothing not recognised");
        check(display.stations == kStaleRows, "station list changed");
        check(display.candidates == -1, "candidate count changed");
        check(display.countText == "earlier", "count text changed");
        check(files.disk[metarPath] == "old metar",
              "METAR file changed by a filter that keeps nothing");
        check(display.saveRaw ? !display.statusTexts().empty() : display.statusTexts().empty(),
              "statuses");
        check(display.runCaption == "Run", "run caption");
        return 0;
    }
    check(!result.filterKeptNothing, "filter said to keep nothing");
    check(display.stations == rows, "station rows differ from the reference");
    check(display.candidates == candidates, "candidate count differs from the reference");
    check(display.completeCalls == 1, "stationsComplete not called once");
    check(display.runCaption == "Run", "run caption");
    check(files.disk.size() == 2, "a file appeared beside the outputs");

    // Which steps could fail, and which must have succeeded.
    const std::vector<std::string> shown = display.statusTexts();
    std::vector<std::string> statuses;
    if (display.saveRaw) {
        statuses.push_back("Saving RWX raw file");
        // A write of 16 bytes or fewer never fails.
        const bool rawFails =
            files.fail.create || files.fail.commit || (files.fail.write && text.size() > 16);
        if (rawFails) {
            check(files.disk[rawPath] == "old raw", "old raw file changed after an error");
            check(shown.size() > 1 && shown[1].rfind("Error while saving raw file: ", 0) == 0,
                  "raw error status");
            statuses.push_back(shown[1]);
        } else {
            check(files.disk[rawPath] == text, "raw file differs from the input");
            statuses.push_back("RWX raw file saved");
        }
    } else {
        check(files.disk[rawPath] == "old raw", "raw file written while switched off");
    }
    statuses.push_back("Saving METAR file");
    if (display.saveMetar) {
        std::string written;
        for (const std::string& r : rows) {
            written += r + "\n";
        }
        const bool metarFails =
            files.fail.create || files.fail.commit || (files.fail.write && written.size() > 16);
        if (metarFails) {
            check(files.disk[metarPath] == "old metar", "old METAR file changed after an error");
            check(display.countText == "earlier", "count text changed after an error");
            check(shown.size() == statuses.size() + 1 &&
                      shown.back().rfind("Error while saving METAR file: ", 0) == 0,
                  "METAR error status");
            statuses.push_back(shown.back());
        } else {
            check(files.disk[metarPath] == written, "METAR file differs from the rows");
            check(display.countText == countText(expected), "count text");
        }
    } else {
        check(files.disk[metarPath] == "old metar", "METAR file written while switched off");
        check(display.countText == "earlier", "count text changed while METAR saving is off");
    }
    check(shown == statuses, "status sequence");
    return 0;
}
