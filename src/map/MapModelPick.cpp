// Map model: object references, hit tests and the selection.

#include "map/MapModel.h"
#include "map/MapModelPrivate.h"

#include "core/IdSearch.h"
#include "core/Numbers.h"
#include "core/AttributeTable.h"
#include "geo/VectorLayer.h"

#include <cmath>

using namespace MapModelPrivate;

namespace {

constexpr int RefLength = 32;

// The two halves of a reference, blanks around each allowed.
bool SplitReference(const QString &S, qint64 &Layer, qint64 &ID) {
  if (S.size() != RefLength)
    return false;
  return TryHexToInt64(S.left(16).trimmed(), Layer) && TryHexToInt64(S.mid(16).trimmed(), ID);
}

} // namespace

QString TAlphaRender::EncodeObj(const TObject *Layer, qint64 ID) {
  return IntToHex16(Layer ? qint64(Layer->Handle()) : 0) + IntToHex16(ID);
}

VGLayer *TAlphaRender::LayerByKey(qint64 Key) const {
  if (Key == 0)
    return nullptr;
  for (const TListRec &rec : FRenderList)
    if (qint64(rec.Layer->Handle()) == Key)
      return dynamic_cast<VGLayer *>(rec.Layer);
  return nullptr;
}

bool TAlphaRender::DecodeObj(const QString &S, VGLayer *&ResLayer, qint64 &ResID) const {
  ResLayer = nullptr;
  ResID = 0;
  qint64 key = 0, id = 0;
  if (!SplitReference(S, key, id))
    return false;
  VGLayer *layer = LayerByKey(key);
  if (!layer)
    return false;
  ResLayer = layer;
  ResID = id;
  return true;
}

QString TAlphaRender::DecodeObjName(const QString &Val) const {
  // Unreadable text answers like an unknown layer: the name is simply not known.
  qint64 key = 0, id = 0;
  if (Val.isEmpty() || !TryHexToInt64(Val.left(16), key))
    return QString();
  VGLayer *layer = LayerByKey(key);
  if (!layer || !TryHexToInt64(Val.mid(16, 16), id))
    return QString();
  // A reference outlives the object it names (a cell keeps it after the
  // object was erased): such a reference has no name either.
  TMemTable *sem = layer->Sem();
  const int col = sem->ColID(QStringLiteral("Name"));
  return col > 0 && sem->IndexOf(id) >= 0 ? sem->Get(col, id, -1) : QString();
}

double TAlphaRender::GetNearestVisLayer(QPoint P, VGLayerBase *&ResLayer, qint64 &ResID, double MaxDist,
                                        const QString &Mask) {
  ResLayer = nullptr;
  ResID = 0;
  double best = std::nan("");
  auto takes = [&](const VGLayerBase *L) {
    return L->Selectable && L->Visible && (Mask.isEmpty() || L->Name.contains(Mask));
  };
  // On-map legends are picked by their box before any object; the legend
  // layer classes come with their own unit and register here when they do.
  const TFPoint pos = ClientToPos(P);
  const TGeometry probe(pos);
  for (int g = GroupCount(-1) - 1; g >= 0; --g)
    for (int i = 0; i < GroupCount(g); ++i) {
      auto *v = dynamic_cast<VGLayer *>(GetHierarhyLayer(g, i));
      if (!v || !takes(v) || !v->HaveGeom())
        continue;
      double d = std::nan("");
      const qint64 id = v->FindNearest(probe, MaxDist, d, nullptr);
      if (std::isnan(d))
        continue;
      if (std::isnan(best) || d < best) {
        best = d;
        ResLayer = v;
        ResID = id;
      }
      // A point object within reach wins over any line or area.
      const std::unique_ptr<TGeometry> g1 = v->GetGeom(id, true);
      if (g1 && g1->ShapeType == 1 && d < MaxDist) {
        ResLayer = v;
        ResID = id;
        return d;
      }
    }
  if (best > MaxDist) {
    best = std::nan("");
    ResLayer = nullptr;
    ResID = 0;
  }
  return best;
}

std::unique_ptr<TStringList> TAlphaRender::GetNearestVisList(QPoint P, double MaxDist) {
  auto list = std::make_unique<TStringList>();
  const TFExtent area = TFExtent::Create(ClientToPos(P), MaxDist);
  for (int g = GroupCount(-1) - 1; g >= 0; --g)
    for (int i = 0; i < GroupCount(g); ++i) {
      auto *v = dynamic_cast<VGLayer *>(GetHierarhyLayer(g, i));
      if (!v || !v->Selectable || !v->Visible || !v->HaveGeom())
        continue;
      std::unique_ptr<TSearch> found;
      if (v->FindFirst(area, found, nullptr))
        do
          list->AddObject(QString::number(found->ID()), v);
        while (found->Next());
    }
  return list;
}

void TAlphaRender::ClearSelection() {
  for (const TListRec &rec : FRenderList) {
    auto *v = dynamic_cast<VGLayer *>(rec.Layer);
    if (!v)
      continue;
    TMemTable *sem = v->Sem();
    for (int i = 0; i < sem->Count(); ++i)
      sem->RemMask(sem->GetKey(i), TTag::kMaskSelected);
    v->NeedToRepaint = true;
  }
}
