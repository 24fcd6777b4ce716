#include "processing/stdfileport.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace nimb {

namespace fs = std::filesystem;

namespace {

// Writes are collected and handed to the kernel in chunks of this size.
constexpr std::size_t kChunk = 1 << 20;

// The permission bits a newly created file gets: 0666 less the umask. The
// umask is read without changing it (umask(2) would set it process-wide).
mode_t newFileMode() {
    mode_t mask = 022;
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Umask:", 0) == 0) {
            mask = static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
            break;
        }
    }
    return 0666 & ~mask;
}

int writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        if (n == 0) {
            return EIO;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return 0;
}

// The text goes to a temporary file next to the target; commit() hands the
// rest to the kernel, closes the file and renames it over the target in one
// step. A reader never sees a half-written file, and a crash of the program
// or a full disk leaves the old file as it was: every write, the close and
// the rename are checked, and a failure removes the temporary file and keeps
// the target. Linux's local file systems reserve the space of a write when
// write(2) returns (ext4, XFS and btrfs with delayed allocation, tmpfs), and
// NFS reports a failed flush at close(2), so a full disk is caught before the
// rename.
//
// The file is not synced to disk (no fsync). METAR.rwx and raw_METAR.rwx are
// derived from a download and written again at every update; what a sync
// adds is only that after a power loss in the seconds after the rename the
// file holds the new text rather than the old one (or, on some file systems,
// nothing), and the next update writes it again anyway. Measured on ext4, the
// sync took 5 ms for a 1 MB file and 90-150 ms for the 27 MB METAR.rwx of a
// 50 MB cycle file, longer than the download itself.
class AtomicFileStream : public OutStream {
public:
    AtomicFileStream(std::string target, std::string temp, int fd, mode_t mode)
        : target_(std::move(target)), temp_(std::move(temp)), fd_(fd), mode_(mode) {
        buffer_.reserve(kChunk);
    }
    ~AtomicFileStream() override { close(); }

    void write(std::string_view text) override {
        if (error_ != 0 || fd_ < 0) {
            return;
        }
        if (buffer_.size() + text.size() <= kChunk) {
            buffer_.append(text);
            return;
        }
        flushBuffer();
        if (error_ != 0) {
            return;
        }
        if (text.size() >= kChunk) {
            error_ = writeAll(fd_, text.data(), text.size());
        } else {
            buffer_.append(text);
        }
    }

    int lastError() const override { return error_; }

    int commit() override {
        if (committed_) {
            return 0;
        }
        if (fd_ < 0) {
            return error_ != 0 ? error_ : EBADF;
        }
        flushBuffer();
        if (error_ == 0 && ::fchmod(fd_, mode_) != 0) {
            error_ = errno;
        }
        if (::close(fd_) != 0 && error_ == 0) {
            error_ = errno;
        }
        fd_ = -1;
        if (error_ == 0 && std::rename(temp_.c_str(), target_.c_str()) != 0) {
            error_ = errno;
        }
        if (error_ != 0) {
            ::unlink(temp_.c_str());
            return error_;
        }
        committed_ = true;
        return 0;
    }

    void close() override {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
            ::unlink(temp_.c_str());
        }
    }

private:
    void flushBuffer() {
        if (!buffer_.empty() && error_ == 0) {
            error_ = writeAll(fd_, buffer_.data(), buffer_.size());
        }
        buffer_.clear();
    }

    std::string target_;
    std::string temp_;
    int fd_;
    mode_t mode_;
    std::string buffer_;
    int error_ = 0;
    bool committed_ = false;
};

} // namespace

StdFilePort::StdFilePort(std::string appFolder) : appFolder_(std::move(appFolder)) {}

bool StdFilePort::folderExists(const std::string& folder) const {
    std::error_code ec;
    return !folder.empty() && fs::is_directory(folder, ec);
}

std::optional<std::string> StdFilePort::fileInFolder(const std::string& folder,
                                                     std::string_view name) const {
    if (folder.empty() || name.empty()) {
        return std::nullopt;
    }
    return (fs::path(folder) / fs::path(name)).string();
}

std::optional<std::string> StdFilePort::fileInAppFolder(std::string_view name) const {
    return fileInFolder(appFolder_, name);
}

bool StdFilePort::fileExists(const std::string& path) const {
    std::error_code ec;
    return fs::exists(path, ec);
}

bool StdFilePort::deleteFile(const std::string& path) {
    std::error_code ec;
    return fs::remove(path, ec);
}

std::unique_ptr<OutStream> StdFilePort::createTextFile(const std::string& path, int* error) {
    auto fail = [error](int code) -> std::unique_ptr<OutStream> {
        if (error) {
            *error = code;
        }
        return nullptr;
    };
    if (path.empty()) {
        return fail(ENOENT);
    }
    const fs::path target(path);
    if (!target.has_filename()) {
        return fail(EISDIR);
    }
    // The temporary file sits in the target's folder, so that the rename
    // never crosses a file system.
    fs::path temp = target.parent_path() / ("." + target.filename().string() + ".XXXXXX");
    std::string tempName = temp.string();
    std::vector<char> pattern(tempName.begin(), tempName.end());
    pattern.push_back('\0');
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) {
        return fail(errno);
    }
    tempName.assign(pattern.data());

    // A file that replaces an older one keeps its permission bits.
    mode_t mode = newFileMode();
    struct stat old {};
    if (::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
        mode = old.st_mode & 07777;
    }
    if (error) {
        *error = 0;
    }
    return std::make_unique<AtomicFileStream>(path, std::move(tempName), fd, mode);
}

// Files carry no type code on Linux.
void StdFilePort::setTypeCode(OutStream&, std::string_view) {}

} // namespace nimb
