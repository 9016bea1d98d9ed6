// Map view: the mouse handlers with the pick and move tools (picking, the
// Ctrl-pick list, selection toggles, the hover hint, panning, legend and
// vertex drags, moving the selection), and their hand-over to the drawing
// tools.

#include "ui/map/MapFrame.h"

#include "core/Numbers.h"
#include "core/StringList.h"
#include "core/AttributeTable.h"
#include "core/UndoHistory.h"
#include "geo/LegendLayer.h"
#include "map/MapModel.h"
#include "map/MapContext.h"
#include "map/MapDrawing.h"

#include <QCursor>
#include <QMenu>
#include <QToolTip>

#include <cmath>

namespace {

// Names the undo step of a vertex drag; GroupMoveCaption names that of the group move.
// StartVertexDrag opens the first, MoveSelection the second, and CloseDragBrackets ends both.
const QString MoveCaption = QStringLiteral("перемещение");
const QString GroupMoveCaption = QStringLiteral("Перемещение выделенной группы");

// Passed to HitAt by the plain click and the hover hint. The press, the double click and the pipe
// tool call HitAt without it, which is how the first two can also take a legend.
QString ModelMask() { return QStringLiteral("Model") + QChar(0x08); }

// "Name (ID=id)" when the table has a column "Name", else "ID=id".
QString ObjectText(VGLayer *L, qint64 ID) {
  // Column numbers start at 1, so the test is for greater than 0.
  const QString id = QString::number(ID);
  const int col = L->Sem()->ColID(QStringLiteral("Name"));
  return col > 0 ? L->Sem()->Get(col, ID, -1) + QStringLiteral(" (ID=") + id + QLatin1Char(')')
                 : QStringLiteral("ID=") + id;
}

} // namespace

// ---------------------------------------------------------------- press

void TfrmMap::ImageMouseDown(Qt::MouseButton Button, int X, int Y) {
  if (Button != Qt::LeftButton)
    return;
  // Comes before the tool is asked, so a left press moves the focus whichever tool is down.
  FOwner->FocusCenter();
  if (ToolDown(TMapTool::Move)) {
    // The group move measures from the press even when left-button panning
    // is off and nobody else stored the place.
    PanFrom = QPoint(X, Y);
    return;
  }
  if (!ToolDown(TMapTool::Mouse))
    return;
  qint64 id = 0;
  VGLayerBase *hit = HitAt(CursorPixel(), id);
  if (!hit)
    return;
  // A legend is dragged straight from the press, while an object's vertex needs a double click
  // first. MoveVertex is set to 0 only to pass the MoveVertex >= 0 test in ImageMouseMove;
  // DragStep does not use it for a legend.
  if (auto *legend = dynamic_cast<TVGLegend *>(hit)) {
    MoveLayer = legend;
    MoveID = id;
    MoveVertex = 0;
    PanFrom = QPoint(X, Y);
    return;
  }
  // Without Shift a press on an object changes nothing here; the pick itself is done by
  // ImageClick.
  auto *l = dynamic_cast<VGLayer *>(hit);
  if (l && (FKeys & Qt::ShiftModifier))
    ToggleSelection(l, id);
}

// Each branch holds its own transaction, so selecting and deselecting are separate undo steps with
// their own captions. The transaction ends with the branch, before the repaint flag is set.
void TfrmMap::ToggleSelection(VGLayer *L, qint64 ID) {
  if (L->Sem()->IsMask(ID, TTag::kMaskSelected)) {
    TUndoTransaction t(QStringLiteral("Снятие выделения объекта"));
    L->RemMask(ID, TTag::kMaskSelected);
  } else {
    TUndoTransaction t(QStringLiteral("Выделение объекта"));
    L->AddMask(ID, TTag::kMaskSelected);
  }
  L->NeedToRepaint = true;
}

// ---------------------------------------------------------------- click

void TfrmMap::ImageClick() {
  // A click ends any drag begun by the press, so the next mouse move with the pick tool shows a
  // hint instead of dragging.
  MoveLayer = nullptr;
  Moved = 0;
  const QPoint pixel = CursorPixel();
  const TMapTool tool = FOwner->DownTool();
  if (tool == TMapTool::Mouse)
    PickClick(pixel);
  else
    ToolClick(tool, pixel);
}

void TfrmMap::PickClick(const QPoint &Pixel) {
  VGLayerBase *hit = nullptr;
  qint64 id = 0;
  // With Ctrl, everything near the pixel is collected. Exactly one find goes on like a plain pick;
  // several open the menu, and none returns quietly, leaving Map->CurObj as it was. ObjList is a
  // member because the menu's actions read it later.
  if (FKeys & Qt::ControlModifier) {
    ObjList = Render->GetNearestVisList(Pixel, MaxDist());
    if (ObjList->Count() != 1) {
      ShowObjList();
      return;
    }
    hit = dynamic_cast<VGLayerBase *>(ObjList->GetObject(0));
    id = ObjList->Get(0).toLongLong();
  } else {
    hit = HitAt(Pixel, id, ModelMask());
  }
  // A plain click on empty space clears the current object, if there is one.
  if (!hit) {
    if (Map->CurObj)
      Map->CurObj->Clear(1);
    return;
  }
  auto *l = dynamic_cast<VGLayer *>(hit);
  if (!l)
    return;
  // A pending one-shot handler takes the pick instead of the property tree. It survives clicks
  // that hit nothing, since those return earlier.
  if (ExtImageClick) {
    // One-shot: cleared before the call, so that the handler may set another.
    const THandlerLayID h = std::move(ExtImageClick);
    ExtImageClick = nullptr;
    SetImageCursor(mcPick);
    h(l, id);
    return;
  }
  FOwner->ShowObjectProperties(l, id);
}

void TfrmMap::ShowObjList() {
  if (!ObjList || ObjList->Count() == 0)
    return;
  // popup() returns at once, so the choice arrives later through ObjItemClick.
  PopupObj->clear();
  for (int i = 0; i < ObjList->Count(); ++i) {
    auto *l = dynamic_cast<VGLayer *>(ObjList->GetObject(i));
    if (!l)
      continue;
    const QString caption = QStringLiteral("Слой: ") + l->Caption + QStringLiteral(", объект: ") +
                            ObjectText(l, ObjList->Get(i).toLongLong());
    QAction *a = PopupObj->addAction(caption);
    // The tag is the index in ObjList, not the place in the menu, because entries that are not a
    // VGLayer are skipped. With a skipped entry 0, the first menu line carries 1.
    a->setData(i);
    connect(a, &QAction::triggered, this, [this, i] { ObjItemClick(i); });
  }
  PopupObj->popup(QCursor::pos());
}

void TfrmMap::ObjItemClick(int Tag) {
  // The list may have been replaced by another Ctrl-click since the menu was built, so the index
  // is checked again.
  if (!ObjList || Tag < 0 || Tag >= ObjList->Count())
    return;
  FOwner->ShowObjectProperties(dynamic_cast<VGLayer *>(ObjList->GetObject(Tag)), ObjList->Get(Tag).toLongLong());
}

// ---------------------------------------------------------------- move

void TfrmMap::ImageMouseMove(Qt::MouseButtons Buttons, int X, int Y) {
  const TMapTool tool = FOwner->DownTool();
  // Panning stands back while something is dragged or the group move tool is down, because all
  // three measure from PanFrom and would use up each other's distance.
  if (!MoveLayer && PanMode && tool != TMapTool::Move) {
    Render->Pan(PanFrom.x() - X, PanFrom.y() - Y);
    PanFrom = QPoint(X, Y);
    Render->Generate();
  }
  const QPoint pixel = CursorPixel();
  // Computed after the pan, so the drawing tools and OnPointerMoved get the place under the cursor
  // in the shifted view.
  const TFPoint p = Render->ClientToGIS(pixel);
  switch (tool) {
  case TMapTool::Mouse:
    if (MoveLayer && MoveVertex >= 0)
      DragStep(X, Y);
    else
      ShowHint(pixel);
    break;
  case TMapTool::Select:
  case TMapTool::NewPipe:
  case TMapTool::AddObj:
    Drawing->MoveTo(p);
    break;
  case TMapTool::Move:
    if (Buttons & Qt::LeftButton)
      MoveSelection(X, Y);
    break;
  default:
    break;
  }
  if (OnPointerMoved)
    OnPointerMoved(p);
}

void TfrmMap::DragStep(int X, int Y) {
  // PanFrom is left alone on the arming move, so a legend loses no distance: pressed at x = 100
  // with moves to 102 and 105, it stays put at first and then shifts by 5.
  ++Moved;
  if (Moved < 2)
    return; // the first move of a drag only arms it
  if (auto *legend = dynamic_cast<TVGLegend *>(MoveLayer)) {
    legend->Move(X - PanFrom.x(), Y - PanFrom.y());
    PanFrom = QPoint(X, Y);
    legend->NeedToRepaint = true;
    return;
  }
  auto *l = dynamic_cast<VGLayer *>(MoveLayer);
  // The geometry is read anew at each step, and the drag stops quietly if the object has none or
  // has too few points for MoveVertex.
  const std::unique_ptr<TGeometry> g = l ? l->GetGeom(MoveID, true) : nullptr;
  if (!g || MoveVertex >= g->PointCnt())
    return;
  TFPoint p = Render->ClientToGIS(CursorPixel());
  // An unmoved vertex is not written, so no needless change enters the open undo step.
  if (g->GetPoint(MoveVertex) == p)
    return;
  if (FKeys & Qt::ControlModifier) {
    // Whole map units, halves to the even one (the default rounding mode).
    p.X = std::nearbyint(p.X);
    p.Y = std::nearbyint(p.Y);
  }
  g->SetPoint(MoveVertex, p);
  l->SetGeom(MoveID, *g);
}

void TfrmMap::ShowHint(const QPoint &Pixel) {
  qint64 id = 0;
  auto *l = dynamic_cast<VGLayer *>(HitAt(Pixel, id, ModelMask()));
  if (!l)
    return;
  // The hint shows the column the layer is coloured by, as "caption = value"; a layer without such
  // a column gives no hint.
  const int col = l->Sem()->ColID(l->ColorField);
  if (col <= 0)
    return;
  const QString text = l->Sem()->ColCapt(col) + QStringLiteral(" = ") + l->Sem()->Get(col, id, -1);
  Image->setToolTip(text);
  QToolTip::showText(QCursor::pos(), text, Image);
}

void TfrmMap::MoveSelection(int X, int Y) {
  ++Moved;
  // The first move event only opens the undo step. Later ones shift the selection by the distance
  // since the previous event, so the whole drag is undone as one step.
  if (!FGroupStep.IsOpen()) {
    FGroupStep.Open(GroupMoveCaption);
  } else {
    // Pixels are divided by the scale to get map units. With PanFrom.x() = 100, X = 110 and a
    // factor of 2, dx is -5, and subtracting it moves each vertex by +5.
    const double dx = (PanFrom.x() - X) / Render->GetMultX();
    const double dy = (PanFrom.y() - Y) / Render->GetMultY();
    const std::unique_ptr<TStringList> layers = Render->GetLayerList();
    for (int i = 0; i < layers->Count(); ++i) {
      auto *l = dynamic_cast<VGLayer *>(layers->GetObject(i));
      // Layers with nothing selected are passed over before their rows are walked.
      if (!l || l->Sem()->SelCount() == 0)
        continue;
      l->FastMode();
      TMemTable *sem = l->Sem();
      for (int r = 0; r < sem->Count(); ++r) {
        const qint64 id = sem->GetKey(r);
        if (!sem->IsMask(id, TTag::kMaskSelected))
          continue;
        const std::unique_ptr<TGeometry> g = l->GetGeom(id, true);
        if (!g)
          continue;
        for (int k = 0; k < g->PointCnt(); ++k) {
          const TFPoint q = g->GetPoint(k);
          g->SetPoint(k, TFPoint{q.X - dx, q.Y - dy});
        }
        l->SetGeom(id, *g);
      }
      l->NeedToRepaint = true;
    }
  }
  // Must follow the shift, which needs the old place; without it each event would add the whole
  // distance again.
  PanFrom = QPoint(X, Y);
}

// ---------------------------------------------------------------- release

void TfrmMap::ImageMouseUp(Qt::MouseButton, int, int) {
  // Runs first because it still needs MoveLayer, MoveID and MoveVertex, which are reset below. A
  // dragged legend is no VGLayer and so shows no properties.
  CloseDragBrackets(true);
  if (auto *l = dynamic_cast<VGLayer *>(MoveLayer))
    FOwner->ShowObjectProperties(l, MoveID);
  MoveLayer = nullptr;
  Moved = 0;
  MoveVertex = -1;
  PanMode = false;
}

// Ends whatever drag is open and does nothing harmful when none is: the group step is closed each
// time, the rest runs only while FMoveStep is open. With WriteJournal false the steps are closed
// but no journal line is added.
void TfrmMap::CloseDragBrackets(bool WriteJournal) {
  FGroupStep.Close();
  if (!FMoveStep.IsOpen())
    return;
  // A double click that took no vertex (or a drag that moved nothing)
  // leaves no empty step behind.
  FMoveStep.CloseOrDrop();
  // Pairs with Suspend in StartVertexDrag and comes before AddCmnd, so the closing line is written
  // with the pause lifted.
  FDragPause.Resume();
  auto *l = dynamic_cast<VGLayer *>(MoveLayer);
  if (!WriteJournal || MoveVertex < 0 || !l)
    return;
  // The drag's steps stayed out of the journal: one line records where the
  // object ended.
  if (const std::unique_ptr<TGeometry> g = l->GetGeom(MoveID, true))
    History->AddCmnd(l, QStringLiteral("SetGeom\t") + IntToHex16(MoveID) + QLatin1Char('\t') +
                            QString::fromLatin1(g->ExportToStr()));
}

void TfrmMap::ImageMouseNoPan() { PanMode = false; }

// ---------------------------------------------------------------- double click

void TfrmMap::ImageDblClick() {
  const TMapTool tool = FOwner->DownTool();
  const QPoint pixel = CursorPixel();
  if (tool != TMapTool::Mouse) {
    ToolDblClick(tool, pixel);
    return;
  }
  // Drops what the press may have set; StartVertexDrag sets it again if a vertex drag begins.
  MoveLayer = nullptr;
  if (!Map->NewObj || !Map->SelLayer)
    return;
  StartVertexDrag(pixel);
}

void TfrmMap::StartVertexDrag(const QPoint &Pixel) {
  qint64 id = 0;
  VGLayerBase *hit = HitAt(Pixel, id);
  if (!hit)
    return;
  if (auto *legend = dynamic_cast<TVGLegend *>(hit)) {
    legend->SetupExt(Render.get());
    return;
  }
  auto *l = dynamic_cast<VGLayer *>(hit);
  // An open step means a drag is already running; a second start would suspend the pause twice
  // against a single Resume.
  if (!l || FMoveStep.IsOpen())
    return;
  MoveLayer = l;
  MoveID = id;
  const std::unique_ptr<TGeometry> g = l->GetGeom(id, true);
  // MoveVertex is -1 when no vertex is within MaxDist(). The step is still opened, but
  // ImageMouseMove then drags nothing.
  MoveVertex = g ? g->NearestVertex(Render->ClientToGIS(Pixel), MaxDist()) : -1;
  // Tied ends move only with their node.
  if (g && g->PointCnt() > 1) {
    if (MoveVertex == 0 && l->MasterFLayer(id))
      MoveVertex = -1;
    if (MoveVertex == g->PointCnt() - 1 && l->MasterLLayer(id))
      MoveVertex = -1;
  }
  FDragPause.Suspend();
  FMoveStep.Open(MoveCaption);
  // Removes the geometry of the current object's first row, so that it does not stay at the old
  // place during the drag.
  if (VGLayer *cur = Map->CurObj) {
    if (cur->Sem()->Count() > 0)
      cur->DelGeom(cur->Sem()->GetKey(0));
    cur->NeedToRepaint = true;
  }
}

// ---------------------------------------------------------------- drawing tools

void TfrmMap::ToolClick(TMapTool Tool, const QPoint &Pixel) {
  const TFPoint p = Render->ClientToPos(Pixel);
  switch (Tool) {
  case TMapTool::Select:
    Drawing->ClickArea(p, FKeys & Qt::ShiftModifier);
    break;
  case TMapTool::NewPipe: {
    // Over empty space hit is null, and the pipe gets a free point. The first click begins the
    // pipe and later ones extend it.
    qint64 id = 0;
    auto *hit = dynamic_cast<VGLayer *>(HitAt(Pixel, id));
    if (Drawing->PipeInProgress())
      Drawing->ClickPipe(p, hit, id);
    else
      Drawing->BeginPipe(p, hit, id);
    break;
  }
  case TMapTool::AddObj:
    Drawing->ClickBackObj(p); // shows its own refusal
    break;
  default: {
    // Tools that place a single point differ only in layer and caption. A tool not in the table,
    // such as Move, matches nothing, and a null layer is skipped.
    const struct {
      TMapTool Tool;
      VGLayer *Layer;
      const char *Caption;
    } points[] = {{TMapTool::Label, Map->LablLayer, "Создание метки"},
                  {TMapTool::AddDev, Map->DevLayer, "Добавление устройства"},
                  {TMapTool::AddCal, Map->CalLayer, "Добавление калибровки"},
                  {TMapTool::AddCalGrid, Map->CalGridLayer, "Добавление табло калибровки"},
                  {TMapTool::AddDevGrid, Map->DevGridLayer, "Добавление табло датчиков"}};
    for (const auto &t : points)
      if (t.Tool == Tool && t.Layer && Drawing->PlacePoint(t.Layer, QString::fromUtf8(t.Caption), p) >= 0) {
        // Only a placed point (a result of 0 or more) switches back to picking; after a refusal
        // the tool stays down for another try.
        FOwner->PressPickTool();
        SetImageCursor(mcPick);
      }
    break;
  }
  }
}

void TfrmMap::ToolDblClick(TMapTool Tool, const QPoint &Pixel) {
  switch (Tool) {
  case TMapTool::Select:
    Drawing->FinishArea();
    break;
  case TMapTool::NewPipe:
    // A double click with no pipe begun is ignored.
    if (Drawing->PipeInProgress()) {
      qint64 id = 0;
      auto *hit = dynamic_cast<VGLayer *>(HitAt(Pixel, id));
      Drawing->FinishPipe(Render->ClientToPos(Pixel), hit, id);
    }
    break;
  case TMapTool::AddObj:
    Drawing->FinishBackObj();
    break;
  default:
    break;
  }
}

void TfrmMap::AbandonDrawing() {
  // The pending pick handler is dropped even when there is no Drawing yet.
  ExtImageClick = nullptr;
  if (Drawing)
    Drawing->Abandon();
}
