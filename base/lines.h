// Where a line of text ends: the one rule of every reader of cycle files,
// METAR.rwx and the decoder's input.
//
// A line ends with a line feed and is passed without it (a "\r" before the
// line feed stays part of the line). What follows the last line feed of a
// text is a torn line: a transfer cut short, a file still being written. It
// is never a line, whatever it holds: it is not passed on, so it is never a
// station row, never decoded and never written. A complete file whose last
// line has no line end loses that line.
//
// The whole-text form (forEachCompleteLine) copies nothing. The form for a
// text that comes in pieces (LineCutter) keeps at most a bound of a line
// that a piece's end cuts, and passes over a longer line to its end without
// keeping it, so a line of any length costs memory of the bound. Both find
// the line feeds the same way (forEachLineFeed).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace nimb {

// The text up to and with its last line feed: its complete lines. Empty when
// it holds no line feed.
inline std::string_view completeLines(std::string_view text) {
    const std::size_t lf = text.rfind('\n');
    return lf == std::string_view::npos ? std::string_view() : text.substr(0, lf + 1);
}

// What follows the last line feed of text (all of it when it holds none):
// its torn line, empty when the text ends with a line feed.
inline std::string_view tornLine(std::string_view text) {
    return text.substr(completeLines(text).size());
}

namespace detail {

#if defined(__SSE2__)
// The line feeds among the 64 bytes from p, bit i for p[i].
inline std::uint64_t lineFeedsIn64(const char* p) {
    const __m128i lf = _mm_set1_epi8('\n');
    const auto at = [&](int offset) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + offset));
        return std::uint64_t(std::uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, lf))));
    };
    return at(0) | at(16) << 16 | at(32) << 32 | at(48) << 48;
}
#endif

} // namespace detail

// Calls g(lf) with the place of every line feed in [from, end), first to
// last, until g returns false. Returns where the search stopped: after the
// line feed g stopped at, else end.
//
// A cycle file's lines are short (a date line, a report of about 50 bytes,
// an empty line): a memchr call for each costs more than its search. Where
// SSE2 is there (every x86-64), the line feeds of 64 bytes at a time are
// found with four compares and taken from the mask; a block without one
// (inside a long line) hands the rest of that line to memchr, which passes
// over it faster.
template <class G> const char* forEachLineFeed(const char* from, const char* end, G&& g) {
#if defined(__SSE2__)
    while (end - from >= 64) {
        std::uint64_t feeds = detail::lineFeedsIn64(from);
        if (feeds == 0) {
            const auto* lf = static_cast<const char*>(
                std::memchr(from + 64, '\n', static_cast<std::size_t>(end - from - 64)));
            if (!lf) {
                return end;
            }
            if (!g(lf)) {
                return lf + 1;
            }
            from = lf + 1;
            continue;
        }
        do {
            const char* lf = from + std::countr_zero(feeds);
            feeds &= feeds - 1;
            if (!g(lf)) {
                return lf + 1;
            }
        } while (feeds != 0);
        from += 64;
    }
#endif
    while (from < end) {
        const auto* lf =
            static_cast<const char*>(std::memchr(from, '\n', static_cast<std::size_t>(end - from)));
        if (!lf) {
            return end;
        }
        if (!g(lf)) {
            return lf + 1;
        }
        from = lf + 1;
    }
    return end;
}

// Calls f(line) with every complete line of text, first to last, each
// without its line feed. When f returns a bool, false stops the cutting.
// Returns the torn line (tornLine), which f never sees; after a stop, the
// rest of the text from the line after the one f stopped at.
template <class F> std::string_view forEachCompleteLine(std::string_view text, F&& f) {
    const char* pos = text.data();
    const char* const end = pos + text.size();
    forEachLineFeed(pos, end, [&](const char* lf) {
        const std::string_view line(pos, static_cast<std::size_t>(lf - pos));
        pos = lf + 1;
        if constexpr (std::is_same_v<std::invoke_result_t<F&, std::string_view>, bool>) {
            return f(line);
        } else {
            f(line);
            return true;
        }
    });
    return std::string_view(pos, static_cast<std::size_t>(end - pos));
}

// The same rule over a text given in pieces of any size, as it is read:
// the same lines, whatever the cuts. A line longer than the bound is not a
// line: it is passed over to its line feed without being kept and reported
// once, when its line feed comes. For every line, onLine(line, at) gets the
// line (valid during the call only) and the offset of its first byte in the
// whole text; for a longer one, onOverlong(at).
class LineCutter {
  public:
    explicit LineCutter(std::size_t bound) : bound_(bound) { partial_.reserve(bound); }

    template <class OnLine, class OnOverlong>
    void feed(std::string_view piece, OnLine&& onLine, OnOverlong&& onOverlong) {
        const char* pos = piece.data();
        const char* const end = pos + piece.size();
        forEachLineFeed(pos, end, [&](const char* lf) {
            const std::string_view part(pos, static_cast<std::size_t>(lf - pos));
            if (!overlong_ && partial_.size() + part.size() > bound_) {
                overlong_ = true;
                partial_.clear();
            }
            if (overlong_) {
                onOverlong(lineStart_);
            } else if (partial_.empty()) {
                onLine(part, lineStart_);
            } else {
                partial_.append(part);
                onLine(std::string_view(partial_), lineStart_);
            }
            partial_.clear();
            overlong_ = false;
            open_ = false;
            offset_ += part.size() + 1;
            lineStart_ = offset_;
            pos = lf + 1;
            return true;
        });
        if (pos == end) {
            return;
        }
        // The start of a line that the next piece goes on with.
        const std::string_view part(pos, static_cast<std::size_t>(end - pos));
        if (!overlong_ && partial_.size() + part.size() > bound_) {
            overlong_ = true;
            partial_.clear();
        }
        if (!overlong_) {
            partial_.append(part);
        }
        open_ = true;
        offset_ += part.size();
    }

    // The end of the text: true when it ended in a torn line (bytes after
    // its last line feed), which is dropped, never passed. The cutter is
    // then ready for another text.
    bool finish() {
        const bool torn = open_;
        partial_.clear();
        overlong_ = false;
        open_ = false;
        offset_ = 0;
        lineStart_ = 0;
        return torn;
    }

  private:
    std::size_t bound_;
    std::string partial_;         // the start of a line that a piece's end cut
    bool overlong_ = false;       // in a line longer than the bound: passed over to its end
    bool open_ = false;           // bytes of a line since the last line feed
    std::uint64_t offset_ = 0;    // bytes of the text fed so far
    std::uint64_t lineStart_ = 0; // where the line under way began
};

} // namespace nimb
