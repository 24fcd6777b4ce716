// The station list with half a million rows: one rebuild (clear, append,
// complete) through the model while a list view shows it, and a scroll to
// the end, which a view that measured every row would pay for.
#include "ui/main/stationlistmodel.h"

#include <QApplication>
#include <QListView>

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

constexpr int rowCount = 500000;

std::vector<std::string> stationRows() {
    std::vector<std::string> rows;
    rows.reserve(rowCount);
    for (int i = 0; i < rowCount; ++i) {
        // Built piece by piece: GCC 12 warns falsely (-Wrestrict) about
        // "K" + std::to_string(...).
        std::string row = "K";
        row += std::to_string(100 + i % 900);
        row += " 181253Z 25008KT 10SM FEW250 18/09 A2992 RMK AO2 SLP132 T01830089";
        rows.push_back(std::move(row));
    }
    return rows;
}

void BM_RebuildShown(benchmark::State& state) {
    static const std::vector<std::string> rows = stationRows();
    QListView view;
    StationListModel model;
    view.setModel(&model);
    view.setUniformItemSizes(true);
    view.resize(418, 182);
    view.show();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        model.clear();
        for (const std::string& r : rows)
            model.append(r);
        model.complete();
        view.scrollToBottom();
        QCoreApplication::processEvents();
        view.repaint();
    }
    state.SetItemsProcessed(state.iterations() * rowCount);
}
BENCHMARK(BM_RebuildShown)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
