#pragma once
// TEnergyReports: "Отчет по электроэнергии", how each pump of the model
// worked over every record of the last calculation.
//  - water: the share of records it ran (status above 2: the engine stops a
//    pump that cannot give its head, 0, or that a tank shuts, 1, as well as
//    a closed one), its mean power over all records, its largest power, mean
//    efficiency, energy per volume and cost: power x "Global Price" x the
//    tariff factor (the option `Energy` names a Table:CPattern row) x the
//    record's hours, so kWh times price;
//  - sewage: its running share (flow above 0.001), start-ups, the least,
//    mean and largest flow while running, the volume and the energy: the
//    power (SewageLinkPower) times the hours of each running record.
// The pumps are the Model:Pump entries of the results' link map; their
// values are read by id. A heat model has no such report.
//
// Failures are raised (ERvError) with the user's message. Progress with
// Cancel per record; a cancelled report shows nothing. The window's
// TimePosition goes back to the time slider's record on every way out.
// User-interface thread only.

#include <QString>

#include <functional>

class TCalcGetters;
class TMapContext;
class TReportTabs;
class TResultsFiles;
struct TMainContext;

class TEnergyReports {
public:
  struct THooks {
    std::function<int()> TimeBarPosition; // the record the time slider chose
  };

  // All are the window's and outlive this object.
  TEnergyReports(TMapContext &Map, TMainContext &Ctx, const TResultsFiles &Results, TCalcGetters &Getters,
                 const TReportTabs &Tabs);

  THooks Hooks;

  void EnergyReportActionExecute();
  void ShowWaterEnergyReport();
  void ShowSewageEnergyReport();
  // The power of sewage pump ID at Flow: the head between the nodes at its
  // two ends (elevation plus depth at the current record) times the flow,
  // in the units the report has always used; 0 when an end is not tied.
  double SewageLinkPower(qint64 ID, double Flow) const;

private:
  TMapContext &FMap;
  TMainContext &FCtx;
  const TResultsFiles &FResults;
  TCalcGetters &FGetters;
  const TReportTabs &FTabs;
};
