#pragma once
// TGraphCommands: placing measuring devices and reading the network's
// topology.
//  - "Расчет контрольных точек", "Быстрый расчет контрольных точек": the
//    pressure devices placed over the length-weighted network (table tab
//    "Расстановка датчиков " with the seconds the placement took);
//  - "Расчет контрольных звеньев": the pipes that divide the network best
//    for flow meters (log tab "Деление графа");
//  - "Расстояние в графе связности от текущей точки": every junction's
//    distance along the network from the current one (column GraphDist);
//  - "Выделить конечные узлы по направлению текущего звена": the dead ends
//    beyond the current link, by the selection mode;
//  - "Прилепить датчики", "Убрать привязку меток и датчиков": devices moved
//    onto what they measure, references of labels and devices emptied.
// Failures are raised (ERvError) with the user's message. User-interface
// thread only.

class TMapContext;
class TReportTabs;
class TSelectionCommands;

class TGraphCommands {
public:
  // All three are the window's and outlive this object.
  TGraphCommands(TMapContext &Map, const TReportTabs &Tabs, TSelectionCommands &Selection);

  // Fast: the farthest-point placement, else the exhaustive one.
  void PlacePressDevices(bool Fast);
  void FlowDevActionExecute();
  void GraphDistanceActionExecute();
  void SelectFinalDirActionExecute();
  void AllignDevicesActionExecute();
  void DetachLabelsDevicesActionExecute();

private:
  TMapContext &FMap;
  const TReportTabs &FTabs;
  TSelectionCommands &FSelection;
};
