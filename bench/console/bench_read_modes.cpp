// How the bytes of --input can come into memory, outside the program: each
// way in a process of its own (so that its page faults are those of a fresh
// process, as a console run's are), five times each, alternating:
//
//   read      one read(2) into a malloc'd buffer of the file's size, never
//             touched before (what the console mode does); malloc puts a
//             buffer this large 16 bytes into a fresh mapping, so the
//             kernel's copy writes to addresses 16 bytes off a page
//   aligned   the same into a buffer that starts at a page (aligned_alloc)
//   populate  the same into an anonymous mapping made with MAP_POPULATE, so
//             that the kernel provides every page in one go before the read
//   mmap      the file mapped with MAP_POPULATE: the page cache's own pages,
//             no copy (what the console mode did up to f48a780, with a
//             SIGBUS handler for a file cut short while mapped)
//   chunks    read(2) through one page-aligned 1 MiB buffer, used again for
//             every piece: the copy alone, what a run that processes the
//             text as it reads it would pay
//
// and then, on the mapped text, the two ways of finding the line feeds:
//
//   memchr    one memchr call for each line (what the processing does)
//   sse2      one set of SSE2 compares for every 64-byte block, the line
//             feeds taken from the mask (what the processing did up to
//             f48a780)
//
// Prints the median milliseconds of each (a whole process for the ways of
// reading) and the minor page faults of each way of reading.
//
// usage: bench_read_modes FILE
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

double nowMs() {
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

bool readAll(int fd, char* to, std::size_t size) {
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, to + got, size - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        got += std::size_t(n);
    }
    return true;
}

// One way of reading, in the calling (child) process; the bytes are touched
// once afterwards so that no way is left with work undone.
int readOnce(const char* way, const char* file) {
    const int fd = ::open(file, O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0)
        return 1;
    const auto size = std::size_t(st.st_size);
    const char* text = nullptr;
    if (std::strcmp(way, "read") == 0) {
        char* buffer = static_cast<char*>(std::malloc(size));
        if (!buffer || !readAll(fd, buffer, size))
            return 1;
        text = buffer;
    } else if (std::strcmp(way, "aligned") == 0) {
        const std::size_t page = std::size_t(::sysconf(_SC_PAGESIZE));
        char* buffer =
            static_cast<char*>(std::aligned_alloc(page, (size + page - 1) / page * page));
        if (!buffer || !readAll(fd, buffer, size))
            return 1;
        text = buffer;
    } else if (std::strcmp(way, "populate") == 0) {
        void* buffer = ::mmap(nullptr, size, PROT_READ | PROT_WRITE,
                              MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
        if (buffer == MAP_FAILED || !readAll(fd, static_cast<char*>(buffer), size))
            return 1;
        text = static_cast<const char*>(buffer);
    } else if (std::strcmp(way, "mmap") == 0) {
        void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
        if (mapped == MAP_FAILED)
            return 1;
        text = static_cast<const char*>(mapped);
    } else if (std::strcmp(way, "chunks") == 0) {
        constexpr std::size_t kPiece = std::size_t(1) << 20;
        char* piece =
            static_cast<char*>(std::aligned_alloc(std::size_t(::sysconf(_SC_PAGESIZE)), kPiece));
        if (!piece)
            return 1;
        for (std::size_t got = 0; got < size;) {
            const ssize_t n = ::read(fd, piece, kPiece);
            if (n <= 0)
                return 1;
            got += std::size_t(n);
        }
    } else {
        return 2;
    }
    ::close(fd);
    volatile char last = text && size > 0 ? text[size - 1] : 0;
    (void)last;
    return 0;
}

// Milliseconds and minor faults of one way, run in a child process.
bool measureRead(const char* self, const char* way, const char* file, double& ms, long& faults) {
    const double start = nowMs();
    const pid_t pid = ::fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        ::execl(self, self, "--child", way, file, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    if (::wait4(pid, &status, 0, &usage) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return false;
    ms = nowMs() - start;
    faults = usage.ru_minflt;
    return true;
}

std::size_t memchrLines(const char* text, std::size_t size) {
    std::size_t lines = 0;
    const char* end = text + size;
    for (const char* p = text; p < end;) {
        const void* lf = std::memchr(p, '\n', std::size_t(end - p));
        if (!lf)
            break;
        ++lines;
        p = static_cast<const char*>(lf) + 1;
    }
    return lines;
}

std::size_t sse2Lines(const char* text, std::size_t size) {
    std::size_t lines = 0;
    std::size_t at = 0;
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8('\n');
    for (; at + 64 <= size; at += 64) {
        std::uint64_t mask = 0;
        for (int i = 0; i < 4; ++i) {
            const __m128i bytes =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at + 16 * i));
            mask |= std::uint64_t(std::uint16_t(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, lf))))
                    << (16 * i);
        }
        // one step a line feed, as the processing takes them
        for (; mask != 0; mask &= mask - 1)
            ++lines;
    }
#endif
    for (; at < size; ++at)
        lines += text[at] == '\n' ? 1 : 0;
    return lines;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--child") == 0)
        return readOnce(argv[2], argv[3]);
    if (argc != 2) {
        std::fputs("usage: bench_read_modes FILE\n", stderr);
        return 2;
    }
    const char* file = argv[1];
    const char* ways[] = {"read", "aligned", "populate", "mmap", "chunks"};
    constexpr int kWays = 5;
    constexpr int kRuns = 5;
    std::vector<double> ms[kWays];
    long faults[kWays] = {};
    for (int run = 0; run <= kRuns; ++run) { // the first round warms the page cache
        for (int w = 0; w < kWays; ++w) {
            double t = 0;
            if (!measureRead("/proc/self/exe", ways[w], file, t, faults[w])) {
                std::fprintf(stderr, "bench_read_modes: %s failed\n", ways[w]);
                return 1;
            }
            if (run > 0)
                ms[w].push_back(t);
        }
    }
    for (int w = 0; w < kWays; ++w)
        std::printf("%-9s %8.1f ms  %7ld minor faults (a whole process)\n", ways[w], median(ms[w]),
                    faults[w]);

    const int fd = ::open(file, O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0)
        return 1;
    const auto size = std::size_t(st.st_size);
    void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    if (mapped == MAP_FAILED)
        return 1;
    const char* text = static_cast<const char*>(mapped);
    std::vector<double> lineMs[2];
    std::size_t counts[2] = {};
    for (int run = 0; run < kRuns; ++run) {
        double t = nowMs();
        counts[0] = memchrLines(text, size);
        lineMs[0].push_back(nowMs() - t);
        t = nowMs();
        counts[1] = sse2Lines(text, size);
        lineMs[1].push_back(nowMs() - t);
    }
    std::printf("memchr    %8.1f ms  %zu line feeds\n", median(lineMs[0]), counts[0]);
    std::printf("sse2      %8.1f ms  %zu line feeds\n", median(lineMs[1]), counts[1]);
    return 0;
}
