// The --input file in memory: a mapped file cut short or rewritten while it
// is mapped neither crashes the program (SIGBUS) nor replaces an output, and
// what cannot be mapped (a pipe, an empty /proc-style file) is read.
#include "console/inputfile.h"
#include "processing/stdfileport.h"

#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

std::string readFile(const std::string& path) {
    QFile f(QString::fromStdString(path));
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string("<missing>");
}

void writeFile(const std::string& path, const std::string& content) {
    QFile f(QString::fromStdString(path));
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(content.data(), qint64(content.size())), qint64(content.size()));
}

// Several pages of report lines, so that a cut leaves whole pages behind it.
std::string cycleText() {
    std::string text;
    while (text.size() < 5 * 4096 + 100)
        text += "2026/12/18 17:53\nEDDF 181750Z 25008KT CAVOK 18/09 Q1015 NOSIG\n\n";
    return text;
}

} // namespace

class InputFileTest : public QObject {
    Q_OBJECT

private slots:
    void changes_data();
    void changes();
    void notMapped_data();
    void notMapped();
};

void InputFileTest::changes_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("changed");

    QTest::newRow("none") << "none" << false;
    QTest::newRow("cut short under the mapping") << "cut" << true;
    QTest::newRow("emptied") << "empty" << true;
    QTest::newRow("grown") << "grow" << true;
}

// Every byte of the text stays readable (the pages past a cut read as
// zeros), and a stream of the run commits only while the file is unchanged:
// otherwise the old METAR.rwx stays and no temporary file is left.
void InputFileTest::changes() {
    QFETCH(QString, change);
    QFETCH(bool, changed);

    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const std::string dir = tmp.path().toStdString();
    const std::string in = dir + "/12Z.TXT";
    const std::string metar = dir + "/METAR.rwx";
    const std::string text = cycleText();
    writeFile(in, text);
    writeFile(metar, "old\n");

    cli::InputFile input;
    const std::optional<std::string> error = input.open(in);
    QVERIFY2(!error, error ? error->c_str() : "");
    QVERIFY(input.mapped());
    QCOMPARE(std::string(input.text()), text);

    const std::size_t cutAt = 4096 + 10;
    if (change == "cut" || change == "empty")
        QCOMPARE(::truncate(in.c_str(), change == "cut" ? off_t(cutAt) : 0), 0);
    else if (change == "grow")
        writeFile(in, text + text);

    // Touches every page; past a cut, whole pages read as zeros.
    const std::string_view seen = input.text();
    QCOMPARE(seen.size(), text.size());
    std::size_t zeros = 0;
    for (char c : seen)
        zeros += c == '\0';
    if (change == "cut")
        QVERIFY(zeros >= text.size() - 2 * 4096 && zeros <= text.size() - cutAt);
    else if (change == "empty")
        QCOMPARE(zeros, text.size());
    else
        QCOMPARE(zeros, std::size_t(0));
    QCOMPARE(input.changed(), changed);

    nimb::StdFilePort files{std::string()};
    cli::InputGuard guard(files, input);
    int code = -1;
    std::unique_ptr<nimb::OutStream> out = guard.createTextFile(metar, &code);
    QVERIFY(out);
    QCOMPARE(code, 0);
    guard.setTypeCode(*out, "TEXT");
    out->writeLine("EDDF 181750Z 25008KT CAVOK 18/09 Q1015 NOSIG");
    QCOMPARE(out->commit() == 0, !changed);
    out->close();
    QCOMPARE(readFile(metar), changed ? std::string("old\n")
                                      : std::string("EDDF 181750Z 25008KT CAVOK 18/09 Q1015 NOSIG\n"));
    QCOMPARE(QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList({"12Z.TXT", "METAR.rwx"}));
}

void InputFileTest::notMapped_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("content");

    QTest::newRow("pipe") << "fifo" << QByteArray(cycleText().c_str());
    QTest::newRow("empty file") << "empty" << QByteArray();
    QTest::newRow("file of size 0 with content") << "proc" << QByteArray();
}

void InputFileTest::notMapped() {
    QFETCH(QString, kind);
    QFETCH(QByteArray, content);

    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    std::string path = tmp.path().toStdString() + "/in";
    std::thread writer;
    if (kind == "fifo") {
        QCOMPARE(::mkfifo(path.c_str(), 0600), 0);
        writer = std::thread([path, content] {
            const int fd = ::open(path.c_str(), O_WRONLY);
            if (fd >= 0) {
                [[maybe_unused]] const ssize_t n = ::write(fd, content.constData(), std::size_t(content.size()));
                ::close(fd);
            }
        });
    } else if (kind == "empty") {
        writeFile(path, std::string());
    } else {
        path = "/proc/self/status"; // size 0 in stat, text when read
    }

    cli::InputFile input;
    const std::optional<std::string> error = input.open(path);
    if (writer.joinable())
        writer.join();
    QVERIFY2(!error, error ? error->c_str() : "");
    QVERIFY(!input.mapped());
    QVERIFY(!input.changed());
    if (kind == "proc")
        QVERIFY(input.text().starts_with("Name:"));
    else
        QCOMPARE(QByteArray(input.text().data(), qsizetype(input.text().size())), content);
}

QTEST_GUILESS_MAIN(InputFileTest)
#include "tst_inputfile.moc"
