#pragma once
// Small geometry helpers of the map's edits.

#include "geo/Geometry.h"

#include <memory>
#include <vector>

// The points of G in order (tied ends where their nodes stand).
std::vector<TFPoint> PointsOf(const TGeometry &G);
// A free shape of one part through Points.
std::unique_ptr<TGeometry> MakeShape(int ShapeType, const std::vector<TFPoint> &Points);
// The segment (G[k], G[k+1]) nearest P, first smallest wins; -1 for fewer
// than two points.
int NearestSegment(const TGeometry &G, const TFPoint &P);
