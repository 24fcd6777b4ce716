// The read of a whole file in parts side by side: every byte in its place
// whatever the number of parts, a file that ends sooner than asked, and a
// read that fails.
#include "base/fileread.h"

#include <QTemporaryFile>
#include <QtTest>

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

// Bytes that depend on their offset, so that a part in the wrong place or a
// piece read twice does not compare equal.
std::string numbered(std::size_t size) {
    std::string text(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        text[i] = char((i * 131 + i / 65536) % 251);
    return text;
}

} // namespace

class TestFileRead : public QObject {
    Q_OBJECT
  private slots:
    void parts_data();
    void parts();
    void failedRead();
};

void TestFileRead::parts_data() {
    QTest::addColumn<qint64>("fileSize");
    QTest::addColumn<qint64>("asked");
    constexpr qint64 mib = qint64(1) << 20;
    QTest::newRow("empty") << qint64(0) << qint64(0);
    QTest::newRow("one part") << 100 * qint64(1000) << 100 * qint64(1000);
    QTest::newRow("just below two parts") << 4 * mib - 1 << 4 * mib - 1;
    QTest::newRow("two parts, a ragged end") << 4 * mib + 123 << 4 * mib + 123;
    QTest::newRow("four parts") << 9 * mib + 7 << 9 * mib + 7;
    QTest::newRow("more than four parts' worth") << 21 * mib + 5 << 21 * mib + 5;
    // The file ends sooner than asked, as one that shrank while being read:
    // in the first part, and in a later one.
    QTest::newRow("ends in the first part") << 1 * mib << 9 * mib;
    QTest::newRow("ends in a later part") << 7 * mib + 3 << 9 * mib;
}

void TestFileRead::parts() {
    QFETCH(qint64, fileSize);
    QFETCH(qint64, asked);
    const std::string text = numbered(std::size_t(fileSize));
    QTemporaryFile file;
    QVERIFY(file.open());
    QCOMPARE(file.write(text.data(), qint64(text.size())), qint64(text.size()));
    QVERIFY(file.flush());
    const int fd = ::open(QFile::encodeName(file.fileName()).constData(), O_RDONLY);
    QVERIFY(fd >= 0);
    std::string into(std::size_t(asked), '\xAA');
    const std::int64_t got = nimb::readFileStart(fd, into.data(), std::size_t(asked));
    QCOMPARE(got, std::min(fileSize, asked));
    QVERIFY(into.compare(0, std::size_t(got), text, 0, std::size_t(got)) == 0);
    // the descriptor's position stays at the start
    QCOMPARE(::lseek(fd, 0, SEEK_CUR), off_t(0));
    ::close(fd);
}

void TestFileRead::failedRead() {
    // A folder cannot be read: every part fails alike.
    const int fd = ::open("/", O_RDONLY | O_DIRECTORY);
    QVERIFY(fd >= 0);
    std::string into(std::size_t(9) << 20, '\0');
    errno = 0;
    QCOMPARE(nimb::readFileStart(fd, into.data(), into.size()), std::int64_t(-1));
    QCOMPARE(errno, EISDIR);
    ::close(fd);
}

QTEST_GUILESS_MAIN(TestFileRead)
#include "tst_fileread.moc"
