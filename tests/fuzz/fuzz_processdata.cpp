// libFuzzer target for processData, over in-memory ports.
//
// Input: the first byte holds the switches and the failures to simulate, the
// rest is the cycle text. Every run is checked against a plain reference
// cutting of the text and against the files the in-memory port holds.
#include "processing/processdata.h"

#include <cerrno>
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

class MemDisplay : public nimb::DisplayPort {
  public:
    bool raw = false, filter = false, metar = false;
    std::vector<std::string> filterRows{"KLAX", "klax",  "EDDF", "2026",
                                        "KJF",  "KJFKX", "",     "k\xe4x1"};
    std::optional<std::string> rawDir, metarDir;
    std::vector<std::string> stations{"stale"};
    std::string countText = "earlier";
    std::vector<std::string> statuses;
    std::string caption;
    int candidates = -1;
    int completed = 0;

    bool saveRawChecked() const override { return raw; }
    bool applyFilterChecked() const override { return filter; }
    bool saveMetarChecked() const override { return metar; }
    std::size_t filterRowCount() const override { return filterRows.size(); }
    std::string filterRow(std::size_t i) const override { return filterRows.at(i); }
    void clearStations() override { stations.clear(); }
    void appendStation(std::string_view row) override { stations.emplace_back(row); }
    void stationsComplete() override { ++completed; }
    std::size_t stationCount() const override { return stations.size(); }
    std::string_view stationRow(std::size_t i) const override { return stations.at(i); }
    void setCountText(const std::string& text) override { countText = text; }
    void showStatus(const std::string& text, bool) override { statuses.push_back(text); }
    void setRunCaption(const std::string& c) override { caption = c; }
    std::optional<std::string> rawFolder() const override { return rawDir; }
    std::optional<std::string> metarFolder() const override { return metarDir; }
    void setCandidateCount(int count) override { candidates = count; }
};

char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

bool sameCode(const std::string& row, const std::string& line) {
    if (row.size() != 4) {
        return false;
    }
    for (int i = 0; i < 4; ++i) {
        if (lower(row[i]) != lower(line[i])) {
            return false;
        }
    }
    return true;
}

// The text the rows are cut from: without a leading byte-order mark.
std::string withoutMark(const std::string& text) {
    return text.rfind("\xEF\xBB\xBF", 0) == 0 ? text.substr(3) : text;
}

// The expected result, cut the plain way. A piece with a NUL byte is no line.
void reference(const std::string& text, const MemDisplay& d, std::vector<std::string>& rows,
               int& candidates) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (;;) {
        const std::size_t lf = text.find('\n', start);
        if (lf == std::string::npos) {
            pieces.push_back(text.substr(start));
            break;
        }
        pieces.push_back(text.substr(start, lf - start));
        start = lf + 1;
    }
    candidates = 0;
    for (const std::string& p : pieces) {
        auto digit = [](char c) {
            return std::string_view("0123456789").find(c) != std::string_view::npos;
        };
        const bool stamp = p.size() >= 5 && digit(p[0]) && digit(p[1]) && digit(p[2]) &&
                           digit(p[3]) && p[4] == '/';
        if (stamp || p.size() < 10 || p.find('\0') != std::string::npos) {
            continue;
        }
        ++candidates;
        bool keep = !d.filter;
        for (const std::string& row : d.filterRows) {
            if (d.filter && sameCode(row, p)) {
                keep = true;
                break;
            }
        }
        if (keep) {
            rows.push_back(p);
        }
    }
}

// Whether some piece looks like a station report: four letters or digits, a
// blank, six digits and "Z".
bool referenceHasReport(const std::string& text) {
    auto alnum = [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    };
    std::size_t start = 0;
    for (;;) {
        const std::size_t lf = text.find('\n', start);
        const std::string p =
            text.substr(start, lf == std::string::npos ? std::string::npos : lf - start);
        bool ok =
            p.size() >= 12 && p[4] == ' ' && p[11] == 'Z' && p.find('\0') == std::string::npos;
        for (int i = 0; ok && i < 4; ++i)
            ok = alnum(p[i]);
        for (int i = 5; ok && i < 11; ++i)
            ok = p[i] >= '0' && p[i] <= '9';
        if (ok)
            return true;
        if (lf == std::string::npos)
            return false;
        start = lf + 1;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::uint8_t flags = data[0];
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

    MemDisplay display;
    display.raw = flags & kSaveRaw;
    display.filter = flags & kApplyFilter;
    display.metar = flags & kSaveMetar;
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

    const nimb::ProcessResult result = nimb::processData(text, display, files);

    const std::string lines = withoutMark(text);
    if (!referenceHasReport(lines)) {
        // nothing replaced, nothing shown
        check(result.noReports, "text without reports not recognised");
        check(display.stations == std::vector<std::string>{"stale"}, "station list changed");
        check(display.candidates == -1, "candidate count changed");
        check(display.countText == "earlier", "count text changed");
        check(display.statuses.empty(), "status shown for a text without reports");
        check(files.created == 0, "a file created for a text without reports");
        check(files.disk[rawPath] == "old raw" && files.disk[metarPath] == "old metar",
              "files changed for a text without reports");
        check(display.caption == "Run", "run caption");
        return 0;
    }
    check(!result.noReports, "reports not found");

    std::vector<std::string> rows;
    int candidates = 0;
    reference(lines, display, rows, candidates);
    if (display.filter && rows.empty()) {
        // A filter that keeps nothing replaces nothing but the raw copy.
        check(result.filterKeptNothing, "a filter that keeps nothing not recognised");
        check(display.stations == std::vector<std::string>{"stale"}, "station list changed");
        check(display.candidates == -1, "candidate count changed");
        check(display.countText == "earlier", "count text changed");
        check(files.disk[metarPath] == "old metar",
              "METAR file changed by a filter that keeps nothing");
        check(display.raw ? !display.statuses.empty() : display.statuses.empty(), "statuses");
        check(display.caption == "Run", "run caption");
        return 0;
    }
    check(!result.filterKeptNothing, "filter said to keep nothing");
    check(display.stations == rows, "station rows differ from the reference");
    check(display.candidates == candidates, "candidate count differs from the reference");
    check(display.completed == 1, "stationsComplete not called once");
    check(display.caption == "Run", "run caption");
    check(files.disk.size() == 2, "a file appeared beside the outputs");

    // Which steps could fail, and which must have succeeded.
    std::vector<std::string> statuses;
    if (display.raw) {
        statuses.push_back("Saving RWX raw file");
        // A write of 16 bytes or fewer never fails.
        const bool rawFails =
            files.fail.create || files.fail.commit || (files.fail.write && text.size() > 16);
        if (rawFails) {
            check(files.disk[rawPath] == "old raw", "old raw file changed after an error");
            check(display.statuses.size() > 1 &&
                      display.statuses[1].rfind("Error while saving raw file: ", 0) == 0,
                  "raw error status");
            statuses.push_back(display.statuses[1]);
        } else {
            check(files.disk[rawPath] == text, "raw file differs from the input");
            statuses.push_back("RWX raw file saved");
        }
    } else {
        check(files.disk[rawPath] == "old raw", "raw file written while switched off");
    }
    statuses.push_back("Saving METAR file");
    if (display.metar) {
        std::string expected;
        for (const std::string& r : rows) {
            expected += r + "\n";
        }
        const bool metarFails =
            files.fail.create || files.fail.commit || (files.fail.write && expected.size() > 16);
        if (metarFails) {
            check(files.disk[metarPath] == "old metar", "old METAR file changed after an error");
            check(display.countText == "earlier", "count text changed after an error");
            check(display.statuses.size() == statuses.size() + 1 &&
                      display.statuses.back().rfind("Error while saving METAR file: ", 0) == 0,
                  "METAR error status");
            statuses.push_back(display.statuses.back());
        } else {
            check(files.disk[metarPath] == expected, "METAR file differs from the rows");
            check(display.countText == std::to_string(rows.size()) + " stations out of " +
                                           std::to_string(candidates) + " listed",
                  "count text");
        }
    } else {
        check(files.disk[metarPath] == "old metar", "METAR file written while switched off");
        check(display.countText == "earlier", "count text changed while METAR saving is off");
    }
    check(display.statuses == statuses, "status sequence");
    return 0;
}
