#pragma once
// Selecting the objects of one layer whose value in one column compares with
// a typed value: replacing the selection, adding to it or narrowing it.
// User-interface thread only.

#include <QList>
#include <QString>

class TAlphaRender;
class VGLayer;

enum class TQuerySign { Greater, GreaterEq, Equal, LessEq, Less }; // the list's order
enum class TQueryMode { Select, SelectOr, SelectAnd };

struct TQueryResult {
  int Found = 0;
  int Selected = 0;
};

// The layers offered: vector layers in drawing order holding a shape, outside "Overlay".
QList<VGLayer *> QueryLayers(TAlphaRender &Render);
// Runs the query on column Col (1-based) of L. "=" matches an exactly equal
// cell; otherwise one line of the cell must pass (numeric lines read with "."
// as decimal point, text lines compared by character codes). A value or a
// numeric line that is no number raises ERvError naming it; objects handled
// before keep their new state.
TQueryResult RunQuery(VGLayer &L, int Col, TQuerySign Sign, const QString &Value, TQueryMode Mode);
QString QueryResultText(const TQueryResult &R);
