#pragma once
// TCalibrationReports: measured against calculated over the whole last run,
// as tables in the result tabs.
//  - "Отчет калибровки потока" and "Отчет калибровки давления": per flow
//    (pipe, pump, valve) or pressure (junction) calibration point the mean
//    measured and mean calculated value of its `Time` / `Value` pairs and
//    their difference, and the correlation of the means over the points;
//  - "Средневкадратичное отклонение калибровок": per calibration point of
//    any field the mean absolute error, and their root mean square;
//  - the device correlations (flow, pressure, all): the same means for the
//    measurements that the data manager holds over the run's records, the
//    first of them on the calendar's day at the context's FirstRecordSec.
// Calibration times are whole seconds from the run's start, turned into
// records by the model's option "Report Timestep"; the devices' moments by
// the results' own report step. The calculated values are those of the
// records the reports step through; the window's TimePosition comes back on
// every way out, and its ReportStep is never changed.
//
// Failures are raised (ERvError) with the user's message, before any tab is
// shown. User-interface thread only.

#include <QString>

#include <functional>

class TCalcGetters;
class TMapContext;
class TMemTable;
class TReportTabs;
class TStringList;
class VGLayer;
struct TMainContext;

class TCalibrationReports {
public:
  enum class TDevVariant { Flow, Press, Total };
  struct THooks {
    std::function<double()> CalendarDay; // the calendar's chosen day number
  };

  // All are the window's and outlive this object.
  TCalibrationReports(TMapContext &Map, TMainContext &Ctx, TCalcGetters &Getters, const TReportTabs &Tabs);

  THooks Hooks;

  void FlowCalReportActionExecute();
  void PressCalReportActionExecute();
  void DiffCalReportActionExecute();
  void DevCorrelationExecute(TDevVariant Variant);

private:
  // The calibration report of one kind: the points of Field whose object
  // lies in one of Layers, read by Getter.
  void CalReport(bool Flow);
  // The model's option "Report Timestep" in seconds; fails unless positive.
  int OptionStep() const;

  TMapContext &FMap;
  TMainContext &FCtx;
  TCalcGetters &FGetters;
  const TReportTabs &FTabs;
};
