// Water engine text: a generated network of 100,000 junctions, about
// 100,000 pipes, 24-hour patterns and coordinates, imported from its text
// into a model made from the water template (sections read, objects, ties
// and cells written under one undo step), and the model exported back to
// text lines. Peak memory is the process's resident peak: run one benchmark
// per process to read it for that benchmark alone, e.g.
//   bench_waterinp --benchmark_filter=Import
#include "core/MappedLines.h"
#include "core/UndoHistory.h"
#include "inp/SectionTables.h"
#include "inp/WaterExport.h"
#include "inp/WaterImport.h"
#include "map/MapModel.h"
#include "map/LoadWarnings.h"

#include "EngineTextBench.h"
#include "WaterNetworkText.h"

namespace {

using BenchNet::NetworkText;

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
