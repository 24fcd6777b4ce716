// The one rule of where a line ends: the whole-text form and the form for a
// text in pieces give the same lines for every cut, a torn last line is no
// line in either, and a line over the bound is passed over and reported.
#include "base/lines.h"

#include <QtTest>

#include <string>
#include <vector>

namespace {

constexpr std::size_t kBound = 8;

// What a cutting gave: every line as "offset:text", a line over the bound
// as "offset:overlong", and whether the text ended in a torn line.
struct Cut {
    QStringList lines;
    bool torn = false;
};

QString entry(std::uint64_t at, std::string_view text) {
    return QString::number(at) + ':' + QString::fromLatin1(text.data(), qsizetype(text.size()));
}

// The whole-text form, with the bound applied as a reader does.
Cut whole(std::string_view text) {
    Cut cut;
    const std::string_view torn = nimb::forEachCompleteLine(text, [&](std::string_view line) {
        const auto at = std::uint64_t(line.data() - text.data());
        cut.lines << (line.size() > kBound ? entry(at, "overlong") : entry(at, line));
    });
    cut.torn = !torn.empty();
    return cut;
}

// The piece form, in pieces of `size` bytes.
Cut inPieces(std::string_view text, std::size_t size) {
    Cut cut;
    nimb::LineCutter cutter(kBound);
    for (std::size_t at = 0; at < text.size(); at += size) {
        cutter.feed(
            text.substr(at, size),
            [&](std::string_view line, std::uint64_t offset) { cut.lines << entry(offset, line); },
            [&](std::uint64_t offset) { cut.lines << entry(offset, "overlong"); });
    }
    cut.torn = cutter.finish();
    return cut;
}

// The lines of text the plain way (one find after the other), with the
// bound, for the texts whose lines are too many to list.
QStringList plainLines(const QByteArray& text) {
    QStringList lines;
    for (qsizetype at = 0, lf; (lf = text.indexOf('\n', at)) >= 0; at = lf + 1) {
        const QByteArray line = text.mid(at, lf - at);
        lines << (line.size() > qsizetype(kBound)
                      ? QString::number(at) + ":overlong"
                      : QString::number(at) + ':' + QString::fromLatin1(line));
    }
    return lines;
}

} // namespace

class TestLines : public QObject {
    Q_OBJECT

  private slots:
    void cut_data();
    void cut();
    void stopEarly();
    void completeAndTorn_data();
    void completeAndTorn();
};

void TestLines::cut_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<bool>("torn");

    QTest::newRow("empty") << QByteArray() << QStringList{} << false;
    QTest::newRow("one line") << QByteArray("EDDF\n") << QStringList{"0:EDDF"} << false;
    QTest::newRow("empty lines and CR kept")
        << QByteArray("\n\nab\r\n") << QStringList{"0:", "1:", "2:ab\r"} << false;
    QTest::newRow("last line without a line end is torn")
        << QByteArray("EDDF\nKLAX") << QStringList{"0:EDDF"} << true;
    QTest::newRow("no line end at all") << QByteArray("KLAX 18") << QStringList{} << true;
    QTest::newRow("a blank after the last line end is torn too")
        << QByteArray("EDDF\n ") << QStringList{"0:EDDF"} << true;
    QTest::newRow("line at the bound, one over it")
        << QByteArray("12345678\n123456789\nok\n")
        << QStringList{"0:12345678", "9:overlong", "19:ok"} << false;
    QTest::newRow("a long torn line is torn, not overlong")
        << QByteArray("ok\n") + QByteArray(40, 'x') << QStringList{"0:ok"} << true;
    QTest::newRow("long lines one after the other")
        << QByteArray(20, 'a') + "\n" + QByteArray(9, 'b') + "\nc\n"
        << QStringList{"0:overlong", "21:overlong", "31:c"} << false;

    // Texts of more than one block of 64 bytes, which the search takes a
    // block at a time: line feeds at every place of a block and across
    // blocks, blocks without any, a text that ends inside one.
    QByteArray everyPlace;
    for (int length = 0; length < 130; ++length)
        everyPlace += QByteArray(length % 9, char('a' + length % 26)) + '\n';
    QTest::newRow("lines of every length over many blocks")
        << everyPlace << plainLines(everyPlace) << false;
    const QByteArray feeds(200, '\n');
    QTest::newRow("line feeds only") << feeds << plainLines(feeds) << false;
    const QByteArray longBetween = "a\n" + QByteArray(300, 'x') + "\nb\n" + QByteArray(63, 'y') +
                                   "\n" + QByteArray(64, 'z') + "\nc\n";
    QTest::newRow("long lines between short ones")
        << longBetween << plainLines(longBetween) << false;
    const QByteArray blockAndTorn = QByteArray(63, 'q') + "\n" + QByteArray(70, 'r');
    QTest::newRow("a block's last byte a line feed, then a long torn line")
        << blockAndTorn << plainLines(blockAndTorn) << true;
    const QByteArray cycle =
        QByteArray("2026/12/18 16:50\nEDDF 181650Z 24012KT 9999 Q1012\n\n").repeated(5) +
        "EDDM 1816";
    QTest::newRow("cycle file with a torn last line") << cycle << plainLines(cycle) << true;
}

// Every size of piece, from one byte to the whole text, gives the lines of
// the whole-text form.
void TestLines::cut() {
    QFETCH(QByteArray, text);
    QFETCH(QStringList, lines);
    QFETCH(bool, torn);
    const std::string_view view(text.constData(), std::size_t(text.size()));

    const Cut all = whole(view);
    QCOMPARE(all.lines, lines);
    QCOMPARE(all.torn, torn);
    for (std::size_t size = 1; size <= std::max<std::size_t>(view.size(), 1); ++size) {
        const Cut pieces = inPieces(view, size);
        QVERIFY2(pieces.lines == lines, qPrintable(QStringLiteral("pieces of %1").arg(size)));
        QCOMPARE(pieces.torn, torn);
    }
}

void TestLines::stopEarly() {
    int seen = 0;
    const std::string_view rest = nimb::forEachCompleteLine("a\nb\nc\nd", [&](std::string_view l) {
        ++seen;
        return l != "b";
    });
    QCOMPARE(seen, 2);
    QCOMPARE(QByteArray(rest.data(), qsizetype(rest.size())), QByteArray("c\nd"));
    // A stop in the middle of a block of 64 bytes, and at a line past a
    // block without a line feed.
    const std::string text =
        std::string(70, 'x') + "\n" + "a\nb\nstop\nc\nd\n" + std::string(80, 'y');
    for (const std::string_view at :
         {std::string_view("stop"), std::string_view(text).substr(0, 70)}) {
        std::vector<std::string_view> got;
        const std::string_view after = nimb::forEachCompleteLine(text, [&](std::string_view l) {
            got.push_back(l);
            return l != at;
        });
        QCOMPARE(got.back(), at);
        QCOMPARE(after.data(), got.back().data() + got.back().size() + 1);
        QCOMPARE(after.size(), text.size() - std::size_t(after.data() - text.data()));
    }

    // A cutter used again starts afresh: no offset or piece of the text before.
    nimb::LineCutter cutter(kBound);
    QStringList lines;
    const auto line = [&](std::string_view l, std::uint64_t at) { lines << entry(at, l); };
    const auto overlong = [&](std::uint64_t at) { lines << entry(at, "overlong"); };
    cutter.feed("one\ntw", line, overlong);
    QVERIFY(cutter.finish());
    cutter.feed("o\nthree\n", line, overlong);
    QVERIFY(!cutter.finish());
    QCOMPARE(lines, (QStringList{"0:one", "0:o", "2:three"}));
}

void TestLines::completeAndTorn_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("complete");

    QTest::newRow("ends with a line end") << QByteArray("a\nb\n") << QByteArray("a\nb\n");
    QTest::newRow("torn last line") << QByteArray("a\nb\nEDDF 18") << QByteArray("a\nb\n");
    QTest::newRow("no line end") << QByteArray("EDDF 18") << QByteArray();
    QTest::newRow("empty") << QByteArray() << QByteArray();
}

void TestLines::completeAndTorn() {
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, complete);
    const std::string_view view(text.constData(), std::size_t(text.size()));
    const std::string_view lines = nimb::completeLines(view);
    const std::string_view torn = nimb::tornLine(view);
    QCOMPARE(QByteArray(lines.data(), qsizetype(lines.size())), complete);
    QCOMPARE(QByteArray(lines.data(), qsizetype(lines.size())) +
                 QByteArray(torn.data(), qsizetype(torn.size())),
             text);
}

QTEST_GUILESS_MAIN(TestLines)
#include "tst_lines.moc"
