/*
 * Finds an object from a click or a typed name and moves the view to an object. PickAt settles the
 * layer first and then searches that layer alone, while PickNameAt depends on the order PickNames
 * gives its list.
 */
#include "app/MapObjectPick.h"

#include "core/AttributeTable.h"
#include "geo/Geometry.h"
#include "geo/VectorLayer.h"
#include "map/MapModel.h"

#include <algorithm>
#include <cmath>

bool PickAt(TAlphaRender &Render, QPoint P, VGLayer *&Layer, qint64 &ID) {
  // The negated test also refuses a NaN scale, before the division.
  if (!(Render.Scale() > 0))
    return false;
  // At scale 2 the 5 pixels become 2.5 map units.
  const double tol = kPickTolerancePx / Render.Scale();
  const TFPoint at = Render.ClientToPos(P);
  if (!Layer) {
    VGLayerBase *near = nullptr;
    qint64 nearId = 0;
    const double d = Render.GetNearestVisLayer(P, near, nearId, tol, QString());
    if (std::isnan(d) || d > tol)
      return false;
    if (d < tol)
      Layer = dynamic_cast<VGLayer *>(near);
    if (!Layer)
      return false;
  }
  double minDist = 0;
  // Layer stays set even when this search fails, so the next click keeps to it.
  const qint64 id = Layer->FindNearest(TGeometry(at), tol, minDist, nullptr);
  if (id < 0)
    return false;
  ID = id;
  return true;
}

std::vector<TPickName> PickNames(VGLayer &Layer) {
  std::vector<TPickName> names;
  TMemTable *t = Layer.Sem();
  int col = 0;
  for (int c = 1; c <= t->ColCnt(false) && col == 0; ++c)
    if (t->ColName(c).compare(QLatin1String("Name"), Qt::CaseInsensitive) == 0)
      col = c;
  if (col == 0)
    return names;
  for (int i = 0; i < t->Count(); ++i)
    names.push_back({t->Get(col, t->GetKey(i), -1), i});
  std::stable_sort(names.begin(), names.end(), [](const TPickName &A, const TPickName &B) {
    return A.Name.compare(B.Name, Qt::CaseInsensitive) < 0;
  });
  return names;
}

int PickNameAt(const std::vector<TPickName> &Names, const QString &Text) {
  // The scan needs sorted names: with "Alpha" and "Beta", "b" gives 1 and "c" gives -1.
  for (size_t i = 0; i < Names.size(); ++i)
    if (Names[i].Name.compare(Text, Qt::CaseInsensitive) >= 0)
      return int(i);
  return -1;
}

void CentreOnObject(TAlphaRender &Render, VGLayer &Layer, qint64 ID) {
  std::unique_ptr<TGeometry> g = Layer.GetGeom(ID, true);
  if (!g)
    return;
  Render.SetViewPoint(g->MassCenter());
  Render.SetScale(1);
}
