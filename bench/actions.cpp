// The enabling of the main window's commands: one pass over all 121 rules,
// with the state read from the project benchmark's model (100,000 junctions
// and 100,000 tied pipes) as the window reads it whenever it is idle. Goal:
// well under 1 ms.
#include "BenchProject.h"

#include "app/ActionList.h"
#include "core/MappedLines.h"
#include "geo/VectorLayer.h"
#include "map/MapModel.h"

#include <benchmark/benchmark.h>

namespace {

void EnablingPass(benchmark::State &state) {
  const QString path = QDir::tempPath() + QStringLiteral("/rivelo_bench_actions.darOdizo");
  BenchProject::WriteProject(path);
  TAlphaRender model;
  TAnsiList text;
  text.LoadFromFile(path);
  const QString error = model.ImportTabBase(text, QDir::tempPath() + QLatin1Char('/'));
  if (!error.isEmpty()) {
    state.SkipWithError(error.toStdString().c_str());
    return;
  }
  model.CurrentLayer = model.GetLayer(QStringLiteral("Model") + BenchProject::Sep + QStringLiteral("Junction"));
  // Every command with a handler, so that no rule is skipped.
  TActionList list;
  for (const TActionRow &r : TActionList::Rows())
    list.SetHandler(QLatin1String(r.Name), [] {});
  VGLayer newObj(QStringLiteral("NewObj=Новый объект"), 3);
  int enabled = 0;
  for (auto _ : state) {
    const TActionState s = ModelActionState(model, &newObj);
    for (int i = 0; i < list.Count(); ++i)
      enabled += list.Enabled(i, s);
    benchmark::DoNotOptimize(enabled);
  }
  state.counters["enabled"] = double(enabled) / double(state.iterations());
}

} // namespace

BENCHMARK(EnablingPass)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
