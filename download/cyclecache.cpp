#include "download/cyclecache.h"

#include "base/filedescriptor.h"
#include "base/stdfileport.h"
#include "download/populate.h"

#include <QDir>
#include <QFile>
#include <QTimeZone>

#include <algorithm>
#include <cerrno>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace nimb {

namespace {

// The first line of a copy; then the text's length and CRC-32 and the
// validators, one a line, then an empty line and the text as the server
// sent it. A copy of another form (an older one) is not read.
constexpr char kMagic[] = "Nimbulator cycle copy 2";
// The lines before the text: the response headers of a transfer come to
// 64 KiB at most, so its validators do too.
constexpr qint64 kMaxHeadBytes = 64 * 1024 + 256;

// The CRC-32 of zlib (which Qt Core loads anyway): with the length, it
// knows a copy cut short or overwritten; it does not stand against a forger,
// and need not: the folder is the user's own. About 0.16 ms a megabyte,
// against 1 ms for SHA-1, the fastest hash of Qt's.
QByteArray checksum(const QByteArray& body) {
    const uLong crc =
        crc32_z(crc32_z(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(body.constData()),
                z_size_t(body.size()));
    return QByteArray::number(qulonglong(crc), 16).rightJustified(8, '0');
}

// Reads from fd into out[from, out.size()); the number of bytes read (less
// at the end of the file), or -1 on an error.
qint64 readInto(int fd, QByteArray& out, qsizetype from) {
    qsizetype at = from;
    while (at < out.size()) {
        const ssize_t n = ::read(fd, out.data() + at, std::size_t(out.size() - at));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        at += n;
    }
    return at - from;
}

// What a copy's file holds, when it is one: the copy and the head's word
// on its text.
struct Parsed {
    CycleCache::Copy copy;
    qint64 length = -1;
    QByteArray crc;
};

// The head of a copy (the lines before the empty one); none when it is not
// of a copy's form.
std::optional<Parsed> parseHead(const QByteArray& head) {
    const QList<QByteArray> lines = head.split('\n');
    if (lines.isEmpty() || lines.first() != kMagic)
        return std::nullopt;
    Parsed p;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray& line = lines[i];
        if (line.startsWith("Length: ")) {
            bool ok = false;
            p.length = line.mid(8).toLongLong(&ok);
            if (!ok || p.length < 0)
                return std::nullopt;
        } else if (line.startsWith("CRC-32: ")) {
            p.crc = line.mid(8);
        } else if (line.startsWith("Last-Modified: ")) {
            p.copy.lastModified = line.mid(15);
        } else if (line.startsWith("ETag: ")) {
            p.copy.etag = line.mid(6);
        }
    }
    if (p.length < 0 || p.crc.isEmpty())
        return std::nullopt;
    return p;
}

QDateTime wholeHourUtc(const QDateTime& t) {
    const QDateTime utc = t.toUTC();
    return QDateTime(utc.date(), QTime(utc.time().hour(), 0), QTimeZone::utc());
}

} // namespace

CycleCache::CycleCache(QString folder, qint64 maxBodyBytes)
    : folder_(std::move(folder)), maxBody_(std::max<qint64>(0, maxBodyBytes)) {}

QString CycleCache::fileName(const QDateTime& slot) {
    const QDateTime hour = wholeHourUtc(slot);
    return hour.toString(QStringLiteral("yyyyMMdd-HH")) + QStringLiteral("Z.TXT");
}

std::optional<QDateTime> CycleCache::slotOf(const QString& name) {
    if (name.size() != 16 || name.mid(8, 1) != QLatin1String("-") ||
        !name.endsWith(QLatin1String("Z.TXT")))
        return std::nullopt;
    const QDate day = QDate::fromString(name.left(8), QStringLiteral("yyyyMMdd"));
    bool ok = false;
    const int hour = name.mid(9, 2).toInt(&ok);
    if (!day.isValid() || !ok || hour < 0 || hour > 23 || !name.at(9).isDigit())
        return std::nullopt;
    return QDateTime(day, QTime(hour, 0), QTimeZone::utc());
}

QString CycleCache::defaultFolder(QString* whyNone) {
    // Not QStandardPaths: it takes a relative XDG_DATA_HOME as it is (under
    // the current folder), and without HOME it answers "/.local/share".
    QString data = qEnvironmentVariable("XDG_DATA_HOME");
    if (!QDir::isAbsolutePath(data)) {
        const QString home = qEnvironmentVariable("HOME");
        if (!QDir::isAbsolutePath(home)) {
            if (whyNone)
                *whyNone = home.isEmpty() ? QStringLiteral("HOME is not set")
                                          : QStringLiteral("HOME is not an absolute path");
            return QString();
        }
        data = home + QStringLiteral("/.local/share");
    }
    return QDir::cleanPath(data + QStringLiteral("/nimbulator/cycles"));
}

std::optional<CycleCache::Copy> CycleCache::find(const QDateTime& slot) const {
    if (!enabled())
        return std::nullopt;
    const QString path = QDir(folder_).filePath(fileName(slot));
    const QByteArray name = QFile::encodeName(path);
    // Non-blocking: a FIFO under the name would wait for a writer.
    const FileDescriptor fd(::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd)
        return std::nullopt; // none kept (or not ours to read: left alone)
    // What is no copy goes, so that it is not looked at again.
    auto drop = [&path] {
        QFile::remove(path);
        return std::nullopt;
    };
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        return std::nullopt;
    if (!S_ISREG(st.st_mode) || st.st_size > kMaxHeadBytes + maxBody_)
        return drop();
    // The head first, then the text read straight into a buffer of its own.
    QByteArray head(qsizetype(std::min<qint64>(st.st_size, kMaxHeadBytes)), Qt::Uninitialized);
    const qint64 got = readInto(fd.get(), head, 0);
    if (got < 0)
        return std::nullopt;
    head.truncate(qsizetype(got));
    const qsizetype end = head.indexOf("\n\n");
    if (end < 0)
        return drop();
    std::optional<Parsed> parsed = parseHead(head.left(end));
    if (!parsed || parsed->length > maxBody_)
        return drop();
    const qsizetype inHead = head.size() - (end + 2);
    if (inHead > parsed->length)
        return drop(); // more than its length
    QByteArray body(qsizetype(parsed->length), Qt::Uninitialized);
    populateForWriting(body.data(), std::size_t(body.size()));
    std::copy(head.constData() + end + 2, head.constData() + head.size(), body.data());
    const qint64 rest = readInto(fd.get(), body, inHead);
    if (rest < 0)
        return std::nullopt;
    char more = 0;
    if (inHead + rest != parsed->length || ::read(fd.get(), &more, 1) != 0)
        return drop(); // cut short, or longer than it says
    if (checksum(body) != parsed->crc)
        return drop();
    if (parsed->copy.lastModified.isEmpty() && parsed->copy.etag.isEmpty())
        return drop();
    parsed->copy.body = std::move(body);
    return std::move(parsed->copy);
}

bool CycleCache::store(const QDateTime& slot, const Copy& copy, const QDateTime& now) const {
    const bool written = write(slot, copy);
    prune(now);
    return written;
}

bool CycleCache::write(const QDateTime& slot, const Copy& copy) const {
    if (!enabled())
        return false;
    auto oneLine = [](const QByteArray& v) { return !v.contains('\n') && !v.contains('\r'); };
    if ((copy.lastModified.isEmpty() && copy.etag.isEmpty()) || !oneLine(copy.lastModified) ||
        !oneLine(copy.etag) || copy.body.size() > maxBody_) {
        QFile::remove(QDir(folder_).filePath(fileName(slot)));
        return false;
    }
    if (!QDir().mkpath(folder_))
        return false;
    QByteArray head = QByteArray(kMagic) + '\n';
    head += "Length: " + QByteArray::number(copy.body.size()) + '\n';
    head += "CRC-32: " + checksum(copy.body) + '\n';
    if (!copy.lastModified.isEmpty())
        head += "Last-Modified: " + copy.lastModified + '\n';
    if (!copy.etag.isEmpty())
        head += "ETag: " + copy.etag + '\n';
    head += '\n';
    StdFilePort files{std::string()};
    const std::string path =
        QFile::encodeName(QDir(folder_).filePath(fileName(slot))).toStdString();
    int error = 0;
    std::unique_ptr<OutStream> out = files.createTextFile(path, &error);
    if (!out)
        return false;
    out->write(std::string_view(head.constData(), std::size_t(head.size())));
    out->write(std::string_view(copy.body.constData(), std::size_t(copy.body.size())));
    const bool written = commitWrites(*out) == 0;
    out->close();
    return written;
}

void CycleCache::prune(const QDateTime& now) const {
    if (!enabled())
        return;
    const QDir dir(folder_);
    std::vector<std::pair<QDateTime, QString>> kept;
    // System too: whatever has a copy's name counts, a FIFO or a dangling link.
    for (const QString& name : dir.entryList(QDir::Files | QDir::System | QDir::Hidden)) {
        const std::optional<QDateTime> slot = slotOf(name);
        if (!slot)
            continue;
        const qint64 age = slot->secsTo(now);
        if (age > maxAgeSeconds || age < -2 * 3600)
            QFile::remove(dir.filePath(name));
        else
            kept.emplace_back(*slot, name);
    }
    std::sort(kept.begin(), kept.end(),
              [](const auto& a, const auto& b) { return a.first > b.first; });
    for (std::size_t i = maxCopies; i < kept.size(); ++i)
        QFile::remove(dir.filePath(kept[i].second));
}

} // namespace nimb
