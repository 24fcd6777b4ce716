#include "processing/processdata.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace nimb {

namespace {

// The line feeds of a text, first to last. A cycle file is mostly short lines
// (a date stamp, a report, an empty line), and a memchr call for each of them
// costs more in calling and setting up than in searching; here one set of
// compares finds every line feed of a 64-byte block, and each next() only
// takes the lowest bit of its mask. Without SSE2, memchr.
class LineFeeds {
public:
    explicit LineFeeds(std::string_view text) : text_(text.data()), size_(text.size()) { load(); }

    // The next line feed, or nullptr when there is none.
    const char* next() {
#if defined(__SSE2__)
        while (mask_ == 0) {
            if (size_ - block_ <= kBlock) {
                return nullptr;
            }
            block_ += kBlock;
            load();
        }
        const int at = __builtin_ctzll(mask_);
        mask_ &= mask_ - 1;
        return text_ + block_ + static_cast<std::size_t>(at);
#else
        if (block_ >= size_) {
            return nullptr;
        }
        const char* lf = static_cast<const char*>(std::memchr(text_ + block_, '\n', size_ - block_));
        block_ = lf ? static_cast<std::size_t>(lf - text_) + 1 : size_;
        return lf;
#endif
    }

private:
#if defined(__SSE2__)
    static constexpr std::size_t kBlock = 64;

    // The mask of the block at block_: bit i set for a line feed at block_ + i.
    void load() {
        const std::size_t left = size_ - block_;
        if (left >= kBlock) {
            const __m128i lf = _mm_set1_epi8('\n');
            const char* p = text_ + block_;
            auto sixteen = [&](int i) {
                const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
                return static_cast<std::uint64_t>(
                    static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, lf))));
            };
            mask_ = sixteen(0) | sixteen(1) << 16 | sixteen(2) << 32 | sixteen(3) << 48;
            return;
        }
        mask_ = 0;
        for (std::size_t i = 0; i < left; ++i) {
            if (text_[block_ + i] == '\n') {
                mask_ |= std::uint64_t(1) << i;
            }
        }
    }

    std::uint64_t mask_ = 0;
#else
    void load() {}
#endif
    const char* text_;
    std::size_t size_;
    std::size_t block_ = 0; // SSE2: the offset of the current block; else of the next search
};

// Calls f with every piece of text, cut at every line feed, first to last;
// the piece after the last line feed is one too, so a last report line
// without a line feed counts. Stops early when f returns false.
template <class F> void forEachPiece(std::string_view text, F&& f) {
    LineFeeds lineFeeds(text);
    const char* pos = text.data();
    const char* const end = pos + text.size();
    for (;;) {
        const char* lf = lineFeeds.next();
        const char* pieceEnd = lf ? lf : end;
        if (!f(std::string_view(pos, static_cast<std::size_t>(pieceEnd - pos))) || !lf) {
            return;
        }
        pos = lf + 1;
    }
}

constexpr std::string_view kRawFileName = "raw_METAR.rwx";
constexpr std::string_view kMetarFileName = "METAR.rwx";

// A piece shorter than this is not a station line.
constexpr std::size_t kMinStationLine = 10;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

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

bool hasStationReport(std::string_view text) {
    bool found = false;
    forEachPiece(text, [&](std::string_view piece) {
        found = looksLikeReport(piece.data(), piece.size());
        return !found;
    });
    return found;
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
        display.showStatus("Error while saving METAR file: " + std::to_string(result.error),
                           false);
        return result;
    }
    display.setCountText(std::to_string(display.stationCount()) + " stations out of " +
                         std::to_string(candidates) + " listed");
    return result;
}

ProcessResult processData(std::string_view text, DisplayPort& display, FilePort& files) {
    ProcessResult result;
    // The service warns that a cycle file may be missing or incomplete; an
    // answer without a single report must not replace the weather X-Plane has.
    if (!hasStationReport(text)) {
        result.noReports = true;
        display.setRunCaption("Run");
        return result;
    }

    if (display.saveRawChecked()) {
        result.raw = saveRawCopy(text, display, files);
    }

    display.showStatus("Saving METAR file", false);

    const bool applyFilter = display.applyFilterChecked();
    std::vector<std::uint32_t> filter;
    if (applyFilter) {
        filter = readFilter(display);
    }

    display.clearStations();
    std::size_t candidates = 0;
    forEachPiece(text, [&](std::string_view piece) {
        if (piece.size() < kMinStationLine || isDateStamp(piece)) {
            return true;
        }
        ++candidates;
        if (!applyFilter || filterKeeps(filter, piece)) {
            display.appendStation(piece);
        }
        return true;
    });
    display.stationsComplete();

    const int candidateCount = candidates > static_cast<std::size_t>(std::numeric_limits<int>::max())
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
