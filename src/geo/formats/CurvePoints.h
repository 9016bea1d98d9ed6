#pragma once
// Curves of the drawing formats (arcs, bulges, rounded corners) as the
// vertices of a polyline, which is all a layer keeps.

#include "geo/Geometry.h"

#include <vector>

// The largest step between arc vertices, 5 degrees in radians: a chord
// strays from its circle by under 0.1 % of the radius (1 - cos(step / 2)),
// so that even a wide arc keeps its shape at the map's scales.
inline constexpr double kMaxArcStep = 5 * 3.14159265358979323846 / 180;

// Points on the ellipse of centre C and radii Rx, Ry from the angle Start
// (radians, counter-clockwise from the east) over Sweep radians (positive:
// counter-clockwise), both ends included, in equal steps of at most
// kMaxArcStep. A zero sweep gives the one point at Start; a sweep that is
// not a finite number gives nothing.
std::vector<TFPoint> ArcVertices(const TFPoint &C, double Rx, double Ry, double Start, double Sweep);
