#include "base/fileread.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace nimb {

namespace {

// The smallest part read on a thread of its own: below it, a thread costs
// more than the pages it provides side by side.
constexpr std::size_t kLeastPart = std::size_t(2) << 20;
constexpr std::size_t kMostParts = 4;

struct Part {
    std::size_t got = 0; // bytes read from the part's start
    int error = 0;
};

// Bytes [from, from + length) of the file into the same place of `into`.
Part readPart(int fd, char* into, std::size_t from, std::size_t length) {
    Part part;
    while (part.got < length) {
        const ssize_t n =
            ::pread(fd, into + from + part.got, length - part.got, off_t(from + part.got));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            part.error = errno;
            break;
        }
        if (n == 0) {
            break; // the file ends here
        }
        part.got += std::size_t(n);
    }
    return part;
}

} // namespace

std::int64_t readFileStart(int fd, char* into, std::size_t size) {
    const std::size_t parts = std::clamp<std::size_t>(size / kLeastPart, 1, kMostParts);
    // Parts of whole 64 KiB, so that no page of the buffer is two threads'.
    constexpr std::size_t kGrain = std::size_t(64) << 10;
    const std::size_t step = parts == 1 ? size : (size / parts + kGrain - 1) / kGrain * kGrain;
    const auto startOf = [&](std::size_t i) { return std::min(size, i * step); };
    const auto lengthOf = [&](std::size_t i) { return std::min(size - startOf(i), step); };

    std::array<Part, kMostParts> done{};
    std::array<std::thread, kMostParts> threads;
    for (std::size_t i = 1; i < parts; ++i) {
        try {
            threads[i] = std::thread([&done, fd, into, i, from = startOf(i), length = lengthOf(i)] {
                done[i] = readPart(fd, into, from, length);
            });
        } catch (const std::system_error&) {
            done[i] = readPart(fd, into, startOf(i), lengthOf(i)); // no thread to be had
        }
    }
    done[0] = readPart(fd, into, 0, lengthOf(0));
    for (std::thread& thread : threads) {
        if (thread.joinable()) {
            thread.join();
        }
    }
    std::size_t total = 0;
    for (std::size_t i = 0; i < parts; ++i) {
        if (done[i].error != 0) {
            errno = done[i].error;
            return -1;
        }
        total += done[i].got;
        if (done[i].got < lengthOf(i)) {
            break; // what a later part read lies beyond a gap
        }
    }
    return std::int64_t(total);
}

} // namespace nimb
