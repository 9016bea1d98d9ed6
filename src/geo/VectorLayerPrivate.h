#pragma once
// Scope guards shared by the vector layer's sources.

#include "geo/VectorLayer.h"

// Switches a layer's extent check of GetGeom off for a scope.
class TExtentCheckOff {
public:
  explicit TExtentCheckOff(VGLayer &L) : FLayer(L), FWas(L.ControlExtent) { FLayer.ControlExtent = false; }
  ~TExtentCheckOff() { FLayer.ControlExtent = FWas; }
  TExtentCheckOff(const TExtentCheckOff &) = delete;
  TExtentCheckOff &operator=(const TExtentCheckOff &) = delete;

private:
  VGLayer &FLayer;
  bool FWas;
};
