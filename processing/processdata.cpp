#include "processing/processdata.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace nimb {

namespace {

// Calls f with every piece of text, cut at every line feed, first to last;
// the piece after the last line feed is one too, so a last report line
// without a line feed counts. Stops early when f returns false.
template <class F> void forEachPiece(std::string_view text, F&& f) {
    const char* pos = text.data();
    const char* const end = pos + text.size();
    for (;;) {
        const char* lf =
            static_cast<const char*>(std::memchr(pos, '\n', static_cast<std::size_t>(end - pos)));
        const char* pieceEnd = lf ? lf : end;
        if (!f(std::string_view(pos, static_cast<std::size_t>(pieceEnd - pos))) || !lf) {
            return;
        }
        pos = lf + 1;
    }
}

// A piece with a NUL byte in it is no line of a report: the cycle files are
// text, and such a line would reach X-Plane cut at the NUL. Whether the text
// holds one at all is asked once, so a text without one (every real cycle
// file) pays a single fast search.
class NulLines {
  public:
    explicit NulLines(std::string_view text)
        : any_(std::memchr(text.data(), 0, text.size()) != nullptr) {}
    bool in(std::string_view piece) const {
        return any_ && std::memchr(piece.data(), 0, piece.size()) != nullptr;
    }

  private:
    bool any_;
};

constexpr std::string_view kRawFileName = "raw_METAR.rwx";
constexpr std::string_view kMetarFileName = "METAR.rwx";

// A piece shorter than this is not a station line.
constexpr std::size_t kMinStationLine = 10;

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Date-stamp lines of a cycle file start with the year and a slash
// ("2026/12/18 17:53"); every year is recognised.
bool isDateStamp(std::string_view piece) {
    return piece.size() >= 5 && isDigit(piece[0]) && isDigit(piece[1]) && isDigit(piece[2]) &&
           isDigit(piece[3]) && piece[4] == '/';
}

unsigned char asciiUpper(unsigned char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - ('a' - 'A')) : c;
}

// Four characters folded to upper case (ASCII only) and packed into one word,
// so that one filter comparison is one integer comparison.
std::uint32_t packCode(const char* p) {
    return static_cast<std::uint32_t>(asciiUpper(static_cast<unsigned char>(p[0]))) |
           static_cast<std::uint32_t>(asciiUpper(static_cast<unsigned char>(p[1]))) << 8 |
           static_cast<std::uint32_t>(asciiUpper(static_cast<unsigned char>(p[2]))) << 16 |
           static_cast<std::uint32_t>(asciiUpper(static_cast<unsigned char>(p[3]))) << 24;
}

// The filter rows of the run, in list order. A row that is not exactly four
// characters long can never equal a station code, so it is left out here.
std::vector<std::uint32_t> readFilter(const DisplayPort& display) {
    std::vector<std::uint32_t> codes;
    const std::size_t n = display.filterRowCount();
    for (std::size_t i = 0; i < n; ++i) {
        const std::string row = display.filterRow(i);
        if (row.size() == 4) {
            codes.push_back(packCode(row.data()));
        }
    }
    return codes;
}

// The filter rows that hold anything: the codes the user listed.
std::size_t countFilterCodes(const DisplayPort& display) {
    std::size_t codes = 0;
    const std::size_t n = display.filterRowCount();
    for (std::size_t i = 0; i < n; ++i) {
        codes += display.filterRow(i).empty() ? 0 : 1;
    }
    return codes;
}

bool filterKeeps(const std::vector<std::uint32_t>& codes, std::string_view piece) {
    const std::uint32_t code = packCode(piece.data());
    for (std::uint32_t row : codes) { // first match wins
        if (row == code) {
            return true;
        }
    }
    return false;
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
    int error = out.lastError();
    if (error == 0) {
        error = out.commit();
    }
    inPlace = error == 0 && out.replacedInPlace();
    out.close();
    return error;
}

OutputResult saveRawCopy(std::string_view text, DisplayPort& display, FilePort& files) {
    display.showStatus("Saving RWX raw file", true);
    OutputResult result = chooseFile(display.rawFolder(), files, kRawFileName);
    if (!result.attempted) {
        return result;
    }
    if (std::unique_ptr<OutStream> out = openOutput(files, result.path, result.error)) {
        files.setTypeCode(*out, "TEXT");
        out->write(text);
        result.error = finish(*out, result.inPlace);
    }
    if (result.error != 0) {
        display.showStatus("Error while saving raw file: " + std::to_string(result.error), false);
    } else {
        display.showStatus("RWX raw file saved", false);
    }
    return result;
}

bool isAlnum(char c) {
    return isDigit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// "KLAX 181553Z": four letters or digits, a blank, six digits and "Z".
bool looksLikeReport(const char* p, std::size_t size) {
    if (size < 12) {
        return false;
    }
    for (int i = 0; i < 4; ++i) {
        if (!isAlnum(p[i])) {
            return false;
        }
    }
    if (p[4] != ' ') {
        return false;
    }
    for (int i = 5; i < 11; ++i) {
        if (!isDigit(p[i])) {
            return false;
        }
    }
    return p[11] == 'Z';
}

} // namespace

std::string_view withoutByteOrderMark(std::string_view text) {
    constexpr std::string_view kMark = "\xEF\xBB\xBF";
    if (text.substr(0, kMark.size()) == kMark) {
        text.remove_prefix(kMark.size());
    }
    return text;
}

namespace {

// Whether some line of `lines` (the text without its byte-order mark) is a
// report. The caller's NulLines of the same text is asked, so the text is
// searched for a NUL byte once per run, not once here and once for the rows.
bool anyReport(std::string_view lines, const NulLines& nul) {
    bool found = false;
    forEachPiece(lines, [&](std::string_view piece) {
        found = looksLikeReport(piece.data(), piece.size()) && !nul.in(piece);
        return !found;
    });
    return found;
}

} // namespace

bool hasStationReport(std::string_view text) {
    const std::string_view lines = withoutByteOrderMark(text);
    return anyReport(lines, NulLines(lines));
}

OutputResult writeMetarFile(DisplayPort& display, FilePort& files, int candidates) {
    OutputResult result = chooseFile(display.metarFolder(), files, kMetarFileName);
    if (!result.attempted) {
        return result;
    }
    if (std::unique_ptr<OutStream> out = openOutput(files, result.path, result.error)) {
        const std::size_t rows = display.stationCount();
        for (std::size_t i = 0; i < rows && out->lastError() == 0; ++i) {
            out->writeLine(display.stationRow(i));
        }
        result.error = finish(*out, result.inPlace);
    }
    if (result.error != 0) {
        // The old file stays as it was, and so does the count text that
        // describes it.
        display.showStatus("Error while saving METAR file: " + std::to_string(result.error), false);
        return result;
    }
    display.setCountText(std::to_string(display.stationCount()) + " stations out of " +
                         std::to_string(candidates) + " listed");
    return result;
}

ProcessResult processData(std::string_view text, DisplayPort& display, FilePort& files) {
    return processData(text, display, files, ProcessOptions{});
}

ProcessResult processData(std::string_view text, DisplayPort& display, FilePort& files,
                          const ProcessOptions& options) {
    ProcessResult result;
    const std::string_view rawText = options.rawText.empty() ? text : options.rawText;
    // The raw copy is the text as it came; the station rows are cut from it
    // without a byte-order mark in front of the first line.
    const std::string_view lines = withoutByteOrderMark(text);
    // The service warns that a cycle file may be missing or incomplete; an
    // answer without a single report must not replace the weather X-Plane has.
    const NulLines nul(lines);
    if (!anyReport(lines, nul)) {
        result.noReports = true;
        display.setRunCaption("Run");
        return result;
    }

    auto isCandidate = [&nul](std::string_view piece) {
        return piece.size() >= kMinStationLine && !isDateStamp(piece) && !nul.in(piece);
    };
    const bool applyFilter = display.applyFilterChecked();
    std::vector<std::uint32_t> filter;
    if (applyFilter) {
        filter = readFilter(display);
        // A filter that keeps nothing would empty METAR.rwx: like a text
        // without reports, it replaces nothing. The raw copy is the download
        // itself and is still kept.
        bool keepsSome = false;
        if (!filter.empty()) {
            forEachPiece(lines, [&](std::string_view piece) {
                keepsSome = isCandidate(piece) && filterKeeps(filter, piece);
                return !keepsSome;
            });
        }
        if (!keepsSome) {
            result.filterKeptNothing = true;
            result.filterCodes = countFilterCodes(display);
            if (display.saveRawChecked()) {
                result.raw = saveRawCopy(rawText, display, files);
            }
            display.setRunCaption("Run");
            return result;
        }
    }

    if (display.saveRawChecked()) {
        result.raw = saveRawCopy(rawText, display, files);
    }

    display.showStatus("Saving METAR file", false);

    display.clearStations();
    std::size_t candidates = 0;
    forEachPiece(lines, [&](std::string_view piece) {
        if (!isCandidate(piece)) {
            return true;
        }
        ++candidates;
        if (!applyFilter || filterKeeps(filter, piece)) {
            display.appendStation(piece);
        }
        return true;
    });
    display.stationsComplete();

    const int candidateCount =
        candidates > static_cast<std::size_t>(std::numeric_limits<int>::max())
            ? std::numeric_limits<int>::max()
            : static_cast<int>(candidates);
    display.setCandidateCount(candidateCount);
    result.candidates = candidateCount;
    result.stations = display.stationCount();

    if (display.saveMetarChecked()) {
        result.metar = writeMetarFile(display, files, candidateCount);
    }

    display.setRunCaption("Run");
    return result;
}

} // namespace nimb
