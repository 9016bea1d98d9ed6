/*
 * Turns menu commands into changes of the selection mask bit on vector layers, and deletes the
 * objects so marked. A command picks a layer (the current one, the tree's, or a fixed model
 * layer), tests its rows by extent, geometry, link count or graph walk, and either passes results
 * to CombineSelection, which applies FMode through CombineMask, or sets the bit directly. Touched
 * layers are flagged for repaint. Commands that obey the mode hold a TPressEq, so the mode falls
 * back to Eq whichever way they leave. Deletion ignores the mode: it reads the marks and runs
 * inside an undo transaction.
 */
#include "app/SelectionCommands.h"

#include "app/ReportTabs.h"
#include "core/Errors.h"
#include "core/IdSearch.h"
#include "core/Numbers.h"
#include "core/NetworkGraph.h"
#include "core/SettingsStore.h"
#include "core/Progress.h"
#include "core/Prompt.h"
#include "core/StringList.h"
#include "core/UndoTransaction.h"
#include "core/IdList.h"
#include "core/AttributeTable.h"
#include "core/IdSet.h"
#include "geo/Geometry.h"
#include "geo/VectorLayer.h"
#include "map/MapModel.h"
#include "map/MapContext.h"
#include "map/MapEdits.h"
#include "tools/GraphUtils.h"
#include "tools/UndoStep.h"

#include <QSet>

#include <cmath>
#include <memory>

// The two combinations without a branch leave the bit as it was. With And, rows 1 and 2 selected
// and hits on 2 and 3, row 1 is cleared, 2 stays and 3 stays unselected, which leaves only 2. This
// works only if the caller passes misses as well as hits, because a row that is not passed keeps
// its bit.
void CombineMask(TTag &Tag, qint64 ID, bool Hit, TSelMode Mode) {
  if (Hit && Mode != TSelMode::And)
    Tag.SetMask(ID, TTag::kMaskSelected);
  else if (!Hit && Mode != TSelMode::Or)
    Tag.RemMask(ID, TTag::kMaskSelected);
}

// A scope guard, so that early returns and exceptions reset the mode too. Its destructor reaches
// OnModeChanged through SetMode, and an exception leaving a destructor ends the program, so that
// handler must not throw.
class TSelectionCommands::TPressEq {
public:
  explicit TPressEq(TSelectionCommands &C) : FC(C) {}
  ~TPressEq() { FC.SetMode(TSelMode::Eq); }
  // A copy would reset the mode a second time, at the end of its own scope.
  TPressEq(const TPressEq &) = delete;
  TPressEq &operator=(const TPressEq &) = delete;

private:
  TSelectionCommands &FC;
};

namespace {

bool Selected(const VGLayer *L, qint64 ID) { return L->Sem()->IsMask(ID, TTag::kMaskSelected); }

// A whole number typed by the user; the text's own message otherwise.
int WholeNumber(const QString &Text) {
  qint32 n = 0;
  // The message quotes the text as typed, untrimmed, although the blanks around it were ignored
  // for parsing.
  if (!TryStrToInt(Text.trimmed(), n))
    throw ERvError(QStringLiteral("'") + Text + QStringLiteral("' не является целым числом"));
  return n;
}

// The ids of the objects whose extent meets Area.
QSet<qint64> FoundIn(VGLayer &L, const TFExtent &Area) {
  // A set, because the caller looks up every row of a table in it; a list would be searched from
  // the start for each row. It stays empty when FindFirst finds nothing.
  QSet<qint64> found;
  std::unique_ptr<TSearch> s;
  if (L.FindFirst(Area, s, nullptr))
    for (int i = 0; i < s->Count(); ++i)
      found.insert(s->GetKey(i));
  return found;
}

} // namespace

TSelectionCommands::TSelectionCommands(TMapContext &Map, const TReportTabs &Tabs) : FMap(Map), FTabs(Tabs) {}

// The handler is told even when the mode does not change, so buttons that show the mode are
// refreshed on every call.
void TSelectionCommands::SetMode(TSelMode Mode) {
  FMode = Mode;
  if (OnModeChanged)
    OnModeChanged(Mode);
}

void TSelectionCommands::CombineSelection(VGLayer *Layer, qint64 ID, bool Hit) {
  CombineMask(*Layer->Sem(), ID, Hit, FMode);
}

// Null both when there is no current layer and when the current layer is not a vector layer;
// callers test for the one null.
VGLayer *TSelectionCommands::CurrentVector() const { return dynamic_cast<VGLayer *>(FMap.Render.CurrentLayer); }

VGLayer *TSelectionCommands::TreeLayer() const { return Hooks.TreeLayer ? Hooks.TreeLayer() : nullptr; }

// ---------------------------------------------------------------------------
// Selections by place

void TSelectionCommands::SelectNoneActionExecute() { FMap.Render.ClearSelection(); }

// A layer chosen in the tree takes precedence over the group. For that layer each row is passed as
// hit or miss, so And can drop objects outside the view; for a group only the hits are passed.
void TSelectionCommands::SelectOnScreenActionExecute() {
  TPressEq eq(*this);
  const TFExtent view = FMap.Render.GetViewPort();
  if (VGLayer *l = TreeLayer()) {
    const QSet<qint64> found = FoundIn(*l, view);
    // With nothing in view the selection stays as it was; only the mode is reset, by the guard.
    if (found.isEmpty())
      return;
    TMemTable &t = *l->Sem();
    for (int r = 0; r < t.Count(); ++r)
      CombineSelection(l, t.GetKey(r), found.contains(t.GetKey(r)));
    l->NeedToRepaint = true;
    return;
  }
  if (!Hooks.TreeGroup)
    return;
  for (VGLayer *l : Hooks.TreeGroup()) {
    for (const qint64 id : FoundIn(*l, view))
      CombineSelection(l, id, true);
    l->NeedToRepaint = true;
  }
}

void TSelectionCommands::SelectByAreaActionExecute() {
  TPressEq eq(*this);
  VGLayer *l = CurrentVector();
  VGLayer *areas = FMap.SelLayer;
  if (!l || !areas || areas->Sem()->Count() == 0)
    return;
  // Only the first row of the selection layer serves as the area; further objects drawn there are
  // not looked at.
  const auto area = areas->GetGeom(areas->Sem()->GetKey(0), true);
  if (!area)
    return;
  TMemTable &t = *l->Sem();
  for (int r = 0; r < t.Count(); ++r) {
    const auto g = l->GetGeom(t.GetKey(r), true);
    if (g && area->IsGeomInside(g.get()))
      CombineSelection(l, t.GetKey(r), true);
  }
  l->NeedToRepaint = true;
}

void TSelectionCommands::SelectBySelectedActionExecute() {
  TPressEq eq(*this);
  THideProgress hide;
  Progress().Show(QString(), QStringLiteral("Выделение"));
  // The areas are gathered from all visible layers before any row is marked. If both were done in
  // one pass, objects just selected could themselves become areas for later rows.
  std::vector<std::unique_ptr<TGeometry>> areas;
  for (int i = 0; i < FMap.Render.LayerCount(); ++i) {
    auto *v = dynamic_cast<VGLayer *>(FMap.Render.Record(i).Layer);
    if (!v || !v->Visible || !v->Sem() || v->Sem()->SelCount() == 0)
      continue;
    TMemTable &t = *v->Sem();
    for (int r = 0; r < t.Count(); ++r)
      if (Selected(v, t.GetKey(r)))
        if (auto g = v->GetGeom(t.GetKey(r), true))
          areas.push_back(std::move(g));
  }
  VGLayer *l = CurrentVector();
  if (areas.empty() || !l)
    return;
  TMemTable &t = *l->Sem();
  const int n = t.Count();
  for (int r = 0; r < n; ++r) {
    // The product is taken in 64 bits, since r * 100 would overflow an int from about 21 million
    // rows on. With n = 200, r = 50 gives 25. An empty table never enters the loop, so n is not
    // zero here.
    if (Progress().Percent(int(qint64(r) * 100 / n)) || Progress().IsCanceled())
      break;
    const auto g = l->GetGeom(t.GetKey(r), true);
    if (!g)
      continue;
    for (const auto &a : areas)
      if (a->IsGeomInside(g.get())) {
        CombineSelection(l, t.GetKey(r), true);
        // One enclosing area is enough; the others could not change the result.
        break;
      }
  }
  l->NeedToRepaint = true;
}

// The bit is set directly, so the mode is neither consulted nor reset, and marks already there
// stay.
void TSelectionCommands::SelectIntersectWithPipesActionExecute() {
  VGLayer *l = TreeLayer();
  VGLayer *pipes = FMap.Render.GetLayer(QStringLiteral("Model") + QChar(0x08) + QStringLiteral("Pipe"));
  if (!l || !pipes)
    return;
  TMemTable &t = *l->Sem();
  std::unique_ptr<TSearch> s;
  for (int r = 0; r < t.Count(); ++r) {
    const qint64 id = t.GetKey(r);
    const auto g = l->GetGeom(id, true);
    if (!g)
      continue;
    for (int k = 0; k < g->PointCnt(); ++k)
      if (!pipes->FindFirst(TFExtent::Create(g->GetPoint(k), 1), s, nullptr)) {
        t.SetMask(id, TTag::kMaskSelected);
        break;
      }
  }
  l->NeedToRepaint = true;
}

// ---------------------------------------------------------------------------
// Selections by links

int TSelectionCommands::SelectJunctionsByLinkCount(VGLayer *Layer, int LinkCount) {
  // The caller resets the mode; this method only applies it. A cancel leaves the rows handled so
  // far changed and returns the hits counted up to then.
  THideProgress hide;
  Progress().Show(QString(), QStringLiteral("Выделение концов"));
  TMemTable &t = *Layer->Sem();
  const int n = t.Count();
  int hits = 0;
  for (int r = 0; r < n; ++r) {
    if (Progress().Percent(int(qint64(r) * 100 / n)) || Progress().IsCanceled())
      break;
    const qint64 id = t.GetKey(r);
    // Without a list to fill, GetSlaveList is used only for its count of tied link ends.
    const bool hit = Layer->GetSlaveList(id, nullptr, nullptr) == LinkCount;
    // Counts rows that meet the rule, not rows that end up selected: with And, a hit that was not
    // selected before is counted but stays unselected.
    hits += hit;
    CombineSelection(Layer, id, hit);
  }
  Layer->NeedToRepaint = true;
  return hits;
}

void TSelectionCommands::SelectFinalJuncsActionExecute() {
  TPressEq eq(*this);
  VGLayer *junc = FMap.JuncLayer;
  if (!junc)
    return;
  QString text = QStringLiteral("1");
  if (!Prompt().AskText(QStringLiteral("Окно ввода"), QStringLiteral("Количество связей"), text))
    return;
  // WholeNumber throws before any row is touched, so a mistyped number leaves the selection alone
  // while the guard still resets the mode.
  const int hits = SelectJunctionsByLinkCount(junc, WholeNumber(text));
  if (Hooks.Log)
    Hooks.Log(QStringLiteral("Количество объектов: ") + QString::number(hits), nullptr);
}

void TSelectionCommands::SelectLinksFromJuncsActionExecute() {
  // Reset at the start instead of by a guard, since nothing below reads the mode: the links found
  // are marked directly.
  SetMode(TSelMode::Eq);
  VGLayer *junc = FMap.JuncLayer;
  if (!junc)
    return;
  // One list collects the links of all selected junctions. A link tied to two of them may come up
  // twice, which does no harm, as setting the bit again changes nothing.
  TIntList links;
  TMemTable &t = *junc->Sem();
  for (int r = 0; r < t.Count(); ++r)
    if (Selected(junc, t.GetKey(r)))
      junc->GetSlaveList(t.GetKey(r), &links, nullptr);
  for (int i = 0; i < links.Count(); ++i)
    if (auto *l = dynamic_cast<VGLayer *>(links.GetObj(i))) {
      l->Sem()->SetMask(links.GetKey(i), TTag::kMaskSelected);
      l->NeedToRepaint = true;
    }
}

void TSelectionCommands::SelectBypassExecute() {
  TPressEq eq(*this);
  VGLayer *junc = FMap.JuncLayer;
  if (!junc)
    return;
  TMemTable &t = *junc->Sem();
  const int col = t.ColID(QStringLiteral("IntDiam"));
  if (col <= 0)
    return;
  for (int r = 0; r < t.Count(); ++r) {
    const qint64 id = t.GetKey(r);
    qint32 diam = 0;
    // Text that does not parse counts as 0, so such a row is treated like one with no diameter and
    // is not a hit.
    if (!TryStrToInt(t.Get(col, id, -1).trimmed(), diam))
      diam = 0;
    if (junc->GetSlaveList(id, nullptr, nullptr) > 1 && diam != 0)
      CombineSelection(junc, id, true);
  }
  junc->NeedToRepaint = true;
}

void TSelectionCommands::SelectByTopoActionExecute() {
  TPressEq eq(*this);
  VGLayer *junc = FMap.JuncLayer;
  if (!junc)
    return;
  // The graph is built anew for each call, so the Remove calls below shape this one walk and leave
  // the model itself untouched.
  const std::unique_ptr<TOXU_Graph> g =
      BuildNetworkGraph(FMap.Render, GraphFlags::PipesBothWays | GraphFlags::LinksBothWays);
  const qint64 jh = qint64(junc->Handle()), start = junc->CurrentID;
  // A current junction that is not in the graph, or no current junction, ends the command before
  // any mark changes.
  if (g->GetPos(jh, start) < 0)
    return;
  // With some of the start's links selected, the walk leaves only along them.
  TIntList tied;
  junc->GetSlaveList(start, &tied, nullptr);
  bool anySelected = false;
  for (int i = 0; i < tied.Count(); ++i)
    if (auto *l = dynamic_cast<VGLayer *>(tied.GetObj(i)))
      anySelected |= Selected(l, tied.GetKey(i));
  if (anySelected)
    for (int i = 0; i < tied.Count(); ++i) {
      auto *l = dynamic_cast<VGLayer *>(tied.GetObj(i));
      const qint64 id = tied.GetKey(i);
      if (!l || Selected(l, id))
        continue;
      // Finds the end of the link opposite the start, whichever way the link was drawn. With start
      // 5, a link from 5 to 9 takes its last end, and a link from 9 to 5 takes its first; both
      // give 9. A missing opposite end is passed as 0, 0.
      const bool startIsFirst = l->MasterFLayer(id) == junc && l->MasterFID(id) == start;
      VGLayer *other = startIsFirst ? l->MasterLLayer(id) : l->MasterFLayer(id);
      const qint64 otherID = startIsFirst ? l->MasterLID(id) : l->MasterFID(id);
      g->Remove(jh, start, other ? qint64(other->Handle()) : 0, other ? otherID : 0);
    }
  g->Fill(jh, start, true);
  for (int p = 0; p < g->Count(); ++p) {
    qint64 id = 0;
    VGLayer *l = g->DecodeAs<VGLayer>(p, id);
    if (!l || l->Sem()->IndexOf(id) < 0)
      continue;
    // Res holds NaN for positions the walk did not reach. Those are passed as misses, so Eq and
    // And deselect them.
    CombineSelection(l, id, !std::isnan(g->Res[size_t(p)]));
    l->NeedToRepaint = true;
  }
}

// ---------------------------------------------------------------------------
// References, inversion and the small commands

void TSelectionCommands::SelectRefsActionExecute() {
  VGLayer *l = TreeLayer();
  if (!l)
    return;
  TMemTable &t = *l->Sem();
  const int col = t.ColID(QStringLiteral("Ref"));
  if (col <= 0)
    return;
  for (int r = 0; r < t.Count(); ++r) {
    VGLayer *target = nullptr;
    qint64 id = 0;
    // A reference may point to an object of another layer or to one that no longer exists. The row
    // check keeps the mask from being set for an id without an object.
    if (FMap.Render.DecodeObj(t.Get(col, t.GetKey(r), -1), target, id) && target && target->Sem()->IndexOf(id) >= 0) {
      target->Sem()->SetMask(id, TTag::kMaskSelected);
      target->NeedToRepaint = true;
    }
  }
}

void TSelectionCommands::InvertLayerSelectionActionExecute() {
  TPressEq eq(*this);
  VGLayer *l = CurrentVector();
  if (!l)
    return;
  TUndoStep step(QStringLiteral("Инвертировать выделение слоя"));
  TMemTable &t = *l->Sem();
  for (int r = t.Count() - 1; r >= 0; --r) {
    const qint64 id = t.GetKey(r);
    // Goes through the layer's own mask methods, not the id set as the other commands do, so that
    // the step above can record each change.
    if (Selected(l, id))
      l->RemMask(id, TTag::kMaskSelected);
    else
      l->AddMask(id, TTag::kMaskSelected);
  }
  l->NeedToRepaint = true;
}

void TSelectionCommands::SelectQueryActionExecute() {
  if (FMap.JuncLayer && Hooks.ShowQuery)
    Hooks.ShowQuery();
}

void TSelectionCommands::SetNewObjActionExecute() {
  if (FMap.NewObj)
    FMap.NewObj->Setup();
}

void TSelectionCommands::SetSelActionExecute() {
  if (FMap.SelLayer)
    FMap.SelLayer->Setup();
}

// ---------------------------------------------------------------------------
// Deleting the selected objects

void TSelectionCommands::EraseSelectedActionExecute() {
  if (VGLayer *l = CurrentVector())
    EraseSelectedObjects(l);
}

void TSelectionCommands::EraseSelectedObjects(VGLayer *Layer) {
  if (!Layer || Layer->Sem()->SelCount() == 0)
    return;
  TMemTable &t = *Layer->Sem();
  const QString question = QStringLiteral("Удалить объекты слоя ") + Layer->Caption + QStringLiteral(": ") +
                           QString::number(t.SelCount()) + QStringLiteral("?");
  if (Prompt().Ask(question, TButtons::YesNo) != TAnswer::Yes)
    return;

  // Everything set aside here comes back on every way out.
  struct TRestore {
    // The saved values are taken by the member initializers when the object is made. It must
    // therefore be created before the two handlers are set to null below, or it would put back
    // null.
    TSelectionCommands &C;
    VGLayer &L;
    VGLayer::TLayerEvent OnDel = L.OnDel;
    TMapContext::THandlerLayID ShowProp = C.FMap.ShowPropHandler;
    ~TRestore() {
      L.FastMode();
      L.OnDel = OnDel;
      C.FMap.ShowPropHandler = ShowProp;
      if (C.Hooks.RedrawTimer)
        C.Hooks.RedrawTimer(true);
      Progress().Hide();
    }
  };
  // Declared before restore and so destroyed after it: handlers and redraw are back before the
  // transaction object goes.
  TUndoTransaction step(QStringLiteral("Удаление выделенных объектов"));
  TRestore restore{*this, *Layer};
  if (Hooks.RedrawTimer)
    Hooks.RedrawTimer(false);
  // The layer's own after-deletion handler and the property tree run once
  // for the whole deletion, not once per object.
  Layer->OnDel = nullptr;
  FMap.ShowPropHandler = nullptr;
  Layer->FastMode();
  t.SetFastRemove(ProgramSettings->GetBool(QStringLiteral("FastRemove"), true));
  if (Hooks.ForceEditClose)
    Hooks.ForceEditClose();
  // Must run before the loop, while the current object still has its row and its mask bit to be
  // tested.
  if (Hooks.ShownLayer && Hooks.ShownLayer() == Layer && t.IndexOf(Layer->CurrentID) >= 0 &&
      Selected(Layer, Layer->CurrentID) && Hooks.ClearProperties)
    Hooks.ClearProperties();

  Progress().Show(QString(), QStringLiteral("Удаление"));
  TMapEdits edits(FMap);
  TStringList errors;
  const int rows = t.Count();
  for (int pos = rows - 1; pos >= 0; --pos) {
    // Erasing one object can take further rows of this table with it, so a position may lie past
    // the new end. If ten rows shrink to six after position 9, positions 8, 7 and 6 are skipped
    // and the loop goes on at 5.
    if (pos >= t.Count())
      continue;
    const qint64 id = t.GetKey(pos);
    if (!Selected(Layer, id))
      continue;
    // Uses the starting row count, so the scale holds while the table shrinks: of 200 rows,
    // position 199 gives 1 and position 0 gives 100. A cancel only leaves the loop; the repaint,
    // the handler and the error list still follow.
    if (Progress().Percent(100 - int(qint64(pos) * 100 / rows)) || Progress().IsCanceled())
      break;
    QString error;
    if (Layer->HaveGeom())
      error = edits.EraseLayerObject(Layer, id);
    else
      try {
        t.DelRow(id, -1, -1, true);
      } catch (const std::exception &e) {
        // The failure becomes text for the log, so one refused row does not stop the rest.
        error = FailureText(e);
      }
    if (!error.isEmpty())
      errors.AddObject(error + QLatin1Char('=') + QString::number(id), Layer);
  }
  Layer->NeedToRepaint = true;
  // Called from the saved copy, because Layer->OnDel stays null until restore is destroyed.
  if (restore.OnDel)
    restore.OnDel(Layer);
  if (errors.Count() > 0)
    FTabs.ShowLogTab(errors, QStringLiteral("Ошибки удаления"));
}
