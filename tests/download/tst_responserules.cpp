// The client's rules for a response, without a transfer: what the headers
// say about the body, and when a body read to the connection's end counts
// as complete. The transfers themselves are tst_httpsocket's.
#include "download/responserules.h"

#include <QTest>

using nimb::http::Refusal;

Q_DECLARE_METATYPE(Refusal)

class TestResponseRules : public QObject {
    Q_OBJECT
  private slots:
    void headers_data();
    void headers();
    void bodyWithoutLength_data();
    void bodyWithoutLength();
};

using Lines = QList<QPair<QByteArray, QByteArray>>;

void TestResponseRules::headers_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<Lines>("lines");
    QTest::addColumn<Refusal>("refusal");
    QTest::addColumn<qint64>("length");
    QTest::addColumn<bool>("toTheEnd");

    QTest::newRow("a length") << 200 << Lines{{"Content-Length", "12"}} << Refusal::None
                              << qint64(12) << false;
    QTest::newRow("length 0") << 200 << Lines{{"content-length", "0"}} << Refusal::None << qint64(0)
                              << false;
    QTest::newRow("no length") << 200 << Lines{{"Content-Type", "text/plain"}} << Refusal::None
                               << qint64(-1) << true;
    QTest::newRow("no length, a 206") << 206 << Lines{} << Refusal::None << qint64(-1) << true;
    QTest::newRow("no length, 204 has no body")
        << 204 << Lines{} << Refusal::None << qint64(-1) << false;
    QTest::newRow("no length, 304 has no body")
        << 304 << Lines{{"ETag", "\"a\""}} << Refusal::None << qint64(-1) << false;
    QTest::newRow("no length, a 404 page is not the file")
        << 404 << Lines{} << Refusal::None << qint64(-1) << false;
    QTest::newRow("chunked") << 200 << Lines{{"Transfer-Encoding", "chunked"}} << Refusal::None
                             << qint64(-1) << false;
    QTest::newRow("chunked, a Content-Length beside it plays no part")
        << 200 << Lines{{"Transfer-Encoding", "chunked"}, {"Content-Length", "5, 9"}}
        << Refusal::None << qint64(-1) << false;
    QTest::newRow("an empty Transfer-Encoding")
        << 200 << Lines{{"Transfer-Encoding", ""}, {"Content-Length", "3"}} << Refusal::None
        << qint64(3) << false;
    QTest::newRow("transfer coding identity") << 200 << Lines{{"Transfer-Encoding", "identity"}}
                                              << Refusal::Encoding << qint64(-1) << false;
    QTest::newRow("Content-Encoding identity, identity")
        << 200 << Lines{{"Content-Encoding", "identity, identity"}, {"Content-Length", "3"}}
        << Refusal::None << qint64(3) << false;
    QTest::newRow("Content-Encoding br")
        << 200 << Lines{{"Content-Encoding", "br"}} << Refusal::Encoding << qint64(-1) << false;
    QTest::newRow("an empty Content-Length")
        << 200 << Lines{{"Content-Length", ""}} << Refusal::BadLength << qint64(-1) << false;
    QTest::newRow("a signed length")
        << 200 << Lines{{"Content-Length", "+12"}} << Refusal::BadLength << qint64(-1) << false;
    QTest::newRow("a length past 64 bits")
        << 200 << Lines{{"Content-Length", "99999999999999999999"}} << Refusal::BadLength
        << qint64(-1) << false;
    QTest::newRow("a list with an empty member")
        << 200 << Lines{{"Content-Length", "12,"}} << Refusal::BadLength << qint64(-1) << false;
    QTest::newRow("leading zeros are the same length")
        << 200 << Lines{{"Content-Length", "012"}, {"Content-Length", "12"}} << Refusal::None
        << qint64(12) << false;
    QTest::newRow("the third length differs")
        << 200 << Lines{{"Content-Length", "12, 12"}, {"Content-Length", "13"}}
        << Refusal::ConflictingLength << qint64(-1) << false;
}

void TestResponseRules::headers() {
    QFETCH(int, status);
    QFETCH(Lines, lines);
    QFETCH(Refusal, refusal);
    QFETCH(qint64, length);
    QFETCH(bool, toTheEnd);
    InternetHeaders headers;
    for (const auto& [name, value] : lines)
        headers.append(name, value);
    const nimb::http::Framing f = nimb::http::judgeHeaders(status, headers);
    QCOMPARE(f.refusal, refusal);
    if (refusal == Refusal::None) {
        QCOMPARE(f.length, length);
        QCOMPARE(f.toTheEnd, toTheEnd);
    }
}

// A body read to the connection's end: whole only when it ends at a line end.
void TestResponseRules::bodyWithoutLength_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("complete");
    QTest::newRow("lines ending in LF") << QByteArray("EDDF 190320Z 25008KT\n\n") << true;
    QTest::newRow("lines ending in CR LF") << QByteArray("EDDF 190320Z 25008KT\r\n") << true;
    QTest::newRow("an empty line only") << QByteArray("\n") << true;
    QTest::newRow("cut inside a line")
        << QByteArray("EDDF 190320Z 25008KT\nAB7S 190320Z 000") << false;
    QTest::newRow("cut between CR and LF") << QByteArray("EDDF 190320Z 25008KT\r") << false;
    QTest::newRow("nothing at all") << QByteArray() << false;
}

void TestResponseRules::bodyWithoutLength() {
    QFETCH(QByteArray, body);
    QFETCH(bool, complete);
    nimb::http::Framing toTheEnd;
    toTheEnd.toTheEnd = true;
    QCOMPARE(nimb::http::judgeBody(toTheEnd, body),
             complete ? Refusal::None : Refusal::LengthUnknown);
    // with a length or chunks, curl tells whether the body is whole
    QCOMPARE(nimb::http::judgeBody(nimb::http::Framing{}, body), Refusal::None);
}

QTEST_GUILESS_MAIN(TestResponseRules)
#include "tst_responserules.moc"
