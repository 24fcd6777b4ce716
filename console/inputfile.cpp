#include "console/inputfile.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace cli {

namespace {

// The one mapping the SIGBUS handler may repair; a run maps one file.
std::atomic<std::uintptr_t> mapBegin{0};
std::atomic<std::size_t> mapLength{0};
std::atomic<bool> cutShort{false};
std::size_t pageSize = 4096;
struct sigaction previousBusAction {};
bool handlerInstalled = false;

extern "C" void onBusError(int sig, siginfo_t* info, void* context) {
    const std::uintptr_t begin = mapBegin.load();
    const std::size_t length = mapLength.load();
    const auto at = reinterpret_cast<std::uintptr_t>(info->si_addr);
    if (begin != 0 && at >= begin && at - begin < length) {
        // The file ends before this page now: from here to the end of the
        // mapping, zeros instead. The access is then retried and succeeds.
        const std::uintptr_t page = at & ~(std::uintptr_t(pageSize) - 1);
        void* zeros = ::mmap(reinterpret_cast<void*>(page), begin + length - page, PROT_READ,
                             MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
        if (zeros != MAP_FAILED) {
            cutShort.store(true);
            return;
        }
    }
    // Not ours: whatever was there before, which for a real bus error is
    // the default action when the access is retried.
    if (previousBusAction.sa_flags & SA_SIGINFO) {
        if (previousBusAction.sa_sigaction) {
            previousBusAction.sa_sigaction(sig, info, context);
            return;
        }
    } else if (previousBusAction.sa_handler != SIG_DFL && previousBusAction.sa_handler != SIG_IGN) {
        previousBusAction.sa_handler(sig);
        return;
    }
    ::signal(SIGBUS, SIG_DFL);
}

bool installBusHandler() {
    if (handlerInstalled)
        return true;
    struct sigaction sa {};
    sa.sa_sigaction = onBusError;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_SIGINFO;
    if (::sigaction(SIGBUS, &sa, &previousBusAction) != 0)
        return false;
    handlerInstalled = true;
    return true;
}

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// A stream that commits only while the input is unchanged.
class GuardedStream : public nimb::OutStream {
public:
    GuardedStream(std::unique_ptr<nimb::OutStream> inner, const InputFile& input)
        : inner_(std::move(inner)), input_(input) {}
    void write(std::string_view text) override { inner_->write(text); }
    void writeLine(std::string_view text) override { inner_->writeLine(text); }
    int lastError() const override { return inner_->lastError(); }
    int commit() override {
        if (input_.changed()) {
            inner_->close();
            return ESTALE;
        }
        return inner_->commit();
    }
    void close() override { inner_->close(); }
    bool replacedInPlace() const override { return inner_->replacedInPlace(); }
    nimb::OutStream& inner() { return *inner_; }

private:
    std::unique_ptr<nimb::OutStream> inner_;
    const InputFile& input_;
};

} // namespace

InputFile::~InputFile() { release(); }

void InputFile::release() {
    if (mapped_) {
        mapBegin.store(0);
        mapLength.store(0);
        ::munmap(const_cast<char*>(data_), mapLength_);
        mapped_ = false;
    }
    buffer_.reset();
    data_ = nullptr;
    size_ = 0;
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

std::optional<std::string> InputFile::open(const std::string& path) {
    release();
    cutShort.store(false);
    const std::string prefix = "Cannot read input file " + path + ": ";
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0)
        return prefix + std::strerror(errno);
    if (::fstat(fd_, &opened_) != 0)
        return prefix + std::strerror(errno);
    if (S_ISDIR(opened_.st_mode))
        return prefix + "it is a folder";
    if (S_ISREG(opened_.st_mode)) {
        if (std::uintmax_t(opened_.st_size) > kMaxBytes)
            return prefix + "larger than 1 GiB";
        const std::size_t size = std::size_t(opened_.st_size);
        // An empty regular file may still have content (files in /proc):
        // those are read.
        if (size > 0 && installBusHandler()) {
            const long page = ::sysconf(_SC_PAGESIZE);
            pageSize = page > 0 ? std::size_t(page) : 4096;
            // MAP_POPULATE: the pages of the cached file are mapped in one go,
            // not one fault at a time.
            void* p = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd_, 0);
            if (p != MAP_FAILED) {
                data_ = static_cast<const char*>(p);
                size_ = size;
                mapped_ = true;
                mapLength_ = (size + pageSize - 1) / pageSize * pageSize;
                mapBegin.store(reinterpret_cast<std::uintptr_t>(p));
                mapLength.store(mapLength_);
                return std::nullopt;
            }
            // A file system without mapping: read instead.
        }
        return readAll(fd_, size, prefix);
    }
    return readAll(fd_, std::size_t(1) << 16, prefix);
}

// Reads to the end into one buffer; a regular file of known size is read
// with one read(2) into a buffer of that size, which only a file that grows
// meanwhile makes larger (realloc moves large buffers without copying).
std::optional<std::string> InputFile::readAll(int fd, std::size_t capacity, const std::string& prefix) {
    constexpr std::size_t kFirstPiece = std::size_t(1) << 16;
    char* data = static_cast<char*>(std::malloc(std::max<std::size_t>(capacity, 1)));
    if (!data)
        return prefix + "not enough memory";
    buffer_ = std::unique_ptr<char, void (*)(void*)>(data, std::free);
    std::size_t size = 0;
    for (;;) {
        ssize_t n;
        if (size < capacity) {
            n = ::read(fd, buffer_.get() + size, capacity - size);
        } else {
            // Full: one byte more tells whether the file goes on.
            char next;
            n = ::read(fd, &next, 1);
            if (n == 1) {
                if (size >= kMaxBytes)
                    return prefix + "larger than 1 GiB";
                const std::size_t grown =
                    std::min<std::size_t>(std::max(capacity * 2, kFirstPiece), kMaxBytes);
                char* bigger = static_cast<char*>(std::realloc(buffer_.get(), grown));
                if (!bigger)
                    return prefix + "not enough memory";
                (void)buffer_.release();
                buffer_.reset(bigger);
                capacity = grown;
                buffer_.get()[size] = next;
            }
        }
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return prefix + std::strerror(errno);
        }
        if (n == 0)
            break;
        size += std::size_t(n);
    }
    data_ = buffer_.get();
    size_ = size;
    return std::nullopt;
}

bool InputFile::changed() const {
    if (!mapped_)
        return false; // a buffer of our own does not change
    if (cutShort.load())
        return true;
    struct stat now {};
    return ::fstat(fd_, &now) != 0 || !sameFile(now, opened_);
}

std::unique_ptr<nimb::OutStream> InputGuard::createTextFile(const std::string& path, int* error) {
    std::unique_ptr<nimb::OutStream> inner = files_.createTextFile(path, error);
    if (!inner)
        return nullptr;
    return std::make_unique<GuardedStream>(std::move(inner), input_);
}

void InputGuard::setTypeCode(nimb::OutStream& stream, std::string_view code) {
    files_.setTypeCode(static_cast<GuardedStream&>(stream).inner(), code);
}

} // namespace cli
