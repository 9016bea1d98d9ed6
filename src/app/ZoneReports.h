#pragma once
// TZoneReports: what flows into the supply zones against what is expected
// or billed.
//  - "Анализ за 24 часа по зонам": each zone's measured inflow over 24 hours,
//    step by step, against the value the measured data predicts from the
//    previous days (table "Анализ зон" and a chart per zone);
//  - "Оплачено по зонам онлайн": each zone's measured supply of one day
//    against its billed consumption (the share paid);
//  - "Потери": the demands of the last calculation, zone by zone, against
//    the billed ones ("График утечек", "Таблица утечек").
// The zones are those of the flow meters (TSupplyZones) over the flow graph:
// the links along their flow direction, metered pipes left out. Billing
// follows the demand patterns' Legal column.
//
// Failures are raised (ERvError) with the user's message; the loss report
// hands its failures to Log instead. Long loops show progress with Cancel,
// and a cancelled report shows nothing. User-interface thread only.

#include <QString>

#include <functional>
#include <memory>

class TIntList;
class TMapContext;
class TObject;
class TOXU_Graph;
class TReportTabs;
class TResultsFiles;
class TSupplyZones;
struct TMainContext;

class TZoneReports {
public:
  struct THooks {
    std::function<double()> CalendarFirstDay;                   // the first day of the calendar's selection
    std::function<void(const QString &Text, TObject *Obj)> Log; // a main-log line
  };

  // All are the window's and outlive this object.
  TZoneReports(TMapContext &Map, const TMainContext &Ctx, const TResultsFiles &Results, const TReportTabs &Tabs,
               const TSupplyZones &Zones);

  THooks Hooks;

  // The links along their flow direction ("Open" pipes both ways; "Open",
  // empty or "CV" links from start to end) without the pipes that are tags
  // of Skip; empty without the states "Open" and "CV". The caller owns it.
  std::unique_ptr<TOXU_Graph> BuildFlowGraph(const TIntList &Skip) const;
  // The nodes fed by the zone's first meter of InList (key the node id,
  // object its layer); empty when the zone has none.
  std::unique_ptr<TIntList> GetZoneNodes(TOXU_Graph &Graph, const TIntList &Devices, const TIntList &InList,
                                         int Zone) const;
  // The billed consumption of the junctions among Nodes: the demand lines
  // whose pattern has Legal "1", times the demand multiplier.
  double LegalDemand(const TIntList &Nodes) const;

  void ZonesLast24ActionExecute();
  void Waterloss24hActionExecute();
  void WaterLossPerZoneActionExecute();

private:
  void WaterLoss();
  QString Option(const char *Name) const;

  TMapContext &FMap;
  const TMainContext &FCtx;
  const TResultsFiles &FResults;
  const TReportTabs &FTabs;
  const TSupplyZones &FZones;
};
