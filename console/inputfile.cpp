#include "console/inputfile.h"

#include "base/filedescriptor.h"
#include "base/fileread.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cli {

namespace {

// The same file, unchanged: identity, size and the times of change.
bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// read(2), again when a signal cut it short.
ssize_t readSome(int fd, char* into, std::size_t bytes) {
    ssize_t n;
    while ((n = ::read(fd, into, bytes)) < 0 && errno == EINTR) {
    }
    return n;
}

} // namespace

std::optional<std::string> InputFile::open(const std::string& path,
                                           const std::function<void()>& meanwhile) {
    buffer_.reset();
    size_ = 0;
    const std::string prefix = "Cannot read input file " + path + ": ";
    const nimb::FileDescriptor in(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!in)
        return prefix + std::strerror(errno);
    return readFrom(in.get(), path, prefix, meanwhile);
}

std::optional<std::string> InputFile::readFrom(int fd, const std::string& path,
                                               const std::string& prefix,
                                               const std::function<void()>& meanwhile) {
    struct stat before {};
    if (::fstat(fd, &before) != 0)
        return prefix + std::strerror(errno);
    if (S_ISDIR(before.st_mode))
        return prefix + "it is a folder";
    const bool regular = S_ISREG(before.st_mode);
    if (regular && std::uintmax_t(before.st_size) > kMaxBytes)
        return prefix + "larger than 1 GiB";
    if (meanwhile)
        meanwhile();

    // A regular file of known size takes one read of that size; an empty
    // one may still have content (files of /proc), and other kinds tell no
    // size: those grow the buffer as they are read.
    std::size_t capacity =
        regular && before.st_size > 0 ? std::size_t(before.st_size) : std::size_t(1) << 16;
    // On a page boundary: the kernel copies a large read into a buffer that
    // starts inside a page (as malloc's do, 16 bytes in) at about half the
    // speed (docs/performance.md, "Console runs").
    const long page = ::sysconf(_SC_PAGESIZE) > 0 ? ::sysconf(_SC_PAGESIZE) : 4096;
    const std::size_t whole =
        (capacity + std::size_t(page) - 1) / std::size_t(page) * std::size_t(page);
    char* data = static_cast<char*>(std::aligned_alloc(std::size_t(page), whole));
    if (!data)
        return prefix + "not enough memory";
    buffer_ = std::unique_ptr<char, void (*)(void*)>(data, std::free);
    std::size_t size = 0;
    // A regular file of known size is read in parts side by side
    // (base/fileread.h); the loop then only asks for a byte more.
    if (regular && before.st_size > 0) {
        const std::int64_t n = nimb::readFileStart(fd, buffer_.get(), capacity);
        if (n < 0 || ::lseek(fd, off_t(n), SEEK_SET) < 0)
            return prefix + std::strerror(errno);
        size = std::size_t(n);
    }
    for (;;) {
        if (size == capacity) {
            if (regular && before.st_size > 0) {
                // Full at the size it had: one byte more means it grew.
                char next;
                const ssize_t n = readSome(fd, &next, 1);
                if (n < 0)
                    return prefix + std::strerror(errno);
                if (n == 0)
                    break;
                return prefix + "it changed while it was read; METAR.rwx was left as it was.";
            }
            if (capacity >= kMaxBytes)
                return prefix + "larger than 1 GiB";
            const std::size_t grown = std::min(capacity * 2, kMaxBytes);
            char* bigger = static_cast<char*>(std::realloc(buffer_.get(), grown));
            if (!bigger)
                return prefix + "not enough memory";
            (void)buffer_.release();
            buffer_.reset(bigger);
            capacity = grown;
        }
        const ssize_t n = readSome(fd, buffer_.get() + size, capacity - size);
        if (n < 0)
            return prefix + std::strerror(errno);
        if (n == 0)
            break;
        size += std::size_t(n);
    }

    if (regular) {
        // Decided before anything is written: the file read is the file
        // that was looked at, whole and unchanged, and the path still names
        // it.
        struct stat after {};
        struct stat named {};
        if (::fstat(fd, &after) != 0 || ::stat(path.c_str(), &named) != 0 ||
            !sameFile(before, after) || named.st_dev != before.st_dev ||
            named.st_ino != before.st_ino ||
            (before.st_size > 0 && size != std::size_t(before.st_size))) {
            buffer_.reset();
            return prefix + "it changed while it was read; METAR.rwx was left as it was.";
        }
    }
    size_ = size;
    return std::nullopt;
}

} // namespace cli
