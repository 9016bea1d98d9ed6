#pragma once
// What the engine-text benchmarks share: the process's peak memory and the
// loops that time an import into a fresh model and an export to text lines.
// Peak memory is the process's resident peak: run one benchmark per process
// to read it for that benchmark alone.

#include "core/MappedLines.h"
#include "core/UndoHistory.h"
#include "inp/SectionTables.h"
#include "map/MapModel.h"

#include <QStringList>

#include <benchmark/benchmark.h>

#include <memory>

#include <sys/resource.h>

inline double PeakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
}

// A new model as the program makes one from a template.
inline std::unique_ptr<TAlphaRender> ModelFromTemplate(const QString &Path) {
  TAnsiList text;
  text.LoadFromFile(Path);
  auto m = std::make_unique<TAlphaRender>();
  m->ImportTabBase(text, QString());
  return m;
}

// Times Import(model, Text) into a model NewModel() makes; making and freeing
// the model and clearing the undo history are not timed.
template <class New, class Import>
void TimeImport(benchmark::State &State, const QStringList &Text, New &&NewModel, Import &&ImportText) {
  for (auto _ : State) {
    State.PauseTiming();
    std::unique_ptr<TAlphaRender> m = NewModel();
    History->Clear();
    State.ResumeTiming();
    ImportText(*m, Text);
    State.PauseTiming();
    m.reset();
    History->Clear();
    State.ResumeTiming();
  }
  State.counters["peak_MB"] = PeakMegabytes();
  State.counters["lines"] = double(Text.size());
}

// Times Export(set) and the set's text lines.
template <class Export> void TimeExport(benchmark::State &State, Export &&ExportInto) {
  qsizetype lines = 0;
  for (auto _ : State) {
    TMultyTable set;
    ExportInto(set);
    QStringList text;
    set.ExportToINP(text);
    lines = text.size();
    benchmark::DoNotOptimize(text);
  }
  State.counters["peak_MB"] = PeakMegabytes();
  State.counters["lines"] = double(lines);
}
