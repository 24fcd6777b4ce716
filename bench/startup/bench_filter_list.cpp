// Opening the main window on a nimbulator.conf that was damaged or written
// by hand, against opening it on none (the first start) in the same run:
// a stored size of 20000000 or 2000000000 over no entries, a million real
// entries, and one code of 50 MB. The window reads at most 10000 codes and
// leaves out entries longer than an ICAO code, so each stays within a small
// multiple of the yardstick (and well under a second); a million entries
// cost what QSettings takes to parse the file (BM_ParseMillionEntries) and
// little more.
#include "app/startup.h"
#include "state/globals.h"
#include "ui/main/mainwnd.h"

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

QTemporaryDir& configFolder() {
    static QTemporaryDir folder;
    return folder;
}

// Written anew, with a time of change of its own: QSettings keeps what it
// parsed of a file until the file changes, and every start of the program
// parses it once.
void writeConf(const QByteArray& text) {
    static int generation = 0;
    const QString path = configFolder().filePath("nimbulator.conf");
    QFile::remove(path);
    if (text.isNull())
        return;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size())
        qFatal("cannot write %s", qPrintable(path));
    f.setFileTime(QDateTime::currentDateTime().addSecs(++generation),
                  QFileDevice::FileModificationTime);
}

QByteArray entries(int count) {
    QByteArray text = "[filter]\n";
    text.reserve(qsizetype(count) * 16 + 32);
    for (int i = 0; i < count; ++i)
        text += QByteArray::number(i + 1) +
                "\\code=" + QByteArray::number(i % 1679616, 36).toUpper().rightJustified(4, 'K') +
                '\n';
    return text + "size=" + QByteArray::number(count) + '\n';
}

// One open and close of the window, as a start and end of the program.
void openWindow(benchmark::State& state, const QByteArray& conf) {
    for (auto _ : state) {
        state.PauseTiming();
        writeConf(conf);
        state.ResumeTiming();
        std::shared_ptr<mainWnd> w = openMainWindow();
        w->show();
        QCoreApplication::processEvents();
        w->hide();
        globals::reset();
        w.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

void BM_OpenFirstStart(benchmark::State& state) {
    openWindow(state, QByteArray());
}
BENCHMARK(BM_OpenFirstStart)->Unit(benchmark::kMillisecond);

void BM_OpenSize20M(benchmark::State& state) {
    openWindow(state, "[filter]\nsize=20000000\n");
}
BENCHMARK(BM_OpenSize20M)->Unit(benchmark::kMillisecond);

void BM_OpenSize2G(benchmark::State& state) {
    openWindow(state, "[filter]\nsize=2000000000\n");
}
BENCHMARK(BM_OpenSize2G)->Unit(benchmark::kMillisecond);

void BM_OpenMillionEntries(benchmark::State& state) {
    openWindow(state, entries(1000000));
}
BENCHMARK(BM_OpenMillionEntries)->Unit(benchmark::kMillisecond);

// The yardstick of the million: QSettings parsing the same file, and no more.
void BM_ParseMillionEntries(benchmark::State& state) {
    const QByteArray conf = entries(1000000);
    for (auto _ : state) {
        state.PauseTiming();
        writeConf(conf);
        state.ResumeTiming();
        QSettings s(configFolder().filePath("nimbulator.conf"), QSettings::IniFormat);
        benchmark::DoNotOptimize(s.contains(QStringLiteral("filter/size")));
    }
}
BENCHMARK(BM_ParseMillionEntries)->Unit(benchmark::kMillisecond);

void BM_Open10000Entries(benchmark::State& state) {
    openWindow(state, entries(10000));
}
BENCHMARK(BM_Open10000Entries)->Unit(benchmark::kMillisecond);

void BM_OpenCodeOf50MB(benchmark::State& state) {
    openWindow(state, "[filter]\n1\\code=" + QByteArray(50 << 20, 'A') + "\nsize=1\n");
}
BENCHMARK(BM_OpenCodeOf50MB)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!configFolder().isValid())
        qFatal("no temporary folder");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(configFolder().path()));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
