#include "processing/reportline.h"

#include "processing/ascii.h"

#include <cstring>

namespace nimb {

namespace {

using ascii::isBlank;
using ascii::isDigit;
using ascii::isUpper;
using ascii::toUpper;

int twoDigits(const char* p) {
    return (p[0] - '0') * 10 + (p[1] - '0');
}

// The blank-separated groups of one line, as the decoder reads them: a group
// that ends in "=" (the end of a report in ICAO bulletins) is the last one.
class Groups {
  public:
    explicit Groups(std::string_view line) : rest_(line) {}

    std::string_view next() {
        std::size_t start = 0;
        while (start < rest_.size() && isBlank(rest_[start])) {
            ++start;
        }
        std::size_t end = start;
        while (end < rest_.size() && !isBlank(rest_[end])) {
            ++end;
        }
        std::string_view group = rest_.substr(start, end - start);
        rest_.remove_prefix(end);
        if (!group.empty() && group.back() == '=') {
            group.remove_suffix(1);
            rest_ = {};
        }
        return group;
    }

    std::string_view rest() const { return rest_; }

  private:
    std::string_view rest_;
};

// "181650Z": six digits and "Z"; the parts out of range are left unknown.
bool readTime(std::string_view g, ReportLine& r) {
    if (g.size() != 7 || g[6] != 'Z') {
        return false;
    }
    for (int i = 0; i < 6; ++i) {
        if (!isDigit(g[i])) {
            return false;
        }
    }
    const int day = twoDigits(g.data());
    const int hour = twoDigits(g.data() + 2);
    const int minute = twoDigits(g.data() + 4);
    if (day >= 1 && day <= 31) {
        r.day = day;
    }
    if (hour <= 23 && minute <= 59) {
        r.hour = hour;
        r.minute = minute;
    }
    return true;
}

} // namespace

bool isStationCode(std::string_view code) {
    if (code.size() != 4) {
        return false;
    }
    bool letter = false;
    for (char c : code) {
        if (!isUpper(c) && !isDigit(c)) {
            return false;
        }
        letter = letter || isUpper(c);
    }
    return letter;
}

bool isFilterCode(std::string_view code) {
    if (code.size() != 4) {
        return false;
    }
    const char folded[4] = {toUpper(code[0]), toUpper(code[1]), toUpper(code[2]), toUpper(code[3])};
    return isStationCode(std::string_view(folded, 4));
}

std::uint32_t packFilterCode(std::string_view code) {
    if (code.size() != 4) {
        return 0;
    }
    const char folded[4] = {toUpper(code[0]), toUpper(code[1]), toUpper(code[2]), toUpper(code[3])};
    return packStation(std::string_view(folded, 4));
}

std::optional<ReportLine> readReportLine(std::string_view line) {
    // A report starts at the line's first byte: a line that begins with a
    // blank is something else (an indented text, a continuation).
    if (line.empty() || line.size() > kMaxReportLine || isBlank(line.front())) {
        return std::nullopt;
    }
    ReportLine r;
    Groups groups(line);
    std::string_view g = groups.next();
    if (g == "METAR" || g == "SPECI") {
        r.speci = g == "SPECI";
        g = groups.next();
    }
    if (g == "COR") {
        r.corrected = true;
        g = groups.next();
    }
    if (!isStationCode(g)) {
        return std::nullopt;
    }
    r.station = g;
    g = groups.next();
    if (g == "NIL") {
        r.nil = true;
        r.body = groups.rest();
        return std::memchr(line.data(), 0, line.size()) ? std::nullopt : std::optional(r);
    }
    if (!readTime(g, r)) {
        return std::nullopt;
    }
    r.body = groups.rest();
    Groups after(r.body);
    r.nil = after.next() == "NIL" && after.next().empty();
    // Asked last: only a line that is a report otherwise is searched.
    if (std::memchr(line.data(), 0, line.size()) != nullptr) {
        return std::nullopt;
    }
    return r;
}

DateLine readDateLine(std::string_view line) {
    DateLine d;
    // Every year is recognised, so that a file of any year is read alike.
    if (line.size() < 5 || !isDigit(line[0]) || !isDigit(line[1]) || !isDigit(line[2]) ||
        !isDigit(line[3]) || line[4] != '/') {
        return d;
    }
    d.isDateLine = true;
    if (line.size() >= 10 && isDigit(line[5]) && isDigit(line[6]) && line[7] == '/' &&
        isDigit(line[8]) && isDigit(line[9]) && (line.size() == 10 || isBlank(line[10]))) {
        const std::chrono::year_month_day date{
            std::chrono::year(twoDigits(line.data()) * 100 + twoDigits(line.data() + 2)),
            std::chrono::month(static_cast<unsigned>(twoDigits(line.data() + 5))),
            std::chrono::day(static_cast<unsigned>(twoDigits(line.data() + 8)))};
        if (date.ok()) {
            d.date = date;
        }
    }
    return d;
}

std::optional<std::int64_t> resolveUtcMinute(const ReportLine& report,
                                             std::chrono::year_month_day reference) {
    using namespace std::chrono;
    if (!report.timeKnown() || !reference.ok()) {
        return std::nullopt;
    }
    year_month month = reference.year() / reference.month();
    if (static_cast<unsigned>(report.day) > static_cast<unsigned>(reference.day())) {
        month -= months(1);
    }
    const year_month_day date = month / day(static_cast<unsigned>(report.day));
    if (!date.ok()) {
        return std::nullopt;
    }
    const std::int64_t days = sys_days(date).time_since_epoch().count();
    return days * 1440 + report.hour * 60 + report.minute;
}

} // namespace nimb
