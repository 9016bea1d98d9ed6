// One property edit answered "fill all selected" on every junction of the
// project benchmark's model (100,000 junctions, 100,000 tied pipes): the
// value is written to each selected row as one undo step.
#include "BenchProject.h"

#include "app/MainContext.h"
#include "app/ObjectCallbacks.h"
#include "core/MappedLines.h"
#include "core/Prompt.h"
#include "core/UndoHistory.h"
#include "geo/VectorLayer.h"
#include "map/MapModel.h"
#include "map/MapContext.h"

#include <benchmark/benchmark.h>

namespace {

// Times one call of SetPropertyText, with the project written, imported and every junction
// selected once before the loop. The selection is not renewed between iterations, so each edit
// relies on it outlasting the one before.
QString ProjectPath() { return QDir::tempPath() + QStringLiteral("/rivelo_bench_objectcallbacks.darOdizo"); }

void FillAllSelected(benchmark::State &state) {
  BenchProject::WriteProject(ProjectPath());
  TAlphaRender model;
  {
    // The text list lives only in this block, so it is destroyed before any edit is timed.
    TAnsiList text;
    text.LoadFromFile(ProjectPath());
    const QString error = model.ImportTabBase(text, QDir::tempPath() + QLatin1Char('/'));
    if (!error.isEmpty()) {
      state.SkipWithError(error.toStdString().c_str());
      return;
    }
  }
  VGLayer *junc = model.GetLayer(QStringLiteral("Model") + BenchProject::Sep + QStringLiteral("Junction"));
  if (!junc) {
    state.SkipWithError("no junction layer");
    return;
  }
  TMemTable *t = junc->Sem();
  t->SetAll(TTag::kMaskSelected);
  TMapContext map(model);
  TMainContext context;
  TObjectCallbacks callbacks(map, context);
  TNullPrompt yes;
  yes.Reply = TAnswer::Yes;
  SetPrompt(&yes);
  History->SetEnabled(true);
  int round = 0;
  for (auto _ : state) {
    junc->CurrentID = t->GetKey(0);
    // The value alternates so that no iteration rewrites the text already stored: round 1 gives
    // 101, round 2 gives 100, round 3 gives 101 again.
    callbacks.SetPropertyText(QStringLiteral("Elev"), QString::number(100 + (++round % 2)), junc);
    state.PauseTiming();
    // Emptied with the clock stopped, so undo records neither pile up across iterations nor count
    // towards the time.
    History->Clear();
    state.ResumeTiming();
  }
  // The prompt is a local object, so its pointer must be withdrawn before the function returns.
  SetPrompt(nullptr);
  state.counters["rows"] = t->Count();
}

} // namespace

BENCHMARK(FillAllSelected)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_MAIN();
