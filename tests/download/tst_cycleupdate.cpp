// One update against a scripted cycle server on 127.0.0.1: which files are
// fetched at which minute, all at once, the files handed on, what was
// missing, the copies and their conditional requests, damaged copies, a home
// without copies, Cancel; and what the processing makes of the files of an
// update.
#include "download/cycleupdate.h"

#include "base/stdfileport.h"
#include "tests/support/fakedisplay.h"
#include "tests/support/files.h"
#include "tests/support/testservers.h"

#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <sys/stat.h>
#include <unistd.h>

using nimb::CycleFile;
using nimb::CycleUpdate;
using nimb::CycleUpdateResult;

Q_DECLARE_METATYPE(nimb::CycleUpdateResult)

namespace {

QDateTime utc(int day, int hour, int minute) {
    return QDateTime(QDate(2026, 12, day), QTime(hour, minute), QTimeZone::utc());
}

// A cycle file of hour `hour`: its date lines and one report of `station`.
QByteArray cycleFile(int hour, const char* station) {
    const QByteArray hh = QByteArray::number(hour).rightJustified(2, '0');
    return "2026/12/18 " + hh + ":50\n" + station + " 18" + hh + "50Z 27010KT 9999 FEW030 08/02 " +
           "Q1012\n\n";
}

testsrv::CycleServer::File served(const QByteArray& text, const QByteArray& etag) {
    return {text, "Fri, 18 Dec 2026 16:50:02 GMT", etag};
}

QByteArray bytes(std::string_view text) {
    return QByteArray(text.data(), qsizetype(text.size()));
}

// The files of an update as the processing gets them, each on its own.
QByteArrayList partsOf(const CycleUpdateResult& result) {
    QByteArrayList parts;
    for (std::string_view part : result.partTexts())
        parts << bytes(part);
    return parts;
}

// The index of the request for `name` among the server's requests from
// `from` on (the files are asked for at once, in no certain order); -1: none.
qsizetype requestFor(const testsrv::CycleServer& server, const QString& name, qsizetype from) {
    const QStringList asked = server.asked();
    for (qsizetype i = from; i < asked.size(); ++i)
        if (asked[i] == name)
            return i;
    return -1;
}

QStringList sorted(QStringList names) {
    names.sort();
    return names;
}

} // namespace

class TestCycleUpdate : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void filesAt_data();
    void filesAt();
    void threeFiles();
    void extraMissing_data();
    void extraMissing();
    void tornLastLines();
    void currentFails_data();
    void currentFails();
    void currentWithoutReports();
    void limitsOfEveryFile();
    void copies();
    void damagedCopies_data();
    void damagedCopies();
    void noHome();
    void cancel();

  private:
    struct Run {
        std::optional<CycleUpdateResult> result;
        std::optional<QString> failure;
        QStringList started;                         // "17Z.TXT 3/3"
        std::optional<nimb::CycleProgress> progress; // the last
    };
    // One update at `now` against `server`, to its end.
    Run update(testsrv::CycleServer& server, const QDateTime& now, bool currentOnly = false);

    QTemporaryDir cacheDir;
    HTTPSocket socket;
};

void TestCycleUpdate::initTestCase() {
    qRegisterMetaType<nimb::CycleUpdateResult>();
    qputenv("NIMBULATOR_STALL_SECONDS", "1");
}

TestCycleUpdate::Run TestCycleUpdate::update(testsrv::CycleServer& server, const QDateTime& now,
                                             bool currentOnly) {
    Run run;
    CycleUpdate u(&socket);
    u.setClock([now] { return now; });
    u.setCacheFolder(cacheDir.path());
    const QString base = server.baseUrl();
    u.setUrlOf([base](int hour) {
        return base + QStringLiteral("%1Z.TXT").arg(hour, 2, 10, QLatin1Char('0'));
    });
    connect(&u, &CycleUpdate::fileStarted, this, [&](const QString& name, int index, int count) {
        run.started << QStringLiteral("%1 %2/%3").arg(name).arg(index).arg(count);
    });
    connect(&u, &CycleUpdate::progress, this,
            [&](const nimb::CycleProgress& p) { run.progress = p; });
    connect(&u, &CycleUpdate::finished, this, [&](const CycleUpdateResult& r) { run.result = r; });
    connect(&u, &CycleUpdate::failed, this, [&](const QString& reason) { run.failure = reason; });
    u.start(currentOnly);
    [&] { QTRY_VERIFY_WITH_TIMEOUT(run.result || run.failure, 10000); }();
    return run;
}

void TestCycleUpdate::filesAt_data() {
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<bool>("currentOnly");
    QTest::addColumn<QStringList>("files"); // in the order of the transfers
    QTest::newRow("16:10") << utc(18, 16, 10) << false
                           << QStringList{"20261218-16Z.TXT", "20261218-15Z.TXT"};
    QTest::newRow("16:44") << utc(18, 16, 44) << false
                           << QStringList{"20261218-16Z.TXT", "20261218-15Z.TXT"};
    QTest::newRow("16:45") << utc(18, 16, 45) << false
                           << QStringList{"20261218-16Z.TXT", "20261218-15Z.TXT",
                                          "20261218-17Z.TXT"};
    QTest::newRow("00:05, the previous day's 23Z")
        << utc(19, 0, 5) << false << QStringList{"20261219-00Z.TXT", "20261218-23Z.TXT"};
    QTest::newRow("23:50, the next day's 00Z")
        << utc(18, 23, 50) << false
        << QStringList{"20261218-23Z.TXT", "20261218-22Z.TXT", "20261219-00Z.TXT"};
    QTest::newRow("16:55 at UTC+2 is 14:55 UTC")
        << QDateTime(QDate(2026, 12, 18), QTime(16, 55), QTimeZone(2 * 3600)) << false
        << QStringList{"20261218-14Z.TXT", "20261218-13Z.TXT", "20261218-15Z.TXT"};
    QTest::newRow("every report line: the current file alone")
        << utc(18, 16, 55) << true << QStringList{"20261218-16Z.TXT"};
}

void TestCycleUpdate::filesAt() {
    QFETCH(QDateTime, now);
    QFETCH(bool, currentOnly);
    QFETCH(QStringList, files);
    QStringList got;
    for (const CycleFile& f : CycleUpdate::filesAt(now, currentOnly)) {
        got << nimb::CycleCache::fileName(f.slot);
        QVERIFY(got.last().endsWith(f.name));
    }
    QCOMPARE(got, files);
}

void TestCycleUpdate::threeFiles() {
    testsrv::CycleServer server;
    server.serve("15Z.TXT", served(cycleFile(15, "KBOS"), "\"p\""));
    server.serve("16Z.TXT", served(cycleFile(16, "KJFK"), "\"c\""));
    server.serve("17Z.TXT", served(cycleFile(17, "KLAX"), "\"n\""));
    const Run run = update(server, utc(18, 16, 55));
    QVERIFY(run.result);
    QCOMPARE(run.started, (QStringList{"16Z.TXT 1/3", "15Z.TXT 2/3", "17Z.TXT 3/3"}));
    QCOMPARE(sorted(server.asked()), (QStringList{"15Z.TXT", "16Z.TXT", "17Z.TXT"}));
    // the last progress before the result: all three in, their bytes together
    QVERIFY(run.progress);
    QCOMPARE(run.progress->files, (QStringList{"16Z.TXT", "15Z.TXT", "17Z.TXT"}));
    QCOMPARE(run.progress->done, 3);
    const qint64 all =
        cycleFile(15, "KBOS").size() + cycleFile(16, "KJFK").size() + cycleFile(17, "KLAX").size();
    QCOMPARE(run.progress->received, all);
    QCOMPARE(run.progress->total, all);
    QCOMPARE(bytes(run.result->current()), cycleFile(16, "KJFK"));
    QCOMPARE(partsOf(*run.result),
             (QByteArrayList{cycleFile(15, "KBOS"), cycleFile(16, "KJFK"), cycleFile(17, "KLAX")}));
    QVERIFY(run.result->missing.empty());
    QCOMPARE(run.result->startedUtc, utc(18, 16, 55));
    // processed with the current hour's file as the raw copy, on the update's day
    const nimb::ProcessOptions options = nimb::processOptions(*run.result);
    QCOMPARE(QByteArray(options.rawText.data(), qsizetype(options.rawText.size())),
             cycleFile(16, "KJFK"));
    QVERIFY(options.today == std::chrono::year_month_day(std::chrono::year(2026),
                                                         std::chrono::month(12),
                                                         std::chrono::day(18)));
    // judged against the time the update started: the age limit from now
    QVERIFY(options.now ==
            std::chrono::sys_seconds(std::chrono::seconds(utc(18, 16, 55).toSecsSinceEpoch())));
    QVERIFY(options.ageFromNow);

    // with "keep every report line", the current file alone
    const Run one = update(server, utc(18, 16, 56), true);
    QVERIFY(one.result);
    QCOMPARE(one.started, QStringList{"16Z.TXT 1/1"});
    QCOMPARE(partsOf(*one.result), QByteArrayList{cycleFile(16, "KJFK")});
}

void TestCycleUpdate::extraMissing_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("cut");
    QTest::addColumn<QStringList>("missing");
    QTest::addColumn<QByteArrayList>("parts");
    const QByteArray p = cycleFile(15, "KBOS"), c = cycleFile(16, "KJFK"),
                     n = cycleFile(17, "KLAX");
    QTest::newRow("next 404") << "17Z.TXT" << 404 << false
                              << QStringList{"17Z.TXT was not there yet"} << QByteArrayList{p, c};
    QTest::newRow("previous 404") << "15Z.TXT" << 404 << false
                                  << QStringList{"15Z.TXT was not there"} << QByteArrayList{c, n};
    QTest::newRow("previous 500") << "15Z.TXT" << 500 << false
                                  << QStringList{"15Z.TXT could not be downloaded (HTTP 500)"}
                                  << QByteArrayList{c, n};
    QTest::newRow("next cut short")
        << "17Z.TXT" << 200 << true
        << QStringList{"17Z.TXT could not be downloaded (transfer incomplete)"}
        << QByteArrayList{p, c};
}

// A failed extra file fails nothing: the update names it and goes on.
void TestCycleUpdate::extraMissing() {
    QFETCH(QString, name);
    QFETCH(int, status);
    QFETCH(bool, cut);
    QFETCH(QStringList, missing);
    QFETCH(QByteArrayList, parts);
    testsrv::CycleServer server;
    server.serve("15Z.TXT", served(cycleFile(15, "KBOS"), "\"p\""));
    server.serve("16Z.TXT", served(cycleFile(16, "KJFK"), "\"c\""));
    server.serve("17Z.TXT", served(cycleFile(17, "KLAX"), "\"n\""));
    testsrv::CycleServer::File broken = served(cycleFile(17, "XXXX"), "\"b\"");
    broken.status = status;
    broken.cut = cut;
    server.serve(name, broken);
    const Run run = update(server, utc(18, 16, 55));
    QVERIFY(run.result);
    QCOMPARE(server.asked().size(), 3);
    QStringList got;
    for (const std::string& m : run.result->missing)
        got << QString::fromStdString(m);
    QCOMPARE(got, missing);
    QCOMPARE(partsOf(*run.result), parts);
    QCOMPARE(bytes(run.result->current()), cycleFile(16, "KJFK"));
}

// Each file of an update is handed on byte for byte, nothing added between
// them, and the processing cuts each at its own last line end: a torn last
// line of the previous, current or next file is never written, and never
// joins the next file's first line. (A line end added after each file
// would write "EAAA ..." and the torn newer KJFK report.)
void TestCycleUpdate::tornLastLines() {
    const QByteArray p = "2026/12/18 15:20\nKBOS 181520Z 27010KT 9999 FEW030 08/02 Q1012\n\n"
                         "EAAA 181525Z 27010KT 9";
    const QByteArray c = "2026/12/18 16:20\nKJFK 181620Z 27010KT 9999 FEW030 08/02 Q1012\n\n"
                         "KJFK 181640Z 3";
    const QByteArray n = "2026/12/18 16:50\nKLAX 181650Z 27010KT 9999 FEW030 08/02 Q1012\n"
                         "KLAX 18";
    testsrv::CycleServer server;
    server.serve("15Z.TXT", served(p, "\"tp\""));
    server.serve("16Z.TXT", served(c, "\"tc\""));
    server.serve("17Z.TXT", served(n, "\"tn\""));
    cacheDir.remove();
    QVERIFY(QDir().mkpath(cacheDir.path()));
    const Run run = update(server, utc(18, 16, 55));
    QVERIFY(run.result);
    QCOMPARE(run.result->text, p + c + n);
    QCOMPARE(partsOf(*run.result), (QByteArrayList{p, c, n}));

    QTemporaryDir out;
    nimb::StdFilePort files(out.path().toStdString());
    FakeDisplay display;
    display.saveMetar = true;
    display.saveRaw = true;
    const std::vector<std::string_view> parts = run.result->partTexts();
    const nimb::ProcessResult result = nimb::processData(
        parts, display.settings(), display, display, files, nimb::processOptions(*run.result));
    QVERIFY(!result.failed());
    QCOMPARE(testfiles::readFile(out.path().toStdString() + "/METAR.rwx"),
             std::optional<std::string>("KBOS 181520Z 27010KT 9999 FEW030 08/02 Q1012\n"
                                        "KJFK 181620Z 27010KT 9999 FEW030 08/02 Q1012\n"
                                        "KLAX 181650Z 27010KT 9999 FEW030 08/02 Q1012\n"));
    // the raw copy is the current file as it came, torn line and all
    QCOMPARE(testfiles::readFile(out.path().toStdString() + "/raw_METAR.rwx"),
             std::optional<std::string>(c.toStdString()));
}

void TestCycleUpdate::currentFails_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("cut");
    QTest::addColumn<QString>("reason");
    QTest::newRow("404") << 404 << false << "HTTP 404";
    QTest::newRow("503") << 503 << false << "HTTP 503";
    QTest::newRow("cut short") << 200 << true << "transfer incomplete";
}

// The current hour's file decides: when it fails, the update fails at once.
void TestCycleUpdate::currentFails() {
    QFETCH(int, status);
    QFETCH(bool, cut);
    QFETCH(QString, reason);
    testsrv::CycleServer server;
    server.serve("15Z.TXT", served(cycleFile(15, "KBOS"), "\"p\""));
    testsrv::CycleServer::File current = served(cycleFile(16, "KJFK"), "\"c-broken\"");
    current.status = status;
    current.cut = cut;
    server.serve("16Z.TXT", current);
    testsrv::CycleServer::File hanging = served(cycleFile(17, "KLAX"), "\"n\"");
    hanging.hang = true;
    server.serve("17Z.TXT", hanging);
    const Run run = update(server, utc(18, 16, 55));
    QVERIFY(!run.result);
    QCOMPARE(run.failure, reason);
    // the others were asked for at the same time, and are dropped
    QCOMPARE(sorted(server.asked()), (QStringList{"15Z.TXT", "16Z.TXT", "17Z.TXT"}));
    QVERIFY(!socket.isActive());
}

// A current file without a single station report decides the update at
// once: nothing else would be processed, so the others are not waited for.
void TestCycleUpdate::currentWithoutReports() {
    testsrv::CycleServer server;
    server.serve("16Z.TXT", served("2026/12/18 16:50\n\n", "\"c-empty\""));
    testsrv::CycleServer::File hanging = served(cycleFile(15, "KBOS"), "\"p\"");
    hanging.hang = true;
    server.serve("15Z.TXT", hanging);
    server.serve("17Z.TXT", hanging);
    const Run run = update(server, utc(18, 16, 55));
    QVERIFY(run.result);
    QCOMPARE(bytes(run.result->current()), QByteArray("2026/12/18 16:50\n\n"));
    QCOMPARE(partsOf(*run.result), QByteArrayList{"2026/12/18 16:50\n\n"});
    QVERIFY(run.result->missing.empty());
    QVERIFY(!socket.isActive());
}

// The second update of the hour asks with the copies' validators and is
// answered 304: the same text, without the bodies on the wire. A copy of
// yesterday is never asked with: the service reuses the names every day.
// The other files go through clients of the update's own with the limits
// of the client it is given: a body over its limit is refused in each.
void TestCycleUpdate::limitsOfEveryFile() {
    testsrv::CycleServer server;
    server.serve("15Z.TXT", served(cycleFile(15, "KBOS").repeated(40), "\"p-long\""));
    server.serve("16Z.TXT", served(cycleFile(16, "KJFK"), "\"c-short\""));
    const qint64 limit = socket.maxBodyBytes();
    socket.setMaxBodyBytes(1000);
    const Run run = update(server, utc(18, 16, 10));
    socket.setMaxBodyBytes(limit);
    QVERIFY(run.result);
    QCOMPARE(bytes(run.result->current()), cycleFile(16, "KJFK"));
    QCOMPARE(run.result->missing,
             std::vector<std::string>{"15Z.TXT could not be downloaded (response too large)"});
}

void TestCycleUpdate::copies() {
    cacheDir.remove();
    QVERIFY(QDir().mkpath(cacheDir.path()));
    testsrv::CycleServer server;
    // one file with both validators, one with an ETag only, one with a date only
    server.serve("15Z.TXT", {cycleFile(15, "KBOS"), {}, "\"p1\""});
    server.serve("16Z.TXT", served(cycleFile(16, "KJFK"), "\"c1\""));
    server.serve("17Z.TXT", {cycleFile(17, "KLAX"), "Fri, 18 Dec 2026 16:54:00 GMT", {}});
    const Run first = update(server, utc(18, 16, 50));
    QVERIFY(first.result);
    QCOMPARE(first.result->reused, 0);
    for (int i = 0; i < 3; ++i) {
        QVERIFY(server.requestHeader(i, "If-None-Match").isNull());
        QVERIFY(server.requestHeader(i, "If-Modified-Since").isNull());
    }
    const qint64 sentFirst = server.bytesSent();

    const Run second = update(server, utc(18, 16, 55));
    QVERIFY(second.result);
    QCOMPARE(second.result->reused, 3);
    QCOMPARE(partsOf(*second.result), partsOf(*first.result));
    QCOMPARE(bytes(second.result->current()), bytes(first.result->current()));
    const qsizetype c = requestFor(server, "16Z.TXT", 3), p = requestFor(server, "15Z.TXT", 3),
                    n = requestFor(server, "17Z.TXT", 3);
    QCOMPARE(server.requestHeader(c, "If-None-Match"), QByteArray("\"c1\""));
    QCOMPARE(server.requestHeader(c, "If-Modified-Since"),
             QByteArray("Fri, 18 Dec 2026 16:50:02 GMT"));
    QCOMPARE(server.requestHeader(p, "If-None-Match"), QByteArray("\"p1\""));
    QVERIFY(server.requestHeader(p, "If-Modified-Since").isNull());
    QCOMPARE(server.requestHeader(n, "If-Modified-Since"),
             QByteArray("Fri, 18 Dec 2026 16:54:00 GMT"));
    QVERIFY(server.bytesSent() - sentFirst < 400); // three heads, no body
    // nothing of a reused file counts as downloaded
    QCOMPARE(second.progress->received, 0);

    // a changed file comes whole, and its new copy replaces the old
    server.serve("16Z.TXT", served(cycleFile(16, "KJFK") + cycleFile(16, "KEWR"), "\"c2\""));
    const Run changed = update(server, utc(18, 16, 58));
    QVERIFY(changed.result);
    QCOMPARE(changed.result->reused, 2);
    QCOMPARE(bytes(changed.result->current()), cycleFile(16, "KJFK") + cycleFile(16, "KEWR"));
    QCOMPARE(nimb::CycleCache(cacheDir.path()).find(utc(18, 16, 0))->etag, QByteArray("\"c2\""));

    // a file that comes without validators leaves no copy to ask with
    server.serve("15Z.TXT", {cycleFile(15, "KBOS") + cycleFile(15, "KBWI"), {}, {}});
    QVERIFY(update(server, utc(18, 16, 59)).result);
    QVERIFY(!nimb::CycleCache(cacheDir.path()).find(utc(18, 15, 0)));

    // the next day, the same hour: no copy of it
    const qsizetype before = server.requests().size();
    const Run tomorrow = update(server, utc(19, 16, 10));
    QVERIFY(tomorrow.result);
    QCOMPARE(tomorrow.result->reused, 0);
    QCOMPARE(server.requests().size(), before + 2);
    QVERIFY(server.requestHeader(before, "If-None-Match").isNull());
    QVERIFY(server.requestHeader(before + 1, "If-None-Match").isNull());
    // and the folder holds a few copies at most
    QVERIFY(QDir(cacheDir.path()).entryList(QDir::Files | QDir::Hidden).size() <=
            nimb::CycleCache::maxCopies);
}

void TestCycleUpdate::damagedCopies_data() {
    QTest::addColumn<QString>("damage");
    QTest::newRow("cut in half") << "cut";
    QTest::newRow("its text overwritten with garbage") << "garbage";
    QTest::newRow("a FIFO in its place") << "fifo";
    QTest::newRow("a symbolic link to /dev/zero") << "zero";
}

// A copy that is not the text it was written with is never trusted on a
// 304: it is dropped, the file is asked for without validators and comes
// whole. A FIFO does not block the update, and /dev/zero is not read.
void TestCycleUpdate::damagedCopies() {
    QFETCH(QString, damage);
    cacheDir.remove();
    QVERIFY(QDir().mkpath(cacheDir.path()));
    testsrv::CycleServer server;
    const QByteArray text = cycleFile(16, "KJFK") + cycleFile(16, "KEWR") + cycleFile(16, "KLGA");
    server.serve("15Z.TXT", served(cycleFile(15, "KBOS"), "\"p\""));
    server.serve("16Z.TXT", served(text, "\"c\""));
    QVERIFY(update(server, utc(18, 16, 10)).result);
    nimb::CycleCache cache(cacheDir.path());
    QVERIFY(cache.find(utc(18, 16, 0)));

    const QString path = QDir(cacheDir.path()).filePath(nimb::CycleCache::fileName(utc(18, 16, 0)));
    const QByteArray file = testsrv::readFile(path);
    QVERIFY(file.endsWith(text));
    QVERIFY(QFile::remove(path));
    if (damage == "cut") {
        QVERIFY(testsrv::writeFile(path, file.left(file.size() - text.size() / 2)));
    } else if (damage == "garbage") {
        QByteArray garbage = file;
        for (qsizetype i = file.size() - text.size(); i < garbage.size(); ++i)
            garbage[i] = char('A' + i % 26);
        QVERIFY(testsrv::writeFile(path, garbage));
    } else if (damage == "fifo") {
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else {
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
    }
    QVERIFY(!cache.find(utc(18, 16, 0)));

    const qsizetype before = server.requests().size();
    const Run run = update(server, utc(18, 16, 20));
    QVERIFY(run.result);
    QCOMPARE(bytes(run.result->current()), text);
    QCOMPARE(run.result->reused, 1); // the previous hour's copy is whole
    const qsizetype c = requestFor(server, "16Z.TXT", before);
    QVERIFY(c >= 0);
    QVERIFY(server.requestHeader(c, "If-None-Match").isNull());
    QVERIFY(server.requestHeader(c, "If-Modified-Since").isNull());
    // and the text that came is the copy now
    const std::optional<nimb::CycleCache::Copy> again = cache.find(utc(18, 16, 0));
    QVERIFY(again);
    QCOMPARE(again->body, text);
    QFileInfo info(path);
    QVERIFY(info.isFile() && !info.isSymLink());
}

// Without a home folder (HOME unset, XDG_DATA_HOME relative and so ignored)
// no copy is kept anywhere, not under the current folder nor at the root,
// and the first update of the process says so once.
void TestCycleUpdate::noHome() {
    const QByteArray home = qgetenv("HOME"), data = qgetenv("XDG_DATA_HOME");
    QTemporaryDir here;
    const QString atRoot = QStringLiteral("/.local/share/nimbulator");
    const bool wasAtRoot = QFileInfo::exists(atRoot);
    const QString wasIn = QDir::currentPath();
    QVERIFY(QDir::setCurrent(here.path()));
    qunsetenv("HOME");
    qputenv("XDG_DATA_HOME", "relative/data");
    static QStringList said;
    said.clear();
    const QtMessageHandler before = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& text) { said << text; });
    testsrv::CycleServer server;
    server.serve("15Z.TXT", served(cycleFile(15, "KBOS"), "\"p\""));
    server.serve("16Z.TXT", served(cycleFile(16, "KJFK"), "\"c\""));
    std::optional<CycleUpdateResult> first, second;
    {
        CycleUpdate u(&socket); // the program's own folder of copies: none
        const QString base = server.baseUrl();
        u.setUrlOf([base](int hour) {
            return base + QStringLiteral("%1Z.TXT").arg(hour, 2, 10, QLatin1Char('0'));
        });
        u.setClock([] { return utc(18, 16, 10); });
        connect(&u, &CycleUpdate::finished, this,
                [&](const CycleUpdateResult& r) { (first ? second : first) = r; });
        u.start();
        QTRY_VERIFY_WITH_TIMEOUT(first, 10000);
        u.start();
        QTRY_VERIFY_WITH_TIMEOUT(second, 10000);
    }
    qInstallMessageHandler(before);
    QVERIFY(QDir::setCurrent(wasIn));
    qputenv("HOME", home);
    qputenv("XDG_DATA_HOME", data);
    QCOMPARE(said, QStringList{"HOME is not set: no copies of the cycle files are kept, and every "
                               "update downloads them whole."});
    QCOMPARE(second->reused, 0);
    QCOMPARE(server.requests().size(), 4);
    QVERIFY(server.requestHeader(2, "If-None-Match").isNull());
    QVERIFY(server.requestHeader(3, "If-None-Match").isNull());
    QVERIFY(QDir(here.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    QCOMPARE(QFileInfo::exists(atRoot), wasAtRoot);
}

// The files are asked for at once: the next hour's comes while the previous
// hour's still hangs. Cancel then: nothing follows, the transfer ends, and
// no copy is written of what came.
void TestCycleUpdate::cancel() {
    testsrv::CycleServer server;
    server.serve("16Z.TXT", served(cycleFile(16, "KJFK"), "\"c\""));
    server.serve("17Z.TXT", served(cycleFile(17, "KLAX"), "\"n\""));
    testsrv::CycleServer::File hanging = served(cycleFile(15, "KBOS"), "\"p\"");
    hanging.hang = true;
    server.serve("15Z.TXT", hanging);
    QTemporaryDir empty;
    CycleUpdate u(&socket);
    u.setClock([] { return utc(18, 16, 55); });
    u.setCacheFolder(empty.path());
    const QString base = server.baseUrl();
    u.setUrlOf([base](int hour) {
        return base + QStringLiteral("%1Z.TXT").arg(hour, 2, 10, QLatin1Char('0'));
    });
    QSignalSpy finished(&u, &CycleUpdate::finished);
    QSignalSpy failed(&u, &CycleUpdate::failed);
    int done = 0;
    connect(&u, &CycleUpdate::progress, this, [&](const nimb::CycleProgress& p) { done = p.done; });
    u.start();
    QTRY_COMPARE_WITH_TIMEOUT(done, 2, 10000); // 16Z and 17Z came; 15Z hangs
    QCOMPARE(server.requests().size(), 3);
    QVERIFY(u.isActive());
    u.cancel();
    QVERIFY(!u.isActive());
    QVERIFY(!socket.isActive());
    QCoreApplication::processEvents();
    u.waitForCopies();
    QCOMPARE(finished.size(), 0);
    QCOMPARE(failed.size(), 0);
    QCOMPARE(server.requests().size(), 3);
    QVERIFY(QDir(empty.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

QTEST_GUILESS_MAIN(TestCycleUpdate)
#include "tst_cycleupdate.moc"
