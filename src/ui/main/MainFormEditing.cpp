// The main window's editing commands: the network, parameter and geometry
// tools, the pipes imported from drawings, the lengths, the projection, the
// global offset and the paste of copied model objects. The commands live
// below the widgets; here they get the layer tree, the main log, the toggle
// "Длин", the projection chooser, the clipboard and the map model's change
// events.
#include "ui/main/MainForm.h"

#include "app/Clipboard.h"
#include "app/EditCommands.h"
#include "app/LengthCommands.h"
#include "core/Errors.h"
#include "core/Prompt.h"
#include "map/MapModel.h"
#include "map/MapContext.h"
#include "ui/main/MainActions.h"
#include "ui/map/MapFrame.h"
#include "ui/main/StatusPanels.h"
#include "ui/frames/FrameLayerList.h"
#include "ui/frames/ProjectionForm.h"

#include <QToolButton>

void TMainForm::AttachEditCommands() {
  TMapContext &map = *Map->Map;
  EditCommands = std::make_unique<TEditCommands>(map, ReportTabs);
  Lengths = std::make_unique<TLengthCommands>(map);

  TEditCommands::THooks &e = EditCommands->Hooks;
  e.TreeLayer = [this] { return frmLayerList->SelectedLayer<VGLayerBase>(); };
  e.SyncLayerTree = [this] { SyncLayerList(); };
  e.Log = [this](const QString &Text, TObject *Obj) { LogMessage(Text, Obj); };

  TLengthCommands::THooks &l = Lengths->Hooks;
  l.AutoLen = [this] { return sbAutoLen->isChecked(); };
  l.ChooseProjection = [](int Code) { return ::ChooseProjection(Code); };
  l.InvalidateStatus = [this] { StatusBar->update(); };
  TAlphaRender &render = *Render();
  // A failure of the change handler is told here: it must not break off the
  // edit that changed the layer.
  render.OnChgLayer = [this](VGLayer *Layer, const QString &ID) {
    try {
      Lengths->LayerChanged(Layer, ID);
    } catch (const std::exception &ex) {
      Prompt().Message(TPromptKind::Error, FailureText(ex));
    }
  };
  render.OnChgSem = [this](TMemTable *, const QString &) { StatusBar->update(); };

  const auto bind = [this](const char *Name, std::function<void()> Body) { BindCommand(Name, std::move(Body)); };
  TEditCommands &c = *EditCommands;
  bind("NetworkSimplificationAction", [&c] { c.NetworkSimplificationActionExecute(); });
  bind("EraseNodesAction", [&c] { c.EraseNodesActionExecute(); });
  bind("GeneralAction", [&c] { c.GeneralActionExecute(); });
  bind("ShowLayerLegendAction", [&c] { c.ShowLayerLegendActionExecute(); });
  bind("EraseCycledPipesAction", [&c] { c.EraseCycledPipesActionExecute(); });
  bind("PipeSimplAction", [&c] { c.PipeSimplActionExecute(); });
  bind("TestPipesTopologyAction", [&c] { c.TestPipesTopologyActionExecute(); });
  bind("FindDoublePipesAction", [&c] { c.FindDoublePipesActionExecute(); });
  bind("FillDiamAction", [&c] { c.FillDiamActionExecute(); });
  bind("FillMinorLossAction", [&c] { c.FillMinorLossActionExecute(); });
  bind("FillPumpEfficAction", [&c] { c.FillPumpEfficActionExecute(); });
  bind("RemoveClosedDemandAction", [&c] { c.RemoveClosedDemandActionExecute(); });
  bind("FindDiamDiffAction", [&c] { c.FindDiamDiffActionExecute(); });
  bind("FillStartTempAction", [&c] { c.FillStartTempActionExecute(); });
  bind("EraseStartCondAction", [&c] { c.EraseStartCondActionExecute(); });
  bind("LayerTransformAction", [&c] { c.LayerTransformActionExecute(); });
  bind("ModelTransformAction", [&c] { c.ModelTransformActionExecute(); });
  bind("SquareRegionsAction", [&c] { c.SquareRegionsActionExecute(); });
  bind("MagnetFinalJuncsAction", [&c] { c.MagnetFinalJuncsActionExecute(); });
  bind("HouseFromLinesAction", [&c] { c.HouseFromLinesActionExecute(); });
  bind("GoToXYAction", [&c] { c.GoToXYActionExecute(); });
  bind("ImportPipesAction", [&c] { c.ImportPipesActionExecute(); });
  bind("RepairPipesExtLayerAction", [&c] { c.RepairPipesExtLayerActionExecute(); });
  bind("PasteGeomAction", [&c] { c.PasteGeometryText(Clipboard().Text()); });

  TLengthCommands &len = *Lengths;
  bind("RecalcLenAction", [&len] { len.RecalcLenActionExecute(); });
  bind("ChooseProjectionAction", [&len] { len.ChooseProjectionActionExecute(); });
  bind("ChgGlobalOfsAction", [&len] { len.ChgGlobalOfsActionExecute(); });
}
