/*
 * Turns clicks into new map objects in stages: the first click puts a scratch object into the
 * overlay, later clicks fix its last point and append another, MoveTo drags that last point, and a
 * finishing call writes the real object and deletes the scratch one. A drawing counts as in
 * progress while its scratch id exists. For pipes and background objects an undo transaction and a
 * journal pause span these calls, and failures go through Abandon to end both.
 */
#include "map/MapDrawing.h"

#include "core/Prompt.h"
#include "core/AttributeTable.h"
#include "geo/VectorLayer.h"
#include "map/MapModel.h"
#include "map/MapContext.h"
#include "map/MapGeometry.h"
#include "map/MapNetworkEdits.h"

namespace {

const QString kCreate = QStringLiteral("создание объекта");

bool Has(const VGLayer *L, qint64 ID) { return L && L->Sem()->IndexOf(ID) >= 0; }

} // namespace

TMapDrawing::~TMapDrawing() {
  // The guards close what a drawing still holds; scratch objects of a model
  // that is going away are left to it.
  FPause.Resume();
  FCreate.Close();
}

// ---------------- pipe ----------------

bool TMapDrawing::PipeInProgress() const { return Has(C.NewObj, kPipeObj); }

VGLayer *TMapDrawing::NodeAt(TFPoint &P, VGLayer *Hit, qint64 HitID, qint64 &NodeID) {
  // A node hit moves P to the node's own point, so the pipe ends exactly on it rather than at the
  // click.
  if (C.IsPipeEnd(Hit)) {
    P = Hit->FirstPoint(HitID);
    NodeID = HitID;
    return Hit;
  }
  if (Hit && Hit == C.PipeLayer) {
    qint64 id = HitID;
    // The id goes in as the pipe's and comes back as the new junction's. If the split is refused,
    // the method falls through to null and the caller makes a junction of its own.
    if (Net.InsertNodeIntoPipe(P, id, nullptr, 0)) {
      NodeID = id;
      return C.JuncLayer;
    }
  }
  return nullptr;
}

bool TMapDrawing::BeginPipe(const TFPoint &P, VGLayer *Hit, qint64 HitID) {
  if (!C.PipeLayer || !C.NewObj || !C.JuncLayer || PipeInProgress())
    return false;
  // Opened before NodeAt, which may already split a pipe, so that the split and the finished pipe
  // belong to one undo step.
  FCreate.Open(kCreate);
  try {
    TFPoint p = P;
    qint64 node = -1;
    VGLayer *nodeLayer = NodeAt(p, Hit, HitID, node);
    if (!nodeLayer) {
      nodeLayer = C.JuncLayer;
      node = nodeLayer->NewGeom(TGeometry(p));
      C.FillDefaultsOf(nodeLayer, node);
    }
    // Two equal points: the first stays at the node, the second is the rubber band that MoveTo
    // drags.
    C.NewObj->NewGeom(*MakeShape(3, {p, p}), &kPipeObj);
    // The start node is remembered only through this tie; the later pipe methods read it back from
    // the scratch object.
    C.NewObj->SetMaster(kPipeObj, true, nodeLayer, node);
    FClickAdded = false;
    FPause.Suspend();
  } catch (...) {
    Abandon();
    throw;
  }
  return true;
}

qint64 TMapDrawing::ClickPipe(const TFPoint &P, VGLayer *Hit, qint64 HitID) {
  if (!PipeInProgress())
    return -1;
  if (C.IsPipeEnd(Hit)) {
    // A pipe from a node back to itself is no pipe.
    if (Hit == C.NewObj->MasterFLayer(kPipeObj) && HitID == C.NewObj->MasterFID(kPipeObj)) {
      // Tells a FinishPipe that follows as the second half of a double click that no point was
      // appended.
      FClickAdded = false;
      return -1;
    }
    std::vector<TFPoint> pts = PointsOf(*C.NewObj->GetGeom(kPipeObj, false));
    pts.back() = Hit->FirstPoint(HitID);
    return CompletePipe(pts, Hit, HitID);
  }
  std::vector<TFPoint> pts = PointsOf(*C.NewObj->GetGeom(kPipeObj, false));
  // With start A and rubber band R, a click at B turns A, R into A, B, B: one fixed bend and a new
  // rubber band.
  pts.back() = P;
  pts.push_back(P);
  C.NewObj->SetGeom(kPipeObj, *MakeShape(3, pts));
  FClickAdded = true;
  return -1;
}

qint64 TMapDrawing::FinishPipe(const TFPoint &P, VGLayer *Hit, qint64 HitID) {
  if (!PipeInProgress())
    return -1;
  std::vector<TFPoint> pts = PointsOf(*C.NewObj->GetGeom(kPipeObj, false));
  if (Hit == C.NewObj->MasterFLayer(kPipeObj) && HitID == C.NewObj->MasterFID(kPipeObj))
    Hit = nullptr;
  try {
    TFPoint p = P;
    qint64 node = -1;
    VGLayer *nodeLayer = NodeAt(p, Hit, HitID, node);
    if (!nodeLayer) {
      nodeLayer = C.JuncLayer;
      node = nodeLayer->NewGeom(TGeometry(p));
      C.FillDefaultsOf(nodeLayer, node);
    }
    // The first click of the double click left a duplicate point, unless it
    // fell on the start node and added nothing: then the last point is the
    // rubber band after the user's last bend, and that bend stays.
    if (pts.size() > 2 && FClickAdded)
      pts.pop_back();
    // After bends A, B and a double click at D the scratch points are A, B, D, D; one D was
    // dropped above, and the other becomes the node's exact point.
    pts.back() = p;
    return CompletePipe(pts, nodeLayer, node);
  } catch (...) {
    Abandon();
    throw;
  }
}

qint64 TMapDrawing::CompletePipe(const std::vector<TFPoint> &Points, VGLayer *NodeLayer, qint64 NodeID) {
  try {
    // Both values are read before DeleteScratch removes the object that holds the tie.
    VGLayer *startLayer = C.NewObj->MasterFLayer(kPipeObj);
    const qint64 startID = C.NewObj->MasterFID(kPipeObj);
    // The scratch object goes while the journal is still paused; the pause then ends before the
    // real pipe is created.
    DeleteScratch(kPipeObj);
    FPause.Resume();
    const qint64 pipe = C.PipeLayer->NewGeom(*MakeShape(3, Points));
    C.FillDefaultsOf(C.PipeLayer, pipe);
    if (startLayer)
      C.PipeLayer->SetMaster(pipe, true, startLayer, startID);
    C.PipeLayer->SetMaster(pipe, false, NodeLayer, NodeID);
    // The step is closed first, so whatever the owner's handler does falls outside it.
    FCreate.Close();
    C.ShowProp(C.PipeLayer, pipe);
    return pipe;
  } catch (...) {
    Abandon();
    throw;
  }
}

// ---------------- selection area ----------------

bool TMapDrawing::AreaInProgress() const { return Has(C.NewObj, kAreaObj); }

bool TMapDrawing::ClickArea(const TFPoint &P, bool Shift) {
  VGLayer *sel = C.Render.GetLayer(QStringLiteral("Overlay") + QChar(0x0008) + QStringLiteral("Selection"));
  if (!C.NewObj || !sel)
    return false;
  if (!AreaInProgress()) {
    // Shift keeps the areas drawn earlier, so several can be collected.
    if (!Shift)
      sel->Clear(1);
    C.NewObj->NewGeom(*MakeShape(3, {P, P}), &kAreaObj);
    return false;
  }
  std::vector<TFPoint> pts = PointsOf(*C.NewObj->GetGeom(kAreaObj, false));
  if (P - pts.front() > C.MaxDist()) {
    pts.back() = P;
    pts.push_back(P);
    C.NewObj->SetGeom(kAreaObj, *MakeShape(3, pts));
    return false;
  }
  // Points A, B, C, R with a click near A become the closed ring A, B, C, A.
  pts.back() = pts.front();
  sel->NewGeom(*MakeShape(5, pts));
  DeleteScratch(kAreaObj);
  return true;
}

bool TMapDrawing::FinishArea() {
  VGLayer *sel = C.Render.GetLayer(QStringLiteral("Overlay") + QChar(0x0008) + QStringLiteral("Selection"));
  if (!AreaInProgress() || !sel)
    return false;
  std::vector<TFPoint> pts = PointsOf(*C.NewObj->GetGeom(kAreaObj, false));
  if (pts.size() > 1)
    pts.pop_back();
  sel->NewGeom(*MakeShape(5, pts));
  DeleteScratch(kAreaObj);
  return true;
}

// ---------------- background object ----------------

bool TMapDrawing::BackObjInProgress() const { return Has(C.NewObj, kBackObj); }

QString TMapDrawing::ClickBackObj(const TFPoint &P) {
  if (!C.NewObj)
    return QString();
  // Checked before the current layer is looked at: once begun, the object belongs to FAddLayer
  // even if another layer becomes current.
  if (BackObjInProgress()) {
    std::vector<TFPoint> pts = PointsOf(*C.NewObj->GetGeom(kBackObj, false));
    pts.back() = P;
    pts.push_back(P);
    C.NewObj->SetGeom(kBackObj, *MakeShape(FAddLayer ? FAddLayer->DefaultShapeType : 3, pts));
    return QString();
  }
  auto *L = dynamic_cast<VGLayer *>(C.Render.CurrentLayer);
  QString refusal;
  if (!L)
    refusal = QStringLiteral("Добавление объекта поддерживают только векторные слои");
  else if (L->Name.startsWith(QStringLiteral("Model") + QChar(0x0008)) ||
           L->Name.startsWith(QStringLiteral("Table") + QChar(0x0008)))
    refusal = QStringLiteral("Для добавления в слои модели используйте другие инструменты");
  if (!refusal.isEmpty()) {
    Prompt().Message(TPromptKind::Error, refusal);
    return refusal;
  }
  const int shape = L->DefaultShapeType;
  // A point needs one click, so it is written at once in its own step; the inner block ends that
  // step before ShowProp.
  if (shape == 1) {
    qint64 id = -1;
    {
      TUndoTransaction step(kCreate);
      id = L->NewGeom(TGeometry(P));
    }
    C.ShowProp(L, id);
    return QString();
  }
  FCreate.Open(kCreate);
  try {
    FAddLayer = L;
    C.NewObj->NewGeom(*MakeShape(shape, {P, P}), &kBackObj);
    FPause.Suspend();
  } catch (...) {
    Abandon();
    throw;
  }
  return QString();
}

qint64 TMapDrawing::FinishBackObj() {
  if (!BackObjInProgress() || !FAddLayer)
    return -1;
  std::vector<TFPoint> pts = PointsOf(*C.NewObj->GetGeom(kBackObj, false));
  if (pts.size() > 1)
    pts.pop_back();
  // Kept locally because FAddLayer is cleared before the handler is called.
  VGLayer *L = FAddLayer;
  try {
    FPause.Resume();
    const qint64 id = L->NewGeom(*MakeShape(L->DefaultShapeType, pts));
    DeleteScratch(kBackObj);
    FCreate.Close();
    FAddLayer = nullptr;
    C.ShowProp(L, id);
    return id;
  } catch (...) {
    Abandon();
    throw;
  }
}

// ---------------- single points, rubber band, abandoning ----------------

qint64 TMapDrawing::PlacePoint(VGLayer *L, const QString &Caption, const TFPoint &P) {
  if (!L)
    return -1;
  qint64 id = -1;
  {
    TUndoTransaction step(Caption);
    id = L->NewGeom(TGeometry(P));
    // A new point has no cells written yet to tell the model it changed.
    C.Render.HandlerChgLayer(L, QString::number(id));
  }
  C.ShowProp(L, id);
  return id;
}

void TMapDrawing::MoveTo(const TFPoint &P) {
  if (!C.NewObj)
    return;
  for (const qint64 id : {kAreaObj, kPipeObj, kBackObj}) {
    if (!Has(C.NewObj, id))
      continue;
    const auto g = C.NewObj->GetGeom(id, true);
    if (!g || g->PointCnt() == 0 || g->GetPoint(g->PointCnt() - 1) == P)
      return;
    g->SetPoint(g->PointCnt() - 1, P);
    C.NewObj->SetGeom(id, *g);
    return;
  }
}

void TMapDrawing::Abandon() {
  // Whatever fails on the way, the brackets close.
  try {
    // Deletion comes first, while a drawing's journal pause still holds. If it throws, the catch
    // block ends both brackets before passing the error on.
    for (const qint64 id : {kPipeObj, kAreaObj, kBackObj})
      DeleteScratch(id);
  } catch (...) {
    FAddLayer = nullptr;
    FPause.Resume();
    FCreate.Close();
    throw;
  }
  FAddLayer = nullptr;
  FPause.Resume();
  FCreate.Close();
}

void TMapDrawing::DeleteScratch(qint64 ID) {
  // Ids without a scratch object are skipped, so Abandon can pass all three whatever was being
  // drawn.
  if (Has(C.NewObj, ID))
    C.NewObj->DelGeom(ID);
}
