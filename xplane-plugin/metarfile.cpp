// Reading METAR.rwx into the newest report of every station.
#include "xplane-plugin/metarfile.h"

#include "metar/decode.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <unordered_map>

namespace nimb::xpplugin {

namespace {

FileIdentity identityFrom(const struct stat& st) {
    FileIdentity id;
    id.device = static_cast<std::uint64_t>(st.st_dev);
    id.inode = static_cast<std::uint64_t>(st.st_ino);
    id.size = static_cast<std::int64_t>(st.st_size);
    id.modifiedNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    id.changedNs = static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return id;
}

class Fd {
  public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

// Whether a report made at `a` is older than one made at `b`; a report
// without a time is older than any with one.
bool older(const std::optional<UtcSeconds>& a, const std::optional<UtcSeconds>& b) {
    if (!a || !b) {
        return !a && b;
    }
    return *a < *b;
}

} // namespace

std::optional<FileIdentity> identityOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return std::nullopt;
    }
    return identityFrom(st);
}

std::vector<metar::Observation> newestPerStation(std::string_view text, UtcSeconds now,
                                                 std::size_t* reportLines) {
    std::vector<metar::Observation> kept;
    std::vector<std::optional<UtcSeconds>> times;
    std::unordered_map<std::string, std::size_t> slotOf;
    std::size_t count = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        std::optional<metar::Observation> report = metar::decode(line);
        if (!report) {
            continue;
        }
        ++count;
        if (report->missing || report->station.empty()) {
            continue;
        }
        const std::optional<UtcSeconds> when = observationTime(*report, now);
        const auto [at, isNew] = slotOf.try_emplace(report->station, kept.size());
        if (isNew) {
            kept.push_back(std::move(*report));
            times.push_back(when);
        } else if (!older(when, times[at->second])) {
            kept[at->second] = std::move(*report);
            times[at->second] = when;
        }
    }
    if (reportLines) {
        *reportLines = count;
    }
    return kept;
}

MetarFile readMetarFile(const std::string& path, UtcSeconds now) {
    MetarFile file;
    const Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) {
        const int error = errno;
        file.outcome = error == ENOENT ? ReadOutcome::Missing : ReadOutcome::Unreadable;
        file.error = std::generic_category().message(error);
        return file;
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) {
        file.outcome = ReadOutcome::Unreadable;
        file.error = std::generic_category().message(errno);
        return file;
    }
    file.identity = identityFrom(st);
    if (!S_ISREG(st.st_mode)) {
        file.outcome = ReadOutcome::NotAFile;
        return file;
    }
    if (st.st_size > kMaxFileBytes) {
        file.outcome = ReadOutcome::TooLarge;
        return file;
    }

    // Up to one byte more than the limit, to tell a file that grew past it.
    std::string text(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t length = 0;
    for (;;) {
        if (length == text.size()) {
            if (text.size() > static_cast<std::size_t>(kMaxFileBytes)) {
                file.outcome = ReadOutcome::TooLarge;
                return file;
            }
            text.resize(std::min<std::size_t>(text.size() + 65536,
                                              static_cast<std::size_t>(kMaxFileBytes) + 1));
        }
        const ssize_t n = ::read(fd.get(), text.data() + length, text.size() - length);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            file.outcome = ReadOutcome::Unreadable;
            file.error = std::generic_category().message(errno);
            return file;
        }
        if (n == 0) {
            break;
        }
        length += static_cast<std::size_t>(n);
    }
    text.resize(length);

    file.reports = newestPerStation(text, now, &file.reportLines);
    file.outcome = file.reports.empty() ? ReadOutcome::NoReports : ReadOutcome::Reports;
    return file;
}

} // namespace nimb::xpplugin
