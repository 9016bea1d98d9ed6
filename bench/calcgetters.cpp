// One step of the time slider on a large water model: the calculated columns
// the map colours and labels by, read for every object from a results file
// of 100 records. A step must not stall the map. On the same model and
// results, the reports that read the whole model or every record: lengths by
// diameter, the pipes whose flow turns, and the mean demand of a tenth of
// the junctions.
#include "BenchModel.h"

#include "app/CalcGetters.h"
#include "app/MainContext.h"
#include "app/NetworkReports.h"
#include "app/ObjectCallbacks.h"
#include "app/PublishedMethods.h"
#include "app/ReportTabs.h"
#include "app/ResultsFiles.h"
#include "core/IdSet.h"
#include "core/SettingsStore.h"
#include "geo/Geometry.h"
#include "geo/VectorLayer.h"
#include "map/MapModel.h"
#include "map/MapContext.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>

namespace {

constexpr int Nodes = 100000, Pipes = 100000, Records = 100;

using BenchModel::AddLayer;
using BenchModel::Full;

// The model, its results file and the getters, as the window holds them.
struct TStep {
  TAlphaRender M;
  TMainContext C;
  TResultsFiles R{C};
  TCalcGetters G{R, *ProgramSettings};
  QTemporaryDir Dir;
  VGLayer *Junc = nullptr, *Pipe = nullptr;
  std::vector<qint64> JuncIds, PipeIds;

  TStep() {
    M.LoadGroups({QStringLiteral("Model=Модель")});
    TPublishedMethods methods;
    G.Publish(methods);
    InstallPublishedMethods(methods);
    // Heads of the pipe ends are asked of the junctions' own calculated column.
    Junc = AddLayer(M, "Junction", {"Elevation", "ResHead\r\nMethod=GetWJuncCalcData", "ResPress"});
    Pipe = AddLayer(M, "Pipe", {"Length", "Diameter", "ResFlow", "ResSpeed", "ResHLoss"});
    for (const char *name : {"Reservoir", "Tank", "Pump", "Valve"})
      AddLayer(M, name, {});
    const int elev = Junc->Sem()->ColID(QStringLiteral("Elevation"));
    for (int i = 0; i < Nodes; ++i) {
      const qint64 id = Junc->NewGeom(TGeometry(TFPoint{double(i % 316) * 10, double(i / 316) * 10}));
      Junc->Sem()->Put(elev, id, QString::number(100 + i % 37), 0);
      JuncIds.push_back(id);
    }
    const int len = Pipe->Sem()->ColID(QStringLiteral("Length")), diam = Pipe->Sem()->ColID(QStringLiteral("Diameter"));
    for (int i = 0; i < Pipes; ++i) {
      const int a = i % Nodes, b = (i + 1) % Nodes;
      const TFPoint pts[2] = {{double(a % 316) * 10, double(a / 316) * 10}, {double(b % 316) * 10, double(b / 316) * 10}};
      TGeometry g(3, nullptr, 0);
      g.SetPointCnt(0);
      g.SetPartCnt(0);
      g.AddPart(pts, 2);
      const qint64 id = Pipe->NewGeom(g);
      Pipe->SetMaster(id, true, Junc, JuncIds[std::size_t(a)]);
      Pipe->SetMaster(id, false, Junc, JuncIds[std::size_t(b)]);
      Pipe->Sem()->Put(len, id, QStringLiteral("250"), 0);
      Pipe->Sem()->Put(diam, id, QStringLiteral("200"), 0);
      PipeIds.push_back(id);
    }
    R.Render = &M;
    WriteResults(Dir.filePath(QStringLiteral("big.ResWater")));
  }

  void WriteResults(const QString &Path) {
    QFile f(Path);
    f.open(QIODevice::ReadWrite | QIODevice::Truncate);
    TEngineNames e;
    e.JuncCnt = e.NodeCnt = Nodes;
    e.PipeCnt = e.LinkCnt = Pipes;
    e.NodeIndex = e.LinkIndex = [](const QString &Name) { return Name.toInt() - 1; };
    C.ReportStep = 900;
    R.WriteWaterResultsHeader(f, e);
    std::mt19937 rnd(7);
    std::uniform_real_distribution<float> v(1, 200);
    // The record of the header written: lead, node slots, link slots.
    std::vector<float> record(std::size_t(2 + Nodes * 4 + Pipes * 8));
    for (int r = 0; r < Records; ++r) {
      for (float &x : record)
        x = v(rnd);
      f.write(reinterpret_cast<const char *>(record.data()), qint64(record.size() * 4));
    }
    f.close();
    C.ResFile = std::make_unique<QFile>(Path);
    C.ResFile->open(QIODevice::ReadOnly);
    if (!R.ReadWaterResultsHeader(C.ResFile.get()) || C.RunDataCount != Records)
      std::fprintf(stderr, "results not read: %d records\n", int(C.RunDataCount));
  }
};

TStep &Step();

void BM_SliderStep(benchmark::State &State) {
  TStep &step = Step();
  TMemTable *j = step.Junc->Sem(), *p = step.Pipe->Sem();
  const QString press = QStringLiteral("ResPress"), head = QStringLiteral("ResHead"), flow = QStringLiteral("ResFlow"),
                speed = QStringLiteral("ResSpeed"), hloss = QStringLiteral("ResHLoss");
  int position = 0;
  qint64 filled = 0;
  for (auto _ : State) {
    step.C.TimePosition = position++ % Records;
    for (qint64 id : step.JuncIds) {
      filled += !step.G.GetWJuncCalcData(j, press, id, -1).isEmpty();
      filled += !step.G.GetWJuncCalcData(j, head, id, -1).isEmpty();
    }
    for (qint64 id : step.PipeIds) {
      filled += !step.G.GetWPipeCalcData(p, flow, id, -1).isEmpty();
      filled += !step.G.GetWPipeCalcData(p, speed, id, -1).isEmpty();
      filled += !step.G.GetWPipeCalcData(p, hloss, id, -1).isEmpty();
    }
  }
  // Every value is there: a step that read nothing would be no measure.
  if (filled != qint64(State.iterations()) * (2 * Nodes + 3 * Pipes)) {
    const qint64 id = step.PipeIds[0], n = step.JuncIds[0];
    static std::string why;
    why = QStringLiteral("some calculated values were empty: %1 of %2; press '%3' head '%4' flow '%5' speed '%6' hloss '%7'")
              .arg(filled).arg(qint64(State.iterations()) * (2 * Nodes + 3 * Pipes))
              .arg(step.G.GetWJuncCalcData(j, press, n, -1), step.G.GetWJuncCalcData(j, head, n, -1),
                   step.G.GetWPipeCalcData(p, flow, id, -1), step.G.GetWPipeCalcData(p, speed, id, -1),
                   step.G.GetWPipeCalcData(p, hloss, id, -1))
              .toStdString();
    State.SkipWithError(why.c_str());
  }
  State.counters["values"] = double(2 * Nodes + 3 * Pipes);
}
BENCHMARK(BM_SliderStep)->Unit(benchmark::kMillisecond)->Iterations(5);

// The reports over the same model, as the window runs them (no tab shown).
struct TReports {
  TMapContext Map;
  TReportTabs Tabs;
  TObjectCallbacks Objects;
  TNetworkReports Reports;
  explicit TReports(TStep &S) : Map(S.M), Objects(Map, S.C), Reports(Map, S.C, S.R, Objects, Tabs) {
    S.M.ModelType = QStringLiteral("Water");
    Map.FillRefs();
    for (std::size_t i = 0; i < S.JuncIds.size(); i += 10)
      S.Junc->AddMask(S.JuncIds[i], TTag::kMaskSelected);
  }
};

TStep &Step() {
  static TStep step;
  return step;
}

TReports &Reports() {
  static TReports reports(Step());
  return reports;
}

void BM_PipesReport(benchmark::State &State) {
  TReports &r = Reports();
  for (auto _ : State)
    r.Reports.PipesReportActionExecute();
  State.counters["pipes"] = double(Pipes);
}
BENCHMARK(BM_PipesReport)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_PipesFlowChange(benchmark::State &State) {
  TReports &r = Reports();
  for (auto _ : State)
    r.Reports.PipesFlowChgActionExecute();
  State.counters["records"] = double(Records);
}
BENCHMARK(BM_PipesFlowChange)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_MeanDemandOfSelected(benchmark::State &State) {
  TReports &r = Reports();
  for (auto _ : State)
    r.Reports.AVGDemandOfSelectedActionExecute();
  State.counters["records"] = double(Records);
}
BENCHMARK(BM_MeanDemandOfSelected)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

BENCHMARK_MAIN();
