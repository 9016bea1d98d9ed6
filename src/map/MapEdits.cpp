/*
 * Edits existing map objects: converts them to another layer, erases them together with the
 * objects tied to them, reshapes their points and reports coordinates and links. Commands such as
 * ChangeType, EraseCurrent and InsertVertex act on Render.CurrentLayer, so that must be set first.
 * ChangeType picks the target and goes through ConvertSelected to ConvertOne, which builds the new
 * object before deleting the old. Vertex edits change a copied point list and let Reshaped rebuild
 * the parts.
 */
#include "map/MapEdits.h"

#include "core/Errors.h"
#include "core/Numbers.h"
#include "core/SettingsStore.h"
#include "core/Prompt.h"
#include "core/UndoTransaction.h"
#include "core/AttributeTable.h"
#include "geo/VectorLayer.h"
#include "map/MapModel.h"
#include "map/MapContext.h"

#include <vector>

namespace {

// G with its points replaced: Points are G's points after one point was
// inserted (Delta 1) or removed (Delta -1) at index At; the parts keep their
// points.
std::unique_ptr<TGeometry> Reshaped(const TGeometry &G, const std::vector<TFPoint> &Points, int At, int Delta) {
  auto ng = std::make_unique<TGeometry>(G.ShapeType, nullptr, 0);
  ng->SetPointCnt(0);
  ng->SetPartCnt(0);
  std::vector<int> starts;
  for (int p = 0; p < G.PartCnt(); ++p) {
    const int s = G.GetPart(p);
    // With parts starting at 0 and 4, inserting after point 1 moves the second start to 5, and
    // removing point 2 moves it to 3. A part starting exactly at a removed point keeps its number,
    // which now names the following point.
    starts.push_back(s > At ? s + Delta : s);
  }
  // A geometry without parts is treated as one part holding all points.
  if (starts.empty())
    starts.push_back(0);
  for (size_t p = 0; p < starts.size(); ++p) {
    const int from = starts[p];
    const int to = p + 1 < starts.size() ? starts[p + 1] : int(Points.size());
    if (to > from)
      ng->AddPart(Points.data() + from, to - from);
  }
  ng->FillExtent();
  return ng;
}

std::unique_ptr<TGeometry> CopyOf(const TGeometry &G) {
  auto c = std::make_unique<TGeometry>(G.ShapeType, nullptr, 0);
  G.AssignTo(*c);
  return c;
}

} // namespace

bool TMapMenuItems::Any() const {
  return ChgType || InsertVert || SelectTopology || DividePipe || Reverse || EraseObj || ConnectInto || RemoveVert ||
         CoordList || LinkedObjects;
}

TMapMenuItems TMapEdits::MenuItems(const VGLayerBase *Layer, qint64 ID) const {
  TMapMenuItems m;
  const auto *L = dynamic_cast<const VGLayer *>(Layer);
  if (!L)
    return m;
  // L is not null here, so a layer missing from the model, whose reference is null, matches
  // nothing.
  const bool junc = L == C.JuncLayer;
  const bool pipe = L == C.PipeLayer;
  // Each conversion also needs its target layer: a model without tanks offers no change to a tank.
  m.Chg2Resr = junc && C.ResrLayer;
  m.Chg2Tank = junc && C.TankLayer;
  m.Chg2Outf = junc && C.OutfLayer;
  m.Chg2Shnt = junc && C.ShntLayer;
  m.Chg2Pump = pipe && C.PumpLayer;
  m.Chg2Valv = pipe && C.ValvLayer;
  m.Chg2HChg = pipe && C.HChgLayer;
  m.Chg2ThSt = pipe && C.ThstLayer;
  m.Chg2Junc = (L == C.ResrLayer || L == C.TankLayer || L == C.ShntLayer) && C.JuncLayer;
  m.Chg2Pipe = (L == C.PumpLayer || L == C.ValvLayer || L == C.HChgLayer || L == C.ThstLayer) && C.PipeLayer;
  m.ChgType = m.Chg2Resr || m.Chg2Tank || m.Chg2Outf || m.Chg2Shnt || m.Chg2Pump || m.Chg2Valv || m.Chg2HChg ||
              m.Chg2ThSt || m.Chg2Junc || m.Chg2Pipe;
  m.InsertVert = m.SelectTopology = pipe;
  m.DividePipe = m.Reverse = pipe || L == C.PumpLayer || L == C.ValvLayer;
  m.EraseObj = m.ConnectInto = m.RemoveVert = m.CoordList = true;
  // Tests that the object's row exists, not that it has links; the resulting list may still be
  // empty.
  m.LinkedObjects = L->Sem() && L->Sem()->IndexOf(ID) >= 0;
  return m;
}

std::vector<TLinkedObject> TMapEdits::LinkedObjects(VGLayer *Layer, qint64 ID) const {
  std::vector<TLinkedObject> out;
  if (!Layer || Layer->Sem()->IndexOf(ID) < 0)
    return out;
  TIntList list;
  Layer->GetSlaveList(ID, &list, nullptr);
  // Ties between objects and references held in attribute columns are separate sources, so both
  // are asked.
  Layer->Sem()->GetFKObjList(ID, Layer, list);
  for (int i = 0; i < list.Count(); ++i) {
    auto *l = dynamic_cast<VGLayer *>(list.GetObj(i));
    const qint64 id = list.GetKey(i);
    if (!l)
      continue;
    QString t = QString::number(id);
    const int name = l->Sem()->ColID(QStringLiteral("Name"));
    // A column number above 0 means the column exists. An object named T1 with id 12 reads "T1
    // (ID=12)", one without a Name column "ID=12".
    if (name > 0)
      t = l->Sem()->Get(name, id, -1) + QStringLiteral(" (ID=") + t + QLatin1Char(')');
    else
      t = QStringLiteral("ID=") + t;
    out.push_back({QStringLiteral("Слой: ") + l->Caption + QStringLiteral(" , объект: ") + t,
                   TAlphaRender::EncodeObj(l, id), l, id});
  }
  return out;
}

VGLayer *TMapEdits::ChangeType(TMapConversion To) {
  TUndoTransaction step(QStringLiteral("Преобразование"));
  auto *src = dynamic_cast<VGLayer *>(C.Render.CurrentLayer);
  VGLayer *dst = nullptr;
  bool link = false;
  switch (To) {
  case TMapConversion::ToResr: dst = C.ResrLayer; break;
  case TMapConversion::ToTank: dst = C.TankLayer; break;
  case TMapConversion::ToOutf: dst = C.OutfLayer; break;
  case TMapConversion::ToShnt: dst = C.ShntLayer; break;
  case TMapConversion::ToJunc: dst = C.JuncLayer; break;
  case TMapConversion::ToPump: dst = C.PumpLayer, link = true; break;
  case TMapConversion::ToValv: dst = C.ValvLayer, link = true; break;
  case TMapConversion::ToHChg: dst = C.HChgLayer, link = true; break;
  case TMapConversion::ToThSt: dst = C.ThstLayer, link = true; break;
  case TMapConversion::ToPipe: dst = C.PipeLayer, link = true; break;
  }
  if (!src || !dst)
    return nullptr;
  VGLayer *result = link ? ChgLinkType(src, dst) : ChgNodeType(src, dst);
  // ConvertOne sets CurrentID on the target, so after a group the last object converted is shown.
  if (result)
    C.ShowProp(result, result->CurrentID);
  return result;
}

VGLayer *TMapEdits::ChgNodeType(VGLayer *Src, VGLayer *Dst) { return ConvertSelected(Src, Dst, false); }

VGLayer *TMapEdits::ChgLinkType(VGLayer *Src, VGLayer *Dst) { return ConvertSelected(Src, Dst, true); }

VGLayer *TMapEdits::ConvertSelected(VGLayer *Src, VGLayer *Dst, bool Link) {
  if (!Src || !Dst)
    return nullptr;
  TMemTable *sem = Src->Sem();
  const int selected = sem->SelCount();
  // With nothing selected, the current object is converted without a question.
  if (selected == 0) {
    ConvertOne(Src, Src->CurrentID, Dst, Link);
    return Dst;
  }
  const TAnswer a =
      Prompt().Ask(QStringLiteral("Преобразовать выделенные объекты: ") + QString::number(selected), TButtons::OkCancel);
  if (a != TAnswer::Ok && a != TAnswer::Yes)
    return nullptr;
  // The ids first: every conversion removes a row and may move another.
  std::vector<qint64> ids;
  for (int pos = sem->Count() - 1; pos >= 0; --pos)
    if (sem->IsMask(sem->GetKey(pos), TTag::kMaskSelected))
      ids.push_back(sem->GetKey(pos));
  for (qint64 id : ids)
    ConvertOne(Src, id, Dst, Link);
  return Dst;
}

void TMapEdits::ConvertOne(VGLayer *Src, qint64 ID, VGLayer *Dst, bool Link) {
  // This refusal and the geometry check below come before NewGeom, so a refused object leaves
  // nothing in the target layer.
  const QString refused = Src->Sem()->CheckFK(ID, Src);
  if (!refused.isEmpty())
    throw ERvError(refused);
  const auto g = Src->GetGeom(ID, false);
  // A row added through the table may have no geometry at all, and a
  // selection may hold it: refuse it as any missing geometry is refused.
  if (!g)
    throw ERvError(QStringLiteral("Попытка получения несуществующей геометрии"));
  const qint64 newID = Dst->NewGeom(*g);
  Dst->CurrentID = newID;
  // Pipes hold their end nodes as masters, so a link carries over its slave side and a node its
  // master side. This has to precede DelGeom, while the old object still has its ties.
  if (Link)
    Src->TransferSlave(ID, Dst, newID);
  else
    Src->TransferMaster(ID, Dst, newID);
  // Defaults go in first, and CopySameSemantic fills only empty fields: a default of 100 stands
  // even if the old object had 150.
  C.FillDefaultsOf(Dst, newID);
  CopySameSemantic(Src->Sem(), ID, Dst->Sem(), newID);
  // A conversion that leaves the old object behind would double it.
  const QString notDeleted = Src->DelGeom(ID);
  if (!notDeleted.isEmpty())
    throw ERvError(notDeleted);
}

void TMapEdits::CopySameSemantic(TMemTable *SrcSem, qint64 SrcID, TMemTable *DstSem, qint64 DstID) {
  const int n = SrcSem->ColCnt(false);
  for (int i = 1; i <= n; ++i) {
    const int c = DstSem->ColID(SrcSem->ColName(i));
    if (c <= 0 || !DstSem->Get(c, DstID, -1).isEmpty())
      continue;
    // Values are copied only when both columns refer to the same table and field; otherwise the
    // same key could name an unrelated row.
    if (SrcSem->PKTableName(i) != DstSem->PKTableName(c) || SrcSem->PKTableField(i) != DstSem->PKTableField(c))
      continue;
    DstSem->Put(c, DstID, SrcSem->Get(i, SrcID, -1), 0);
  }
}

QString TMapEdits::EraseLayerObject(VGLayer *L, qint64 ID) {
  QString error;
  {
    TUndoTransaction step(QStringLiteral("Удаление объекта"));
    try {
      TIntList list;
      bool start = true;
      // Asked once for each end, because a link may be tied to the object by its start or its
      // finish, and before DelGeom, while the ties exist.
      L->GetSlaveList(ID, &list, &start);
      start = false;
      L->GetSlaveList(ID, &list, &start);
      error = L->DelGeom(ID);
      if (error.isEmpty()) {
        L->NeedToRepaint = true;
        for (int i = 0; i < list.Count() && error.isEmpty(); ++i) {
          auto *l = dynamic_cast<VGLayer *>(list.GetObj(i));
          if (!l)
            continue;
          error = l->DelGeom(list.GetKey(i));
          if (error.isEmpty())
            l->NeedToRepaint = true;
        }
      }
      if (error.isEmpty()) {
        if (C.CurObj)
          C.CurObj->Clear(1);
        // The handler receives a null layer here and must accept it as nothing to show.
        C.ShowProp(nullptr, -1);
      }
    } catch (const ERvError &e) {
      error = FailureText(e);
      // An empty text means success to the caller, so a failure without a message is given one.
      if (error.isEmpty())
        error = QStringLiteral("Удаление объекта");
    }
  }
  // The inner block has ended, so step is already destroyed when the rollback runs. This also
  // covers the case where the object was deleted but one of its slaves could not be.
  if (!error.isEmpty())
    History->Rollback();
  return error;
}

QString TMapEdits::EraseCurrent() {
  auto *L = dynamic_cast<VGLayer *>(C.Render.CurrentLayer);
  // Empty is returned here as well, so it means no error rather than something erased.
  if (!L || L->Sem()->IndexOf(L->CurrentID) < 0)
    return QString();
  L->Sem()->SetFastRemove(ProgramSettings->GetBool(QStringLiteral("FastRemove"), true));
  const QString error = EraseLayerObject(L, L->CurrentID);
  if (!error.isEmpty())
    Prompt().Message(TPromptKind::Error, error);
  return error;
}

void TMapEdits::ReverseCurrent() {
  if (auto *L = dynamic_cast<VGLayer *>(C.Render.CurrentLayer))
    L->ReverseGeom(L->CurrentID);
}

bool TMapEdits::InsertVertex(const TFPoint &At) {
  auto *L = dynamic_cast<VGLayer *>(C.Render.CurrentLayer);
  if (!L)
    return false;
  const auto g = L->GetGeom(L->CurrentID, true);
  if (!g)
    return false;
  const int k = NearestSegment(*g, At);
  if (k < 0)
    return false;
  std::vector<TFPoint> pts = PointsOf(*g);
  // k is the index of the segment's first point: k = 0 on A, B gives A, At, B.
  pts.insert(pts.begin() + k + 1, At);
  L->SetGeom(L->CurrentID, *Reshaped(*g, pts, k, 1));
  return true;
}

bool TMapEdits::RemoveVertex(VGLayer *L, qint64 ID, const TFPoint &At) {
  if (!L)
    return false;
  const auto g = L->GetGeom(ID, true);
  if (!g)
    return false;
  const int v = g->NearestVertex(At, C.MaxDist());
  const int least = g->ShapeType == 5 ? 3 : 2;
  // Index 0 is refused along with a miss, so the first vertex stays. A polygon of 4 points may
  // lose one; a polygon of 3 or a line of 2 may not.
  if (v <= 0 || v >= g->PointCnt() || g->PointCnt() - 1 < least)
    return false;
  std::vector<TFPoint> pts = PointsOf(*g);
  pts.erase(pts.begin() + v);
  L->SetGeom(ID, *Reshaped(*g, pts, v, -1));
  if (C.CurObj)
    C.CurObj->Clear(1);
  return true;
}

TCoordList TMapEdits::CoordList(const TGeometry &G) const {
  TCoordList list;
  for (int i = 0; i < G.PointCnt(); ++i) {
    const TFPoint p = G.GetPoint(i);
    list.X.append(FloatToFixed(p.X, 8));
    list.Y.append(FloatToFixed(p.Y, 8));
  }
  // Perim and Square are given temporary copies, so G itself is not handed to them. Other shape
  // types leave Status empty.
  if (G.ShapeType == 3) {
    list.Status = QStringLiteral("Длина: ") + FloatToFixed(C.Render.Perim(*CopyOf(G)), 2);
  } else if (G.ShapeType == 5) {
    list.Status = QStringLiteral("Периметр: ") + FloatToFixed(C.Render.Perim(*CopyOf(G)), 2) +
                  QStringLiteral(", площадь: ") + FloatToFixed(C.Render.Square(*CopyOf(G)), 2);
  }
  return list;
}
