// The network tools on 100,000 objects, each run inside an undo step as the
// commands run them:
//  - CorrectPipes on a grid of 100,000 lines, clean, and with 10,000 ends
//    5 cm off, 1,000 duplicates, 1,000 stubs and 1,000 ends 3 cm off the
//    middle of a line;
//  - FillDiameters on a grid network with 10 % of the diameters missing;
//  - BestTransferIn between two layers of 100,000 points 10 m apart, every
//    source within 1 m of its target, LimRad 5;
//  - BestTransferByKey of 2,000 x 2,000 keys of 10 to 30 characters, on
//    every processor and on one;
//  - InterpolateBetweenLayers onto 100,000 empty points from 100,000 samples
//    (radius 15), and CountIslands on the grid of 100,000 lines.
#include "BenchMain.h"
#include "core/UndoTransaction.h"
#include "core/AttributeTable.h"
#include "core/UndoHistory.h"
#include "geo/VectorLayer.h"
#include "map/MapModel.h"
#include "tools/ParamFills.h"
#include "tools/CopyData.h"
#include "tools/CorrectPipes.h"
#include "tools/ParallelRunner.h"
#include "tools/LayerTools.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

// Times the network and layer tools on data generated in memory, with the generator started from a
// fixed seed so that every run works on the same input. The fixtures fill their layers with the
// global History switched off and switch it on again at the end. CorrectPipes gets a freshly built
// layer in each iteration, while the tools measured on a kept fixture with Undo have their changes
// taken back outside the timed part. The iterations therefore depend on that Undo: without it the
// second one would find the work already done.
constexpr int Side = 224;        // nodes per side of the grid: about 100,000 lines
constexpr double Spacing = 10;   // metres between neighbouring nodes

// A 64-bit xorshift generator. State must not be zero, since shifts and exclusive-ors of zero give
// zero for good. Each user makes its own TRandom, so a change in the number of draws in one
// fixture leaves the others' data as they were.
struct TRandom {
  quint64 State = 88172645463325252ull;
  quint64 Next() {
    State ^= State << 13;
    State ^= State >> 7;
    State ^= State << 17;
    return State;
  }
  // Gives multiples of 0.000001 from 0 to 0.999999, so 1 itself is not reached.
  double Unit() { return double(Next() % 1000000) / 1000000; }
};

// Puts character 8 between the group name and the layer name. Name is read as Latin-1, which is
// why callers append the Cyrillic caption separately as a QStringLiteral.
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
      // The two guards leave 224 x 223 lines in each direction, 99,904 in all. Neighbouring lines
      // get their common end from the same integers, so on the clean grid the coordinates are
      // exactly equal.
      if (x + 1 < Side)
        ids.push_back(l->NewGeom(Line(at(x, y), at(x + 1, y))));
      if (y + 1 < Side)
        ids.push_back(l->NewGeom(Line(at(x, y), at(x, y + 1))));
    }
  if (Dirty) {
    TRandom r;
    // Draws only from the grid lines: the objects added further down are not put into ids, so
    // neither a duplicate nor a stub is ever copied. Draws can repeat, so a line may be picked
    // more than once.
    auto any = [&] { return ids[size_t(r.Next() % ids.size())]; };
    for (int i = 0; i < 10000; ++i) {
      const qint64 id = any();
      std::unique_ptr<TGeometry> g = l->GetGeom(id, false);
      // Picks the first or the last point: for a two-point line the index is 0 or 1.
      const int end = int(r.Next() % 2) * (g->PointCnt() - 1);
      const TFPoint p = g->GetPoint(end);
      // A shift of 3 cm and 4 cm is 5 cm along the diagonal, within the 0.1 handed to
      // CorrectPipes. An end drawn twice is shifted twice.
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
      // Both indices run from 0 to 222, so the horizontal line from x to x + 1 exists. For x = 2
      // and y = 3 the branch starts at (24, 30.03), beside the line from (20, 30) to (30, 30), and
      // runs up about 3.33 m.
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
      // The inner block ends before the clock is paused, so closing the undo step is timed
      // together with the correction.
      TUndoTransaction step(QStringLiteral("Автоисправление линейного слоя"));
      benchmark::DoNotOptimize(CorrectPipes(l.get(), 0.1, 0.01));
    }
    State.PauseTiming();
    State.counters["objects"] = double(l->Sem()->Count());
    // History is emptied before the layer is destroyed, so that no undo record outlives the layer
    // it was made for. The explicit reset keeps the destruction off the clock; left to the end of
    // the scope, it would run after ResumeTiming.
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
      // Both layers take IDs from the one counter in Render, and are given it before their first
      // object is made.
      l->Sem()->SetNextIDPtr(Render.NextIDPtr());
      Render.Add(l);
    }
    // The added column is number 1, the index the Put below uses.
    Pipes->Sem()->AddCol(QStringLiteral("Diameter\r\nType=N"));
    std::vector<qint64> nodes;
    for (int y = 0; y < Side; ++y)
      for (int x = 0; x < Side; ++x)
        nodes.push_back(Junctions->NewGeom(TGeometry(TFPoint{x * Spacing, y * Spacing})));
    TRandom r;
    // Takes two indices into nodes, not object IDs. The line starts at A, which is bound with
    // true, and ends at B, bound with false.
    auto pipe = [&](int A, int B) {
      const qint64 id = Pipes->NewGeom(Line(Junctions->FirstPoint(nodes[size_t(A)]),
                                            Junctions->FirstPoint(nodes[size_t(B)])));
      Pipes->SetMaster(id, true, Junctions, nodes[size_t(A)]);
      Pipes->SetMaster(id, false, Junctions, nodes[size_t(B)]);
      // One draw in ten leaves the diameter empty. Otherwise it is 100 to 300 in steps of 50: a
      // second draw ending in 3 after the remainder by 5 gives 250.
      if (r.Next() % 10 != 0)
        Pipes->Sem()->Put(1, id, QString::number(100 + 50 * int(r.Next() % 5)), 0);
    };
    for (int y = 0; y < Side; ++y)
      for (int x = 0; x < Side; ++x) {
        // Nodes are stored row by row. For x = 3 and y = 2 the index is 2 * 224 + 3 = 451, its
        // right neighbour is 452 and the one in the next row 675.
        if (x + 1 < Side)
          pipe(y * Side + x, y * Side + x + 1);
        if (y + 1 < Side)
          pipe(y * Side + x, (y + 1) * Side + x);
      }
    for (VGLayer *l : {Junctions, Pipes}) {
      // Undo is needed on both the layer and its table, because the benchmark relies on it to
      // empty the filled diameters again.
      l->SetCanUndo(true);
      l->Sem()->SetCanUndo(true);
    }
    History->SetEnabled(true);
  }
};

// Built on the first call and then kept, as the library may call a benchmark function several
// times while it settles the number of iterations.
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


// Two point layers of a model: targets on a 10 m grid, sources within 1 m.
struct TPointPair {
  TAlphaRender Render{TAlphaRender::TRole::Temporary};
  VGLayer *Src = nullptr, *Dst = nullptr;

  TPointPair() {
    History->SetEnabled(false);
    Render.LoadGroups({QStringLiteral("Background=Подложка"), QStringLiteral("Model=Модель")});
    Src = new VGLayer(QStringLiteral("Background") + QChar(0x08) + QStringLiteral("Src=Источник"), 1);
    Dst = new VGLayer(ModelName("Dst") + QStringLiteral("=Приемник"), 1);
    for (VGLayer *l : {Src, Dst}) {
      l->Sem()->SetNextIDPtr(Render.NextIDPtr());
      l->Sem()->AddCol(QStringLiteral("Value"));
      Render.Add(l);
    }
    TRandom r;
    const int side = 317; // about 100,000 points
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < side; ++x) {
        Dst->NewGeom(TGeometry(TFPoint{x * Spacing, y * Spacing}));
        // A random direction and a distance below 0.99 m. Any other target is then more than 9 m
        // from this source, so with LimRad 5 only its own target is in reach.
        const double a = r.Unit() * 6.283185307179586, d = r.Unit() * 0.99;
        const qint64 s = Src->NewGeom(TGeometry(TFPoint{x * Spacing + d * std::cos(a), y * Spacing + d * std::sin(a)}));
        Src->Sem()->Put(1, s, QString::number(100 + y), 0);
      }
    for (VGLayer *l : {Src, Dst}) {
      l->SetCanUndo(true);
      l->Sem()->SetCanUndo(true);
    }
    History->SetEnabled(true);
  }
  // Makes the parameter list as name=value entries; Extra adds the one that differs between the
  // benchmarks, the search radius.
  TStringList Params(const char *Extra) const {
    TStringList p;
    for (const QString &l : {"SrcLayer=" + Src->Name, "DstLayer=" + Dst->Name, QStringLiteral("SrcField=Value"),
                             QStringLiteral("DstField=Value"), QString::fromLatin1(Extra)})
      p.Add(l);
    return p;
  }
};

// Shared by two benchmarks that both write the Value column of Dst, so each must undo its work
// before the other starts.
TPointPair &Points() {
  static TPointPair p;
  return p;
}

void BM_BestTransferIn(benchmark::State &State) {
  TPointPair &p = Points();
  History->Clear();
  for (auto _ : State) {
    {
      TUndoTransaction step(QStringLiteral("Копирование данных между слоями по расстоянию"));
      State.counters["written"] = BestTransferIn(p.Render, p.Params("LimRad=5"));
    }
    State.PauseTiming();
    History->Undo();
    History->Clear();
    State.ResumeTiming();
  }
}
BENCHMARK(BM_BestTransferIn)->Unit(benchmark::kMillisecond);

void BM_InterpolateBetweenLayers(benchmark::State &State) {
  TPointPair &p = Points();
  History->Clear();
  for (auto _ : State) {
    {
      TUndoTransaction step(QStringLiteral("Интерполяция данных между слоями"));
      // Within 15 m an inner target has its own sample, the four beside it and, depending on their
      // offsets, up to four diagonal ones about 14.14 m away: five to nine samples. The next ones
      // are over 19 m off.
      State.counters["filled"] = InterpolateBetweenLayers(p.Render, p.Params("LimRad=15"));
    }
    State.PauseTiming();
    History->Undo();
    History->Clear();
    State.ResumeTiming();
  }
}
BENCHMARK(BM_InterpolateBetweenLayers)->Unit(benchmark::kMillisecond);

// Street addresses of 10 to 30 characters; the targets are the sources
// with a letter or two changed and in another order.
struct TKeyPair {
  TAlphaRender Render{TAlphaRender::TRole::Temporary};
  VGLayer *Src = nullptr, *Dst = nullptr;

  TKeyPair() {
    History->SetEnabled(false);
    Render.LoadGroups({QStringLiteral("Table=Таблицы")});
    Src = new VGLayer(QStringLiteral("Table") + QChar(0x08) + QStringLiteral("Src=Источник"), 0);
    Dst = new VGLayer(QStringLiteral("Table") + QChar(0x08) + QStringLiteral("Dst=Приемник"), 0);
    for (VGLayer *l : {Src, Dst}) {
      l->Sem()->SetNextIDPtr(Render.NextIDPtr());
      l->Sem()->AddCol(QStringLiteral("Key"));
      l->Sem()->AddCol(QStringLiteral("Value"));
      Render.Add(l);
    }
    const QStringList streets = {"ул. Ленина", "пр. Мира", "ул. Садовая", "пер. Школьный", "ул. Заводская",
                                 "наб. Речная", "ул. Гагарина", "пр. Строителей"};
    TRandom r;
    std::vector<QString> keys;
    for (int i = 0; i < 2000; ++i) {
      QString k = streets[int(r.Next() % quint64(streets.size()))] + QStringLiteral(", д. ") + QString::number(i);
      // The limit, 10 to 30, is drawn anew at every check, so a key of 16 characters stays as it
      // is if the first draw gives 15. At 30 characters the loop must end.
      while (k.size() < 10 + int(r.Next() % 21))
        k += QChar(u'а' + int(r.Next() % 32));
      keys.push_back(k.left(30));
    }
    for (int i = 0; i < 2000; ++i) {
      // These layers are filled through their tables alone, so the row is added under a new ID
      // before its values are put.
      const qint64 s = Src->Sem()->NextID();
      Src->Sem()->Add(s);
      Src->Sem()->Put(1, s, keys[size_t(i)], 0);
      Src->Sem()->Put(2, s, QString::number(i), 0);
      // 7919 shares no factor with 2000, so each key is used exactly once: i = 1 takes key 1919
      // and i = 2 takes key 1838.
      QString t = keys[size_t((i * 7919) % 2000)];
      // Replaces exactly one character by a Latin x, which the Cyrillic keys do not contain, so no
      // target equals its source.
      t[int(r.Next() % quint64(t.size()))] = QLatin1Char('x');
      const qint64 d = Dst->Sem()->NextID();
      Dst->Sem()->Add(d);
      Dst->Sem()->Put(1, d, t, 0);
    }
    History->SetEnabled(true);
  }
};

void BM_BestTransferByKey(benchmark::State &State) {
  static TKeyPair k;
  SetParallelProcessorCount(int(State.range(0)));
  TStringList params;
  for (const QString &l : {"SrcLayer=" + k.Src->Name, "DstLayer=" + k.Dst->Name, QStringLiteral("SrcKey=Key"),
                           QStringLiteral("DstKey=Key"), QStringLiteral("SrcField=Value"), QStringLiteral("DstField=Value")})
    params.Add(l);
  for (auto _ : State) {
    std::unique_ptr<TStringList> report = BestTransferByKey(k.Render, params);
    // One line of the report is not counted as a pair. A null report shows as -1, which tells it
    // from a report without pairs, shown as 0.
    State.counters["pairs"] = report ? report->Count() - 1 : -1;
  }
  // The processor count outlives this function, so it is set back to 0 for whatever runs next.
  SetParallelProcessorCount(0);
}
// 0: one worker per processor.
BENCHMARK(BM_BestTransferByKey)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_CountIslands(benchmark::State &State) {
  std::unique_ptr<VGLayer> l = GridLayer(false);
  TAlphaRender render(TAlphaRender::TRole::Temporary);
  // The layer is only pointed to here and stays owned by l. The pointer is cleared at the end
  // because render is destroyed before l and should not hold a layer that is not its own.
  render.CurrentLayer = l.get();
  History->Clear();
  for (auto _ : State) {
    {
      TUndoTransaction step(QStringLiteral("Подсчет островов слоя"));
      State.counters["islands"] = CountIslands(render);
    }
    State.PauseTiming();
    History->Undo();
    History->Clear();
    State.ResumeTiming();
  }
  render.CurrentLayer = nullptr;
}
BENCHMARK(BM_CountIslands)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) { return RunBenchmarks<QGuiApplication>(argc, argv); }
