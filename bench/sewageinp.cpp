// Sewer engine text: a generated network of 100,000 junctions and as many
// conduits (a tree draining to one outfall), with cross-sections, dry-weather
// inflows and coordinates, imported from its text into a model made from the
// sewage template, and the model exported back to text lines. Peak memory is
// the process's resident peak: run one benchmark per process to read it for
// that benchmark alone, e.g. bench_sewageinp --benchmark_filter=Import
#include "core/MappedLines.h"
#include "core/UndoHistory.h"
#include "inp/SectionTables.h"
#include "inp/SewageExport.h"
#include "inp/SewageImport.h"
#include "map/MapModel.h"
#include "map/LoadWarnings.h"

#include "EngineTextBench.h"

namespace {

constexpr int Junctions = 100000;
constexpr int Columns = 316; // junctions per row of the grid

// Junction i drains to its left neighbour, the first of a row to the one
// above it, junction 0 to the outfall.
QStringList NetworkText() {
  QStringList t;
  t << "[Options]" << "FLOW_UNITS CMS " << "FLOW_ROUTING DYNWAVE " << "START_DATE 5/24/2025 "
    << "START_TIME 0:00:00 " << "END_DATE 5/25/2025 " << "END_TIME 0:00:00 " << "ROUTING_STEP 0:00:30 " << "";
  t << "[Junctions]";
  for (int i = 0; i < Junctions; ++i)
    t << QStringLiteral("J%1 %2 2 0 0 0").arg(i).arg(80 + 0.001 * i);
  t << "" << "[Outfalls]" << "O1 70 FREE NO" << "";
  t << "[Conduits]";
  for (int i = 0; i < Junctions; ++i) {
    const QString to = i == 0 ? QStringLiteral("O1") : QStringLiteral("J%1").arg(i % Columns == 0 ? i - Columns : i - 1);
    t << QStringLiteral("C%1 J%2 %3 50 0.013 0 0 0 0 ;").arg(i).arg(i).arg(to);
  }
  t << "" << "[XSections]";
  for (int i = 0; i < Junctions; ++i)
    t << QStringLiteral("C%1 CIRCULAR 0.300 0 0 0 1").arg(i);
  t << "" << "[DWF]";
  for (int i = 0; i < Junctions; i += 3)
    t << QStringLiteral("J%1 FLOW 0.001 P1  ").arg(i);
  t << "" << "[Patterns]";
  QString p = QStringLiteral("P1 HOURLY");
  for (int h = 0; h < 24; ++h)
    p += QStringLiteral(" %1").arg(0.5 + 0.05 * h);
  t << p << "" << "[Coordinates]" << "O1 -10 0";
  for (int i = 0; i < Junctions; ++i)
    t << QStringLiteral("J%1 %2 %3").arg(i).arg((i % Columns) * 10).arg((i / Columns) * 10);
  t << "";
  return t;
}

std::unique_ptr<TAlphaRender> NewModel() { return ModelFromTemplate(QStringLiteral(RIVELO_SEWAGE_TEMPLATE)); }

void Import(TAlphaRender &M, const QStringList &Text) {
  TMultyTable set;
  set.ImportFromINP(Text);
  TLoadWarnings w;
  ImportSewageModel(M, set, w);
}

void BM_SewageImport(benchmark::State &State) { TimeImport(State, NetworkText(), NewModel, Import); }
BENCHMARK(BM_SewageImport)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SewageExport(benchmark::State &State) {
  std::unique_ptr<TAlphaRender> m = NewModel();
  Import(*m, NetworkText());
  History->Clear();
  TimeExport(State, [&](TMultyTable &Set) { ExportSewageModel(*m, Set, 0); });
}
BENCHMARK(BM_SewageExport)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
