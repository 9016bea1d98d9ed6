#pragma once
// Finding map objects by id and by text held in their attribute values, over
// the vector layers of a map model (the visible ones first, then the hidden
// ones holding shapes), and the rows the search window shows. A row keeps its layer as the layer's registry handle, so a row never
// reaches a layer that has gone.
// User-interface thread only.

#include <QString>

#include <vector>

class TAlphaRender;
class VGLayer;

struct TSearchHit {
  quint64 Layer = 0; // registry handle
  qint64 ID = 0;
  int Col = 0;       // 1-based column of the matching value
};

// The hits for Text, layer by layer, visible vector layers before hidden
// ones with shapes (overlays left out): an id hit (column 1) when the layer
// holds that id and the whole text is a whole number, then per column every
// object whose value holds every blank-separated word (letter case aside).
// Stops once a value hit brings the count to Limit.
std::vector<TSearchHit> SearchObjects(TAlphaRender &Render, const QString &Text, int Limit = 1000);

// One row of the result grid: value, layer caption (saying when the layer is
// hidden), layer handle, id.
struct TSearchRow {
  QString Value, Caption, Layer, ID;
};
// The rows for the hits; with no hits one empty row. IdText is the typed
// text shown for an id hit.
std::vector<TSearchRow> SearchRows(const std::vector<TSearchHit> &Hits, const QString &IdText);
// The status line of a search.
QString SearchStatus(int Hits);
// The layer and id of a row; false for an empty row or a layer that has gone.
bool SearchRowObject(const TSearchRow &Row, VGLayer *&Layer, qint64 &ID);
// Selects the objects of every row and flags their layers for repainting.
void SelectSearchRows(const std::vector<TSearchRow> &Rows);
