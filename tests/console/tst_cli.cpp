// The console mode, run as the real executable: output files, standard output
// and error, exit status, a loopback cycle server, and the end by a signal.

#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <QTimer>
#include <QUdpSocket>

#include <fcntl.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/appliedline.h"
#include "tests/support/datagrams.h"
#include "tests/support/statusfixture.h"
#include "tests/support/unprivileged.h"
#include "xplane/pluginlog.h"
#include "xplane/pluginstatus.h"

#ifndef NIMB_EXE
#error "NIMB_EXE must name the nimbulator executable"
#endif

namespace {

// A cycle file as the server publishes it: a date stamp before every report,
// an empty line after it.
const QByteArray kCycle = "2005/05/01 11:50\n"
                          "KJFK 011151Z 21012KT 10SM FEW250 19/07 A3002 RMK AO2 SLP166\n"
                          "\n"
                          "2005/05/01 11:50\n"
                          "EDDF 011150Z 25008KT CAVOK 18/09 Q1015 NOSIG\n"
                          "\n"
                          "2005/05/01 11:51\n"
                          "EGLL 011150Z AUTO 24010KT 9999 NCD 17/08 Q1014\n"
                          "\n"
                          "2005/05/01 11:52\n"
                          "LFPG 011200Z 22009KT 9999 SCT040 16/07 Q1016 NOSIG\n"
                          "\n"
                          "2005/05/01 11:53\n"
                          "RJTT 011200Z 18012KT 9999 FEW030 22/14 Q1012\n"
                          "\n";
const QByteArray kAllRows = "KJFK 011151Z 21012KT 10SM FEW250 19/07 A3002 RMK AO2 SLP166\n"
                            "EDDF 011150Z 25008KT CAVOK 18/09 Q1015 NOSIG\n"
                            "EGLL 011150Z AUTO 24010KT 9999 NCD 17/08 Q1014\n"
                            "LFPG 011200Z 22009KT 9999 SCT040 16/07 Q1016 NOSIG\n"
                            "RJTT 011200Z 18012KT 9999 FEW030 22/14 Q1012\n";
const QByteArray kOldMetar = "EDDM 302350Z 06004KT CAVOK 08/02 Q1021 NOSIG\n";
// The program's clock in the tests (NIMBULATOR_UTC_NOW), unless a test sets
// another: a few minutes after kCycle's reports, so that they are the
// weather of now. The server's Serve answers the cycle file of its hour.
const QString kNow = QStringLiteral("2005-05-01T12:10:00Z");
constexpr int kServedHour = 12;

// Runs the event loop until done() holds, asked again whenever the process
// writes, ends or a server of the test hears a request (wakeUp), never on a
// clock of its own; false when ms pass first.
std::function<void()> wakeUp;
bool waitUntil(QProcess& p, const std::function<bool()>& done, int ms) {
    if (done())
        return true;
    QEventLoop loop;
    const auto check = [&] {
        if (done())
            loop.quit();
    };
    const QMetaObject::Connection connections[] = {
        QObject::connect(&p, &QProcess::readyReadStandardOutput, &loop, check),
        QObject::connect(&p, &QProcess::readyReadStandardError, &loop, check),
        QObject::connect(&p, &QProcess::stateChanged, &loop, check),
    };
    wakeUp = check;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    limit.start(ms);
    loop.exec();
    wakeUp = nullptr;
    for (const QMetaObject::Connection& c : connections)
        QObject::disconnect(c);
    return done();
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

// A small HTTP server on 127.0.0.1 that answers every request the same way.
class CycleServer : public QTcpServer {
  public:
    // Stall sends half of the body and keeps the connection open; CutShort
    // sends the same half and closes it; Gzipped labels the body as gzip;
    // Empty answers 200 with no body at all.
    enum Answer { Serve, NotFound, Stall, CutShort, Gzipped, Empty };

    explicit CycleServer(Answer answer) : answer_(answer) {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = nextPendingConnection()) {
                s->setParent(this);
                connect(s, &QTcpSocket::readyRead, s, [this, s] { onRead(s); });
            }
        });
    }

    QString baseUrl() const {
        return QStringLiteral("http://127.0.0.1:%1/cycles/").arg(serverPort());
    }
    QStringList requestLines;
    // Files served as they are, by name ("16Z.TXT"); while there are any,
    // every other file is not there (404).
    QHash<QString, QByteArray> files;

  private:
    void onRead(QTcpSocket* s) {
        QByteArray& buffer = buffers_[s];
        buffer += s->readAll();
        if (!buffer.contains("\r\n\r\n") || s->property("answered").toBool())
            return;
        s->setProperty("answered", true);
        const QString line = QString::fromLatin1(buffer.left(buffer.indexOf("\r\n")));
        requestLines << line;
        if (wakeUp)
            wakeUp();
        const QString name = line.section(' ', 1, 1).section('/', -1);
        // Serve: the cycle file of the program's hour (kServedHour); the
        // other hours' files are not there.
        const bool here = files.isEmpty()
                              ? answer_ != Serve || name == QStringLiteral("%1Z.TXT").arg(
                                                                kServedHour, 2, 10, QChar('0'))
                              : files.contains(name);
        QByteArray head;
        if (!files.isEmpty() && here) {
            const QByteArray body = files.value(name);
            head = "HTTP/1.0 200 OK\r\nETag: \"" + name.toLatin1() +
                   "\"\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
        } else if (answer_ == NotFound || !here) {
            const QByteArray body = "<html><body>Not Found</body></html>";
            head = "HTTP/1.0 404 Not Found\r\nContent-Type: text/html\r\nContent-Length: " +
                   QByteArray::number(body.size()) + "\r\n\r\n" + body;
        } else if (answer_ == Empty) {
            head = "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 0\r\n\r\n";
        } else if (answer_ == Gzipped) {
            const QByteArray body("\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\xff\x03\x00", 12);
            head = "HTTP/1.0 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: 12\r\n\r\n" + body;
        } else {
            head = "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
                   QByteArray::number(kCycle.size()) + "\r\n\r\n";
            head += answer_ == Serve ? kCycle : kCycle.left(kCycle.size() / 2);
        }
        s->write(head);
        if (answer_ != Stall)
            s->disconnectFromHost();
    }

    Answer answer_;
    QHash<QTcpSocket*, QByteArray> buffers_;
};

// Exit status of a child that was to give up root and could not.
constexpr int kCannotLeaveRoot = 125;

struct Result {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// A cycle server of that answer, listening on 127.0.0.1; none for an answer
// below 0, or when it cannot listen.
std::unique_ptr<CycleServer> listening(int answer) {
    if (answer < 0)
        return nullptr;
    auto server = std::make_unique<CycleServer>(CycleServer::Answer(answer));
    return server->listen(QHostAddress::LocalHost) ? std::move(server) : nullptr;
}

} // namespace

class CliTest : public QObject {
    Q_OBJECT

  private slots:
    void init();

    void reportRules_data();
    void reportRules();
    void resultLine_data();
    void resultLine();
    void onceInput_data();
    void onceInput();
    void failedRun_data();
    void failedRun();
    void badCommandLine_data();
    void badCommandLine();
    void helpAndVersion_data();
    void helpAndVersion();
    void download_data();
    void download();
    void cycles_data();
    void cycles();
    void everyEndsOnSignal_data();
    void everyEndsOnSignal();
    void qtOptionsOpenWindow_data();
    void qtOptionsOpenWindow();
    void xplane_data();
    void xplane();
    void waitXPlane_data();
    void waitXPlane();
    void waitXPlaneWithinThePeriod();
    void filterKeepsNothing_data();
    void filterKeepsNothing();
    void decode_data();
    void decode();
    void installPlugin_data();
    void installPlugin();
    void uninstallPlugin_data();
    void uninstallPlugin();
    void xplaneStatus_data();
    void xplaneStatus();
    void writeErrorNamesItsReason();
    void readOnlyFolder_data();
    void readOnlyFolder();
    void librariesLoaded_data();
    void librariesLoaded();
    void windowModuleMissing();
    void windowWithoutDisplay();
    void windowModuleOfAnotherBuild_data();
    void windowModuleOfAnotherBuild();

  private:
    QProcessEnvironment environment(const QString& cycleUrl) const;
    void start(QProcess& p, const QStringList& args, const QString& cycleUrl = QString());
    Result runToEnd(const QStringList& args, const QString& cycleUrl = QString());
    QStringList expand(const QStringList& args) const;
    QStringList entries(const QString& folder) const;
    QString xplane12WithPlugin();
    bool listXPlane12(const QStringList& folders);

    std::unique_ptr<QTemporaryDir> tmp_;
    QString in_, metar_, raw_, config_;
    // Run as "nobody" when the test runs as root (see tests/support/unprivileged.h).
    bool asNobody_ = false;
    // Added to the environment of the runs.
    QStringList extraEnvironment_;
    QString exe_;
};

void CliTest::init() {
    tmp_ = std::make_unique<QTemporaryDir>();
    QVERIFY(tmp_->isValid());
    const QDir d(tmp_->path());
    in_ = d.filePath("12Z.TXT");
    metar_ = d.filePath("xplane");
    raw_ = d.filePath("raw");
    config_ = d.filePath("config");
    QVERIFY(d.mkpath(metar_) && d.mkpath(raw_) && d.mkpath(config_));
    writeFile(in_, kCycle);
    asNobody_ = false;
    extraEnvironment_.clear();
    exe_ = QStringLiteral(NIMB_EXE);
}

// No display, no preferences folder of the user, and a cycle server nobody
// listens on unless a test starts one.
QProcessEnvironment CliTest::environment(const QString& cycleUrl) const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    env.insert("QT_QPA_PLATFORM", "none");
    for (const char* proxy : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"})
        env.remove(proxy);
    env.insert("HOME", config_);
    env.insert("XDG_CONFIG_HOME", config_);
    // the copies of the cycle files
    env.insert("XDG_DATA_HOME", tmp_->path() + "/data");
    env.insert("NIMBULATOR_CYCLE_URL",
               cycleUrl.isEmpty() ? QStringLiteral("http://127.0.0.1:1/cycles/") : cycleUrl);
    env.insert("NIMBULATOR_UTC_NOW", kNow);
    for (const QString& entry : extraEnvironment_)
        env.insert(entry.section('=', 0, 0), entry.section('=', 1));
    return env;
}

QStringList CliTest::expand(const QStringList& args) const {
    QStringList out;
    for (QString a : args) {
        a.replace("{in}", in_).replace("{metar}", metar_).replace("{raw}", raw_);
        a.replace("{tmp}", tmp_->path());
        out << a;
    }
    return out;
}

void CliTest::start(QProcess& p, const QStringList& args, const QString& cycleUrl) {
    p.setProcessEnvironment(environment(cycleUrl));
    p.setWorkingDirectory(metar_);
    if (asNobody_ && ::geteuid() == 0) {
        p.setChildProcessModifier([] {
            if (!unprivileged::becomeNobody())
                ::_exit(kCannotLeaveRoot);
        });
    }
    p.start(exe_, expand(args));
    QVERIFY2(p.waitForStarted(5000), qPrintable(p.errorString()));
}

// The event loop keeps running meanwhile, so a server of the test can answer.
Result CliTest::runToEnd(const QStringList& args, const QString& cycleUrl) {
    QProcess p;
    start(p, args, cycleUrl);
    Result r;
    if (!waitUntil(
            p, [&] { return p.state() == QProcess::NotRunning; }, 20000)) {
        p.kill();
        p.waitForFinished();
        qWarning("nimbulator did not end");
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

QStringList CliTest::entries(const QString& folder) const {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

void CliTest::onceInput_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("stdoutText");
    QTest::addColumn<QByteArray>("metar");
    QTest::addColumn<bool>("rawKept");

    QTest::newRow("every station, into the current folder")
        << QStringList{"--once", "--input", "{in}"} << QByteArray("5 stations out of 5 listed\n")
        << kAllRows << false;
    QTest::newRow("filter, any case, blanks around codes")
        << QStringList{"--once",           "--input",     "{in}",   "--filter",
                       "egll, KJFK,,ZZZZ", "--metar-dir", "{metar}"}
        << QByteArray("2 stations out of 5 listed\n")
        << QByteArray("KJFK 011151Z 21012KT 10SM FEW250 19/07 A3002 RMK AO2 SLP166\n"
                      "EGLL 011150Z AUTO 24010KT 9999 NCD 17/08 Q1014\n")
        << false;
    QTest::newRow("raw copy, quiet")
        << QStringList{"--once",    "--quiet", "--input",     "{in}",
                       "--raw-dir", "{raw}",   "--metar-dir", "{metar}"}
        << QByteArray("5 stations out of 5 listed\n") << kAllRows << true;
}

void CliTest::onceInput() {
    QFETCH(QStringList, args);
    QFETCH(QByteArray, stdoutText);
    QFETCH(QByteArray, metar);
    QFETCH(bool, rawKept);

    writeFile(metar_ + "/METAR.rwx", kOldMetar);
    const Result r = runToEnd(args);
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, stdoutText);
    QCOMPARE(readAll(metar_ + "/METAR.rwx"), metar);
    if (rawKept) {
        QCOMPARE(readAll(raw_ + "/raw_METAR.rwx"), kCycle);
        QVERIFY2(r.err.isEmpty(), r.err.constData());
    }
    QCOMPARE(entries(metar_), QStringList{"METAR.rwx"});
    QCOMPARE(entries(raw_), rawKept ? QStringList{"raw_METAR.rwx"} : QStringList{});
    QCOMPARE(entries(config_), QStringList{});
}

// One newest report per station within --max-age (default 2 hours), or
// every report line with --all-reports; the count is of the report lines.
void CliTest::reportRules_data() {
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArray>("stdoutText");
    QTest::addColumn<QByteArray>("metar");

    QTest::newRow("newest within 2 hours")
        << QStringList{} << QByteArray("2 stations out of 4 listed\n")
        << QByteArray("KJFK 011020Z 20010KT\nEDDF 011150Z 25008KT\n");
    QTest::newRow("--max-age 1") << QStringList{"--max-age", "1"}
                                 << QByteArray("1 station out of 4 listed\n")
                                 << QByteArray("EDDF 011150Z 25008KT\n");
    QTest::newRow("--max-age=6 and a filter")
        << QStringList{"--max-age=6", "--filter", "kjfk"}
        << QByteArray("1 station out of 4 listed\n") << QByteArray("KJFK 011020Z 20010KT\n");
    QTest::newRow("--all-reports")
        << QStringList{"--all-reports"} << QByteArray("4 reports of 2 stations out of 4 listed\n")
        << QByteArray("KJFK 010850Z 21012KT\nEDDF 011150Z 25008KT\nKJFK 011020Z 20010KT\n"
                      "EDDF 011155Z NIL\n");
}

void CliTest::reportRules() {
    QFETCH(QStringList, options);
    QFETCH(QByteArray, stdoutText);
    QFETCH(QByteArray, metar);

    writeFile(in_, "2005/05/01 08:50\nKJFK 010850Z 21012KT\n\n2005/05/01 11:50\n"
                   "EDDF 011150Z 25008KT\n\n2005/05/01 10:20\nKJFK 011020Z 20010KT\n\n"
                   "2005/05/01 11:55\nEDDF 011155Z NIL\n");
    const Result r = runToEnd(
        QStringList{"--once", "--quiet", "--input", "{in}", "--metar-dir", "{metar}"} + options);
    QVERIFY2(r.exitCode == 0, r.err.constData());
    QCOMPARE(r.out, stdoutText);
    QCOMPARE(readAll(metar_ + "/METAR.rwx"), metar);
}

// The line of a run and what follows it, against the clock: the newest
// report's age and date, the codes of the filter that kept nothing, and
// the warning about old reports for the X-Plane of the folder, with
// historical weather on or off; the settings file of X-Plane 12's plugin
// is written before METAR.rwx.
void CliTest::resultLine_data() {
    QTest::addColumn<QString>("now");
    QTest::addColumn<QString>("folder"); // "plain", "xp11", "xp12" (with the plugin)
    QTest::addColumn<QStringList>("flags");
    QTest::addColumn<QString>("line");    // in standard error; empty: no result line at all
    QTest::addColumn<QString>("warning"); // in standard error; empty: none
    const QString updated = "from \"{in}\": 1 station (newest 16:50";
    const QString written = ", oldest 16:50) written to {metar}/METAR.rwx";
    const QString warning12 = "Warning: These reports are %1 old: X-Plane 12's Nimbulator plugin "
                              "will not apply them (add --historical to fly them)";
    QTest::newRow("now") << "2026-12-18T16:55:00Z"
                         << "plain" << QStringList{} << "Updated 16:55 UTC " + updated + written
                         << QString();
    QTest::newRow("2 h 59") << "2026-12-18T19:49:00Z"
                            << "xp12" << QStringList{}
                            << "Updated 19:49 UTC " + updated + ", 2 hours ago" + written
                            << QString();
    QTest::newRow("3 h 01") << "2026-12-18T19:51:00Z"
                            << "xp12" << QStringList{}
                            << "Updated 19:51 UTC " + updated + ", 3 hours ago" + written
                            << warning12.arg("3 hours");
    QTest::newRow("16 days") << "2027-01-03T16:53:00Z"
                             << "xp12" << QStringList{}
                             << "Updated 16:53 UTC " + updated + " on 18 Dec, 16 days ago" + written
                             << warning12.arg("16 days");
    QTest::newRow("16 days, historical weather")
        << "2027-01-03T16:53:00Z"
        << "xp12" << QStringList{"--historical"}
        << "Updated 16:53 UTC " + updated + " on 18 Dec, 16 days ago" + written
        << "Warning: These reports are 16 days old: X-Plane 12's Nimbulator plugin flies them as "
           "historical weather";
    QTest::newRow("16 days, X-Plane 11")
        << "2027-01-03T16:53:00Z"
        << "xp11" << QStringList{} << "16 days ago"
        << "Warning: These reports are 16 days old: X-Plane 10 and 11 read METAR.rwx as it is and "
           "show them as the weather of now";
    QTest::newRow("16 days, another folder")
        << "2027-01-03T16:53:00Z"
        << "plain" << QStringList{} << "16 days ago"
        << "Warning: These reports are 16 days old: X-Plane 10 and 11 read METAR.rwx as it is and "
           "show them as the weather of now; X-Plane 12's Nimbulator plugin will not apply them "
           "(add --historical to fly them)";
    QTest::newRow("16 days, quiet") << "2027-01-03T16:53:00Z"
                                    << "xp12" << QStringList{"--quiet"} << QString() << QString();
    QTest::newRow("a filter that keeps some")
        << "2026-12-18T16:55:00Z"
        << "plain" << QStringList{"--filter", "EDDF,LSZH,EDDH"}
        << "Updated 16:55 UTC " + updated + written +
               "; EDDH sent no report (NIL); LSZH is not in the file"
        << QString();
}

void CliTest::resultLine() {
    QFETCH(QString, now);
    QFETCH(QString, folder);
    QFETCH(QStringList, flags);
    QFETCH(QString, line);
    QFETCH(QString, warning);
    writeFile(in_, "2026/12/18 16:50\nEDDF 181650Z 24012KT 9999 FEW030 05/01 Q1012\n\n"
                   "2026/12/18 16:50\nEDDH 181650Z NIL\n");
    const QDir t(tmp_->path());
    QString metar = metar_;
    if (folder == "xp12") {
        metar = xplane12WithPlugin();
    } else if (folder == "xp11") {
        metar = t.filePath("xp11");
        QVERIFY(t.mkpath("xp11/Resources") && QDir(config_).mkpath(".x-plane"));
        writeFile(config_ + "/.x-plane/x-plane_install_11.txt", (metar + "\n").toUtf8());
    }
    extraEnvironment_ << "NIMBULATOR_UTC_NOW=" + now;
    const Result r =
        runToEnd(QStringList{"--once", "--input", "{in}", "--metar-dir", metar} + flags);
    QVERIFY2(r.exitCode == 0, r.err.constData());
    QCOMPARE(r.out.startsWith("1 station out of 2 listed\n"), true);
    const auto expanded = [&](QString text) {
        return text.replace("{in}", in_).replace("{metar}", metar).toUtf8();
    };
    if (line.isEmpty())
        QVERIFY2(!r.err.contains("Updated"), r.err.constData());
    else
        QVERIFY2(r.err.contains(expanded(line)), r.err.constData());
    if (warning.isEmpty())
        QVERIFY2(!r.err.contains("old:"), r.err.constData());
    else
        QVERIFY2(r.err.contains(expanded(warning) + '\n'), r.err.constData());
    // The plugin's settings, written for X-Plane 12 before METAR.rwx.
    const QByteArray settings = readAll(metar + "/Output/preferences/Nimbulator.prf");
    if (folder == "xp12")
        QCOMPARE(settings, QByteArray("Nimbulator plugin settings 1\nhistorical ") +
                               (flags.contains("--historical") ? "1" : "0") + "\n");
    else
        QVERIFY(settings.isEmpty());
}

void CliTest::failedRun_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");

    QTest::newRow("missing input")
        << QStringList{"--once", "--input", "{tmp}/none.txt"} << "Cannot read input file";
    QTest::newRow("input is a folder")
        << QStringList{"--once", "--input", "{raw}"} << "it is a folder";
    QTest::newRow("input over 1 GiB")
        << QStringList{"--once", "--input", "{tmp}/huge.txt"} << "larger than 1 GiB";
    if (::geteuid() != 0)
        QTest::newRow("input not readable")
            << QStringList{"--once", "--input", "{tmp}/locked.txt"} << "Permission denied";
    QTest::newRow("METAR folder missing")
        << QStringList{"--once", "--input", "{in}", "--metar-dir", "{tmp}/gone"}
        << "Cannot write METAR.rwx into";
    QTest::newRow("METAR folder under a file")
        << QStringList{"--once", "--input", "{in}", "--metar-dir", "{in}/sub"} << "Not a directory";
    QTest::newRow("METAR folder is a file")
        << QStringList{"--once", "--input", "{in}", "--metar-dir", "{in}"} << "not a folder";
    QTest::newRow("raw folder missing")
        << QStringList{"--once", "--input", "{in}", "--raw-dir", "{tmp}/gone"}
        << "Cannot write raw_METAR.rwx into";
    QTest::newRow("every, METAR folder missing")
        << QStringList{"--every", "5", "--input", "{in}", "--metar-dir", "{tmp}/gone"}
        << "Cannot write METAR.rwx into";
    QTest::newRow("input without station reports")
        << QStringList{"--once", "--input", "{tmp}/readme.txt", "--raw-dir", "{raw}"}
        << "/readme.txt holds no station reports; METAR.rwx was left as it was.";
    QTest::newRow("empty input") << QStringList{"--once", "--input", "{tmp}/empty.txt"}
                                 << "/empty.txt holds no station reports";
}

// Nothing is written anywhere: not in the folders of the run, not next to the
// executable, and the old METAR.rwx stays.
void CliTest::failedRun() {
    QFETCH(QStringList, args);
    QFETCH(QString, message);

    QFile huge(tmp_->path() + "/huge.txt");
    QVERIFY(huge.open(QIODevice::WriteOnly));
    QVERIFY(huge.resize((qint64(1) << 30) + 1)); // sparse
    huge.close();
    writeFile(tmp_->path() + "/locked.txt", kCycle);
    writeFile(tmp_->path() + "/readme.txt",
              "# Cycle files\n\nOne file for every hour of the day.\n");
    writeFile(tmp_->path() + "/empty.txt", QByteArray());
    QFile::setPermissions(tmp_->path() + "/locked.txt", QFileDevice::Permissions());

    writeFile(metar_ + "/METAR.rwx", kOldMetar);
    const QString besideExe = QFileInfo(QStringLiteral(NIMB_EXE)).dir().filePath("METAR.rwx");
    const bool wasBesideExe = QFile::exists(besideExe);

    const Result r = runToEnd(args);
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains(message.toUtf8()), r.err.constData());
    QCOMPARE(r.out, QByteArray());
    QCOMPARE(readAll(metar_ + "/METAR.rwx"), kOldMetar);
    QCOMPARE(entries(metar_), QStringList{"METAR.rwx"});
    QCOMPARE(entries(raw_), QStringList{});
    QCOMPARE(QFile::exists(besideExe), wasBesideExe);
}

void CliTest::badCommandLine_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");

    QTest::newRow("every 0") << QStringList{"--every", "0"} << "from 1 to 240";
    QTest::newRow("every 241") << QStringList{"--every", "241"} << "from 1 to 240";
    QTest::newRow("every x") << QStringList{"--every", "x", "--input", "{in}"} << "from 1 to 240";
    QTest::newRow("every -5") << QStringList{"--every", "-5"} << "from 1 to 240";
    QTest::newRow("every without value") << QStringList{"--every"} << "needs a value";
    QTest::newRow("max-age 0") << QStringList{"--once", "--input", "{in}", "--max-age", "0"}
                               << "--max-age needs a whole number of hours from 1 to 6, not '0'";
    QTest::newRow("max-age 7") << QStringList{"--once", "--input", "{in}", "--max-age=7"}
                               << "--max-age needs a whole number of hours from 1 to 6, not '7'";
    QTest::newRow("max-age x") << QStringList{"--once", "--input", "{in}", "--max-age", "x"}
                               << "--max-age needs a whole number of hours from 1 to 6, not 'x'";
    QTest::newRow("max-age without value")
        << QStringList{"--once", "--input", "{in}", "--max-age"} << "--max-age needs a value";
    QTest::newRow("max-age and all-reports")
        << QStringList{"--once", "--input", "{in}", "--max-age", "3", "--all-reports"}
        << "--max-age and --all-reports cannot be combined";
    QTest::newRow("unknown option") << QStringList{"--once", "--input", "{in}", "--bogus"}
                                    << "nimbulator: unknown option --bogus\n";
    QTest::newRow("single dash") << QStringList{"--once", "--input", "{in}", "-x"}
                                 << "nimbulator: unknown option -x\n";
    // Alone, it once opened the window (or said that none could be opened).
    QTest::newRow("a misspelt option alone")
        << QStringList{"--evry", "60"}
        << "nimbulator: unknown option --evry (did you mean --every?)\n";
    QTest::newRow("an option that is not ours")
        << QStringList{"--not-ours", "-platform", "offscreen"} << "unknown option --not-ours";
    QTest::newRow("an argument alone") << QStringList{"12Z.TXT"} << "unexpected argument '12Z.TXT'";
    QTest::newRow("Qt's option in the console mode")
        << QStringList{"--once", "--input", "{in}", "-style", "Fusion"}
        << "nimbulator: -style is one of Qt's options of the window, which the console mode does "
           "not open\n";
    QTest::newRow("Qt's option without its value")
        << QStringList{"-platform"}
        << "nimbulator: Qt's option -platform of the window needs a value\n";
    QTest::newRow("option twice") << QStringList{"--once", "--input", "{in}", "--input", "{in}"}
                                  << "given twice";
    QTest::newRow("reload twice") << QStringList{"--once", "--reload-xplane", "--reload-xplane=h:1"}
                                  << "given twice";
    QTest::newRow("once and every")
        << QStringList{"--once", "--every", "5"} << "cannot be combined";
    QTest::newRow("no mode") << QStringList{"--input", "{in}"} << "--once or --every";
    QTest::newRow("stray argument") << QStringList{"--once", "{in}"} << "unexpected argument";
    QTest::newRow("empty folder") << QStringList{"--once", "--metar-dir", ""} << "non-empty";
    QTest::newRow("flag with value") << QStringList{"--once=yes"} << "takes no value";
    QTest::newRow("empty filter") << QStringList{"--once", "--input={in}", "--filter="}
                                  << "--filter needs at least one ICAO code";
    QTest::newRow("filter of commas")
        << QStringList{"--once", "--input", "{in}", "--filter", " , ,"}
        << "--filter needs at least one ICAO code";
    QTest::newRow("empty X-Plane address")
        << QStringList{"--once", "--input", "{in}", "--reload-xplane="}
        << "--reload-xplane= needs HOST:PORT";
    QTest::newRow("two files to decode")
        << QStringList{"--decode", "{in}", "{in}"} << "unexpected argument";
    QTest::newRow("decode and once") << QStringList{"--decode", "--once"} << "cannot be combined";
    QTest::newRow("empty plugin folder")
        << QStringList{"--install-xplane-plugin="} << "--install-xplane-plugin= needs a FOLDER";
    QTest::newRow("plugin and find")
        << QStringList{"--install-xplane-plugin", "--find-xplane"} << "cannot be combined";
    QTest::newRow("empty folder to remove from")
        << QStringList{"--uninstall-xplane-plugin="} << "--uninstall-xplane-plugin= needs a FOLDER";
    QTest::newRow("install and uninstall")
        << QStringList{"--install-xplane-plugin", "--uninstall-xplane-plugin=/x"}
        << "--install-xplane-plugin and --uninstall-xplane-plugin cannot be combined";
    QTest::newRow("uninstall twice")
        << QStringList{"--uninstall-xplane-plugin", "--uninstall-xplane-plugin=/x"}
        << "option --uninstall-xplane-plugin given twice";
    QTest::newRow("empty folder of the status")
        << QStringList{"--xplane-status="} << "--xplane-status= needs a FOLDER";
    QTest::newRow("status and find") << QStringList{"--xplane-status", "--find-xplane"}
                                     << "--xplane-status and --find-xplane cannot be combined";
    QTest::newRow("wait 0 seconds")
        << QStringList{"--once", "--input", "{in}", "--wait-xplane=0"}
        << "--wait-xplane needs a whole number of seconds from 1 to 3600, not '0'";
    QTest::newRow("wait 3601 seconds")
        << QStringList{"--once", "--wait-xplane=3601"} << "from 1 to 3600, not '3601'";
    QTest::newRow("wait for words")
        << QStringList{"--once", "--wait-xplane=soon"} << "from 1 to 3600, not 'soon'";
    QTest::newRow("wait for nothing after '='")
        << QStringList{"--once", "--wait-xplane="} << "from 1 to 3600, not ''";
    QTest::newRow("wait twice") << QStringList{"--every", "5", "--wait-xplane", "--wait-xplane=9"}
                                << "option --wait-xplane given twice";
}

void CliTest::badCommandLine() {
    QFETCH(QStringList, args);
    QFETCH(QString, message);

    const Result r = runToEnd(args);
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(r.err.contains(message.toUtf8()), r.err.constData());
    QVERIFY2(r.err.contains("usage: nimbulator"), r.err.constData());
    QCOMPARE(r.out, QByteArray());
    QCOMPARE(entries(metar_), QStringList{});
}

void CliTest::helpAndVersion_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("pattern");

    QTest::newRow("version") << QStringList{"--version"} << "^Nimbulator 1\\.0\\n$";
    QTest::newRow("help") << QStringList{"--help"} << "--every MINUTES";
    QTest::newRow("help wins") << QStringList{"--once", "-h"} << "--metar-dir DIR";
    QTest::newRow("usage of the removal")
        << QStringList{"--help"}
        << "\\n       nimbulator --uninstall-xplane-plugin\\[=FOLDER\\]\\n";
    QTest::newRow("what the removal does")
        << QStringList{"--help"}
        << "\\n  --uninstall-xplane-plugin\\[=FOLDER\\]\\n +remove the plugin from FOLDER";
}

void CliTest::helpAndVersion() {
    QFETCH(QStringList, args);
    QFETCH(QString, pattern);

    const Result r = runToEnd(args);
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(QRegularExpression(pattern).match(QString::fromUtf8(r.out)).hasMatch(),
             r.out.constData());
    QCOMPARE(entries(metar_), QStringList{});
}

void CliTest::download_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("stdoutText");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QByteArray>("metar");

    QTest::newRow("cycle file") << int(CycleServer::Serve) << 0
                                << QByteArray("5 stations out of 5 listed\n") << QString()
                                << kAllRows;
    QTest::newRow("404") << int(CycleServer::NotFound) << 1 << QByteArray()
                         << "Download failed: HTTP 404" << kOldMetar;
    QTest::newRow("body cut short")
        << int(CycleServer::CutShort) << 1 << QByteArray() << "Download failed: " << kOldMetar;
    QTest::newRow("gzip body") << int(CycleServer::Gzipped) << 1 << QByteArray()
                               << "Download failed: unexpected content encoding" << kOldMetar;
    QTest::newRow("nobody listening")
        << -1 << 1 << QByteArray() << "Download failed: " << kOldMetar;
    QTest::newRow("200 with an empty body")
        << int(CycleServer::Empty) << 1 << QByteArray()
        << "The downloaded text holds no station reports; METAR.rwx was left as it was."
        << kOldMetar;
}

void CliTest::download() {
    QFETCH(int, answer);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, stdoutText);
    QFETCH(QString, message);
    QFETCH(QByteArray, metar);

    CycleServer server(answer < 0 ? CycleServer::Serve : CycleServer::Answer(answer));
    QVERIFY(server.listen(QHostAddress::LocalHost));
    QString url = server.baseUrl();
    if (answer < 0)
        server.close();

    writeFile(metar_ + "/METAR.rwx", kOldMetar);
    const Result r = runToEnd({"--once", "--raw-dir", "{raw}"}, url);

    QCOMPARE(r.exitCode, exitCode);
    QCOMPARE(r.out, stdoutText);
    if (!message.isEmpty())
        QVERIFY2(r.err.contains(message.toUtf8()), r.err.constData());
    QCOMPARE(readAll(metar_ + "/METAR.rwx"), metar);
    QCOMPARE(entries(metar_), QStringList{"METAR.rwx"});
    QCOMPARE(entries(raw_), exitCode == 0 ? QStringList{"raw_METAR.rwx"} : QStringList{});
    if (exitCode == 0)
        QCOMPARE(readAll(raw_ + "/raw_METAR.rwx"), kCycle);
    if (answer >= 0) {
        // the current hour's file, with the previous (and from minute 45 the
        // next) hour's at the same time; when the current one fails, the
        // others may not have been asked for yet
        QVERIFY(exitCode == 0 ? server.requestLines.size() >= 2 : server.requestLines.size() >= 1);
        QVERIFY2(
            server.requestLines.contains(
                QStringLiteral("GET /cycles/%1Z.TXT HTTP/1.0").arg(kServedHour, 2, 10, QChar('0'))),
            qPrintable(server.requestLines.join(QLatin1Char('\n'))));
    }
}

namespace {

// The cycle files of 18 December 2026 around 16:55 UTC: 15Z.TXT holds the
// reports of 14:45 to 15:44, 16Z.TXT those of 15:45 to 16:44, and 17Z.TXT
// from 16:45 on.
const QByteArray kPrevious = "2026/12/18 15:10\nKBOS 181510Z 27010KT 9999 FEW030 08/02 Q1012\n\n";
const QByteArray kCurrent = "2026/12/18 16:20\n"
                            "KJFK 181620Z 21012KT 10SM FEW250 19/07 A3002 RMK AO2 SLP166\n"
                            "\n"
                            "2026/12/18 16:20\n"
                            "EDDF 181620Z 25008KT CAVOK 18/09 Q1015 NOSIG\n"
                            "\n"
                            "2026/12/18 16:21\n"
                            "EGLL 181620Z AUTO 24010KT 9999 NCD 17/08 Q1014\n"
                            "\n"
                            "2026/12/18 16:30\n"
                            "LFPG 181630Z 22009KT 9999 SCT040 16/07 Q1016 NOSIG\n"
                            "\n"
                            "2026/12/18 16:30\n"
                            "RJTT 181630Z 18012KT 9999 FEW030 22/14 Q1012\n"
                            "\n";
const QByteArray kNext = "2026/12/18 16:50\nKLAX 181650Z 00000KT 10SM CLR 15/05 A2990\n\n";

} // namespace

void CliTest::cycles_data() {
    QTest::addColumn<QString>("now");
    QTest::addColumn<QStringList>("served");   // "previous", "current", "next"
    QTest::addColumn<QByteArrayList>("texts"); // previous, current, next
    QTest::addColumn<QStringList>("flags");
    QTest::addColumn<QStringList>("asked");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("stdoutText");
    QTest::addColumn<QString>("line"); // %1: the METAR folder; empty: none
    const QStringList all{"previous", "current", "next"};
    const QStringList inOrder{"current", "previous", "next"};
    const QByteArrayList files{kPrevious, kCurrent, kNext};
    QTest::newRow("16:55, three files")
        << "2026-12-18T16:55:00Z" << all << files << QStringList{} << inOrder << 0
        << QByteArray("7 stations out of 7 listed\n")
        << "Updated 16:55 UTC: 7 stations (newest 16:50, oldest 15:10) written to %1/METAR.rwx";
    QTest::newRow("16:55, the next not there yet")
        << "2026-12-18T16:55:00Z" << all.mid(0, 2) << files << QStringList{} << inOrder << 0
        << QByteArray("6 stations out of 6 listed\n")
        << "Updated 16:55 UTC: 6 stations (newest 16:30, oldest 15:10) written to %1/METAR.rwx; "
           "17Z.TXT was not there yet";
    QTest::newRow("16:40, two files")
        << "2026-12-18T16:40:00Z" << all << files << QStringList{} << inOrder.mid(0, 2) << 0
        << QByteArray("6 stations out of 6 listed\n")
        << "Updated 16:40 UTC: 6 stations (newest 16:30, oldest 15:10) written to %1/METAR.rwx";
    QTest::newRow("quiet: the count alone")
        << "2026-12-18T16:55:00Z" << all << files << QStringList{"--quiet"} << inOrder << 0
        << QByteArray("7 stations out of 7 listed\n") << QString();
    QTest::newRow("every report line: the current file alone")
        << "2026-12-18T16:55:00Z" << all << files << QStringList{"--all-reports"}
        << inOrder.mid(0, 1) << 0 << QByteArray("5 stations out of 5 listed\n")
        << "Updated 16:55 UTC: 5 stations (newest 16:30, oldest 16:20) written to %1/METAR.rwx";
    // The clock: the age limit counts from now, and nothing after now is written.
    QTest::newRow("a stuck server: the same files a day later")
        << "2026-12-19T16:55:00Z" << all << files << QStringList{} << inOrder << 1 << QByteArray()
        << "The downloaded text holds no report of the last 2 hours (its newest is of 16:50 on 18 "
           "Dec, 1 day old); METAR.rwx was left as it was.";
    QTest::newRow("the newest two hours and more old")
        << "2026-12-18T18:55:00Z" << all << files << QStringList{"--max-age", "4"} << inOrder << 0
        << QByteArray("7 stations out of 7 listed\n")
        << "Updated 18:55 UTC: 7 stations (newest 16:50, 2 hours ago, oldest 15:10) written to "
           "%1/METAR.rwx";
    QTest::newRow("a report dated after now")
        << "2026-12-18T16:55:00Z" << all
        << QByteArrayList{kPrevious, kCurrent + "EBAD 181820Z 27010KT 9999 Q1012\n", kNext}
        << QStringList{} << inOrder << 0 << QByteArray("7 stations out of 8 listed\n")
        << "Updated 16:55 UTC: 7 stations (newest 16:50, oldest 15:10) written to %1/METAR.rwx; 1 "
           "report dated after now was not written (EBAD)";
    // Each file on its own: a torn last line is never written, a byte-order
    // mark costs no report, and the previous file's date line is not the
    // next one's.
    QTest::newRow("torn last lines, a byte-order mark")
        << "2026-12-18T16:55:00Z" << all
        << QByteArrayList{kPrevious + "EAAA 181525Z 27010KT 9", kCurrent + "KJFK 181645Z 3",
                          "\xEF\xBB\xBF" + kNext}
        << QStringList{} << inOrder << 0 << QByteArray("7 stations out of 7 listed\n")
        << "Updated 16:55 UTC: 7 stations (newest 16:50, oldest 15:10) written to %1/METAR.rwx";
    QTest::newRow("New Year: the previous file's date line stays in it")
        << "2027-01-01T00:10:00Z" << all.mid(0, 2)
        << QByteArrayList{"2026/12/31 23:40\nKBOS 312340Z 27010KT 9999 Q1012\n\n",
                          "KJFK 010005Z 21012KT 10SM A3002\nEDDF 312350Z 25008KT CAVOK Q1015\n"}
        << QStringList{} << inOrder.mid(0, 2) << 0 << QByteArray("3 stations out of 3 listed\n")
        << "Updated 00:10 UTC: 3 stations (newest 00:05, oldest 23:40 on 31 Dec) written to "
           "%1/METAR.rwx";
}

// --once fetches the files that hold the newest reports: the current
// hour's, the previous and from minute 45 the next; raw_METAR.rwx stays
// the current hour's file.
void CliTest::cycles() {
    QFETCH(QString, now);
    QFETCH(QStringList, served);
    QFETCH(QByteArrayList, texts);
    QFETCH(QStringList, flags);
    QFETCH(QStringList, asked);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, stdoutText);
    QFETCH(QString, line);
    CycleServer server(CycleServer::Serve);
    // The files by their role, named for the hour of now.
    const int hour = QDateTime::fromString(now, Qt::ISODate).toUTC().time().hour();
    const auto nameOf = [hour](const QString& role) {
        const int h = (hour + (role == "previous" ? 23 : role == "next" ? 1 : 0)) % 24;
        return QStringLiteral("%1Z.TXT").arg(h, 2, 10, QChar('0'));
    };
    const QStringList roles{"previous", "current", "next"};
    for (const QString& role : served)
        server.files.insert(nameOf(role), texts.value(roles.indexOf(role)));
    QVERIFY(server.listen(QHostAddress::LocalHost));
    writeFile(metar_ + "/METAR.rwx", kOldMetar);
    extraEnvironment_ << "NIMBULATOR_UTC_NOW=" + now;
    const QStringList args = QStringList{"--once", "--raw-dir", "{raw}"} + flags;
    const Result r = runToEnd(args, server.baseUrl());
    QVERIFY2(r.exitCode == exitCode, r.err.constData());
    QCOMPARE(r.out, stdoutText);
    QStringList names, askedNames;
    for (const QString& request : server.requestLines)
        names << request.section(' ', 1, 1).section('/', -1);
    for (const QString& role : asked)
        askedNames << nameOf(role);
    QCOMPARE(names, askedNames);
    QCOMPARE(readAll(raw_ + "/raw_METAR.rwx"), texts.value(1));
    // The copies of the files that came are whole when the process has ended.
    const QDate day = QDateTime::fromString(now, Qt::ISODate).toUTC().date();
    for (const QString& role : asked) {
        if (!served.contains(role))
            continue;
        const int h = (hour + (role == "previous" ? 23 : role == "next" ? 1 : 0)) % 24;
        const QDate of = role == "previous" && h == 23 ? day.addDays(-1) : day;
        const QString copy = QStringLiteral("%1/data/nimbulator/cycles/%2-%3Z.TXT")
                                 .arg(tmp_->path(), of.toString(QStringLiteral("yyyyMMdd")))
                                 .arg(h, 2, 10, QChar('0'));
        const QByteArray kept = readAll(copy);
        QVERIFY2(kept.startsWith("Nimbulator cycle copy") &&
                     kept.endsWith("\n\n" + texts.value(roles.indexOf(role))),
                 qPrintable(copy));
    }
    const QByteArray metar = readAll(metar_ + "/METAR.rwx");
    if (exitCode != 0) {
        QCOMPARE(metar, kOldMetar);
        QVERIFY2(r.err.contains((line + '\n').toUtf8()), r.err.constData());
        return;
    }
    // Only complete reports of now, each file read on its own.
    QVERIFY2(!metar.contains("EAAA") && !metar.contains("181645Z") && !metar.contains("EBAD") &&
                 !metar.contains("\xEF\xBB\xBF"),
             metar.constData());
    QCOMPARE(metar.startsWith("KBOS "), asked.contains("previous"));
    QCOMPARE(metar.contains("\nKLAX 181650Z 00000KT 10SM CLR 15/05 A2990\n"),
             served.contains("next") && asked.size() == 3);
    if (line.isEmpty())
        QVERIFY2(!r.err.contains("Updated"), r.err.constData());
    else
        QVERIFY2(r.err.contains((line.arg(metar_) + '\n').toUtf8()), r.err.constData());
}

void CliTest::everyEndsOnSignal_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("answer"); // -1: no server
    QTest::addColumn<int>("sig");
    QTest::addColumn<QString>("runLine"); // the line of the first run, after its UTC time
    QTest::addColumn<QByteArray>("metar");

    QTest::newRow("local file, SIGTERM")
        << QStringList{"--every", "1", "--input", "{in}", "--quiet"} << -1 << int(SIGTERM)
        << "5 stations out of 5 listed" << kAllRows;
    QTest::newRow("download, SIGINT")
        << QStringList{"--every", "1", "--quiet"} << int(CycleServer::Serve) << int(SIGINT)
        << "5 stations out of 5 listed" << kAllRows;
    QTest::newRow("404 goes on, SIGTERM")
        << QStringList{"--every", "1"} << int(CycleServer::NotFound) << int(SIGTERM)
        << "Download failed: HTTP 404" << kOldMetar;
    QTest::newRow("filter that keeps nothing goes on, SIGTERM")
        << QStringList{"--every", "1", "--input", "{in}", "--filter", "ZZZZ"} << -1 << int(SIGTERM)
        << "ZZZZ is not in the file; METAR.rwx was left as it was." << kOldMetar;
    QTest::newRow("transfer abandoned, SIGTERM")
        << QStringList{"--every", "1"} << int(CycleServer::Stall) << int(SIGTERM) << QString()
        << kOldMetar;
}

void CliTest::everyEndsOnSignal() {
    QFETCH(QStringList, args);
    QFETCH(int, answer);
    QFETCH(int, sig);
    QFETCH(QString, runLine);
    QFETCH(QByteArray, metar);

    const std::unique_ptr<CycleServer> server = listening(answer);
    QVERIFY(answer < 0 || server);
    writeFile(metar_ + "/METAR.rwx", kOldMetar);

    QProcess p;
    extraEnvironment_ << "NIMBULATOR_MINUTE_MS=300";
    start(p, args, server ? server->baseUrl() : QString());
    const QRegularExpression stamped("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d UTC  " +
                                         QRegularExpression::escape(runLine) + "$",
                                     QRegularExpression::MultilineOption);
    QByteArray out, err;
    auto firstRunOver = [&] {
        out += p.readAllStandardOutput();
        err += p.readAllStandardError();
        if (p.state() == QProcess::NotRunning)
            return true;
        if (runLine.isEmpty()) // a transfer that never ends
            return server && !server->requestLines.isEmpty();
        return stamped.match(QString::fromUtf8(out + err)).hasMatch();
    };
    QVERIFY2(waitUntil(p, firstRunOver, 15000), (out + err).constData());
    // Still running after the run, also after a failed one: a minute of the
    // run lasts 300 ms here, and the second run comes after it.
    if (!runLine.isEmpty()) {
        auto secondRunOver = [&] {
            out += p.readAllStandardOutput();
            err += p.readAllStandardError();
            auto it = stamped.globalMatch(QString::fromUtf8(out + err));
            int runs = 0;
            for (; it.hasNext(); it.next())
                ++runs;
            return runs >= 2 || p.state() == QProcess::NotRunning;
        };
        QVERIFY2(waitUntil(p, secondRunOver, 15000), (out + err).constData());
    }
    QCOMPARE(p.state(), QProcess::Running);

    ::kill(pid_t(p.processId()), sig);
    QVERIFY(waitUntil(
        p, [&] { return p.state() == QProcess::NotRunning; }, 10000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 0);
    out += p.readAllStandardOutput();
    err += p.readAllStandardError();
    QCOMPARE(out.count('\n') > 0, metar == kAllRows);
    if (runLine.isEmpty())
        QVERIFY2(err.contains("abandoned"), err.constData());
    QCOMPARE(readAll(metar_ + "/METAR.rwx"), metar);
    QCOMPARE(entries(metar_), QStringList{"METAR.rwx"});
}

// Qt's own window options are no command of ours: they start the window as
// before (any other argument is the console's, badCommandLine).
void CliTest::qtOptionsOpenWindow_data() {
    QTest::addColumn<QStringList>("args");

    QTest::newRow("platform") << QStringList{"-platform", "offscreen"};
    QTest::newRow("platform and a flag") << QStringList{"-reverse", "-platform", "offscreen"};
    QTest::newRow("style, title and geometry")
        << QStringList{"-platform", "offscreen", "-style=Fusion", "-qwindowtitle",
                       "Weather",   "-geometry", "980x560+0+0"};
}

void CliTest::qtOptionsOpenWindow() {
    QFETCH(QStringList, args);

    QProcess p;
    QProcessEnvironment env = environment(QString());
    env.insert("NIMBULATOR_MARK_FIRST_FRAME", "1");
    // The loader's account: the window module is loaded, the HTTP library
    // not before the first download.
    env.insert("LD_DEBUG", "files");
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(metar_);
    p.start(QStringLiteral(NIMB_EXE), args);
    QVERIFY2(p.waitForStarted(5000), qPrintable(p.errorString()));
    QByteArray out;
    const bool drawn = waitUntil(
        p,
        [&] {
            out += p.readAllStandardOutput();
            return out.contains("first-frame") || p.state() == QProcess::NotRunning;
        },
        20000);
    const QByteArray err = p.readAllStandardError();
    p.kill();
    p.waitForFinished();
    QVERIFY2(drawn && out.contains("first-frame"), err.constData());
    QVERIFY2(!err.contains("usage: nimbulator"), err.constData());
    QVERIFY(QRegularExpression("file=\\S*libnimbulator-window\\.so \\[0\\]; +dynamically loaded by")
                .match(QString::fromUtf8(err))
                .hasMatch());
    QVERIFY(!err.contains("file=libcurl"));
}

void CliTest::xplane_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("stdoutText");
    QTest::addColumn<QString>("message"); // in standard error
    QTest::addColumn<int>("datagrams");

    QTest::newRow("find: none")
        << QStringList{"--find-xplane"} << 0 << QByteArray()
        << "No X-Plane installation found; looked in {home}/.x-plane/x-plane_install_10.txt" << 0;
    QTest::newRow("find: the installations that are there")
        << QStringList{"--find-xplane", "{lists}"} << 0
        << QByteArray("10\t{tmp}/xp10\n12\t{tmp}/xp12\n") << "" << 0;
    QTest::newRow("find with a run")
        << QStringList{"--find-xplane", "--once"} << 2 << QByteArray() << "cannot be combined" << 0;
    QTest::newRow("reload after a written update")
        << QStringList{"--once", "--input", "{in}", "--reload-xplane=127.0.0.1:{port}"} << 0
        << QByteArray("5 stations out of 5 listed\n") << "Told X-Plane at 127.0.0.1:" << 1;
    QTest::newRow("no reload after a failed run")
        << QStringList{"--once", "--input", "{tmp}/none.txt", "--reload-xplane=127.0.0.1:{port}"}
        << 1 << QByteArray() << "Cannot read input file" << 0;
    QTest::newRow("a send that fails is a warning")
        << QStringList{"--once", "--quiet", "--input", "{in}",
                       "--reload-xplane=no-such-host.invalid"}
        << 0 << QByteArray("5 stations out of 5 listed\n")
        << "Warning: X-Plane was not told to reload the weather: cannot resolve host "
           "no-such-host.invalid"
        << 0;
    QTest::newRow("bad address") << QStringList{"--once", "--input", "{in}",
                                                "--reload-xplane=127.0.0.1:0"}
                                 << 2 << QByteArray() << "bad X-Plane address" << 0;
    QTest::newRow("a folder inside an X-Plane 12 installation")
        << QStringList{"--once", "--input", "{in}", "--metar-dir", "{tmp}/xp12/Output/real weather"}
        << 0 << QByteArray("5 stations out of 5 listed\n")
        << "Warning: {tmp}/xp12/Output/real weather is an X-Plane 12 folder. X-Plane 12 reads "
           "METAR.rwx only from "
           "its own folder {tmp}/xp12, through the Nimbulator plugin"
        << 0;
    QTest::newRow("an X-Plane 12 folder without the plugin, written all the same")
        << QStringList{"--once", "--input", "{in}", "--metar-dir", "{tmp}/xp12"} << 0
        << QByteArray("5 stations out of 5 listed\n")
        << "Warning: {tmp}/xp12 is an X-Plane 12 folder. X-Plane 12 reads METAR.rwx only through "
           "the Nimbulator "
           "plugin (X-Plane 12.3 or newer), which is not installed in {tmp}/xp12: install it with "
           "nimbulator "
           "--install-xplane-plugin=\"{tmp}/xp12\"."
        << 0;
    QTest::newRow("an X-Plane 12 folder with the plugin: its command")
        << QStringList{"--once",      "--input",    "{in}",
                       "--metar-dir", "{tmp}/xp12", "--reload-xplane=127.0.0.1:{port}",
                       "{plugin}"}
        << 0 << QByteArray("5 stations out of 5 listed\n")
        << "{tmp}/xp12 is an X-Plane 12 folder: X-Plane 12 (12.3 or newer) reads METAR.rwx through "
           "the Nimbulator "
           "plugin."
        << 1;
    // The X-Plane 12 that has the plugin does not read METAR.rwx where it
    // goes: said at the start, unless quiet ("!": not said).
    const QString elsewhere = "Warning: The plugin is installed in {tmp}/xp12, but METAR.rwx goes "
                              "to {tmp}/xp10: X-Plane 12 will not see it\n";
    QTest::newRow("the plugin in another X-Plane 12")
        << QStringList{"--once",     "--input", "{in}",    "--metar-dir",
                       "{tmp}/xp10", "{lists}", "{plugin}"}
        << 0 << QByteArray("5 stations out of 5 listed\n") << elsewhere << 0;
    QTest::newRow("the plugin in another X-Plane 12, quiet")
        << QStringList{"--once",      "--quiet",    "--input", "{in}",
                       "--metar-dir", "{tmp}/xp10", "{lists}", "{plugin}"}
        << 0 << QByteArray("5 stations out of 5 listed\n") << "!" + elsewhere << 0;
}

// --find-xplane, --reload-xplane and the X-Plane 12 warning, with X-Plane's
// lists in the run's own home.
void CliTest::xplane() {
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, stdoutText);
    QFETCH(QString, message);
    QFETCH(int, datagrams);
    const QDir t(tmp_->path());
    QVERIFY(t.mkpath("xp10/Resources") && t.mkpath("xp11-bare") && t.mkpath("xp12/Resources") &&
            t.mkpath("xp12/Output/real weather"));
    const bool plugin = args.removeAll("{plugin}") > 0;
    if (plugin) {
        QVERIFY(t.mkpath("xp12/Resources/plugins/Nimbulator/lin_x64"));
        writeFile(t.filePath("xp12/Resources/plugins/Nimbulator/lin_x64/Nimbulator.xpl"), "plugin");
    }
    if (args.removeAll("{lists}")) {
        QVERIFY(QDir(config_).mkpath(".x-plane"));
        writeFile(config_ + "/.x-plane/x-plane_install_10.txt",
                  (t.filePath("gone") + "/\n" + t.filePath("xp10") + "/\n").toUtf8());
        writeFile(config_ + "/.x-plane/x-plane_install_11.txt",
                  (t.filePath("xp11-bare") + "\n").toUtf8());
        writeFile(config_ + "/.x-plane/x-plane_install_12.txt",
                  (t.filePath("xp12") + "\r\n").toUtf8());
    }
    QUdpSocket xplane;
    QVERIFY(xplane.bind(QHostAddress::LocalHost, 0));
    for (QString& a : args)
        a.replace("{port}", QString::number(xplane.localPort()));

    const Result r = runToEnd(args);
    QCOMPARE(r.exitCode, exitCode);
    QCOMPARE(r.out, QByteArray(stdoutText).replace("{tmp}", tmp_->path().toUtf8()));
    const bool absent = message.startsWith('!');
    QString expected = message.mid(absent ? 1 : 0);
    expected.replace("{home}", config_).replace("{tmp}", tmp_->path());
    QVERIFY2(r.err.contains(expected.toUtf8()) != absent, r.err.constData());
    // The run is over: whatever it sent waits in the socket already.
    const QList<QByteArray> got = ::datagrams(xplane);
    QCOMPARE(got.size(), datagrams);
    // X-Plane 12 is told through the plugin's command.
    const QByteArray command = plugin ? QByteArray("CMND\0nimbulator/reload_weather", 30)
                                      : QByteArray("CMND\0sim/operation/load_real_weather", 36);
    for (const QByteArray& d : got)
        QCOMPARE(d, command);
}

// {tmp}/xp12, an X-Plane 12 installation with the plugin.
QString CliTest::xplane12WithPlugin() {
    const QDir t(tmp_->path());
    t.mkpath("xp12/Output/real weather");
    t.mkpath("xp12/Resources/plugins/Nimbulator/lin_x64");
    writeFile(t.filePath("xp12/Resources/plugins/Nimbulator/lin_x64/Nimbulator.xpl"), "plugin");
    return t.filePath("xp12");
}

// X-Plane's list of X-Plane 12 installations in the runs' home, naming these
// folders under {tmp}; no list when there are none.
bool CliTest::listXPlane12(const QStringList& folders) {
    if (folders.isEmpty())
        return true;
    QByteArray list;
    for (const QString& f : folders)
        list += QDir(tmp_->path()).filePath(f).toUtf8() + "\n";
    QFile file(config_ + "/.x-plane/x-plane_install_12.txt");
    return QDir(config_).mkpath(".x-plane") && file.open(QIODevice::WriteOnly) &&
           file.write(list) == list.size();
}

namespace {

const char kNotApplied[] =
    "X-Plane 12 has not applied it (is X-Plane 12 running with the Nimbulator plugin?)";

} // namespace

void CliTest::waitXPlane_data() {
    QTest::addColumn<bool>("plugin");
    QTest::addColumn<int>("seconds");     // of --wait-xplane, each 20 ms long here
    QTest::addColumn<QString>("written"); // to Log.txt during the wait: <ours>, <earlier> or text
    QTest::addColumn<QString>("said");    // the line after the count (a pattern); empty: none
    QTest::addColumn<QString>("message"); // in standard error
    QTest::newRow("the plugin's line comes")
        << true << 600 << "<ours>"
        << "X-Plane 12 applied 5 airports at \\d\\d:\\d\\d UTC"
        << "Waiting up to 600 s for X-Plane 12 to apply {tmp}/xp12/METAR.rwx";
    QTest::newRow("only a line about an earlier write within the same second")
        << true << 30 << "<earlier>"
        << "X-Plane 12 has not applied it \\(is X-Plane 12 running with the Nimbulator plugin\\?\\)"
        << "Waiting up to 30 s";
    QTest::newRow("no line in time")
        << true << 30 << "0:00:01.000 I/SYS: running\n"
        << "X-Plane 12 has not applied it \\(is X-Plane 12 running with the Nimbulator plugin\\?\\)"
        << "Waiting up to 30 s";
    QTest::newRow("no plugin: nothing is awaited")
        << false << 30 << ""
        << ""
        << "Warning: --wait-xplane waits for the Nimbulator plugin of an X-Plane 12 folder, which "
           "does not read METAR.rwx in {tmp}/xp12; nothing is awaited";
}

// --once --wait-xplane: the count, then what X-Plane 12 applied or that it
// has not, from the Log.txt the test writes once the run waits. A second of
// the wait lasts 20 ms here.
void CliTest::waitXPlane() {
    QFETCH(bool, plugin);
    QFETCH(int, seconds);
    QFETCH(QString, written);
    QFETCH(QString, said);
    QFETCH(QString, message);
    const QString xp12 = plugin ? xplane12WithPlugin() : tmp_->path() + "/xp12";
    QVERIFY(QDir().mkpath(xp12 + "/Output/real weather"));
    writeFile(xp12 + "/Log.txt", "0:00:00.000 I/SYS: X-Plane 12 started\n");
    extraEnvironment_ << "NIMBULATOR_SECOND_MS=20";
    QProcess p;
    start(p, {"--once", "--input", "{in}", "--metar-dir", "{tmp}/xp12",
              "--wait-xplane=" + QString::number(seconds)});
    QByteArray out, err;
    auto read = [&] {
        out += p.readAllStandardOutput();
        err += p.readAllStandardError();
    };
    if (plugin) {
        QVERIFY2(waitUntil(
                     p,
                     [&] {
                         read();
                         return err.contains("Waiting") || p.state() == QProcess::NotRunning;
                     },
                     15000),
                 err.constData());
        QFile log(xp12 + "/Log.txt");
        QVERIFY(log.open(QIODevice::Append));
        const QString metar = xp12 + "/METAR.rwx";
        log.write(written == "<ours>"      ? appliedLine(metar, 5)
                  : written == "<earlier>" ? appliedLine(metar, 5, true)
                                           : written.toUtf8());
        log.close();
    }
    QVERIFY(waitUntil(
        p,
        [&] {
            read();
            return p.state() == QProcess::NotRunning;
        },
        15000));
    read();
    QCOMPARE(p.exitCode(), 0);
    QString expected = "^5 stations out of 5 listed\n";
    if (!said.isEmpty())
        expected += said + "\n";
    QVERIFY2(QRegularExpression(expected + "$").match(QString::fromUtf8(out)).hasMatch(),
             out.constData());
    QVERIFY2(err.contains(message.replace("{tmp}", tmp_->path()).toUtf8()), err.constData());
}

// With --every the wait ends within the period: each run's line about
// X-Plane 12 comes before the next run.
void CliTest::waitXPlaneWithinThePeriod() {
    xplane12WithPlugin();
    extraEnvironment_ << "NIMBULATOR_MINUTE_MS=300";
    QProcess p;
    start(p, {"--every", "1", "--input", "{in}", "--metar-dir", "{tmp}/xp12", "--wait-xplane"});
    QByteArray out;
    QVERIFY(waitUntil(
        p,
        [&] {
            out += p.readAllStandardOutput();
            return out.count("stations out of") >= 3 || p.state() == QProcess::NotRunning;
        },
        15000));
    ::kill(pid_t(p.processId()), SIGTERM);
    QVERIFY(waitUntil(
        p, [&] { return p.state() == QProcess::NotRunning; }, 10000));
    QCOMPARE(p.exitCode(), 0);
    out += p.readAllStandardOutput();
    const QStringList lines = QString::fromUtf8(out).split('\n', Qt::SkipEmptyParts);
    QVERIFY2(lines.size() >= 5, out.constData());
    for (int i = 0; i < 5; ++i)
        QVERIFY2(lines[i].endsWith(i % 2 == 0 ? QStringLiteral("5 stations out of 5 listed")
                                              : QString(kNotApplied)),
                 out.constData());
}

void CliTest::filterKeepsNothing_data() {
    QTest::addColumn<QByteArray>("input"); // after kCycle
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("warning"); // empty: none

    QTest::newRow("a code not in the file")
        << QByteArray() << "ZZZZ"
        << "ZZZZ is not in the file; METAR.rwx was left as it was." << QString();
    QTest::newRow("codes that are no codes")
        << QByteArray() << "EDD,EGLL-1,KLAX"
        << "KLAX is not in the file; \"EDD\" and \"EGLL-1\" are no ICAO codes; METAR.rwx was "
           "left as it was."
        << "Warning: the --filter code 'EDD' is not four letters or digits";
    // Each code says why it keeps nothing.
    QTest::newRow("NIL, too old, not there")
        << QByteArray("EDDH 011150Z NIL\nCYRL 010850Z 31008KT 6000 Q1013\n") << "EDDH,cyrl,LSZH"
        << "EDDH sent no report (NIL); CYRL: its newest report is older than the age limit (2 h); "
           "LSZH is not in the file; METAR.rwx was left as it was."
        << QString();
    QTest::newRow("a report dated after now")
        << QByteArray("EBAD 011820Z 27010KT 9999 Q1012\nEBBR 012200Z 27010KT 9999 Q1012\n")
        << "EBAD,EBBR"
        << "EBAD and EBBR: their reports are dated after now; METAR.rwx was left as it was."
        << QString();
}

// A filter that keeps no station of the file replaces nothing and tells
// X-Plane nothing; the raw copy, which is the input itself, is still kept.
void CliTest::filterKeepsNothing() {
    QFETCH(QByteArray, input);
    QFETCH(QString, filter);
    QFETCH(QString, message);
    QFETCH(QString, warning);

    QUdpSocket xplane;
    QVERIFY(xplane.bind(QHostAddress::LocalHost, 0));
    writeFile(in_, kCycle + input);
    writeFile(metar_ + "/METAR.rwx", kOldMetar);
    const Result r =
        runToEnd({"--once", "--input", "{in}", "--filter", filter, "--raw-dir", "{raw}",
                  "--reload-xplane=127.0.0.1:" + QString::number(xplane.localPort())});
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(r.out, QByteArray());
    QVERIFY2(r.err.contains(message.toUtf8()), r.err.constData());
    if (!warning.isEmpty())
        QVERIFY2(r.err.contains(warning.toUtf8()), r.err.constData());
    QCOMPARE(readAll(metar_ + "/METAR.rwx"), kOldMetar);
    QCOMPARE(readAll(raw_ + "/raw_METAR.rwx"), kCycle + input);
    QCOMPARE(entries(metar_), QStringList{"METAR.rwx"});
    // The run is over; a datagram sent would be waiting now.
    QVERIFY(!xplane.hasPendingDatagrams());
}

void CliTest::decode_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("stdinText"); // null: none
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("stdoutText");
    QTest::addColumn<QString>("message");

    const QByteArray eddf =
        "{\"station\":\"EDDF\",\"day\":1,\"time\":\"11:50\",\"wind\":{\"direction\":250,"
        "\"variable\":false,\"speed_kt\":8,\"speed_at_least\":false,\"gust_kt\":null,\"gust_at_"
        "least\":false,\"from\":null,\"to\":null},"
        "\"visibility_m\":null,\"cavok\":true,\"clouds\":[],\"vertical_visibility_ft\":null,"
        "\"weather\":[],\"temperature_c\":18,\"dewpoint_c\":9,\"qnh_hpa\":1015.0}\n";
    const QByteArray two = "2005/05/01 11:50\nEDDF 011150Z 25008KT CAVOK 18/09 Q1015 NOSIG\n\n"
                           "KJFK 011151Z 21012KT 10SM FEW250 19/07 A3002 RMK AO2 SLP166\n";
    // Rows without a text of their own decode `two`, from the file or from
    // standard input.
    QTest::newRow("a file, every report in order")
        << QStringList{"--decode", "{tmp}/two.txt"} << QByteArray() << 0 << QByteArray()
        << QString();
    QTest::newRow("standard input")
        << QStringList{"--decode"} << two << 0 << QByteArray() << QString();
    QTest::newRow("standard input as -")
        << QStringList{"--decode", "-"} << QByteArray("junk\n") + two << 0 << QByteArray()
        << QString();
    QTest::newRow("one report") << QStringList{"--decode"}
                                << QByteArray("EDDF 011150Z 25008KT CAVOK 18/09 Q1015\n") << 0
                                << eddf << QString();
    // A last line without a line end is torn, as everywhere: not decoded, and said.
    QTest::newRow("last line without a line end")
        << QStringList{"--decode"}
        << QByteArray("EDDF 011150Z 25008KT CAVOK 18/09 Q1015\nKJFK 011151Z 21012KT 10SM") << 0
        << eddf
        << "Note: the last line of standard input has no line end, so it was taken as cut short "
           "and not decoded";
    QTest::newRow("the only report without a line end")
        << QStringList{"--decode", "{tmp}/torn.txt"} << QByteArray() << 1 << QByteArray()
        << "/torn.txt has no line end, so it was taken as cut short and not decoded";
    // The code's rules as --decode prints them: two digits a side of a
    // temperature group, a missing dew point in the US form, nothing after
    // the pressure group taken for the weather now, the code's top of 100 kt
    // or more marked, and an implausible gust or dew point dropped alone.
    QTest::newRow("temperature groups of two digits: not 3/4")
        << QStringList{"--decode"}
        << QByteArray("KJFK 181651Z 24012KT 3/4 SM BR OVC003 05/05 A2992\n") << 0
        << QByteArray(
               R"json({"station":"KJFK","day":18,"time":"16:51","wind":{"direction":240,"variable":false,"speed_kt":12,"speed_at_least":false,"gust_kt":null,"gust_at_least":false,"from":null,"to":null},"visibility_m":null,"cavok":false,"clouds":[{"cover":"OVC","base_ft":300,"type":null}],"vertical_visibility_ft":null,"weather":["BR"],"temperature_c":5,"dewpoint_c":5,"qnh_hpa":1013.2})json"
               "\n")
        << QString();
    QTest::newRow("a one-digit temperature is none")
        << QStringList{"--decode"}
        << QByteArray("UUWW 181700Z 27005MPS 9999 BKN015 M2 3/M34 Q0967\n") << 0
        << QByteArray(
               R"json({"station":"UUWW","day":18,"time":"17:00","wind":{"direction":270,"variable":false,"speed_kt":9.7,"speed_at_least":false,"gust_kt":null,"gust_at_least":false,"from":null,"to":null},"visibility_m":9999,"cavok":false,"clouds":[{"cover":"BKN","base_ft":1500,"type":null}],"vertical_visibility_ft":null,"weather":[],"temperature_c":null,"dewpoint_c":null,"qnh_hpa":967.0})json"
               "\n")
        << QString();
    QTest::newRow("a one-digit dew point is none: the group in its place")
        << QStringList{"--decode"} << QByteArray("LIRF 181650Z 20010KT 9999 60/0 TS 14/05 Q1005\n")
        << 0
        << QByteArray(
               R"json({"station":"LIRF","day":18,"time":"16:50","wind":{"direction":200,"variable":false,"speed_kt":10,"speed_at_least":false,"gust_kt":null,"gust_at_least":false,"from":null,"to":null},"visibility_m":9999,"cavok":false,"clouds":[],"vertical_visibility_ft":null,"weather":["TS"],"temperature_c":14,"dewpoint_c":5,"qnh_hpa":1005.0})json"
               "\n")
        << QString();
    QTest::newRow("US, no dew point")
        << QStringList{"--decode"} << QByteArray("KLAS 181656Z 18010KT 10SM SKC 18/ A2988\n") << 0
        << QByteArray(
               R"json({"station":"KLAS","day":18,"time":"16:56","wind":{"direction":180,"variable":false,"speed_kt":10,"speed_at_least":false,"gust_kt":null,"gust_at_least":false,"from":null,"to":null},"visibility_m":16093,"cavok":false,"clouds":[],"vertical_visibility_ft":null,"weather":[],"temperature_c":18,"dewpoint_c":null,"qnh_hpa":1011.9})json"
               "\n")
        << QString();
    QTest::newRow("US, below zero, no dew point")
        << QStringList{"--decode"} << QByteArray("KMSP 181653Z 31012KT 10SM BKN030 M05/ A3012\n")
        << 0
        << QByteArray(
               R"json({"station":"KMSP","day":18,"time":"16:53","wind":{"direction":310,"variable":false,"speed_kt":12,"speed_at_least":false,"gust_kt":null,"gust_at_least":false,"from":null,"to":null},"visibility_m":16093,"cavok":false,"clouds":[{"cover":"BKN","base_ft":3000,"type":null}],"vertical_visibility_ft":null,"weather":[],"temperature_c":-5,"dewpoint_c":null,"qnh_hpa":1020.0})json"
               "\n")
        << QString();
    QTest::newRow("no weather after the pressure group")
        << QStringList{"--decode"}
        << QByteArray("EDDF 181650Z 24012KT 9999 FEW030 05/01 Q1012 -SN\n") << 0
        << QByteArray(
               R"json({"station":"EDDF","day":18,"time":"16:50","wind":{"direction":240,"variable":false,"speed_kt":12,"speed_at_least":false,"gust_kt":null,"gust_at_least":false,"from":null,"to":null},"visibility_m":9999,"cavok":false,"clouds":[{"cover":"FEW","base_ft":3000,"type":null}],"vertical_visibility_ft":null,"weather":[],"temperature_c":5,"dewpoint_c":1,"qnh_hpa":1012.0})json"
               "\n")
        << QString();
    QTest::newRow("no forecast after a damaged TEMPO")
        << QStringList{"--decode"}
        << QByteArray("EDDF 181650Z 24012KT 9999 FEW030 05/01 Q1012 TEMP0 0300 FG\n") << 0
        << QByteArray(
               R"json({"station":"EDDF","day":18,"time":"16:50","wind":{"direction":240,"variable":false,"speed_kt":12,"speed_at_least":false,"gust_kt":null,"gust_at_least":false,"from":null,"to":null},"visibility_m":9999,"cavok":false,"clouds":[{"cover":"FEW","base_ft":3000,"type":null}],"vertical_visibility_ft":null,"weather":[],"temperature_c":5,"dewpoint_c":1,"qnh_hpa":1012.0})json"
               "\n")
        << QString();
    QTest::newRow("no remarks after a damaged RMK")
        << QStringList{"--decode"}
        << QByteArray("KJFK 181651Z 24012KT 10SM FEW030 05/01 A2992 RMKS +RA\n") << 0
        << QByteArray(
               R"json({"station":"KJFK","day":18,"time":"16:51","wind":{"direction":240,"variable":false,"speed_kt":12,"speed_at_least":false,"gust_kt":null,"gust_at_least":false,"from":null,"to":null},"visibility_m":16093,"cavok":false,"clouds":[{"cover":"FEW","base_ft":3000,"type":null}],"vertical_visibility_ft":null,"weather":[],"temperature_c":5,"dewpoint_c":1,"qnh_hpa":1013.2})json"
               "\n")
        << QString();
    QTest::newRow("100 kt or more")
        << QStringList{"--decode"}
        << QByteArray("KXYZ 181655Z 240P99KT 1/4SM +TSRA OVC005CB 26/25 A2850\n") << 0
        << QByteArray(
               R"json({"station":"KXYZ","day":18,"time":"16:55","wind":{"direction":240,"variable":false,"speed_kt":100,"speed_at_least":true,"gust_kt":null,"gust_at_least":false,"from":null,"to":null},"visibility_m":402,"cavok":false,"clouds":[{"cover":"OVC","base_ft":500,"type":"CB"}],"vertical_visibility_ft":null,"weather":["+TSRA"],"temperature_c":26,"dewpoint_c":25,"qnh_hpa":965.1})json"
               "\n")
        << QString();
    QTest::newRow("gusts of 100 kt or more")
        << QStringList{"--decode"}
        << QByteArray("KXYZ 181655Z 24080GP99KT 1/4SM +TSRA OVC005CB 26/25 A2850\n") << 0
        << QByteArray(
               R"json({"station":"KXYZ","day":18,"time":"16:55","wind":{"direction":240,"variable":false,"speed_kt":80,"speed_at_least":false,"gust_kt":100,"gust_at_least":true,"from":null,"to":null},"visibility_m":402,"cavok":false,"clouds":[{"cover":"OVC","base_ft":500,"type":"CB"}],"vertical_visibility_ft":null,"weather":["+TSRA"],"temperature_c":26,"dewpoint_c":25,"qnh_hpa":965.1})json"
               "\n")
        << QString();
    QTest::newRow("a gust below the mean wind: dropped alone")
        << QStringList{"--decode"}
        << QByteArray("EDDM 181650Z 24090G80KT 9999 FEW030 05/01 Q1012\n") << 0
        << QByteArray(
               R"json({"station":"EDDM","day":18,"time":"16:50","wind":{"direction":240,"variable":false,"speed_kt":90,"speed_at_least":false,"gust_kt":null,"gust_at_least":false,"from":null,"to":null},"visibility_m":9999,"cavok":false,"clouds":[{"cover":"FEW","base_ft":3000,"type":null}],"vertical_visibility_ft":null,"weather":[],"temperature_c":5,"dewpoint_c":1,"qnh_hpa":1012.0})json"
               "\n")
        << QString();
    QTest::newRow("a dew point above the temperature: dropped alone")
        << QStringList{"--decode"} << QByteArray("EDDM 181650Z 24012KT 9999 FEW030 05/07 Q1012\n")
        << 0
        << QByteArray(
               R"json({"station":"EDDM","day":18,"time":"16:50","wind":{"direction":240,"variable":false,"speed_kt":12,"speed_at_least":false,"gust_kt":null,"gust_at_least":false,"from":null,"to":null},"visibility_m":9999,"cavok":false,"clouds":[{"cover":"FEW","base_ft":3000,"type":null}],"vertical_visibility_ft":null,"weather":[],"temperature_c":5,"dewpoint_c":null,"qnh_hpa":1012.0})json"
               "\n")
        << QString();
    QTest::newRow("no report") << QStringList{"--decode"} << QByteArray("<html>503</html>\n") << 1
                               << QByteArray()
                               << "nimbulator: standard input holds no METAR report";
    QTest::newRow("a file that is not there")
        << QStringList{"--decode", "{tmp}/none.txt"} << QByteArray() << 1 << QByteArray()
        << "Cannot read input file";
    // long.txt: `two` with a line of 50 MB of cloud groups between its reports.
    QTest::newRow("a line of 50 MB between the reports")
        << QStringList{"--decode", "{tmp}/long.txt"} << QByteArray() << 0 << QByteArray()
        << QString();
}

// --decode: one JSON object a report line, in order, on standard output.
void CliTest::decode() {
    QFETCH(QStringList, args);
    QFETCH(QByteArray, stdinText);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, stdoutText);
    QFETCH(QString, message);
    const QByteArray two = "2005/05/01 11:50\nEDDF 011150Z 25008KT CAVOK 18/09 Q1015 NOSIG\n\n"
                           "KJFK 011151Z 21012KT 10SM FEW250 19/07 A3002 RMK AO2 SLP166\n";
    writeFile(tmp_->path() + "/two.txt", two);
    writeFile(tmp_->path() + "/torn.txt", "EDDF 011150Z 25008KT CAVOK 18/09 Q1015");
    // The peak memory of a run over `two`, for a run over long.txt to be held
    // to: the line is passed over, not kept. (The peak of the largest child
    // so far: every run of this test is a small one but that over long.txt.)
    long smallRunKiB = 0;
    const bool longLine = args.contains("{tmp}/long.txt");
    if (longLine) {
        QFile f(tmp_->path() + "/long.txt");
        QVERIFY(f.open(QIODevice::WriteOnly));
        const qsizetype lf = two.indexOf("\n\n");
        QVERIFY(f.write(two.left(lf + 1)) == lf + 1);
        QByteArray clouds;
        while (clouds.size() < (1 << 20))
            clouds += "FEW030 SCT040 BKN050 ";
        for (int mib = 0; mib < 50; ++mib)
            QVERIFY(f.write(clouds) == clouds.size());
        QVERIFY(f.write(two.mid(lf)) == two.size() - lf);
        f.close();
        QCOMPARE(runToEnd({"--decode", "{tmp}/two.txt"}).exitCode, 0);
        rusage usage{};
        QCOMPARE(::getrusage(RUSAGE_CHILDREN, &usage), 0);
        smallRunKiB = usage.ru_maxrss;
    }

    QProcess p;
    start(p, args);
    p.write(stdinText);
    p.closeWriteChannel();
    QVERIFY(p.waitForFinished(20000));
    const QByteArray out = p.readAllStandardOutput();
    const QByteArray err = p.readAllStandardError();
    QCOMPARE(p.exitCode(), exitCode);
    if (!message.isEmpty())
        QVERIFY2(err.contains(message.toUtf8()), err.constData());
    if (!message.contains("no line end"))
        QVERIFY2(!err.contains("no line end"), err.constData());
    if (!stdoutText.isEmpty()) {
        QCOMPARE(out, stdoutText);
    } else if (exitCode == 0) {
        const QList<QByteArray> lines = out.split('\n');
        QCOMPARE(lines.size(), 3); // two objects, then nothing after the last line feed
        QVERIFY(lines[0].startsWith("{\"station\":\"EDDF\""));
        QVERIFY(lines[1].startsWith("{\"station\":\"KJFK\""));
        QVERIFY(lines[1].endsWith("\"qnh_hpa\":1016.6}"));
    } else {
        QCOMPARE(out, QByteArray());
    }
    QCOMPARE(entries(metar_), QStringList{});
    if (longLine) {
        rusage usage{};
        QCOMPARE(::getrusage(RUSAGE_CHILDREN, &usage), 0);
        QVERIFY2(usage.ru_maxrss - smallRunKiB < 8 * 1024,
                 qPrintable(QStringLiteral("peak %1 KiB, %2 KiB without the line")
                                .arg(usage.ru_maxrss)
                                .arg(smallRunKiB)));
    }
}

void CliTest::installPlugin_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("listed12"); // X-Plane's list of 12, under {tmp}
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("installedIn"); // under {tmp}; empty: nowhere
    QTest::addColumn<QString>("message");

    QTest::newRow("the folder named")
        << QStringList{"--install-xplane-plugin={tmp}/xp12"} << QStringList{} << 0 << "xp12"
        << "";
    QTest::newRow("the one X-Plane 12 listed")
        << QStringList{"--install-xplane-plugin"} << QStringList{"xp12"} << 0 << "xp12"
        << "";
    QTest::newRow("none listed") << QStringList{"--install-xplane-plugin"} << QStringList{} << 1
                                 << ""
                                 << "No X-Plane 12 installation found";
    QTest::newRow("two listed") << QStringList{"--install-xplane-plugin"}
                                << QStringList{"xp12", "xp12b"} << 1 << ""
                                << "X-Plane's lists name 2 X-Plane 12 installations";
    QTest::newRow("no X-Plane there")
        << QStringList{"--install-xplane-plugin={tmp}/bare"} << QStringList{} << 1 << ""
        << "has no Resources/plugins/ folder";
}

// --install-xplane-plugin: the plugin folder of the build copied whole into
// Resources/plugins/Nimbulator/ of the X-Plane 12 folder; nothing anywhere
// when it cannot be.
void CliTest::installPlugin() {
    QFETCH(QStringList, args);
    QFETCH(QStringList, listed12);
    QFETCH(int, exitCode);
    QFETCH(QString, installedIn);
    QFETCH(QString, message);
    const QDir t(tmp_->path());
    for (const char* folder : {"xp12", "xp12b"})
        QVERIFY(t.mkpath(QString::fromLatin1(folder) + "/Resources/plugins") &&
                t.mkpath(QString::fromLatin1(folder) + "/Output/real weather"));
    QVERIFY(t.mkpath("bare/Resources"));
    QVERIFY(listXPlane12(listed12));

    const Result r = runToEnd(args);
    QCOMPARE(r.exitCode, exitCode);
    QVERIFY2(r.err.contains(message.toUtf8()), r.err.constData());
    for (const char* folder : {"xp12", "xp12b", "bare"}) {
        const QString plugin =
            t.filePath(QString::fromLatin1(folder)) + "/Resources/plugins/Nimbulator";
        const bool here = installedIn == QLatin1String(folder);
        QCOMPARE(QFileInfo(plugin + "/lin_x64/Nimbulator.xpl").isFile(), here);
        if (here)
            QCOMPARE(r.out, "Installed the Nimbulator plugin into " + plugin.toUtf8() + "\n");
        // Where it was installed, the lock of installations stays beside plugins/.
        QStringList resources{"plugins"};
        if (QString::fromLatin1(folder) == QLatin1String("bare"))
            resources.clear();
        else if (here)
            resources.prepend(".nimbulator-plugin.lock");
        QCOMPARE(QDir(t.filePath(QString::fromLatin1(folder)) + "/Resources")
                     .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 resources);
    }
}

void CliTest::uninstallPlugin_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("listed12"); // X-Plane's list of 12, under {tmp}
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("stdoutText"); // {xp}: the X-Plane 12 folder
    QTest::addColumn<QString>("message");

    const QByteArray removed = "Removed the Nimbulator plugin from {xp}:\n"
                               "  {xp}/Resources/plugins/Nimbulator/\n"
                               "  {xp}/Output/preferences/Nimbulator.prf\n"
                               "  {xp}/Resources/.nimbulator-plugin.lock\n"
                               "An X-Plane that runs keeps the plugin until it quits.\n";
    QTest::newRow("the folder named") << QStringList{"--uninstall-xplane-plugin={tmp}/xp12"}
                                      << QStringList{} << 0 << removed << "";
    QTest::newRow("the one X-Plane 12 listed")
        << QStringList{"--uninstall-xplane-plugin"} << QStringList{"xp12"} << 0 << removed << "";
    QTest::newRow("none listed") << QStringList{"--uninstall-xplane-plugin"} << QStringList{} << 1
                                 << QByteArray() << "No X-Plane 12 installation found; looked in ";
    QTest::newRow("two listed") << QStringList{"--uninstall-xplane-plugin"}
                                << QStringList{"xp12", "xp12b"} << 1 << QByteArray()
                                << "Name one: --uninstall-xplane-plugin=FOLDER";
    QTest::newRow("nothing there")
        << QStringList{"--uninstall-xplane-plugin={tmp}/xp12b"} << QStringList{} << 1
        << QByteArray() << "nimbulator: Nothing to remove: ";
}

// --uninstall-xplane-plugin: after an installation and a settings file, the
// plugin folder, the settings and the lock go, and each is named; the
// X-Plane folder keeps everything else.
void CliTest::uninstallPlugin() {
    QFETCH(QStringList, args);
    QFETCH(QStringList, listed12);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, stdoutText);
    QFETCH(QString, message);
    const QDir t(tmp_->path());
    for (const char* folder : {"xp12", "xp12b"})
        QVERIFY(t.mkpath(QString::fromLatin1(folder) + "/Resources/plugins/Other") &&
                t.mkpath(QString::fromLatin1(folder) + "/Output/preferences"));
    const QString xp = t.filePath("xp12");
    QCOMPARE(runToEnd({"--install-xplane-plugin=" + xp}).exitCode, 0);
    writeFile(xp + "/Output/preferences/Nimbulator.prf",
              "Nimbulator plugin settings 1\nhistorical 1\n");
    writeFile(xp + "/Output/preferences/X-Plane.prf", "X-Plane's own\n");
    QVERIFY(listXPlane12(listed12));

    const Result r = runToEnd(args);
    QCOMPARE(r.exitCode, exitCode);
    QCOMPARE(r.out, QByteArray(stdoutText).replace("{xp}", xp.toUtf8()));
    QVERIFY2(r.err.contains(message.toUtf8()), r.err.constData());
    const bool gone = exitCode == 0;
    QCOMPARE(QFileInfo::exists(xp + "/Resources/plugins/Nimbulator"), !gone);
    QCOMPARE(QFileInfo::exists(xp + "/Output/preferences/Nimbulator.prf"), !gone);
    QCOMPARE(
        QDir(xp + "/Resources").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        gone ? QStringList{"plugins"} : (QStringList{".nimbulator-plugin.lock", "plugins"}));
    QVERIFY(QFileInfo::exists(xp + "/Resources/plugins/Other"));
    QVERIFY(QFileInfo::exists(xp + "/Output/preferences/X-Plane.prf"));
}

namespace {

// Sets the time of last modification of path, to the nanosecond.
bool setModified(const QString& path, qint64 seconds, long nanoseconds) {
    const timespec times[2] = {{time_t(seconds), nanoseconds}, {time_t(seconds), nanoseconds}};
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
}

// "16:55:02 UTC" as the console says it of a time now (a date before it on
// another UTC day).
QByteArray utcText(qint64 seconds) {
    const QDateTime at = QDateTime::fromSecsSinceEpoch(seconds, QTimeZone::utc());
    const bool today = at.date() == QDateTime::currentDateTimeUtc().date();
    return at.toString(today ? QStringLiteral("HH:mm:ss") : QStringLiteral("yyyy-MM-dd HH:mm:ss"))
               .toLatin1() +
           " UTC";
}

// The plugin's status of METAR.rwx at path as it is now: an airport where
// X-Plane shows the report's values but the temperature, one unknown to
// X-Plane, one whose gust was dropped and X-Plane not asked yet, and one
// without QNH, where X-Plane's QNH has nothing to be compared with.
nimb::xplane::PluginStatus statusOf(const QString& metar) {
    using nimb::xplane::StationState;
    using nimb::xplane::StationStatus;
    struct stat st {};
    ::stat(QFile::encodeName(metar).constData(), &st);
    nimb::xplane::PluginStatus status;
    status.metarPath = metar.toStdString();
    status.metarModifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    status.metarInode = st.st_ino;
    status.writtenUtc = st.st_mtim.tv_sec + 3;
    status.outcome = "applied";
    status.outcomeText = "3 airports set from " + status.metarPath;
    const qint64 at1650 =
        QDateTime(QDate(2026, 5, 1), QTime(16, 50), QTimeZone::utc()).toSecsSinceEpoch();
    StationStatus eddf = teststatus::eddf(at1650);
    eddf.xplane = nimb::xplane::XPlaneShows{at1650 + 600, 1012.4, 235, 11.7, 8.0, 9000};
    StationStatus lszh;
    lszh.station = "LSZH";
    lszh.reportUtc = at1650;
    lszh.state = StationState::Unknown;
    StationStatus egll;
    egll.station = "EGLL";
    egll.reportUtc = at1650 - 30 * 60;
    egll.state = StationState::Applied;
    egll.appliedUtc = at1650 + 5 * 60 + 2;
    egll.detail = "gust below the mean wind";
    egll.windDirectionDeg = 240;
    egll.windKt = 10;
    egll.qnhHpa = 1014;
    egll.xplaneWait = nimb::xplane::XPlaneWait::NotNearest;
    StationStatus kjfk;
    kjfk.station = "KJFK";
    kjfk.reportUtc = at1650 + 60;
    kjfk.state = StationState::NoQnh;
    kjfk.visibilityM = 16000;
    kjfk.xplane = nimb::xplane::XPlaneShows{at1650 + 660, 1015.2, {}, {}, {}, 20000};
    kjfk.xplaneDetailed = false;
    status.stations = {eddf, lszh, egll, kjfk};
    return status;
}

} // namespace

void CliTest::xplaneStatus_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("listed12"); // X-Plane's list of 12, under {tmp}
    QTest::addColumn<QString>("status");       // what Output/ of xp12 holds
    QTest::addColumn<QString>("locale");
    QTest::addColumn<int>("exitCode");
    // {xp}: the X-Plane 12 folder; {written}: when METAR.rwx was written as
    // the status says, {again}: as it was written again
    QTest::addColumn<QByteArray>("stdoutText");
    QTest::addColumn<QByteArray>("stderrText");

    const QByteArray head = "Output/Nimbulator status.txt of {xp}: METAR.rwx written {written}, "
                            "12 min ago; 4 stations, 2 applied, 1 unknown to X-Plane, 1 without "
                            "QNH\n";
    const QByteArray stations =
        "EDDF  16:50Z  applied 16:55  240/12 9999 FEW030 05/01 Q1012  X-Plane: Q1012 {yes} "
        "235/12 {yes} 08/ {no} 9000 {yes}\n"
        "LSZH  16:50Z  unknown to X-Plane\n"
        "EGLL  16:20Z  applied 16:55  240/10 Q1014  values dropped: gust below the mean wind  "
        "X-Plane: not among the nearest\n"
        "KJFK  16:51Z  without QNH  9999  X-Plane: Q1015 9999 {yes} (blended)\n";
    const QByteArray utf8 =
        QByteArray(head + stations).replace("{yes}", "\u2714").replace("{no}", "\u2718");
    const QByteArray ascii =
        QByteArray(head + stations).replace("{yes}", "ok").replace("{no}", "off");
    const QByteArray notRunning = "is X-Plane 12 running with the Nimbulator plugin?\n";

    QTest::newRow("current, the one X-Plane 12 listed")
        << QStringList{"--xplane-status"} << QStringList{"xp12"} << "current"
        << "C.UTF-8" << 0 << utf8 << QByteArray();
    QTest::newRow("current, named, without UTF-8")
        << QStringList{"--xplane-status={tmp}/xp12"} << QStringList{} << "current"
        << "C" << 0 << ascii << QByteArray();
    QTest::newRow("named by a folder inside it")
        << QStringList{"--xplane-status={tmp}/xp12/Output"} << QStringList{} << "current"
        << "C" << 0 << ascii << QByteArray();
    QTest::newRow("stale: METAR.rwx written again")
        << QStringList{"--xplane-status"} << QStringList{"xp12"} << "stale"
        << "C.UTF-8" << 1 << utf8
        << "nimbulator: Output/Nimbulator status.txt of {xp} describes METAR.rwx as it was at "
           "{written}; it was written again at {again}: " +
               notRunning;
    QTest::newRow("current, left by an X-Plane that has ended")
        << QStringList{"--xplane-status"} << QStringList{"xp12"} << "not running"
        << "C.UTF-8" << 0 << utf8
        << QByteArray("nimbulator: the plugin last looked at METAR.rwx 3 h ago: X-Plane 12 does "
                      "not seem to be running\n");
    QTest::newRow("no status")
        << QStringList{"--xplane-status"} << QStringList{"xp12"} << "none"
        << "C.UTF-8" << 1
        << QByteArray("METAR.rwx in X-Plane 12: 2 stations, written {written:5} UTC, 12 min ago\n")
        << "nimbulator: no status: {xp}/Output/Nimbulator status.txt is not there; " + notRunning;
    QTest::newRow("no status, no plugin")
        << QStringList{"--xplane-status={tmp}/xp12"} << QStringList{"xp12", "xp12b"} << "no plugin"
        << "C.UTF-8" << 1
        << QByteArray("METAR.rwx in {xp}: 2 stations, written {written:5} UTC, "
                      "12 min ago\n")
        << QByteArray("nimbulator: no status: {xp}/Output/Nimbulator status.txt is not there; the "
                      "Nimbulator plugin is not installed in {xp}: install it with nimbulator "
                      "--install-xplane-plugin=\"{xp}\"\n");
    QTest::newRow("damaged")
        << QStringList{"--xplane-status"} << QStringList{"xp12"} << "damaged"
        << "C.UTF-8" << 1
        << QByteArray("METAR.rwx in X-Plane 12: 2 stations, written {written:5} UTC, 12 min ago\n")
        << QByteArray("nimbulator: no status: {xp}/Output/Nimbulator status.txt is not a status of "
                      "the Nimbulator plugin (damaged, or of another version)\n");
    QTest::newRow("a damaged line passed over")
        << QStringList{"--xplane-status"} << QStringList{"xp12"} << "damaged line"
        << "C" << 0 << ascii
        << QByteArray("nimbulator: warning: 1 damaged line of {xp}/Output/Nimbulator status.txt "
                      "passed over\n");
    QTest::newRow("a folder that is no X-Plane 12")
        << QStringList{"--xplane-status={tmp}/xp11"} << QStringList{"xp12"} << "current"
        << "C" << 2 << QByteArray()
        << QByteArray("nimbulator: --xplane-status: {tmp}/xp11 is no X-Plane 12 installation");
    QTest::newRow("no X-Plane 12 in the lists")
        << QStringList{"--xplane-status"} << QStringList{} << "current"
        << "C" << 2 << QByteArray()
        << QByteArray("nimbulator: No X-Plane 12 installation found; looked in ");
    QTest::newRow("two X-Plane 12 in the lists")
        << QStringList{"--xplane-status"} << QStringList{"xp12", "xp12b"} << "current"
        << "C" << 2 << QByteArray()
        << QByteArray("nimbulator: X-Plane's lists name 2 X-Plane 12 installations ({tmp}/xp12, "
                      "{tmp}/xp12b). Name one: --xplane-status=FOLDER\n");
}

// --xplane-status: the plugin's status of every airport, with the marks of
// the locale, and whether it describes METAR.rwx as it is now; which
// installation, and why there is no status.
void CliTest::xplaneStatus() {
    QFETCH(QStringList, args);
    QFETCH(QStringList, listed12);
    QFETCH(QString, status);
    QFETCH(QString, locale);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, stdoutText);
    QFETCH(QByteArray, stderrText);
    const QDir t(tmp_->path());
    for (const char* folder : {"xp12", "xp12b"})
        QVERIFY(t.mkpath(QString::fromLatin1(folder) + "/Resources/plugins") &&
                t.mkpath(QString::fromLatin1(folder) + "/Output/real weather"));
    QVERIFY(t.mkpath("xp11/Resources"));
    const QString xp = t.filePath("xp12");
    if (status != "no plugin") {
        QVERIFY(t.mkpath("xp12/Resources/plugins/Nimbulator/lin_x64"));
        writeFile(xp + "/Resources/plugins/Nimbulator/lin_x64/Nimbulator.xpl", "ELF");
    }
    QVERIFY(listXPlane12(listed12));
    // METAR.rwx written 12 1/2 minutes ago, and the status of it.
    const QString metar = xp + "/METAR.rwx";
    writeFile(metar, "EDDF 011650Z 24012KT 9999 FEW030 05/01 Q1012\nLSZH 011650Z 24008KT Q1015\n");
    const qint64 written = QDateTime::currentSecsSinceEpoch() - 12 * 60 - 30;
    QVERIFY(setModified(metar, written, 123456789));
    const QString statusPath = xp + "/Output/Nimbulator status.txt";
    nimb::xplane::PluginStatus described = statusOf(metar);
    described.lookedUtc =
        QDateTime::currentSecsSinceEpoch() - (status == "not running" ? 3 * 3600 : 20);
    QByteArray text = QByteArray::fromStdString(nimb::xplane::formatPluginStatus(described));
    if (status == "damaged line")
        text += "station\tEGLL\tnoon\tapplied\n";
    if (status == "damaged")
        text.replace("Nimbulator plugin status", "Nimbulator plugin state");
    if (status != "none" && status != "no plugin")
        writeFile(statusPath, text);
    const qint64 again = written + 12 * 60;
    if (status == "stale") {
        writeFile(metar, "EDDF 011720Z 24012KT 9999 FEW030 05/01 Q1012\n");
        QVERIFY(setModified(metar, again, 0));
    }
    extraEnvironment_ << "LC_ALL=" + locale;

    const Result r = runToEnd(args);
    const auto expand = [&](QByteArray b) {
        return b.replace("{xp}", xp.toUtf8())
            .replace("{tmp}", tmp_->path().toUtf8())
            .replace("{written:5}", utcText(written).left(utcText(written).size() - 7))
            .replace("{written}", utcText(written))
            .replace("{again}", utcText(again));
    };
    QCOMPARE(r.exitCode, exitCode);
    QCOMPARE(QString::fromUtf8(r.out), QString::fromUtf8(expand(stdoutText)));
    if (exitCode == 2)
        QVERIFY2(r.err.startsWith(expand(stderrText)), r.err.constData());
    else
        QCOMPARE(QString::fromUtf8(r.err), QString::fromUtf8(expand(stderrText)));
}

// A file that cannot be written says why after the number: here the
// file-size limit of the process stops METAR.rwx and raw_METAR.rwx.
void CliTest::writeErrorNamesItsReason() {
    writeFile(metar_ + "/METAR.rwx", kOldMetar);
    QProcess p;
    p.setProcessEnvironment(environment(QString()));
    p.setWorkingDirectory(metar_);
    p.setChildProcessModifier([] {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = 100;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });
    p.start(exe_, expand({"--once", "--input", "{in}", "--raw-dir", "{raw}"}));
    QVERIFY(p.waitForFinished(20000));
    const QByteArray err = p.readAllStandardError();
    QCOMPARE(p.exitCode(), 1);
    const QByteArray reason = QByteArray::number(EFBIG) + " (" + std::strerror(EFBIG) + ")";
    QVERIFY2(err.contains("Error while saving raw file: " + reason + "\n"), err.constData());
    QVERIFY2(err.contains("Error while saving METAR file: " + reason + "\n"), err.constData());
    QCOMPARE(readAll(metar_ + "/METAR.rwx"), kOldMetar);
}

void CliTest::readOnlyFolder_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("locked"); // the folder made read-only: "metar" or "raw"
    QTest::addColumn<int>("fileMode");   // of the file already in it; -1: none
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QByteArray>("content"); // that file afterwards

    const QStringList once{"--once", "--input", "{in}", "--metar-dir", "{metar}"};
    const QString denied = "Cannot write METAR.rwx into {metar}: Permission denied";
    QTest::newRow("METAR.rwx writable") << once << "metar" << 0666 << 0 << QString() << kAllRows;
    QTest::newRow("raw_METAR.rwx writable")
        << once + QStringList{"--raw-dir", "{raw}"} << "raw" << 0666 << 0 << QString() << kCycle;
    QTest::newRow("METAR.rwx read-only") << once << "metar" << 0444 << 1 << denied << kOldMetar;
    QTest::newRow("no METAR.rwx") << once << "metar" << -1 << 1 << denied << QByteArray();
}

// A folder that takes no new file (0555) is accepted when the file in it may
// be written, which is then rewritten; otherwise the folder is refused and the file stays as it
// was.
void CliTest::readOnlyFolder() {
    QFETCH(QStringList, args);
    QFETCH(QString, locked);
    QFETCH(int, fileMode);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    QFETCH(QByteArray, content);

    if (::geteuid() == 0) {
        // "nobody" must reach the executable, the input and the folders.
        asNobody_ = true;
        const QString bin = tmp_->path() + "/bin";
        QVERIFY(QDir().mkpath(bin));
        exe_ = bin + "/nimbulator";
        QVERIFY(QFile::copy(QStringLiteral(NIMB_EXE), exe_));
        QVERIFY(::chmod(QFile::encodeName(tmp_->path()).constData(), 0755) == 0);
        // The output folders are that user's own.
        for (const QString& f : {metar_, raw_})
            QVERIFY(::chown(QFile::encodeName(f).constData(), unprivileged::kNobody,
                            unprivileged::kNobody) == 0);
    }
    const QString folder = locked == "metar" ? metar_ : raw_;
    const QString name = locked == "metar" ? "METAR.rwx" : "raw_METAR.rwx";
    const QByteArray old = locked == "metar" ? kOldMetar : QByteArray("old raw\n");
    const QByteArray file = QFile::encodeName(folder + "/" + name);
    if (fileMode >= 0) {
        writeFile(folder + "/" + name, old);
        QVERIFY(::chmod(file.constData(), mode_t(fileMode)) == 0);
    }
    const QByteArray dir = QFile::encodeName(folder);
    QVERIFY(::chmod(dir.constData(), 0555) == 0);
    const bool bypassed = !asNobody_ && ::access(dir.constData(), W_OK) == 0;
    const Result r = runToEnd(args);
    ::chmod(dir.constData(), 0755);

    if (r.exitCode == kCannotLeaveRoot && asNobody_)
        QSKIP("needs the user \"nobody\": running as root, and root cannot become it here");
    if (bypassed)
        QSKIP("needs folder permissions that bind: this user may create files in a 0555 folder");
    QCOMPARE(r.exitCode, exitCode);
    QCOMPARE(r.out, exitCode == 0 ? QByteArray("5 stations out of 5 listed\n") : QByteArray());
    if (!message.isEmpty())
        QVERIFY2(r.err.contains(expand({message}).first().toUtf8()), r.err.constData());
    QCOMPARE(readAll(folder + "/" + name), content);
    QCOMPARE(entries(folder), fileMode >= 0 ? QStringList{name} : QStringList{});
}

void CliTest::librariesLoaded_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("answer"); // -1: no server
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<bool>("http");

    QTest::newRow("local file") << QStringList{"--once", "--input", "{in}"} << -1 << 0 << false;
    QTest::newRow("local file that cannot be read")
        << QStringList{"--once", "--input", "{tmp}/none.txt"} << -1 << 1 << false;
    QTest::newRow("help") << QStringList{"--help"} << -1 << 0 << false;
    QTest::newRow("download") << QStringList{"--once"} << int(CycleServer::Serve) << 0 << true;
    QTest::newRow("failed download")
        << QStringList{"--once"} << int(CycleServer::NotFound) << 1 << true;
}

// Which libraries a run loads, from the dynamic loader's own account
// (LD_DEBUG=files): the HTTP library only for a download, and never a
// library of the window.
void CliTest::librariesLoaded() {
    QFETCH(QStringList, args);
    QFETCH(int, answer);
    QFETCH(int, exitCode);
    QFETCH(bool, http);

    const std::unique_ptr<CycleServer> server = listening(answer);
    QVERIFY(answer < 0 || server);
    extraEnvironment_ << "LD_DEBUG=files";
    const Result r = runToEnd(args, server ? server->baseUrl() : QString());
    QCOMPARE(r.exitCode, exitCode);
    static const QRegularExpression opened("file=(\\S+) +\\[0\\]; +(needed|dynamically loaded) by");
    QStringList libraries;
    for (auto it = opened.globalMatch(QString::fromUtf8(r.err)); it.hasNext();)
        libraries << it.next().captured(1);
    QVERIFY2(libraries.contains("libQt6Core.so.6"), qPrintable(libraries.join(' ')));
    QCOMPARE(libraries.filter(QRegularExpression("^libcurl")).size(), http ? 1 : 0);
    QVERIFY2(libraries.filter(QRegularExpression("^libQt6(Gui|Widgets)|^libnimbulator-window"))
                 .isEmpty(),
             qPrintable(libraries.join(' ')));
}

// The executable copied without its window module still runs the console
// mode, and says why the window cannot open.
void CliTest::windowModuleMissing() {
    const QString bin = tmp_->path() + "/bin";
    QVERIFY(QDir().mkpath(bin));
    exe_ = bin + "/nimbulator";
    QVERIFY(QFile::copy(QStringLiteral(NIMB_EXE), exe_));

    const Result window = runToEnd({"-platform", "offscreen"});
    QCOMPARE(window.exitCode, 1);
    QVERIFY2(window.err.startsWith("nimbulator: cannot open the window: libnimbulator-window.so is "
                                   "neither in " +
                                   QFile::encodeName(QFileInfo(bin).canonicalFilePath())),
             window.err.constData());
    QCOMPARE(window.out, QByteArray());

    const Result console = runToEnd({"--once", "--input", "{in}"});
    QCOMPARE(console.exitCode, 0);
    QCOMPARE(console.out, QByteArray("5 stations out of 5 listed\n"));
}

// Without a display and without a platform chosen by hand, the window says
// so and points to the console mode instead of letting Qt abort.
void CliTest::windowWithoutDisplay() {
    extraEnvironment_ << "QT_QPA_PLATFORM=";
    const Result r = runToEnd({});
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(r.err,
             QByteArray(
                 "nimbulator: cannot open the window: no display (DISPLAY/WAYLAND_DISPLAY unset); "
                 "use --once or --every for the console mode\n"));
    QCOMPARE(r.out, QByteArray());
}

void CliTest::windowModuleOfAnotherBuild_data() {
    QTest::addColumn<QString>("variant");
    QTest::addColumn<QString>("why");
    QTest::newRow("another build") << "other"
                                   << "(module 0.9-0123456789ab, program 1.0-";
    QTest::newRow("no build named") << "none"
                                    << "(the module names no build, program 1.0-";
}

// A window module that is not of the executable's build is not run.
void CliTest::windowModuleOfAnotherBuild() {
    QFETCH(QString, variant);
    QFETCH(QString, why);
    const QString bin = tmp_->path() + "/bin";
    QVERIFY(QDir().mkpath(bin));
    exe_ = bin + "/nimbulator";
    QVERIFY(QFile::copy(QStringLiteral(NIMB_EXE), exe_));
    QVERIFY(QFile::copy(QStringLiteral(NIMB_OTHER_MODULES "/othermodule-") + variant +
                            "/libnimbulator-window.so",
                        bin + "/libnimbulator-window.so"));

    const Result r = runToEnd({"-platform", "offscreen"});
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.startsWith(
                 "nimbulator: cannot open the window: libnimbulator-window.so belongs to another "
                 "build " +
                 why.toUtf8()),
             r.err.constData());
    QVERIFY2(r.err.endsWith(")\n"), r.err.constData());
}

QTEST_GUILESS_MAIN(CliTest)
#include "tst_cli.moc"
