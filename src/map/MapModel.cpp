// Map model: the layer registry, groups, names, change tracking and events.

#include "map/MapModel.h"
#include "map/MapModelPrivate.h"
#include "map/KeptLayerBlock.h"

#include "geo/formats/sheets/SheetFolderLayer.h"
#include "geo/formats/wms/WmsLayer.h"
#include "geo/formats/wmts/TileServerLayer.h"

#include "core/Errors.h"
#include "core/TimeStamp.h"
#include "core/AttributeTable.h"
#include "core/UndoHistory.h"
#include "geo/VectorLayer.h"

#include <QDateTime>
#include <QDir>

#include <algorithm>

namespace MapModelPrivate {

// Compares UTF-16 units one by one after the lengths agree. "Result" equals "RESULT", while
// Cyrillic "Слой" and "слой" stay different names.
bool SameLayerName(QStringView A, QStringView B) {
  if (A.size() != B.size())
    return false;
  for (qsizetype i = 0; i < A.size(); ++i) {
    char16_t a = A[i].unicode(), b = B[i].unicode();
    if (a == b)
      continue;
    if (a >= u'a' && a <= u'z')
      a = char16_t(a - (u'a' - u'A'));
    if (b >= u'a' && b <= u'z')
      b = char16_t(b - (u'a' - u'A'));
    if (a != b)
      return false;
  }
  return true;
}

double NowDateTime() {
  // Day number of the moment: days since 30 December 1899, the time of day as
  // fraction. Every cell write asks for it, and the local time zone costs a
  // look at the system's zone files: its offset is taken once a minute.
  constexpr double kUnixEpochDay = 25569; // 1 January 1970
  static qint64 offsetMs = 0, offsetAt = 0;
  static bool known = false;
  const qint64 utc = QDateTime::currentMSecsSinceEpoch();
  // The offset is also renewed when the clock was set back; otherwise the old one would stay in
  // use until the clock had caught up. A change of the zone's offset can show up to a minute late.
  if (!known || utc - offsetAt > 60000 || utc < offsetAt) {
    offsetMs = qint64(QDateTime::currentDateTime().offsetFromUtc()) * 1000;
    offsetAt = utc;
    known = true;
  }
  // The offset is added before the division, giving local time: utc 0 with an offset of three
  // hours is 10800000 ms, so the result is 25569.125.
  return kUnixEpochDay + double(utc + offsetMs) / 86400000.0;
}

QString GroupOf(const QString &LayerName) {
  const qsizetype sep = LayerName.indexOf(GroupSep);
  return sep < 0 ? QString() : LayerName.left(sep);
}

static QString ForwardSlashes(QString Path) { return Path.replace(QLatin1Char('\\'), QLatin1Char('/')); }

// Judged by the text alone, because on other systems QDir takes "D:\x" for a relative name and
// would join it to the project folder.
static bool IsWindowsAbsolutePath(QStringView Path) {
  if (Path.size() >= 2 && Path[1] == QLatin1Char(':') && Path[0].unicode() < 128 && Path[0].isLetter())
    return true; // "D:\...", "D:/..." and the drive-relative "D:..."
  // "\\server\share\..." (also written "//server/share/...") and "\dir\..." rooted on the current drive.
  return Path.startsWith(QLatin1Char('\\')) || Path.startsWith(QLatin1String("//"));
}

// Joins a stored path to the project folder. On a system with forward slashes, "/home/p" and
// "img\a.png" give "/home/p/img/a.png". Empty paths and Windows absolute paths come back
// unchanged.
QString AbsolutePath(const QString &RelPath, const QString &Path) {
  if (Path.isEmpty() || IsWindowsAbsolutePath(Path))
    return Path;
  return QDir::toNativeSeparators(QDir::cleanPath(QDir(ForwardSlashes(RelPath)).absoluteFilePath(ForwardSlashes(Path))));
}

// The reverse of AbsolutePath: "/p" and "/p/img/a.png" give "img\a.png". A path in Windows
// absolute form stays absolute even when it lies under RelPath.
QString RelativePath(const QString &RelPath, const QString &Path) {
  if (Path.isEmpty() || IsWindowsAbsolutePath(Path))
    return Path;
  const QString rel = QDir(ForwardSlashes(RelPath)).relativeFilePath(ForwardSlashes(Path));
  // No relative form exists, so the path is returned exactly as given, without its slashes turned.
  if (QDir::isAbsolutePath(rel))
    return Path;
  return QString(rel).replace(QLatin1Char('/'), QLatin1Char('\\'));
}

// Saves the former state instead of assuming it was on, so guards can nest: an inner one saves
// false and puts false back, and the outer one restores the original.
THistoryOff::THistoryOff() : FWas(History->Enabled()) { History->SetEnabled(false); }

THistoryOff::~THistoryOff() { History->SetEnabled(FWas); }

} // namespace MapModelPrivate

using namespace MapModelPrivate;

namespace {

// Layers that the map model places by their kind, whatever their names say.
QString GroupByKind(const VGLayerBase *Layer) {
  // A block kept as text goes to the same group as a live layer of its kind, so the block type is
  // tested in place of the class.
  if (const auto *kept = dynamic_cast<const VGKeptBlock *>(Layer)) {
    if (kept->BlockType() == QLatin1String("VGLayerWMS") || kept->BlockType() == QLatin1String("VGLayerWMTS"))
      return QStringLiteral("Satellite");
    if (kept->BlockType() == QLatin1String("VGTileLayer"))
      return QStringLiteral("Raster");
  }
  if (dynamic_cast<const VGTileLayer *>(Layer))
    return QStringLiteral("Raster");
  if (dynamic_cast<const VGLayerWMS *>(Layer) || dynamic_cast<const VGLayerWMTS *>(Layer))
    return QStringLiteral("Satellite");
  return QString();
}

} // namespace

TMethodTable<TAlphaRender::TCustomDraw> &TAlphaRender::DrawMethods() {
  // Created on the first call and shared by all models, so routines can be registered before any
  // model exists.
  static TMethodTable<TCustomDraw> table;
  return table;
}

TMethodTable<TAlphaRender::TEraseMethod> &TAlphaRender::EraseMethods() {
  static TMethodTable<TEraseMethod> table;
  return table;
}

// ---------------------------------------------------------------------------
// Life

TAlphaRender::TAlphaRender(TRole Role) : FRole(Role) {
  FLongTime = CpuFrequency();
  // For the Edited role this also empties the program's shared undo history.
  Clear();
}

TAlphaRender::~TAlphaRender() {
  // A model is never destroyed from inside its own redraw; the layers go
  // whatever happens, and owners that may be going too hear nothing.
  FInDraw = false;
  RefreshLayerList = nullptr;
  OnClear = nullptr;
  OnSetScale = nullptr;
  OnChgLayer = nullptr;
  OnChgSem = nullptr;
  OnBeforeDelLayer = nullptr;
  OnTargetChanged = nullptr;
  // A destructor is noexcept by default, so an exception leaving it would terminate the program.
  try {
    Clear();
  } catch (const std::exception &) {
  }
}

void TAlphaRender::CheckNotDrawing() {
  if (FInDraw) {
    FStopReq = true;
    throw ERvError(QStringLiteral("Идет перерисовка карты, повторите действие"));
  }
}

void TAlphaRender::Clear() {
  CheckNotDrawing();
  FGroupList.Clear();
  Projection = 0;
  FDefaultGroup = -1;
  FHiddenGroups = 0;
  CurrentLayer = nullptr;
  FNextID = 0;
  FPendingRefs.clear();
  // No table may refer to another while the layers are freed.
  for (const TListRec &rec : FRenderList)
    if (auto *v = dynamic_cast<VGLayer *>(rec.Layer))
      v->Sem()->RemoveRelations();
  // The records are moved out first, so whatever runs while the layers are released sees an empty
  // render list and not pointers to freed layers.
  std::vector<TListRec> records;
  records.swap(FRenderList);
  for (TListRec &rec : records)
    ReleaseLayer(rec.Layer);
  for (VGLayerBase *l : FPendingAdd)
    ReleaseLayer(l);
  FPendingAdd.clear();
  // Only emptied, not released: a layer waiting for deletion is still in the render list, so the
  // loop above has already let it go.
  FPendingDel.clear();
  FMultX = 1.0;
  FMultY = 1.0;
  FInDraw = false;
  FStopReq = false;
  FAllowStop = false;
  // Comes after the release, so change events raised by dismantling the tables do not leave the
  // cleared model marked as modified.
  SetModified(false);
  // Without group ranges Add refuses every layer until LoadGroups has run.
  FTypes.clear();
  if (FRole == TRole::Edited)
    History->Clear();
  if (OnClear)
    OnClear();
  FRebuildReq = true;
}

void TAlphaRender::ReleaseLayer(VGLayerBase *Layer) {
  if (!Layer)
    return;
  // A layer that outlives the model (or is being freed) reports to it no more.
  Layer->OnLongTimeOp = nullptr;
  if (auto *v = dynamic_cast<VGLayer *>(Layer)) {
    // These hooks captured the model. A layer still held by another owner would otherwise call
    // into a model that may be gone, so its reference lookup goes back to AnyLayerSem.
    v->OnAfterAdd = nullptr;
    v->OnDel = nullptr;
    v->OnModify = nullptr;
    v->Sem()->OnChange = nullptr;
    v->Sem()->GetLayerSem = VGLayer::AnyLayerSem;
  }
  // The test is <= 0 because a layer still waiting in FPendingAdd has not had its count raised by
  // Add: from 0 it falls to -1 and must be freed too.
  if (--Layer->ReferCount <= 0)
    delete Layer;
}

// ---------------------------------------------------------------------------
// Groups

void TAlphaRender::LoadGroups(const QStringList &Lines) {
  // All group ranges are reset to zero below, so layers registered earlier would lose their place
  // in the groups.
  RV_ASSERT(FRenderList.empty() && FPendingAdd.empty(), QStringLiteral("Группы задаются только пустой модели"));
  FGroupList.Clear();
  FHiddenGroups = 0;
  QList<bool> hidden;
  for (const QString &line : Lines) {
    // The dash is stripped from the stored line in either case: "-Notes=X" becomes "Notes=X" and
    // counts as hidden, "-Result=X" becomes "Result=X" and stays visible.
    const bool dash = line.startsWith(QLatin1Char('-'));
    const bool visible = line.startsWith(QLatin1String("-Result")) || line.startsWith(QLatin1String("-Legend"));
    FGroupList.Add(dash ? line.mid(1) : line);
    hidden.append(dash && !visible);
  }
  // A bare "Edit" line is dropped (a hidden one no longer counts) and the
  // editor group with its caption takes its place at the end.
  for (int i = FGroupList.Count() - 1; i >= 0; --i)
    if (FGroupList[i] == QLatin1String("Edit")) {
      // Both lists drop the same index so that they stay parallel; running from the end keeps the
      // indices still to come valid.
      FGroupList.Delete(i);
      hidden.removeAt(i);
    }
  FHiddenGroups = int(std::count(hidden.begin(), hidden.end(), true));
  if (FGroupList.IndexOfName(QStringLiteral("Edit")) < 0) {
    FGroupList.Add(QStringLiteral("Edit=Редакторы"));
    ++FHiddenGroups;
  }
  // Stays -1 when the project has no such group; Add then refuses layers that find no group of
  // their own.
  FDefaultGroup = FGroupList.IndexOfName(QStringLiteral("Background"));
  // One entry more than there are groups. Add and Unregister shift it with the later groups, so
  // its X equals the total number of layers.
  FTypes.assign(size_t(FGroupList.Count()) + 1, QPoint(0, 0));
}

int TAlphaRender::GroupIndex(const QString &Name) const { return FGroupList.IndexOfName(Name); }

// Each group covers the half-open range from X to X + Y. With (0,2), (2,0), (2,3), index 2 belongs
// to the third group, since the empty second one matches nothing.
int TAlphaRender::GroupOfIndex(int Index) const {
  for (int g = 0; g < FGroupList.Count(); ++g)
    if (Index >= FTypes[size_t(g)].x() && Index < FTypes[size_t(g)].x() + FTypes[size_t(g)].y())
      return g;
  return -1;
}

int TAlphaRender::GroupCount(int Index) const {
  if (Index < 0)
    return FGroupList.Count();
  return FTypes.at(size_t(Index)).y();
}

QString TAlphaRender::GroupCaption(int Index) const { return FGroupList.ValueFromIndex(Index); }

VGLayerBase *TAlphaRender::GetHierarhyLayer(int Order, int Pos) const {
  return FRenderList[size_t(FTypes[size_t(Order)].x() + Pos)].Layer;
}

// ---------------------------------------------------------------------------
// Adding, deleting, reordering

int TAlphaRender::TargetGroup(const VGLayerBase *Layer) const {
  const qsizetype sep = Layer->Name.indexOf(GroupSep);
  int g = sep < 0 ? -1 : GroupIndex(Layer->Name.left(sep));
  // The kind overrides the name. If the group for that kind is missing, g becomes -1 and the layer
  // goes to the default group, not to the one its name gives.
  const QString byKind = GroupByKind(Layer);
  if (!byKind.isEmpty())
    g = GroupIndex(byKind);
  if (g < 0)
    g = FDefaultGroup;
  return g;
}

bool TAlphaRender::Add(VGLayerBase *Layer) {
  if (!Layer)
    return false;
  const int g = TargetGroup(Layer);
  if (g < 0 || size_t(g) >= FTypes.size())
    return false;
  if (FInDraw) {
    // The redraw holds positions in the render list: register at its end.
    FPendingAdd.push_back(Layer);
    // Until FlushDeferred calls Add again the layer is not in the render list, so GetLayer does
    // not find it although the answer was true.
    FStopReq = true;
    return true;
  }
  // Stored settings first: a layer whose settings fail is not registered.
  ApplyStoredSettings(Layer);
  // The slot just past the group's last layer: a group (3,2) inserts at 5 and becomes (3,3), and
  // every later group starts one further on. Ranges and list must change together, or GroupOfIndex
  // answers wrongly.
  const int at = FTypes[size_t(g)].x() + FTypes[size_t(g)].y();
  FTypes[size_t(g)].ry() += 1;
  for (size_t i = size_t(g) + 1; i < FTypes.size(); ++i)
    FTypes[i].rx() += 1;
  Layer->NeedToRepaint = true;
  TListRec rec;
  rec.Layer = Layer;
  FRenderList.insert(FRenderList.begin() + at, std::move(rec));
  if (auto *v = dynamic_cast<VGLayer *>(Layer))
    BindVectorLayer(v);
  Layer->OnLongTimeOp = [this](VGLayerBase *Sender) { StopLongOperation(Sender); };
  Layer->LongTime = FLongTime / 100; // 10 ms
  ++Layer->ReferCount;
  return true;
}

// Connects a vector layer and its table to the model. The lambdas hold this model's pointer, so a
// hook added here must also be reset in ReleaseLayer.
void TAlphaRender::BindVectorLayer(VGLayer *Layer) {
  Layer->SymbolsFont = SymbolsFont;
  Layer->OnAfterAdd = [this](VGLayer *Sender) { LayerAddedHook(Sender); };
  Layer->OnDel = [this](VGLayer *Sender) { LayerObjectErasedHook(Sender); };
  Layer->SimpleDraw = true;
  Layer->OnModify = [this](VGLayer *Sender, const QString &ID) { HandlerChgLayer(Sender, ID); };
  Layer->Sem()->OnChange = [this](TMemTable *Sem, const QString &ID) { HandlerChgSem(Sem, ID); };
  // References resolve to the layers of this model only: a layer of another
  // live model (a project read for a comparison) is as foreign as a stale one.
  Layer->Sem()->GetLayerSem = [this](qint64 Key) -> TMemTable * {
    VGLayer *l = LayerByKey(Key);
    return l ? l->Sem() : nullptr;
  };
}

void TAlphaRender::ApplyStoredSettings(VGLayerBase *Layer) {
  // The settings come from a layer of the model itself, so a layer added before that one is
  // registered gets none here.
  VGLayer *stored = GetLayer(QStringLiteral("Settings") + GroupSep + QStringLiteral("LayerSettings"));
  if (!stored)
    return;
  TMemTable *sem = stored->Sem();
  const int nameCol = sem->ColID(QStringLiteral("LayerName"));
  const int textCol = sem->ColID(QStringLiteral("SettingsText"));
  qint64 id = 0;
  // Column 0 counts as missing. Find leaves the row of this layer's name in id.
  if (nameCol == 0 || textCol == 0 || !sem->Find(nameCol, Layer->Name, id))
    return;
  TStringList lines;
  // The settings lines are stored in one cell with TABs between them: "A=1", TAB, "B=2" becomes
  // two lines again.
  lines.SetText(sem->Get(textCol, id, -1).replace(QLatin1Char('\t'), QStringLiteral("\r\n")));
  Layer->ImportSettings(lines);
}

bool TAlphaRender::Del(VGLayerBase *Layer) {
  if (OnBeforeDelLayer)
    OnBeforeDelLayer(Layer);
  const auto it = std::find_if(FRenderList.begin(), FRenderList.end(),
                               [&](const TListRec &R) { return R.Layer == Layer; });
  // A layer added during the running redraw waits for its end, yet is the
  // model's already: it goes as it would from its group.
  const auto waiting = std::find(FPendingAdd.begin(), FPendingAdd.end(), Layer);
  if (it == FRenderList.end() && waiting == FPendingAdd.end())
    return false;
  const int index = int(it - FRenderList.begin());
  // A waiting layer has no index yet, so its group is worked out the way Add will do it; the
  // protection of groups thus holds for it as well.
  const int g = it != FRenderList.end() ? GroupOfIndex(index) : TargetGroup(Layer);
  if (g < 0)
    return false;
  // A group line without "=" has no name part, so the whole line serves as the name.
  const QString group = FGroupList.Names(g).isEmpty() ? FGroupList[g] : FGroupList.Names(g);
  const bool deletable = g <= FDefaultGroup || group == QLatin1String("Result") ||
                         group == QLatin1String("Settings") || group == QLatin1String("Legend");
  if (!deletable)
    return false;
  if (CurrentLayer == Layer)
    CurrentLayer = nullptr;
  // The layer was never inserted, so no group range changes and the model is not marked as
  // modified.
  if (it == FRenderList.end()) {
    FPendingAdd.erase(waiting);
    ReleaseLayer(Layer);
    return true;
  }
  // The layer stays registered, and can still be found, until FlushDeferred. A second Del during
  // the same redraw does not queue it again.
  if (FInDraw) {
    // The redraw may be drawing this very layer: free it at the redraw's end.
    if (std::find(FPendingDel.begin(), FPendingDel.end(), Layer) == FPendingDel.end())
      FPendingDel.push_back(Layer);
    FStopReq = true;
    return true;
  }
  Unregister(index);
  return true;
}

void TAlphaRender::Unregister(int Index) {
  // The group must be found before the ranges change, because GroupOfIndex reads them.
  const int g = GroupOfIndex(Index);
  FTypes[size_t(g)].ry() -= 1;
  for (size_t i = size_t(g) + 1; i < FTypes.size(); ++i)
    FTypes[i].rx() -= 1;
  // The pointer is taken out before the record is erased, since the release needs it afterwards.
  VGLayerBase *layer = FRenderList[size_t(Index)].Layer;
  FRenderList.erase(FRenderList.begin() + Index);
  ReleaseLayer(layer);
  SetModified(true);
  FRebuildReq = true;
}

void TAlphaRender::FlushDeferred() {
  // Takes over both queues before working on them. FInDraw must be false by now, or Add would put
  // each layer straight back into FPendingAdd.
  std::vector<VGLayerBase *> dels, adds;
  dels.swap(FPendingDel);
  adds.swap(FPendingAdd);
  for (VGLayerBase *layer : dels) {
    // Searched anew for each layer, because every Unregister shifts the positions behind it.
    const auto it = std::find_if(FRenderList.begin(), FRenderList.end(),
                                 [&](const TListRec &R) { return R.Layer == layer; });
    if (it != FRenderList.end())
      Unregister(int(it - FRenderList.begin()));
  }
  for (size_t i = 0; i < adds.size(); ++i) {
    try {
      if (!Add(adds[i]))
        ReleaseLayer(adds[i]);
    } catch (...) {
      // The swap took these layers out of FPendingAdd, so the one that failed and those after it
      // would have no owner left. They are released before the exception goes on.
      for (size_t j = i; j < adds.size(); ++j)
        ReleaseLayer(adds[j]);
      throw;
    }
  }
}

bool TAlphaRender::LayerUp() {
  if (!CurrentLayer || FInDraw)
    return false;
  int index = -1;
  // Starts at 1 because the layer at 0 has no predecessor to change places with.
  for (int i = 1; i < LayerCount(); ++i)
    if (FRenderList[size_t(i)].Layer == CurrentLayer) {
      index = i;
      break;
    }
  if (index < 1)
    return false;
  // A layer standing at a group's start may not move, or it would slip into the group before. With
  // groups starting at 0 and 2, index 2 is refused while index 3 changes places with 2.
  for (const QPoint &t : FTypes)
    if (t.x() == index)
      return false;
  // Whole records change places, so each layer keeps its finished picture and only the composition
  // has to be redone.
  std::swap(FRenderList[size_t(index)], FRenderList[size_t(index) - 1]);
  CurrentLayer->NeedToRebuild = true;
  return true;
}

// ---------------------------------------------------------------------------
// Finding

VGLayer *TAlphaRender::GetLayer(const QString &Name) const {
  if (Name.isEmpty())
    return nullptr;
  // Layers of other kinds with the same name are passed over; the overload below finds those too.
  for (const TListRec &rec : FRenderList)
    if (auto *v = dynamic_cast<VGLayer *>(rec.Layer); v && SameLayerName(v->Name, Name))
      return v;
  return nullptr;
}

bool TAlphaRender::GetLayer(const QString &Name, VGLayerBase *&Reference) const {
  for (const TListRec &rec : FRenderList)
    if (SameLayerName(rec.Layer->Name, Name)) {
      Reference = rec.Layer;
      return true;
    }
  return false;
}

std::unique_ptr<TStringList> TAlphaRender::GetLayerList() const {
  auto list = std::make_unique<TStringList>();
  for (const TListRec &rec : FRenderList)
    list->AddObject(rec.Layer->Name + QLatin1Char('=') + rec.Layer->Caption, rec.Layer);
  return list;
}

// ---------------------------------------------------------------------------
// Change tracking

void TAlphaRender::SetModified(bool Value) {
  FModified = Value;
  NeedAutoSave = Value;
}

void TAlphaRender::HandlerChgLayer(VGLayer *Layer, const QString &ID) {
  SetModified(true);
  // The flags and the time are set before the event, so a listener already sees the changed state.
  LastEditMoment = NowDateTime();
  if (OnChgLayer)
    OnChgLayer(Layer, ID);
}

void TAlphaRender::HandlerChgSem(TMemTable *Sem, const QString &ID) {
  SetModified(true);
  LastEditMoment = NowDateTime();
  if (OnChgSem)
    OnChgSem(Sem, ID);
}

// Takes the picture of a layer without rows out of the composition; otherwise its last image would
// go on showing objects that are gone. Does nothing while the table still has rows.
void TAlphaRender::HideEmptiedLayer(VGLayer *Layer) {
  if (Layer->Sem()->Count() != 0)
    return;
  for (TListRec &rec : FRenderList)
    if (rec.Layer == Layer) {
      rec.IsReady = false;
      // Marks the drawing buffer as used, so that it does not pass for a clean one.
      rec.Cleared = false;
      // Its picture may sit in the composition cache: compose again from here.
      Layer->NeedToRebuild = true;
    }
}

void TAlphaRender::LayerAddedHook(VGLayer *Sender) {
  if (RefreshLayerList)
    RefreshLayerList(this);
  Sender->NeedToRepaint = true;
  HideEmptiedLayer(Sender);
}

void TAlphaRender::LayerObjectErasedHook(VGLayer *Sender) {
  if (RefreshLayerList)
    RefreshLayerList(this);
  Sender->NeedToRepaint = true;
  // A name that is not registered is skipped without an error. The routine gets an empty text, not
  // the ids of the erased objects.
  if (!Sender->OnErase.isEmpty())
    if (const TEraseMethod method = EraseMethods().Find(Sender->OnErase))
      method(QString());
  // Comes last so that it counts the rows left after the host routine has run.
  HideEmptiedLayer(Sender);
}
