// The window's engine-file commands and their neighbours on the generated
// network of 100,000 junctions: the import of an EPANET file (read, parsed,
// imported, listed) and the export to a file, the copy of the whole model to
// the clipboard and its paste back into the model, and the comparison of the model with its own project file;
// and the import of one pattern of 8,760 multipliers, one a line.
#include "app/EngineFiles.h"
#include "app/MainContext.h"
#include "app/ModelClipboard.h"
#include "app/ModelCompare.h"
#include "app/ModelFile.h"
#include "geo/VectorLayer.h"
#include "app/ObjectCallbacks.h"
#include "core/Prompt.h"
#include "core/UndoHistory.h"
#include "tools/GeometryTools.h"
#include "inp/SectionTables.h"
#include "map/MapContext.h"

#include "EngineTextBench.h"
#include "WaterNetworkText.h"

#include <QFile>
#include <QTemporaryDir>

namespace {

std::unique_ptr<TAlphaRender> NewModel() { return ModelFromTemplate(QStringLiteral(RIVELO_WATER_TEMPLATE)); }

// The text as a file of the temporary folder.
QString Written(const QTemporaryDir &Dir, const QString &Name, const QStringList &Text) {
  const QString file = Dir.filePath(Name);
  QFile f(file);
  f.open(QIODevice::WriteOnly);
  f.write(TMultyTable::LinesToAnsi(Text));
  return file;
}

// Answers Yes: the file's options are taken.
struct TYes : TNullPrompt {
  TYes() {
    Reply = TAnswer::Yes;
    SetPrompt(this);
  }
  ~TYes() override { SetPrompt(nullptr); }
};

void ImportFile(benchmark::State &State, const QStringList &Text) {
  const TYes yes;
  QTemporaryDir dir;
  const QString file = Written(dir, QStringLiteral("net.inp"), Text);
  TimeImport(State, Text, NewModel, [&](TAlphaRender &M, const QStringList &) { TEngineFiles(M).ImportWaterFile(file); });
}

void BM_ImportWaterFile(benchmark::State &State) { ImportFile(State, BenchNet::NetworkText()); }
BENCHMARK(BM_ImportWaterFile)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LongPatternImport(benchmark::State &State) {
  QStringList text = {"[Junctions]", "J1 10 1 P8760", "[Reservoirs]", "R1 50", "[Pipes]", "P1 R1 J1 100 200 120",
                      "[Patterns]"};
  for (int i = 0; i < 8760; ++i)
    text << QStringLiteral("P8760 %1").arg(0.5 + 0.1 * (i % 11));
  ImportFile(State, text);
}
BENCHMARK(BM_LongPatternImport)->Unit(benchmark::kMillisecond)->Iterations(5);

// A file of 10 MB of rows as wide as the engines read: half of it title rows
// of short words (a section the import does not take), half of it pattern
// rows of 1,000 characters, continued under one pattern id. Time and memory
// follow the size of the text, not rows times the widest row.
void BM_WideRowsImport(benchmark::State &State) {
  QStringList text = {"[Junctions]", "J1 10 1 PW", "[Reservoirs]", "R1 50", "[Pipes]", "P1 R1 J1 100 200 120",
                      "[Title]"};
  QString title;
  while (title.size() < 1000)
    title += QStringLiteral("ab ");
  QString pattern = QStringLiteral("PW");
  while (pattern.size() < 1000)
    pattern += QStringLiteral(" 0.95 1.05");
  constexpr qsizetype kHalf = 5 * 1024 * 1024;
  for (qsizetype bytes = 0; bytes < kHalf; bytes += title.size() + 2)
    text << title;
  text << QStringLiteral("[Patterns]");
  for (qsizetype bytes = 0; bytes < kHalf; bytes += pattern.size() + 2)
    text << pattern;
  ImportFile(State, text);
  State.counters["MB"] = double(TMultyTable::LinesToAnsi(text).size()) / (1024.0 * 1024.0);
}
BENCHMARK(BM_WideRowsImport)->Unit(benchmark::kMillisecond)->Iterations(3);

// The generated network, imported once, for the benchmarks that read it.
TAlphaRender &Imported() {
  static std::unique_ptr<TAlphaRender> m = [] {
    const TYes yes;
    QTemporaryDir dir;
    std::unique_ptr<TAlphaRender> r = NewModel();
    TEngineFiles(*r).ImportWaterFile(Written(dir, QStringLiteral("net.inp"), BenchNet::NetworkText()));
    History->Clear();
    return r;
  }();
  return *m;
}

void BM_ExportModelFile(benchmark::State &State) {
  TAlphaRender &m = Imported();
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("net.epanet"));
  for (auto _ : State)
    TEngineFiles(m).ExportModelFile(file);
  State.counters["peak_MB"] = PeakMegabytes();
  State.counters["bytes"] = double(QFile(file).size());
}
BENCHMARK(BM_ExportModelFile)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CopyModelToBuffer(benchmark::State &State) {
  TAlphaRender &m = Imported();
  TMapContext map(m);
  TMainContext context;
  TObjectCallbacks callbacks(map, context);
  qsizetype size = 0;
  for (auto _ : State) {
    const QString text =
        ModelClipboardText(m, [&](const QString &Col, VGLayer *L) { return callbacks.GetPropertyText(Col, L); });
    size = text.size();
    benchmark::DoNotOptimize(text);
  }
  State.counters["peak_MB"] = PeakMegabytes();
  State.counters["chars"] = double(size);
}
BENCHMARK(BM_CopyModelToBuffer)->Unit(benchmark::kMillisecond)->Iterations(3);

// The whole copied model pasted into itself, then taken back by Undo (not
// timed). The first paste of a process pays for the memory its undo history
// and rows take from the system; later ones reuse what the undone paste gave
// back. BM_PasteCopiedModelFirst times that first paste alone: run it in a
// process of its own (--benchmark_filter=PasteCopiedModelFirst) for the figure
// of a fresh program.
void PasteCopiedModel(benchmark::State &State) {
  TAlphaRender &m = Imported();
  TMapContext map(m);
  TMainContext context;
  TObjectCallbacks callbacks(map, context);
  const QString text =
      ModelClipboardText(m, [&](const QString &Col, VGLayer *L) { return callbacks.GetPropertyText(Col, L); });
  VGLayer *pipes = m.GetLayer(QStringLiteral("Model") + QChar(0x08) + QStringLiteral("Pipe"));
  const int before = pipes->Sem()->Count();
  int pasted = 0;
  QString error;
  for (auto _ : State) {
    error = PasteGeometry(m, text);
    State.PauseTiming();
    pasted = pipes->Sem()->Count() - before;
    History->Undo();
    History->Clear();
    State.ResumeTiming();
  }
  if (!error.isEmpty())
    State.SkipWithError(error.toStdString().c_str());
  State.counters["peak_MB"] = PeakMegabytes();
  State.counters["pipes_pasted"] = pasted;
}

void BM_PasteCopiedModelFirst(benchmark::State &State) { PasteCopiedModel(State); }
BENCHMARK(BM_PasteCopiedModelFirst)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_PasteCopiedModel(benchmark::State &State) { PasteCopiedModel(State); }
BENCHMARK(BM_PasteCopiedModel)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CompareWithOwnFile(benchmark::State &State) {
  TAlphaRender &m = Imported();
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("net.darOdizo"));
  WriteModelFile(m, file);
  int differences = -1;
  for (auto _ : State)
    differences = CompareWithFile(m, file).Count();
  State.counters["peak_MB"] = PeakMegabytes();
  State.counters["differences"] = differences;
}
BENCHMARK(BM_CompareWithOwnFile)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
