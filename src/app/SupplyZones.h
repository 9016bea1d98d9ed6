#pragma once
// TSupplyZones: the supply zones of a water network and their night inflow.
// Flow meters (devices whose single Field line is "ResFlow" and whose Ref
// names an open pipe) divide the network: with every metered pipe cut, each
// part reached from a meter's downstream end is a zone; its inflow is the sum
// of the meters feeding it less the meters taking water out of it.
//
// Three commands: "Поиск и заполнение зон потребления" stores the zones (the
// rows of Model:DemZone, the junction column DemZone) as one undo step;
// "Расчет минимума ночного втекания" derives each zone's normal night inflow
// (NormVolume) from the measured nights; "Проверка ночного втекания выбранной
// даты" compares one night with that norm in a table tab. The night window of
// a day D runs from D + 03:00 to D + 05:00 (moments as day numbers).
//
// Zone lists: key the zone (a number from 0 in a partition, a zone row's id
// in the stored zones), tag the device id. Failures are raised (ERvError)
// with the user's message. User-interface thread only.

#include <QString>

#include <functional>
#include <memory>
#include <vector>

class TIntList;
class TMapContext;
class TOXU_Graph;
class TReportTabs;
struct TMainContext;

class TSupplyZones {
public:
  struct THooks {
    std::function<double()> CalendarFirstDay; // the first and last day of the calendar's selection
    std::function<double()> CalendarLastDay;
    std::function<void()> SyncLayerTree;      // the layer tree follows new rows
  };

  // All three are the window's and outlive this object.
  TSupplyZones(TMapContext &Map, const TMainContext &Ctx, const TReportTabs &Tabs);

  THooks Hooks;

  // The flow meters in device table order: key the device id, tag its pipe's
  // id. The caller owns it.
  std::unique_ptr<TIntList> GetFlowDevices() const;
  // Cuts the metered pipes out of Graph and parts it: InList receives the
  // meters feeding each zone, OutList those taking water out; zones are
  // numbered from 0, the largest first (equal sizes in the order found).
  // Answers the number of zones.
  int ZoneByFlowDevices(TOXU_Graph &Graph, const TIntList &Devices, TIntList &InList, TIntList &OutList) const;
  // The zone's mean inflow over the interval from the measured data; NaN
  // when none of its meters has a value.
  double ZoneVolume(qint64 Zone, const TIntList &InList, const TIntList &OutList, double MinMoment,
                    double MaxMoment) const;
  // The meters of the stored zones (keys the zone row ids), of the devices
  // the measured data knows.
  void GetZoneDevices(TIntList &InList, TIntList &OutList) const;
  // The smallest mean of seInflowPeriod consecutive positive values, with 2
  // decimals; empty when no such run exists.
  QString MinPeriodAverage(const std::vector<double> &Values) const;
  // Empties the junction column DemZone and the zone layer, undoably.
  void ClearZones();

  void FindZonesActionExecute();
  void RecalcZoneInflowActionExecute();
  void CheckMinInflowActionExecute();

  // Whether a device's Field names the flow: its first line "ResFlow" (with
  // OnlyLine, its single line).
  static bool MeasuresFlow(const QString &Field, bool OnlyLine);
  // The pipe's start and end nodes as the graph names them.
  struct TPipeEnds {
    qint64 FL = 0, FID = 0, LL = 0, LID = 0;
  };
  TPipeEnds PipeEnds(qint64 Pipe) const;

private:
  const TMapContext &FMap;
  const TMainContext &FCtx;
  const TReportTabs &FTabs;
};

// The night window of day D: from 03:00 to 05:00.
constexpr double NightFrom = 0.125, NightTo = 5.0 / 24;
