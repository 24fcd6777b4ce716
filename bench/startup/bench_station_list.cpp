// The station list with half a million rows: one rebuild (clear, append,
// complete) through the model while a list view shows it, and a scroll to
// the end, which a view that measured every row would pay for. The rows are
// views into one text, as a run makes them; the view is the window's own
// (StationListView) or, for comparison, a plain QListView with uniform item
// sizes.
#include "ui/main/stationlistmodel.h"
#include "ui/main/stationlistview.h"

#include <QApplication>
#include <QListView>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int rowCount = 500000;

struct Rows {
    QByteArray text;
    std::vector<std::string_view> rows;
};

const Rows& stationRows() {
    static const Rows built = [] {
        Rows r;
        QByteArray text;
        std::vector<std::pair<qsizetype, qsizetype>> spans;
        for (int i = 0; i < rowCount; ++i) {
            text += "2024/05/01 12:53\n";
            const qsizetype start = text.size();
            text += 'K';
            text += QByteArray::number(100 + i % 900);
            text += " 181253Z 25008KT 10SM FEW250 18/09 A2992 RMK AO2 SLP132 T01830089";
            spans.emplace_back(start, text.size() - start);
            text += "\n\n";
        }
        r.text = text;
        for (auto [start, length] : spans)
            r.rows.emplace_back(r.text.constData() + start, std::size_t(length));
        return r;
    }();
    return built;
}

void rebuildShown(benchmark::State& state, std::unique_ptr<QListView> view) {
    const Rows& rows = stationRows();
    StationListModel model;
    view->setModel(&model);
    view->setUniformItemSizes(true);
    view->resize(418, 182);
    view->show();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        model.clear(rows.text);
        for (std::string_view r : rows.rows)
            model.append(r);
        model.complete();
        view->scrollToBottom();
        QCoreApplication::processEvents();
        view->repaint();
    }
    state.SetItemsProcessed(state.iterations() * rowCount);
}

void BM_RebuildShown(benchmark::State& state) {
    rebuildShown(state, std::make_unique<StationListView>());
}
BENCHMARK(BM_RebuildShown)->Unit(benchmark::kMillisecond);

void BM_RebuildShownQListView(benchmark::State& state) {
    rebuildShown(state, std::make_unique<QListView>());
}
BENCHMARK(BM_RebuildShownQListView)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
