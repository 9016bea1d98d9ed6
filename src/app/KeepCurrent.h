#pragma once
// Gives a layer its current object back when a scope is left, however it is
// left: code that reads values "for the current object" sets it in turn.

#include "geo/VectorLayer.h"

class TKeepCurrent {
public:
  explicit TKeepCurrent(VGLayer &Layer) : FLayer(Layer), FID(Layer.CurrentID) {}
  ~TKeepCurrent() { FLayer.CurrentID = FID; }
  TKeepCurrent(const TKeepCurrent &) = delete;
  TKeepCurrent &operator=(const TKeepCurrent &) = delete;

private:
  VGLayer &FLayer;
  qint64 FID;
};
