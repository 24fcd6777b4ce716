// "Load local RWX" of large files through the open main window.
//
// LoadLocal: a 100 MB file of 500,000 reports, until the station list shows
// it; with the peak memory of the process over its level before.
//
// ShortRowsAgainstFloor: a 100.5 MB file of 1.5 million short reports
// (benchwin::writeShortCycleFile) against the floor, bench_floor FILE FOLDER
// (bench/yardsticks: read once, memchr once, write and rename), as a whole
// process, in alternate runs. Each iteration times first the floor, then the
// program from the click on "Load local RWX" until the station list has been
// painted with the new rows (events processed as the running program would,
// so everything the click made dirty is drawn), then a scroll to the last row
// with its paint and one back to the first. The counters are medians:
// floor_ms, own_ms, ratio (of each iteration's own over its floor: the
// median of the pairs' ratios), ratio_of_medians, scroll_end_ms, scroll_back_ms;
// peak_first (the first load) and peak_reload (a load over a full list), the
// highest resident memory of the process during the load over the level just
// before it, per byte of the file; held_first, the resident memory the first
// load leaves behind, per byte of the file.
#include "benchwindow.h"
#include "seams/seams.h"
#include "ui/main/stationlistmodel.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QListView>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <vector>

namespace {

benchwin::Window window;
QTemporaryDir files;

double peakRssBytes() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_maxrss) * 1024.0;
}

void LoadLocal(benchmark::State& state) {
    const QString path = files.filePath(QStringLiteral("raw_METAR.rwx"));
    const qint64 size = benchwin::writeCycleFile(path, 500000, 198);
    QCoreApplication::processEvents();
    const double before = peakRssBytes();
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        seams::setNextFileName(path);
        window.win->bt_Local->click();
        window.win->LB_rwxStation->repaint(); // the list drawn with the new rows
        state.SetIterationTime(t.nsecsElapsed() / 1e9);
        if (window.win->stationModel->count() != 500000)
            state.SkipWithError("the list does not hold every report");
        QCoreApplication::processEvents();
    }
    state.counters["file_MB"] = double(size) / 1e6;
    state.counters["peak_over_file"] = (peakRssBytes() - before) / double(size);
    state.counters["peak_MB"] = (peakRssBytes() - before) / 1e6;
}
BENCHMARK(LoadLocal)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// Resident memory now and at its highest since the last reset, in bytes.
qint64 statusField(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qsizetype(qstrlen(field))).trimmed().split(' ').value(0).toLongLong() *
                   1024;
    return -1;
}

// Makes the highest resident memory the current one (Linux: "5" in
// clear_refs), so that a peak can be measured load by load.
bool resetPeak() {
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

// Counts the paints of a widget.
class PaintCount : public QObject {
  public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// Processes events as the running program would until `counter` has seen a
// paint more than `before`; false after ten seconds without one.
bool untilPainted(const PaintCount& counter, int before) {
    QElapsedTimer guard;
    guard.start();
    while (counter.paints == before) {
        if (guard.elapsed() > 10000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    QCoreApplication::processEvents(); // and whatever else the change left dirty
    return true;
}

void ShortRowsAgainstFloor(benchmark::State& state) {
    constexpr int stations = 1500000;
    const QString path = files.filePath(QStringLiteral("short.rwx"));
    const qint64 size = benchwin::writeShortCycleFile(path, stations);
    QTemporaryDir floorOut;
    const QString floorProgram = QStringLiteral(NIMB_BENCH_FLOOR);
    QListView* view = window.win->LB_rwxStation;
    PaintCount counter;
    view->viewport()->installEventFilter(&counter);
    QCoreApplication::processEvents();

    std::vector<double> floorMs, ownMs, ratios, endMs, backMs, peaks;
    double held = -1;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        if (QProcess::execute(floorProgram, {path, floorOut.path()}) != 0) {
            state.SkipWithError("bench_floor failed");
            return;
        }
        floorMs.push_back(t.nsecsElapsed() / 1e6);

        const qint64 before = statusField("VmRSS:");
        const bool peakKnown = resetPeak();
        int painted = counter.paints;
        t.restart();
        seams::setNextFileName(path);
        window.win->bt_Local->click();
        if (!untilPainted(counter, painted)) {
            state.SkipWithError("the list was not painted");
            return;
        }
        const double own = t.nsecsElapsed() / 1e6;
        ownMs.push_back(own);
        ratios.push_back(own / floorMs.back());
        state.SetIterationTime(own / 1e3);
        if (peakKnown)
            peaks.push_back(double(statusField("VmHWM:") - before) / double(size));
        if (held < 0)
            held = double(statusField("VmRSS:") - before) / double(size);
        if (window.win->stationModel->count() != std::size_t(stations)) {
            state.SkipWithError("the list does not hold every report");
            return;
        }

        painted = counter.paints;
        t.restart();
        view->scrollToBottom();
        if (!untilPainted(counter, painted) ||
            view->verticalScrollBar()->value() != view->verticalScrollBar()->maximum()) {
            state.SkipWithError("no scroll to the end");
            return;
        }
        endMs.push_back(t.nsecsElapsed() / 1e6);
        painted = counter.paints;
        t.restart();
        view->scrollToTop();
        if (!untilPainted(counter, painted)) {
            state.SkipWithError("no scroll back");
            return;
        }
        backMs.push_back(t.nsecsElapsed() / 1e6);
    }
    view->viewport()->removeEventFilter(&counter);
    state.counters["file_MB"] = double(size) / 1e6;
    state.counters["floor_ms"] = benchwin::median(floorMs);
    state.counters["own_ms"] = benchwin::median(ownMs);
    state.counters["ratio"] = benchwin::median(ratios);
    state.counters["ratio_of_medians"] = benchwin::median(ownMs) / benchwin::median(floorMs);
    state.counters["scroll_end_ms"] = benchwin::median(endMs);
    state.counters["scroll_back_ms"] = benchwin::median(backMs);
    state.counters["held_first"] = held;
    if (!peaks.empty()) {
        state.counters["peak_first"] = peaks.front();
        peaks.erase(peaks.begin());
        state.counters["peak_reload"] = benchwin::median(peaks);
    }
}
BENCHMARK(ShortRowsAgainstFloor)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(9);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    window.open();
    // Every report line: the files repeat station codes (four letters give
    // 456,976), and each of their rows is to be listed.
    {
        const QSignalBlocker block(window.win->cb_everyReport);
        window.win->cb_everyReport->setChecked(true);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
