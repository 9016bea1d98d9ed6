// The main window's network tools: the localisation of a failed pipe, the
// supply zones and their reports, the selection commands with the three mode
// buttons, and the graph commands. The commands live below the widgets; here
// they get the map, the result tabs, the calendar, the layer tree and the
// property tree, and their command rows get handlers.
#include "ui/main/MainForm.h"

#include "app/ObjectCallbacks.h"
#include "app/GraphCommands.h"
#include "app/LocalBreak.h"
#include "app/SelectionCommands.h"
#include "app/SupplyZones.h"
#include "app/ZoneReports.h"
#include "core/Errors.h"
#include "core/Prompt.h"
#include "map/MapContext.h"
#include "ui/main/DataCalendar.h"
#include "ui/main/MainActions.h"
#include "ui/map/MapFrame.h"
#include "ui/main/ResultTabs.h"
#include "ui/frames/FrameLayerList.h"
#include "ui/frames/QueryDialog.h"

#include <QAction>
#include <QTimer>
#include <QToolButton>

// Runs the network tools behind one common wrapper and connects them to the window. BindCommand
// stores a handler that goes through RunCommand, which notes the command as recent, runs its body,
// turns an exception into an error message and refreshes the shown object. AttachZoneCommands
// creates the tool objects, fills their hooks and binds their commands. It needs Map, ResultTabs
// and Results to exist, and it sets ReportTabs, which AttachReportCommands passes on, so it has to
// run before that method.
void TMainForm::RunCommand(const QString &Action, const std::function<void()> &Body) {
  // An empty name means a run without an entry in the recent list, as for the erase from the layer
  // tree below.
  if (!Action.isEmpty())
    RecentAdd(Actions->Action(Action));
  try {
    Body();
  } catch (const std::exception &e) {
    Prompt().Message(TPromptKind::Error, FailureText(e));
  }
  // A command may have removed or changed the object the property tree
  // shows: the tree shows what is there now.
  if (ObjectCallbacks)
    ObjectCallbacks->RefreshShownObject();
}

void TMainForm::BindCommand(const char *Action, std::function<void()> Body) {
  // The handler outlives this call, so it holds its own copy of the name and takes over the body.
  const QString name = QLatin1String(Action);
  Actions->SetHandler(name, [this, name, Body = std::move(Body)] { RunCommand(name, Body); });
}

void TMainForm::AttachZoneCommands() {
  TMapContext &map = *Map->Map;
  // Set before the tools are created, since each of them is given it. The order below matters too:
  // ZoneReports takes *Zones and GraphCommands takes *Selection, so those two objects must exist
  // first and must outlive their users.
  ReportTabs = ResultTabs->ReportHooks();
  Selection = std::make_unique<TSelectionCommands>(map, ReportTabs);
  LocalBreak = std::make_unique<TLocalBreak>(map, Context, ReportTabs);
  Zones = std::make_unique<TSupplyZones>(map, Context, ReportTabs);
  ZoneReports = std::make_unique<TZoneReports>(map, Context, *Results, ReportTabs, *Zones);
  GraphCommands = std::make_unique<TGraphCommands>(map, ReportTabs, *Selection);

  TSelectionCommands::THooks &s = Selection->Hooks;
  s.TreeLayer = [this] { return frmLayerList->SelectedLayer<VGLayer>(); };
  s.TreeGroup = [this] { return frmLayerList->Tree.GroupVectors(frmLayerList->ActiveRow()); };
  s.Log = [this](const QString &Text, TObject *Obj) { LogMessage(Text, Obj); };
  s.RedrawTimer = [this](bool Running) { Running ? Map->GISTimer->start() : Map->GISTimer->stop(); };
  s.ForceEditClose = [this] { ForceEditClose(); };
  // Both PropTree callbacks may be unset, and calling an empty std::function throws. No callback
  // therefore counts as no shown layer, and the clearing below is skipped.
  s.ShownLayer = [this] { return ObjectCallbacks->PropTree.ShownLayer ? ObjectCallbacks->PropTree.ShownLayer() : nullptr; };
  s.ClearProperties = [this] {
    if (ObjectCallbacks->PropTree.Clear)
      ObjectCallbacks->PropTree.Clear();
  };
  s.ShowQuery = [this] {
    MakeQuery(this);
    ShowQuery(Render());
  };
  // The buttons show the mode and set it; the commands set it back.
  const std::pair<QToolButton *, TSelMode> modes[] = {
      {SelEqButton, TSelMode::Eq}, {SelOrButton, TSelMode::Or}, {SelAndButton, TSelMode::And}};
  // The mode is copied into each lambda by an init-capture, so the handler does not depend on the
  // local array after this method returns.
  for (const auto &[button, mode] : modes)
    connect(button, &QToolButton::clicked, this, [this, mode = mode] { Selection->SetMode(mode); });
  // Captures the whole array by value for the same reason. setChecked does not emit clicked, so
  // showing a mode here does not call SetMode again.
  Selection->OnModeChanged = [modes](TSelMode Mode) {
    for (const auto &[button, mode] : modes)
      if (mode == Mode)
        button->setChecked(true);
  };
  frmLayerList->EraseSelected = [this](VGLayer *L) {
    RunCommand(QString(), [this, L] { Selection->EraseSelectedObjects(L); });
    // Outside RunCommand, which catches a failed erase, so the tree is brought up to date in that
    // case as well.
    SyncLayerList();
  };

  const auto firstDay = [this] { return double(Calendar->Date()); };
  Zones->Hooks.CalendarFirstDay = firstDay;
  // The last day is never before the first: with Date 45010 and EndDate 45003 the result is 45010,
  // a range of one day.
  Zones->Hooks.CalendarLastDay = [this] { return double(std::max(Calendar->EndDate(), Calendar->Date())); };
  Zones->Hooks.SyncLayerTree = [this] { SyncLayerList(); };
  ZoneReports->Hooks.CalendarFirstDay = firstDay;
  ZoneReports->Hooks.Log = [this](const QString &Text, TObject *Obj) { LogMessage(Text, Obj); };

  const auto bind = [this](const char *Name, std::function<void()> Body) { BindCommand(Name, std::move(Body)); };
  bind("LocalBreakAction", [this] { LocalBreak->LocalBreakActionExecute(); });
  bind("FindZonesAction", [this] { Zones->FindZonesActionExecute(); });
  bind("RecalcZoneInflowAction", [this] { Zones->RecalcZoneInflowActionExecute(); });
  bind("CheckMinInflowAction", [this] { Zones->CheckMinInflowActionExecute(); });
  bind("ZonesLast24Action", [this] { ZoneReports->ZonesLast24ActionExecute(); });
  bind("Waterloss24hAction", [this] { ZoneReports->Waterloss24hActionExecute(); });
  bind("WaterLossPerZoneAction", [this] { ZoneReports->WaterLossPerZoneActionExecute(); });

  // The lambdas below hold a reference to the object that Selection owns, not to the pointer.
  // Replacing Selection later would leave them dangling until the commands are bound again; the
  // same goes for graph below.
  TSelectionCommands &sel = *Selection;
  bind("SelectNoneAction", [&sel] { sel.SelectNoneActionExecute(); });
  bind("SelectOnScreenAction", [&sel] { sel.SelectOnScreenActionExecute(); });
  bind("SelectByAreaAction", [&sel] { sel.SelectByAreaActionExecute(); });
  bind("SelectBySelectedAction", [&sel] { sel.SelectBySelectedActionExecute(); });
  bind("SelectFinalJuncsAction", [&sel] { sel.SelectFinalJuncsActionExecute(); });
  bind("SelectLinksFromJuncsAction", [&sel] { sel.SelectLinksFromJuncsActionExecute(); });
  bind("InvertLayerSelectionAction", [&sel] { sel.InvertLayerSelectionActionExecute(); });
  bind("SelectByTopoAction", [&sel] { sel.SelectByTopoActionExecute(); });
  bind("SelectBypass", [&sel] { sel.SelectBypassExecute(); });
  bind("SelectRefsAction", [&sel] { sel.SelectRefsActionExecute(); });
  // The layer tree is synchronised only after the erase has returned, because the erase may change
  // what the tree shows.
  bind("EraseSelectedAction", [this, &sel] {
    sel.EraseSelectedActionExecute();
    SyncLayerList();
  });
  bind("SelectIntersectWithPipesAction", [&sel] { sel.SelectIntersectWithPipesActionExecute(); });
  bind("SetNewObjAction", [&sel] { sel.SetNewObjActionExecute(); });
  bind("SetSelAction", [&sel] { sel.SetSelActionExecute(); });

  TGraphCommands &graph = *GraphCommands;
  bind("FlowDevAction", [&graph] { graph.FlowDevActionExecute(); });
  bind("GraphDistanceAction", [&graph] { graph.GraphDistanceActionExecute(); });
  bind("SelectFinalDirAction", [&graph] { graph.SelectFinalDirActionExecute(); });
  bind("AllignDevicesAction", [&graph] { graph.AllignDevicesActionExecute(); });
  bind("DetachLabelsDevicesAction", [&graph] { graph.DetachLabelsDevicesActionExecute(); });
}
