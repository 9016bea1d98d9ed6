#pragma once
// Whole-layer coordinate changes, each one undo step: every object goes
// through the layer's own undoable SetGeom, inside one transaction that is
// closed on every path, failures included.

#include "geo/Geometry.h"

class VGLayer;

// Turns every point by Angle (radians, counter-clockwise with Y up) about the
// origin, multiplies X by MultX and Y by MultY, then adds AddX and AddY.
// KeepEnds leaves the first and last point of every object in place. A row
// without geometry fails ("Попытка получения несуществующей геометрии") with
// the objects before it already changed inside the transaction.
void TransformLayer(VGLayer &Layer, double Angle, double MultX, double MultY, double AddX, double AddY, bool KeepEnds);

// Adds Offset to every point, converts it from projection code FromCode to
// ToCode and gives the layer the code ToCode. Ends tied to point objects are
// left to their points, which move with their own layer. Supported kinds
// (code div 256): 1 to 2, 1 to 3, 2 to 1, 3 to 1, 3 to 2; any other pair
// answers false with nothing converted (the pair is judged at the first
// point converted, so a layer with no point to convert answers true).
bool ReprojectLayer(VGLayer &Layer, int FromCode, int ToCode, const TFPoint &Offset);
// Whether ReprojectLayer converts points from FromCode to ToCode, so that a
// caller can check every layer before it converts any.
bool ReprojectionSupported(int FromCode, int ToCode);
