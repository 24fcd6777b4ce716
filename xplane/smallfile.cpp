#include "xplane/smallfile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <unistd.h>

namespace nimb::xplane {

std::string mebibytes(std::int64_t bytes) {
    return std::to_string((bytes + (1 << 20) - 1) >> 20) + " MiB";
}

std::string kindOfFile(mode_t mode) {
    if (S_ISDIR(mode)) {
        return "a folder";
    }
    if (S_ISFIFO(mode)) {
        return "a FIFO";
    }
    if (S_ISCHR(mode) || S_ISBLK(mode)) {
        return "a device";
    }
    if (S_ISSOCK(mode)) {
        return "a socket";
    }
    return "no regular file";
}

SmallFile::Kind lookAtFile(const std::string& path, struct stat& st, std::string& what) {
    if (::stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            return SmallFile::Kind::Missing;
        }
        what = std::strerror(errno);
        return SmallFile::Kind::Unreadable;
    }
    if (!S_ISREG(st.st_mode)) {
        what = kindOfFile(st.st_mode);
        return SmallFile::Kind::NotAFile;
    }
    return SmallFile::Kind::Read;
}

FileDescriptor openRegularFile(const std::string& path, struct stat& st, SmallFile::Kind& kind,
                               std::string& what) {
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    kind = SmallFile::Kind::Unreadable;
    if (!fd) {
        what = std::strerror(errno);
        return fd;
    }
    if (::fstat(fd.get(), &st) != 0) {
        what = std::strerror(errno);
        fd.reset();
    } else if (!S_ISREG(st.st_mode)) {
        what = kindOfFile(st.st_mode);
        kind = SmallFile::Kind::NotAFile;
        fd.reset();
    } else {
        kind = SmallFile::Kind::Read;
    }
    return fd;
}

SmallFile readSmallFile(const std::string& path, std::size_t maxBytes) {
    using Kind = SmallFile::Kind;
    SmallFile file;
    struct stat st {};
    file.kind = lookAtFile(path, st, file.what);
    if (file.kind != Kind::Read) {
        return file;
    }
    const FileDescriptor fd = openRegularFile(path, st, file.kind, file.what);
    if (!fd) {
        return file;
    }
    const auto size = static_cast<std::size_t>(st.st_size);
    if (st.st_size < 0 || size > maxBytes) {
        file.kind = Kind::TooLarge;
        file.what = mebibytes(st.st_size);
        return file;
    }
    try {
        // A byte more than it holds, to see whether it grew.
        file.text.resize(size + 1);
    } catch (const std::bad_alloc&) {
        file.kind = Kind::Unreadable;
        file.what = "not enough memory";
        return file;
    }
    std::size_t got = 0;
    while (got < file.text.size()) {
        const ssize_t n = ::read(fd.get(), file.text.data() + got, file.text.size() - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            file.kind = Kind::Unreadable;
            file.what = std::strerror(errno);
            file.text.clear();
            return file;
        }
        if (n == 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    if (got > size) {
        file.kind = Kind::Unreadable;
        file.what = "it grew while it was read";
        file.text.clear();
        return file;
    }
    file.text.resize(got);
    file.kind = Kind::Read;
    return file;
}

} // namespace nimb::xplane
