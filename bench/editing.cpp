// The editing tools on water models made from the template, each run inside
// its undo step as the commands run them; making the model is not timed:
//  - ImportPipesFromLayer: a grid of 100,000 lines becomes pipes with shared
//    junctions;
//  - SimplifyNetwork: 15,000 chains of three pipes, 30,000 joins;
//  - BuildNetworkSkeleton: a grid of 100,000 pipes with a dead end of 10,000
//    junctions hanging off a corner, listed from its root on;
//  - "Пересчет длины 3D" of 100,000 pipes between junctions with elevations;
//  - HousesFromLines: 10,000 houses of four strokes each.
#include "BenchMain.h"
#include "EngineTextBench.h"

#include "app/LengthCommands.h"
#include "core/Prompt.h"
#include "core/UndoTransaction.h"
#include "core/IdList.h"
#include "core/AttributeTable.h"
#include "core/UndoHistory.h"
#include "geo/VectorLayer.h"
#include "map/MapModel.h"
#include "map/MapContext.h"
#include "tools/GeometryTools.h"
#include "tools/ImportPipes.h"
#include "tools/NetworkSimplify.h"
#include "tools/ParamDialog.h"

#include <QGuiApplication>

#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr int Side = 224;      // nodes per side of a grid: about 100,000 lines
constexpr double Spacing = 10; // metres between neighbouring nodes

QString Full(const char *Group, const char *Name) {
  return QLatin1String(Group) + QChar(0x08) + QLatin1String(Name);
}

TGeometry Line(TFPoint A, TFPoint B) {
  const TFPoint pts[2] = {A, B};
  return TGeometry(3, nullptr, 0, pts, 2);
}

// A new water model, its undo history off while it is filled by Fill.
std::unique_ptr<TAlphaRender> Model(const std::function<void(TAlphaRender &)> &Fill) {
  std::unique_ptr<TAlphaRender> m = ModelFromTemplate(QStringLiteral(RIVELO_WATER_TEMPLATE));
  History->SetEnabled(false);
  Fill(*m);
  History->SetEnabled(true);
  History->Clear();
  return m;
}

// Runs Body over a model Make builds afresh for every round.
void Time(benchmark::State &State, const std::function<void(TAlphaRender &)> &Make,
          const std::function<void(TAlphaRender &)> &Body) {
  for (auto _ : State) {
    State.PauseTiming();
    std::unique_ptr<TAlphaRender> m = Model(Make);
    State.ResumeTiming();
    Body(*m);
    State.PauseTiming();
    History->Clear();
    m.reset();
    State.ResumeTiming();
  }
  State.counters["peak_MB"] = PeakMegabytes();
}

// Horizontal and vertical lines between the neighbours of a square grid.
void GridLines(VGLayer &L) {
  const auto at = [](int X, int Y) { return TFPoint{X * Spacing, Y * Spacing}; };
  for (int y = 0; y < Side; ++y)
    for (int x = 0; x < Side; ++x) {
      if (x + 1 < Side)
        L.NewGeom(Line(at(x, y), at(x + 1, y)));
      if (y + 1 < Side)
        L.NewGeom(Line(at(x, y), at(x, y + 1)));
    }
}

// A pipe from junction A to junction B.
qint64 Pipe(VGLayer &Pipes, VGLayer &Junctions, qint64 A, qint64 B) {
  const qint64 id = Pipes.NewGeom(Line(Junctions.FirstPoint(A), Junctions.FirstPoint(B)));
  Pipes.SetMaster(id, true, &Junctions, A);
  Pipes.SetMaster(id, false, &Junctions, B);
  return id;
}

// The grid as junctions and pipes; Elevation, when given, rises along X.
void GridNetwork(TAlphaRender &M, bool Elevation) {
  VGLayer &j = *M.GetLayer(Full("Model", "Junction")), &p = *M.GetLayer(Full("Model", "Pipe"));
  const int elevation = j.Sem()->ColID(QStringLiteral("Elevation"));
  std::vector<qint64> nodes;
  for (int y = 0; y < Side; ++y)
    for (int x = 0; x < Side; ++x) {
      nodes.push_back(j.NewGeom(TGeometry(TFPoint{x * Spacing, y * Spacing})));
      if (Elevation)
        j.Sem()->Put(elevation, nodes.back(), QString::number(x % 17), 0);
    }
  for (int y = 0; y < Side; ++y)
    for (int x = 0; x < Side; ++x) {
      if (x + 1 < Side)
        Pipe(p, j, nodes[size_t(y * Side + x)], nodes[size_t(y * Side + x + 1)]);
      if (y + 1 < Side)
        Pipe(p, j, nodes[size_t(y * Side + x)], nodes[size_t((y + 1) * Side + x)]);
    }
}

// Answers every question Yes and every parameter dialog with no mapping.
struct TAnswers : TNullPrompt {
  TAnswers() {
    Reply = TAnswer::Yes;
    SetPrompt(this);
    ParamDialog() = [](const TParamRequest &, TStringList &) { return true; };
  }
  ~TAnswers() override {
    SetPrompt(nullptr);
    ParamDialog() = nullptr;
  }
};

void BM_ImportPipesFromLayer(benchmark::State &State) {
  const TAnswers answers;
  int pipes = 0, junctions = 0;
  Time(
      State,
      [](TAlphaRender &M) {
        auto *lines = new VGLayer(Full("Background", "Lines") + QStringLiteral("=Линии"), 3);
        M.Add(lines);
        GridLines(*lines);
        M.CurrentLayer = lines;
      },
      [&](TAlphaRender &M) {
        benchmark::DoNotOptimize(ImportPipesFromLayer(M));
        pipes = M.GetLayer(Full("Model", "Pipe"))->Sem()->Count();
        junctions = M.GetLayer(Full("Model", "Junction"))->Sem()->Count();
      });
  State.counters["pipes"] = pipes;
  State.counters["junctions"] = junctions;
}
BENCHMARK(BM_ImportPipesFromLayer)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SimplifyNetwork(benchmark::State &State) {
  const TAnswers answers;
  int joined = 0;
  Time(
      State,
      [](TAlphaRender &M) {
        VGLayer &j = *M.GetLayer(Full("Model", "Junction")), &p = *M.GetLayer(Full("Model", "Pipe"));
        for (int c = 0; c < 15000; ++c) {
          const double y = c * Spacing;
          qint64 last = j.NewGeom(TGeometry(TFPoint{0, y}));
          for (int k = 1; k <= 3; ++k) {
            const qint64 next = j.NewGeom(TGeometry(TFPoint{k * Spacing, y}));
            Pipe(p, j, last, next);
            last = next;
          }
        }
      },
      [&](TAlphaRender &M) {
        TUndoTransaction step(QStringLiteral("Упрощение сети"));
        joined = SimplifyNetwork(M);
      });
  State.counters["joins"] = joined;
}
BENCHMARK(BM_SimplifyNetwork)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_BuildNetworkSkeleton(benchmark::State &State) {
  int kept = 0;
  Time(
      State,
      [](TAlphaRender &M) {
        GridNetwork(M, false);
        VGLayer &j = *M.GetLayer(Full("Model", "Junction")), &p = *M.GetLayer(Full("Model", "Pipe"));
        // The dead end hangs off the grid's first junction, its root listed first.
        qint64 last = j.Sem()->GetKey(0);
        for (int k = 1; k <= 10000; ++k) {
          const qint64 next = j.NewGeom(TGeometry(TFPoint{-k * Spacing, 0}));
          Pipe(p, j, last, next);
          last = next;
        }
      },
      [&](TAlphaRender &M) { kept = BuildNetworkSkeleton(M)->Count(); });
  State.counters["skeleton_pipes"] = kept;
}
BENCHMARK(BM_BuildNetworkSkeleton)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RecalcLength3D(benchmark::State &State) {
  const TAnswers answers;
  Time(
      State, [](TAlphaRender &M) { GridNetwork(M, true); },
      [](TAlphaRender &M) {
        TMapContext map(M);
        map.FillRefs();
        TLengthCommands(map).RecalcLenActionExecute();
      });
}
BENCHMARK(BM_RecalcLength3D)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_HousesFromLines(benchmark::State &State) {
  int houses = 0;
  VGLayer *strokes = nullptr;
  Time(
      State,
      [&](TAlphaRender &M) {
        strokes = new VGLayer(Full("Background", "Houses") + QStringLiteral("=Дома"), 3);
        M.Add(strokes);
        // Squares of 10 m, 20 m apart, each side a stroke 5 cm short of the next.
        for (int h = 0; h < 10000; ++h) {
          const double x = (h % 100) * 20, y = (h / 100) * 20, g = 0.05;
          strokes->NewGeom(Line({x, y}, {x + 10 - g, y}));
          strokes->NewGeom(Line({x + 10, y}, {x + 10, y + 10 - g}));
          strokes->NewGeom(Line({x + 10, y + 10}, {x + g, y + 10}));
          strokes->NewGeom(Line({x, y + 10}, {x, y + g}));
        }
        strokes->SetCanUndo(true);
        strokes->Sem()->SetCanUndo(true);
      },
      [&](TAlphaRender &) {
        TUndoTransaction step(QStringLiteral("Дома из слоя линий"));
        HousesFromLines(strokes);
        houses = strokes->Sem()->Count();
      });
  State.counters["houses"] = houses;
}
BENCHMARK(BM_HousesFromLines)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv) { return RunBenchmarks<QGuiApplication>(argc, argv); }
