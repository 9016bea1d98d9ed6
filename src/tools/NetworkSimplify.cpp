#include "tools/NetworkSimplify.h"

#include "core/Errors.h"
#include "core/Numbers.h"
#include "core/Progress.h"
#include "core/Prompt.h"
#include "core/IdList.h"
#include "core/AttributeTable.h"
#include "geo/VectorLayer.h"
#include "inp/LayerName.h"
#include "map/MapModel.h"
#include "tools/WalkProgress.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <queue>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

constexpr quint8 kSelected = 0x20;

// One end of a link: the point object it is tied to (null layer: untied).
struct TEnd {
  VGLayer *Layer = nullptr;
  qint64 ID = 0;
  bool Is(const VGLayer *L, qint64 Id) const { return Layer && Layer == L && ID == Id; }
  friend bool operator==(const TEnd &A, const TEnd &B) { return A.Layer == B.Layer && A.ID == B.ID; }
};

TEnd FirstEnd(const VGLayer *L, qint64 ID) { return {L->MasterFLayer(ID), L->MasterFID(ID)}; }
TEnd LastEnd(const VGLayer *L, qint64 ID) { return {L->MasterLLayer(ID), L->MasterLID(ID)}; }

// The links tied to a point object, each once, in the order of its tie list.
void LinksAt(VGLayer *Node, qint64 ID, TIntList &Links) { Node->GetSlaveList(ID, &Links, nullptr); }

// A Demand line as a number; a comma reads as a point. A line that is no
// number fails: a load nobody can read must not be taken for none.
double DemandLine(const QString &Line) {
  QString t = Line.trimmed();
  t.replace(QLatin1Char(','), QLatin1Char('.'));
  return StrToFloat(t);
}

void DeleteOrFail(VGLayer *L, qint64 ID) {
  const QString refused = L->DelGeom(ID);
  if (!refused.isEmpty())
    throw ERvError(refused);
}

} // namespace

// ---------------------------------------------------------------------------
// Joining two pipes

bool EraseNodes(VGLayer *PipeLayer, VGLayer *NodeLayer, qint64 NodeID) {
  if (!PipeLayer || !NodeLayer)
    return false;
  TIntList links;
  LinksAt(NodeLayer, NodeID, links);
  if (links.Count() != 2 || links.GetObj(0) != PipeLayer || links.GetObj(1) != PipeLayer)
    return false;
  const qint64 pipe1 = links.GetKey(0), pipe2 = links.GetKey(1);
  TMemTable &pipes = *PipeLayer->Sem();
  if (!NodeLayer->Sem()->CheckFK(NodeID, NodeLayer).isEmpty() || !pipes.CheckFK(pipe1, PipeLayer).isEmpty() ||
      !pipes.CheckFK(pipe2, PipeLayer).isEmpty())
    return false;
  std::unique_ptr<TGeometry> g1 = PipeLayer->GetGeom(pipe1, true), g2 = PipeLayer->GetGeom(pipe2, true);
  if (!g1 || !g2 || g1->PartCnt() != 1 || g2->PartCnt() != 1 || g1->PointCnt() < 2 || g2->PointCnt() < 2)
    return false;

  // The first pipe runs toward the junction, the second away from it; the
  // ties tell which end is the junction's, also where two nodes share a place.
  TEnd start = FirstEnd(PipeLayer, pipe1);
  if (start.Is(NodeLayer, NodeID)) {
    g1->Reverce();
    start = LastEnd(PipeLayer, pipe1);
  }
  TEnd finish = LastEnd(PipeLayer, pipe2);
  if (!FirstEnd(PipeLayer, pipe2).Is(NodeLayer, NodeID)) {
    g2->Reverce();
    finish = FirstEnd(PipeLayer, pipe2);
  }
  // Two pipes between the same two ends close a ring: joining would leave a
  // pipe from a node to itself. A pipe from the junction back to itself is
  // a ring of its own: the joined pipe would be tied to the junction it
  // removes.
  if (start.Is(NodeLayer, NodeID) || finish.Is(NodeLayer, NodeID) || (start.Layer && start == finish) ||
      g1->FirstPoint() == g2->LastPoint())
    return false;

  g1->AddPoints(*g2); // the shared vertex stands once
  g1->FillExtent();
  const int lengthCol = pipes.ColID(QStringLiteral("Length"));
  auto length = [&](qint64 ID) {
    return StrToFloatDefault(FloatTextDefault(pipes.Get(lengthCol, ID, -1), QStringLiteral("0")), 0);
  };
  const QString summed = lengthCol > 0 ? FloatToFixed(length(pipe1) + length(pipe2), 2) : QString();

  // A refusal here leaves everything as it was.
  if (!NodeLayer->DelGeom(NodeID).isEmpty())
    return false;
  const qint64 joined = PipeLayer->NewGeom(*g1);
  pipes.CopySemantic(pipes, pipe1, joined);
  if (lengthCol > 0)
    pipes.Put(lengthCol, joined, summed, 0);
  // Both were checked above; a refusal now is reported, and the caller's
  // undo step takes the half-done join back.
  DeleteOrFail(PipeLayer, pipe1);
  DeleteOrFail(PipeLayer, pipe2);
  if (start.Layer)
    PipeLayer->SetMaster(joined, true, start.Layer, start.ID);
  if (finish.Layer)
    PipeLayer->SetMaster(joined, false, finish.Layer, finish.ID);
  PipeLayer->AddMask(joined, kSelected);
  return true;
}

// ---------------------------------------------------------------------------
// Simplification

int SimplifyNetwork(TAlphaRender &Render) {
  VGLayer *junc = Render.GetLayer(Inp::Full("Model", "Junction"));
  VGLayer *pipe = Render.GetLayer(Inp::Full("Model", "Pipe"));
  if (!junc || !pipe)
    return -1;
  TMemTable &js = *junc->Sem(), &ps = *pipe->Sem();
  const int demand = js.ColID(QStringLiteral("Demand")), heatReq = js.ColID(QStringLiteral("HeatReq")),
            hotWater = js.ColID(QStringLiteral("HotWater")), initQual = js.ColID(QStringLiteral("InitQual"));
  const int diameter = ps.ColID(QStringLiteral("Diameter")), status = ps.ColID(QStringLiteral("Status"));
  if (demand == 0 || diameter == 0 || status == 0)
    return -1;

  THideProgress hide;
  TWalkProgress walk;
  std::vector<qint64> candidates;
  const int n = js.Count();
  for (int i = 0; i < n; ++i) {
    if (walk.Percent(i, n, QStringLiteral("Анализ сети")))
      return 0;
    const qint64 id = js.GetKey(i);
    if (!js.CheckFK(id, junc).isEmpty())
      continue;
    if (initQual > 0 && !js.Get(initQual, id, -1).isEmpty())
      continue;
    double load = 0;
    for (const QString &line : js.Get(demand, id, -1).split(QStringLiteral("\r\n")))
      if (!line.isEmpty())
        load += std::abs(DemandLine(line));
    if (heatReq > 0)
      load += std::abs(StrToFloatDefault(js.Get(heatReq, id, -1), 0));
    if (hotWater > 0)
      load += std::abs(StrToFloatDefault(js.Get(hotWater, id, -1), 0));
    if (load != 0)
      continue;
    TIntList links;
    LinksAt(junc, id, links);
    if (links.Count() != 2)
      continue;
    QString d, s;
    if (links.GetObj(0) == pipe) {
      d = ps.Get(diameter, links.GetKey(0), -1);
      s = ps.Get(status, links.GetKey(0), -1);
    }
    if (links.GetObj(1) == pipe &&
        (ps.Get(diameter, links.GetKey(1), -1) != d || ps.Get(status, links.GetKey(1), -1) != s))
      continue;
    candidates.push_back(id);
  }

  int joined = 0;
  const int m = int(candidates.size());
  Progress().Show(QString(), QStringLiteral("Упрощение сети"), true);
  for (int i = 0; i < m; ++i) {
    if (walk.Percent(i, m, QStringLiteral("Упрощение сети")))
      break;
    if (EraseNodes(pipe, junc, candidates[size_t(i)]))
      ++joined;
  }
  pipe->NeedToRepaint = true;
  junc->NeedToRepaint = true;
  Prompt().Message(TPromptKind::Information, QStringLiteral("Удалено узлов: ") + QString::number(joined));
  return joined;
}

// ---------------------------------------------------------------------------
// Skeleton

namespace {

constexpr qint64 kProtected = -9;

// Junctions at the ends of pumps and valves and at the links of tanks and
// reservoirs: the network's fixed points, never pruned.
std::unordered_set<qint64> ProtectedJunctions(TAlphaRender &Render, const VGLayer *Junc) {
  std::unordered_set<qint64> kept;
  auto addEnds = [&](const VGLayer *L, qint64 ID) {
    for (const TEnd &e : {FirstEnd(L, ID), LastEnd(L, ID)})
      if (e.Layer == Junc)
        kept.insert(e.ID);
  };
  for (const char *name : {"Pump", "Valve"})
    if (VGLayer *l = Render.GetLayer(Inp::Full("Model", name)))
      for (int i = 0; i < l->Sem()->Count(); ++i)
        addEnds(l, l->Sem()->GetKey(i));
  for (const char *name : {"Tank", "Reservoir"})
    if (VGLayer *l = Render.GetLayer(Inp::Full("Model", name)))
      for (int i = 0; i < l->Sem()->Count(); ++i) {
        TIntList links;
        LinksAt(l, l->Sem()->GetKey(i), links);
        for (int k = 0; k < links.Count(); ++k)
          if (auto *link = dynamic_cast<VGLayer *>(links.GetObj(k)))
            addEnds(link, links.GetKey(k));
      }
  return kept;
}

} // namespace

std::unique_ptr<TIntList> BuildNetworkSkeleton(TAlphaRender &Render) {
  auto result = std::make_unique<TIntList>();
  VGLayer *junc = Render.GetLayer(Inp::Full("Model", "Junction"));
  VGLayer *pipe = Render.GetLayer(Inp::Full("Model", "Pipe"));
  if (!junc || !pipe)
    return result;
  const std::unordered_set<qint64> kept = ProtectedJunctions(Render, junc);

  // The degree list, one item per junction in row order.
  TMemTable &js = *junc->Sem();
  const int n = js.Count();
  std::vector<qint64> degree(static_cast<size_t>(n));
  std::unordered_map<qint64, int> rowOf;
  rowOf.reserve(size_t(n));
  for (int i = 0; i < n; ++i) {
    const qint64 id = js.GetKey(i);
    rowOf.emplace(id, i);
    degree[size_t(i)] = kept.count(id) ? kProtected : junc->GetSlaveList(id, nullptr, nullptr);
  }

  // Passes walk the list in row order and prune every item whose degree is
  // exactly 1 when its turn comes; an item that drops to 1 behind the walk
  // waits for the next pass. A queue ordered by (pass, row) visits only the
  // items that can be pruned, in the same order, so a long dead end costs
  // one visit per junction instead of one walk of the list per pass.
  using TTurn = std::pair<int, int>; // pass, row
  std::priority_queue<TTurn, std::vector<TTurn>, std::greater<TTurn>> turns;
  for (int i = 0; i < n; ++i)
    if (degree[size_t(i)] == 1)
      turns.emplace(1, i);
  THideProgress hide;
  TWalkProgress walk;
  while (!turns.empty()) {
    const auto [pass, row] = turns.top();
    turns.pop();
    if (walk.Percent(row, n, QStringLiteral("Итерация ") + QString::number(pass)))
      return std::make_unique<TIntList>();
    if (degree[size_t(row)] != 1)
      continue;
    const qint64 id = js.GetKey(row);
    TIntList links;
    LinksAt(junc, id, links);
    for (int k = 0; k < links.Count(); ++k) {
      auto *link = dynamic_cast<VGLayer *>(links.GetObj(k));
      if (!link)
        continue;
      const qint64 l = links.GetKey(k);
      const TEnd other = FirstEnd(link, l).Is(junc, id) ? LastEnd(link, l) : FirstEnd(link, l);
      if (other.Layer != junc)
        continue;
      const auto at = rowOf.find(other.ID);
      if (at == rowOf.end())
        continue;
      if (--degree[size_t(at->second)] == 1)
        turns.emplace(at->second > row ? pass : pass + 1, at->second);
    }
    degree[size_t(row)] = 0;
  }

  TMemTable &ps = *pipe->Sem();
  const int m = ps.Count();
  auto lasting = [&](const TEnd &E) {
    const auto at = rowOf.find(E.ID);
    return at != rowOf.end() && std::abs(degree[size_t(at->second)]) >= 2;
  };
  for (int i = 0; i < m; ++i) {
    if (walk.Percent(i, m, QStringLiteral("Список")))
      break;
    const qint64 id = ps.GetKey(i);
    const TEnd f = FirstEnd(pipe, id), l = LastEnd(pipe, id);
    if (f.Layer == junc && l.Layer == junc && (!lasting(f) || !lasting(l)))
      continue;
    result->AddObj(id, pipe);
  }
  return result;
}
