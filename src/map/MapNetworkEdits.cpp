/*
 * Cuts and joins the links of a pipe network while keeping shapes, end nodes, lengths and junction
 * elevations in step. A link's ends are its masters, F at the start and L at the end, and each
 * edit reads the old ones before it ties the pieces anew. InsertNodeIntoPipe does the splitting
 * for ConnectPipes and leaves the old id on the end piece, whereas DividePipe splits by itself and
 * leaves it on the start piece. SelectTopology changes no shape or tie: it builds a graph of links
 * that share nodes and marks what can be reached from the current one.
 */
#include "map/MapNetworkEdits.h"

#include "core/Numbers.h"
#include "core/NetworkGraph.h"
#include "core/Prompt.h"
#include "core/UndoTransaction.h"
#include "core/AttributeTable.h"
#include "geo/VectorLayer.h"
#include "map/LinkStates.h"
#include "map/MapModel.h"
#include "map/MapContext.h"
#include "map/MapEdits.h"
#include "map/MapGeometry.h"

#include <cmath>
#include <limits>
#include <vector>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The "Elevation" of a node read tolerantly: empty, missing or not a number
// gives NaN, so that a damaged cell only stops the interpolation.
double NodeElevation(VGLayer *Node, qint64 ID) {
  if (!Node)
    return kNaN;
  TMemTable *sem = Node->Sem();
  const int col = sem->ColID(QStringLiteral("Elevation"));
  if (col <= 0 || sem->IndexOf(ID) < 0)
    return kNaN;
  return StrToFloatDefault(sem->Get(col, ID, -1).trimmed(), kNaN);
}

void PutFixed(TMemTable *Sem, const char *Column, qint64 ID, double Value) {
  // A missing column is skipped without a word, which is what makes "RLength" optional for
  // WriteLengths.
  const int col = Sem->ColID(QLatin1String(Column));
  if (col > 0)
    Sem->Put(col, ID, FloatToFixed(Value, 2), 0);
}

// Each piece's own length into "Length" and, where the table has it, "RLength".
void WriteLengths(VGLayer *L, qint64 IDA, double LA, qint64 IDB, double LB) {
  for (const char *column : {"Length", "RLength"}) {
    PutFixed(L->Sem(), column, IDA, LA);
    PutFixed(L->Sem(), column, IDB, LB);
  }
}

// The junction's elevation by length between the end nodes', when all is known.
void InterpolateElevation(VGLayer *Junc, qint64 JID, double Z1, double Z2, double L1, double L2) {
  // Two pieces without length would divide by zero below, so they leave the elevation as it is.
  if (std::isnan(Z1) || std::isnan(Z2) || std::isnan(L1) || std::isnan(L2) || L1 + L2 == 0)
    return;
  // With ends at 100 and 110 and pieces of 30 and 70, the junction gets 100 + 10 * 30 / 100 =
  // 103.00.
  PutFixed(Junc->Sem(), "Elevation", JID, Z1 + (Z2 - Z1) * L1 / (L1 + L2));
}

// One end of a pipe: Start selects the first point and the F master, otherwise the last point and
// the L master.
struct TEnd {
  VGLayer *Pipe;
  qint64 ID;
  bool Start;
};

} // namespace

bool TMapNetworkEdits::InsertNodeIntoPipe(TFPoint &P, qint64 &ID, VGLayer *NodeLayer, qint64 NodeID) {
  VGLayer *pipes = C.PipeLayer;
  const bool given = NodeLayer != nullptr;
  if (!given)
    NodeLayer = C.JuncLayer;
  if (!pipes || !NodeLayer)
    return false;
  const double maxDist = C.MaxDist();
  const auto g = pipes->GetGeom(ID, true);
  if (!g)
    return false;
  const std::vector<TFPoint> pts = PointsOf(*g);
  int at = -1;
  TFPoint q;
  // The first segment in point order whose projection of P is closer than maxDist is taken, and
  // later ones are not compared. After the break, q still holds the projection on that segment.
  for (int i = 1; i < int(pts.size()); ++i) {
    q = TFLine{pts[size_t(i - 1)], pts[size_t(i)]}.Projection(P);
    if (P - q < maxDist) {
      at = i;
      break;
    }
  }
  if (at < 0)
    return false;

  // The end nodes are read now, because the old pipe loses its start tie further down.
  VGLayer *startLayer = pipes->MasterFLayer(ID);
  const qint64 startID = pipes->MasterFID(ID);
  const double z1 = NodeElevation(startLayer, startID);
  const double z2 = NodeElevation(pipes->MasterLLayer(ID), pipes->MasterLID(ID));
  // Every refusal lies above this line, so a false answer leaves P and ID as they came.
  P = q;

  qint64 node = NodeID;
  TFPoint nodePoint = q;
  // The pieces meet at the given node's own point, not at the projection, so the pipe bends to
  // reach a node lying beside it.
  if (given)
    nodePoint = NodeLayer->FirstPoint(NodeID);
  else
    node = NodeLayer->NewGeom(TGeometry(q));

  // With four points p0 to p3 and at = 2, the pieces are p0, p1, node and node, p2, p3.
  std::vector<TFPoint> a(pts.begin(), pts.begin() + at);
  a.push_back(nodePoint);
  std::vector<TFPoint> b{nodePoint};
  b.insert(b.end(), pts.begin() + at, pts.end());
  const auto geomA = MakeShape(g->ShapeType, a);
  const auto geomB = MakeShape(g->ShapeType, b);

  const qint64 newPipe = pipes->NewGeom(*geomA);
  // The row is copied whole, including the old pipe's length; WriteLengths must therefore come
  // later.
  pipes->Sem()->CopyRow(ID, newPipe);
  if (startLayer)
    pipes->SetMaster(newPipe, true, startLayer, startID);
  pipes->SetMaster(newPipe, false, NodeLayer, node);

  // The old pipe now gives up its start: the tie goes, the shape is shortened, and the start is
  // tied to the node. Its end tie is never touched.
  if (startLayer)
    pipes->RemoveMaster(ID, true);
  pipes->SetGeom(ID, *geomB);
  pipes->SetMaster(ID, true, NodeLayer, node);

  const double l1 = geomA->Perim();
  const double l2 = geomB->Perim();
  WriteLengths(pipes, newPipe, l1, ID, l2);
  // A given node keeps its own attributes. For a new one the defaults go first, so that the
  // interpolated elevation replaces a default one.
  if (!given) {
    C.FillDefaultsOf(NodeLayer, node);
    InterpolateElevation(NodeLayer, node, z1, z2, l1, l2);
  }
  // Up to here ID means the pipe; from now on it names the node, so callers must keep their own
  // copy of the pipe's id.
  ID = node;
  return true;
}

qint64 TMapNetworkEdits::DividePipe(const TFPoint &At) {
  TUndoTransaction step(QStringLiteral("Деление трубы"));
  auto *L = dynamic_cast<VGLayer *>(C.Render.CurrentLayer);
  VGLayer *junc = C.JuncLayer;
  if (!L || !junc)
    return -1;
  const qint64 cur = L->CurrentID;
  const auto g = L->GetGeom(cur, true);
  if (!g)
    return -1;
  // The segment runs from point k to point k + 1. At is used as it is, without projection or
  // distance limit, so the link bends through it.
  const int k = NearestSegment(*g, At);
  if (k < 0)
    return -1;
  const std::vector<TFPoint> pts = PointsOf(*g);

  const qint64 jid = junc->NewGeom(TGeometry(At));
  C.FillDefaultsOf(junc, jid);
  // Both end nodes are read before the current link's end is tied to the junction, which would
  // hide the old end node.
  const double z1 = NodeElevation(L->MasterFLayer(cur), L->MasterFID(cur));
  VGLayer *endLayer = L->MasterLLayer(cur);
  const qint64 endID = L->MasterLID(cur);
  const double z2 = NodeElevation(endLayer, endID);

  // With four points and k = 1, the new link gets At, p2, p3 and the old one keeps p0, p1, At.
  std::vector<TFPoint> b{At};
  b.insert(b.end(), pts.begin() + k + 1, pts.end());
  const auto geomB = MakeShape(g->ShapeType, b);
  const qint64 newID = L->NewGeom(*geomB);
  L->SetMaster(newID, true, junc, jid);
  if (endLayer)
    L->SetMaster(newID, false, endLayer, endID);
  C.FillDefaultsOf(L, newID);
  // Lengths are written after this copy, so neither a default nor the old link's length remains on
  // the new link.
  TMapEdits::CopySameSemantic(L->Sem(), cur, L->Sem(), newID);

  std::vector<TFPoint> a(pts.begin(), pts.begin() + k + 1);
  a.push_back(At);
  const auto geomA = MakeShape(g->ShapeType, a);
  if (endLayer)
    L->RemoveMaster(cur, false);
  L->SetGeom(cur, *geomA);
  L->SetMaster(cur, false, junc, jid);

  const double l1 = geomA->Perim();
  const double l2 = geomB->Perim();
  WriteLengths(L, cur, l1, newID, l2);
  InterpolateElevation(junc, jid, z1, z2, l1, l2);
  return newID;
}

QString TMapNetworkEdits::ConnectPipes(const TFPoint &At) {
  VGLayer *pipes = C.PipeLayer;
  if (!pipes)
    return QString();
  TUndoTransaction step(QStringLiteral("Соединить трубы"));
  const double r = C.MaxDist();
  const auto refuse = [](const QString &Text) {
    Prompt().Message(TPromptKind::Error, Text);
    return Text;
  };

  std::vector<qint64> found;
  std::unique_ptr<TSearch> search;
  if (pipes->FindFirst(TFExtent::Create(At, r), search, nullptr))
    do
      found.push_back(search->ID());
    while (search->Next());
  if (found.size() != 2)
    return refuse(QStringLiteral("Требуется пересечение двух труб"));

  const qint64 idA = found[0];
  const qint64 idB = found[1];
  const auto ga = pipes->GetGeom(idA, false);
  const auto gb = pipes->GetGeom(idB, false);
  TFPoint x;
  const double d = ga->MinDistance(*gb, &x);
  // Written as a negation so that a NaN distance is refused too.
  if (!(d < r))
    return refuse(QStringLiteral("Не найдено место пересечения объектов"));

  // The ends near the crossing, in the order A's start, B's start, B's end,
  // A's end; an end tied to no node cannot take the crossing and is skipped.
  std::vector<TEnd> close;
  for (const TEnd &e : {TEnd{pipes, idA, true}, TEnd{pipes, idB, true}, TEnd{pipes, idB, false},
                        TEnd{pipes, idA, false}}) {
    const TFPoint p = e.Start ? pipes->FirstPoint(e.ID) : pipes->LastPoint(e.ID);
    VGLayer *node = e.Start ? pipes->MasterFLayer(e.ID) : pipes->MasterLLayer(e.ID);
    if (node && x - p <= r)
      close.push_back(e);
  }
  if (close.size() > 1)
    return refuse(QStringLiteral("Выбранное место содержит более одного узла"));

  // One tied end is already near the crossing: its node and the pipe's end point move there, and
  // the other pipe is split by that same node.
  if (close.size() == 1) {
    const TEnd e = close.front();
    VGLayer *node = e.Start ? pipes->MasterFLayer(e.ID) : pipes->MasterLLayer(e.ID);
    const qint64 nodeID = e.Start ? pipes->MasterFID(e.ID) : pipes->MasterLID(e.ID);
    const auto g = pipes->GetGeom(e.ID, false);
    g->SetPoint(e.Start ? 0 : g->PointCnt() - 1, x);
    node->SetGeom(nodeID, TGeometry(x));
    pipes->SetGeom(e.ID, *g);
    // A copy, because the split overwrites its ID argument with the node's id.
    qint64 other = e.ID == idA ? idB : idA;
    InsertNodeIntoPipe(x, other, node, nodeID);
    return QString();
  }
  if (!C.JuncLayer)
    return QString();
  // One junction is made first and given to both splits, so both pipes end up tied to the same
  // node. The first call may move x, but the pieces meet at the junction's own point.
  const qint64 j = C.JuncLayer->NewGeom(TGeometry(x));
  qint64 a = idA;
  InsertNodeIntoPipe(x, a, C.JuncLayer, j);
  qint64 b = idB;
  InsertNodeIntoPipe(x, b, C.JuncLayer, j);
  return QString();
}

int TMapNetworkEdits::SelectTopology() {
  auto *L = dynamic_cast<VGLayer *>(C.Render.CurrentLayer);
  if (!L)
    return 0;
  TMemTable *sem = L->Sem();
  const int status = sem->ColID(QStringLiteral("Status"));
  const TLinkStates states = TLinkStates::Of(C.Render);
  // Without a "Status" column no link counts as closed.
  const auto closed = [&](qint64 ID) { return status > 0 && states.Closed(sem->Get(status, ID, -1)); };
  const qint64 key = qint64(L->Handle());

  TOXU_Graph graph;
  for (int i = 0; i < sem->Count(); ++i) {
    const qint64 id = sem->GetKey(i);
    if (closed(id) || !L->GetGeom(id, true))
      continue;
    for (const bool start : {true, false}) {
      VGLayer *node = start ? L->MasterFLayer(id) : L->MasterLLayer(id);
      if (!node)
        continue;
      TIntList links;
      node->GetSlaveList(start ? L->MasterFID(id) : L->MasterLID(id), &links, nullptr);
      for (int j = 0; j < links.Count(); ++j) {
        const qint64 other = links.GetKey(j);
        // Each pair is handled once, from its smaller id: links 3 and 7 are joined when 3 is
        // visited. This also keeps a link from being joined to itself.
        if (links.GetObj(j) != L || other <= id || closed(other))
          continue;
        // NaN means the relation is not there yet; two links sharing both end nodes would
        // otherwise be entered twice.
        if (std::isnan(graph.FindRel(key, id, key, other))) {
          graph.AddRel(key, id, key, other, 1.0, 0, 0);
          graph.AddRel(key, other, key, id, 1.0, 0, 0);
        }
      }
    }
  }
  // Only links with an open neighbour entered the graph, so an isolated or closed current link has
  // no position and nothing is selected.
  const int startPos = graph.GetPos(key, L->CurrentID);
  if (startPos < 0)
    return 0;
  graph.Fill(startPos, true);
  int selected = 0;
  for (int pos = 0; pos < graph.Count(); ++pos) {
    // NaN marks a link that the fill from the current one did not reach.
    if (std::isnan(graph.Res[size_t(pos)]))
      continue;
    qint64 id = 0;
    quint64 layer = 0;
    // The layer part can be ignored, since every vertex was entered with the same key.
    graph.Decode(pos, layer, id);
    sem->SetMask(id, TTag::kMaskSelected);
    ++selected;
    for (const bool start : {true, false}) {
      VGLayer *node = start ? L->MasterFLayer(id) : L->MasterLLayer(id);
      if (!node)
        continue;
      // End nodes are marked along with their links but are not counted in the answer.
      node->Sem()->SetMask(start ? L->MasterFID(id) : L->MasterLID(id), TTag::kMaskSelected);
      node->NeedToRepaint = true;
    }
  }
  L->NeedToRepaint = true;
  return selected;
}
