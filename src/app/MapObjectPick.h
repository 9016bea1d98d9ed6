#pragma once
// What the map object picker decides without widgets: the object under a
// click, the list of object names and the name a typed text reaches.
// User-interface thread only.

#include <QPoint>
#include <QString>

#include <vector>

class TAlphaRender;
class VGLayer;

// Pick tolerance in pixels.
inline constexpr double kPickTolerancePx = 5;

// The object under pixel P of Render's target. Without Layer the nearest
// object of the visible selectable layers decides the layer (kept in Layer
// for later clicks). True with ID set when an object of Layer lies within
// the tolerance.
bool PickAt(TAlphaRender &Render, QPoint P, VGLayer *&Layer, qint64 &ID);

struct TPickName {
  QString Name;
  int Pos = 0; // row position in the layer's table
};
// The "Name" values of the layer's objects, sorted without regard to case
// (equal names keep their order); empty when the table has no "Name" column.
std::vector<TPickName> PickNames(VGLayer &Layer);
// The index of the first name sorting at or after Text (case aside); -1 when none.
int PickNameAt(const std::vector<TPickName> &Names, const QString &Text);
// Centres the view on the mass centre of the object's shape at scale 1.
void CentreOnObject(TAlphaRender &Render, VGLayer &Layer, qint64 ID);
