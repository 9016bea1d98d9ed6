// Project life cycle on the project benchmark's model (100,000 junctions and
// 100,000 pipes): opening it to a set-up model, a quick save that keeps the
// file before as ".bak", and the autosave copy, which blocks the window while
// it is written. Goals: under 2 s, 1 s and 1 s.
#include "BenchProject.h"

#include "app/MainContext.h"
#include "app/ProjectFiles.h"
#include "core/SettingsStore.h"
#include "map/MapModel.h"

#include <benchmark/benchmark.h>

namespace {

QString Folder() { return QDir::tempPath() + QStringLiteral("/rivelo_bench_projectfiles"); }
QString ProjectPath() { return Folder() + QStringLiteral("/net.darOdizo"); }

// A private folder, the generated project and a project that is open.
struct TBench {
  TBench() {
    QDir(Folder()).removeRecursively();
    QDir().mkpath(Folder() + QStringLiteral("/private"));
    QFile::setPermissions(Folder() + QStringLiteral("/private"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // The older ".bak" goes to a trash of the benchmark's own.
    qputenv("XDG_DATA_HOME", (Folder() + QStringLiteral("/data")).toUtf8());
    BenchProject::WriteProject(ProjectPath());
    Context.TempDirectory = Folder() + QStringLiteral("/private/");
    Files.Hooks.AskYesNo = [](const QString &) { return TAnswer::No; };
    Files.Hooks.Message = [](TPromptKind, const QString &) {};
  }
  TMainContext Context;
  TAlphaRender Model;
  TProjectFiles Files{Context, Model, *ProgramSettings};
};

void LoadModelFile(benchmark::State &state) {
  TBench b;
  for (auto _ : state) {
    const QString error = b.Files.LoadModelFile(ProjectPath(), true);
    if (!error.isEmpty())
      state.SkipWithError(error.toStdString().c_str());
  }
  state.counters["peak_MB"] = BenchProject::PeakMegabytes();
}

void QuickSaveWithBackup(benchmark::State &state) {
  TBench b;
  ProgramSettings->SetBool(QStringLiteral("cbMakeBackup"), true);
  b.Files.LoadModelFile(ProjectPath(), true);
  for (auto _ : state)
    if (!b.Files.QuickSave())
      state.SkipWithError("the save failed");
  state.counters["peak_MB"] = BenchProject::PeakMegabytes();
}

void AutoSave(benchmark::State &state) {
  TBench b;
  ProgramSettings->SetInt(QStringLiteral("AutoSaveMinutes"), 1);
  b.Files.LoadModelFile(ProjectPath(), true);
  quint64 period = 0;
  b.Files.IdleClock = [&] { return TIdleState{60, period}; };
  for (auto _ : state) {
    state.PauseTiming();
    ++period;
    b.Model.SetModified(true);
    state.ResumeTiming();
    b.Files.AutoSaveTimer();
    if (b.Model.NeedAutoSave)
      state.SkipWithError("no copy was written");
  }
  state.counters["peak_MB"] = BenchProject::PeakMegabytes();
}

} // namespace

BENCHMARK(LoadModelFile)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(QuickSaveWithBackup)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(AutoSave)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_MAIN();
