#pragma once
// The standard shapes whose geometry the routing takes from fixed tables of
// relative values, as the reference engine does: the egg, the horseshoe,
// the arch, the ellipses, the gothic, catenary, semi-elliptical,
// basket-handle and semi-circular sewers.

#include "XSect.h"

namespace sewage {

// Tables against relative depth (A, R, W: area, hydraulic radius and top
// width over their full values) and against relative area (Y, S: depth and
// section factor); a table may be missing (null). Points are equally spaced
// from 0 to 1.
struct TTable {
  const double *Values = nullptr;
  int Count = 0;
};
struct TShapeTables {
  TTable A, R, W, Y, S;
  double AMax = 1;  // share of the full area where the flow is largest
  // The largest section factor over the full one, and the full area, the
  // full hydraulic radius, the widest width and its depth over the height
  // (or over its square for the area); 0 where the section's own
  // dimensions give them (the arch).
  double SMaxRatio = 1;
  double AFull = 0, RFull = 0, WMax = 0, YwMax = 0;
};

// The tables of a shape; null for a shape that has none.
const TShapeTables *FixedTables(TShape shape);

// The standard arch sizes: 1-based size code, full depth and widest width
// (m), full area (m²) and full hydraulic radius (m). False for an unknown code.
bool ArchSize(int code, double &yFull, double &wMax, double &aFull, double &rFull);

// The standard elliptical pipe sizes: 1-based size code, minor and major
// axes (m), full area (m²) and full hydraulic radius (m). False for an
// unknown code.
bool EllipseSize(int code, double &minor, double &major, double &aFull, double &rFull);

}  // namespace sewage
