#include "app/ObjectSearch.h"

#include "core/Numbers.h"
#include "core/Object.h"
#include "core/IdList.h"
#include "core/AttributeTable.h"
#include "core/IdSet.h"
#include "geo/VectorLayer.h"
#include "map/MapModel.h"

namespace {

// A hidden layer is searched when it holds shapes (objects one can be shown)
// and is no overlay of the map's own.
bool HiddenSearched(VGLayer &L) {
  return L.HaveGeom() && !L.Name.startsWith(QStringLiteral("Overlay") + QChar(0x08), Qt::CaseInsensitive);
}

} // namespace

std::vector<TSearchHit> SearchObjects(TAlphaRender &Render, const QString &Text, int Limit) {
  std::vector<TSearchHit> hits;
  qint64 n = 0;
  const bool byId = TryStrToInt64(Text, n);
  TIntList found;
  // The visible layers first, then the hidden ones: an object is found even
  // while its layer is switched off (a network just opened shows none).
  for (const bool visible : {true, false})
    for (int g = 0; g < Render.GroupCount(-1); ++g)
      for (int j = 0; j < Render.GroupCount(g); ++j) {
        auto *l = dynamic_cast<VGLayer *>(Render.GetHierarhyLayer(g, j));
        if (!l || l->Visible != visible || (!visible && !HiddenSearched(*l)))
          continue;
        TMemTable *t = l->Sem();
        const quint64 h = l->Handle();
        // An id hit is labelled by the object's name, wherever the layer
        // keeps that column.
        if (byId && t->IndexOf(n) >= 0) {
          const int name = t->ColID(QStringLiteral("Name"));
          if (name <= 0)
            t->LastErr.clear();
          hits.push_back({h, n, name > 0 ? name : 1});
        }
        for (int c = 1; c <= t->ColCnt(false); ++c) {
          found.Clear(); // a calculated column leaves the list as it was
          t->FindSubStr(c, Text, found);
          for (int k = 0; k < found.Count(); ++k) {
            hits.push_back({h, found.GetKey(k), c});
            if (int(hits.size()) >= Limit)
              return hits;
          }
        }
      }
  return hits;
}

std::vector<TSearchRow> SearchRows(const std::vector<TSearchHit> &Hits, const QString &IdText) {
  std::vector<TSearchRow> rows;
  for (const TSearchHit &h : Hits) {
    auto *l = ObjectByHandleAs<VGLayer>(h.Layer);
    if (!l)
      continue;
    const bool idHit = QString::number(h.ID) == IdText.trimmed();
    rows.push_back({l->Sem()->Get(h.Col, h.ID, -1), l->Visible ? l->Caption : l->Caption + QStringLiteral(" (слой скрыт)"),
                    QString::number(h.Layer), idHit ? IdText : QString::number(h.ID)});
  }
  if (rows.empty())
    rows.push_back({});
  return rows;
}

QString SearchStatus(int Hits) { return QStringLiteral("Записей: ") + QString::number(Hits); }

bool SearchRowObject(const TSearchRow &Row, VGLayer *&Layer, qint64 &ID) {
  bool okLayer = false, okId = false;
  const quint64 h = Row.Layer.toULongLong(&okLayer);
  const qint64 id = Row.ID.trimmed().toLongLong(&okId);
  VGLayer *l = okLayer ? ObjectByHandleAs<VGLayer>(h) : nullptr;
  if (!l || !okId || l->Sem()->IndexOf(id) < 0)
    return false;
  Layer = l;
  ID = id;
  return true;
}

void SelectSearchRows(const std::vector<TSearchRow> &Rows) {
  for (const TSearchRow &r : Rows) {
    VGLayer *l = nullptr;
    qint64 id = 0;
    if (!SearchRowObject(r, l, id))
      continue;
    l->Sem()->SetMask(id, TTag::kMaskSelected);
    l->NeedToRepaint = true;
  }
}
