#pragma once
// The model clipboard text: selected objects of the water model, with their
// values as the property tree shows them and their geometry with the ties of
// link ends to nodes, so that a paste (into this model or another copy of the
// program) makes the same objects again.
//
// Lines end with CR LF. The first line is "Rivelo layers"; then, for a water
// model only, one block per layer in the order junctions, tanks, reservoirs,
// pipes, pumps, valves (nodes first, so that a paste ties links to nodes
// pasted before them):
//   a header line: the full layer name, U+001A, "Addr=" and the layer key in
//     upper-case hexadecimal without leading zeros, then for every stored
//     column (calculated ones left out, hidden ones kept) a TAB and its name;
//   one line per copied object, in row order: its id in the same hexadecimal
//     form, then for each column of the header a TAB and the value (line
//     breaks as U+001A), then a TAB and the geometry text;
//   an empty line.
// An object is copied when it lies inside the first area of Overlay:Selection
// (every vertex inside the polygon; one without geometry counts as inside),
// all objects when there is no area; of a layer with selected objects only
// the selected ones. User-interface thread only.

#include <QString>

#include <functional>

class TAlphaRender;
class VGLayer;

// The value of column Column of the layer's current object as the property
// tree shows it (TObjectCallbacks::GetPropertyText).
using TPropertyText = std::function<QString(const QString &Column, VGLayer *Layer)>;

// The clipboard text; each layer's current object is set to every copied
// object in turn (the texts are read for the current object) and given back
// on every path. Empty when the model has no Overlay:Selection layer.
QString ModelClipboardText(TAlphaRender &Model, const TPropertyText &PropertyText);
// Puts that text on the clipboard; nothing without Overlay:Selection.
void CopyModelToBuffer(TAlphaRender &Model, const TPropertyText &PropertyText);
