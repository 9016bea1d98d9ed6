#pragma once
// TfrmMap: the map view. It owns the project's map model (Render), shows its
// composed picture in Image, redraws it every 30 ms, and turns the user's
// mouse actions on the image into picks, selections, drags, new objects and
// the edits of its context menu.
//
// The owner (IMapOwner) is asked at every mouse event which tool is down, and
// called back for properties, defaults and the log. It calls Init once, then
// ClearRefs before the model reads a project and FillRefs after a load without
// error; until FillRefs every tool finds its layers null and does nothing.
//
// Event order. The handlers rely on this order, which the image's event
// filter gives them whatever the platform sends: a press calls ImageMouseDown;
// a release inside the image calls ImageClick, then ImageMouseUp; a double
// click calls ImageDblClick, then ImageMouseDown again, and its release calls
// only ImageMouseUp. The handlers read the pointer from the cursor position,
// not from the event; the keys (Shift, Ctrl) are those of the event.
//
// Undo brackets. Each user action that changes the model runs in one undo
// transaction; a drawing spans several events, so its bracket and the journal
// suspension it holds live in Drawing and are closed by the finishing click or
// by AbandonDrawing; a vertex drag and a group move close theirs at the
// release, never leaving one open.
//
// Ownership: the frame owns Render (and through it every layer), the image's
// bitmap, the candidate list ObjList and the menus; the layer references are
// plain pointers into Render. User-interface thread only.

#include "core/UndoTransaction.h"
#include "geo/Geometry.h"
#include "geo/VectorLayer.h"
#include "ui/map/MapOwner.h"

#include <QImage>
#include <QPoint>
#include <QWidget>

#include <functional>
#include <memory>

class QAction;
class QMenu;
class QMouseEvent;
class QWheelEvent;
class QTimer;
class QToolButton;
class TAlphaRender;
class TMapContext;
class TMapDrawing;
class TMapEdits;
class TMapNetworkEdits;
class TStringList;
class VGLayerBase;

// The picture of the map: it shows the bitmap the map model composes into.
class TMapImage : public QWidget {
  Q_OBJECT
public:
  explicit TMapImage(QWidget *Parent) : QWidget(Parent) {}
  QImage Bitmap; // the map model's target, 32 bits per pixel

protected:
  void paintEvent(QPaintEvent *Event) override;
};

class TfrmMap : public QWidget {
  Q_OBJECT
public:
  using THandlerLayID = VGLayer::THandlerLayID;

  // Owner: not owned, must outlive the frame.
  explicit TfrmMap(IMapOwner *Owner, QWidget *Parent = nullptr);
  ~TfrmMap() override;

  // Called once after the frame is made, before any other call.
  void Init();
  // Binds the layer references to the loaded model and sets up the overlays.
  void FillRefs();
  // Empties every layer reference (before the model is cleared for loading).
  void ClearRefs();
  // The next pick goes to H once, instead of the properties; cursor 8 meanwhile.
  void AddImageClickHandler(const THandlerLayID &H);
  // Sets the image's cursor to the owner's cursor Index (TMapCursor).
  void SetImageCursor(int Index);

  // Abandons a drawing in progress: deletes the scratch objects 0, 1 and 2,
  // clears the pending pick handler, closes an open "создание объекта" and
  // resumes a suspended journal. The owner's "Прервать" calls it.
  void AbandonDrawing();
  // Erases an object with the links tied to it as one undo step; answers the
  // refusal's text, empty on success (nothing stays erased on a refusal).
  QString EraseLayerObject(VGLayer *L, qint64 ID);

  // ---- handlers (published: the owner may call them directly) ----
  void GISTimerTimer();
  void FrameResize();
  void ZoomInButtonClick();
  void ZoomOutButtonClick();
  void ImageMouseDown(Qt::MouseButton Button, int X, int Y);
  void ImageMouseMove(Qt::MouseButtons Buttons, int X, int Y);
  void ImageMouseUp(Qt::MouseButton Button, int X, int Y);
  void ImageMouseNoPan();
  void ImageClick();
  void ImageDblClick();
  // Builds the context menu for the object under the cursor.
  void PopupMenuPopup();
  void CoordListItemClick();

  // ---- components ----
  TMapImage *Image = nullptr;
  QToolButton *ZoomInButton = nullptr;
  QToolButton *ZoomOutButton = nullptr;
  QTimer *GISTimer = nullptr;
  QMenu *PopupMenu = nullptr;
  QMenu *PopupObj = nullptr; // candidates of a Ctrl-pick
  QMenu *LinkedObjectsMenu = nullptr;
  QAction *miChgType = nullptr;
  QAction *miChg2Resr = nullptr, *miChg2Tank = nullptr, *miChg2Outf = nullptr, *miChg2Shnt = nullptr,
          *miChg2Pump = nullptr, *miChg2Valv = nullptr, *miChg2HChg = nullptr, *miChg2ThSt = nullptr,
          *miChg2Junc = nullptr, *miChg2Pipe = nullptr;
  QAction *LinkedObjectsItem = nullptr, *ConnectIntoItem = nullptr, *miInsertVert = nullptr,
          *miRemoveVert = nullptr, *miDividePipe = nullptr, *miSelectTopology = nullptr, *miReverse = nullptr,
          *miEraseObj = nullptr, *CoordListItem = nullptr;

  // ---- the model, the references into it and the edits on it ----
  std::unique_ptr<TAlphaRender> Render;
  std::unique_ptr<TMapContext> Map; // layer references, tolerance, owner callbacks
  std::unique_ptr<TMapNetworkEdits> NetworkEdits;
  std::unique_ptr<TMapEdits> Edits;
  std::unique_ptr<TMapDrawing> Drawing;

  // ---- events set by the owner ----
  THandlerLayID ExtImageClick;                         // one-shot pick handler
  std::function<void(const TFPoint &)> OnPointerMoved; // the pointer's map point after a move
  // Runs instead of the frame's own steps before its context menu is built
  // (the owner drops the drawing, takes the pick tool and calls PopupMenuPopup).
  std::function<void()> OnPopupMenu;

  // ---- state ----
  int Moved = 0;
  int MoveVertex = -1;
  VGLayerBase *MoveLayer = nullptr;
  qint64 MoveID = 0;
  std::unique_ptr<TStringList> ObjList;
  QPoint PopupScreenPos;
  TFPoint PopupGISCoord;
  bool PanMode = false;
  QPoint PanFrom;

  // The pick tolerance in map units: sePosError pixels at the current scale.
  double MaxDist() const;
  // The cursor in image pixels.
  QPoint CursorPixel() const;

protected:
  bool eventFilter(QObject *Watched, QEvent *Event) override;
  void resizeEvent(QResizeEvent *Event) override;

private:
  void BuildMenus();
  bool ToolDown(TMapTool Tool) const;
  // The adapter from the image's events to the handlers.
  void DispatchPress(QMouseEvent *E);
  void DispatchRelease(QMouseEvent *E);
  void DispatchDoubleClick(QMouseEvent *E);
  void ArmPanning(QMouseEvent *E);
  void WheelZoom(QWheelEvent *E);
  void ShowContextMenu(const QPoint &GlobalPos);
  // The hit at Pixel within MaxDist (Mask: part of the full layer name, empty for all).
  VGLayerBase *HitAt(const QPoint &Pixel, qint64 &ID, const QString &Mask = QString());

  // picking and dragging
  void PickClick(const QPoint &Pixel);
  void ShowObjList();
  void ObjItemClick(int Tag);
  void ShowHint(const QPoint &Pixel);
  void DragStep(int X, int Y);
  void MoveSelection(int X, int Y);
  void ToggleSelection(VGLayer *L, qint64 ID);
  void StartVertexDrag(const QPoint &Pixel);
  // Closes what a vertex drag or a group move holds open; WriteJournal adds
  // the dragged object's journal line (a release does, a frame going away not).
  void CloseDragBrackets(bool WriteJournal);

  // drawing tools
  void ToolClick(TMapTool Tool, const QPoint &Pixel);
  void ToolDblClick(TMapTool Tool, const QPoint &Pixel);

  // context menu
  void FillLinkedObjects(VGLayer *L, qint64 ID);
  void miChgTypeClick(QAction *Sender);
  void miEraseObjClick();
  void miReverseClick();
  void miInsertVertClick();
  void miRemoveVertClick();
  void miDividePipeClick();
  void ConnectIntoItemClick();
  void miSelectTopologyClick();
  // The vector object under the place where the menu opened.
  VGLayer *HitAtPopup(qint64 &ID);

  IMapOwner *FOwner;
  Qt::KeyboardModifiers FKeys; // the keys of the event being handled
  bool FAfterDblClick = false; // the next release ends a double click
  bool FLastWasPress = false;  // the last event was a press (a double click may follow it)
  TOpenTransaction FMoveStep;  // "перемещение", from a double click to the release
  TOpenJournalPause FDragPause; // the journal, paused as long as FMoveStep
  TOpenTransaction FGroupStep; // "Перемещение выделенной группы", from the first move to the release
  bool FInTick = false;
};
