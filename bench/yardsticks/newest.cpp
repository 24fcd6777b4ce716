// The yardstick of a run that keeps each station's newest report, as a whole
// process: a plain program doing the same work as `--once --input FILE`, and
// nothing more. One read of the file; one pass over its lines with memchr,
// each date line ("2026/12/18 16:50") read for the date of the reports below
// it (again only when it changes), each report line of the usual form
// ("EDDF 181650Z ...") read for its station and its time, which is resolved
// against that date, a NIL report passed over, and the station looked up in
// a table (open addressing, the packed code as the key) that keeps its newest
// report, the later line on a tie; then the stations whose newest report is
// at most the age limit older than the file's newest, in the order they first
// appear, written with their line feeds to a temporary file in the output
// folder and renamed to METAR.rwx.
//
// usage: bench_newest FILE FOLDER [MAX_AGE_HOURS]   (default 2)
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

int fail(const char* what) {
    std::fprintf(stderr, "bench_newest: %s: %s\n", what, std::strerror(errno));
    return 1;
}

bool digit(char c) {
    return c >= '0' && c <= '9';
}
bool codeChar(char c) {
    return (c >= 'A' && c <= 'Z') || digit(c);
}
int two(const char* p) {
    return (p[0] - '0') * 10 + (p[1] - '0');
}

// Days since 1970-01-01 of a date (the civil calendar, H. Hinnant's formula).
long daysFrom(int y, int m, int d) {
    y -= m <= 2;
    const long era = (y >= 0 ? y : y - 399) / 400;
    const long yoe = y - era * 400;
    const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}
int daysIn(int y, int m) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return kDays[m - 1] + (m == 2 && leap);
}

struct Station {
    std::uint32_t code;
    std::uint32_t length;
    std::uint64_t offset;
    long minute;
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fputs("usage: bench_newest FILE FOLDER [MAX_AGE_HOURS]\n", stderr);
        return 2;
    }
    const long maxAge = (argc == 4 ? std::atol(argv[3]) : 2) * 60;
    const int in = ::open(argv[1], O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (in < 0 || ::fstat(in, &st) != 0)
        return fail("open");
    // Page-aligned, as the program reads its --input (and bench_floor).
    const std::size_t length = static_cast<std::size_t>(st.st_size);
    const long page = ::sysconf(_SC_PAGESIZE) > 0 ? ::sysconf(_SC_PAGESIZE) : 4096;
    char* text = static_cast<char*>(std::aligned_alloc(
        std::size_t(page), (length + std::size_t(page)) / std::size_t(page) * std::size_t(page)));
    if (!text)
        return fail("aligned_alloc");
    std::size_t got = 0;
    while (got < length) {
        const ssize_t n = ::read(in, text + got, length - got);
        if (n <= 0)
            return fail("read");
        got += static_cast<std::size_t>(n);
    }
    ::close(in);

    std::vector<Station> stations;
    std::vector<std::uint32_t> slots(1 << 12, 0); // index + 1 into stations; 0: free
    std::uint32_t mask = (1u << 12) - 1;
    auto slotOf = [&](std::uint32_t code) {
        return std::uint32_t((std::uint64_t(code) * 0x9E3779B97F4A7C15u) >> 40) & mask;
    };
    // The date of the reports: days since 1970 of the date line's day and of
    // the first of the month before, and their days of month.
    char lastDate[10] = {};
    long refDays = 0, beforeFirst = 0;
    int refDay = 0, daysBefore = 0;
    bool dated = false;
    long newest = -1;

    const char* p = text;
    const char* const end = text + length;
    while (p < end) {
        const char* lf = static_cast<const char*>(std::memchr(p, '\n', std::size_t(end - p)));
        if (!lf)
            break; // a torn last line
        const std::size_t n = std::size_t(lf - p);
        if (n >= 10 && digit(p[0]) && p[4] == '/') {
            if (!dated || std::memcmp(p, lastDate, 10) != 0) {
                const int y = two(p) * 100 + two(p + 2), m = two(p + 5), d = two(p + 8);
                std::memcpy(lastDate, p, 10);
                dated = m >= 1 && m <= 12 && d >= 1 && d <= daysIn(y, m);
                if (dated) {
                    refDays = daysFrom(y, m, d);
                    refDay = d;
                    const int by = m == 1 ? y - 1 : y, bm = m == 1 ? 12 : m - 1;
                    beforeFirst = daysFrom(by, bm, 1);
                    daysBefore = daysIn(by, bm);
                }
            }
        } else if (dated && n >= 12 && p[4] == ' ' && p[11] == 'Z' && codeChar(p[0]) &&
                   codeChar(p[1]) && codeChar(p[2]) && codeChar(p[3]) && digit(p[5]) &&
                   digit(p[6]) && digit(p[7]) && digit(p[8]) && digit(p[9]) && digit(p[10]) &&
                   !(n >= 16 && std::memcmp(p + 12, " NIL", 4) == 0)) {
            const int day = two(p + 5), hour = two(p + 7), minute = two(p + 9);
            long days = -1;
            if (day >= 1 && day <= refDay)
                days = refDays - (refDay - day);
            else if (day >= 1 && day <= daysBefore)
                days = beforeFirst + day - 1;
            if (days >= 0 && hour <= 23 && minute <= 59) {
                const long when = days * 1440 + hour * 60 + minute;
                std::uint32_t code;
                std::memcpy(&code, p, 4);
                std::uint32_t i = slotOf(code);
                while (slots[i] != 0 && stations[slots[i] - 1].code != code)
                    i = (i + 1) & mask;
                if (slots[i] == 0) {
                    stations.push_back({code, std::uint32_t(n), std::uint64_t(p - text), when});
                    slots[i] = std::uint32_t(stations.size());
                    if (stations.size() * 2 > slots.size()) { // grow the table
                        slots.assign(slots.size() * 2, 0);
                        mask = std::uint32_t(slots.size() - 1);
                        for (std::uint32_t s = 0; s < stations.size(); ++s) {
                            std::uint32_t k = slotOf(stations[s].code);
                            while (slots[k] != 0)
                                k = (k + 1) & mask;
                            slots[k] = s + 1;
                        }
                    }
                } else if (Station& s = stations[slots[i] - 1]; when >= s.minute) {
                    s = {code, std::uint32_t(n), std::uint64_t(p - text), when};
                }
                newest = when > newest ? when : newest;
            }
        }
        p = lf + 1;
    }

    std::string out;
    out.reserve(stations.size() * 64);
    for (const Station& s : stations) {
        if (s.minute >= newest - maxAge) {
            out.append(text + s.offset, s.length);
            out.push_back('\n');
        }
    }
    const std::string folder = argv[2];
    std::string temp = folder + "/.METAR.rwx.XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        return fail("mkstemp");
    std::size_t done = 0;
    while (done < out.size()) {
        const ssize_t n = ::write(fd, out.data() + done, out.size() - done);
        if (n <= 0)
            return fail("write");
        done += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0 || std::rename(temp.c_str(), (folder + "/METAR.rwx").c_str()) != 0)
        return fail("close/rename");
    std::printf("%zu stations\n", stations.size());
    std::free(text);
    return 0;
}
