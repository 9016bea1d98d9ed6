#pragma once
// The on-map legends of a vector layer: one for its colour scale and one for
// its line widths, each shown only where the layer is drawn by a numeric
// column with such a rule. A legend already in the model is made visible
// again; a missing one is added to the group "Legend".

class TAlphaRender;
class VGLayer;

struct TLegendsShown {
  int Added = 0;            // legends added to the model
  VGLayer *Color = nullptr; // the colour legend shown, if any
};

TLegendsShown ShowLayerLegends(TAlphaRender &Model, VGLayer &Layer);
