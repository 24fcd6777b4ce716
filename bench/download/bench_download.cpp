// A cycle file from a file server on 127.0.0.1 through the download
// window (transfer, progress display, processing, METAR.rwx) against
// `curl -s -o /dev/null` of the same address, alternating in the same run.
// ratio: the whole road (transfer, processing, METAR.rwx written)
// over curl; transfer_ratio: up to the last piece of the body, with the
// progress display, over curl; events: progress events a download; faults:
// page faults of the program's road.
#include "benchwindow.h"
#include "testservers.h"
#include "ui/download/dlwnd.h"
#include "ui/main/windowdisplay.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

namespace {

benchwin::Window window;
QTemporaryDir served;
testsrv::FileServer server;
bool serverUp = false;

long minorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

void DownloadAndProcess(benchmark::State& state) {
    const int megabytes = int(state.range(0));
    const QString name = QStringLiteral("%1MB.TXT").arg(megabytes);
    const qint64 size = benchwin::writeCycleFile(served.filePath(name), megabytes * 12400, 70);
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
        QProcess::execute(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("-o"),
                                                   QStringLiteral("/dev/null"), url});
        curlSeconds += t.nsecsElapsed() / 1e9;

        const long faultsBefore = minorFaults();
        t.restart();
        std::shared_ptr<dlWnd> w =
            dlWnd::openNew([](QLabel* status, QWidget* redraw, const QByteArray& text) {
                return std::unique_ptr<nimb::DisplayPort>(
                    std::make_unique<WindowDisplay>(window.win.get(), status, redraw, text));
            });
        qint64 lastPiece = 0; // the transfer ends with its last piece
        QObject::connect(w->noaaSocket, &HTTPSocket::ReceiveProgress, w.get(), [&] {
            lastPiece = t.nsecsElapsed();
            ++events;
        });
        w->noaaSocket->Get(url);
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

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    window.open();
    serverUp = server.start(served.path());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
