// The demand and geocoding commands: the window's side of TDemandCommands,
// with the demand window and the column chooser the tools ask through.
#include "ui/main/MainForm.h"

#include "app/DemandCommands.h"
#include "geo/VectorLayer.h"
#include "map/MapContext.h"
#include "tools/FieldChoice.h"
#include "ui/frames/DemandForm.h"
#include "ui/main/MainActions.h"
#include "ui/map/MapFrame.h"
#include "ui/frames/FrameLayerList.h"
#include "ui/frames/FieldSelectDialog.h"

// Needs Map, ReportTabs, FSecrets and Actions in place, since their values are read or captured
// here.
void TMainForm::AttachDemandCommands() {
  FieldChooser() = [](TMemTable &Table, const QStringList &Params) { return SelectFields(Table, Params).Lines; };
  Demand = std::make_unique<TDemandCommands>(*Render(), ReportTabs);
  // The layers go over as getters, not pointers, so each call reads the map's current layer or the
  // tree's current selection.
  Demand->JuncLayer = [this] { return Map->Map->JuncLayer; };
  Demand->PumpLayer = [this] { return Map->Map->PumpLayer; };
  Demand->TreeLayer = [this] { return frmLayerList->SelectedLayer<VGLayer>(); };
  Demand->ShowDemandWindow = [this](TAlphaRender &Model) {
    ShowDemandForm(Model, [this](VGLayer *L, qint64 ID) { return CenterOnObject(L, ID); });
  };
  Demand->Started = [this](const QString &Action) { RecentAdd(Actions->Action(Action)); };
  // Only the raw pointer is passed. FSecrets keeps ownership, so what it holds must live as long
  // as Demand uses it.
  Demand->Service.Secrets = FSecrets.get();
  Demand->AttachTo(Actions->List);
  Actions->UpdateAll();
}
