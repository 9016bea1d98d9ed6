#pragma once
// Affine transforms of drawn objects: rotation, stretch and shift as asked in
// the dialog "Преобразование", of one layer or of a whole model, for plans
// drawn in a local grid that must be brought onto the map.
// User-interface thread only.

class TAlphaRender;
class VGLayer;

// Asks rotation, stretch and shift ("Преобразование") and transforms the
// layer; null does nothing.
void TransformSelectedLayer(VGLayer *Layer);
// The same for every vector layer of a water or heat model, links of the
// group Model keeping their ends on their nodes; inside the undo step
// "Преобразование модели".
void TransformModel(TAlphaRender &Render);
