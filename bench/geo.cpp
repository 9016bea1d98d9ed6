// Projection and point-in-polygon speed.
#include "geo/EarthProj.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

constexpr int PointCount = 1000000;

// Row-major grid of 1000 by 1000 points, X the longitude and Y the latitude: i = 1500 gives column
// 500, row 1, so 39.0 and 50.015. Longitudes end at 41.8942, which keeps every point within the
// six-degree zone 7 (36 to 42) that the callers pass.
std::vector<TFPoint> DegreeGrid() {
  std::vector<TFPoint> pts;
  pts.reserve(PointCount);
  for (int i = 0; i < PointCount; ++i)
    pts.push_back(TFPoint::Create(36.1 + (i % 1000) * 0.0058, 50 + (i / 1000) * 0.015));
  return pts;
}

void BM_WgsToGaussKruger(benchmark::State &state) {
  const std::vector<TFPoint> pts = DegreeGrid();
  for (auto _ : state) {
    double sum = 0;
    for (const TFPoint &p : pts) {
      double E, N;
      WgsToGaussKruger(p.Y, p.X, E, N, 7);
      sum += E + N;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * PointCount);
}
BENCHMARK(BM_WgsToGaussKruger)->Unit(benchmark::kMillisecond);

void BM_GaussKrugerInverse(benchmark::State &state) {
  std::vector<TFPoint> pts = DegreeGrid();
  for (TFPoint &p : pts) {
    double E, N;
    // Northing comes out before easting here, the reverse of WgsToGaussKruger; the points are
    // replaced in place before timing starts.
    GaussKrugerForward(p.Y, p.X, 0, N, E, 7);
    p = TFPoint::Create(E, N);
  }
  for (auto _ : state) {
    double sum = 0;
    for (const TFPoint &p : pts) {
      double lat, lon;
      // Set anew for each point, so no zone carries over from the previous call.
      int zone = GaussKrugerAnyZone;
      GaussKrugerInverse(p.X, p.Y, lat, lon, zone);
      sum += lat + lon;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * PointCount);
}
BENCHMARK(BM_GaussKrugerInverse)->Unit(benchmark::kMillisecond);

// A star-shaped closed ring of 10,000 vertices; probes spread over its box.
void BM_IsPointInside10k(benchmark::State &state) {
  constexpr int n = 10000;
  std::vector<TFPoint> ring;
  for (int i = 0; i < n; ++i) {
    const double a = 2 * M_PI * i / (n - 1);
    const double r = 100 + (i % 2 ? 30 : 0);
    ring.push_back(TFPoint::Create(r * std::cos(a), r * std::sin(a)));
  }
  // The last vertex (i = 9999, odd) falls at the full turn but with radius 130, while the first
  // has 100; copying the first closes the ring exactly.
  ring.back() = ring.front();
  TGeometry poly(5, nullptr, 0);
  poly.AddPart(ring.data(), n);
  poly.FillExtent();
  std::vector<TFPoint> probes;
  // An 8 by 8 grid from -120 to 118 each way: its corners lie outside the ring, its middle inside.
  for (int i = 0; i < 64; ++i)
    probes.push_back(TFPoint::Create(-120 + (i % 8) * 34.0, -120 + (i / 8) * 34.0));
  size_t k = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(poly.IsPointInside(probes[k++ % probes.size()]));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_IsPointInside10k)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
