// Tree grid speed over a flat tree of 1,000,000 positions (every object of a
// large layer): rebuilding the visible rows, and one paint of a 1920 x 1080
// frame with two text columns after the tree column.
#include "BenchMain.h"
#include "core/TreeModel.h"
#include "ui/TreeGrid.h"

#include <QApplication>
#include <benchmark/benchmark.h>

namespace {

constexpr int Positions = 1000000;

struct TGrid {
  TfrmVTreeView F;
  TGrid() {
    F.resize(1920 + 16, 1080);
    F.Init();
    F.AdditionalColCnt = 2;
    F.OnGetText = [](TSubTree *, int Pos, int Col) { return QStringLiteral("Объект %1 / %2").arg(Pos).arg(Col); };
    F.RootNode()->SetCount(Positions);
    for (int i = 0; i < Positions; i += 10)
      F.RootNode()->SetData(i, i);
    F.RebuildView();
  }
};

void BM_RebuildView(benchmark::State &state) {
  TGrid G;
  for (auto _ : state)
    G.F.RebuildView();
  state.SetItemsProcessed(state.iterations() * Positions);
}
BENCHMARK(BM_RebuildView)->Unit(benchmark::kMillisecond);

void BM_PaintFrame(benchmark::State &state) {
  TGrid G;
  G.F.SetFirstRow(Positions / 2);
  for (auto _ : state)
    G.F.PaintBoxPaint();
  state.SetItemsProcessed(state.iterations() * (1080 / G.F.RowHeight()));
}
BENCHMARK(BM_PaintFrame)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) { return RunBenchmarks<QApplication>(argc, argv); }
