/*
 * Looks for four kinds of trouble in a network and changes no geometry or ties. The tests do not
 * depend on one another and work alike: each walks the rows of one layer, adds report lines for
 * what it finds and selects those objects through their mask. Self-crossing is judged by the
 * geometry alone; the other tests also follow the ties between links and nodes.
 */
#include "tools/NetworkChecks.h"

#include "core/IdSearch.h"
#include "core/IdList.h"
#include "core/AttributeTable.h"
#include "geo/VectorLayer.h"
#include "inp/LayerName.h"
#include "map/MapModel.h"
#include "tools/GraphUtils.h"

#include <vector>

namespace {

constexpr quint8 kSelected = 0x20;

} // namespace

std::unique_ptr<TStringList> FindSuspiciousPoints(TAlphaRender &Render) {
  auto report = std::make_unique<TStringList>();
  VGLayer *junctions = Render.GetLayer(Inp::Full("Model", "Junction"));
  if (!junctions)
    return report;
  TMemTable &sem = *junctions->Sem();
  // Links tied to a junction, one per tied end.
  auto linkCount = [&](qint64 ID) { return junctions->GetSlaveList(ID, nullptr, nullptr); };
  for (int i = 0; i < sem.Count(); ++i) {
    const qint64 j = sem.GetKey(i);
    // A junction with two or more links counts as connected; only dead ends and junctions without
    // links are looked at.
    if (junctions->GeomPointCnt(j, true) <= 0 || linkCount(j) > 1)
      continue;
    TIntList jLinks;
    junctions->GetSlaveList(j, &jLinks, nullptr);
    std::unique_ptr<TSearch> found;
    if (!junctions->FindFirst(TFExtent::Create(junctions->FirstPoint(j), 1), found,
                              [j](qint64 ID) { return ID == j; }))
      continue;
    do {
      const qint64 k = found->ID();
      if (linkCount(k) > 1)
        continue;
      TIntList kLinks;
      junctions->GetSlaveList(k, &kLinks, nullptr);
      // The two dead ends of one and the same link lie close only because the link is short. Layer
      // and id are compared together, as an id alone does not tell which layer the link is in.
      if (jLinks.Count() == 1 && kLinks.Count() == 1 && jLinks.GetKey(0) == kLinks.GetKey(0) &&
          jLinks.GetObj(0) == kLinks.GetObj(0))
        continue;
      // The pair can come up again with the roles swapped when k has its own turn.
      report->AddObject(QStringLiteral("Подозрительная точка=") + QString::number(j), junctions);
      report->AddObject(QStringLiteral("Близкая точка=") + QString::number(k), junctions);
      junctions->AddMask(j, kSelected);
      junctions->AddMask(k, kSelected);
    } while (found->Next());
    junctions->NeedToRepaint = true;
  }
  return report;
}

std::unique_ptr<TStringList> FindLoops(VGLayer *Layer) {
  auto report = std::make_unique<TStringList>();
  if (!Layer)
    return report;
  for (int i = 0; i < Layer->Sem()->Count(); ++i) {
    const qint64 id = Layer->Sem()->GetKey(i);
    std::unique_ptr<TGeometry> g = Layer->GetGeom(id, true);
    if (!g || !g->InternalIntersection())
      continue;
    Layer->AddMask(id, kSelected);
    report->AddObject(QStringLiteral("Петля на объекте=") + QString::number(id), Layer);
  }
  Layer->NeedToRepaint = true;
  return report;
}

std::unique_ptr<TStringList> FindRepeatedLinks(VGLayer *Layer) {
  auto report = std::make_unique<TStringList>();
  if (!Layer)
    return report;
  using TEnd = std::pair<qint64, VGLayer *>;
  for (int i = 0; i < Layer->Sem()->Count(); ++i) {
    const qint64 l = Layer->Sem()->GetKey(i);
    if (Layer->GeomPointCnt(l, true) < 0)
      continue;
    const TEnd ends[2] = {{Layer->MasterFID(l), Layer->MasterFLayer(l)}, {Layer->MasterLID(l), Layer->MasterLLayer(l)}};
    std::vector<TEnd> gathered;
    for (const TEnd &e : ends)
      AppendLinks(e.second, e.first, gathered);
    // An untied end joins nothing, so it matches no end of another link.
    auto position = [&](const TEnd &E) {
      for (int k = 0; k < 2; ++k)
        if (E.second && ends[k] == E)
          return k;
      return -1;
    };
    for (const auto &[c, layer] : gathered) {
      if (layer != Layer || c == l)
        continue;
      // The places add up to 1 only for 0 and 1 in either order, so c joins the same two nodes
      // whichever way it was drawn. One match gives -1 or 0, the same node twice 0 or 2, no match
      // -2. If both ends of l are tied to one node, only place 0 can occur and nothing is reported
      // for it.
      const int sum = position({Layer->MasterFID(c), Layer->MasterFLayer(c)}) +
                      position({Layer->MasterLID(c), Layer->MasterLLayer(c)});
      if (sum != 1)
        continue;
      report->AddObject(QStringLiteral("Повтор звена ") + QString::number(c) + QLatin1Char('=') + QString::number(c),
                        Layer);
      Layer->AddMask(c, kSelected);
      Layer->NeedToRepaint = true;
    }
  }
  return report;
}

std::unique_ptr<TStringList> FindShortLinks(VGLayer *Layer) {
  auto report = std::make_unique<TStringList>();
  if (!Layer)
    return report;
  for (int i = 0; i < Layer->Sem()->Count(); ++i) {
    const qint64 id = Layer->Sem()->GetKey(i);
    if (Layer->GeomPointCnt(id, true) < 0)
      continue;
    VGLayer *first = Layer->MasterFLayer(id), *last = Layer->MasterLLayer(id);
    if (!first || !last)
      continue;
    // Measured between the tied nodes, not along the link, so a long bend between two close nodes
    // is reported too. A distance of 0.6 counts as short, exactly 1 does not.
    if (!(first->FirstPoint(Layer->MasterFID(id)) - last->FirstPoint(Layer->MasterLID(id)) < 1))
      continue;
    report->AddObject(QStringLiteral("Короткое звено ") + QString::number(id) + QLatin1Char('=') + QString::number(id),
                      Layer);
    Layer->AddMask(id, kSelected);
  }
  Layer->NeedToRepaint = true;
  return report;
}
