// Map view: the frame, its set-up, the layer references, the redraw timer,
// the zoom buttons and the adapter from the image's events to the handlers.

#include "ui/map/MapFrame.h"

#include "core/Errors.h"
#include "core/SettingsStore.h"
#include "core/Prompt.h"
#include "core/StringList.h"
#include "core/AttributeTable.h"
#include "map/MapModel.h"
#include "map/MapContext.h"
#include "map/MapDrawing.h"
#include "map/MapEdits.h"
#include "map/MapNetworkEdits.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>

namespace {

// Runs a handler from an event: a failure is shown to the user, as the
// program's default handler would, and never crosses Qt's event delivery.
template <class F> void Shown(F &&Body) {
  try {
    Body();
  } catch (const std::exception &E) {
    Prompt().Message(TPromptKind::Error, FailureText(E));
  }
}

} // namespace

void TMapImage::paintEvent(QPaintEvent *) {
  QPainter p(this);
  // The bitmap is drawn unscaled from the corner, so a mouse position in the image is also a
  // position in the bitmap.
  if (!Bitmap.isNull())
    p.drawImage(0, 0, Bitmap);
}

// Makes the widgets and menus but no model: Render stays null until Init. The timer already runs
// by then, which is why GISTimerTimer, FrameResize and eventFilter test Render first.
TfrmMap::TfrmMap(IMapOwner *Owner, QWidget *Parent) : QWidget(Parent), FOwner(Owner) {
  setObjectName(QStringLiteral("Map"));
  resize(584, 368);
  Image = new TMapImage(this);
  Image->setObjectName(QStringLiteral("Image"));
  Image->setMouseTracking(true);
  Image->setGeometry(rect());
  Image->installEventFilter(this);
  // The buttons are made after Image and share its parent, so Qt stacks them above the map
  // picture.
  auto zoomButton = [this](const QString &Caption, int Top, void (TfrmMap::*Handler)()) {
    auto *b = new QToolButton(this);
    b->setText(Caption);
    b->setAutoRaise(true);
    b->setGeometry(3, Top, 23, 22);
    connect(b, &QToolButton::clicked, this, [this, Handler] { Shown([&] { (this->*Handler)(); }); });
    return b;
  };
  ZoomInButton = zoomButton(QStringLiteral("+"), 3, &TfrmMap::ZoomInButtonClick);
  ZoomOutButton = zoomButton(QStringLiteral("-"), 31, &TfrmMap::ZoomOutButtonClick);
  GISTimer = new QTimer(this);
  GISTimer->setInterval(30);
  connect(GISTimer, &QTimer::timeout, this, [this] { GISTimerTimer(); });
  GISTimer->start();
  BuildMenus();
}

TfrmMap::~TfrmMap() {
  // The timer stops first so that no redraw starts during the teardown. The drag brackets are
  // closed next, while the model they belong to still exists.
  GISTimer->stop();
  CloseDragBrackets(false);
  // The edits hold references into the model: they go first.
  Drawing.reset();
  Edits.reset();
  NetworkEdits.reset();
  Map.reset();
  Render.reset();
  ExtImageClick = nullptr;
  ObjList.reset();
}

void TfrmMap::BuildMenus() {
  PopupMenu = new QMenu(this);
  PopupObj = new QMenu(this);
  // Adds a named action. A null Handler leaves it unconnected, which chgItem uses to make its own
  // connection.
  auto item = [this](QMenu *Menu, const char *Name, const QString &Caption, void (TfrmMap::*Handler)()) {
    QAction *a = Menu->addAction(Caption);
    a->setObjectName(QLatin1String(Name));
    if (Handler)
      connect(a, &QAction::triggered, this, [this, Handler] { Shown([&] { (this->*Handler)(); }); });
    return a;
  };
  QMenu *chg = new QMenu(QStringLiteral("Изменить тип объекта"), PopupMenu);
  miChgType = PopupMenu->addMenu(chg);
  miChgType->setObjectName(QStringLiteral("miChgType"));
  auto chgItem = [&](const char *Name, const QString &Caption) {
    QAction *a = item(chg, Name, Caption, nullptr);
    // The action passes itself along, because miChgTypeClick serves all the conversions and tells
    // them apart by the action's address.
    connect(a, &QAction::triggered, this, [this, a] { Shown([&] { miChgTypeClick(a); }); });
    return a;
  };
  miChg2Resr = chgItem("miChg2Resr", QStringLiteral("Преобразовать в Источник"));
  miChg2Tank = chgItem("miChg2Tank", QStringLiteral("Преобразовать в Резервуар"));
  miChg2Outf = chgItem("miChg2Outf", QStringLiteral("Преобразовать в Выпуск"));
  miChg2Shnt = chgItem("miChg2Shnt", QStringLiteral("Преобразовать в Шунт"));
  miChg2Pump = chgItem("miChg2Pump", QStringLiteral("Преобразовать в Насос"));
  miChg2Valv = chgItem("miChg2Valv", QStringLiteral("Преобразовать в Клапан"));
  miChg2HChg = chgItem("miChg2HChg", QStringLiteral("Преобразовать в Теплообменник"));
  miChg2ThSt = chgItem("miChg2ThSt", QStringLiteral("Преобразовать в Термостат"));
  miChg2Junc = chgItem("miChg2Junc", QStringLiteral("Преобразовать в Узел"));
  miChg2Pipe = chgItem("miChg2Pipe", QStringLiteral("Преобразовать в Трубу"));
  LinkedObjectsMenu = new QMenu(QStringLiteral("Связанные объекты"), PopupMenu);
  LinkedObjectsItem = PopupMenu->addMenu(LinkedObjectsMenu);
  LinkedObjectsItem->setObjectName(QStringLiteral("LinkedObjectsMenu"));
  ConnectIntoItem = item(PopupMenu, "ConnectIntoItem", QStringLiteral("Соединить врезкой"), &TfrmMap::ConnectIntoItemClick);
  miInsertVert = item(PopupMenu, "miInsertVert", QStringLiteral("Добавить перегиб"), &TfrmMap::miInsertVertClick);
  miRemoveVert = item(PopupMenu, "miRemoveVert", QStringLiteral("Убрать перегиб"), &TfrmMap::miRemoveVertClick);
  miDividePipe = item(PopupMenu, "miDividePipe", QStringLiteral("Разделить звено"), &TfrmMap::miDividePipeClick);
  miSelectTopology =
      item(PopupMenu, "miSelectTopology", QStringLiteral("Выделить по топологии"), &TfrmMap::miSelectTopologyClick);
  miReverse = item(PopupMenu, "miReverse", QStringLiteral("Перевернуть объект"), &TfrmMap::miReverseClick);
  miEraseObj = item(PopupMenu, "miEraseObj", QStringLiteral("Удалить объект"), &TfrmMap::miEraseObjClick);
  CoordListItem = item(PopupMenu, "CoordListItem", QStringLiteral("Список координат"), &TfrmMap::CoordListItemClick);
}

// Builds the model from the bottom up: Map refers to Render, the edit objects refer to Map, and
// Drawing also refers to NetworkEdits. The destructor releases them in the opposite sense, so a
// new member has to be placed in both sequences.
void TfrmMap::Init() {
  ExtImageClick = nullptr;
  ObjList.reset();
  // A side of zero would give a null QImage with nothing to draw on, so each side is at least 1:
  // an image of 0 by 300 gets a bitmap of 1 by 300.
  Image->Bitmap = QImage(Image->size().expandedTo(QSize(1, 1)), QImage::Format_ARGB32);
  Image->Bitmap.fill(Qt::white);
  Render = std::make_unique<TAlphaRender>();
  Render->InvertY = true;
  if (const QScreen *s = screen())
    Render->PixelsPerInch = s->logicalDotsPerInch();
  // Only schedules a repaint; the picture reaches the screen later through TMapImage::paintEvent.
  Render->OnTargetChanged = [this] { Image->update(); };
  Render->SetTarget(&Image->Bitmap);
  Render->FullExtent();
  Map = std::make_unique<TMapContext>(*Render);
  Map->FillDefaults = [this](VGLayer *L, qint64 ID) { FOwner->FillDefaults(L, ID); };
  Map->ShowPropHandler = [this](VGLayer *L, qint64 ID) { return FOwner->ShowObjectProperties(L, ID); };
  Map->LogHandler = [this](const QString &Msg) { FOwner->LogMessage(Msg, nullptr); };
  Render->LogHandler = Map->LogHandler;
  NetworkEdits = std::make_unique<TMapNetworkEdits>(*Map);
  Edits = std::make_unique<TMapEdits>(*Map);
  Drawing = std::make_unique<TMapDrawing>(*Map, *NetworkEdits);
  // The layer references start out empty and stay so until FillRefs binds them to a loaded model.
  ClearRefs();
  PanMode = false;
  MoveVertex = -1;
  MoveLayer = nullptr;
}

void TfrmMap::ClearRefs() {
  if (Map)
    Map->ClearRefs();
  // A drag cannot outlive the layers it works on.
  MoveLayer = nullptr;
  MoveVertex = -1;
}

void TfrmMap::FillRefs() { Map->FillRefs(); }

void TfrmMap::AddImageClickHandler(const THandlerLayID &H) {
  // There is one slot: a handler still waiting for its pick is replaced without being called.
  ExtImageClick = H;
  SetImageCursor(mcTarget);
}

void TfrmMap::SetImageCursor(int Index) { Image->setCursor(FOwner->MapCursor(Index)); }

bool TfrmMap::ToolDown(TMapTool Tool) const { return FOwner->DownTool() == Tool; }

double TfrmMap::MaxDist() const { return Map->MaxDist(); }

// Reads the pointer where it is now, not where an event saw it. The result can lie outside the
// image and have negative coordinates.
QPoint TfrmMap::CursorPixel() const { return Image->mapFromGlobal(QCursor::pos()); }

// The result is null unless the search finds a layer, so callers test it before they use ID.
VGLayerBase *TfrmMap::HitAt(const QPoint &Pixel, qint64 &ID, const QString &Mask) {
  VGLayerBase *l = nullptr;
  Render->GetNearestVisLayer(Pixel, l, ID, MaxDist(), Mask);
  return l;
}

// ---------------------------------------------------------------- redraw

void TfrmMap::GISTimerTimer() {
  // A tick does nothing before Init, during a drawing that is already running, or when it fires
  // inside an earlier tick that has not returned.
  if (!Render || Render->InDraw() || FInTick)
    return;
  FInTick = true;
  try {
    Render->Generate();
  } catch (const std::exception &E) {
    // The failure goes to the log and not to a message box, since a redraw that keeps failing
    // would otherwise raise a new box on tick after tick.
    FOwner->LogMessage(FailureText(E), nullptr);
  }
  // Reached after a failure too, because the exception is caught above; left set, the flag would
  // stop all later timer redraws.
  FInTick = false;
}

void TfrmMap::resizeEvent(QResizeEvent *Event) {
  QWidget::resizeEvent(Event);
  // The image must take its new size before FrameResize, which compares that size with the
  // bitmap's.
  Image->setGeometry(rect());
  FrameResize();
}

void TfrmMap::FrameResize() {
  if (!Render)
    return;
  // The bitmap follows the image even while hidden, so that pixels and map
  // points agree before the first redraw; only a visible frame redraws.
  if (Image->Bitmap.size() != Image->size() && !Image->size().isEmpty()) {
    Image->Bitmap = QImage(Image->size(), QImage::Format_ARGB32);
    Image->Bitmap.fill(Qt::white);
    // The bitmap's address is unchanged but its pixels and size are new, so Render has to be given
    // the target again.
    Render->SetTarget(&Image->Bitmap);
  }
  if (isVisible())
    Shown([&] { Render->Generate(); });
}

// Calls no Generate itself, unlike WheelZoom; the timer's next tick does that, about 30 ms later
// at most when the thread is idle.
void TfrmMap::ZoomInButtonClick() { Render->SetScale(Render->Scale() * 2); }

void TfrmMap::ZoomOutButtonClick() { Render->SetScale(Render->Scale() / 2); }

// ---------------------------------------------------------------- events

bool TfrmMap::eventFilter(QObject *Watched, QEvent *Event) {
  // Turns the image's events into handler calls. Press, release, double click, move, wheel and
  // context menu events are consumed by returning true, so TMapImage itself does not get them.
  // Before Init everything passes through untouched.
  if (Watched != Image || !Render)
    return QWidget::eventFilter(Watched, Event);
  switch (Event->type()) {
  case QEvent::MouseButtonPress: {
    auto *e = static_cast<QMouseEvent *>(Event);
    // Panning is armed before the dispatch, so PanMode and PanFrom are already set when
    // ImageMouseDown runs.
    ArmPanning(e);
    DispatchPress(e);
    // Tells DispatchDoubleClick whether the second press was delivered. For press, release, double
    // click the flag is false and ImageMouseDown is still owed; for press, release, press, double
    // click it is true and the call is left out. Moves in between do not touch it.
    FLastWasPress = true;
    return true;
  }
  case QEvent::MouseButtonRelease:
    DispatchRelease(static_cast<QMouseEvent *>(Event));
    FLastWasPress = false;
    return true;
  case QEvent::MouseButtonDblClick:
    DispatchDoubleClick(static_cast<QMouseEvent *>(Event));
    FLastWasPress = false;
    return true;
  case QEvent::MouseMove: {
    auto *e = static_cast<QMouseEvent *>(Event);
    FKeys = e->modifiers();
    const QPoint p = e->position().toPoint();
    Shown([&] { ImageMouseMove(e->buttons(), p.x(), p.y()); });
    return true;
  }
  case QEvent::Enter:
  case QEvent::Leave:
    ImageMouseNoPan();
    // False lets the image process entering and leaving as well.
    return false;
  case QEvent::Wheel:
    Shown([&] { WheelZoom(static_cast<QWheelEvent *>(Event)); });
    return true;
  case QEvent::ContextMenu:
    ShowContextMenu(static_cast<QContextMenuEvent *>(Event)->globalPos());
    return true;
  default:
    return QWidget::eventFilter(Watched, Event);
  }
}

void TfrmMap::DispatchPress(QMouseEvent *E) {
  FKeys = E->modifiers();
  // A new press starts a new click, even if the release that should have ended a double click
  // never came.
  FAfterDblClick = false;
  const QPoint p = E->position().toPoint();
  Shown([&] { ImageMouseDown(E->button(), p.x(), p.y()); });
}

void TfrmMap::DispatchRelease(QMouseEvent *E) {
  FKeys = E->modifiers();
  const QPoint p = E->position().toPoint();
  // The click comes first; the release of a double click is no click.
  if (!FAfterDblClick && E->button() == Qt::LeftButton && Image->rect().contains(p))
    Shown([&] { ImageClick(); });
  FAfterDblClick = false;
  // Runs for any button and also outside the image, where ImageClick is left out, so that an
  // action begun by a press still gets its end.
  Shown([&] { ImageMouseUp(E->button(), p.x(), p.y()); });
}

void TfrmMap::DispatchDoubleClick(QMouseEvent *E) {
  FKeys = E->modifiers();
  const QPoint p = E->position().toPoint();
  // Other buttons get no ImageDblClick, but their second press is still passed on below when the
  // platform did not send it.
  if (E->button() == Qt::LeftButton)
    Shown([&] { ImageDblClick(); });
  // Some platforms deliver the second press before the double click; the
  // handlers must see that press only once.
  if (!FLastWasPress)
    Shown([&] { ImageMouseDown(E->button(), p.x(), p.y()); });
  FAfterDblClick = true;
}

// Reads both settings at the press, so a change applies from the next one; each counts as on when
// it is not stored. A press that does not qualify leaves PanMode as it was.
void TfrmMap::ArmPanning(QMouseEvent *E) {
  const bool left = E->button() == Qt::LeftButton && ProgramSettings->GetBool(QStringLiteral("cbLeftMoves"), true);
  const bool middle =
      E->button() == Qt::MiddleButton && ProgramSettings->GetBool(QStringLiteral("cbMiddleMoves"), true);
  if (!left && !middle)
    return;
  PanMode = true;
  PanFrom = E->position().toPoint();
}

void TfrmMap::WheelZoom(QWheelEvent *E) {
  const int delta = E->angleDelta().y();
  // A purely horizontal wheel movement has no vertical part and must not zoom.
  if (delta == 0)
    return;
  // The setting is a percentage: 20 gives a step of 1.2. The opposite direction uses 1 / 1.2,
  // about 0.83, so a step in and a step out cancel each other.
  const double step = 1 + ProgramSettings->GetInt(QStringLiteral("seZoomSpeed"), 20) / 100.0;
  const bool inverse = ProgramSettings->GetBool(QStringLiteral("cbInverseZoom"), false);
  // Only the sign of delta counts, not its size. With delta 120 the factor is step; with
  // cbInverseZoom on, both sides of the comparison are true and the factor becomes 1 / step.
  Render->ZoomTo((delta > 0) != inverse ? step : 1 / step);
  Render->Generate();
}

void TfrmMap::ShowContextMenu(const QPoint &GlobalPos) {
  // Whatever is being drawn is abandoned and the pick tool taken, as the
  // owner's menu handler does before the menu is built.
  Shown([&] {
    // The owner's handler replaces all the steps below, so it has to call PopupMenuPopup itself or
    // the items keep their earlier visibility. The return leaves just the lambda; the menu is
    // still opened further down.
    if (OnPopupMenu) {
      OnPopupMenu();
      return;
    }
    AbandonDrawing();
    FOwner->PressPickTool();
    SetImageCursor(mcPick);
    PopupMenuPopup();
  });
  // Where no item applies, no menu opens. The two submenus count through their own actions in
  // PopupMenu.
  bool any = false;
  for (QAction *a : PopupMenu->actions())
    any = any || a->isVisible();
  if (any)
    PopupMenu->popup(GlobalPos);
}
