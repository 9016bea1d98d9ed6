#pragma once
// Routines over whole layers of the open model: missing pipe diameters filled
// from their neighbours, affine transforms of one layer or of the whole model,
// a grid of square districts over the junctions, and the network self-tests
// whose report lines the network test command joins into one log.
//
// Report lines of the self-tests: text, "=" and an object id in decimal, with
// the object's layer as the line's object, so that the log can point at it.
// The routines select (mask bit 0x20, recorded) what they found or changed.
// User-interface thread only.

#include "core/StringList.h"

#include <memory>

class TAlphaRender;
class VGLayer;

// Fills every pipe of Model:Pipe whose Diameter is 0 or empty with the
// smallest positive diameter of the links tied to its two end nodes, pass
// after pass (values written in a pass are read in the next), inside the undo
// step "Заполнение диаметров". Answers the number written, or minus the
// number of pipes left without a diameter; 0 without the layer or column.
// After Cancel: the number written in the passes that ended.
int FillDiameters(TAlphaRender &Render);

// Asks rotation, stretch and shift ("Преобразование") and transforms the
// layer; null does nothing.
void TransformSelectedLayer(VGLayer *Layer);
// The same for every vector layer of a water or heat model, links of the
// group Model keeping their ends on their nodes; inside the undo step
// "Преобразование модели".
void TransformModel(TAlphaRender &Render);

// Replaces the districts of Model:District (after "Очистить слой районов?")
// by a grid of squares of the size asked, anchored at the start point asked,
// over the extent of Model:Junction. The old districts go through undoable
// deletions before the parameters are asked; the caller holds the undo step.
// A size not above 0 is refused.
void BuildSquareDistricts(TAlphaRender &Render);

// Self-tests. FindSuspiciousPoints looks at Model:Junction; the others at
// the given link layer (null: an empty report).
std::unique_ptr<TStringList> FindSuspiciousPoints(TAlphaRender &Render);
std::unique_ptr<TStringList> FindLoops(VGLayer *Layer);
std::unique_ptr<TStringList> FindRepeatedLinks(VGLayer *Layer);
std::unique_ptr<TStringList> FindShortLinks(VGLayer *Layer);
