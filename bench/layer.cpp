// Vector layer speed: building a layer of 100,000 points and 100,000
// two-point lines, area and nearest searches, and one full redraw of all of
// them onto a 2000 x 2000 canvas.
#include "BenchMain.h"
#include "core/LargeCanvas.h"
#include "geo/VectorLayer.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int Half = 100000;       // points, and as many lines
constexpr double Side = 10000;     // metres: the layer fills this square

// A fixed pseudo-random sequence in 0 .. Side.
struct TRandom {
  quint64 State = 88172645463325252ull;
  double Next() {
    State ^= State << 13;
    State ^= State >> 7;
    State ^= State << 17;
    return double(State % 10000000) / 10000000 * Side;
  }
};

std::unique_ptr<VGLayer> BuildLayer() {
  auto layer = std::make_unique<VGLayer>(QStringLiteral("Bench"), 1);
  TRandom r;
  for (int i = 0; i < Half; ++i) {
    const TGeometry point(TFPoint{r.Next(), r.Next()});
    layer->NewGeom(point);
  }
  TGeometry line(0, nullptr, 0);
  line.ShapeType = 3;
  for (int i = 0; i < Half; ++i) {
    const double x = r.Next(), y = r.Next();
    const TFPoint ends[2] = {{x, y}, {x + 15, y + 10}};
    line.SetPartCnt(0);
    line.SetPointCnt(0);
    line.AddPart(ends, 2);
    layer->NewGeom(line);
  }
  layer->Visible = true;
  return layer;
}

VGLayer &Layer() {
  static std::unique_ptr<VGLayer> layer = BuildLayer();
  return *layer;
}

void BM_BuildLayer(benchmark::State &state) {
  for (auto _ : state) {
    std::unique_ptr<VGLayer> layer = BuildLayer();
    benchmark::DoNotOptimize(layer.get());
  }
  state.SetItemsProcessed(state.iterations() * 2 * Half);
}
BENCHMARK(BM_BuildLayer)->Unit(benchmark::kMillisecond);

void BM_BuildIndex(benchmark::State &state) {
  VGLayer &layer = Layer();
  for (auto _ : state) {
    layer.FastMode();
    benchmark::DoNotOptimize(layer.Extent());
  }
}
BENCHMARK(BM_BuildIndex)->Unit(benchmark::kMillisecond);

// An area of 1% of the extent (a tenth of each side), moving over the layer.
void BM_FindFirstOnePercent(benchmark::State &state) {
  VGLayer &layer = Layer();
  layer.Extent(); // the index is in place
  TRandom r;
  qint64 found = 0;
  for (auto _ : state) {
    const double x = r.Next() * 0.9, y = r.Next() * 0.9;
    std::unique_ptr<TSearch> s;
    if (layer.FindFirst(TFExtent{x, y, x + Side / 10, y + Side / 10}, s, nullptr))
      found += s->Count();
  }
  state.counters["hits"] = benchmark::Counter(double(found), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_FindFirstOnePercent)->Unit(benchmark::kMicrosecond);

void BM_FindNearest(benchmark::State &state) {
  VGLayer &layer = Layer();
  layer.Extent();
  TRandom r;
  for (auto _ : state) {
    const TGeometry probe(TFPoint{r.Next(), r.Next()});
    double d = 0;
    benchmark::DoNotOptimize(layer.FindNearest(probe, 50, d, nullptr));
  }
}
BENCHMARK(BM_FindNearest)->Unit(benchmark::kMicrosecond);

void BM_RepaintAll(benchmark::State &state) {
  VGLayer &layer = Layer();
  layer.Extent();
  TLgCanvas canvas(2000, 2000, QImage::Format_ARGB32);
  canvas.Scale = 2000 / Side;
  canvas.InvertY = true;
  for (auto _ : state) {
    canvas.Clear(0);
    benchmark::DoNotOptimize(layer.Repaint(TFExtent{0, 0, Side, Side}, &canvas, nullptr));
  }
  state.SetItemsProcessed(state.iterations() * 2 * Half);
}
BENCHMARK(BM_RepaintAll)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) { return RunBenchmarks<QGuiApplication>(argc, argv); }
