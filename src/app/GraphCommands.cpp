/*
 * Answers questions about the network by building a graph from the map and reading results off it,
 * and tidies the references of devices and labels. The graph commands build a fresh graph for
 * their run, fill or evaluate it, then translate positions back into layer and object id. Results
 * go to a report tab, to a column of the junction table or to the selection. The two reference
 * commands work on the attribute tables and geometry alone. Commands that write to the map's
 * tables or geometry open a TUndoStep first.
 */
#include "app/GraphCommands.h"

#include "app/ReportTabs.h"
#include "app/SelectionCommands.h"
#include "calc/DevicePlacement.h"
#include "core/Errors.h"
#include "core/Numbers.h"
#include "core/NetworkGraph.h"
#include "core/Progress.h"
#include "core/Prompt.h"
#include "core/StringList.h"
#include "core/UndoTransaction.h"
#include "core/AttributeTable.h"
#include "geo/Geometry.h"
#include "geo/VectorLayer.h"
#include "map/MapModel.h"
#include "map/MapContext.h"
#include "tools/GraphUtils.h"
#include "tools/UndoStep.h"

#include <QElapsedTimer>

#include <cmath>

namespace {

// Shared by device placement and the distance command, so both measure over the same kind of
// graph. SelectFinalDirActionExecute builds its own with other flags.
constexpr quint8 kPlacementFlags = GraphFlags::LineWeights | GraphFlags::PipesBothWays | GraphFlags::IgnoreStates;

// Gives 0 for a null layer, so callers may look the column up before they test the layer itself.
int Col(const VGLayer *L, const char *Name) { return L ? L->Sem()->ColID(QLatin1String(Name)) : 0; }

// A count typed by the user; false when the box was cancelled.
bool AskCount(const QString &Prompt_, const QString &Default, int &Count) {
  QString text = Default;
  if (!Prompt().AskText(QStringLiteral("Окно ввода"), Prompt_, text))
    return false;
  Count = StrToInt(text.trimmed());
  return true;
}

} // namespace

TGraphCommands::TGraphCommands(TMapContext &Map, const TReportTabs &Tabs, TSelectionCommands &Selection)
    : FMap(Map), FTabs(Tabs), FSelection(Selection) {}

void TGraphCommands::PlacePressDevices(bool Fast) {
  QString text = QStringLiteral("30");
  if (!Prompt().AskText(QStringLiteral("Окно ввода"), QStringLiteral("Количество"), text))
    return;
  qint32 count = 0;
  // Checked before the graph is built, so "abc" or "0" is refused without the user waiting for the
  // preparation.
  if (!TryStrToInt(text.trimmed(), count) || count < 1)
    throw ERvError(QStringLiteral("Неверное количество: ") + text);
  THideProgress hide;
  Progress().Show(QString(), QStringLiteral("Подготовка"), true);
  if (Fast)
    Progress().Show(QStringLiteral("построение графа"), QStringLiteral(":"));
  const std::unique_ptr<TOXU_Graph> graph = BuildNetworkGraph(FMap.Render, kPlacementFlags);
  if (Fast)
    Progress().Show(QStringLiteral("ожидайте..."), QStringLiteral("Расчет"));
  // The caption tells how long the placement itself took.
  QElapsedTimer clock;
  // Started only now, so the time spent building the graph is not counted.
  clock.start();
  const QStringList lines = Fast ? CalcPressDevFast(*graph, count) : CalcPressDevPositions(*graph, count);
  // elapsed() counts whole milliseconds: 1530 becomes 1.53, which the caption shows with two
  // decimals.
  const double seconds = double(clock.elapsed()) / 1000.0;
  TStringList table;
  for (const QString &l : lines)
    table.Add(l);
  FTabs.ShowTableTab(table, QStringLiteral("Расстановка датчиков ") + FloatToFixed(seconds, 2));
}

void TGraphCommands::FlowDevActionExecute() {
  int count = 0;
  if (!AskCount(QStringLiteral("Количество делений"), QStringLiteral("10"), count))
    return;
  // A null result means the calculation did not run, and is raised instead of being shown as an
  // empty log.
  const std::unique_ptr<TStringList> lines = FindControlLinks(FMap.Render, count);
  if (!lines)
    throw ERvError(QStringLiteral("Ошибка запуска расчета"));
  FTabs.ShowLogTab(*lines, QStringLiteral("Деление графа"));
}

void TGraphCommands::GraphDistanceActionExecute() {
  VGLayer *junc = FMap.JuncLayer;
  if (!junc || FMap.Render.CurrentLayer != junc)
    throw ERvError(QStringLiteral("Выребрите слой улов"));
  // A start off the network fails before anything is written: no empty step
  // is left behind for Undo.
  TUndoStep step(QStringLiteral("Расстояние в графе"));
  THideProgress hide;
  Progress().Show(QStringLiteral("ожидайте..."), QStringLiteral("Построение графа"));
  const std::unique_ptr<TOXU_Graph> g = BuildNetworkGraph(FMap.Render, kPlacementFlags);
  Progress().Show(QStringLiteral("ожидайте..."), QStringLiteral("Расчет"));
  const qint64 jh = GraphLayer(junc);
  g->Fill(jh, junc->CurrentID, true);
  TMemTable &t = *junc->Sem();
  const int col = t.AddColRecorded(QStringLiteral("GraphDist=Расстояние графа\r\nType=F"));
  // The graph can hold nodes of several layers. Only positions that decode to the junction layer
  // and to an existing row are written.
  for (int p = 0; p < g->Count(); ++p) {
    quint64 layer = 0;
    qint64 id = 0;
    g->Decode(p, layer, id);
    if (qint64(layer) != jh || t.IndexOf(id) < 0)
      continue;
    const double d = g->Res[size_t(p)];
    // NaN marks a node the fill did not reach. Its cell is emptied, so a distance left from an
    // earlier run does not survive there.
    t.Put(col, id, std::isnan(d) ? QString() : FloatToFixed(d, 2), 0);
  }
  junc->NeedToRepaint = true;
}

void TGraphCommands::SelectFinalDirActionExecute() {
  // The destructor puts the selection mode back to Eq on every way out, the early returns and
  // exceptions included.
  struct TPressEq {
    TSelectionCommands &S;
    ~TPressEq() { S.SetMode(TSelMode::Eq); }
  } eq{FSelection};
  auto *l = dynamic_cast<VGLayer *>(FMap.Render.CurrentLayer);
  if (!l)
    return;
  THideProgress hide;
  Progress().Show(QStringLiteral("ожидайте..."), QStringLiteral("Построение графа"));
  const qint64 id = l->CurrentID;
  if (l->Sem()->IndexOf(id) < 0 || l->GeomPointCnt(id, true) < 0)
    return;
  VGLayer *fl = l->MasterFLayer(id), *ll = l->MasterLLayer(id);
  const qint64 f = fl ? l->MasterFID(id) : 0, e = ll ? l->MasterLID(id) : 0;
  const std::unique_ptr<TOXU_Graph> g =
      BuildNetworkGraph(FMap.Render, GraphFlags::PipesBothWays | GraphFlags::LinksBothWays);
  // The current link is cut in both directions because the graph was built passable both ways.
  // Otherwise the fill from the last end would step straight back across it to the first end.
  g->Remove(GraphLayer(fl), f, GraphLayer(ll), e);
  g->Remove(GraphLayer(ll), e, GraphLayer(fl), f);
  if (g->GetPos(GraphLayer(ll), e) < 0)
    return; // the link leads nowhere the network goes on
  g->Fill(GraphLayer(ll), e, true);
  for (int p = 0; p < g->Count(); ++p) {
    if (std::isnan(g->Res[size_t(p)]))
      continue;
    qint64 node = 0;
    VGLayer *nl = g->DecodeAs<VGLayer>(p, node);
    // A node with exactly one slave is a dead end. With links A-B, B-C and B-D and the current
    // link running from A to B, the fill starts at B; C and D are selected, while B, holding three
    // links, is not.
    if (!nl || nl->Sem()->IndexOf(node) < 0 || nl->GetSlaveList(node, nullptr, nullptr) != 1)
      continue;
    FSelection.CombineSelection(nl, node, true);
    nl->NeedToRepaint = true;
  }
}

void TGraphCommands::AllignDevicesActionExecute() {
  VGLayer *dev = FMap.DevLayer;
  const int ref = Col(dev, "Ref");
  if (!dev || ref <= 0)
    return;
  TUndoStep step(QStringLiteral("Перемещение датчиков"));
  TMemTable &t = *dev->Sem();
  for (int r = 0; r < t.Count(); ++r) {
    const qint64 id = t.GetKey(r);
    VGLayer *target = nullptr;
    qint64 tid = 0;
    const QString text = t.Get(ref, id, -1);
    // Devices with no reference, one that cannot be decoded, or one whose target row is gone stay
    // where they are.
    if (text.isEmpty() || !FMap.Render.DecodeObj(text, target, tid) || !target || target->Sem()->IndexOf(tid) < 0)
      continue;
    const auto g = target->GetGeom(tid, true);
    auto own = dev->GetGeom(id, true);
    if (!g || g->PointCnt() == 0 || !own || own->PointCnt() == 0)
      continue;
    TFPoint at = g->GetPoint(0);
    // A target with a single point gives that point. A longer one gives the middle of the part
    // GetMaxPart returns: ends (0, 0) and (10, 4) put the device at (5, 2).
    if (g->PointCnt() > 1) {
      TFPoint s, f;
      g->GetMaxPart(s, f);
      at = {(s.X + f.X) / 2, (s.Y + f.Y) / 2};
    }
    own->SetPoint(0, at);
    dev->SetGeom(id, *own);
  }
  dev->NeedToRepaint = true;
}

void TGraphCommands::DetachLabelsDevicesActionExecute() {
  TUndoStep step(QStringLiteral("Убрать привязку меток и датчиков"));
  for (VGLayer *l : {FMap.LablLayer, FMap.DevLayer}) {
    const int ref = Col(l, "Ref");
    if (!l || ref <= 0)
      return;
    TMemTable &t = *l->Sem();
    // Only filled references are written; rows that are already empty are left untouched.
    for (int r = 0; r < t.Count(); ++r)
      if (!t.Get(ref, t.GetKey(r), -1).isEmpty())
        t.Put(ref, t.GetKey(r), QString(), 0);
  }
}
