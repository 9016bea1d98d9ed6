/*
 * Walks the model's layers that have both a table and geometry, and adds each link as two opposite
 * relations of equal weight, so that a route can pass it either way.
 */
#include "app/ModelGraph.h"

#include "app/ProfileSeries.h"
#include "core/OXU_Graph.h"
#include "core/VORNMemTable.h"
#include "geo/VornGisLayer.h"
#include "map/AlphaRenderer.h"

#include <algorithm>

void FillModelGraph(TAlphaRender &Render, TOXU_Graph &Graph) {
  for (int i = 0; i < Render.LayerCount(); ++i) {
    auto *l = dynamic_cast<VGLayer *>(Render.Record(i).Layer);
    if (!l || !l->Sem() || !l->HaveGeom()) continue;
    const int len = l->Sem()->ColID(QStringLiteral("Length"));
    for (int r = 0; r < l->Sem()->Count(); ++r) {
      const qint64 id = l->Sem()->GetKey(r);
      if (!l->GetGeom(id, true)) continue;  // a table row: no ends to tie
      VGLayer *a = l->MasterFLayer(id), *b = l->MasterLLayer(id);
      if (!a || !b) continue;
      const double w = std::max(0.0, ProfileNum(len > 0 ? l->Sem()->Get(len, id, -1) : QString(), 1));
      const auto ha = qint64(a->Handle()), hb = qint64(b->Handle()), hl = qint64(l->Handle());
      // Both relations carry the same hl and id, so a trace in either direction leads back to the
      // same joining object.
      Graph.AddRel(ha, l->MasterFID(id), hb, l->MasterLID(id), w, hl, id);
      Graph.AddRel(hb, l->MasterLID(id), ha, l->MasterFID(id), w, hl, id);
    }
  }
}
