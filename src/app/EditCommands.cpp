/*
 * Runs the editing commands of the main window on the network, its parameters and its geometry.
 * Each handler finds its layer in the map context or through the window's TreeLayer hook, and many
 * do nothing when it is missing. Changes made here are grouped in an undo step, and objects a
 * command has found or altered are usually shown by the selection mask and a repaint request.
 * Commands that walk a layer while changing it first copy the row ids. Results come back as a
 * message box, a log tab, log lines or a refreshed layer tree.
 */
#include "app/EditCommands.h"

#include "app/ActionList.h"
#include "app/LayerLegends.h"
#include "app/ReportTabs.h"
#include "calc/HeatStartState.h"
#include "calc/SewageStartDepths.h"
#include "core/Errors.h"
#include "core/Progress.h"
#include "core/Prompt.h"
#include "core/UndoTransaction.h"
#include "core/IdList.h"
#include "core/AttributeTable.h"
#include "geo/VectorLayer.h"
#include "map/MapModel.h"
#include "map/MapContext.h"
#include "tools/AffineTransforms.h"
#include "tools/GeometryTools.h"
#include "tools/ImportPipes.h"
#include "tools/NetworkSimplify.h"
#include "tools/ParamFills.h"
#include "tools/SquareDistricts.h"
#include "tools/UndoStep.h"
#include "tools/WalkProgress.h"

#include <set>
#include <utility>
#include <vector>

namespace {

constexpr quint8 kSelected = 0x20;

// The ids of a layer in row order.
std::vector<qint64> RowIDs(const VGLayer &L) {
  std::vector<qint64> ids;
  ids.reserve(size_t(L.Sem()->Count()));
  for (int i = 0; i < L.Sem()->Count(); ++i)
    ids.push_back(L.Sem()->GetKey(i));
  return ids;
}

} // namespace

TEditCommands::TEditCommands(TMapContext &Map, const TReportTabs &Tabs) : FMap(Map), FTabs(Tabs) {}

void TEditCommands::Sync() const {
  if (Hooks.SyncLayerTree)
    Hooks.SyncLayerTree();
}

// ---------------------------------------------------------------------------
// Network

void TEditCommands::NetworkSimplificationActionExecute() {
  // The joins mark the pipes they make; over the whole network that marking
  // is no selection the user asked for, and the next edit would offer to
  // fill every marked pipe. The user's own selection stays.
  VGLayer *pipes = FMap.PipeLayer;
  // Taken before the joins, since afterwards the user's marks and those of the joins look the
  // same.
  std::set<qint64> selected;
  if (pipes)
    for (const qint64 id : RowIDs(*pipes))
      if (pipes->Sem()->IsMask(id, kSelected))
        selected.insert(id);
  // The marks go within the same step: outside it they would be a step of
  // their own, and Undo would take back only them.
  TUndoStep step(QStringLiteral("Упрощение сети"));
  SimplifyNetwork(FMap.Render);
  if (!pipes)
    return;
  // The ids are read anew because the joins change the set of pipes. If only pipe 4 was selected
  // before and 4, 9 and 12 are marked now, 9 and 12 lose the mark.
  for (const qint64 id : RowIDs(*pipes))
    if (!selected.count(id) && pipes->Sem()->IsMask(id, kSelected))
      pipes->RemMask(id, kSelected);
  pipes->NeedToRepaint = true;
}

void TEditCommands::EraseNodesActionExecute() {
  VGLayer *junc = FMap.JuncLayer;
  if (!junc)
    return;
  TUndoStep step(QStringLiteral("Упрощение сети"));
  // From the last row to the first, as the rows stood before the first join.
  std::vector<qint64> chosen;
  for (int i = junc->Sem()->Count() - 1; i >= 0; --i)
    if (junc->Sem()->IsMask(junc->Sem()->GetKey(i), kSelected))
      chosen.push_back(junc->Sem()->GetKey(i));
  // The whole list is gathered before the first join, because EraseNodes changes the rows that the
  // loop above walks by position.
  for (const qint64 id : chosen)
    EraseNodes(FMap.PipeLayer, junc, id);
  if (FMap.PipeLayer)
    FMap.PipeLayer->NeedToRepaint = true;
  junc->NeedToRepaint = true;
}

void TEditCommands::GeneralActionExecute() {
  // Built before the step is opened, so an empty skeleton leaves no trace in the undo list. The
  // skeleton may span several layers, and its marks are added to the existing selection.
  const std::unique_ptr<TIntList> skeleton = BuildNetworkSkeleton(FMap.Render);
  if (skeleton->Count() == 0)
    return;
  TUndoTransaction step(QStringLiteral("Отобразить скелет сети"));
  for (int i = 0; i < skeleton->Count(); ++i)
    if (auto *l = dynamic_cast<VGLayer *>(skeleton->GetObj(i))) {
      l->AddMask(skeleton->GetKey(i), kSelected);
      l->NeedToRepaint = true;
    }
}

void TEditCommands::ShowLayerLegendActionExecute() {
  // The cast answers null both for no current layer and for one that is no vector layer, and the
  // command then does nothing.
  auto *layer = dynamic_cast<VGLayer *>(FMap.Render.CurrentLayer);
  if (layer && ShowLayerLegends(FMap.Render, *layer).Added > 0)
    Sync();
}

void TEditCommands::EraseCycledPipesActionExecute() {
  VGLayer *pipes = FMap.PipeLayer;
  if (!pipes)
    return;
  // A network with no such pipe leaves no empty undo step.
  TUndoStep step(QStringLiteral("Удаление нулевых труб"));
  THideProgress hide;
  const std::vector<qint64> ids = RowIDs(*pipes);
  const int n = int(ids.size());
  TWalkProgress walk;
  // n stays the count from before the first deletion, so the progress runs evenly from the last
  // index down to 0.
  for (int i = n - 1; i >= 0; --i) {
    walk.Show(QString::number(i) + QLatin1Char('/') + QString::number(n), QStringLiteral(":"));
    // The layer is compared along with the id, as objects in different layers may share an id.
    const qint64 id = ids[size_t(i)];
    // Both ends on one object, or both untied.
    if (pipes->MasterFLayer(id) == pipes->MasterLLayer(id) && pipes->MasterFID(id) == pipes->MasterLID(id))
      pipes->DelGeom(id);
  }
}

void TEditCommands::PipeSimplActionExecute() {
  VGLayer *pipes = FMap.PipeLayer;
  if (!pipes)
    return;
  // Pipes without repeated vertices leave no empty undo step.
  TUndoStep step(QStringLiteral("Упрощение труб"));
  for (const qint64 id : RowIDs(*pipes)) {
    std::unique_ptr<TGeometry> g = pipes->GetGeom(id, true);
    if (!g)
      continue;
    // A pipe of several parts ends the whole command by exception: the pipes after it are not
    // visited, while those before it have already been written within the step.
    if (g->PartCnt() != 1)
      throw ERvError(QStringLiteral("Составная труба"));
    // Going backwards, a deletion moves only points that were already compared. A A B B first
    // loses one B, then one A, and A B remains; a pipe of just A A is left alone.
    bool changed = false;
    // A line keeps two vertices, even where both stand in one place.
    for (int i = g->PointCnt() - 1; i >= 1 && g->PointCnt() > 2; --i)
      if (g->GetPoint(i) == g->GetPoint(i - 1)) {
        g->DelPoint(i - 1);
        changed = true;
      }
    if (!changed)
      continue;
    // Only changed pipes are written and marked, so the selection afterwards shows what the
    // command altered.
    pipes->SetGeom(id, *g);
    pipes->AddMask(id, kSelected);
    pipes->NeedToRepaint = true;
  }
}

void TEditCommands::TestPipesTopologyActionExecute() {
  VGLayer *pipes = FMap.PipeLayer;
  if (!pipes)
    return;
  // Finding nothing selects nothing: no empty step is left.
  TUndoStep step(QStringLiteral("Проверка топологии труб"));
  // One untied end is enough to mark a pipe. Earlier marks are not cleared, so the result adds to
  // the selection.
  for (const qint64 id : RowIDs(*pipes))
    if (!pipes->MasterFLayer(id) || !pipes->MasterLLayer(id)) {
      pipes->AddMask(id, kSelected);
      pipes->NeedToRepaint = true;
    }
}

void TEditCommands::FindDoublePipesActionExecute() {
  VGLayer *junc = FMap.JuncLayer;
  if (!junc)
    return;
  TUndoStep step(QStringLiteral("FindDoublePipesAction"));
  for (const qint64 id : RowIDs(*junc)) {
    TIntList links;
    junc->GetSlaveList(id, &links, nullptr);
    // Holds the far ends already reached from this junction, as layer and id together. With links
    // to junctions 2, 2 and 3, the second link to 2 is marked and the first is not. The pair is
    // seen again from junction 2, where the later one in that junction's list is marked.
    std::set<std::pair<const VGLayer *, qint64>> met;
    for (int k = 0; k < links.Count(); ++k) {
      auto *link = dynamic_cast<VGLayer *>(links.GetObj(k));
      if (!link)
        continue;
      const qint64 l = links.GetKey(k);
      // A link may be drawn in either direction, so the far end is its last end when it starts
      // here and its first end otherwise.
      const bool fromHere = link->MasterFLayer(l) == junc && link->MasterFID(l) == id;
      const std::pair<const VGLayer *, qint64> other =
          fromHere ? std::pair<const VGLayer *, qint64>{link->MasterLLayer(l), link->MasterLID(l)}
                   : std::pair<const VGLayer *, qint64>{link->MasterFLayer(l), link->MasterFID(l)};
      if (!met.insert(other).second) {
        link->AddMask(l, kSelected);
        link->NeedToRepaint = true;
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Parameters

void TEditCommands::FillDiamActionExecute() {
  // The sign carries the outcome: -3 means three diameters are still empty, while 0 or more is the
  // count reported with success.
  const int r = FillDiameters(FMap.Render);
  Prompt().Message(TPromptKind::Information,
                   r < 0 ? QStringLiteral("Осталось незаполненных диаметров: ") + QString::number(-r)
                         : QStringLiteral("Все диаметры заполнены (") + QString::number(r) + QLatin1Char(')'));
}

void TEditCommands::FillMinorLossActionExecute() {
  TUndoTransaction step(QStringLiteral("Заполнить малые потери на трубах"));
  FillMinorLosses(FMap.PipeLayer);
}

void TEditCommands::FillPumpEfficActionExecute() {
  FillPumpEfficiency(FMap.Render);
  Sync();
}

void TEditCommands::RemoveClosedDemandActionExecute() { RemoveClosedDemands(FMap.Render); }

void TEditCommands::FindDiamDiffActionExecute() {
  FindDiameterChanges(FMap.Render);
  Sync();
}

void TEditCommands::FillStartTempActionExecute() {
  StartConditions(true, QStringLiteral("Заполнить начальную температуру труб"));
}

void TEditCommands::EraseStartCondActionExecute() { StartConditions(false, QStringLiteral("Удалить начальные условия")); }

void TEditCommands::StartConditions(bool Fill, const QString &Caption) {
  // This text stays only when the model is neither heat nor sewage. Otherwise the tool's answer
  // replaces it, and an empty answer means success and no box.
  QString message = QStringLiteral("Неприменимо для водоснабжения");
  {
    TOpenTransaction step;
    step.Open(Caption);
    if (IsHeatModel(FMap.Render.ModelType))
      message = Fill ? FillStartTemperatures(FMap.Render) : EraseStartTemperatures(FMap.Render);
    else if (IsSewageModel(FMap.Render.ModelType))
      message = Fill ? FillInitialDepths(FMap.Render) : ClearInitialDepths(FMap.Render);
    // The step is finished before the message box below, so the box does not hold it open.
    step.CloseOrDrop();
  }
  if (!message.isEmpty())
    Prompt().Message(TPromptKind::Error, message);
}

// ---------------------------------------------------------------------------
// Geometry

void TEditCommands::LayerTransformActionExecute() {
  // A missing hook or a layer that is no vector layer reaches the tool as null, so the tool has to
  // cope with that.
  TransformSelectedLayer(Hooks.TreeLayer ? dynamic_cast<VGLayer *>(Hooks.TreeLayer()) : nullptr);
}

void TEditCommands::ModelTransformActionExecute() { TransformModel(FMap.Render); }

void TEditCommands::SquareRegionsActionExecute() {
  {
    // The inner block ends the step before the layer tree is refreshed.
    TUndoTransaction step(QStringLiteral("Определить квадратные райноны"));
    BuildSquareDistricts(FMap.Render);
  }
  Sync();
}

void TEditCommands::MagnetFinalJuncsActionExecute() {
  auto *target = Hooks.TreeLayer ? dynamic_cast<VGLayer *>(Hooks.TreeLayer()) : nullptr;
  if (!target) {
    Prompt().Message(TPromptKind::Error, QStringLiteral("Требуется выбрать векторный слой подложки"));
    return;
  }
  TUndoTransaction step(QStringLiteral("Изменение вводов"));
  MagnetFinalJunctions(target, FMap.JuncLayer);
}

void TEditCommands::HouseFromLinesActionExecute() {
  auto *layer = Hooks.TreeLayer ? dynamic_cast<VGLayer *>(Hooks.TreeLayer()) : nullptr;
  if (!layer)
    return;
  TUndoTransaction step(QStringLiteral("Дома из слоя линий"));
  HousesFromLines(layer);
}

void TEditCommands::GoToXYActionExecute() { GoToCoordinates(FMap.Render); }

// ---------------------------------------------------------------------------
// Drawings into pipes

void TEditCommands::ImportPipesActionExecute() {
  // An empty report is the sign of success; any line in it opens the log tab instead of the box.
  const std::unique_ptr<TStringList> report = ImportPipesFromLayer(FMap.Render);
  if (report->Count() == 0)
    Prompt().Message(TPromptKind::Information, QStringLiteral("Импорт труб выполнен без ошибок."));
  else
    FTabs.ShowLogTab(*report, QStringLiteral("Импорт труб"));
}

void TEditCommands::RepairPipesExtLayerActionExecute() {
  auto *lines = Hooks.TreeLayer ? dynamic_cast<VGLayer *>(Hooks.TreeLayer()) : nullptr;
  if (!lines)
    return;
  // Declared outside the block so that the report outlives the step and is logged after it has
  // ended.
  std::unique_ptr<TStringList> report;
  {
    TOpenTransaction step;
    step.Open(QStringLiteral("Под домами"));
    report = RepairPipesExtLayer(FMap.Render, lines);
    step.CloseOrDrop();
  }
  // Each line goes to the log together with the object attached to it. Without a Log hook the
  // report is dropped.
  if (Hooks.Log)
    for (int i = 0; i < report->Count(); ++i)
      Hooks.Log((*report)[i], report->GetObject(i));
}

void TEditCommands::PasteGeometryText(const QString &Text) {
  QStringList skipped;
  const QString error = PasteGeometry(FMap.Render, Text, &skipped);
  if (!skipped.isEmpty() && Hooks.Log)
    Hooks.Log(QStringLiteral("Не вставлены слои вне модели: ") + skipped.join(QStringLiteral(", ")), nullptr);
  // The repaint is asked for before the error is looked at, so the map is redrawn even when the
  // paste answers an error. A model may lack some of these layers.
  for (VGLayer *l : {FMap.JuncLayer, FMap.TankLayer, FMap.ResrLayer, FMap.PipeLayer, FMap.PumpLayer, FMap.ValvLayer})
    if (l)
      l->NeedToRepaint = true;
  if (!error.isEmpty())
    Prompt().Message(TPromptKind::Error, error);
}
