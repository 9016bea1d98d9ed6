// Shape geometry. Circles, the straight-sided shapes and the rectangles on
// a triangle or a circular segment are computed in closed form; the
// parabolic and power channels from their wall profile, integrated once
// into a table of area and wetted perimeter at equal depth steps; the
// standard sewer shapes (egg, horseshoe, arch, ellipses and the others)
// from fixed tables of relative geometry.

#include "XSect.h"

#include "SewageTypes.h"
#include "ShapeTables.h"
#include "TextUtil.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <utility>

namespace sewage {

namespace {

// Index of the peak that ends a table rising to it (a small dip may follow
// the peak near the crown).
int RisingTop(const std::vector<double> &t) {
  int top = int(t.size()) - 1;
  while (top > 0 && t[std::size_t(top - 1)] > t[std::size_t(top)]) top--;
  return top;
}

// The part of a table rising to its peak, with a guide to where a value
// lies in it: the kinematic wave inverts the section factor table for
// every conduit's inflow, and a search by halves costs more than the rest.
struct TRising {
  int Top = 0;                 // index of the peak
  double Scale = 0;            // guide slots per unit of value
  std::vector<int> Guide;      // per slot: the last index whose value lies below the slot's start
  void Build(const std::vector<double> &t) {
    Top = RisingTop(t);
    const double peak = t[std::size_t(Top)];
    const int slots = 4 * Top;
    Guide.assign(std::size_t(slots) + 1, 0);
    Scale = peak > 0 ? slots / peak : 0.0;
    int i = 0;
    for (int g = 0; g <= slots; g++) {
      const double start = peak * g / slots;
      while (i < Top && t[std::size_t(i + 1)] <= start) i++;
      Guide[std::size_t(g)] = i;
    }
  }
};

}  // namespace

struct TSectionTables {
  std::vector<double> A, W, R;   // at equal relative depth steps
  std::vector<double> AWR;       // the same three side by side, for one look-up of all
  std::vector<double> Y, S;      // at equal relative area steps (empty: none)
  TRising ARising, SRising;      // where A and S reach their peaks
  double AFull = 0, RFull = 0;   // of the section the tables were integrated for
  double Height = 1;             // its height
  double YsMax = 1, SMaxRatio = 1; // relative depth of the largest section factor, and its share of the full one
  // Relative critical depth at equal steps of sqrt(z / CritTop), z being
  // the relative critical factor a^1.5 / w^0.5, up to CritTopY.
  std::vector<double> Crit;
  double CritTop = 0, CritTopY = 1;
  // Circles: the relative area at equal steps of sqrt(psi / ShallowPsi),
  // and the relative depth at equal steps of sqrt(alpha / ShallowArea).
  std::vector<double> ShallowS, ShallowA;
  double ShallowSTop = 1, ShallowATop = 1; // sqrt(psi) and sqrt(alpha) at the tables' ends
};

namespace {

constexpr int TableSize = 51;       // points of a shape table, invert to crown

// The table reads below are short and called from every look-up of a
// section, many times per conduit and step. The compiler left them as
// calls; set into their callers, a kinematic wave run takes about 5 % less
// time.
#if defined(__GNUC__)
#define SEWAGE_TABLE_INLINE __attribute__((always_inline)) inline
#else
#define SEWAGE_TABLE_INLINE inline
#endif

// Far wider than the rounding of x * (n - 1) or x / delta (each within
// 1e-12 of the exact step position for tables of up to a thousand points).
constexpr double IndexMargin = 1e-9;

// Where x in [0, 1] lies in a table of n points at equal steps: the step
// index (n - 1 at and past the end) and the step itself.
struct TTablePos {
  int I;
  double X, Delta;
};
SEWAGE_TABLE_INLINE TTablePos TablePos(int n, double x) {
  // The tables the routing reads most have the usual size: their step is
  // then a constant, not one more division.
  const double delta = n == TableSize ? 1.0 / (TableSize - 1) : 1.0 / (n - 1);
  // Also no number and beyond the table end stay inside the table.
  if (!(x > 0)) x = 0;
  if (x >= 1.0) return {n - 1, x, delta};
  // The step index is x / delta rounded down; x times the step count gives
  // the same whole part unless it lies within rounding of a step boundary,
  // and the routing reads tables too often to wait for a division there.
  const double u = x * double(n - 1);
  int i = int(u);
  const double part = u - i;
  if (!(part > IndexMargin && part < 1.0 - IndexMargin)) i = int(x / delta);
  return {std::min(i, n - 1), x, delta};
}

// Value of a table at a position: linear, with a quadratic correction over
// the first two steps where the curved shapes bend most.
SEWAGE_TABLE_INLINE double ValueAt(const std::vector<double> &t, const TTablePos &p) {
  const int i = p.I;
  if (i >= int(t.size()) - 1) return t.back();
  const double x = p.X, delta = p.Delta;
  const double x0 = i * delta, x1 = (i + 1) * delta;
  double y = t[std::size_t(i)] + (x - x0) * (t[std::size_t(i + 1)] - t[std::size_t(i)]) / delta;
  if (i < 2) {
    const double y2 = y + (x - x0) * (x - x1) / (delta * delta) *
                              (t[std::size_t(i)] / 2.0 - t[std::size_t(i + 1)] + t[std::size_t(i + 2)] / 2.0);
    if (y2 > 0) y = y2;
  }
  return std::max(y, 0.0);
}

// Value of a table at x in [0, 1] (equal steps).
SEWAGE_TABLE_INLINE double Lookup(const std::vector<double> &t, double x) {
  return ValueAt(t, TablePos(int(t.size()), x));
}

// x in [0, 1] where a table rising to its peak reaches y; past the peak,
// the peak's position.
SEWAGE_TABLE_INLINE double InverseLookup(const std::vector<double> &t, const TRising &r, double y) {
  const int n = int(t.size());
  const double dx = n == TableSize ? 1.0 / (TableSize - 1) : 1.0 / (n - 1);
  if (std::isnan(y)) return 0;
  const int top = r.Top;
  if (y >= t[std::size_t(top)]) return top * dx;
  if (y < t[0]) return 0;
  // The last index at or below y: from the guide's slot, a step or two
  // either way.
  const double u = y * r.Scale;
  int i = r.Guide.empty() ? 0 : r.Guide[std::size_t(std::clamp(int(u), 0, int(r.Guide.size()) - 1))];
  while (i > 0 && t[std::size_t(i)] > y) i--;
  while (i < top && t[std::size_t(i + 1)] <= y) i++;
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
  {"RECT_TRIANGULAR", TShape::RectTriangular}, {"RECT_ROUND", TShape::RectRound},
  {"MODBASKETHANDLE", TShape::ModBasket}, {"GOTHIC", TShape::Gothic},
  {"CATENARY", TShape::Catenary},         {"SEMIELLIPTICAL", TShape::SemiElliptical},
  {"BASKETHANDLE", TShape::BasketHandle}, {"SEMICIRCULAR", TShape::SemiCircular},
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
// bisection takes twenty). The values at both ends come in when the caller
// knows them already.
template <class F>
double Bisect(double lo, double hi, double flo, double fhi, F &&f) {
  const double tol = 1e-5 * (hi - lo);  // far below any depth the routing tells apart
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
template <class F>
double Bisect(double lo, double hi, F &&f) {
  const double flo = f(lo), fhi = f(hi);
  return Bisect(lo, hi, flo, fhi, f);
}

// A table of equal steps over [0, 1] read by plain linear interpolation.
double Linear(const std::vector<double> &t, double x) {
  if (!(x > 0)) return t.front();
  const double pos = x * double(t.size() - 1);
  if (!(pos < double(t.size() - 1))) return t.back();
  const std::size_t i = std::size_t(pos);
  const double f = pos - double(i);
  return t[i] + f * (t[i + 1] - t[i]);
}

// Fills t (equal steps of u / uTop over [0, 1]) with the x where u(x) is
// reached, u rising from 0 at x = 0 to uTop at x = xTop, sampled at n + 1
// points; answers uTop.
template <class U>
double InvertInto(std::vector<double> &t, std::size_t size, double xTop, int n, U &&u) {
  std::vector<double> xs(std::size_t(n) + 1), us(std::size_t(n) + 1);
  double top = 0;
  for (int i = 0; i <= n; i++) {
    xs[std::size_t(i)] = xTop * i / n;
    top = std::max(top, u(xs[std::size_t(i)]));  // a rounding dip never turns it back
    us[std::size_t(i)] = top;
  }
  for (double &v : us) v /= top;
  t.assign(size, 0.0);
  std::size_t j = 1;
  for (std::size_t k = 1; k < size; k++) {
    const double target = double(k) / double(size - 1);
    while (j < us.size() - 1 && us[j] < target) j++;
    const double du = us[j] - us[j - 1];
    t[k] = du > 0 ? xs[j - 1] + (target - us[j - 1]) / du * (xs[j] - xs[j - 1]) : xs[j];
  }
  t.back() = xTop;
  return top;
}

constexpr int InverseSize = 513;       // points of the inverse tables
constexpr int InverseSamples = 4096;   // points an inverse table is made from
constexpr double ShallowPsi = 0.015;   // a circle's section factor below which its own table serves
constexpr double ShallowArea = 0.04;   // a circle's area below which its own table serves

// A circle filled to the area share alpha, by the central angle theta of
// its water surface: alpha = (theta - sin theta) / 2pi, and the section
// factor over the full one psi = (theta - sin theta)^(5/3) / (2pi theta^(2/3)).
// A shallow flow bends these too much for the table's first steps.
//
// The angle is found as the reference engine finds it: from its first
// guess, Newton steps until one moves it by 1e-4 or less. The kinematic
// wave's search for an outlet area stops within a tolerance, and where it
// stops follows these figures; the exact angle moves a run's continuity
// figure by hundredths of a per cent.
double CircleAngle(double alpha) {
  const double first = 0.031715 - 12.79384 * alpha + 8.28479 * std::sqrt(alpha);
  const double target = 2.0 * M_PI * alpha;
  double theta = first;
  for (int i = 0; i < 40; i++) {
    const double d = std::min((theta - std::sin(theta) - target) / (1.0 - std::cos(theta)), 1.0);
    theta -= d;
    if (std::fabs(d) <= 1e-4) return theta;
  }
  return first;
}
// psi of alpha, given its angle theta.
double ShallowCirclePsi(double alpha, double theta) {
  if (alpha <= 1e-5) {
    // theta - sin theta = theta^3 / 6 this near the bottom.
    const double t = std::cbrt(37.6911 * alpha);
    return std::pow(t, 13.0 / 3.0) / 124.4797;
  }
  const double c = theta - std::sin(theta);
  return c * std::cbrt(c * c / (theta * theta)) / (2.0 * M_PI);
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
  case TShape::HorizEllipse: case TShape::VertEllipse: case TShape::Arch: case TShape::Gothic:
  case TShape::Catenary: case TShape::SemiElliptical: case TShape::BasketHandle: case TShape::SemiCircular:
    return true;
  default:
    return false;
  }
}

std::string TXSect::Setup(TShape shape, const double dims[4]) {
  Shape = shape;
  FOpen = Shape == TShape::RectOpen || Shape == TShape::Trapezoidal || Shape == TShape::Triangular ||
          Shape == TShape::Parabolic || Shape == TShape::Power;
  std::copy(dims, dims + 4, FDims);
  FTab.reset();
  FGeomRows = nullptr;
  FTopFrom = 0;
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
    if (shape == TShape::RectClosed) FTopFrom = 0.97;
    if (!(dims[1] > 0) && shape != TShape::Trapezoidal) return "нулевая ширина сечения";
    if (shape == TShape::RectOpen && !(dims[2] >= 0 && dims[2] <= 2)) return "неверное число стенок без трения";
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
  case TShape::Horseshoe:
  case TShape::Gothic:
  case TShape::Catenary:
  case TShape::SemiElliptical:
  case TShape::BasketHandle:
  case TShape::SemiCircular: {
    const TShapeTables &f = *FixedTables(shape);
    WMax = f.WMax * h;
    YwMax = f.YwMax * h;
    AFull = f.AFull * h * h;
    RFull = f.RFull * h;
    break;
  }
  case TShape::RectTriangular:
    FTopFrom = 0.98;
    if (!(dims[1] > 0)) return "нулевая ширина сечения";
    if (!(dims[2] > 0 && dims[2] <= h)) return "неверная высота треугольного дна";
    WMax = dims[1];
    YwMax = h;
    FPartY = dims[2];
    FPartAngle = 0.5 * dims[1] / dims[2];
    FPartR = std::sqrt(1.0 + FPartAngle * FPartAngle);
    FPartA = 0.5 * FPartY * dims[1];
    break;
  case TShape::RectRound:
  case TShape::ModBasket: {
    // A circular segment spanning the width, of the radius given but at
    // least a semicircle's: under a rectangle, or as the top of one.
    if (!(dims[1] > 0)) return "нулевая ширина сечения";
    const double r = std::max(dims[2], 0.5 * dims[1]);
    FPartR = r;
    FPartAngle = 2.0 * std::asin(std::min(1.0, 0.5 * dims[1] / r));
    FPartY = r * (1.0 - std::cos(0.5 * FPartAngle));
    FPartA = 0.5 * r * r * (FPartAngle - std::sin(FPartAngle));
    if (!(FPartY <= h)) return "радиус скругления не помещается в высоту сечения";
    if (shape == TShape::RectRound) FTopFrom = 0.98;
    WMax = dims[1];
    YwMax = shape == TShape::ModBasket ? h - FPartY : h;
    break;
  }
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
    break;
  }
  case TShape::HorizEllipse:
  case TShape::VertEllipse: {
    // The tables are those of standard elliptical pipes, whose axes stand
    // about 1 : 1.6; a section of other proportions takes their full area
    // and radius from its smaller axis all the same, and its given width as
    // the widest.
    const bool horizontal = shape == TShape::HorizEllipse;
    if (dims[2] > 0) {
      const double code = std::floor(dims[2]);
      double minor = 0, major = 0;
      if (!(code >= 1 && code <= 1000) || !EllipseSize(int(code), minor, major, AFull, RFull))
        return "неверный код размера эллипса";
      YFull = horizontal ? minor : major;
      WMax = horizontal ? major : minor;
    } else {
      if (!(dims[1] > 0)) return "нулевая ширина сечения";
      WMax = dims[1];
      const double axis = horizontal ? YFull : WMax;
      AFull = 1.2692 * axis * axis;
      RFull = 0.3061 * axis;
    }
    FDims[0] = YFull;
    FDims[1] = WMax;
    YwMax = 0.48 * YFull;
    break;
  }
  }
  if (Tabulated()) {
    FTab = TablesOf();
    FGeomRows = FTab->AWR.data();
    FGeomLast = int(FTab->A.size()) - 1;
    FGeomSteps = double(FTab->A.size() - 1);
    if (!FixedTables(Shape)) {
      const double scale = YFull / FTab->Height;
      AFull = FTab->AFull * scale * scale;
      RFull = FTab->RFull * scale;
    }
    SFull = AFull * std::pow(RFull, 2.0 / 3.0);
    SMax = FTab->SMaxRatio * SFull;
    FYsMax = FTab->YsMax * YFull;
    FZScale = AFull * std::sqrt(AFull / WMax);
    WCutoff = WofY(CrownCutoff * YFull);
    KeepSMaxArea();
    KeepCriticalFlows();
    return {};
  }
  AFull = AofY(YFull);
  RFull = AFull / PofY(YFull);
  SFull = AFull * std::pow(RFull, 2.0 / 3.0);
  // The largest section factor: at full depth for open shapes, below the
  // crown for closed ones (a closed top adds perimeter faster than area).
  FYsMax = YFull;
  SMax = SFull;
  if (FTopFrom > 0) {
    // The section factor of a flat-topped section is largest where its
    // top starts to count in the wetted perimeter. SofY falls back to
    // A·R^(2/3) while SMax is 0: the depth found may lie a hair above
    // that share.
    FYsMax = YofA(FTopFrom * AFull);
    SMax = 0;
    SMax = SofY(FYsMax);
  } else if (!Open()) {
    for (int i = 1; i < 200; i++) {
      const double y = YFull * i / 200.0;
      const double s = SofY(y);
      if (s > SMax) {
        SMax = s;
        FYsMax = y;
      }
    }
  }
  WCutoff = WofY(CrownCutoff * YFull);
  KeepSMaxArea();
  KeepCriticalFlows();
  return {};
}

void TXSect::KeepSMaxArea() {
  FInvAFull = 1.0 / AFull;
  FSYsMax = SofY(FYsMax);
  FAsMax = AofY(FYsMax);
  // The kinematic wave's bracket: the reference engine's area share of the
  // largest flow for each shape, and its largest section factor there over
  // the full one (a fixed figure for the tabulated shapes; the full one for
  // the ellipses and the arch, whose table peaks above it).
  auto bracket = [&](double area, double factor) {
    KinAMax = area;
    KinSMax = factor;
  };
  switch (Shape) {
  case TShape::Circular: case TShape::FilledCircular: bracket(0.9756, 1.08); break;
  case TShape::ForceMain: bracket(0.9756, 1.06949); break;
  case TShape::RectClosed: case TShape::RectTriangular: case TShape::RectRound: bracket(FTopFrom, SMax / SFull); break;
  case TShape::ModBasket: bracket(0.96, SofA(0.96 * AFull) / SFull); break;
  case TShape::HorizEllipse: case TShape::VertEllipse: bracket(0.96, 1.0); break;
  case TShape::Arch: bracket(0.92, 1.0); break;
  case TShape::Egg: bracket(0.96, 1.065); break;
  case TShape::Horseshoe: bracket(0.96, 1.077); break;
  case TShape::Gothic: bracket(0.96, 1.065); break;
  case TShape::Catenary: bracket(0.98, 1.05); break;
  case TShape::SemiElliptical: bracket(0.98, 1.045); break;
  case TShape::BasketHandle: bracket(0.96, 1.06078); break;
  case TShape::SemiCircular: bracket(0.96, 1.06637); break;
  default: bracket(1.0, 1.0); break;
  }
}

double TXSect::HalfWidth(double y) const {
  const double h = FDims[0];
  y = std::clamp(y, 0.0, h);
  switch (Shape) {
  case TShape::Parabolic:
    return 0.5 * FDims[1] * std::sqrt(y / h);
  case TShape::Power:
    return 0.5 * FDims[1] * std::pow(y / h, 1.0 / FDims[2]);
  default:
    return 0;
  }
}

std::shared_ptr<const TSectionTables> TXSect::TablesOf() const {
  // Circles and the shapes of fixed tables keep their proportions at every
  // size: their tables are made once, for a section of unit height.
  auto unit = [](TShape shape) {
    TXSect x;
    x.Shape = shape;
    x.FDims[0] = x.FDims[1] = x.YFull = x.WMax = 1.0;
    std::shared_ptr<TSectionTables> t;
    if (const TShapeTables *fixed = FixedTables(shape)) {
      const TShapeTables &f = *fixed;
      t = std::make_shared<TSectionTables>();
      auto take = [](std::vector<double> &to, const TTable &from) { to.assign(from.Values, from.Values + from.Count); };
      take(t->A, f.A), take(t->R, f.R), take(t->W, f.W), take(t->Y, f.Y), take(t->S, f.S);
      if (t->A.empty()) {
        // The area at a depth is read backwards from the depth table and
        // the radius follows from the section factor, (S / a)^1.5 in
        // relative terms. Both go into tables at depth steps fine enough
        // to hold every step of the width table as a step of their own,
        // the width alongside.
        constexpr int fine = 501;
        const std::vector<double> width = t->W;
        TRising yRising;
        yRising.Build(t->Y);
        t->W.clear();
        for (int i = 0; i < fine; i++) {
          const double y = double(i) / (fine - 1);
          const double alpha = InverseLookup(t->Y, yRising, y);
          const double sf = Lookup(t->S, alpha);
          t->A.push_back(alpha);
          t->R.push_back(alpha > 0 && sf > 0 ? std::pow(sf / alpha, 1.5) : 0.0);
          t->W.push_back(Lookup(width, y));
        }
      }
      t->ARising.Build(t->A);
      if (!t->S.empty()) t->SRising.Build(t->S);
      // The largest flow lies at the share AMax of the full area.
      x.FTab = t;
      x.AFull = x.RFull = 1;
      t->YsMax = x.YofA(f.AMax);
      t->SMaxRatio = f.SMaxRatio;
      FinishTables(*t, false, false);
      return std::shared_ptr<const TSectionTables>(t);
    }
    t = x.BuildTables();
    FinishTables(*t, false, true);
    return std::shared_ptr<const TSectionTables>(t);
  };
  // A force main is a circle; each shape's tables are made on first use.
  const TShape key = Shape == TShape::ForceMain ? TShape::Circular : Shape;
  if (key == TShape::Circular || FixedTables(key)) {
    static std::array<std::once_flag, ShapeCount> made;
    static std::array<std::shared_ptr<const TSectionTables>, ShapeCount> shared;
    const std::size_t i = std::size_t(key);
    std::call_once(made[i], [&] { shared[i] = unit(key); });
    return shared[i];
  }
  std::shared_ptr<TSectionTables> t = BuildTables();
  FinishTables(*t, Open(), true);
  return t;
}

std::shared_ptr<TSectionTables> TXSect::BuildTables() const {
  // Exact area, perimeter and width on a fine depth grid: in closed form for
  // circles, by one sweep up the wall profile for the other shapes.
  auto t = std::make_shared<TSectionTables>();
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
  const double aFull = fa[fine], rFull = aFull / fp[fine], sFull = aFull * std::pow(rFull, 2.0 / 3.0);
  t->AFull = aFull;
  t->RFull = rFull;
  t->Height = YFull;
  const int per = fine / (TableSize - 1);
  for (int i = 0; i < TableSize; i++) {
    const int j = i * per;
    t->A.push_back(fa[j] / aFull);
    t->W.push_back(fw[j] / WMax);
    t->R.push_back(fp[j] > 0 ? fa[j] / fp[j] / rFull : 0.0);
  }
  // Depth and section factor at equal area steps.
  std::vector<double> fs(fine + 1);
  for (int i = 0; i <= fine; i++) {
    fa[i] /= aFull;
    fs[i] = fp[i] > 0 ? fa[i] * aFull * std::pow(fa[i] * aFull / fp[i], 2.0 / 3.0) / sFull : 0.0;
  }
  for (int i = 0; i < TableSize; i++) {
    const double alpha = double(i) / (TableSize - 1);
    const std::size_t j = std::min<std::size_t>(
      std::size_t(std::lower_bound(fa.begin(), fa.end(), alpha) - fa.begin()), fine);
    const double f = j == 0 || fa[j] == fa[j - 1] ? 0.0 : (alpha - fa[j - 1]) / (fa[j] - fa[j - 1]);
    t->Y.push_back(j == 0 ? 0.0 : (double(j - 1) + f) / fine);
    t->S.push_back(j == 0 ? 0.0 : fs[j - 1] + f * (fs[j] - fs[j - 1]));
  }
  if (circle) {
    // A shallow flow in a circle bends too much for the tables above: its
    // section factor and its area are inverted on the exact circle.
    auto psiOf = [&](double y) {
      const double ca = CircleArea(h, y), cp = CirclePerimeter(h, y);
      return cp > 0 ? ca * std::pow(ca / cp, 2.0 / 3.0) / sFull : 0.0;
    };
    const double yShallowS = Bisect(0.0, 0.25 * YFull, [&](double y) { return psiOf(y) - ShallowPsi; });
    t->ShallowSTop =
      InvertInto(t->ShallowS, InverseSize, yShallowS, InverseSamples, [&](double y) { return std::sqrt(psiOf(y)); });
    for (double &v : t->ShallowS) v = CircleArea(h, v) / aFull;
    const double yShallowA = Bisect(0.0, 0.25 * YFull, [&](double y) { return CircleArea(h, y) / aFull - ShallowArea; });
    t->ShallowATop = InvertInto(t->ShallowA, InverseSize, yShallowA, InverseSamples,
                                [&](double y) { return std::sqrt(CircleArea(h, y) / aFull); });
    for (double &v : t->ShallowA) v /= YFull;
  }
  return t;
}

void TXSect::FinishTables(TSectionTables &t, bool open, bool findSMax) {
  t.ARising.Build(t.A);
  if (!t.S.empty()) t.SRising.Build(t.S);
  t.AWR.clear();
  for (std::size_t i = 0; i < t.A.size(); i++) t.AWR.insert(t.AWR.end(), {t.A[i], t.W[i], t.R[i]});
  // Largest section factor of the relative tables: a * r^(2/3).
  if (findSMax && !open) {
    double best = 1.0, at = 1.0;
    for (int i = 1; i < 200; i++) {
      const double y = i / 200.0;
      const double s = Lookup(t.A, y) * std::pow(Lookup(t.R, y), 2.0 / 3.0);
      if (s > best) best = s, at = y;
    }
    t.SMaxRatio = best;
    t.YsMax = at;
  }
  // Critical depth: the relative factor a^1.5 / w^0.5 rises from the invert
  // to the crown; a closed section is taken up to just below its crown.
  t.CritTopY = open ? 1.0 : 0.999;
  auto z = [&](double y) {
    const double a = Lookup(t.A, y), w = Lookup(t.W, y);
    return w > 0 && a > 0 ? a * std::sqrt(a / w) : 0.0;
  };
  const double top = InvertInto(t.Crit, InverseSize, t.CritTopY, InverseSamples, [&](double y) { return std::sqrt(z(y)); });
  t.CritTop = top * top;
}

TXSect::TGeom TXSect::GeomOutside(double y) const {
  if (!FTab) {
    if (y >= YFull) return {AFull, WofY(YFull), RFull};
    return {AofY(y), WofY(y), RofY(y)};
  }
  const TSectionTables &t = *FTab;
  if (y <= 0) return {0.0, WMax * Lookup(t.W, 0.0), 0.0};
  if (y >= YFull) return {AFull, WMax * t.W.back(), RFull};
  // The three tables share their steps: one position serves all of them,
  // read as Lookup reads each.
  const double u = y / YFull * double(t.A.size() - 1);
  const std::size_t i = std::size_t(u);
  if (i >= t.A.size() - 1) return {AFull, WMax * t.W.back(), RFull};
  return GeomInStep(t.AWR.data(), int(i), u - double(i));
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

double TXSect::TopShare(double y) const {
  if (y >= YFull) return 1.0;
  const double past = AofY(y) / AFull - FTopFrom;
  return past > 0 ? past / (1.0 - FTopFrom) : 0.0;
}

double TXSect::SofY(double y) const {
  const double a = AofY(y);
  // Above the start of a flat top the factor falls straight from its
  // largest value to the full one: the kinematic wave then finds one
  // outlet area for each flow, and a conduit running full passes its full
  // flow and no more.
  if (FTopFrom > 0 && SMax > 0 && a > FTopFrom * AFull)
    return SMax + (SFull - SMax) * (a / AFull - FTopFrom) / (1.0 - FTopFrom);
  return a * std::pow(RofY(y), 2.0 / 3.0);
}

double TXSect::ArcOf(double y) const { return CirclePerimeter(2.0 * FPartR, y); }

double TXSect::AofY(double y) const {
  if (y <= 0) return 0;
  y = std::min(y, YFull);
  const double h = FDims[0];
  if (FTab) return AFull * Lookup(FTab->A, y / YFull);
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
  case TShape::RectTriangular:
    return y <= FPartY ? y * y * FPartAngle : FPartA + (y - FPartY) * FDims[1];
  case TShape::RectRound:
    return y <= FPartY ? CircleArea(2.0 * FPartR, y) : FPartA + (y - FPartY) * FDims[1];
  case TShape::ModBasket:
    return y <= YwMax ? y * FDims[1] : YwMax * FDims[1] + FPartA - CircleArea(2.0 * FPartR, h - y);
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
    return FDims[1] + 2.0 * y + TopShare(y) * FDims[1];
  case TShape::RectOpen:
    return FDims[1] + (2.0 - FDims[2]) * y;
  case TShape::RectTriangular:
    if (y <= FPartY) return 2.0 * y * FPartR;
    return 2.0 * FPartY * FPartR + 2.0 * (y - FPartY) + TopShare(y) * FDims[1];
  case TShape::RectRound:
    if (y <= FPartY) return ArcOf(y);
    return FPartR * FPartAngle + 2.0 * (y - FPartY) + TopShare(y) * FDims[1];
  case TShape::ModBasket:
    if (y <= YwMax) return FDims[1] + 2.0 * y;
    return FDims[1] + 2.0 * YwMax + FPartR * FPartAngle - ArcOf(h - y);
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
  if (FTab) return WMax * Lookup(FTab->W, y / YFull);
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
  case TShape::RectTriangular:
    return y <= FPartY ? 2.0 * FPartAngle * y : FDims[1];
  case TShape::RectRound:
    return y <= FPartY ? CircleWidth(2.0 * FPartR, y) : FDims[1];
  case TShape::ModBasket:
    return y <= YwMax ? FDims[1] : CircleWidth(2.0 * FPartR, h - y);
  default:
    return 2.0 * HalfWidth(y);
  }
}

double TXSect::RofY(double y) const {
  if (y <= 0) return 0;
  if (y >= YFull) return RFull;
  if (FTab) return RFull * Lookup(FTab->R, y / YFull);
  const double p = PofY(y);
  return p > 0 ? AofY(y) / p : 0.0;
}

double TXSect::YofA(double a) const {
  if (a <= 0) return 0;
  if (a >= AFull) return YFull;
  if (FTab) {
    const TSectionTables &t = *FTab;
    const double alpha = a / AFull;
    // A shallow circle from its own table.
    if (!t.ShallowA.empty() && alpha < ShallowArea) return YFull * Linear(t.ShallowA, std::sqrt(alpha) / t.ShallowATop);
    return YFull * (t.Y.empty() ? InverseLookup(t.A, t.ARising, alpha) : Lookup(t.Y, alpha));
  }
  return Bisect(0.0, YFull, [&](double y) { return AofY(y) - a; });
}

double TXSect::AofS(double s) const {
  if (s <= 0) return 0;
  if (FTab && FTab->S.empty()) {
    // Section factor from the area and radius tables: the largest flow
    // lies at AofSMax, and below it the factor rises with the area.
    const double aMax = AofSMax();
    return Bisect(0.0, aMax, [&](double a) { return SofA(a) - std::min(s, SMax); });
  }
  if (FTab) {
    const TSectionTables &t = *FTab;
    const double psi = s / SFull;
    const bool circle = !t.ShallowS.empty();
    if (circle && psi >= 1.0) return AFull;
    if (circle && psi <= ShallowPsi) return AFull * Linear(t.ShallowS, std::sqrt(psi) / t.ShallowSTop);
    return AFull * InverseLookup(t.S, t.SRising, psi);
  }
  if (s >= SFull) return AFull;
  // An empty section has no section factor; the one at the top of the
  // search is kept from the start.
  const double y = Bisect(0.0, FYsMax, 0.0 - s, FSYsMax - s, [&](double y) { return SofY(y) - s; });
  return AofY(y);
}

double TXSect::SofA(double a) const {
  if (a <= 0) return 0;
  if (a >= AFull) return SFull;
  if (FTab && FTab->S.empty()) return SofAAtDepth(a, YofA(a));
  if (FTab) {
    const double alpha = a / AFull;
    if (!FTab->ShallowS.empty() && alpha < ShallowArea) return SFull * ShallowCirclePsi(alpha, ShallowAngle(alpha));
    return SFull * Lookup(FTab->S, alpha);
  }
  return SofY(YofA(a));
}

double TXSect::SofAAtDepth(double a, double y) const {
  const double r = RofY(y);
  return r > 0 ? a * std::pow(r, 2.0 / 3.0) : 0.0;
}

void TXSect::SAndYofA(double a, double &s, double &y) const {
  if (a <= 0) {
    s = y = 0;
    return;
  }
  if (a >= AFull) {
    s = SFull, y = YFull;
    return;
  }
  if (!FTab) {
    y = YofA(a);
    s = SofY(y);
    return;
  }
  const TSectionTables &t = *FTab;
  const double alpha = a / AFull;
  const bool shallow = !t.ShallowA.empty() && alpha < ShallowArea;
  if (!shallow && !t.S.empty() && t.Y.size() == t.S.size()) {
    // Both tables share their steps: one position serves both.
    const TTablePos p = TablePos(int(t.S.size()), alpha);
    s = SFull * ValueAt(t.S, p);
    y = YFull * ValueAt(t.Y, p);
    return;
  }
  y = YofA(a);
  s = t.S.empty() ? SofAAtDepth(a, y) : SofA(a);
}

double TXSect::ShallowAngle(double alpha) const {
  if (alpha != FLastAlpha) {
    FLastAlpha = alpha;
    FLastAngle = CircleAngle(alpha);
  }
  return FLastAngle;
}

double TXSect::DSdA(double a) const {
  if (FTab && !FTab->ShallowS.empty() && a < ShallowArea * AFull) {
    // A shallow circle by the angle of its surface: S = A R^(2/3) with the
    // wetted perimeter P = theta D / 2, dP/dA = 4 / (D (1 - cos theta)).
    if (!(a > 1e-30 * AFull)) return 1e-30;
    const double theta = ShallowAngle(a / AFull);
    const double bend = 1.0 - std::cos(theta);
    if (!(bend > 0 && theta > 0)) return 1e-30;
    const double r = a / (0.5 * theta * YFull);
    const double dPdA = 4.0 / (YFull * bend);
    return (5.0 / 3.0 - 2.0 / 3.0 * dPdA * r) * std::cbrt(r * r);
  }
  const double da = 0.001 * AFull;  // m², step of the difference quotient
  const double lo = std::max(a - da, 0.0), hi = std::min(a + da, AFull);
  if (!(hi > lo)) return 0.0;
  if (FTab && !FTab->S.empty() && hi < AFull) {
    // Both ends on one straight piece of the table (past the two pieces
    // that are read as a parabola): the quotient is that piece's slope,
    // found without reading the table twice. The kinematic wave asks for
    // it at every trial of every conduit.
    const std::vector<double> &t = FTab->S;
    const double steps = double(t.size() - 1);
    // The piece of each end, by multiplication when both lie clear of a
    // piece boundary (where it cannot differ from the division).
    const double ulo = lo * FInvAFull * steps, uhi = hi * FInvAFull * steps;
    const bool inTable = ulo >= 0 && ulo < steps;  // also no number fails
    int i = inTable ? int(ulo) : 0;
    const double part = ulo - i;
    bool inside = uhi < i + 1;
    if (!(inTable && part > IndexMargin && part < 1.0 - IndexMargin && std::fabs(uhi - (i + 1)) > IndexMargin)) {
      const double xlo = lo / AFull * steps, xhi = hi / AFull * steps;
      i = int(xlo);
      inside = xhi < i + 1;
    }
    if (i >= 2 && inside) return SFull * (t[std::size_t(i) + 1] - t[std::size_t(i)]) * steps / AFull;
  }
  return (SofA(hi) - SofA(lo)) / (hi - lo);
}

void TXSect::KeepCriticalFlows() {
  const double dy = YFull / CritSteps;
  for (int i = 0; i <= CritSteps; i++) {
    const double y = i * dy, a = AofY(y), w = WofY(y);
    FCritFlow[std::size_t(i)] = w > 0 ? a * std::sqrt(Gravity * a / w) : 0.0;
  }
  FCritRising = true;
  for (int i = 1; i < CritSteps; i++)
    if (!(FCritFlow[std::size_t(i)] >= FCritFlow[std::size_t(i - 1)])) FCritRising = false;
}

double TXSect::YcritByIncrements(double q, double q2g) const {
  // The step holding the estimate of the depth of a circle of the same
  // height, which lies below the top. Where the critical flows rise, any
  // start finds the same step, and two square roots cost far less than a
  // power; every trial of a conduit with a drop at its outlet asks.
  const double ratio = q2g / YFull;
  double y0 = 1.01 * (FCritRising ? std::sqrt(std::sqrt(ratio)) : std::pow(ratio, 0.25));
  if (y0 >= YFull) y0 = 0.97 * YFull;
  constexpr int Steps = CritSteps;
  const double dy = YFull / Steps;
  const int start = std::clamp(int(y0 / dy), 0, Steps - 1);
  auto critical = [&](int i) { return FCritFlow[std::size_t(i)]; };
  double q0 = critical(start);
  if (q0 < q) {
    for (int i = start + 1; i <= Steps; i++) {
      const double qi = critical(i);
      if (qi >= q) return ((q - q0) / (qi - q0) + (i - 1)) * dy;
      q0 = qi;
    }
    return YFull;
  }
  for (int i = start - 1; i >= 0; i--) {
    const double qi = critical(i);
    if (qi < q) return ((q - qi) / (q0 - qi) + i) * dy;
    q0 = qi;
  }
  return 0;
}

double TXSect::Ycrit(double q) const {
  const double q2g = q * q / Gravity;
  if (!(q2g > 0) || !(YFull > 0)) return 0;
  // The routing takes the critical depth where the reference engine takes
  // it: for a shape not far from a circle in area (and no triangle,
  // parabola or power shape, whose depth has a closed form), stepwise up
  // the depth as YcritByIncrements does. Where a conduit running full
  // spills freely at its end, its flow follows that depth to the last bit
  // the reference engine reads from it.
  const bool closedForm = Shape == TShape::Triangular || Shape == TShape::Parabolic || Shape == TShape::Power ||
                          Shape == TShape::RectClosed || Shape == TShape::RectOpen;
  const double circleRatio = AFull / (M_PI / 4.0 * YFull * YFull);
  if (!closedForm && circleRatio >= 0.5 && circleRatio <= 2.0)
    return std::min(YcritByIncrements(std::sqrt(q2g * Gravity), q2g), YFull);
  if (FTab) {
    // A^1.5 / W^0.5 = |q| / sqrt(g), from the section's own table.
    const TSectionTables &t = *FTab;
    const double z = std::sqrt(q2g) / FZScale;
    if (!(z < t.CritTop)) return YFull;
    return YFull * Linear(t.Crit, std::sqrt(z / t.CritTop));
  }
  if (Shape == TShape::RectClosed || Shape == TShape::RectOpen) {
    // A³/W = W²·y³ for a rectangle.
    const double y = std::cbrt(q2g / (FDims[1] * FDims[1]));
    const double top = Open() ? YFull : 0.999 * YFull;
    return y > top ? YFull : y;
  }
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
