#include "base/stdfileport.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace nimb {

namespace fs = std::filesystem;

namespace {

// Writes are collected and handed to the kernel in chunks of this size.
constexpr std::size_t kChunk = 1 << 20;

// A temporary file is named "." + the target's name + "." + six letters or
// digits: ".METAR.rwx.k3Xq9Z". mkstemp uses the same alphabet.
constexpr std::string_view kNameAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t kRandomLength = 6;

// The permission bits a newly created file gets: 0666 less the umask. The
// umask is read without changing it (umask(2) would set it process-wide),
// from the "Umask:" line near the start of /proc/self/status (one read; a
// stream and its locale cost more than the rest of a small run's write).
mode_t newFileMode() {
    mode_t mask = 022;
    const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        char text[4096];
        ssize_t n;
        while ((n = ::read(fd, text, sizeof text - 1)) < 0 && errno == EINTR) {
        }
        ::close(fd);
        if (n > 0) {
            text[n] = '\0';
            for (const char* line = text; line && *line; line = std::strchr(line, '\n')) {
                line += *line == '\n' ? 1 : 0;
                if (std::strncmp(line, "Umask:", 6) == 0) {
                    mask = static_cast<mode_t>(std::strtoul(line + 6, nullptr, 8));
                    break;
                }
            }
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

// "." + name + "." + suffix, built piece by piece (GCC 12 gives a false
// -Wrestrict warning for the same string written as "." + name + ...).
std::string hiddenName(std::string_view name, std::string_view suffix) {
    std::string result;
    result.reserve(name.size() + suffix.size() + 2);
    result.push_back('.');
    result.append(name);
    result.push_back('.');
    result.append(suffix);
    return result;
}

// The path through which an open file can be named again.
std::string procPath(int fd) {
    std::string path = "/proc/self/fd/";
    path += std::to_string(fd);
    return path;
}

std::string randomSuffix() {
    unsigned char bytes[kRandomLength];
    if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
        // No entropy source: the name only has to be unlikely to be taken,
        // and a taken name is tried again with the next one.
        static unsigned counter = 0;
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        unsigned long long mix = static_cast<unsigned long long>(now.tv_nsec) ^
                                 (static_cast<unsigned long long>(::getpid()) << 20) ^
                                 (static_cast<unsigned long long>(++counter) << 40);
        for (unsigned char& b : bytes) {
            b = static_cast<unsigned char>(mix);
            mix = mix * 6364136223846793005ULL + 1442695040888963407ULL;
            b ^= static_cast<unsigned char>(mix >> 56);
        }
    }
    std::string suffix(kRandomLength, 'A');
    for (std::size_t i = 0; i < kRandomLength; ++i) {
        suffix[i] = kNameAlphabet[bytes[i] % kNameAlphabet.size()];
    }
    return suffix;
}

// True for exactly the names our temporary files of `target` get.
bool isTemporaryName(std::string_view entry, std::string_view target) {
    if (entry.size() != target.size() + 2 + kRandomLength || entry[0] != '.' ||
        entry.substr(1, target.size()) != target || entry[target.size() + 1] != '.') {
        return false;
    }
    for (char c : entry.substr(target.size() + 2)) {
        if (kNameAlphabet.find(c) == std::string_view::npos) {
            return false;
        }
    }
    return true;
}

// Removes the temporary files of `target` in `dir` that a writer killed
// before it finished left behind. Every writer holds an exclusive flock on
// its temporary file for as long as it lives, and the kernel drops the lock
// with the process; a file whose lock can be taken is therefore nobody's.
// Only regular files of this user with exactly our name pattern are touched,
// symbolic links are never followed, and a name is removed only while it
// still names the locked file. Any failure just leaves the file.
void removeStaleTemporaries(const std::string& dir, std::string_view target) {
    DIR* d = ::opendir(dir.c_str());
    if (!d) {
        return;
    }
    const int dfd = ::dirfd(d);
    std::vector<std::string> candidates;
    while (const dirent* e = ::readdir(d)) {
        if (isTemporaryName(e->d_name, target)) {
            candidates.emplace_back(e->d_name);
        }
    }
    const uid_t me = ::geteuid();
    for (const std::string& name : candidates) {
        struct stat seen {};
        if (::fstatat(dfd, name.c_str(), &seen, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(seen.st_mode) || seen.st_uid != me) {
            continue;
        }
        constexpr int kFlags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
        int fd = ::openat(dfd, name.c_str(), O_RDONLY | kFlags);
        if (fd < 0 && errno == EACCES) { // a replaced file's mode may lack read
            fd = ::openat(dfd, name.c_str(), O_WRONLY | kFlags);
        }
        if (fd < 0) {
            continue;
        }
        struct stat held {};
        struct stat now {};
        if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::fstatat(dfd, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
            now.st_dev == held.st_dev && now.st_ino == held.st_ino) {
            ::unlinkat(dfd, name.c_str(), 0);
        }
        ::close(fd);
    }
    ::closedir(d);
}

// Creates a named temporary file for `name` in `dir`, locked, or returns an
// errno-style code. A cleaner of another Nimbulator may remove the file in the
// moment between its creation and the lock; then the next name is tried.
int createNamedTemporary(const std::string& dir, std::string_view name, int& fd,
                         std::string& path) {
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::string pattern = (fs::path(dir) / hiddenName(name, "XXXXXX")).string();
        fd = ::mkostemp(pattern.data(), O_CLOEXEC);
        if (fd < 0) {
            return errno;
        }
        struct stat st {};
        while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
        }
        if (::fstat(fd, &st) == 0 && st.st_nlink > 0) {
            path = std::move(pattern);
            return 0;
        }
        ::close(fd);
        fd = -1;
    }
    return EEXIST;
}

// Gives the unnamed file open as `fd` the name "." + name + ".XXXXXX" in
// `dir`; returns 0 with the path in `path`, or an errno-style code.
int linkTemporary(int fd, const std::string& dir, std::string_view name, std::string& path) {
    const std::string self = procPath(fd);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = (fs::path(dir) / hiddenName(name, randomSuffix())).string();
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            path = std::move(candidate);
            return 0;
        }
        if (errno != EEXIST) {
            return errno;
        }
    }
    return EEXIST;
}

// The text goes to a temporary file in the target's folder; commit() hands
// the rest to the kernel, closes the file and renames it over the target in
// one step. A reader never sees a half-written file, and a crash of the
// program or a full disk leaves the old file as it was: every write, the
// close and the rename are checked, and a failure removes the temporary file
// and keeps the target. Linux's local file systems reserve the space of a
// write when write(2) returns (ext4, XFS and btrfs with delayed allocation,
// tmpfs), and NFS reports a failed flush at close(2), so a full disk is
// caught before the rename.
//
// Where the file system allows it the temporary file has no name while it is
// written (O_TMPFILE): a crash then leaves nothing behind, the kernel frees
// the file. It is given a name only when it is complete, just before the
// rename. Elsewhere it is named from the start. Either way a second
// descriptor holds an exclusive flock on it for the stream's whole life, so
// that the clean-up of the next write (removeStaleTemporaries) can tell a
// temporary file of a crashed run from one that is still being written; it
// also keeps the lock past the close of the written descriptor until the
// rename is done.
//
// The file is synced to disk only when asked (setSyncBeforeRename: the
// preferences). METAR.rwx and raw_METAR.rwx are
// derived from a download and written again at every update; what a sync
// adds is only that after a power loss in the seconds after the rename the
// file holds the new text rather than the old one (or, on some file systems,
// nothing), and the next update writes it again anyway. Measured on ext4, the
// sync took 5 ms for a 1 MB file and 90-150 ms for the 27 MB METAR.rwx of a
// 50 MB cycle file, longer than the download itself.
class AtomicFileStream : public OutStream {
  public:
    // `temp` is the temporary file's path, empty while it has no name; `dir`
    // and `name` are the target's folder and file name.
    AtomicFileStream(std::string target, std::string dir, std::string name, std::string temp,
                     int fd, int lockFd, bool sync, mode_t mode)
        : target_(std::move(target)), dir_(std::move(dir)), name_(std::move(name)),
          temp_(std::move(temp)), fd_(fd), lockFd_(lockFd), sync_(sync), mode_(mode),
          buffer_(std::make_unique_for_overwrite<char[]>(kChunk)) {}
    ~AtomicFileStream() override { close(); }

    void write(std::string_view text) override {
        if (error_ != 0 || fd_ < 0) {
            return;
        }
        if (used_ + text.size() <= kChunk) {
            append(text);
            return;
        }
        flushBuffer();
        if (error_ != 0) {
            return;
        }
        if (text.size() >= kChunk) {
            error_ = writeAll(fd_, text.data(), text.size());
        } else {
            append(text);
        }
    }

    // A row of METAR.rwx: copied with its line feed into the buffer, which
    // is written in pieces of kChunk.
    void writeLine(std::string_view text) override {
        if (error_ == 0 && fd_ >= 0 && used_ + text.size() < kChunk) {
            append(text);
            buffer_[used_++] = '\n';
            return;
        }
        write(text);
        write("\n");
    }

    // The rows of METAR.rwx in batches: the same, with the buffer's place
    // kept in a local across the batch (a copy into the buffer may write
    // anywhere, as far as the compiler knows, used_ among it).
    void writeLines(std::span<const std::string_view> lines) override {
        char* const buffer = buffer_.get();
        std::size_t used = used_;
        bool open = error_ == 0 && fd_ >= 0;
        for (std::string_view line : lines) {
            if (open && used + line.size() < kChunk) {
                std::memcpy(buffer + used, line.data(), line.size());
                used += line.size();
                buffer[used++] = '\n';
                continue;
            }
            used_ = used;
            writeLine(line);
            used = used_;
            open = error_ == 0 && fd_ >= 0;
        }
        used_ = used;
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
        if (error_ == 0 && sync_ && ::fsync(fd_) != 0) {
            error_ = errno;
        }
        if (::close(fd_) != 0 && error_ == 0) {
            error_ = errno;
        }
        fd_ = -1;
        if (error_ == 0 && temp_.empty()) {
            error_ = linkTemporary(lockFd_, dir_, name_, temp_);
        }
        if (error_ == 0 && std::rename(temp_.c_str(), target_.c_str()) != 0) {
            error_ = errno;
        }
        if (error_ == 0) {
            temp_.clear();
            committed_ = true;
        }
        discard();
        return error_;
    }

    void close() override {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
        discard();
    }

  private:
    void append(std::string_view text) {
        std::memcpy(buffer_.get() + used_, text.data(), text.size());
        used_ += text.size();
    }

    void flushBuffer() {
        if (used_ > 0 && error_ == 0) {
            error_ = writeAll(fd_, buffer_.get(), used_);
        }
        used_ = 0;
    }

    // Removes the temporary file's name, if it still has one, then lets go
    // of the lock.
    void discard() {
        if (!temp_.empty()) {
            ::unlink(temp_.c_str());
            temp_.clear();
        }
        if (lockFd_ >= 0) {
            ::close(lockFd_);
            lockFd_ = -1;
        }
    }

    std::string target_;
    std::string dir_;
    std::string name_;
    std::string temp_;
    int fd_;
    int lockFd_;
    bool sync_;
    mode_t mode_;
    std::unique_ptr<char[]> buffer_; // kChunk bytes, used_ of them filled
    std::size_t used_ = 0;
    int error_ = 0;
    bool committed_ = false;
};

// Rewrites the existing file `path` with `content` in place, under an
// exclusive lock on the file, or returns an errno-style code. Space for the new length is reserved
// before the first byte is written, so that a full disk (or the file-size limit) is reported while
// the old content is still whole; only an error in the middle of the writes themselves can leave a
// mix.
int rewriteInPlace(const std::string& path, const std::string& content, bool sync) {
    // O_NONBLOCK: should the name have become a FIFO meanwhile, the open
    // fails instead of waiting for a reader; regular files ignore it.
    const int fd = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    auto fail = [fd](int code) {
        ::close(fd);
        return code;
    };
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        return fail(errno);
    }
    if (!S_ISREG(st.st_mode)) {
        return fail(EINVAL);
    }
    // Two rewrites of one file must not interleave, or the file ends up
    // with the start of one text and the rest of the other: each holds an
    // exclusive lock on the file itself from the first byte to the close,
    // and a second writer waits its turn.
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            return fail(errno);
        }
    }
    const off_t length = static_cast<off_t>(content.size());
    rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        content.size() > limit.rlim_cur) {
        return fail(EFBIG);
    }
    if (length > 0) {
        int r;
        while ((r = ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, length)) != 0 && errno == EINTR) {
        }
        if (r != 0 && errno != EOPNOTSUPP && errno != ENOSYS) {
            return fail(errno);
        }
    }
    for (std::size_t done = 0; done < content.size(); done += kChunk) {
        const std::size_t n = std::min(kChunk, content.size() - done);
        if (const int e = writeAll(fd, content.data() + done, n); e != 0) {
            return fail(e);
        }
    }
    if (::ftruncate(fd, length) != 0) {
        return fail(errno);
    }
    if (sync && ::fsync(fd) != 0) {
        return fail(errno);
    }
    if (::close(fd) != 0) {
        return errno;
    }
    return 0;
}

// For a target whose folder takes no new file while the file itself may be
// written: the text is kept in memory and written over the old file at
// commit() (rewriteInPlace). A reader may then see the file while it is
// rewritten; that is the price of a folder that allows nothing else.
class InPlaceFileStream : public OutStream {
  public:
    InPlaceFileStream(std::string target, bool sync) : target_(std::move(target)), sync_(sync) {}

    void write(std::string_view text) override {
        if (error_ != 0 || closed_) {
            return;
        }
        try {
            content_.append(text);
        } catch (const std::bad_alloc&) {
            error_ = ENOMEM;
            std::string().swap(content_);
        }
    }

    int lastError() const override { return error_; }

    int commit() override {
        if (committed_) {
            return 0;
        }
        if (closed_) {
            return error_ != 0 ? error_ : EBADF;
        }
        if (error_ == 0) {
            error_ = rewriteInPlace(target_, content_, sync_);
        }
        committed_ = error_ == 0;
        close();
        return error_;
    }

    void close() override {
        closed_ = true;
        std::string().swap(content_);
    }

    bool replacedInPlace() const override { return committed_; }

  private:
    std::string target_;
    std::string content_;
    int error_ = 0;
    bool sync_;
    bool committed_ = false;
    bool closed_ = false;
};

} // namespace

bool StdFilePort::canRewriteInPlace(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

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
    const std::string dir = target.has_parent_path() ? target.parent_path().string() : ".";
    const std::string name = target.filename().string();
    removeStaleTemporaries(dir, name);

    int fd = -1;
    std::string tempName;
    int code = 0;
    if (unnamedTemporaries_) {
        fd = ::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        code = fd < 0 ? errno : 0;
        struct stat viaProc {};
        // The name is given through /proc/self/fd; without /proc, or where
        // the file system has no unnamed files, the file is named at once.
        if (fd >= 0 && ::stat(procPath(fd).c_str(), &viaProc) != 0) {
            ::close(fd);
            fd = -1;
            code = EOPNOTSUPP;
        }
        if (fd >= 0) {
            while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
            }
        }
    }
    if (!unnamedTemporaries_ || code == EOPNOTSUPP || code == EISDIR || code == EINVAL) {
        code = createNamedTemporary(dir, name, fd, tempName);
    }
    if (fd < 0) {
        // A folder that takes no new file, holding a file this process may
        // write: that file is rewritten in place instead.
        if ((code == EACCES || code == EPERM) && canRewriteInPlace(path)) {
            if (error) {
                *error = 0;
            }
            return std::make_unique<InPlaceFileStream>(path, sync_);
        }
        return fail(code);
    }
    // The lock (and the way to name an unnamed file) outlives the written
    // descriptor, which commit() closes before the rename.
    const int lockFd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (lockFd < 0) {
        code = errno;
        if (!tempName.empty()) {
            ::unlink(tempName.c_str());
        }
        ::close(fd);
        return fail(code);
    }

    // A file that replaces an older one keeps its permission bits.
    mode_t mode = newFileMode();
    struct stat old {};
    if (::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
        mode = old.st_mode & 07777;
    }
    if (error) {
        *error = 0;
    }
    return std::make_unique<AtomicFileStream>(path, dir, name, std::move(tempName), fd, lockFd,
                                              sync_, mode);
}

void StdFilePort::setUnnamedTemporaries(bool on) {
    unnamedTemporaries_ = on;
}

void StdFilePort::setSyncBeforeRename(bool on) {
    sync_ = on;
}

// Files carry no type code on Linux.
void StdFilePort::setTypeCode(OutStream&, std::string_view) {}

} // namespace nimb
