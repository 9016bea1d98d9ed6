// Project file: a generated water model of 100,000 junctions and 100,000
// pipes, ten stored columns each, every pipe tied to two junctions, opened
// from a file (mapping, reading, ties, completion, links) and saved back to a
// file. Peak memory is the process's resident peak: run one benchmark per
// process to read it for that benchmark alone, e.g.
//   bench_project --benchmark_filter=Open
#include "BenchProject.h"

#include "core/MappedLines.h"
#include "map/MapModel.h"

#include <benchmark/benchmark.h>

namespace {

using BenchProject::PeakMegabytes;

QString ProjectPath() { return QDir::tempPath() + QStringLiteral("/rivelo_bench_project.darOdizo"); }

// Writes the generated project once per run.
void MakeProject() {
  static bool made = false;
  if (!made)
    BenchProject::WriteProject(ProjectPath());
  made = true;
}

void OpenProject(benchmark::State &state) {
  MakeProject();
  for (auto _ : state) {
    TAlphaRender model;
    TAnsiList text;
    text.LoadFromFile(ProjectPath());
    const QString error = model.ImportTabBase(text, QDir::tempPath() + QLatin1Char('/'));
    if (!error.isEmpty())
      state.SkipWithError(error.toStdString().c_str());
    benchmark::DoNotOptimize(model.LayerCount());
  }
  state.counters["peak_MB"] = PeakMegabytes();
}

void SaveProject(benchmark::State &state) {
  MakeProject();
  TAlphaRender model;
  {
    TAnsiList text;
    text.LoadFromFile(ProjectPath());
    model.ImportTabBase(text, QDir::tempPath() + QLatin1Char('/'));
  }
  const QString target = QDir::tempPath() + QStringLiteral("/rivelo_bench_project_saved.darOdizo");
  for (auto _ : state)
    model.SaveTabBase(target, nullptr);
  state.counters["peak_MB"] = PeakMegabytes();
}

} // namespace

BENCHMARK(OpenProject)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(SaveProject)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_MAIN();
