/*
 * Computes on time series held as lists of (moment, value) items, with NaN standing for no value.
 * InterpInside and ExtrapNear both rest on Line; InterpSeries chooses between them, and
 * MergeSeries uses it to add two series whose moments differ. CompareDays uses InterpInside alone,
 * so extrapolated values stay out of its pairs. The searches rely on keys in ascending order.
 */
#include "calc/ZoneSeries.h"

#include "core/FloatList.h"

#include <cmath>
#include <limits>
#include <vector>

namespace {
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

double Line(double X0, double Y0, double X1, double Y1, double X) { return Y0 + (Y1 - Y0) * (X - X0) / (X1 - X0); }
} // namespace

double InterpInside(const TFloatList &List, double X) {
  const int n = List.Count();
  int p = 0;
  while (p < n && List.GetKey(p) < X)
    ++p;
  if (p > 0 && p < n && List.GetKey(p - 1) < X)
    return Line(List.GetKey(p - 1), List.GetFlt(p - 1), List.GetKey(p), List.GetFlt(p), X);
  if (p == 0 && n > 0 && List.GetKey(0) == X)
    return List.GetFlt(0);
  return kNaN;
}

double ExtrapNear(const TFloatList &List, double X) {
  const int n = List.Count();
  if (n < 2)
    return kNaN;
  const double t0 = List.GetKey(0), t1 = List.GetKey(1), u0 = List.GetKey(n - 2), u1 = List.GetKey(n - 1);
  // The strict comparison also guards the division in Line: two equal end moments make the step 0,
  // and no distance is below that.
  if (X < t0 && t0 - X < t1 - t0)
    return Line(t0, List.GetFlt(0), t1, List.GetFlt(1), X);
  if (X > u1 && X - u1 < u1 - u0)
    return Line(u0, List.GetFlt(n - 2), u1, List.GetFlt(n - 1), X);
  return kNaN;
}

double InterpSeries(double X, const TFloatList &List) {
  if (List.Count() == 0)
    return kNaN;
  if (X >= List.GetKey(0) && X <= List.GetKey(List.Count() - 1))
    return InterpInside(List, X);
  return ExtrapNear(List, X);
}

void MergeSeries(TFloatList &Sum, const TFloatList &Added) {
  if (Sum.Count() == 0) {
    for (int i = 0; i < Added.Count(); ++i)
      Sum.Add(Added.GetKey(i), Added.GetFlt(i));
    return;
  }
  // With Sum (0, 10), (1, 20) and Added (0.5, 3), the new moment gets 15 + 3 = 18, while 0 and 1
  // keep 10 and 20, since a single item cannot be extrapolated.
  auto plus = [](double S, double A) { return std::isnan(S) || std::isnan(A) ? S : S + A; };
  std::vector<std::pair<double, double>> items;
  for (int i = 0; i < Sum.Count(); ++i)
    items.emplace_back(Sum.GetKey(i), plus(Sum.GetFlt(i), InterpSeries(Sum.GetKey(i), Added)));
  for (int i = 0; i < Added.Count(); ++i) {
    const double t = Added.GetKey(i);
    const int at = Sum.InsertPosL(t);
    if (at >= Sum.Count() || Sum.GetKey(at) != t)
      items.emplace_back(t, plus(InterpSeries(t, Sum), Added.GetFlt(i)));
  }
  // Sum must stay unchanged until here, because both loops above interpolate in it.
  Sum.Clear();
  for (const auto &[t, v] : items)
    Sum.Add(t, v);
}

double CompareDays(const TFloatList &A, const TFloatList &B, int Shift, double &MeanA, double &MeanB, double &Slope) {
  std::vector<std::pair<double, double>> pairs; // (a, b)
  for (int i = 0; i < A.Count(); ++i) {
    const double b = InterpInside(B, A.GetKey(i) - Shift);
    if (!std::isnan(b))
      pairs.emplace_back(A.GetFlt(i), b);
  }
  for (int i = 0; i < B.Count(); ++i) {
    const double a = InterpInside(A, B.GetKey(i) + Shift);
    if (!std::isnan(a))
      pairs.emplace_back(a, B.GetFlt(i));
  }
  MeanA = MeanB = Slope = kNaN;
  if (pairs.empty())
    return kNaN;
  double sa = 0, sb = 0;
  for (const auto &[a, b] : pairs)
    sa += a, sb += b;
  MeanA = sa / double(pairs.size());
  MeanB = sb / double(pairs.size());
  double sxy = 0, sxx = 0;
  bool any = false;
  // Pairs whose a is 0 count in the means and the final deviation but not in the slope.
  for (const auto &[a, b] : pairs)
    if (a != 0) {
      any = true;
      sxy += (a - MeanA) * (b - MeanB);
      sxx += (a - MeanA) * (a - MeanA);
    }
  if (!any || sxx == 0)
    return kNaN;
  // Pairs (1, 2) and (3, 6) have means 2 and 4 and slope 4 / 2 = 2, which becomes 1; the
  // differences are then 1 and -1, and the result is 1.
  Slope = sxy / sxx;
  if (Slope > 1.5 || Slope < 0.5)
    Slope = 1;
  double ss = 0;
  for (const auto &[a, b] : pairs) {
    const double d = (a - MeanA) * Slope - (b - MeanB);
    ss += d * d;
  }
  return std::sqrt(ss / double(pairs.size()));
}

// Both bounds are inclusive, and items weigh the same however unevenly they are spaced.
double AvgInRange(const TFloatList &List, double From, double To) {
  double s = 0;
  int n = 0;
  for (int i = 0; i < List.Count(); ++i) {
    const double t = List.GetKey(i), v = List.GetFlt(i);
    if (t >= From && t <= To && !std::isnan(v)) {
      s += v;
      ++n;
    }
  }
  return n ? s / n : kNaN;
}
