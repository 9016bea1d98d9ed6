#include "geo/formats/CurvePoints.h"

#include <cmath>

std::vector<TFPoint> ArcVertices(const TFPoint &C, double Rx, double Ry, double Start, double Sweep) {
  std::vector<TFPoint> pts;
  if (!std::isfinite(Sweep) || !std::isfinite(Start))
    return pts;
  // A whole number of steps no longer than the bound; the count is bounded
  // too, since a sweep read from a file may be any size.
  const double turns = std::min(std::abs(Sweep), 64 * 3.141592653589793);
  if (turns == 0)
    return {{C.X + Rx * std::cos(Start), C.Y + Ry * std::sin(Start)}};
  const int steps = std::max(1, int(std::ceil(turns / kMaxArcStep)));
  const double step = std::copysign(turns, Sweep) / steps;
  pts.reserve(size_t(steps) + 1);
  for (int k = 0; k <= steps; ++k) {
    const double a = Start + k * step;
    pts.push_back({C.X + Rx * std::cos(a), C.Y + Ry * std::sin(a)});
  }
  return pts;
}
