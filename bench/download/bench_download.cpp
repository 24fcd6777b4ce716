// A cycle file from a file server on 127.0.0.1 through the download
// window (transfer, progress display, processing, METAR.rwx) against
// `curl -s -o /dev/null` of the same address, alternating in the same run.
// ratio: the whole road (transfer, processing, METAR.rwx written)
// over curl; transfer_ratio: up to the last piece of the body, with the
// progress display, over curl; events: progress events a download; faults:
// page faults of the program's road.
//
// Update: the window's road of an update of the current hour's file alone
// (1) over curl of that file, and of three files (3: at minute 50, the
// previous and the next hour's too, each of 1 MB) over curl fetching the
// same three in one process, side by side (`curl -Z`: each on a connection
// of its own, HTTP/1.0, as the program fetches them); without copies, so
// the files come whole and their copies are written, as at the first update
// of an hour. UpdateFromCopies: the same three answered "304 Not Modified"
// (the copies reused) over curl asking the same three conditional requests
// side by side. UpdateBytes: the bytes on the wire of an update of three
// files of 1 MB, without copies and with them. Once: `nimbulator --once` as
// a whole process, the three files without copies (0) and all answered 304
// (1), over the same curl commands; the medians of the runs and of the runs'
// own ratios.
//
// The file servers answer each connection on a thread of its own, as a web
// server does, so that files fetched side by side come side by side; the
// one of the updates gives ETags, so that copies are kept.
#include "benchwindow.h"
#include "tests/support/testservers.h"
#include "ui/download/dlwnd.h"
#include "ui/main/windowdisplay.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTimeZone>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>

namespace {

benchwin::Window window;
QTemporaryDir served;
testsrv::FileServer server;      // without validators: every file comes whole
testsrv::FileServer conditional; // with them: a file asked for with its ETag is a 304
bool serverUp = false;
QTemporaryDir data; // the copies of the cycle files

// An update at 13:50 UTC: the files 13Z, 12Z and 14Z, whose reports
// (12:00 to 12:59) are all in the past and within two hours.
const QDateTime kAt(QDate(2024, 5, 1), QTime(13, 50), QTimeZone::utc());
const char* const kHours[] = {"12", "13", "14"};

std::shared_ptr<dlWnd> openWindow() {
    WindowParts parts = window.win->runParts();
    parts.link.clear(); // X-Plane is neither told nor watched
    return dlWnd::openNew(
        [parts](QLabel* status, QWidget* redraw) { return windowRequest(parts, status, redraw); });
}

// Runs one update in a new window to its processed end; false when it failed.
bool runUpdate(bool currentOnly) {
    std::shared_ptr<dlWnd> w = openWindow();
    w->startUpdate(kAt, currentOnly);
    while (!w->Timer1->isActive()) // started once the text is processed
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const bool ok = !w->failed();
    w->close();
    QCoreApplication::processEvents();
    return ok;
}

// The yardstick: curl fetching url into nothing, as a process of its own.
void fetchWithCurl(const QString& url) {
    QProcess::execute(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("-o"),
                                               QStringLiteral("/dev/null"), url});
}

// The yardstick of several files: one curl process fetching them side by
// side (-Z), each on a connection of its own, HTTP/1.0 (-0), into nothing;
// with an ETag for a file, asked for with If-None-Match (--next gives each
// address options of its own).
QStringList curlArguments(const QStringList& urls, const QStringList& etags = {}) {
    QStringList args{QStringLiteral("-s"), QStringLiteral("-Z")};
    for (qsizetype i = 0; i < urls.size(); ++i) {
        if (i > 0)
            args << QStringLiteral("--next");
        args << QStringLiteral("-0") << QStringLiteral("-o") << QStringLiteral("/dev/null");
        if (i < etags.size())
            args << QStringLiteral("-H") << QStringLiteral("If-None-Match: ") + etags[i];
        args << urls[i];
    }
    return args;
}

// Runs program to its end; its wall time in seconds, or -1 when it failed.
double timedRun(const QString& program, const QStringList& args,
                const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer t;
    t.start();
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return -1;
    return double(t.nsecsElapsed()) / 1e9;
}

// The three files of an update at kAt, of 1 MB each, in `folder` of the
// served folder; their addresses on `on`, in the order of the transfers
// (current, previous, next) and their ETags there.
struct ThreeFiles {
    QStringList urls;
    QStringList etags;
    qint64 size = 0;
};
ThreeFiles threeFiles(const QString& folder, const testsrv::FileServer& on) {
    ThreeFiles f;
    QDir(served.path()).mkpath(folder);
    for (const char* hour : {kHours[1], kHours[0], kHours[2]}) {
        const QString name = QStringLiteral("%1/%2Z.TXT").arg(folder, QLatin1String(hour));
        const QString path = served.filePath(name);
        if (!QFileInfo::exists(path))
            f.size = benchwin::writeCycleFile(path, 12400, 70);
        else
            f.size = QFileInfo(path).size();
        struct stat info {};
        ::stat(QFile::encodeName(path).constData(), &info);
        f.urls << on.url(QStringLiteral("/") + name);
        f.etags << QString::fromStdString(testsrv::FileServer::etagOf(info));
    }
    return f;
}

long minorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

void DownloadAndProcess(benchmark::State& state) {
    const int megabytes = int(state.range(0));
    // the current hour's file of kAt, in a folder of its own per size
    const QString folder = QStringLiteral("%1MB").arg(megabytes);
    QDir(served.path()).mkpath(folder);
    const QString name = folder + QStringLiteral("/%1Z.TXT").arg(QLatin1String(kHours[1]));
    const qint64 size = benchwin::writeCycleFile(served.filePath(name), megabytes * 12400, 70);
    qputenv("NIMBULATOR_CYCLE_URL", server.url(QStringLiteral("/") + folder + "/").toUtf8());
    if (!serverUp || size <= 0) {
        state.SkipWithError("no server");
        return;
    }
    if (QStandardPaths::findExecutable(QStringLiteral("curl")).isEmpty()) {
        state.SkipWithError("no curl to compare with");
        return;
    }
    const QString url = server.url(QStringLiteral("/") + name);
    double curlSeconds = 0, ownSeconds = 0, transferSeconds = 0;
    qint64 events = 0;
    long faults = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        fetchWithCurl(url);
        curlSeconds += t.nsecsElapsed() / 1e9;

        const long faultsBefore = minorFaults();
        t.restart();
        std::shared_ptr<dlWnd> w = openWindow();
        qint64 lastPiece = 0; // the transfer ends with its last piece
        QObject::connect(w->updateRun, &nimb::UpdateRun::progress, w.get(), [&] {
            lastPiece = t.nsecsElapsed();
            ++events;
        });
        w->startUpdate(kAt, true);
        while (!w->Timer1->isActive()) // started once the text is processed
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const double own = t.nsecsElapsed() / 1e9;
        faults += minorFaults() - faultsBefore;
        ownSeconds += own;
        transferSeconds += lastPiece / 1e9;
        state.SetIterationTime(own);
        if (w->failed())
            state.SkipWithError("download failed");
        w->close();
        QCoreApplication::processEvents();
    }
    state.counters["file_MB"] = double(size) / 1e6;
    state.counters["curl_ms"] = curlSeconds * 1000 / double(state.iterations());
    state.counters["transfer_ms"] = transferSeconds * 1000 / double(state.iterations());
    state.counters["faults"] = double(faults) / double(state.iterations());
    state.counters["events"] = double(events) / double(state.iterations());
    state.counters["transfer_ratio"] = transferSeconds / curlSeconds;
    state.counters["ratio"] = ownSeconds / curlSeconds;
}
BENCHMARK(DownloadAndProcess)->Arg(1)->Arg(50)->UseManualTime()->Unit(benchmark::kMillisecond);

// The copies of the window's updates.
void removeCopies() {
    QDir(data.filePath(QStringLiteral("nimbulator/cycles"))).removeRecursively();
}

// Each iteration: curl with args, then one update of the window (of the
// current hour's file alone, or of three; with its copies removed first, or
// kept), which is the iteration's time; curl_ms and the ratio to curl.
void againstCurl(benchmark::State& state, const QStringList& args, bool currentOnly,
                 bool withoutCopies) {
    double curlSeconds = 0, ownSeconds = 0;
    for (auto _ : state) {
        const double curl = timedRun(QStringLiteral("curl"), args);
        if (curl < 0)
            state.SkipWithError("curl failed");
        curlSeconds += curl;
        if (withoutCopies)
            removeCopies();
        QElapsedTimer t;
        t.start();
        if (!runUpdate(currentOnly))
            state.SkipWithError("update failed");
        const double own = t.nsecsElapsed() / 1e9;
        ownSeconds += own;
        state.SetIterationTime(own);
    }
    state.counters["curl_ms"] = curlSeconds * 1000 / double(state.iterations());
    state.counters["ratio"] = ownSeconds / curlSeconds;
}

// One update of `files` files (1 or 3) of 1 MB each, without copies.
void Update(benchmark::State& state) {
    const int files = int(state.range(0));
    const ThreeFiles three = threeFiles(QStringLiteral("update"), conditional);
    qputenv("NIMBULATOR_CYCLE_URL", conditional.url(QStringLiteral("/update/")).toUtf8());
    if (!serverUp || three.size <= 0 ||
        QStandardPaths::findExecutable(QStringLiteral("curl")).isEmpty()) {
        state.SkipWithError("no server or no curl");
        return;
    }
    const QStringList args =
        files == 1 ? curlArguments({three.urls.first()}) : curlArguments(three.urls);
    againstCurl(state, args, files == 1, true);
    state.counters["file_MB"] = double(three.size) / 1e6;
}
BENCHMARK(Update)->Arg(1)->Arg(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// One update of three files of 1 MB, each answered "304 Not Modified" and
// taken from its copy (one update before the first iteration keeps them).
void UpdateFromCopies(benchmark::State& state) {
    const ThreeFiles three = threeFiles(QStringLiteral("copies"), conditional);
    qputenv("NIMBULATOR_CYCLE_URL", conditional.url(QStringLiteral("/copies/")).toUtf8());
    removeCopies();
    if (!serverUp || three.size <= 0 || !runUpdate(false) ||
        QStandardPaths::findExecutable(QStringLiteral("curl")).isEmpty()) {
        state.SkipWithError("no server, no first update or no curl");
        return;
    }
    const QStringList args = curlArguments(three.urls, three.etags);
    againstCurl(state, args, false, false);
}
BENCHMARK(UpdateFromCopies)->UseManualTime()->Unit(benchmark::kMillisecond);

// The bytes on the wire of an update of three files of 1 MB: the first
// without copies, then with them, each file unchanged.
void UpdateBytes(benchmark::State& state) {
    testsrv::CycleServer cycles;
    QTemporaryDir files;
    for (const char* hour : kHours) {
        const QString path = files.filePath(QStringLiteral("%1Z.TXT").arg(QLatin1String(hour)));
        benchwin::writeCycleFile(path, 12400, 70);
        cycles.serve(QStringLiteral("%1Z.TXT").arg(QLatin1String(hour)),
                     {testsrv::readFile(path), "Wed, 01 May 2024 13:49:10 GMT",
                      "\"" + QByteArray(hour) + "-1\""});
    }
    qputenv("NIMBULATOR_CYCLE_URL", cycles.baseUrl().toUtf8());
    qint64 without = 0, with = 0;
    for (auto _ : state) {
        QDir(data.filePath(QStringLiteral("nimbulator/cycles"))).removeRecursively();
        qint64 before = cycles.bytesSent();
        if (!runUpdate(false))
            state.SkipWithError("update failed");
        without += cycles.bytesSent() - before;
        before = cycles.bytesSent();
        if (!runUpdate(false))
            state.SkipWithError("update failed");
        with += cycles.bytesSent() - before;
    }
    const double n = double(state.iterations());
    state.counters["without_copies_bytes"] = double(without) / n;
    state.counters["with_copies_bytes"] = double(with) / n;
    state.counters["with_over_without"] = double(with) / double(without);
}
BENCHMARK(UpdateBytes)->Iterations(3)->Unit(benchmark::kMillisecond);

// `nimbulator --once` as a user runs it, at 13:50 UTC (NIMBULATOR_UTC_NOW):
// three files of 1 MB without copies (0), or all three answered 304 from
// their copies (1), alternating with curl fetching the same three side by
// side (with their ETags for 1). The medians of the runs and of their own
// ratios.
void Once(benchmark::State& state) {
    const bool fromCopies = state.range(0) == 1;
    const testsrv::FileServer& on = conditional;
    const QString folder = QStringLiteral("once");
    const ThreeFiles three = threeFiles(folder, on);
    QTemporaryDir out, home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("NIMBULATOR_CYCLE_URL"), on.url(QStringLiteral("/%1/").arg(folder)));
    env.insert(QStringLiteral("NIMBULATOR_UTC_NOW"), kAt.toString(Qt::ISODate));
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.remove(QStringLiteral("DISPLAY"));
    for (const char* proxy : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"})
        env.remove(QLatin1String(proxy));
    const QStringList own{QStringLiteral("--once"), QStringLiteral("--quiet"),
                          QStringLiteral("--metar-dir"), out.path()};
    const QStringList curl =
        fromCopies ? curlArguments(three.urls, three.etags) : curlArguments(three.urls);
    // one unmeasured run of each: caches, the first copies
    if (!serverUp || three.size <= 0 || timedRun(QStringLiteral(NIMB_EXE), own, env) < 0 ||
        timedRun(QStringLiteral("curl"), curl, env) < 0) {
        state.SkipWithError("no server, or a run failed");
        return;
    }
    const QString copies = home.filePath(QStringLiteral("data/nimbulator/cycles"));
    std::vector<double> ownRuns, curlRuns, ratios;
    for (auto _ : state) {
        const double c = timedRun(QStringLiteral("curl"), curl, env);
        if (!fromCopies)
            QDir(copies).removeRecursively();
        const double o = timedRun(QStringLiteral(NIMB_EXE), own, env);
        if (c < 0 || o < 0) {
            state.SkipWithError("a run failed");
            break;
        }
        curlRuns.push_back(c);
        ownRuns.push_back(o);
        ratios.push_back(o / c);
        state.SetIterationTime(o);
    }
    state.counters["files_MB"] = 3 * double(three.size) / 1e6;
    state.counters["own_ms"] = benchwin::median(ownRuns) * 1000;
    state.counters["curl_ms"] = benchwin::median(curlRuns) * 1000;
    state.counters["ratio"] = benchwin::median(ratios);
}
BENCHMARK(Once)->Arg(0)->Arg(1)->Iterations(31)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
    window.open();
    conditional.setValidators(true);
    serverUp = server.start(served.path()) && conditional.start(served.path());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
