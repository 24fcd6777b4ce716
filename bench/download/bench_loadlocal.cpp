// "Load local RWX" of a 100 MB file of 500,000 reports, until the station
// list shows it; with the peak memory of the process over its level before.
#include "app/seams.h"
#include "benchwindow.h"
#include "ui/main/stationlistmodel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QPushButton>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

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

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    window.open();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
