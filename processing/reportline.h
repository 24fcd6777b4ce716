// What a report line is: the one rule that the processing (which lines are
// station rows), the METAR decoder (which lines it decodes) and the console
// (which filter codes can match) all follow.
//
// A report line is, from its first byte:
//   [METAR | SPECI] [COR] STATION (DDHHMMZ [COR] | NIL) ...
// STATION is four capital letters or digits, at least one a letter. A code
// in lower case ("eddf 181650Z ...") is no report: ICAO codes are capital
// letters, and X-Plane would never find such a station; the filter codes a
// user types are folded to upper case before they are compared, so "eddf"
// in a filter still keeps EDDF. DDHHMMZ is six digits and "Z"; a day, hour
// or minute out of range leaves that part unknown but the line is still a
// report. Groups are separated by runs of blanks (space, tab, CR, VT, FF);
// a group ending in "=" is the last one of the line.
//
// A line longer than kMaxReportLine bytes is no report, and neither is one
// that holds a NUL byte (it would reach X-Plane cut at the NUL). The rule
// reads at most kMaxReportLine + 1 bytes of what it is given, so a line of
// any length costs no more than one of that bound.
#pragma once

#include "base/ascii.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <bit>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>

namespace nimb {

// The longest report line, its line end not counted. Real reports are a few
// hundred characters at most, remarks included (the longest US reports with
// every remark group stay well below 512); a line of more than 1 KiB is
// damage or something else, and taking it would let one line cost the
// decoder and X-Plane's main thread time and memory out of all proportion.
inline constexpr std::size_t kMaxReportLine = 1024;

struct ReportLine {
    std::string_view station; // four capital letters or digits
    // -1 when the line gives none, or a value out of range
    int day = -1;
    int hour = -1;      // set together with minute
    int minute = -1;    // set together with hour
    bool speci = false; // "SPECI" before the station
    // A correction: "COR" before the station, or as the first group after
    // the time (the US form, "KJFK 181651Z COR 24012KT ...").
    bool corrected = false;
    // Nothing after the time but "NIL" ("EDDF 181650Z NIL"), or "NIL" in
    // place of the time ("EDDF NIL"): the station sent no report.
    bool nil = false;
    // What follows the time group (or "NIL" in its place): the groups of
    // the report's body, for the decoder. Empty after a group ending in "=".
    std::string_view body;

    bool timeKnown() const { return day >= 1 && hour >= 0; }
};

// The report that `line` is, or none. `line` is one line without its line
// feed (a "\r" at its end counts as a blank); everything of it is read, up
// to the bound. A caller that knows the line holds no NUL byte (it searched
// the whole text once) may say so and spare the search.
enum class NulBytes { MayHold, NoneInText };
inline std::optional<ReportLine> readReportLine(std::string_view line,
                                                NulBytes nul = NulBytes::MayHold);

// True for a station code as a report line gives it: four capital letters
// or digits, at least one a letter.
bool isStationCode(std::string_view code);

// True for a filter code as a user types it: a station code once folded to
// upper case ("eddf" keeps EDDF).
bool isFilterCode(std::string_view code);

// A filter code folded to upper case (ASCII only) and packed as packStation
// packs a station; 0 for a code that is not four characters long.
std::uint32_t packFilterCode(std::string_view code);

// Four bytes packed into one word, the first in the lowest byte: a station
// code as one integer, for hashing and comparing.
inline std::uint32_t packStation(std::string_view code) {
    std::uint32_t packed = 0;
    if constexpr (std::endian::native == std::endian::little) {
        if (code.size() >= 4) { // the usual case: one load
            std::memcpy(&packed, code.data(), 4);
            return packed;
        }
    }
    for (std::size_t i = 0; i < 4 && i < code.size(); ++i) {
        packed |= static_cast<std::uint32_t>(static_cast<unsigned char>(code[i])) << (8 * i);
    }
    return packed;
}

// The date of a cycle file's date line ("2026/12/18 16:50": the time of the
// report below it), or none for any other line. A line that starts with
// four digits and "/" but holds no valid date is a date line too (it is no
// report either), without a date.
struct DateLine {
    bool isDateLine = false;
    std::optional<std::chrono::year_month_day> date;
};
DateLine readDateLine(std::string_view line);

// Minutes since 1970-01-01 00:00 UTC of a report's day, hour and minute,
// resolved against `reference` (the date line above it, or today's UTC
// date): the day is in the reference's month when it is not later than the
// reference's day, else in the month before. None when the report's time is
// not known or the day does not exist in that month.
std::optional<std::int64_t> resolveUtcMinute(const ReportLine& report,
                                             std::chrono::year_month_day reference);

// The same against one reference for many reports: what depends on the
// reference alone is worked out once.
class ReportClock {
  public:
    explicit ReportClock(std::chrono::year_month_day reference);
    std::optional<std::int64_t> utcMinute(const ReportLine& report) const {
        if (!report.timeKnown()) {
            return std::nullopt;
        }
        const std::int64_t minute = utcMinuteOr(report.day, report.hour, report.minute, kNone);
        return minute == kNone ? std::nullopt : std::optional(minute);
    }
    // The same for a day, hour and minute of a known time (day 1 to 31,
    // hour 0 to 23, minute 0 to 59), or `none` when there is no such day.
    [[gnu::always_inline]] std::int64_t utcMinuteOr(int day, int hour, int minute,
                                                    std::int64_t none) const {
        std::int64_t days = 0;
        if (!ok_) {
            return none;
        }
        if (day <= day_) {
            days = days_ - (day_ - day);
        } else if (day <= daysBefore_) {
            days = monthBefore_ + (day - 1);
        } else {
            return none; // no such day in the month before
        }
        return days * 1440 + hour * 60 + minute;
    }

  private:
    static constexpr std::int64_t kNone = std::numeric_limits<std::int64_t>::min();
    bool ok_;
    int day_;                  // the reference's day of month
    std::int64_t days_;        // the reference's days since 1970
    int daysBefore_;           // days of the month before
    std::int64_t monthBefore_; // days since 1970 of the month before's 1st
};

namespace detail {

// The parts of readReportLine that the usual form below does not settle:
// every other line, and the end of a report of the usual form whose body
// begins with "N" or "C" (NIL, COR), with the search for a NUL byte.
std::optional<ReportLine> readGeneralReportLine(std::string_view line, NulBytes nul);
std::optional<ReportLine> finishReport(ReportLine r, std::string_view line, NulBytes nul);

constexpr bool isCodeCharacter(char c) {
    return ascii::isUpper(c) || ascii::isDigit(c);
}

// Whether a line of n bytes at p is of the usual form "EDDF 181650Z X...":
// a station code, one space, six digits and "Z", one space, and a body
// whose first byte is no blank and neither "N" nor "C" (so that it says
// neither NIL nor COR). With SSE2 the first fourteen bytes are checked in
// one vector, each against the range of its place (capital letters or
// digits for the code, digits for the time, the space and the "Z").
[[gnu::always_inline]] inline bool isUsualForm(const char* p, std::size_t n) {
    if (n < 14 || n > kMaxReportLine) {
        return false;
    }
    const char first = p[13];
    if (ascii::isBlank(first) || first == 'N' || first == 'C') {
        return false;
    }
#if defined(__SSE2__)
    // Bytes 0 to 7 and 6 to 13 (a line of 14 bytes has no more to read):
    // the places of the vector are bytes 0-7, 6-13.
    const __m128i bytes =
        _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)),
                           _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + 6)));
    // Per place the lowest byte less one and the highest byte plus one
    // (signed, so that bytes of 0x80 and above are below every bound).
    // First: digits for the code and the time, " " and "Z"; the last place
    // (byte 13) takes anything. Second: capital letters for the code.
    const __m128i below =
        _mm_setr_epi8('0' - 1, '0' - 1, '0' - 1, '0' - 1, ' ' - 1, '0' - 1, '0' - 1, '0' - 1,
                      '0' - 1, '0' - 1, '0' - 1, '0' - 1, '0' - 1, 'Z' - 1, ' ' - 1, -128);
    const __m128i above =
        _mm_setr_epi8('9' + 1, '9' + 1, '9' + 1, '9' + 1, ' ' + 1, '9' + 1, '9' + 1, '9' + 1,
                      '9' + 1, '9' + 1, '9' + 1, '9' + 1, '9' + 1, 'Z' + 1, ' ' + 1, 127);
    const __m128i belowLetter = _mm_setr_epi8('A' - 1, 'A' - 1, 'A' - 1, 'A' - 1, 127, 127, 127,
                                              127, 127, 127, 127, 127, 127, 127, 127, 127);
    const __m128i aboveLetter = _mm_setr_epi8('Z' + 1, 'Z' + 1, 'Z' + 1, 'Z' + 1, -128, -128, -128,
                                              -128, -128, -128, -128, -128, -128, -128, -128, -128);
    const int inRange = _mm_movemask_epi8(
        _mm_and_si128(_mm_cmpgt_epi8(bytes, below), _mm_cmplt_epi8(bytes, above)));
    const int letters = _mm_movemask_epi8(
        _mm_and_si128(_mm_cmpgt_epi8(bytes, belowLetter), _mm_cmplt_epi8(bytes, aboveLetter)));
    // Places 0 to 3 a digit or a letter, at least one a letter; 4 to 14 in
    // their range. (The place for byte 13, 15, is in range with any byte
    // but is checked above.)
    return (inRange | letters) == 0xFFFF && letters != 0;
#else
    return p[4] == ' ' && p[11] == 'Z' && p[12] == ' ' && isCodeCharacter(p[0]) &&
           isCodeCharacter(p[1]) && isCodeCharacter(p[2]) && isCodeCharacter(p[3]) &&
           (ascii::isUpper(p[0]) || ascii::isUpper(p[1]) || ascii::isUpper(p[2]) ||
            ascii::isUpper(p[3])) &&
           ascii::isDigit(p[5]) && ascii::isDigit(p[6]) && ascii::isDigit(p[7]) &&
           ascii::isDigit(p[8]) && ascii::isDigit(p[9]) && ascii::isDigit(p[10]);
#endif
}

// The report of a line of the usual form (isUsualForm).
[[gnu::always_inline]] inline ReportLine usualReport(const char* p, std::size_t n) {
    // A day, hour or minute out of range leaves that part unknown.
    const int day = (p[5] - '0') * 10 + (p[6] - '0');
    const int hour = (p[7] - '0') * 10 + (p[8] - '0');
    const int minute = (p[9] - '0') * 10 + (p[10] - '0');
    const bool clock = hour <= 23 && minute <= 59;
    return ReportLine{.station = std::string_view(p, 4),
                      .day = day >= 1 && day <= 31 ? day : -1,
                      .hour = clock ? hour : -1,
                      .minute = clock ? minute : -1,
                      .body = std::string_view(p + 12, n - 12)};
}

} // namespace detail

[[gnu::always_inline]] inline std::optional<ReportLine> readReportLine(std::string_view line,
                                                                       NulBytes nul) {
    // The form of nearly every line of a cycle file, "EDDF 181650Z ...",
    // read here without the general cutting into groups; every other line
    // (NIL, COR, METAR before the station, two blanks, a short line, ...) by
    // the general rule, which gives the same for the usual form too.
    const std::size_t n = line.size();
    const char* p = line.data();
    if (n == 0) { // the empty lines between a cycle file's reports
        return std::nullopt;
    }
    if (!detail::isUsualForm(p, n)) {
        return detail::readGeneralReportLine(line, nul);
    }
    if (nul == NulBytes::MayHold && std::memchr(p, 0, n) != nullptr) {
        return std::nullopt;
    }
    return detail::usualReport(p, n);
}

} // namespace nimb
