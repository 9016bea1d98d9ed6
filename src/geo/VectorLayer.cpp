// Vector layer: construction, objects, masks and ties.

#include "geo/VectorLayer.h"
#include "geo/VectorLayerPrivate.h"

#include "core/Errors.h"
#include "core/Numbers.h"
#include "core/Prompt.h"
#include "core/FloatList.h"
#include "core/IdList.h"
#include "core/AttributeTable.h"

#include <utility>

namespace {

const QString kNoGeom = QStringLiteral("Попытка получения несуществующей геометрии");
const QChar kTab(QLatin1Char('\t'));

QString Hex(qint64 V) { return IntToHex16(V); }
QString LayerRef(const VGLayer *L) { return Hex(L ? qint64(L->Handle()) : 0); }

// What every geometry entering the layer must be: its parts start at point 0
// and its coordinates are numbers (a NaN never passes the extent check).
void CheckShape(const TGeometry &G) {
  if (G.PartCnt() > 0 && G.GetPart(0) != 0)
    throw ERvError(QStringLiteral("Ошибка смещения геометрии"));
  G.CheckFinite();
}

// Switches a table's own undo recording off for a scope.
class TTableUndoOff {
public:
  explicit TTableUndoOff(TMemTable &T) : FTable(T), FWas(T.CanUndo()) { FTable.SetCanUndo(false); }
  ~TTableUndoOff() { FTable.SetCanUndo(FWas); }
  TTableUndoOff(const TTableUndoOff &) = delete;
  TTableUndoOff &operator=(const TTableUndoOff &) = delete;

private:
  TMemTable &FTable;
  bool FWas;
};

// Suspends writing to the command journal for a scope.
class TJournalOff {
public:
  TJournalOff() { History->StopCmndRec(); }
  ~TJournalOff() { History->StartCmndRec(); }
  TJournalOff(const TJournalOff &) = delete;
  TJournalOff &operator=(const TJournalOff &) = delete;
};


} // namespace

VGLayer::TSetupDialog &VGLayer::SetupDialog() {
  static TSetupDialog dialog;
  return dialog;
}

// ---------------------------------------------------------------------------
// Life

VGLayer::VGLayer(const QString &LayerName, int DefShpType) : DefaultShapeType(DefShpType) {
  SemObj = std::make_unique<TMemTable>(this, false);
  SemObj->GetLayerSem = AnyLayerSem;
  const qsizetype eq = LayerName.indexOf(QLatin1Char('='));
  Name = eq < 0 ? LayerName : LayerName.left(eq);
  Caption = eq < 0 ? LayerName : LayerName.mid(eq + 1);
  SemObj->Name = Caption;
}

VGLayer::~VGLayer() {
  // A layer that is going away calls no one back: its owners may be gone already.
  OnModify = nullptr;
  OnAfterAdd = nullptr;
  OnDel = nullptr;
  try {
    Clear(PreservMode);
  } catch (const std::exception &) {
    // Another table still refers to these rows; the layer goes all the same.
  }
  IndexG.reset();
  if (PreservMode != 0) {
    SemObj->SetParent(nullptr); // the table must not reach this layer any more
    (void)SemObj.release();     // another holder owns the table from now on
  }
}

TObject *VGLayer::JournalSem() { return SemObj.get(); }

TMemTable *VGLayer::AnyLayerSem(qint64 Layer) {
  // An object reference names its layer by handle; a handle of no live layer
  // answers no table, so a stale reference fails instead of being used.
  VGLayer *l = ObjectByHandleAs<VGLayer>(quint64(Layer));
  return l ? l->Sem() : nullptr;
}

bool VGLayer::Setup() {
  if (!SetupDialog())
    return false;
  const bool changed = SetupDialog()(*this);
  if (changed)
    NeedToRepaint = true;
  return changed;
}

// ---------------------------------------------------------------------------
// Helpers

int VGLayer::RowOf(qint64 ID) const {
  const int pos = SemObj->IndexOf(ID);
  if (pos < 0)
    throw ERvError(kNoGeom);
  return pos;
}

TGeometry &VGLayer::Stored(qint64 ID) const {
  TGeometry *g = StoredAt(RowOf(ID));
  if (!g)
    throw ERvError(kNoGeom);
  return *g;
}

void VGLayer::Journal(const QString &Command) { History->AddCmnd(this, Command); }

void VGLayer::PushUndo(const QString &Command) { History->AddUndo(this, Command); }

void VGLayer::PushUndoFor(VGLayer *Layer, const QString &Command) { History->AddUndo(Layer, Command); }

// ---------------------------------------------------------------------------
// Objects

std::unique_ptr<TGeometry> VGLayer::GetGeom(qint64 ID, bool AllowNil) const {
  const int pos = SemObj->IndexOf(ID);
  if (pos < 0 || size_t(pos) >= Geom.size())
    return nullptr;
  const TGeometry *stored = Geom[size_t(pos)].get();
  if (!stored) {
    if (AllowNil)
      return nullptr;
    throw ERvError(kNoGeom);
  }
  auto copy = std::make_unique<TGeometry>(0, nullptr, 0);
  stored->AssignTo(*copy);
  AskIfStale(*copy, ID);
  return copy;
}

void VGLayer::AskIfStale(const TGeometry &G, qint64 ID) const {
  if (ControlExtent && !G.CheckExtent()) {
    const QString text = QStringLiteral("Ошибка EXTENT ") + Caption + QLatin1Char(' ') + QString::number(ID);
    if (Prompt().Ask(text, TButtons::OkCancel) == TAnswer::Cancel)
      const_cast<VGLayer *>(this)->ControlExtent = false;
  }
}

int VGLayer::GeomPointCnt(qint64 ID, bool AllowNil) const {
  const int pos = SemObj->IndexOf(ID);
  if (pos < 0 || size_t(pos) >= Geom.size())
    return -1;
  const TGeometry *stored = Geom[size_t(pos)].get();
  if (!stored) {
    if (AllowNil)
      return -1;
    throw ERvError(kNoGeom);
  }
  AskIfStale(*stored, ID);
  return stored->PointCnt();
}

TFPoint VGLayer::GeomPoint(qint64 ID, int Index) const { return Stored(ID).GetPoint(Index); }

qint64 VGLayer::NewGeom(TGeometry &G, const qint64 *pID) {
  const qint64 id = NewGeom(std::as_const(G), pID);
  G.FillExtent();
  return id;
}

void VGLayer::SetGeom(qint64 ID, TGeometry &G) {
  SetGeom(ID, std::as_const(G));
  G.FillExtent();
}

qint64 VGLayer::NewGeom(const TGeometry &G, const qint64 *pID) {
  if (G.ShapeType < -1 || G.ShapeType > 6)
    throw ERvError(QStringLiteral("Ошибка типа геометрии"));
  CheckShape(G);
  DefaultShapeType = G.ShapeType;
  const qint64 id = pID ? *pID : SemObj->NextID();
  int pos = 0;
  {
    TTableUndoOff off(*SemObj);
    pos = SemObj->OldAdd(id);
  }
  auto stored = std::make_unique<TGeometry>(G.ShapeType, this, id);
  G.AssignTo(*stored);
  return AddStored(std::move(stored), pos, G);
}

qint64 VGLayer::NewShape(int ShapeType, const TFPoint *Points, int Count, const qint64 *pID) {
  if (ShapeType < -1 || ShapeType > 6)
    throw ERvError(QStringLiteral("Ошибка типа геометрии"));
  // Made and checked before the row exists, as NewGeom checks its source;
  // the stored geometry then takes its points over instead of copying them.
  TGeometry shape(ShapeType, nullptr, 0, Points, Count);
  CheckShape(shape);
  DefaultShapeType = ShapeType;
  const qint64 id = pID ? *pID : SemObj->NextID();
  int pos = 0;
  {
    TTableUndoOff off(*SemObj);
    pos = SemObj->OldAdd(id);
  }
  auto stored = std::make_unique<TGeometry>(std::move(shape), this, id);
  const TGeometry &source = *stored;
  return AddStored(std::move(stored), pos, source);
}

template <class F>
void VGLayer::AddToUndoRun(TUndoRun &Run, quint64 Scope, qint64 ID, bool Same, F Head) {
  if (Scope != Run.Scope || ID != Run.Next || !Same || !History->GrowUndoRun(Run.Place, this)) {
    Run.Scope = Scope;
    Run.Place = History->AddUndoRun(this, Head());
  }
  Run.Next = ID + 1;
}

qint64 VGLayer::AddStored(std::unique_ptr<TGeometry> Stored, int Pos, const TGeometry &G) {
  const qint64 id = Stored->ID();
  Stored->FillExtent();
  if (IndexG)
    IndexAdd(Stored->Extent, Pos);
  if (Geom.size() < size_t(Pos))
    Geom.resize(size_t(Pos));
  if (CanUndo()) {
    if (History->Recording())
      Journal(QStringLiteral("NewGeom") + kTab + Hex(id) + kTab + QString::fromLatin1(G.ExportToStr()));
    // Objects made one after another in a fresh-rows scope share one entry
    // that takes them away, last first; taking an object away takes its
    // cells and ties along.
    const quint64 scope = History->FreshScope();
    if (scope == 0) {
      PushUndo(QStringLiteral("DelGeom") + kTab + Hex(id));
    } else {
      AddToUndoRun(FRun, scope, id, true, [&] { return QStringLiteral("DelGeoms") + kTab + Hex(id); });
    }
    if (Pos == SemObj->Count() - 1)
      SemObj->NoteFresh(Pos);
  }
  Geom.insert(Geom.begin() + Pos, std::move(Stored));
  NeedToRepaint = true;
  if (OnAfterAdd)
    OnAfterAdd(this);
  return id;
}

void VGLayer::SetGeom(qint64 ID, const TGeometry &G) {
  NeedToRepaint = true;
  DefaultShapeType = G.ShapeType;
  CheckShape(G);
  const int pos = RowOf(ID);
  TGeometry *old = StoredAt(pos);
  if (size_t(pos) < Geom.size()) {
    Journal(QStringLiteral("SetGeom") + kTab + Hex(ID) + kTab + QString::fromLatin1(G.ExportToStr()));
    if (CanUndo())
      PushUndo(QStringLiteral("SetGeom") + kTab + Hex(ID) + kTab +
               (old ? QString::fromLatin1(old->ExportToStr()) : QString()));
  } else {
    Geom.resize(size_t(pos) + 1);
  }
  const TFExtent oldExtent = old ? old->Extent : TFExtent::Empty();
  if (!old)
    Geom[size_t(pos)] = std::make_unique<TGeometry>(G.ShapeType, this, ID);
  TGeometry &stored = *Geom[size_t(pos)];
  G.AssignTo(stored);
  // Measured on the stored geometry: its tied ends stay on their masters.
  stored.FillExtent();
  if (IndexG) {
    if (old)
      IndexReplace(oldExtent, stored.Extent, pos);
    else
      IndexAdd(stored.Extent, pos);
  }
  // A point moved: the line ends tied to it follow, with their own extents,
  // index entries and journal lines.
  if (stored.PointCnt() == 1 && stored.GetSlaveCnt() > 0) {
    TIntList slaves;
    stored.GetSlaveList(&slaves, nullptr);
    for (int i = 0; i < slaves.Count(); ++i) {
      auto *layer = dynamic_cast<VGLayer *>(slaves.GetObj(i));
      if (!layer)
        continue;
      const qint64 slaveID = slaves.GetKey(i);
      TExtentCheckOff off(*layer);
      std::unique_ptr<TGeometry> copy = layer->GetGeom(slaveID, false);
      if (copy)
        layer->SetGeom(slaveID, *copy);
    }
  }
  if (OnModify)
    OnModify(this, QString::number(ID));
}

void VGLayer::TakeGeom(qint64 ID, TGeometry &&G) {
  NeedToRepaint = true;
  DefaultShapeType = G.ShapeType;
  CheckShape(G);
  const int pos = RowOf(ID);
  if (size_t(pos) < Geom.size() || G.GetMaster(true) || G.GetMaster(false) || G.GetSlaveCnt() > 0) {
    SetGeom(ID, std::as_const(G));
    return;
  }
  Geom.resize(size_t(pos) + 1);
  Geom[size_t(pos)] = std::make_unique<TGeometry>(std::move(G), this, ID);
  TGeometry &stored = *Geom[size_t(pos)];
  stored.FillExtent();
  if (IndexG)
    IndexAdd(stored.Extent, pos);
  if (OnModify)
    OnModify(this, QString::number(ID));
}

QString VGLayer::DelGeom(qint64 ID) {
  if (Geom.empty())
    return QStringLiteral("No geom");
  const int pos = RowOf(ID);
  const QString refused = SemObj->CheckFK(ID, this);
  if (!refused.isEmpty())
    return refused;
  TGeometry *g = StoredAt(pos);
  if (g) {
    // Lines tied to this object let go of it, first ends, then last ends.
    for (const bool start : {true, false}) {
      TIntList slaves;
      g->GetSlaveList(&slaves, &start);
      for (int i = 0; i < slaves.Count(); ++i)
        if (auto *layer = dynamic_cast<VGLayer *>(slaves.GetObj(i)))
          layer->RemoveMaster(slaves.GetKey(i), start);
    }
    if (IndexG)
      IndexRemove(g->Extent, pos);
  }
  QString text;
  {
    // Undo gets the untying and the row's values; the journal only the word below.
    TJournalOff off;
    if (g && g->GetMaster(true))
      RemoveMaster(ID, true);
    if (g && g->GetMaster(false))
      RemoveMaster(ID, false);
    text = g ? QString::fromLatin1(g->ExportToStr()) : QString();
    // The geometry goes with the row (RowLeft); g is gone afterwards.
    FRemovingObject = true;
    try {
      SemObj->DelRow(ID, -1, -1, false);
    } catch (...) {
      FRemovingObject = false;
      throw;
    }
    FRemovingObject = false;
  }
  if (CanUndo()) {
    Journal(QStringLiteral("DelGeom") + kTab + Hex(ID) + kTab + SemObj->RemoveModeCell());
    PushUndo(QStringLiteral("NewGeom") + kTab + Hex(ID) + kTab + text);
  }
  NeedToRepaint = true;
  if (OnDel)
    OnDel(this);
  return QString();
}

QString VGLayer::RowLeaving(qint64 ID, int Pos) {
  if (FRemovingObject || !StoredAt(Pos))
    return QString();
  return QStringLiteral("Объект %1 слоя \"%2\" имеет геометрию и удаляется только вместе с ней").arg(ID).arg(Caption);
}

void VGLayer::RowLeft(int Pos, int Moved) {
  const size_t pos = size_t(Pos);
  if (pos >= Geom.size())
    return; // neither the row nor the one that took its place had a geometry
  NeedToRepaint = true;
  if (Moved < 0) {
    Geom.erase(Geom.begin() + Pos);
    if (IndexG)
      IndexG->DecTagAbove(Pos);
  } else if (Moved == Pos || size_t(Moved) >= Geom.size()) {
    // The row that took this place lies beyond the array: it has no geometry.
    Geom[pos].reset();
    if (pos + 1 == Geom.size())
      Geom.pop_back();
  } else {
    Geom[pos] = std::move(Geom[size_t(Moved)]);
    Geom.erase(Geom.begin() + Moved);
    if (IndexG && Geom[pos])
      IndexRetag(Geom[pos]->Extent, Moved, Pos);
  }
}

bool VGLayer::Clear(int Mode) {
  NeedToRepaint = !Geom.empty();
  if (NeedToRepaint && OnModify)
    OnModify(this, QString());
  while (!Geom.empty())
    Geom.pop_back();
  if (Mode == 0)
    SemObj->Close();
  else if (Mode == 1)
    SemObj->ClearData(true);
  IndexG.reset();
  return true;
}

TFPoint VGLayer::FirstPoint(qint64 ID) const { return Stored(ID).FirstPoint(); }

TFPoint VGLayer::LastPoint(qint64 ID) const { return Stored(ID).LastPoint(); }

QString VGLayer::ExportGeom(qint64 ID) const {
  const TGeometry *g = StoredAt(RowOf(ID));
  return g ? QString::fromLatin1(g->ExportToStr()) : QString();
}

void VGLayer::AppendGeom(qint64 ID, QString &Out) const {
  if (const TGeometry *g = StoredAt(RowOf(ID)))
    g->AppendStr(Out);
}

// Undo takes back only the bits that the call changed, so an object keeps
// the bits it had before.
quint8 VGLayer::AddMask(qint64 ID, quint8 Mask) {
  const quint8 prev = SemObj->SetMask(ID, Mask);
  const quint8 added = Mask & ~prev;
  if (CanUndo() && added != 0) {
    if (History->Recording())
      Journal(QStringLiteral("AddMask") + kTab + Hex(ID) + kTab + QString::number(Mask));
    // Objects of a bulk step marked one after another as they are made (a
    // paste selects what it pastes) share one entry. Taking their creation
    // back would do without it, but redo brings the bits back through it.
    const quint64 scope = History->FreshScope();
    if (scope == 0 || !SemObj->IsFresh(SemObj->IndexOf(ID))) {
      PushUndo(QStringLiteral("RemMask") + kTab + Hex(ID) + kTab + QString::number(added));
    } else {
      AddToUndoRun(FMaskRun, scope, ID, added == FMaskRunBits, [&] {
        FMaskRunBits = added;
        return QStringLiteral("RemMasks") + kTab + Hex(ID) + kTab + QString::number(added);
      });
    }
  }
  NeedToRepaint = true;
  return prev;
}

quint8 VGLayer::RemMask(qint64 ID, quint8 Mask) {
  const quint8 prev = SemObj->RemMask(ID, Mask);
  const quint8 removed = Mask & prev;
  if (CanUndo() && removed != 0) {
    if (History->Recording())
      Journal(QStringLiteral("RemMask") + kTab + Hex(ID) + kTab + QString::number(Mask));
    PushUndo(QStringLiteral("AddMask") + kTab + Hex(ID) + kTab + QString::number(removed));
  }
  NeedToRepaint = true;
  return prev;
}

void VGLayer::GetSelList(TIntList &List) const {
  for (int i = 0; i < SemObj->Count(); ++i)
    if (SemObj->GetTag(i) & TTag::kMaskSelected)
      List.AddObj(SemObj->GetKey(i), const_cast<VGLayer *>(this));
}

// ---------------------------------------------------------------------------
// Ties

void VGLayer::SetMaster(qint64 ID, bool Start, VGLayer *ExtLayer, qint64 ExtID) {
  RV_ASSERT(ExtLayer, QStringLiteral("Слой не задан"));
  const int pos = RowOf(ID);
  TGeometry *g = StoredAt(pos);
  if (!g)
    throw ERvError(kNoGeom);
  TGeometry &m = ExtLayer->Stored(ExtID);
  g->SetMaster(Start, &m);
  if (CanUndo()) {
    const QString end = Start ? QStringLiteral("F") : QStringLiteral("L");
    if (History->Recording())
      Journal(QStringLiteral("SetMaster") + end + kTab + Hex(ID) + kTab + LayerRef(ExtLayer) + kTab + Hex(ExtID));
    // A fresh object lets go of its ties when its creation is undone.
    if (!SemObj->IsFresh(pos))
      PushUndo(QStringLiteral("RemMaster") + end + kTab + Hex(ID));
  }
}

void VGLayer::RemoveMaster(qint64 ID, bool Start) {
  TGeometry &g = Stored(ID);
  const TGeometry *m = g.GetMaster(Start);
  if (!m)
    throw ERvError(QStringLiteral("Объект не имеет запрашиваемой топологии"));
  if (CanUndo()) {
    const QString end = Start ? QStringLiteral("F") : QStringLiteral("L");
    Journal(QStringLiteral("RemMaster") + end + kTab + Hex(ID));
    PushUndo(QStringLiteral("SetMaster") + end + kTab + Hex(ID) + kTab +
             LayerRef(dynamic_cast<VGLayer *>(m->Layer())) + kTab + Hex(m->ID()));
  }
  g.RemMaster(Start);
}

VGLayer *VGLayer::MasterFLayer(qint64 ID) const { return dynamic_cast<VGLayer *>(Stored(ID).MasterFLayer()); }

VGLayer *VGLayer::MasterLLayer(qint64 ID) const { return dynamic_cast<VGLayer *>(Stored(ID).MasterLLayer()); }

qint64 VGLayer::MasterFID(qint64 ID) const { return Stored(ID).MasterFID(); }

qint64 VGLayer::MasterLID(qint64 ID) const { return Stored(ID).MasterLID(); }

int VGLayer::GetSlaveList(qint64 ID, TIntList *List, const bool *Start) const {
  const TGeometry *g = StoredAt(RowOf(ID));
  return g ? g->GetSlaveList(List, Start) : 0;
}

void VGLayer::TransferMaster(qint64 SrcID, VGLayer *DstLayer, qint64 DstID) {
  RV_ASSERT(DstLayer, QStringLiteral("Слой не задан"));
  TGeometry &src = Stored(SrcID);
  TGeometry &dst = DstLayer->Stored(DstID);
  // Recorded only once the geometry accepted the transfer.
  src.TransferMaster(dst);
  if (CanUndo()) {
    Journal(QStringLiteral("TrMaster") + kTab + Hex(SrcID) + kTab + LayerRef(DstLayer) + kTab + Hex(DstID));
    PushUndoFor(DstLayer, QStringLiteral("TrMaster") + kTab + Hex(DstID) + kTab + LayerRef(this) + kTab + Hex(SrcID));
  }
}

void VGLayer::TransferSlave(qint64 SrcID, VGLayer *DstLayer, qint64 DstID) {
  RV_ASSERT(DstLayer, QStringLiteral("Слой не задан"));
  TGeometry &src = Stored(SrcID);
  TGeometry &dst = DstLayer->Stored(DstID);
  const struct {
    const TGeometry *Master;
    QString End;
  } ends[] = {{src.GetMaster(true), QStringLiteral("F")}, {src.GetMaster(false), QStringLiteral("L")}};
  // Recorded only once the geometry accepted the transfer; only tied ends
  // have a tie to give back.
  src.TransferSlave(dst);
  if (!CanUndo())
    return;
  Journal(QStringLiteral("TrSlave") + kTab + Hex(SrcID) + kTab + LayerRef(DstLayer) + kTab + Hex(DstID));
  for (const auto &e : ends)
    if (e.Master)
      PushUndo(QStringLiteral("SetMaster") + e.End + kTab + Hex(SrcID) + kTab +
               LayerRef(dynamic_cast<VGLayer *>(e.Master->Layer())) + kTab + Hex(e.Master->ID()));
  for (const auto &e : ends)
    if (e.Master)
      PushUndoFor(DstLayer, QStringLiteral("RemMaster") + e.End + kTab + Hex(DstID));
}

void VGLayer::ReverseGeom(qint64 ID) {
  std::unique_ptr<TGeometry> copy = GetGeom(ID, false);
  if (!copy || copy->PartCnt() != 1)
    return;
  copy->Reverce();
  const TGeometry &g = Stored(ID);
  VGLayer *firstLayer = dynamic_cast<VGLayer *>(g.MasterFLayer());
  VGLayer *lastLayer = dynamic_cast<VGLayer *>(g.MasterLLayer());
  const qint64 firstID = g.MasterFID(), lastID = g.MasterLID();
  if (g.GetMaster(true))
    RemoveMaster(ID, true);
  if (g.GetMaster(false))
    RemoveMaster(ID, false);
  SetGeom(ID, *copy);
  if (firstLayer)
    SetMaster(ID, false, firstLayer, firstID);
  if (lastLayer)
    SetMaster(ID, true, lastLayer, lastID);
}

void VGLayer::SetProjection(qint32 Code) {
  if (CanUndo()) {
    Journal(QStringLiteral("SetProjection") + kTab + Hex(Code));
    PushUndo(QStringLiteral("SetProjection") + kTab + Hex(Projection));
  }
  Projection = Code;
  NeedToRepaint = true;
}
