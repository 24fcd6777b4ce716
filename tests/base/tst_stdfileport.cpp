// StdFilePort's output files over real temporary folders: the temporary file
// of a write, what a killed writer leaves behind, the clean-up of the next
// write, and the rewrite in place in a folder that takes no new file.
#include "base/stdfileport.h"
#include "tests/support/files.h"
#include "tests/support/unprivileged.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using testfiles::entries;
using testfiles::readFile;
using testfiles::writeFile;

// The names a temporary file of METAR.rwx gets.
QStringList temporaries(const fs::path& dir) {
    static const QRegularExpression pattern("^\\.METAR\\.rwx\\.[A-Za-z0-9]{6}$");
    return entries(dir).filter(pattern);
}

// Text whose every byte depends on its offset, so that a shifted or
// repeated piece does not compare equal.
std::string numberedText(std::size_t size) {
    std::string text(size, '\n');
    for (std::size_t i = 0; i < size; ++i) {
        if (i % 64 != 63) {
            text[i] = static_cast<char>('A' + (i / 64 + i) % 26);
        }
    }
    return text;
}

int writeAndCommit(nimb::StdFilePort& files, const fs::path& target, const std::string& text) {
    int error = -1;
    auto stream = files.createTextFile(target.string(), &error);
    if (!stream) {
        return error;
    }
    stream->write(text);
    const int code = stream->lastError() != 0 ? stream->lastError() : stream->commit();
    stream->close();
    return code;
}

struct UmaskFor {
    mode_t saved;
    explicit UmaskFor(mode_t mask) : saved(::umask(mask)) {}
    ~UmaskFor() { ::umask(saved); }
};

// What one write did in a child process (see runUnprivileged).
struct ChildOutcome {
    enum Status { Ran, CannotLeaveRoot, FolderStillWritable, NoAnswer };
    int status = NoAnswer;
    int createError = -1;
    int writeError = -1;
    int commitError = -1;
    int inPlace = -1;
};

// Writes `text` to `target` through a StdFilePort in a child process that is
// not root (see tests/support/unprivileged.h), with the file-size limit `fsizeLimit`
// when that is not 0.
ChildOutcome runUnprivileged(const fs::path& target, const std::string& text, rlim_t fsizeLimit) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) {
        return {};
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeFds[0]);
        ChildOutcome o;
        if (!unprivileged::becomeNobody()) {
            o.status = ChildOutcome::CannotLeaveRoot;
        } else if (::access(target.parent_path().c_str(), W_OK) == 0) {
            o.status = ChildOutcome::FolderStillWritable;
        } else {
            o.status = ChildOutcome::Ran;
            if (fsizeLimit != 0) {
                std::signal(SIGXFSZ, SIG_IGN);
                rlimit limit{};
                ::getrlimit(RLIMIT_FSIZE, &limit);
                limit.rlim_cur = fsizeLimit;
                ::setrlimit(RLIMIT_FSIZE, &limit);
            }
            nimb::StdFilePort files{std::string()};
            int error = -1;
            auto stream = files.createTextFile(target.string(), &error);
            o.createError = stream ? 0 : error;
            if (stream) {
                stream->write(text);
                o.writeError = stream->lastError();
                o.commitError = stream->commit();
                o.inPlace = stream->replacedInPlace() ? 1 : 0;
                stream->close();
            }
        }
        [[maybe_unused]] const ssize_t n = ::write(pipeFds[1], &o, sizeof o);
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    ChildOutcome o;
    if (pid > 0) {
        if (::read(pipeFds[0], &o, sizeof o) != static_cast<ssize_t>(sizeof o)) {
            o = ChildOutcome{};
        }
        ::waitpid(pid, nullptr, 0);
    }
    ::close(pipeFds[0]);
    return o;
}

// A child process that, as "nobody" when run as root, rewrites `target`
// with `text` `times` times over, starting once `start` reads its end (the
// parent closes the other end). Its exit status: 0 done, 1 a write failed,
// 2 root could not be left, 3 the folder still takes new files. `notMine`,
// when set, is a descriptor of the parent's that the child lets go of (a
// lock held through it would otherwise be the child's too).
pid_t startRewriter(const fs::path& target, const std::string& text, int times, const int start[2],
                    int notMine = -1) {
    const pid_t pid = ::fork();
    if (pid != 0) {
        return pid;
    }
    ::close(start[1]);
    if (notMine >= 0) {
        ::close(notMine);
    }
    if (!unprivileged::becomeNobody()) {
        ::_exit(2);
    }
    if (::access(target.parent_path().c_str(), W_OK) == 0) {
        ::_exit(3);
    }
    char go;
    while (::read(start[0], &go, 1) < 0 && errno == EINTR) {
    }
    nimb::StdFilePort files{std::string()};
    for (int i = 0; i < times; ++i) {
        if (writeAndCommit(files, target, text) != 0) {
            ::_exit(1);
        }
    }
    ::_exit(0);
}

// Whether process `pid` waits for a flock that another holds: a line of
// /proc/locks such as "1: -> FLOCK  ADVISORY  WRITE 4242 08:01:1234 0 EOF".
bool waitsForLock(pid_t pid) {
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
        std::istringstream fields(line);
        std::string number, arrow, kind, advisory, mode;
        long owner = 0;
        if (fields >> number >> arrow >> kind >> advisory >> mode >> owner && arrow == "->" &&
            kind == "FLOCK" && owner == pid) {
            return true;
        }
    }
    return false;
}

int exitStatusOf(pid_t pid) {
    int status = 0;
    if (pid <= 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

} // namespace

class TestStdFilePort : public QObject {
    Q_OBJECT

  private slots:
    void temporaryFile_data();
    void temporaryFile();
    void lines();
    void killedWriter_data();
    void killedWriter();
    void staleTemporaries_data();
    void staleTemporaries();
    void concurrentWriters_data();
    void concurrentWriters();
    void inPlace_data();
    void inPlace();
    void concurrentInPlaceRewrites();
};

void TestStdFilePort::temporaryFile_data() {
    QTest::addColumn<bool>("unnamed");
    QTest::addColumn<int>("oldMode"); // -1: no old file
    QTest::addColumn<int>("umask");

    QTest::newRow("unnamed, replaces a 0640 file") << true << 0640 << 022;
    QTest::newRow("unnamed, new file") << true << -1 << 022;
    QTest::newRow("named, replaces a 0640 file") << false << 0640 << 022;
    QTest::newRow("named, new file") << false << -1 << 022;
    QTest::newRow("new file, umask 027") << true << -1 << 027;
}

// While a file is written the folder shows no trace of it (unnamed) or just
// its locked temporary file (named); afterwards only the file itself, with
// the old file's permission bits or 0666 less the umask.
void TestStdFilePort::temporaryFile() {
    QFETCH(bool, unnamed);
    QFETCH(int, oldMode);
    QFETCH(int, umask);

    const UmaskFor mask{mode_t(umask)};
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const fs::path dir = tmp.path().toStdString();
    const fs::path target = dir / "METAR.rwx";
    QStringList before;
    std::optional<std::string> old;
    if (oldMode >= 0) {
        old = "KOLD 010000Z old report\n";
        writeFile(target, *old);
        QCOMPARE(::chmod(target.c_str(), mode_t(oldMode)), 0);
        before << "METAR.rwx";
    }

    nimb::StdFilePort files(dir.string());
    files.setUnnamedTemporaries(unnamed);
    int error = -1;
    auto stream = files.createTextFile(target.string(), &error);
    QVERIFY(stream);
    QCOMPARE(error, 0);
    const std::string text = numberedText((3 << 20) + 5);
    stream->write(text);

    const QStringList temps = temporaries(dir);
    QCOMPARE(temps.size(), unnamed ? 0 : 1);
    QStringList during = entries(dir);
    for (const QString& t : temps) {
        during.removeOne(t);
    }
    QCOMPARE(during, before);
    if (!unnamed) {
        // Held by the writer: the clean-up of another write must leave it.
        const int fd = ::open((dir / temps.first().toStdString()).c_str(), O_RDONLY);
        QVERIFY(fd >= 0);
        QCOMPARE(::flock(fd, LOCK_EX | LOCK_NB), -1);
        QCOMPARE(errno, EWOULDBLOCK);
        ::close(fd);
    }
    QCOMPARE(readFile(target), old);

    QCOMPARE(stream->commit(), 0);
    QVERIFY(!stream->replacedInPlace());
    stream->close();
    QCOMPARE(entries(dir), QStringList{"METAR.rwx"});
    QVERIFY(readFile(target) == text);
    struct stat st {};
    QCOMPARE(::stat(target.c_str(), &st), 0);
    QCOMPARE(st.st_mode & 07777, oldMode >= 0 ? mode_t(oldMode) : mode_t(0666 & ~umask));
}

// Lines given one by one and in batches make the same file: short lines
// across the writer's buffer of 1 MiB, and lines longer than it.
void TestStdFilePort::lines() {
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const fs::path dir = tmp.path().toStdString();
    const std::string big = numberedText((1 << 20) + 300);
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < 60000; ++i) {
        lines.push_back(numberedText(i % 70));
        if (i == 20000 || i == 20001 || i == 45000)
            lines.push_back(big);
    }
    std::string expected;
    for (const std::string& line : lines)
        expected += line + "\n";
    nimb::StdFilePort files(dir.string());
    for (std::size_t batch : {std::size_t(1), std::size_t(256), lines.size()}) {
        const fs::path target = dir / "METAR.rwx";
        int error = -1;
        auto stream = files.createTextFile(target.string(), &error);
        QVERIFY(stream);
        const std::vector<std::string_view> views(lines.begin(), lines.end());
        for (std::size_t at = 0; at < views.size(); at += batch) {
            const std::size_t n = std::min(batch, views.size() - at);
            if (batch == 1)
                stream->writeLine(views[at]);
            else
                stream->writeLines(std::span<const std::string_view>(views).subspan(at, n));
        }
        QCOMPARE(stream->lastError(), 0);
        QCOMPARE(stream->commit(), 0);
        stream->close();
        QVERIFY2(readFile(target) == expected, qPrintable(QString::number(batch)));
    }
}

void TestStdFilePort::killedWriter_data() {
    QTest::addColumn<bool>("unnamed");

    QTest::newRow("unnamed") << true;
    QTest::newRow("named") << false;
}

// A writer killed in the middle leaves the old file; an unnamed temporary
// file vanishes with it, a named one is removed by the next write.
void TestStdFilePort::killedWriter() {
    QFETCH(bool, unnamed);

    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const fs::path dir = tmp.path().toStdString();
    const fs::path target = dir / "METAR.rwx";
    writeFile(target, "old\n");

    const pid_t pid = ::fork();
    QVERIFY(pid >= 0);
    if (pid == 0) {
        nimb::StdFilePort files(dir.string());
        files.setUnnamedTemporaries(unnamed);
        int error = 0;
        auto stream = files.createTextFile(target.string(), &error);
        if (stream) {
            stream->write(numberedText(2 << 20));
            ::kill(::getpid(), SIGKILL);
        }
        ::_exit(1);
    }
    int status = 0;
    QCOMPARE(::waitpid(pid, &status, 0), pid);
    QVERIFY(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    QCOMPARE(temporaries(dir).size(), unnamed ? 0 : 1);
    QCOMPARE(readFile(target), std::optional<std::string>("old\n"));

    nimb::StdFilePort files(dir.string());
    QCOMPARE(writeAndCommit(files, target, "new\n"), 0);
    QCOMPARE(entries(dir), QStringList{"METAR.rwx"});
    QCOMPARE(readFile(target), std::optional<std::string>("new\n"));
}

void TestStdFilePort::staleTemporaries_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind"); // file, locked, folder, symlink, fifo
    QTest::addColumn<bool>("removed");

    const QString metar = "METAR.rwx";
    const QString raw = "raw_METAR.rwx";
    QTest::newRow("stale temporary") << metar << ".METAR.rwx.Ab12Cd"
                                     << "file" << true;
    QTest::newRow("stale temporary of raw_METAR.rwx") << raw << ".raw_METAR.rwx.zZ90aq"
                                                      << "file" << true;
    QTest::newRow("held by a running writer") << metar << ".METAR.rwx.Ab12Cd"
                                              << "locked" << false;
    QTest::newRow("temporary of the other file") << metar << ".raw_METAR.rwx.Ab12Cd"
                                                 << "file" << false;
    QTest::newRow("METAR.rwx's, writing raw_METAR.rwx") << raw << ".METAR.rwx.Ab12Cd"
                                                        << "file" << false;
    QTest::newRow("five characters") << metar << ".METAR.rwx.Ab12C"
                                     << "file" << false;
    QTest::newRow("seven characters") << metar << ".METAR.rwx.Ab12Cde"
                                      << "file" << false;
    QTest::newRow("a character mkstemp never uses") << metar << ".METAR.rwx.Ab_2Cd"
                                                    << "file" << false;
    QTest::newRow("no leading dot") << metar << "_METAR.rwx.Ab12Cd"
                                    << "file" << false;
    QTest::newRow("other case") << metar << ".metar.rwx.Ab12Cd"
                                << "file" << false;
    QTest::newRow("more after the name") << metar << ".METAR.rwx.Ab12Cd.bak"
                                         << "file" << false;
    QTest::newRow("folder") << metar << ".METAR.rwx.Ab12Cd"
                            << "folder" << false;
    QTest::newRow("symbolic link") << metar << ".METAR.rwx.Ab12Cd"
                                   << "symlink" << false;
    QTest::newRow("FIFO") << metar << ".METAR.rwx.Ab12Cd"
                          << "fifo" << false;
}

// The next write into a folder removes exactly the temporary files of its
// target that nobody holds, and nothing that only looks like one.
void TestStdFilePort::staleTemporaries() {
    QFETCH(QString, target);
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(bool, removed);

    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const fs::path dir = tmp.path().toStdString();
    const fs::path entry = dir / name.toStdString();
    const fs::path victim = dir / "victim.txt";
    int held = -1;
    if (kind == "file" || kind == "locked") {
        writeFile(entry, "left over\n");
        if (kind == "locked") {
            held = ::open(entry.c_str(), O_RDONLY);
            QVERIFY(held >= 0);
            QCOMPARE(::flock(held, LOCK_EX), 0);
        }
    } else if (kind == "folder") {
        fs::create_directory(entry);
        writeFile(entry / "inside", "keep\n");
    } else if (kind == "symlink") {
        writeFile(victim, "keep\n");
        fs::create_symlink("victim.txt", entry);
    } else if (kind == "fifo") {
        QCOMPARE(::mkfifo(entry.c_str(), 0600), 0);
    }

    nimb::StdFilePort files(dir.string());
    const fs::path out = dir / target.toStdString();
    QCOMPARE(writeAndCommit(files, out, "new\n"), 0);
    if (held >= 0) {
        ::close(held);
    }

    QCOMPARE(fs::exists(fs::symlink_status(entry)), !removed);
    QCOMPARE(readFile(out), std::optional<std::string>("new\n"));
    if (kind == "folder") {
        QCOMPARE(readFile(entry / "inside"), std::optional<std::string>("keep\n"));
    }
    if (kind == "symlink") {
        QCOMPARE(readFile(victim), std::optional<std::string>("keep\n"));
    }
    QStringList expected{target};
    if (!removed) {
        expected << name;
    }
    if (kind == "symlink") {
        expected << "victim.txt";
    }
    expected.sort();
    QCOMPARE(entries(dir), expected);
}

void TestStdFilePort::concurrentWriters_data() {
    QTest::addColumn<bool>("unnamed");

    QTest::newRow("unnamed") << true;
    QTest::newRow("named") << false;
}

// A second writer of the same file, opened while the first is still
// writing, does not take the first one's temporary file away.
void TestStdFilePort::concurrentWriters() {
    QFETCH(bool, unnamed);

    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const fs::path dir = tmp.path().toStdString();
    const fs::path target = dir / "METAR.rwx";
    nimb::StdFilePort files(dir.string());
    files.setUnnamedTemporaries(unnamed);

    int error = -1;
    auto first = files.createTextFile(target.string(), &error);
    QVERIFY(first);
    const std::string firstText = numberedText(2 << 20);
    first->write(firstText);
    auto second = files.createTextFile(target.string(), &error);
    QVERIFY(second);
    second->write("second\n");

    QCOMPARE(first->commit(), 0);
    QVERIFY(readFile(target) == firstText);
    QCOMPARE(second->commit(), 0);
    QCOMPARE(readFile(target), std::optional<std::string>("second\n"));
    first->close();
    second->close();
    QCOMPARE(entries(dir), QStringList{"METAR.rwx"});
}

void TestStdFilePort::inPlace_data() {
    QTest::addColumn<bool>("oldFile");
    QTest::addColumn<int>("oldSize");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("newSize");
    QTest::addColumn<int>("fsizeLimit"); // 0: none
    QTest::addColumn<int>("createError");
    QTest::addColumn<int>("commitError");

    QTest::newRow("shorter text") << true << 100000 << 0666 << 1000 << 0 << 0 << 0;
    QTest::newRow("longer text") << true << 4 << 0666 << (3 << 20) + 7 << 0 << 0 << 0;
    QTest::newRow("empty text") << true << 4 << 0666 << 0 << 0 << 0 << 0;
    QTest::newRow("file-size limit below the new length")
        << true << 4 << 0666 << 8192 << 4096 << 0 << EFBIG;
    QTest::newRow("read-only file") << true << 4 << 0444 << 1000 << 0 << EACCES << 0;
    QTest::newRow("no file") << false << 0 << 0 << 1000 << 0 << EACCES << 0;
}

// In a folder that takes no new file (0555; run as "nobody" when the test
// runs as root) an existing file that may be written is rewritten in place:
// same inode, same permission bits, exactly the new text. A file that may
// not be written, or none at all, is still refused with EACCES; a refused
// commit leaves the old text whole.
void TestStdFilePort::inPlace() {
    QFETCH(bool, oldFile);
    QFETCH(int, oldSize);
    QFETCH(int, mode);
    QFETCH(int, newSize);
    QFETCH(int, fsizeLimit);
    QFETCH(int, createError);
    QFETCH(int, commitError);

    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const fs::path top = tmp.path().toStdString();
    QCOMPARE(::chmod(top.c_str(), 0755), 0); // so that "nobody" may enter
    const fs::path dir = top / "xplane";
    fs::create_directory(dir);
    const fs::path target = dir / "METAR.rwx";
    const std::string oldText(std::size_t(oldSize), 'o');
    struct stat before {};
    if (oldFile) {
        writeFile(target, oldText);
        QCOMPARE(::chmod(target.c_str(), mode_t(mode)), 0);
        QCOMPARE(::stat(target.c_str(), &before), 0);
    }
    QCOMPARE(::chmod(dir.c_str(), 0555), 0);
    const std::string text = numberedText(std::size_t(newSize));
    const ChildOutcome o = runUnprivileged(target, text, rlim_t(fsizeLimit));
    ::chmod(dir.c_str(), 0755);

    if (o.status == ChildOutcome::CannotLeaveRoot) {
        QSKIP("needs the user \"nobody\": running as root, and root cannot become it here");
    }
    if (o.status == ChildOutcome::FolderStillWritable) {
        QSKIP("needs folder permissions that bind: this user may create files in a 0555 folder");
    }
    QCOMPARE(o.status, int(ChildOutcome::Ran));
    QCOMPARE(o.createError, createError);
    const bool written = createError == 0 && commitError == 0;
    if (createError == 0) {
        QCOMPARE(o.writeError, 0);
        QCOMPARE(o.commitError, commitError);
        QCOMPARE(o.inPlace, written ? 1 : 0);
    }
    QCOMPARE(entries(dir), oldFile ? QStringList{"METAR.rwx"} : QStringList{});
    if (oldFile) {
        QVERIFY(readFile(target) == (written ? text : oldText));
        struct stat after {};
        QCOMPARE(::stat(target.c_str(), &after), 0);
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(after.st_mode, before.st_mode);
    }
}

// Two writers that rewrite one file in place at the same moment take turns:
// the file is always the whole text of one of them, never the start of one
// and the rest of the other.
void TestStdFilePort::concurrentInPlaceRewrites() {
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const fs::path top = tmp.path().toStdString();
    QCOMPARE(::chmod(top.c_str(), 0755), 0);
    const fs::path dir = top / "xplane";
    fs::create_directory(dir);
    const fs::path target = dir / "raw_METAR.rwx";
    // Long texts of one length, started together, so that the rewrites
    // overlap; different bytes, so that any mix of the two is seen.
    const std::string first = numberedText(std::size_t(16) << 20);
    std::string second = first;
    for (char& c : second) {
        c = c == '\n' ? c : static_cast<char>(c + 32);
    }
    writeFile(target, "old\n");
    QCOMPARE(::chmod(target.c_str(), 0666), 0);
    QCOMPARE(::chmod(dir.c_str(), 0555), 0);

    // A writer waits while another holds the file: here the test holds it.
    {
        const int held = ::open(target.c_str(), O_RDONLY | O_CLOEXEC);
        QVERIFY(held >= 0);
        QCOMPARE(::flock(held, LOCK_EX), 0);
        int start[2];
        QCOMPARE(::pipe(start), 0);
        const pid_t writer = startRewriter(target, first, 1, start, held);
        ::close(start[1]);
        ::close(start[0]);
        // Until the writer either ends or waits for the lock, which the
        // kernel's list of locks shows.
        int status = 0;
        pid_t ended = 0;
        auto endedOrWaiting = [&] {
            if (ended != writer)
                ended = ::waitpid(writer, &status, WNOHANG);
            return ended == writer || waitsForLock(writer);
        };
        QTRY_VERIFY_WITH_TIMEOUT(endedOrWaiting(), 10000);
        if (ended == writer && WIFEXITED(status) &&
            (WEXITSTATUS(status) == 2 || WEXITSTATUS(status) == 3)) {
            ::close(held);
            ::chmod(dir.c_str(), 0755);
            QSKIP(WEXITSTATUS(status) == 2
                      ? "needs the user \"nobody\": running as root, and root cannot become it here"
                      : "needs folder permissions that bind: this user may create files in a 0555 "
                        "folder");
        }
        const bool waited = ended == 0;
        const std::optional<std::string> during = readFile(target);
        ::close(held);
        const int writerStatus = exitStatusOf(writer);
        QVERIFY2(waited, "the rewrite did not wait for the lock on the file");
        QCOMPARE(during, std::optional<std::string>("old\n"));
        QCOMPARE(writerStatus, 0);
        QVERIFY(readFile(target) == first);
    }

    for (int round = 0; round < 8; ++round) {
        int start[2];
        QCOMPARE(::pipe(start), 0);
        const pid_t a = startRewriter(target, first, 3, start);
        const pid_t b = startRewriter(target, second, 3, start);
        ::close(start[1]); // both go at once
        ::close(start[0]);
        const int statusA = exitStatusOf(a);
        const int statusB = exitStatusOf(b);
        if (statusA == 2 || statusA == 3) {
            ::chmod(dir.c_str(), 0755);
            QSKIP(statusA == 2
                      ? "needs the user \"nobody\": running as root, and root cannot become it here"
                      : "needs folder permissions that bind: this user may create files in a 0555 "
                        "folder");
        }
        QCOMPARE(statusA, 0);
        QCOMPARE(statusB, 0);
        const std::optional<std::string> now = readFile(target);
        QVERIFY(now.has_value());
        QVERIFY2(
            *now == first || *now == second,
            qPrintable(QString("round %1: a torn file of %2 bytes").arg(round).arg(now->size())));
    }
    ::chmod(dir.c_str(), 0755);
}

QTEST_GUILESS_MAIN(TestStdFilePort)
#include "tst_stdfileport.moc"
