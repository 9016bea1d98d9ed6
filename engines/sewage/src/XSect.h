#pragma once
// Cross-section geometry of a conduit: flow area, top width and hydraulic
// radius at a depth, and the inverse look-ups the routing needs. Depths m,
// areas m², section factors m^(8/3).

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace sewage {

enum class TShape {
  Circular, ForceMain, FilledCircular, RectClosed, RectOpen, Trapezoidal, Triangular,
  Parabolic, Power, Egg, Horseshoe, HorizEllipse, VertEllipse, Arch,
  RectTriangular, RectRound, ModBasket, Gothic, Catenary, SemiElliptical, BasketHandle, SemiCircular
};
constexpr int ShapeCount = int(TShape::SemiCircular) + 1;  // the last shape above, plus one

// Looks a shape keyword up (case ignored); false when the engine lacks it.
bool ShapeOf(const std::string &word, TShape &shape);

// Relative geometry of a tabulated shape (XSect.cpp); one copy serves every
// section of the same shape and proportions.
struct TSectionTables;

class TXSect {
public:
  // Sets the shape from its four dimensions (m; for FORCE_MAIN the second is
  // the roughness, for POWER the third the exponent, for RECT_OPEN the third
  // the number of sides left out of the wetted perimeter, for ARCH and the
  // ellipses a third above 0 the standard size code, which replaces depth
  // and width; for RECT_TRIANGULAR the third is the triangle's height, for
  // RECT_ROUND and MODBASKETHANDLE the arc's radius). Empty on success, else
  // the reason.
  std::string Setup(TShape shape, const double dims[4]);

  TShape Shape = TShape::Circular;
  double YFull = 0;   // full depth, m
  double WMax = 0;    // widest top width, m
  double YwMax = 0;   // depth of the widest top width, m
  double AFull = 0;   // full area, m²
  double RFull = 0;   // full hydraulic radius, m
  double SFull = 0;   // section factor when full
  double SMax = 0;    // largest section factor
  double ForceMainRough = 0; // C-factor or roughness height of a FORCE_MAIN
  double WCutoff = 0; // top width where a closed top stops narrowing for surface areas (CrownCutoff)

  bool Open() const { return FOpen; }
  // The depth of the fill at the bottom of a FILLED_CIRCULAR (m), 0 for
  // other shapes; YFull is the depth above it.
  double FilledDepth() const { return Shape == TShape::FilledCircular ? FDims[1] : 0.0; }
  // Area, top width and hydraulic radius at one depth, found together; the
  // area and radius of a depth at or above the crown are the full ones.
  struct TGeom {
    double A = 0, W = 0, R = 0;
  };
  // Inline for a depth inside a tabulated section, the case of nearly every
  // call: each trial of each dynamic wave conduit reads three depths.
  TGeom GeomAt(double y) const {
    if (FGeomRows && y > 0 && y < YFull) {
      const double u = y / YFull * FGeomSteps;
      const int i = int(u);
      if (i < FGeomLast) return GeomInStep(FGeomRows, i, u - double(i));
    }
    return GeomOutside(y);
  }
  double AofY(double y) const;
  double WofY(double y) const;
  double RofY(double y) const;
  double YofA(double a) const;
  // Area of normal flow whose section factor A·R^(2/3) is s.
  double AofS(double s) const;
  // Section factor A·R^(2/3) of the flow area a, and its derivative in a.
  double SofA(double a) const;
  double DSdA(double a) const;
  // SofA(a) and YofA(a) together, for less than the two cost apart.
  void SAndYofA(double a, double &s, double &y) const;
  // Flow area where the section factor is largest: fixed by the
  // dimensions, so kept.
  double AofSMax() const { return FAsMax; }
  // Where the kinematic wave's search for an outlet area splits its
  // bracket: the area share of the largest flow and the section factor
  // taken there, over the full one.
  double KinAMax = 1, KinSMax = 1;
  // Critical depth of the flow q (m³/s).
  double Ycrit(double q) const;
  // The critical depth of flow q (m³/s; q2g = q²/g) found over 25 equal
  // steps of the depth, interpolated linearly within the step where the
  // critical flow A·sqrt(g·A/W) passes q; the full depth above the last
  // step's flow of a closed section, whose top has no width.
  double YcritByIncrements(double q, double q2g) const;

private:
  // The critical flows A·sqrt(g·A/W) at the 26 step boundaries of the depth
  // that YcritByIncrements searches (0 where the top has no width), fixed
  // by the dimensions.
  static constexpr int CritSteps = 25;
  std::array<double, CritSteps + 1> FCritFlow{};
  // The critical flows never fall over the steps below the top (true of
  // every usual shape): the step where they pass a flow is then the same
  // from wherever the search starts.
  bool FCritRising = false;
  void KeepCriticalFlows();
  double PofY(double y) const;
  double SofY(double y) const;
  // The closed top of a flat-topped section (RECT_CLOSED, RECT_TRIANGULAR,
  // RECT_ROUND) enters the wetted perimeter gradually, from the area share
  // FTopFrom to the full area, so that the hydraulic radius and the section
  // factor run on without a jump at the crown; 0 for other shapes.
  double FTopFrom = 0;
  // The share of the top width counted in the wetted perimeter at depth y.
  double TopShare(double y) const;
  bool Tabulated() const;
  double ProfilePerimeter(double y) const;
  double HalfWidth(double y) const;   // parabolic and power channels, y from the invert
  // The relative tables of a curved shape, integrated from its wall profile
  // at this section's dimensions.
  std::shared_ptr<TSectionTables> BuildTables() const;
  // The tables of this section: shared ones for shapes whose proportions
  // never change, built anew for the others.
  std::shared_ptr<const TSectionTables> TablesOf() const;
  // The critical depth table and the largest section factor of tables whose
  // geometry is in place.
  static void FinishTables(TSectionTables &t, bool open, bool findSMax);

  bool FOpen = false;
  double FDims[4] = {0, 0, 0, 0};
  double FYsMax = 0;                  // depth of the largest section factor, m
  double FAsMax = 0;                  // its area, m²
  double FInvAFull = 0;               // 1 / AFull
  double FSYsMax = 0;                 // SofY(FYsMax)
  // Keeps the figures above that follow from the full area and the depth
  // of the largest section factor, and the kinematic wave's bracket.
  void KeepSMaxArea();
  // A·R^(2/3) of the flow area a at its depth y, for shapes whose section
  // factor has no table.
  double SofAAtDepth(double a, double y) const;
  // The angle of a shallow circle's water surface at the area share alpha;
  // the kinematic wave asks for the section factor and its slope at each
  // trial area in turn, so the last angle is kept for the second.
  double ShallowAngle(double alpha) const;
  mutable double FLastAlpha = -1, FLastAngle = 0;
  double FFillA = 0, FFillP = 0, FFillW = 0; // the filled part of a FILLED_CIRCULAR
  // The part of a composite section that is no rectangle: the triangle
  // under a RECT_TRIANGULAR, the circular segment under a RECT_ROUND or
  // over a MODBASKETHANDLE. Its height (m), area (m²), its radius (m, the
  // slope factor sqrt(1 + s²) of the triangle's sides) and its angle (the
  // half-width per depth of the triangle).
  double FPartY = 0, FPartA = 0, FPartR = 0, FPartAngle = 0;
  // Wetted perimeter of a circular segment of radius FPartR, depth y.
  double ArcOf(double y) const;
  double FZScale = 0;                 // AFull^1.5 / WMax^0.5, of the critical depth relation
  // Curved shapes are looked up in tables of relative values: area, width
  // and radius at equal depth steps, depth and section factor at equal area
  // steps. The standard sewer shapes take fixed tables (the arch and the
  // ellipses have none for depth and section factor: they follow from the
  // area and radius tables; four others none for area and radius, made
  // from their depth and section factor tables).
  std::shared_ptr<const TSectionTables> FTab;
  // The rows of area, width and radius of FTab side by side (null for a
  // section without tables), their number of steps, and the same as a
  // double: what GeomAt reads, without going through FTab.
  const double *FGeomRows = nullptr;
  int FGeomLast = 0;
  double FGeomSteps = 0;
  // GeomAt of a section without tables, or of a depth outside the section.
  TGeom GeomOutside(double y) const;
  // The geometry f of the way up the depth step i of the rows of area,
  // width and radius side by side: linear, with a quadratic correction over
  // the first two steps, as Lookup reads each table.
  TGeom GeomInStep(const double *rows, int i, double f) const {
    const double *v = rows + 3 * i;
    double g[3];
    for (int j = 0; j < 3; j++) {
      double r = v[j] + f * (v[j + 3] - v[j]);
      if (i < 2) {
        const double r2 = r + f * (f - 1.0) * (v[j] / 2.0 - v[j + 3] + v[j + 6] / 2.0);
        if (r2 > 0) r = r2;
      }
      g[j] = std::max(r, 0.0);
    }
    return {AFull * g[0], WMax * g[1], RFull * g[2]};
  }
};

}  // namespace sewage
