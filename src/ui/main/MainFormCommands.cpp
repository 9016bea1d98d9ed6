// The commands of the main window itself ("Прервать", search, menu search,
// the device chart, closing tabs), the map tool buttons, and the state the
// enabling rules of every command look at.
#include "ui/main/MainForm.h"

#include "app/ColumnUnits.h"
#include "app/MeasuredData.h"
#include "app/LayerCommands.h"
#include "core/Errors.h"
#include "core/Numbers.h"
#include "core/Prompt.h"
#include "core/StringList.h"
#include "core/FloatList.h"
#include "geo/VectorLayer.h"
#include "map/MapModel.h"
#include "map/MapContext.h"
#include "ui/main/About.h"
#include "ui/main/DataCalendar.h"
#include "ui/main/MainActions.h"
#include "ui/map/MapFrame.h"
#include "ui/main/ResultTabs.h"
#include "ui/frames/MenuSearchForm.h"
#include "ui/frames/MeasuredChartFrame.h"
#include "ui/frames/SearchDialog.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QChartView>
#include <QMenuBar>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <cmath>

// Gathers what the enabling rules read: the model's part comes from ModelActionState, then the run
// flag and the copy source are added. Without a map or its model the default state is returned. A
// missing map context only means that no object is being drawn.
TActionState TMainForm::ActionState() const {
  if (!Map || !Map->Render)
    return TActionState();
  TActionState s = ModelActionState(*Render(), Map->Map ? Map->Map->NewObj : nullptr);
  // One calculation context of the three is enough to count as a run in progress.
  s.RunGoing = Context.WC || Context.SC || Context.HC;
  // Copying takes objects from the map, or lines from a grid or a chart.
  QWidget *f = QApplication::focusWidget();
  // The page control hands its focus to its tab bar: the map page is in
  // front whenever the focus is anywhere in the control and page 0 is shown.
  const bool onMap = pcCenter && pcCenter->currentIndex() == 0 && f && (f == pcCenter || pcCenter->isAncestorOf(f));
  // With no focused widget f is null and both casts give null, so the result is false. The casts
  // test the focused widget itself: a cell editor inside a grid does not count as the grid.
  s.CopySourceActive = onMap || qobject_cast<QTableView *>(f) || qobject_cast<QChartView *>(f);
  return s;
}

// Actions, ToolGroup and Map must exist before this call, as they are used here directly.
// ResultTabs is read only when its handler runs.
void TMainForm::AttachCommands() {
  Actions->SetHandler(QStringLiteral("ClosePageAction"), [this] { ResultTabs->ClosePage(); });
  Actions->SetHandler(QStringLiteral("CloseAllReportsAction"), [this] { CloseAllTabs(); });
  Actions->SetHandler(QStringLiteral("EscAction"), [this] { EscActionExecute(); });
  Actions->SetHandler(QStringLiteral("SearchAction"), [this] { SearchActionExecute(); });
  Actions->SetHandler(QStringLiteral("MenuItemSearchAction"), [this] { MenuItemSearchActionExecute(); });
  Actions->SetHandler(QStringLiteral("GraphAction"), [this] { GraphActionExecute(); });
  Actions->SetHandler(QStringLiteral("BuildSewageProfileAction"), [this] { BuildSewageProfileActionExecute(); });
  Actions->SetHandler(QStringLiteral("SettingsAction"), [this] { EditProgramSettings(); });
  Actions->SetHandler(QStringLiteral("AboutAction"), [this] { ShowAbout(this); });
  Actions->SetHandler(QStringLiteral("ExportMIFLayerAction"), [this] { ExportMIFLayerActionExecute(); });
  AttachFileCommands();
  AttachUtilities();
  // Qt emits idClicked for clicks, not for setChecked, so code that checks a tool button that way
  // must set the cursor itself.
  connect(ToolGroup, &QButtonGroup::idClicked, this, [this] { EscapeNewObj(); });
  Map->OnPopupMenu = [this] { MapPopupMenuPopup(); };
  AttachZoneCommands();
  AttachReportCommands();
  AttachEditCommands();
  AttachDemandCommands();
}

void TMainForm::EscActionExecute() { Map->AbandonDrawing(); }

void TMainForm::ExportMIFLayerActionExecute() {
  try {
    ExportCurrentLayerMIF(*Render());
  } catch (const std::exception &e) {
    Prompt().Message(TPromptKind::Error, FailureText(e));
  }
}

// The drawing is dropped first, because ActionState passes the object being drawn to the enabling
// rules that are refreshed at the end.
void TMainForm::EscapeNewObj() {
  EscActionExecute();
  switch (DownTool()) {
  case TMapTool::Mouse:
    Map->SetImageCursor(mcPick);
    break;
  case TMapTool::NewPipe:
    Map->SetImageCursor(mcPen);
    break;
  case TMapTool::Select:
    Map->SetImageCursor(mcArea);
    break;
  // The other tools leave the cursor as it was.
  default:
    break;
  }
  Actions->UpdateAll();
}

void TMainForm::MapPopupMenuPopup() {
  EscActionExecute();
  PressPickTool();
  Map->SetImageCursor(mcPick);
  Map->PopupMenuPopup();
}

void TMainForm::UpdateHeatItems() { SelectBypassItem->setVisible(IsHeatModel(Render()->ModelType)); }

// The command enters the recent list before the dialog opens, so a cancelled search is listed too.
// The properties are shown whether or not CenterOnObject succeeds.
void TMainForm::SearchActionExecute() {
  RecentAdd(Actions->Action(QStringLiteral("SearchAction")));
  VGLayer *layer = nullptr;
  qint64 id = 0;
  if (!ShowSearchForm(Render(), layer, id) || !layer)
    return;
  CenterOnObject(layer, id);
  ShowObjectProperties(layer, id);
}

void TMainForm::MenuItemSearchActionExecute() {
  TfmMenuSearch dialog(this);
  dialog.SetMenu(menuBar());
  dialog.exec();
}

// Every check comes before the tab is made, so a refusal leaves no empty tab behind. The selected
// device must be in the current layer and have a row in its table.
void TMainForm::GraphActionExecute() {
  RecentAdd(Actions->Action(QStringLiteral("GraphAction")));
  VGLayer *dev = Map->Map ? Map->Map->DevLayer : nullptr;
  TDataManager *data = Context.DataManager.get();
  // The command charts a device's measured data: anything else is told why
  // nothing is drawn.
  if (!dev || Render()->CurrentLayer != dev || dev->Sem()->Count() == 0 || dev->Sem()->IndexOf(dev->CurrentID) < 0) {
    Prompt().Message(TPromptKind::Information,
                     QStringLiteral("График строится по данным датчика: выберите датчик на карте или в слое устройств"));
    return;
  }
  if (!data) {
    Prompt().Message(TPromptKind::Information, QStringLiteral("Нет подключенных данных измерений"));
    return;
  }
  // The measured data number devices on their own; this number selects the data, while CurrentID
  // stays the key into the layer's table.
  const int no = data->DevID(dev->CurrentID);
  double from = 0, to = 0;
  if (!DeviceChartInterval(*data, no, Calendar->Date(), Calendar->EndDate(), from, to)) {
    Prompt().Message(TPromptKind::Information, QStringLiteral("Для выбранного датчика нет данных измерений"));
    return;
  }
  // Column 0 means there is no such column: the name is then empty and the caption is just "Датчик
  // ".
  const int nameCol = dev->Sem()->ColID(QStringLiteral("Name"));
  const QString name = nameCol ? dev->Sem()->Get(nameCol, dev->CurrentID, -1) : QString();
  QWidget *sheet = ResultTabs->AddResultTab(QStringLiteral("Датчик ") + name, false);
  auto *layout = new QVBoxLayout(sheet);
  layout->setContentsMargins(0, 0, 0, 0);
  auto *frame = new TfrmSCADA(sheet);
  layout->addWidget(frame);
  frame->SetValueUnit(LayerColumnUnit(*Render(), dev, dev->Sem()->ColID(QStringLiteral("DevValue")), dev->CurrentID));
  // Kept so that RefreshDeviceCharts can look up the device's number again.
  frame->DeviceID = dev->CurrentID;
  frame->Init(data, no, from, to);
}

// A chart keeps its present drawing when there is no data manager or its device has no interval
// for the calendar's days.
void TMainForm::RefreshDeviceCharts() {
  TDataManager *data = Context.DataManager.get();
  if (!data)
    return;
  // The search is recursive, so charts nested inside result pages are found, but only those below
  // pcCenter.
  for (TfrmSCADA *frame : pcCenter->findChildren<TfrmSCADA *>()) {
    // Found again by its id: a new set-up may have numbered the devices anew.
    const int no = data->DevID(frame->DeviceID);
    double from = 0, to = 0;
    if (DeviceChartInterval(*data, no, Calendar->Date(), Calendar->EndDate(), from, to))
      frame->Init(data, no, from, to);
  }
}
