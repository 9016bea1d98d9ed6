#include "app/ProfileSeries.h"

#include "app/ActionList.h"
#include "core/Numbers.h"
#include "core/NetworkGraph.h"
#include "core/IdSet.h"
#include "core/IdList.h"
#include "core/AttributeTable.h"
#include "geo/VectorLayer.h"
#include "map/MapModel.h"
#include "tools/GraphUtils.h"

#include <cmath>

namespace {

const TProfileLink NoLink;  // a path without links: every link value its default

// Link i, or the previous one past the end (a path has one node more than links).
const TProfileLink &LinkAt(const TProfilePath &P, size_t I) {
  if (P.Links.empty()) return NoLink;
  return P.Links[std::min(I, P.Links.size() - 1)];
}

double OffsetAt(const TProfileLink &L, const TProfileNode &N) {
  const bool first = L.FirstLayer && L.FirstLayer == N.Layer && L.FirstID == N.ID;
  return ProfileNum(first ? L.InOffset : L.OutOffset, 0);
}

// Decimals of a calculated depth as drawn: a tenth of a millimetre. The column's own
// display keeps the pressure setting's decimals (one by default), which
// would round the few centimetres of water in a sewer to 0.1 m at every
// record and draw one and the same line whatever the time.
constexpr int kDepthDecimals = 4;

QString Text(VGLayer *Layer, qint64 ID, const QString &Col, int DecDig = -1) {
  if (!Layer || !Layer->Sem()) return QString();
  TMemTable &sem = *Layer->Sem();
  // The path outlives edits of the model: an object deleted since has no
  // values, where asking for them would fail inside the chart's repaint.
  if (sem.IndexOf(ID) < 0) return QString();
  const int c = sem.ColID(Col);
  return c > 0 ? sem.Get(c, ID, DecDig) : QString();
}

} // namespace

double ProfileNum(const QString &Text, double D) {
  QString t = Text.trimmed();
  t.replace(QLatin1Char(','), QLatin1Char('.'));
  double v = 0;
  return !t.isEmpty() && TryStrToFloat(t, v) && std::isfinite(v) ? v : D;
}

TProfileSeries ProfileRebuild(const TProfilePath &Path) {
  TProfileSeries s;
  double x = 0;
  for (size_t i = 0; i < Path.Nodes.size(); ++i) {
    const TProfileNode &n = Path.Nodes[i];
    const TProfileLink &l = LinkAt(Path, i);
    const double e = ProfileNum(n.Elevation, 0), off = OffsetAt(l, n);
    const double size = ProfileNum(l.Size.section(QLatin1Char('\n'), 0, 0).section(QLatin1Char('\r'), 0, 0), 1000) / 1000;
    s.LinkInvert.emplace_back(x, e + off);
    s.LinkCrown.emplace_back(x, e + off + size);
    s.NodeInvert.emplace_back(x, e);
    s.Names.push_back(n.Name);
    s.GroundLine.emplace_back(x, e + ProfileNum(n.MaxDepth, 0));
    x += ProfileNum(l.Length, 1);
  }
  return s;
}

TProfileShapes ProfileShapes(const TProfilePath &Path) {
  TProfileShapes s;
  double x = 0;
  for (size_t i = 0; i < Path.Nodes.size(); ++i) {
    const TProfileNode &n = Path.Nodes[i];
    const TProfileLink &l = LinkAt(Path, i);
    const double e = ProfileNum(n.Elevation, 0), len = ProfileNum(l.Length, 1);
    s.Shafts.push_back({x, e, e + ProfileNum(n.MaxDepth, 0)});
    if (!n.ResDepth.isEmpty()) {
      const double d = ProfileNum(n.ResDepth, 0);
      s.NodeWater.push_back({x, e, e + d});
      if (i + 1 < Path.Nodes.size() && i < Path.Links.size()) {
        const TProfileNode &m = Path.Nodes[i + 1];
        const double e2 = ProfileNum(m.Elevation, 0);
        s.LinkWater.push_back({QPointF(x, e + OffsetAt(l, n)), QPointF(x, e + d),
                               QPointF(x + len, e2 + ProfileNum(m.ResDepth, 0)), QPointF(x + len, e2)});
      }
    }
    x += len;
  }
  return s;
}

TProfilePath ReadProfilePath(const TIntList &NodeList, const TIntList &LinkList) {
  TProfilePath p;
  for (int i = 0; i < NodeList.Count(); ++i) {
    auto *layer = dynamic_cast<VGLayer *>(NodeList.GetObj(i));
    const qint64 id = NodeList.GetKey(i);
    p.Nodes.push_back({layer, id, Text(layer, id, QStringLiteral("Elevation")), Text(layer, id, QStringLiteral("MaxDepth")),
                       Text(layer, id, QStringLiteral("ResDepth"), kDepthDecimals), Text(layer, id, QStringLiteral("Name"))});
  }
  for (int i = 0; i < LinkList.Count(); ++i) {
    auto *layer = dynamic_cast<VGLayer *>(LinkList.GetObj(i));
    const qint64 id = LinkList.GetKey(i);
    TProfileLink l;
    if (layer && layer->GetGeom(id, true)) {
      l.FirstLayer = layer->MasterFLayer(id);
      l.FirstID = layer->MasterFID(id);
    }
    l.Length = Text(layer, id, QStringLiteral("Length"));
    l.InOffset = Text(layer, id, QStringLiteral("InOffset"));
    l.OutOffset = Text(layer, id, QStringLiteral("OutOffset"));
    l.Size = Text(layer, id, QStringLiteral("Size"));
    p.Links.push_back(l);
  }
  return p;
}

QString ChooseProfilePath(TAlphaRender &Render, TIntList &NodeList, TIntList &LinkList) {
  NodeList.Clear();
  LinkList.Clear();
  if (!IsSewageModel(Render.ModelType)) return QStringLiteral("Требуется модель канализации");
  std::vector<std::pair<VGLayer *, qint64>> points;
  for (const char *name : {"Junction", "Tank", "Outfall"}) {
    VGLayer *l = Render.GetLayer(QStringLiteral("Model") + QChar(0x08) + QLatin1String(name));
    if (!l || !l->Sem()) continue;
    for (int i = 0; i < l->Sem()->Count(); ++i)
      if (l->Sem()->IsMask(l->Sem()->GetKey(i), TTag::kMaskSelected)) points.emplace_back(l, l->Sem()->GetKey(i));
  }
  if (points.size() != 2) return QStringLiteral("Для построения профиля требуются ДВЕ выбранные точки");

  // Every link both ways whatever its state, weighted by its line's length.
  const std::unique_ptr<TOXU_Graph> g =
      BuildNetworkGraph(Render, GraphFlags::LineWeights | GraphFlags::PipesBothWays | GraphFlags::IgnoreStates |
                                    GraphFlags::LinksBothWays);
  TOXU_Graph &graph = *g;
  const auto handle = [](VGLayer *L) { return qint64(L->Handle()); };
  const auto [first, firstID] = points[0];
  const auto [second, secondID] = points[1];
  if (graph.GetPos(handle(first), firstID) < 0 || graph.GetPos(handle(second), secondID) < 0)
    return QStringLiteral("Выбранные точки не соединены сетью");
  graph.Fill(handle(first), firstID, true);
  const std::unique_ptr<TIntList> nodes = graph.RevTrace(handle(second), secondID);
  const std::unique_ptr<TIntList> links = graph.RevPath(handle(second), secondID);
  if (!nodes || nodes->Count() < 2 || !links || links->Count() + 1 != nodes->Count())
    return QStringLiteral("Выбранные точки не соединены сетью");
  // The graph names layers by their handles; the frame's lists hold the layers.
  for (int i = 0; i < nodes->Count(); ++i)
    NodeList.AddObj(nodes->GetKey(i), ObjectByHandleAs<VGLayer>(quint64(nodes->GetTag(i))));
  for (int i = 0; i < links->Count(); ++i)
    LinkList.AddObj(links->GetKey(i), ObjectByHandleAs<VGLayer>(quint64(links->GetTag(i))));
  return QString();
}
