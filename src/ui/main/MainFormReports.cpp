// The main window's reports of measured against calculated values and of the
// network: the calibration and device correlation tables, the pipe, profile,
// summary, flow-change, length-export and demand reports, the energy report
// and the balance frame. The reports live below the widgets; here they get
// the map, the results, the result tabs, the calendar and the time slider,
// and their command rows get handlers.
#include "ui/main/MainForm.h"

#include "app/CalcGetters.h"
#include "app/CalibrationReports.h"
#include "app/EnergyReports.h"
#include "app/NetworkReports.h"
#include "map/MapContext.h"
#include "ui/main/DataCalendar.h"
#include "ui/main/MainActions.h"
#include "ui/map/MapFrame.h"
#include "ui/main/ResultTabs.h"
#include "ui/frames/BalanceReport.h"
#include "ui/frames/FieldSelectDialog.h"
#include "ui/frames/TimeBar.h"

void TMainForm::AttachReportCommands() {
  TMapContext &map = *Map->Map;
  CalibrationReports = std::make_unique<TCalibrationReports>(map, Context, *CalcGetters, ReportTabs);
  NetworkReports = std::make_unique<TNetworkReports>(map, Context, *Results, *ObjectCallbacks, ReportTabs);
  EnergyReports = std::make_unique<TEnergyReports>(map, Context, *Results, *CalcGetters, ReportTabs);
  CalibrationReports->Hooks.CalendarDay = [this] { return double(Calendar->Date()); };
  NetworkReports->Hooks.SelectFields = [](TMemTable &Table, const QStringList &Params) {
    return SelectFields(Table, Params).Lines;
  };
  EnergyReports->Hooks.TimeBarPosition = [this] { return TimeBar->Position(); };

  TCalibrationReports &cal = *CalibrationReports;
  using V = TCalibrationReports::TDevVariant;
  BindCommand("FlowCalReportAction", [&cal] { cal.FlowCalReportActionExecute(); });
  BindCommand("PressCalReportAction", [&cal] { cal.PressCalReportActionExecute(); });
  BindCommand("DiffCalReportAction", [&cal] { cal.DiffCalReportActionExecute(); });
  BindCommand("FlowDevCorrelation", [&cal] { cal.DevCorrelationExecute(V::Flow); });
  BindCommand("PressDevCorrelation", [&cal] { cal.DevCorrelationExecute(V::Press); });
  BindCommand("TotalDevCorrelation", [&cal] { cal.DevCorrelationExecute(V::Total); });

  TNetworkReports &net = *NetworkReports;
  BindCommand("PipesReportAction", [&net] { net.PipesReportActionExecute(); });
  BindCommand("ReportProfileAction", [&net] { net.ReportProfileActionExecute(); });
  BindCommand("PipesFlowChgAction", [&net] { net.PipesFlowChgActionExecute(); });
  BindCommand("TotalReportAction", [&net] { net.TotalReportActionExecute(); });
  BindCommand("PipeLenByNameAction", [&net] { net.PipeLenByNameActionExecute(); });
  BindCommand("AVGDemandOfSelectedAction", [&net] { net.AVGDemandOfSelectedActionExecute(); });
  BindCommand("TestNetworkAction", [&net] { net.TestNetworkActionExecute(); });

  BindCommand("EnergyReportAction", [this] { EnergyReports->EnergyReportActionExecute(); });
  BindCommand("BalansReportAction", [this] { BalansReportActionExecute(); });
}

void TMainForm::BalansReportActionExecute() {
  QWidget *sheet = ResultTabs->AddResultTab(QStringLiteral("Баланс"), false);
  TBalansReportFrame *frame = FillBalansSheet(sheet);
  BindWaterResults(*frame, Context, *Results);
  frame->Rebuild();
}
