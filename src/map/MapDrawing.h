#pragma once
// The state and model edits of the map's drawing tools: the pipe with its end
// nodes, the selection area, the background object and the single-point
// objects. The map view turns mouse events into these calls; hits are passed
// in as (layer, id), null for no hit.
//
// Scratch objects live in the overlay "New object" by fixed id: 0 the pipe
// being drawn, 1 the area being drawn, 2 the background object being drawn.
// A pipe or background drawing holds the undo transaction "создание объекта"
// open and the command journal suspended from its first click to its end;
// Abandon (the owner's "Прервать") and the destructor close both on every
// path, so no bracket is left open.

#include "core/UndoTransaction.h"
#include "geo/Geometry.h"

#include <QString>

#include <vector>

class TMapContext;
class TMapNetworkEdits;
class VGLayer;
class VGLayerBase;

class TMapDrawing {
public:
  static constexpr qint64 kPipeObj = 0;
  static constexpr qint64 kAreaObj = 1;
  static constexpr qint64 kBackObj = 2;

  TMapDrawing(TMapContext &Context, TMapNetworkEdits &Network) : C(Context), Net(Network) {}
  ~TMapDrawing();
  TMapDrawing(const TMapDrawing &) = delete;
  TMapDrawing &operator=(const TMapDrawing &) = delete;

  // ---- pipe (sbNewPipe) ----
  bool PipeInProgress() const;
  // First click at P on Hit (null, a node, a pipe or anything else: only
  // junction, reservoir, tank and pipe hits count): opens "создание объекта",
  // takes the node (a pipe is split at P by a new junction; no hit makes a
  // junction with its defaults), starts object 0 tied to it and suspends the
  // journal. False (nothing done) without the pipe layer or "New object".
  bool BeginPipe(const TFPoint &P, VGLayer *Hit, qint64 HitID);
  // Later click: on a node other than the start node the pipe ends there
  // (answers the new pipe's id, shown through ShowPropHandler); on the start
  // node itself nothing happens (a pipe from a node to itself is refused,
  // answers -1); otherwise P becomes a new bend (answers -1).
  qint64 ClickPipe(const TFPoint &P, VGLayer *Hit, qint64 HitID);
  // Double click: ends the pipe at the node hit (the start node counts as no
  // hit), at a new junction splitting a hit pipe at P, or at a new junction at
  // P. Answers the pipe's id, -1 when no pipe was in progress.
  qint64 FinishPipe(const TFPoint &P, VGLayer *Hit, qint64 HitID);

  // ---- selection area (SelectButton) ----
  bool AreaInProgress() const;
  // Click: starts an area (the overlay "Selection" emptied first unless Shift
  // is held), adds a point, or, within MaxDist of the first point, closes the
  // area into the selection overlay. Answers true when an area was closed.
  bool ClickArea(const TFPoint &P, bool Shift);
  // Double click: closes the area in progress without its last point.
  bool FinishArea();

  // ---- background object (sbAddObj) ----
  bool BackObjInProgress() const;
  // Click: starts or extends an object of Render.CurrentLayer. Answers the
  // error text shown in a box ("Добавление объекта поддерживают только
  // векторные слои", "Для добавления в слои модели используйте другие
  // инструменты"), empty otherwise; a point layer gets its object at once.
  QString ClickBackObj(const TFPoint &P);
  // Double click: adds the object without its last point; answers its id or -1.
  qint64 FinishBackObj();

  // ---- single-point objects (label, device, calibration, boards) ----
  // One undo step Caption adding a point object at P to L; -1 when L is null.
  qint64 PlacePoint(VGLayer *L, const QString &Caption, const TFPoint &P);

  // Rubber band: the last point of the scratch object in progress follows P.
  void MoveTo(const TFPoint &P);
  // Deletes scratch objects 0, 1 and 2, closes "создание объекта" and
  // resumes the journal when a drawing held them.
  void Abandon();

private:
  // Ends a pipe drawing at (NodeLayer, NodeID) through Points.
  qint64 CompletePipe(const std::vector<TFPoint> &Points, VGLayer *NodeLayer, qint64 NodeID);
  // The node hit, or a new junction splitting a hit pipe at P; null when none.
  VGLayer *NodeAt(TFPoint &P, VGLayer *Hit, qint64 HitID, qint64 &NodeID);
  void DeleteScratch(qint64 ID);

  TMapContext &C;
  TMapNetworkEdits &Net;
  TOpenTransaction FCreate;
  TOpenJournalPause FPause;
  VGLayer *FAddLayer = nullptr; // target layer of the background object in progress
  bool FClickAdded = false;      // the pipe's last click added a point
};
