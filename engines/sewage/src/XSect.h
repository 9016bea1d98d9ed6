#pragma once
// Cross-section geometry of a conduit: flow area, top width and hydraulic
// radius at a depth, and the inverse look-ups the routing needs. Depths m,
// areas m², section factors m^(8/3).

#include <cmath>
#include <string>
#include <vector>

namespace sewage {

enum class TShape {
  Circular, ForceMain, FilledCircular, RectClosed, RectOpen, Trapezoidal, Triangular,
  Parabolic, Power, Egg, Horseshoe, HorizEllipse, VertEllipse, Arch
};

// Looks a shape keyword up (case ignored); false when the engine lacks it.
bool ShapeOf(const std::string &word, TShape &shape);

class TXSect {
public:
  // Sets the shape from its four dimensions (m; for FORCE_MAIN the second is
  // the roughness, for POWER the third the exponent, for ARCH a third above
  // 0 the standard size code, which replaces depth and width). Empty on
  // success, else the reason.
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

  bool Open() const;
  double AofY(double y) const;
  double WofY(double y) const;
  double RofY(double y) const;
  double YofA(double a) const;
  // Area of normal flow whose section factor A·R^(2/3) is s.
  double AofS(double s) const;
  // Section factor A·R^(2/3) of the flow area a, and its derivative in a.
  double SofA(double a) const;
  double DSdA(double a) const;
  // Flow area where the section factor is largest.
  double AofSMax() const { return AofY(FYsMax); }
  // Critical depth of the flow q (m³/s).
  double Ycrit(double q) const;

private:
  double PofY(double y) const;
  double SofY(double y) const { return AofY(y) * std::pow(RofY(y), 2.0 / 3.0); }
  bool Tabulated() const;
  double ProfilePerimeter(double y) const;
  double HalfWidth(double y) const;   // curved shapes, y from the invert
  void BuildTables();
  // Takes the fixed tables of the egg or the arch.
  void UseFixedTables(double sMaxRatio);

  double FDims[4] = {0, 0, 0, 0};
  double FYsMax = 0;                  // depth of the largest section factor, m
  double FFillA = 0, FFillP = 0, FFillW = 0; // the filled part of a FILLED_CIRCULAR
  // Curved shapes are looked up in tables of 51 points, as the reference
  // engine does: area, width and radius at equal depth steps, depth and
  // section factor at equal area steps, each relative to its full value.
  // The egg and the arch take the reference's fixed tables instead (the
  // arch has none for depth and section factor: they follow from the area
  // and radius tables).
  std::vector<double> FTabA, FTabW, FTabR, FTabY, FTabS;
};

}  // namespace sewage
