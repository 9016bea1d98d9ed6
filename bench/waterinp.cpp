// Water engine text: a generated network of 100,000 junctions, about
// 100,000 pipes, 24-hour patterns and coordinates, imported from its text
// into a model made from the water template (sections read, objects, ties
// and cells written under one undo step), and the model exported back to
// text lines. Peak memory is the process's resident peak: run one benchmark
// per process to read it for that benchmark alone, e.g.
//   bench_waterinp --benchmark_filter=Import
#include "core/OXU_AnsiList.h"
#include "core/VORNUndo.h"
#include "inp/OXU_MultyTable.h"
#include "inp/WaterExport.h"
#include "inp/WaterImport.h"
#include "map/AlphaRenderer.h"
#include "map/LoadWarnings.h"

#include "EngineTextBench.h"

namespace {

constexpr int Junctions = 100000;
constexpr int Columns = 316; // junctions per row of the grid
constexpr int Patterns = 10;

QStringList NetworkText() {
  QStringList t;
  t << "[Junctions]";
  for (int i = 0; i < Junctions; ++i)
    t << QStringLiteral("J%1 %2 %3 %4").arg(i).arg(10 + i % 50).arg(0.1 * (i % 7)).arg(i % Patterns);
  t << "[Reservoirs]" << "R1 120";
  t << "[Pipes]" << "P0 R1 J0 100 300 120";
  // A chain along each row, and a link down to the next row every tenth junction.
  int n = 1;
  for (int i = 1; i < Junctions; ++i) {
    if (i % Columns != 0)
      t << QStringLiteral("P%1 J%2 J%3 100 200 110").arg(n++).arg(i - 1).arg(i);
    if (i >= Columns && (i % 10 == 0 || i % Columns == 0))
      t << QStringLiteral("P%1 J%2 J%3 100 150 110").arg(n++).arg(i - Columns).arg(i);
  }
  t << "[Patterns]";
  for (int p = 0; p < Patterns; ++p) {
    QString line = QString::number(p);
    for (int h = 0; h < 24; ++h)
      line += QStringLiteral(" %1").arg(0.5 + 0.05 * ((h + p) % 20));
    t << line;
  }
  t << "[Coordinates]" << "R1 -10 0";
  for (int i = 0; i < Junctions; ++i)
    t << QStringLiteral("J%1 %2 %3").arg(i).arg((i % Columns) * 10).arg((i / Columns) * 10);
  t << "[Times]" << "Duration 24:00" << "[Options]" << "Units LPS";
  return t;
}

std::unique_ptr<TAlphaRender> NewModel() { return ModelFromTemplate(QStringLiteral(RIVELO_WATER_TEMPLATE)); }

void Import(TAlphaRender &M, const QStringList &Text) {
  TMultyTable set;
  set.ImportFromINP(Text);
  TLoadWarnings w;
  ImportWaterModel(M, set, true, w);
}

void BM_WaterImport(benchmark::State &State) { TimeImport(State, NetworkText(), NewModel, Import); }
BENCHMARK(BM_WaterImport)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SectionsRead(benchmark::State &State) {
  const QStringList text = NetworkText();
  for (auto _ : State) {
    TMultyTable set;
    set.ImportFromINP(text);
    benchmark::DoNotOptimize(set);
  }
  State.counters["peak_MB"] = PeakMegabytes();
}
BENCHMARK(BM_SectionsRead)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_WaterExport(benchmark::State &State) {
  std::unique_ptr<TAlphaRender> m = NewModel();
  Import(*m, NetworkText());
  History->Clear();
  TimeExport(State, [&](TMultyTable &Set) { ExportWaterModel(*m, Set, false, true, -1); });
}
BENCHMARK(BM_WaterExport)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
