// The network tools over large models:
//  - the network graph (flags 11 and 18) of the project benchmark's model
//    (100,000 junctions, 100,000 tied pipes);
//  - on a generated grid of 224 x 224 junctions (99,904 pipes, open valves at
//    both ends of each, a reservoir at each corner): the localisation of a
//    middle pipe (link graph included), the selection by topology from the
//    middle junction, the zone search with 50 flow meters (each feeding a
//    band of rows from the band above), and deleting every other pipe
//    (49,952) and undoing it;
//  - the choice of 10 flow-meter pipes on a 32 x 32 grid (1,984 pipes).
#include "BenchProject.h"

#include "app/LocalBreak.h"
#include "app/MainContext.h"
#include "app/ReportTabs.h"
#include "app/SelectionCommands.h"
#include "app/StatusCodes.h"
#include "app/SupplyZones.h"
#include "core/MappedLines.h"
#include "core/NetworkGraph.h"
#include "core/Prompt.h"
#include "core/StringList.h"
#include "core/TextCodec.h"
#include "core/IdSet.h"
#include "core/UndoHistory.h"
#include "geo/VectorLayer.h"
#include "map/MapModel.h"
#include "map/MapContext.h"
#include "tools/GraphUtils.h"

#include <QFile>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

QString Full(const char *Group, const char *Name) { return QLatin1String(Group) + QChar(0x08) + QLatin1String(Name); }

// ---------------------------------------------------------------------------
// The project benchmark's model

TAlphaRender &ProjectModel() {
  static TAlphaRender model;
  static bool loaded = false;
  if (!loaded) {
    const QString path = QDir::tempPath() + QStringLiteral("/rivelo_bench_networktools.darOdizo");
    BenchProject::WriteProject(path);
    TAnsiList text;
    text.LoadFromFile(path);
    model.ImportTabBase(text, QDir::tempPath() + QLatin1Char('/'));
    loaded = true;
  }
  return model;
}

void NetworkGraph(benchmark::State &state) {
  TAlphaRender &m = ProjectModel();
  int nodes = 0;
  for (auto _ : state)
    nodes = BuildNetworkGraph(m, quint8(state.range(0)))->Count();
  state.counters["nodes"] = nodes;
}

// ---------------------------------------------------------------------------
// A grid of the water template

class TGrid {
public:
  // Side x Side junctions, a pipe to the right and one down from each, every
  // valve open; a reservoir beyond each corner.
  explicit TGrid(int Side) : N(Side), Down(size_t(Side) * Side, 0) {
    QFile f(QStringLiteral(RIVELO_WATER_TEMPLATE));
    f.open(QIODevice::ReadOnly);
    TAnsiList text;
    text.SetText(f.readAll());
    Model.ImportTabBase(text, QString());
    History->SetEnabled(false);
    Map.FillRefs();
    VGLayer *wr = new VGLayer(Full("Settings", "WrValve") + QStringLiteral("=Задвижки"), -1);
    wr->Sem()->SetNextIDPtr(Model.NextIDPtr());
    wr->Sem()->AddCol(QStringLiteral("Name"));
    Model.Add(wr);
    for (auto [id, name] : {std::pair{1, "Open"}, {2, "Close"}}) {
      wr->Sem()->Add(id);
      wr->Sem()->Put(1, id, QLatin1String(name), 0);
    }
    TMemTable &pipes = *Map.PipeLayer->Sem();
    const int sv = pipes.AddCol(QStringLiteral("SValve")), fv = pipes.AddCol(QStringLiteral("FValve"));
    VGLayer *j = Map.JuncLayer;
    for (int i = 0; i < N * N; ++i) {
      const TFPoint p{10.0 * (i % N), 10.0 * (i / N)};
      Junctions.push_back(j->NewShape(1, &p, 1));
    }
    const auto pipe = [&](VGLayer *FL, qint64 F, VGLayer *TL, qint64 T) {
      const TFPoint pts[] = {FL->FirstPoint(F), TL->FirstPoint(T)};
      const qint64 id = Map.PipeLayer->NewShape(3, pts, 2);
      Map.PipeLayer->SetMaster(id, true, FL, F);
      Map.PipeLayer->SetMaster(id, false, TL, T);
      pipes.Put(sv, id, QStringLiteral("1"), 0);
      pipes.Put(fv, id, QStringLiteral("1"), 0);
      return id;
    };
    for (int r = 0; r < N; ++r)
      for (int c = 0; c < N; ++c) {
        if (c + 1 < N)
          Pipes.push_back(pipe(j, At(r, c), j, At(r, c + 1)));
        if (r + 1 < N) {
          Pipes.push_back(pipe(j, At(r, c), j, At(r + 1, c)));
          Down[size_t(r * N + c)] = Pipes.back();
        }
      }
    for (const auto &[r, c] : {std::pair{0, 0}, {0, N - 1}, {N - 1, 0}, {N - 1, N - 1}}) {
      const TFPoint p{10.0 * c + (c ? 5 : -5), 10.0 * r + (r ? 5 : -5)};
      pipe(Map.ResrLayer, Map.ResrLayer->NewShape(1, &p, 1), j, At(r, c));
    }
    TStatusCodes::Fill(Model, Context);
    for (VGLayer *l : {Map.PipeLayer, Map.JuncLayer, Map.DemZone, Map.DevLayer})
      l->Sem()->SetCanUndo(true);
    History->SetEnabled(true);
    History->Clear();
  }
  qint64 At(int R, int C) const { return Junctions[size_t(R * N + C)]; }

  int N;
  TAlphaRender Model;
  TMapContext Map{Model};
  TMainContext Context;
  TReportTabs Tabs;
  std::vector<qint64> Junctions, Pipes;
  std::vector<qint64> Down; // the pipe from row r, column c down, at r * N + c
};

TGrid &Grid() {
  static TGrid grid(224);
  return grid;
}

void LocaliseMiddlePipe(benchmark::State &state) {
  TGrid &g = Grid();
  TNullPrompt said;
  SetPrompt(&said);
  TLocalBreak command(g.Map, g.Context, g.Tabs);
  g.Model.CurrentLayer = g.Map.PipeLayer;
  g.Map.PipeLayer->CurrentID = g.Pipes[g.Pipes.size() / 2];
  for (auto _ : state) {
    command.LocalBreakActionExecute();
    state.PauseTiming();
    if (!said.Messages.isEmpty())
      state.SkipWithError(said.Messages.first().toStdString().c_str());
    History->Undo();
    History->Clear();
    state.ResumeTiming();
  }
  SetPrompt(nullptr);
}

void SelectByTopology(benchmark::State &state) {
  TGrid &g = Grid();
  TSelectionCommands selection(g.Map, g.Tabs);
  g.Map.JuncLayer->CurrentID = g.At(g.N / 2, g.N / 2);
  for (auto _ : state)
    selection.SelectByTopoActionExecute();
  state.counters["selected"] = g.Map.JuncLayer->Sem()->SelCount();
  g.Model.ClearSelection();
}

// 50 bands of rows, each fed from the band above through one metered pipe:
// every other pipe between two bands is closed.
void FindZones(benchmark::State &state) {
  static TGrid g(224);
  TNullPrompt said;
  said.Reply = TAnswer::No; // no night norms afterwards
  SetPrompt(&said);
  VGLayer *dev = g.Map.DevLayer;
  TMemTable &pipes = *g.Map.PipeLayer->Sem();
  const int status = pipes.ColID(QStringLiteral("Status"));
  History->SetEnabled(false);
  for (int k = 1; k <= 50; ++k) {
    const int r = k * g.N / 51;
    for (int c = 0; c < g.N; ++c) {
      const qint64 pipe = g.Down[size_t((r - 1) * g.N + c)];
      if (c != g.N / 2) {
        pipes.Put(status, pipe, QStringLiteral("2"), 0);
        continue;
      }
      const TFPoint p{0, 0};
      const qint64 d = dev->NewShape(1, &p, 1);
      dev->Sem()->Put(dev->Sem()->ColID(QStringLiteral("Ref")), d, TAlphaRender::EncodeObj(g.Map.PipeLayer, pipe), 0);
      dev->Sem()->Put(dev->Sem()->ColID(QStringLiteral("Field")), d, QStringLiteral("ResFlow"), 0);
    }
  }
  History->SetEnabled(true);
  History->Clear();
  TSupplyZones zones(g.Map, g.Context, g.Tabs);
  for (auto _ : state) {
    zones.FindZonesActionExecute();
    state.PauseTiming();
    state.counters["zones"] = g.Map.DemZone->Sem()->Count();
    History->Undo();
    History->Clear();
    state.ResumeTiming();
  }
  SetPrompt(nullptr);
}

// Deleting every other pipe, then taking it back.
void DeleteSelectedPipes(benchmark::State &state) {
  TGrid &g = Grid();
  TNullPrompt yes;
  yes.Reply = TAnswer::Yes;
  SetPrompt(&yes);
  TSelectionCommands selection(g.Map, g.Tabs);
  const bool undo = state.range(0) != 0;
  for (auto _ : state) {
    state.PauseTiming();
    for (size_t i = 0; i < g.Pipes.size(); i += 2)
      g.Map.PipeLayer->Sem()->SetMask(g.Pipes[i], TTag::kMaskSelected);
    if (undo) {
      selection.EraseSelectedObjects(g.Map.PipeLayer);
      state.ResumeTiming();
      History->Undo();
    } else {
      state.ResumeTiming();
      selection.EraseSelectedObjects(g.Map.PipeLayer);
      state.PauseTiming();
      History->Undo();
      state.ResumeTiming();
    }
    state.PauseTiming();
    History->Clear();
    g.Model.ClearSelection();
    state.ResumeTiming();
  }
  state.counters["pipes"] = double(g.Map.PipeLayer->Sem()->Count());
  SetPrompt(nullptr);
}

void ControlLinks(benchmark::State &state) {
  static TGrid small(32);
  int lines = 0;
  for (auto _ : state) {
    lines = FindControlLinks(small.Model, 10)->Count();
    state.PauseTiming();
    small.Model.ClearSelection();
    state.ResumeTiming();
  }
  state.counters["lines"] = lines;
}

} // namespace

BENCHMARK(NetworkGraph)->Arg(11)->Arg(18)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(LocaliseMiddlePipe)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(SelectByTopology)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(FindZones)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(DeleteSelectedPipes)->ArgName("undo")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(ControlLinks)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_MAIN();
