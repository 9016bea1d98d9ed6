// Shape geometry. Circles and the straight-sided shapes are computed in
// closed form; the curved standard shapes (egg, horseshoe, ellipses) and the
// parabolic and power channels from their wall profile, integrated once into
// a table of area and wetted perimeter at equal depth steps.

#include "XSect.h"

#include "SewageTypes.h"
#include "TextUtil.h"

#include <algorithm>
#include <utility>

namespace sewage {

namespace {

constexpr int ProfileSteps = 400;   // depth steps of a profile table
constexpr int ProfileSubSteps = 8;  // integration points per step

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
  {"VERT_ELLIPSE", TShape::VertEllipse},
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

// Root of f on [lo, hi] where f(lo) <= 0 <= f(hi), by bisection.
template <class F>
double Bisect(double lo, double hi, F &&f) {
  for (int i = 0; i < 60 && hi - lo > 1e-10; i++) {
    const double mid = 0.5 * (lo + hi);
    (f(mid) < 0 ? lo : hi) = mid;
  }
  return 0.5 * (lo + hi);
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
    YwMax = 2.0 * h / 3.0;
    break;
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
  BuildProfile();
  AFull = AofY(YFull);
  RFull = AFull / PofY(YFull);
  SFull = AFull * std::pow(RFull, 2.0 / 3.0);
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
  case TShape::Egg: {
    // Standard egg, height 3r: bottom circle r/2, sides of radius 3r
    // centred level with the top circle's centre, top circle r.
    const double r = h / 3.0;
    if (y <= 0.2 * r) return circle(0.5 * r, y - 0.5 * r);
    if (y <= 2.0 * r) return -2.0 * r + circle(3.0 * r, y - 2.0 * r);
    return circle(r, y - 2.0 * r);
  }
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

void TXSect::BuildProfile() {
  FTabA.clear();
  FTabP.clear();
  switch (Shape) {
  case TShape::Egg: case TShape::Horseshoe: case TShape::HorizEllipse: case TShape::VertEllipse:
  case TShape::Parabolic: case TShape::Power:
    break;
  default:
    return;
  }
  const double dy = YFull / (ProfileSteps * ProfileSubSteps);
  double a = 0, p = 0, xPrev = HalfWidth(0);
  FTabA.push_back(0);
  FTabP.push_back(2.0 * xPrev);
  p = 2.0 * xPrev;
  for (int i = 1; i <= ProfileSteps * ProfileSubSteps; i++) {
    const double y = i * dy;
    const double x = HalfWidth(y);
    a += (x + xPrev) * dy;
    p += 2.0 * std::hypot(dy, x - xPrev);
    xPrev = x;
    if (i % ProfileSubSteps == 0) {
      FTabA.push_back(a);
      FTabP.push_back(p + (i == ProfileSteps * ProfileSubSteps && !Open() ? 2.0 * x : 0.0));
    }
  }
}

double TXSect::TableValue(const std::vector<double> &table, double y) const {
  const double pos = std::clamp(y / YFull, 0.0, 1.0) * ProfileSteps;
  const int i = std::min(int(pos), ProfileSteps - 1);
  return table[i] + (pos - i) * (table[i + 1] - table[i]);
}

double TXSect::AofY(double y) const {
  if (y <= 0) return 0;
  y = std::min(y, YFull);
  const double h = FDims[0];
  switch (Shape) {
  case TShape::Circular:
  case TShape::ForceMain:
    return CircleArea(h, y);
  case TShape::FilledCircular:
    return CircleArea(h, y + FDims[1]) - FFillA;
  case TShape::RectClosed:
  case TShape::RectOpen:
    return FDims[1] * y;
  case TShape::Trapezoidal:
    return (FDims[1] + 0.5 * (FDims[2] + FDims[3]) * y) * y;
  case TShape::Triangular:
    return 0.5 * FDims[1] / h * y * y;
  default:
    return TableValue(FTabA, y);
  }
}

double TXSect::PofY(double y) const {
  const double h = FDims[0];
  y = std::clamp(y, 0.0, YFull);
  switch (Shape) {
  case TShape::Circular:
  case TShape::ForceMain:
    return y >= YFull ? M_PI * h : CirclePerimeter(h, y);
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
    return TableValue(FTabP, y);
  }
}

double TXSect::WofY(double y) const {
  if (y <= 0) y = 0;
  y = std::min(y, YFull);
  const double h = FDims[0];
  switch (Shape) {
  case TShape::Circular:
  case TShape::ForceMain:
    return CircleWidth(h, y);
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
  const double p = PofY(y);
  return p > 0 ? AofY(y) / p : 0.0;
}

double TXSect::YofA(double a) const {
  if (a <= 0) return 0;
  if (a >= AFull) return YFull;
  return Bisect(0.0, YFull, [&](double y) { return AofY(y) - a; });
}

double TXSect::AofS(double s) const {
  if (s <= 0) return 0;
  if (s >= SFull) return AFull;
  const double y = Bisect(0.0, FYsMax, [&](double y) { return SofY(y) - s; });
  return AofY(y);
}

double TXSect::Ycrit(double q) const {
  const double q2g = q * q / Gravity;
  if (q2g <= 0) return 0;
  auto excess = [&](double y) {
    const double w = WofY(y);
    const double a = AofY(y);
    return w > 0 ? a * a * a / w - q2g : -q2g;
  };
  const double top = Open() ? YFull : 0.999 * YFull;
  if (excess(top) < 0) return YFull;
  return Bisect(0.0, top, excess);
}

}  // namespace sewage
