/*
 * Copies a shape's points into a vector, builds a one-part shape from such a vector, and finds the
 * segment of a shape closest to a given point.
 */
#include "map/MapGeometry.h"

std::vector<TFPoint> PointsOf(const TGeometry &G) {
  std::vector<TFPoint> points;
  points.reserve(size_t(G.PointCnt()));
  for (int i = 0; i < G.PointCnt(); ++i)
    points.push_back(G.GetPoint(i));
  return points;
}

std::unique_ptr<TGeometry> MakeShape(int ShapeType, const std::vector<TFPoint> &Points) {
  auto g = std::make_unique<TGeometry>(ShapeType, nullptr, 0);
  g->SetPointCnt(0);
  g->SetPartCnt(0);
  g->AddPart(Points.data(), int(Points.size()));
  g->FillExtent();
  return g;
}

int NearestSegment(const TGeometry &G, const TFPoint &P) {
  int best = -1;
  double bestDist = 0;
  for (int k = 0; k + 1 < G.PointCnt(); ++k) {
    const double d = P - TFLine{G.GetPoint(k), G.GetPoint(k + 1)}.Projection(P);
    // The test best < 0 takes the first segment whatever its distance, so the starting 0 in
    // bestDist is not compared.
    if (best < 0 || d < bestDist) {
      best = k;
      bestDist = d;
    }
  }
  return best;
}
