// The data-transfer and layer-tool commands ("Утилиты"): the window's side
// of TUtilityCommands.
#include "ui/main/MainForm.h"

#include "app/UtilityCommands.h"
#include "geo/VectorLayer.h"
#include "map/MapContext.h"
#include "ui/main/MainActions.h"
#include "ui/map/MapFrame.h"
#include "ui/frames/FrameLayerList.h"
#include "ui/frames/TimeBar.h"

// Creates the utility commands and gives them the window's log, tabs, layer tree and time bar
// through hooks. Render and Results are dereferenced here, so both must exist before the call. The
// handlers are attached after the hooks are set, and the actions are refreshed last.
void TMainForm::AttachUtilities() {
  Utilities = std::make_unique<TUtilityCommands>(*Render(), Context, *Results);
  Utilities->ShowTableTab = [this](const TStringList &Table, const QString &Caption) { ShowTableTab(Table, Caption); };
  Utilities->LogMessage = [this](const QString &Line) { LogMessage(Line, nullptr); };
  Utilities->SyncLayerList = [this] { SyncLayerList(); };
  // Asked for at each call, so a command gets the layer that is current then.
  Utilities->JuncLayer = [this] { return Map->Map->JuncLayer; };
  Utilities->SelectedLayer = [this] { return frmLayerList->SelectedLayer<VGLayer>(); };
  Utilities->ResultsDropped = [this] {
    TimeBar->SetRange(false, 0);
    RefreshTimeBar();
  };
  Utilities->AttachTo(Actions->List);
  Actions->UpdateAll();
}
