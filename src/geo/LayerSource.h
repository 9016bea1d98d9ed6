#pragma once
// ILayerSource: what a layer may ask of the map model that draws it: another
// layer by its full name. The map model implements it; layers that explain or
// follow another layer (the on-map legends) reach it through the Render
// argument of Repaint, so they never hold a reference to the other layer.

#include <QString>

class VGLayerBase;

class ILayerSource {
public:
  virtual ~ILayerSource() = default;
  // The first layer in drawing order whose Name equals Name, the Latin letters
  // a to z compared without case; false (Reference unchanged) when none.
  virtual bool GetLayer(const QString &Name, VGLayerBase *&Reference) const = 0;
};
