#pragma once
// The demand and geocoding commands of the main window: demand spread over
// the selected junctions, the demand window, the merging of house inlets,
// demand and required pressure replaced from address layers, and the
// geocoding of a layer and its reverse. The four that change the model
// through a demand tool run it inside one undo step named by the command's
// caption; the geocoding tools hold their own. A failure closes the step and
// is shown in an error box.
//
// What belongs to the window comes in as callbacks. User-interface thread only.

#include "tools/AddressService.h"

#include <QString>

#include <functional>

class TActionList;
class TAlphaRender;
class TReportTabs;
class VGLayer;

// The address service's public hosts.
extern const QString DaDataCleanHost;
extern const QString DaDataSuggestHost;

class TDemandCommands {
public:
  // Render and Tabs are the window's and outlive this object.
  TDemandCommands(TAlphaRender &Render, const TReportTabs &Tabs);

  // The map view's junction and pump layers; the layer tree's vector layer.
  std::function<VGLayer *()> JuncLayer;
  std::function<VGLayer *()> PumpLayer;
  std::function<VGLayer *()> TreeLayer;
  // Shows the demand window over the model (the window's ShowDemandForm).
  std::function<void(TAlphaRender &Render)> ShowDemandWindow;
  // Told before a command runs, with its action name (the recent commands).
  std::function<void(const QString &Action)> Started;
  // Where the geocoding finds the address service (the public hosts and the
  // program's secret store, unless a test points it elsewhere).
  TDaDataService Service;

  // The commands, by their action names without "Action".
  void AddDemand();
  void DemandCenter();
  void DivDemand();
  void ReplaceDemand();
  void ReplaceReqPressure();
  void GEOCodeTable();
  void RevGEOCode();

  // Attaches the seven commands to their rows by name.
  void AttachTo(TActionList &Actions);

private:
  // Runs a tool that replaces junction values from the current layer in one
  // undo step, and shows the error text it answers.
  void ReplaceFromLayer(const char *Action, QString (*Tool)(TAlphaRender &Render));

  TAlphaRender &FRender;
  const TReportTabs &FTabs;
};
