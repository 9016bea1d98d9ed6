#include "tools/GraphUtils.h"

#include "core/NetworkGraph.h"
#include "core/Progress.h"
#include "core/StringList.h"
#include "core/AttributeTable.h"
#include "core/IdSet.h"
#include "geo/Geometry.h"
#include "geo/VectorLayer.h"
#include "map/LinkStates.h"
#include "map/MapModel.h"

#include <cmath>
#include <vector>

qint64 GraphLayer(const VGLayer *L) { return L ? qint64(L->Handle()) : 0; }

void AppendLinks(VGLayer *Node, qint64 NodeID, std::vector<std::pair<qint64, VGLayer *>> &Out) {
  if (!Node)
    return;
  for (const bool start : {true, false}) {
    TIntList links;
    Node->GetSlaveList(NodeID, &links, &start);
    for (int i = 0; i < links.Count(); ++i)
      Out.emplace_back(links.GetKey(i), dynamic_cast<VGLayer *>(links.GetObj(i)));
  }
}

namespace {

// The weight of a line of no length: far below any length shown (lengths are
// shown to the centimetre), far above the rounding of a network's distances.
constexpr double kLeastLineWeight = 1e-6;

QString ModelLayerName(const char *Name) { return QStringLiteral("Model") + QChar(0x08) + QLatin1String(Name); }

// The nodes a link's ends are tied to; false for a row without a geometry,
// which joins nothing.
struct TLinkEnds {
  qint64 FL = 0, FID = 0, LL = 0, LID = 0;
};

bool ReadEnds(const VGLayer &L, qint64 ID, TLinkEnds &E, TGraphLayers &Layers) {
  if (L.GeomPointCnt(ID, true) < 0)
    return false;
  E.FL = Layers(L.MasterFLayer(ID));
  E.FID = E.FL ? L.MasterFID(ID) : 0;
  E.LL = Layers(L.MasterLLayer(ID));
  E.LID = E.LL ? L.MasterLID(ID) : 0;
  return true;
}

// One link layer into the graph; Flags may gain IgnoreStates for this layer
// and the ones after it.
void AddLayerLinks(TOXU_Graph &G, VGLayer &L, bool IsPipe, const TLinkStates &States, quint8 &Flags) {
  using namespace GraphFlags;
  TMemTable &t = *L.Sem();
  const int status = t.ColID(QStringLiteral("Status"));
  if (status <= 0)
    Flags |= IgnoreStates;
  const int sValve = IsPipe ? t.ColID(QStringLiteral("SValve")) : 0;
  const int fValve = IsPipe ? t.ColID(QStringLiteral("FValve")) : 0;
  const qint64 layer = GraphLayer(&L);
  const bool ignore = Flags & IgnoreStates;
  TGraphLayers layers;
  QString held;
  for (int r = 0; r < t.Count(); ++r) {
    const qint64 id = t.GetKey(r);
    TLinkEnds e;
    if (!ReadEnds(L, id, e, layers))
      continue;
    bool oneWay = false;
    if (!ignore) {
      const QStringView s = t.CellView(status, r, id, held);
      if (States.Closed(s))
        continue;
      oneWay = States.CheckValve(s);
      if (sValve > 0 && States.ValveShut(t.CellView(sValve, r, id, held)))
        continue;
      if (fValve > 0 && States.ValveShut(t.CellView(fValve, r, id, held)))
        continue;
    }
    double w = 1.0;
    if (Flags & LineWeights)
      if (const auto g = L.GetGeom(id, true)) {
        w = g->Perim();
        // A line of no length (two nodes on one spot, a well and its pump's
        // outlet) still lies between them: at a weight of 0 both ends are
        // equally far, and a walk back along the shortest way ends there.
        if (w == 0)
          w = kLeastLineWeight;
      }
    G.AddRel(e.FL, e.FID, e.LL, e.LID, w, layer, id);
    const bool back = (IsPipe && ((Flags & PipesBothWays) || !oneWay)) || (Flags & (IgnoreStates | LinksBothWays));
    if (back)
      G.AddRel(e.LL, e.LID, e.FL, e.FID, w, layer, id);
  }
}

} // namespace

std::unique_ptr<TOXU_Graph> BuildNetworkGraph(TAlphaRender &Render, quint8 Flags) {
  auto g = std::make_unique<TOXU_Graph>();
  VGLayer *pipes = Render.GetLayer(ModelLayerName("Pipe"));
  if (!pipes)
    return g;
  const TLinkStates states = TLinkStates::Of(Render);
  AddLayerLinks(*g, *pipes, true, states, Flags);
  if (!(Flags & GraphFlags::PipesOnly))
    for (const char *name : {"Valve", "Pump"})
      if (VGLayer *l = Render.GetLayer(ModelLayerName(name)))
        AddLayerLinks(*g, *l, false, states, Flags);
  return g;
}

namespace {

// One division's search over every pipe not cut yet: the ring or island
// to cut next. Kept[j] carries each pipe's route length between divisions.
struct TDivision {
  double Best = 0;
  int BestRow = -1;
  const char *Label = "";
};

} // namespace

std::unique_ptr<TStringList> FindControlLinks(TAlphaRender &Render, int Count) {
  THideProgress hide;
  Progress().Show(QStringLiteral("подготовка"), QStringLiteral("Расчет"));
  VGLayer *pipes = Render.GetLayer(ModelLayerName("Pipe"));
  if (!pipes)
    return nullptr;
  const std::unique_ptr<TOXU_Graph> g =
      BuildNetworkGraph(Render, GraphFlags::PipesBothWays | GraphFlags::IgnoreStates);
  auto result = std::make_unique<TStringList>();
  TMemTable &t = *pipes->Sem();
  const int rows = t.Count();
  std::vector<TLinkEnds> ends(static_cast<size_t>(rows));
  std::vector<bool> cut(size_t(rows), false);
  TGraphLayers layers;
  for (int j = 0; j < rows; ++j)
    cut[size_t(j)] = !ReadEnds(*pipes, t.GetKey(j), ends[size_t(j)], layers); // no geometry: nothing to cut
  std::vector<double> kept(size_t(rows), 0.0);

  for (int i = 1; i <= Count; ++i) {
    Progress().Show(QStringLiteral("0%"), QStringLiteral("Устройство %1/%2").arg(i).arg(Count));
    TDivision d;
    for (int j = 0; j < rows; ++j) {
      if (Progress().Percent(int(qint64(j) * 100 / rows)) || Progress().IsCanceled())
        return result;
      if (cut[size_t(j)])
        continue;
      const TLinkEnds &e = ends[size_t(j)];
      g->Remove(e.FL, e.FID, e.LL, e.LID);
      g->Remove(e.LL, e.LID, e.FL, e.FID);
      const int firstCount = g->Fill(e.LL, e.LID, true);
      double around = g->GetRes(e.FL, e.FID);
      if (i > 1 && std::isnan(around) && !std::isnan(kept[size_t(j)])) {
        const int smaller = std::min(firstCount, g->Fill(e.FL, e.FID, true));
        around = 0; // the last fill started at F
        const double k = kept[size_t(j)];
        if (k > d.Best && k <= smaller) {
          d.Best = k;
          d.BestRow = j;
          d.Label = "Остров: ";
        }
      }
      g->AddRel(e.FL, e.FID, e.LL, e.LID, 1.0, 0, 0);
      g->AddRel(e.LL, e.LID, e.FL, e.FID, 1.0, 0, 0);
      kept[size_t(j)] = around;
      if (!std::isnan(around) && around >= d.Best) {
        d.Best = around;
        d.BestRow = j;
        d.Label = "Кольцо: ";
      }
    }
    if (d.Best == 0 || d.BestRow < 0)
      break;
    const qint64 id = t.GetKey(d.BestRow);
    result->AddObject(QString::fromUtf8(d.Label) + QString::number(qint64(d.Best)) + QLatin1Char('=') +
                          QString::number(id),
                      pipes);
    cut[size_t(d.BestRow)] = true;
    t.SetMask(id, TTag::kMaskSelected);
    pipes->NeedToRepaint = true;
    const TLinkEnds &e = ends[size_t(d.BestRow)];
    g->Remove(e.FL, e.FID, e.LL, e.LID);
    g->Remove(e.LL, e.LID, e.FL, e.FID);
  }
  return result;
}
