// The network tools on 100,000 objects, each run inside an undo step as the
// commands run them:
//  - CorrectPipes on a grid of 100,000 lines, clean, and with 10,000 ends
//    5 cm off, 1,000 duplicates, 1,000 stubs and 1,000 ends 3 cm off the
//    middle of a line;
//  - FillDiameters on a grid network with 10 % of the diameters missing.
#include "BenchMain.h"
#include "core/UndoTransaction.h"
#include "core/VORNMemTable.h"
#include "core/VORNUndo.h"
#include "geo/VornGisLayer.h"
#include "map/AlphaRenderer.h"
#include "tools/Alg.h"
#include "tools/CorrectPipes.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr int Side = 224;        // nodes per side of the grid: about 100,000 lines
constexpr double Spacing = 10;   // metres between neighbouring nodes

struct TRandom {
  quint64 State = 88172645463325252ull;
  quint64 Next() {
    State ^= State << 13;
    State ^= State >> 7;
    State ^= State << 17;
    return State;
  }
  double Unit() { return double(Next() % 1000000) / 1000000; }
};

QString ModelName(const char *Name) { return QStringLiteral("Model") + QChar(0x08) + QLatin1String(Name); }

TGeometry Line(TFPoint A, TFPoint B) {
  const TFPoint pts[2] = {A, B};
  return TGeometry(3, nullptr, 0, pts, 2);
}

// Horizontal and vertical lines between the neighbours of a square grid.
std::unique_ptr<VGLayer> GridLayer(bool Dirty) {
  auto l = std::make_unique<VGLayer>(QStringLiteral("Lines"), 3);
  l->Sem()->AddCol(QStringLiteral("Name"));
  l->SetCanUndo(true);
  l->Sem()->SetCanUndo(true);
  History->SetEnabled(false);
  auto at = [](int X, int Y) { return TFPoint{X * Spacing, Y * Spacing}; };
  std::vector<qint64> ids;
  for (int y = 0; y < Side; ++y)
    for (int x = 0; x < Side; ++x) {
      if (x + 1 < Side)
        ids.push_back(l->NewGeom(Line(at(x, y), at(x + 1, y))));
      if (y + 1 < Side)
        ids.push_back(l->NewGeom(Line(at(x, y), at(x, y + 1))));
    }
  if (Dirty) {
    TRandom r;
    auto any = [&] { return ids[size_t(r.Next() % ids.size())]; };
    for (int i = 0; i < 10000; ++i) {
      const qint64 id = any();
      std::unique_ptr<TGeometry> g = l->GetGeom(id, false);
      const int end = int(r.Next() % 2) * (g->PointCnt() - 1);
      const TFPoint p = g->GetPoint(end);
      g->SetPoint(end, {p.X + 0.03, p.Y + 0.04});
      l->SetGeom(id, *g);
    }
    for (int i = 0; i < 1000; ++i)
      l->NewGeom(*l->GetGeom(any(), false));
    for (int i = 0; i < 1000; ++i) {
      const TFPoint p{r.Unit() * Side * Spacing, r.Unit() * Side * Spacing};
      l->NewGeom(Line(p, {p.X + 0.05, p.Y}));
    }
    // Branches whose start lies 3 cm beside the middle of a horizontal line.
    for (int i = 0; i < 1000; ++i) {
      const int x = int(r.Next() % (Side - 1)), y = int(r.Next() % (Side - 1));
      const TFPoint m{x * Spacing + Spacing / 2 - 1, y * Spacing + 0.03};
      l->NewGeom(Line(m, {m.X, m.Y + Spacing / 3}));
    }
  }
  History->SetEnabled(true);
  return l;
}

void CorrectBench(benchmark::State &State, bool Dirty) {
  for (auto _ : State) {
    State.PauseTiming();
    std::unique_ptr<VGLayer> l = GridLayer(Dirty);
    History->Clear();
    State.ResumeTiming();
    {
      TUndoTransaction step(QStringLiteral("Автоисправление линейного слоя"));
      benchmark::DoNotOptimize(CorrectPipes(l.get(), 0.1, 0.01));
    }
    State.PauseTiming();
    State.counters["objects"] = double(l->Sem()->Count());
    History->Clear();
    l.reset();
    State.ResumeTiming();
  }
}

void BM_CorrectPipesDirty(benchmark::State &State) { CorrectBench(State, true); }
BENCHMARK(BM_CorrectPipesDirty)->Unit(benchmark::kMillisecond);
void BM_CorrectPipesClean(benchmark::State &State) { CorrectBench(State, false); }
BENCHMARK(BM_CorrectPipesClean)->Unit(benchmark::kMillisecond);

// A grid network of junctions and pipes tied to them.
struct TNetwork {
  TAlphaRender Render{TAlphaRender::TRole::Temporary};
  VGLayer *Junctions = nullptr, *Pipes = nullptr;

  TNetwork() {
    History->SetEnabled(false);
    Render.LoadGroups({QStringLiteral("Model=Модель")});
    Render.ModelType = QStringLiteral("Water");
    Junctions = new VGLayer(ModelName("Junction") + QStringLiteral("=Узлы"), 1);
    Pipes = new VGLayer(ModelName("Pipe") + QStringLiteral("=Трубы"), 3);
    for (VGLayer *l : {Junctions, Pipes}) {
      l->Sem()->SetNextIDPtr(Render.NextIDPtr());
      Render.Add(l);
    }
    Pipes->Sem()->AddCol(QStringLiteral("Diameter\r\nType=N"));
    std::vector<qint64> nodes;
    for (int y = 0; y < Side; ++y)
      for (int x = 0; x < Side; ++x)
        nodes.push_back(Junctions->NewGeom(TGeometry(TFPoint{x * Spacing, y * Spacing})));
    TRandom r;
    auto pipe = [&](int A, int B) {
      const qint64 id = Pipes->NewGeom(Line(Junctions->FirstPoint(nodes[size_t(A)]),
                                            Junctions->FirstPoint(nodes[size_t(B)])));
      Pipes->SetMaster(id, true, Junctions, nodes[size_t(A)]);
      Pipes->SetMaster(id, false, Junctions, nodes[size_t(B)]);
      if (r.Next() % 10 != 0)
        Pipes->Sem()->Put(1, id, QString::number(100 + 50 * int(r.Next() % 5)), 0);
    };
    for (int y = 0; y < Side; ++y)
      for (int x = 0; x < Side; ++x) {
        if (x + 1 < Side)
          pipe(y * Side + x, y * Side + x + 1);
        if (y + 1 < Side)
          pipe(y * Side + x, (y + 1) * Side + x);
      }
    for (VGLayer *l : {Junctions, Pipes}) {
      l->SetCanUndo(true);
      l->Sem()->SetCanUndo(true);
    }
    History->SetEnabled(true);
  }
};

TNetwork &Network() {
  static TNetwork n;
  return n;
}

void BM_FillDiameters(benchmark::State &State) {
  TNetwork &n = Network();
  History->Clear();
  for (auto _ : State) {
    benchmark::DoNotOptimize(FillDiameters(n.Render));
    State.PauseTiming();
    History->Undo(); // the diameters are missing again
    History->Clear();
    State.ResumeTiming();
  }
  State.counters["pipes"] = double(n.Pipes->Sem()->Count());
}
BENCHMARK(BM_FillDiameters)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) { return RunBenchmarks<QGuiApplication>(argc, argv); }
