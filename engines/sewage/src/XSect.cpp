// Shape geometry. Circles and the straight-sided shapes are computed in
// closed form; the curved standard shapes (horseshoe, ellipses) and the
// parabolic and power channels from their wall profile, integrated once into
// a table of area and wetted perimeter at equal depth steps; the egg and the
// arch from fixed tables of relative geometry.

#include "XSect.h"

#include "SewageTypes.h"
#include "ShapeTables.h"
#include "TextUtil.h"

#include <algorithm>
#include <utility>

namespace sewage {

namespace {

constexpr int TableSize = 51;       // points of a shape table, invert to crown

// Value of a table at x in [0, 1] (equal steps): linear, with a quadratic
// correction over the first two steps where the curved shapes bend most.
double Lookup(const std::vector<double> &t, double x) {
  const int n = int(t.size());
  const double delta = 1.0 / (n - 1);
  // Also no number and beyond the table end stay inside the table.
  if (!(x > 0)) x = 0;
  if (x >= 1.0) return t[std::size_t(n - 1)];
  const int i = int(x / delta);
  if (i >= n - 1) return t[std::size_t(n - 1)];
  const double x0 = i * delta, x1 = (i + 1) * delta;
  double y = t[std::size_t(i)] + (x - x0) * (t[std::size_t(i + 1)] - t[std::size_t(i)]) / delta;
  if (i < 2) {
    const double y2 = y + (x - x0) * (x - x1) / (delta * delta) *
                              (t[std::size_t(i)] / 2.0 - t[std::size_t(i + 1)] + t[std::size_t(i + 2)] / 2.0);
    if (y2 > 0) y = y2;
  }
  return std::max(y, 0.0);
}

// x in [0, 1] where a table rising to its peak reaches y; past a peak near
// the end, the peak's position.
double InverseLookup(const std::vector<double> &t, double y) {
  const int n = int(t.size());
  const double dx = 1.0 / (n - 1);
  if (std::isnan(y)) return 0;
  int top = n - 1;
  while (top > 0 && t[std::size_t(top - 1)] > t[std::size_t(top)]) top--;
  if (y >= t[std::size_t(top)]) return top * dx;
  const int i = int(std::upper_bound(t.begin(), t.begin() + top + 1, y) - t.begin()) - 1;
  if (i < 0) return 0;
  const double dy = t[std::size_t(i + 1)] - t[std::size_t(i)];
  return std::clamp(i * dx + (dy == 0 ? 0.0 : (y - t[std::size_t(i)]) * dx / dy), 0.0, 1.0);
}

struct TShapeWord {
  const char *Word;
  TShape Shape;
};
constexpr TShapeWord ShapeWords[] = {
  {"CIRCULAR", TShape::Circular},         {"FORCE_MAIN", TShape::ForceMain},
  {"FILLED_CIRCULAR", TShape::FilledCircular}, {"RECT_CLOSED", TShape::RectClosed},
  {"RECT_OPEN", TShape::RectOpen},        {"TRAPEZOIDAL", TShape::Trapezoidal},
  {"TRIANGULAR", TShape::Triangular},     {"PARABOLIC", TShape::Parabolic},
  {"POWER", TShape::Power},               {"EGG", TShape::Egg},
  {"HORSESHOE", TShape::Horseshoe},       {"HORIZ_ELLIPSE", TShape::HorizEllipse},
  {"VERT_ELLIPSE", TShape::VertEllipse}, {"ARCH", TShape::Arch},
};

// Circle of diameter d filled to depth y: area, wetted perimeter, top width.
double CircleArea(double d, double y) {
  const double t = 2.0 * std::acos(std::clamp(1.0 - 2.0 * y / d, -1.0, 1.0));
  return d * d / 8.0 * (t - std::sin(t));
}
double CirclePerimeter(double d, double y) {
  return d * std::acos(std::clamp(1.0 - 2.0 * y / d, -1.0, 1.0));
}
double CircleWidth(double d, double y) { return 2.0 * std::sqrt(std::max(0.0, y * (d - y))); }

// Root of the increasing f on [lo, hi] where f(lo) <= 0 <= f(hi), by
// regula falsi with the Illinois correction (a few evaluations where
// bisection takes twenty).
template <class F>
double Bisect(double lo, double hi, F &&f) {
  const double tol = 1e-5 * (hi - lo);  // far below any depth the routing tells apart
  double flo = f(lo), fhi = f(hi);
  if (flo >= 0) return lo;
  if (fhi <= 0) return hi;
  int side = 0;
  for (int i = 0; i < 60 && hi - lo > tol; i++) {
    double x = (lo * fhi - hi * flo) / (fhi - flo);
    if (!(x > lo && x < hi)) x = 0.5 * (lo + hi);
    const double fx = f(x);
    if (fx == 0) return x;
    if (fx < 0) {
      lo = x, flo = fx;
      if (side == -1) fhi *= 0.5;
      side = -1;
    } else {
      hi = x, fhi = fx;
      if (side == 1) flo *= 0.5;
      side = 1;
    }
  }
  return flo == fhi ? 0.5 * (lo + hi) : (lo * fhi - hi * flo) / (fhi - flo);
}

}  // namespace

bool ShapeOf(const std::string &word, TShape &shape) {
  for (const TShapeWord &w : ShapeWords)
    if (SameWord(word, w.Word)) {
      shape = w.Shape;
      return true;
    }
  return false;
}

bool TXSect::Tabulated() const {
  switch (Shape) {
  case TShape::Circular: case TShape::ForceMain: case TShape::Egg: case TShape::Horseshoe:
  case TShape::HorizEllipse: case TShape::VertEllipse: case TShape::Arch:
    return true;
  default:
    return false;
  }
}

bool TXSect::Open() const {
  return Shape == TShape::RectOpen || Shape == TShape::Trapezoidal || Shape == TShape::Triangular ||
         Shape == TShape::Parabolic || Shape == TShape::Power;
}

std::string TXSect::Setup(TShape shape, const double dims[4]) {
  Shape = shape;
  std::copy(dims, dims + 4, FDims);
  const double h = dims[0];
  if (!(h > 0)) return "нулевая высота сечения";
  YFull = h;
  switch (shape) {
  case TShape::ForceMain:
    ForceMainRough = dims[1];
    if (!(ForceMainRough > 0)) return "неверная шероховатость напорного сечения";
    [[fallthrough]];
  case TShape::Circular:
    WMax = h;
    YwMax = 0.5 * h;
    break;
  case TShape::FilledCircular:
    if (!(dims[1] >= 0 && dims[1] < h)) return "неверная высота заполнения";
    YFull = h - dims[1];
    FFillA = CircleArea(h, dims[1]);
    FFillP = CirclePerimeter(h, dims[1]);
    FFillW = CircleWidth(h, dims[1]);
    WMax = dims[1] < 0.5 * h ? h : FFillW;
    YwMax = std::max(0.0, 0.5 * h - dims[1]);
    break;
  case TShape::RectClosed:
  case TShape::RectOpen:
  case TShape::Trapezoidal:
    if (!(dims[1] > 0) && shape != TShape::Trapezoidal) return "нулевая ширина сечения";
    if (shape == TShape::Trapezoidal && !(dims[1] + dims[2] + dims[3] > 0)) return "нулевая ширина сечения";
    WMax = dims[1] + (shape == TShape::Trapezoidal ? (dims[2] + dims[3]) * h : 0.0);
    YwMax = h;
    break;
  case TShape::Triangular:
  case TShape::Parabolic:
  case TShape::Power:
    if (!(dims[1] > 0)) return "нулевая ширина сечения";
    if (shape == TShape::Power && !(dims[2] > 0)) return "неверный показатель степени";
    WMax = dims[1];
    YwMax = h;
    break;
  case TShape::Egg:
    WMax = 2.0 * h / 3.0;
    YwMax = 0.64 * h;
    AFull = 0.5105 * h * h;
    RFull = 0.1931 * h;
    UseFixedTables(1.065);
    return {};
  case TShape::Arch: {
    if (dims[2] > 0) {
      const double code = std::floor(dims[2]);
      if (!(code >= 1 && code <= 1000) || !ArchSize(int(code), YFull, WMax, AFull, RFull))
        return "неверный код размера арки";
    } else {
      if (!(dims[1] > 0)) return "нулевая ширина сечения";
      WMax = dims[1];
      AFull = 0.7879 * YFull * WMax;
      RFull = 0.2991 * YFull;
    }
    FDims[0] = YFull;
    FDims[1] = WMax;
    YwMax = 0.28 * YFull;
    UseFixedTables(1.0);
    return {};
  }
  case TShape::Horseshoe:
    WMax = h;
    YwMax = 0.5 * h;
    break;
  case TShape::HorizEllipse:
  case TShape::VertEllipse:
    if (!(dims[1] > 0)) return "нулевая ширина сечения";
    WMax = dims[1];
    YwMax = 0.5 * h;
    break;
  }
  if (Tabulated()) {
    BuildTables();
  } else {
    AFull = AofY(YFull);
    RFull = AFull / PofY(YFull);
    SFull = AFull * std::pow(RFull, 2.0 / 3.0);
  }
  // The largest section factor: at full depth for open shapes, below the
  // crown for closed ones (a closed top adds perimeter faster than area).
  FYsMax = YFull;
  SMax = SFull;
  if (!Open()) {
    for (int i = 1; i < 200; i++) {
      const double y = YFull * i / 200.0;
      const double s = SofY(y);
      if (s > SMax) {
        SMax = s;
        FYsMax = y;
      }
    }
  }
  return {};
}

double TXSect::HalfWidth(double y) const {
  const double h = FDims[0];
  y = std::clamp(y, 0.0, h);
  auto circle = [](double r, double dy) { return std::sqrt(std::max(0.0, r * r - dy * dy)); };
  switch (Shape) {
  case TShape::Horseshoe: {
    // Standard horseshoe, height 2r: a top semicircle r, sides and invert of
    // radius 2r.
    const double r = 0.5 * h;
    if (y >= r) return circle(r, y - r);
    return std::min(-r + circle(2.0 * r, y - r), circle(2.0 * r, y - 2.0 * r));
  }
  case TShape::HorizEllipse:
  case TShape::VertEllipse:
    return 0.5 * FDims[1] * circle(1.0, (y - 0.5 * h) / (0.5 * h));
  case TShape::Parabolic:
    return 0.5 * FDims[1] * std::sqrt(y / h);
  case TShape::Power:
    return 0.5 * FDims[1] * std::pow(y / h, 1.0 / FDims[2]);
  default:
    return 0;
  }
}

void TXSect::BuildTables() {
  // Exact area, perimeter and width on a fine depth grid: in closed form for
  // circles, by one sweep up the wall profile for the other shapes.
  const int fine = 5000;
  const double h = FDims[0];
  std::vector<double> fa(fine + 1), fp(fine + 1), fw(fine + 1);
  const bool circle = Shape == TShape::Circular || Shape == TShape::ForceMain;
  double xPrev = HalfWidth(0), a = 0, p = 2.0 * xPrev;
  for (int i = 0; i <= fine; i++) {
    const double y = YFull * i / fine;
    if (circle) {
      fa[i] = CircleArea(h, y);
      fp[i] = i == fine ? M_PI * h : CirclePerimeter(h, y);
      fw[i] = CircleWidth(h, y);
      continue;
    }
    const double x = HalfWidth(y);
    if (i > 0) {
      const double dy = YFull / fine;
      a += (x + xPrev) * dy;
      p += 2.0 * std::hypot(dy, x - xPrev);
    }
    xPrev = x;
    fa[i] = a;
    fp[i] = p + (i == fine ? 2.0 * x : 0.0);
    fw[i] = 2.0 * x;
  }
  AFull = fa[fine];
  RFull = AFull / fp[fine];
  SFull = AFull * std::pow(RFull, 2.0 / 3.0);
  FTabA.clear(), FTabW.clear(), FTabR.clear(), FTabY.clear(), FTabS.clear();
  const int per = fine / (TableSize - 1);
  for (int i = 0; i < TableSize; i++) {
    const int j = i * per;
    FTabA.push_back(fa[j] / AFull);
    FTabW.push_back(fw[j] / WMax);
    FTabR.push_back(fp[j] > 0 ? fa[j] / fp[j] / RFull : 0.0);
  }
  // Depth and section factor at equal area steps.
  std::vector<double> fs(fine + 1);
  for (int i = 0; i <= fine; i++) {
    fa[i] /= AFull;
    fs[i] = fp[i] > 0 ? fa[i] * AFull * std::pow(fa[i] * AFull / fp[i], 2.0 / 3.0) / SFull : 0.0;
  }
  for (int i = 0; i < TableSize; i++) {
    const double alpha = double(i) / (TableSize - 1);
    const std::size_t j = std::min<std::size_t>(
      std::size_t(std::lower_bound(fa.begin(), fa.end(), alpha) - fa.begin()), fine);
    const double f = j == 0 || fa[j] == fa[j - 1] ? 0.0 : (alpha - fa[j - 1]) / (fa[j] - fa[j - 1]);
    FTabY.push_back(j == 0 ? 0.0 : (double(j - 1) + f) / fine);
    FTabS.push_back(j == 0 ? 0.0 : fs[j - 1] + f * (fs[j] - fs[j - 1]));
  }
}

void TXSect::UseFixedTables(double sMaxRatio) {
  const TShapeTables &t = *FixedTables(Shape);
  auto take = [](std::vector<double> &to, const TTable &from) { to.assign(from.Values, from.Values + from.Count); };
  take(FTabA, t.A), take(FTabR, t.R), take(FTabW, t.W), take(FTabY, t.Y), take(FTabS, t.S);
  SFull = AFull * std::pow(RFull, 2.0 / 3.0);
  SMax = sMaxRatio * SFull;
  FYsMax = YofA(t.AMax * AFull);
}

double TXSect::ProfilePerimeter(double y) const {
  const int steps = 200;
  const double dy = y / steps;
  double p = 0, xPrev = HalfWidth(0);
  for (int i = 1; i <= steps; i++) {
    const double x = HalfWidth(i * dy);
    p += 2.0 * std::hypot(dy, x - xPrev);
    xPrev = x;
  }
  return p;
}

double TXSect::AofY(double y) const {
  if (y <= 0) return 0;
  y = std::min(y, YFull);
  const double h = FDims[0];
  if (Tabulated()) return AFull * Lookup(FTabA, y / YFull);
  switch (Shape) {
  case TShape::FilledCircular:
    return CircleArea(h, y + FDims[1]) - FFillA;
  case TShape::RectClosed:
  case TShape::RectOpen:
    return FDims[1] * y;
  case TShape::Trapezoidal:
    return (FDims[1] + 0.5 * (FDims[2] + FDims[3]) * y) * y;
  case TShape::Triangular:
    return 0.5 * FDims[1] / h * y * y;
  case TShape::Parabolic:
  case TShape::Power: {
    const double e = Shape == TShape::Parabolic ? 2.0 : FDims[2];
    return FDims[1] * y / (1.0 + 1.0 / e) * std::pow(y / h, 1.0 / e);
  }
  default:
    return 0;
  }
}

double TXSect::PofY(double y) const {
  const double h = FDims[0];
  y = std::clamp(y, 0.0, YFull);
  switch (Shape) {
  case TShape::FilledCircular:
    return (y >= YFull ? M_PI * h : CirclePerimeter(h, y + FDims[1])) - FFillP + FFillW;
  case TShape::RectClosed:
    return FDims[1] + 2.0 * y + (y >= YFull ? FDims[1] : 0.0);
  case TShape::RectOpen:
    return FDims[1] + 2.0 * y;
  case TShape::Trapezoidal:
    return FDims[1] + y * (std::sqrt(1 + FDims[2] * FDims[2]) + std::sqrt(1 + FDims[3] * FDims[3]));
  case TShape::Triangular: {
    const double s = 0.5 * FDims[1] / h;
    return 2.0 * y * std::sqrt(1 + s * s);
  }
  default:
    return ProfilePerimeter(y);
  }
}

double TXSect::WofY(double y) const {
  if (y <= 0) y = 0;
  y = std::min(y, YFull);
  const double h = FDims[0];
  if (Tabulated()) return WMax * Lookup(FTabW, y / YFull);
  switch (Shape) {
  case TShape::FilledCircular:
    return CircleWidth(h, y + FDims[1]);
  case TShape::RectClosed:
  case TShape::RectOpen:
    return FDims[1];
  case TShape::Trapezoidal:
    return FDims[1] + (FDims[2] + FDims[3]) * y;
  case TShape::Triangular:
    return FDims[1] * y / h;
  default:
    return 2.0 * HalfWidth(y);
  }
}

double TXSect::RofY(double y) const {
  if (y <= 0) return 0;
  if (y >= YFull) return RFull;
  if (Tabulated()) return RFull * Lookup(FTabR, y / YFull);
  const double p = PofY(y);
  return p > 0 ? AofY(y) / p : 0.0;
}

double TXSect::YofA(double a) const {
  if (a <= 0) return 0;
  if (a >= AFull) return YFull;
  const bool circle = Shape == TShape::Circular || Shape == TShape::ForceMain;
  // A shallow circle bends too much for the table: solved exactly there.
  if (circle && a / AFull < 0.04)
    return Bisect(0.0, 0.25 * YFull, [&](double y) { return CircleArea(FDims[0], y) - a; });
  if (Tabulated())
    return YFull * (FTabY.empty() ? InverseLookup(FTabA, a / AFull) : Lookup(FTabY, a / AFull));
  return Bisect(0.0, YFull, [&](double y) { return AofY(y) - a; });
}

double TXSect::AofS(double s) const {
  if (s <= 0) return 0;
  if (Tabulated() && FTabS.empty()) {
    // Section factor from the area and radius tables: the largest flow
    // lies at AofSMax, and below it the factor rises with the area.
    const double aMax = AofSMax();
    return Bisect(0.0, aMax, [&](double a) { return SofA(a) - std::min(s, SMax); });
  }
  if (Tabulated()) {
    const double psi = s / SFull;
    const bool circle = Shape == TShape::Circular || Shape == TShape::ForceMain;
    if (circle && psi >= 1.0) return AFull;
    if (circle && psi <= 0.015) {
      const double d = FDims[0];
      const double y = Bisect(0.0, 0.25 * YFull, [&](double y) {
        const double ca = CircleArea(d, y), cp = CirclePerimeter(d, y);
        return (cp > 0 ? ca * std::pow(ca / cp, 2.0 / 3.0) : 0.0) - s;
      });
      return CircleArea(d, y);
    }
    return AFull * InverseLookup(FTabS, psi);
  }
  if (s >= SFull) return AFull;
  const double y = Bisect(0.0, FYsMax, [&](double y) { return SofY(y) - s; });
  return AofY(y);
}

double TXSect::SofA(double a) const {
  if (a <= 0) return 0;
  if (a >= AFull) return SFull;
  if (Tabulated() && FTabS.empty()) {
    const double r = RofY(YofA(a));
    return r > 0 ? a * std::pow(r, 2.0 / 3.0) : 0.0;
  }
  if (Tabulated()) return SFull * Lookup(FTabS, a / AFull);
  return SofY(YofA(a));
}

double TXSect::DSdA(double a) const {
  const double da = 0.001 * AFull;  // m², step of the difference quotient
  const double lo = std::max(a - da, 0.0), hi = std::min(a + da, AFull);
  return hi > lo ? (SofA(hi) - SofA(lo)) / (hi - lo) : 0.0;
}

double TXSect::Ycrit(double q) const {
  const double q2g = q * q / Gravity;
  if (q2g <= 0) return 0;
  // A³/W = q²/g, compared in logarithms, where the relation is nearly
  // straight and the root search needs few steps.
  const double target = std::log(q2g);
  auto excess = [&](double y) {
    const double w = WofY(y);
    const double a = AofY(y);
    return w > 0 && a > 0 ? 3.0 * std::log(a) - std::log(w) - target : -1e300;
  };
  const double top = Open() ? YFull : 0.999 * YFull;
  if (excess(top) < 0) return YFull;
  return Bisect(1e-6 * YFull, top, excess);
}

}  // namespace sewage
