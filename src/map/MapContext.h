#pragma once
// TMapContext: what the map view's edits share: the map model, the model's
// layers bound by their full names, the pick tolerance and the owner's
// callbacks. The map view owns one and hands it to the edit routines
// (MapEdits, MapNetworkEdits, MapDrawing), which know no widget.
//
// A layer reference is null when the open model has no such layer (the layer
// set depends on the model kind); every edit that needs one does nothing then.
// ClearRefs must run before the model is cleared for loading, FillRefs after
// every successful load. User-interface thread only.

#include "geo/Geometry.h"

#include <QString>

#include <functional>

class TAlphaRender;
class VGLayer;
class VGLayerBase;

class TMapContext {
public:
  using THandlerLayID = std::function<bool(VGLayer *Layer, qint64 ID)>;
  using TFillDefaults = std::function<void(VGLayer *Layer, qint64 ID)>;
  using TLogHandler = std::function<void(const QString &Msg)>;

  explicit TMapContext(TAlphaRender &Render) : Render(Render) {}
  TMapContext(const TMapContext &) = delete;
  TMapContext &operator=(const TMapContext &) = delete;

  // Binds every reference below by its full name (null when absent), then
  // sets up the overlays: "New object" and "Current object" visible and not
  // selectable, "Selection" visible; the highlight's change events cleared
  // and the highlight emptied; "DemZone" not selectable, "District" drawn as
  // polygons.
  void FillRefs();
  // Every reference := null.
  void ClearRefs();

  // The pick tolerance in map units: the setting sePosError (pixels, default
  // 5) over the model's scale (pixels per map unit), read at each call.
  double MaxDist() const;

  // The owner's FillDefaults and ShowObjectProperties; either may be unset.
  void FillDefaultsOf(VGLayer *Layer, qint64 ID) const;
  void ShowProp(VGLayer *Layer, qint64 ID) const;
  void Log(const QString &Msg) const;

  TAlphaRender &Render;
  TFillDefaults FillDefaults;
  THandlerLayID ShowPropHandler;
  TLogHandler LogHandler;

  // "Model" U+0008 ...
  VGLayer *JuncLayer = nullptr;  // "Junction"
  VGLayer *PipeLayer = nullptr;  // "Pipe"
  VGLayer *ResrLayer = nullptr;  // "Reservoir"
  VGLayer *TankLayer = nullptr;  // "Tank"
  VGLayer *OutfLayer = nullptr;  // "Outfall"
  VGLayer *ValvLayer = nullptr;  // "Valve"
  VGLayer *PumpLayer = nullptr;  // "Pump"
  VGLayer *LablLayer = nullptr;  // "Label"
  VGLayer *DevLayer = nullptr;   // "Device"
  VGLayer *CalLayer = nullptr;   // "Calibr"
  VGLayer *CalGridLayer = nullptr; // "CalGrid"
  VGLayer *DevGridLayer = nullptr; // "DevGrid"
  VGLayer *HChgLayer = nullptr;  // "HChanger"
  VGLayer *ThstLayer = nullptr;  // "Thermostat"
  VGLayer *ShntLayer = nullptr;  // "Shunt"
  VGLayer *SettLayer = nullptr;  // "Option"
  VGLayer *DistrictLayer = nullptr; // "District"
  VGLayer *DemZone = nullptr;    // "DemZone"
  // "Table" U+0008 ...
  VGLayer *DPatLayer = nullptr;  // "DPattern"
  VGLayer *TPatLayer = nullptr;  // "TPattern"
  // "Overlay" U+0008 ...
  VGLayer *NewObj = nullptr;     // "New object": scratch objects of the drawing tools
  VGLayer *CurObj = nullptr;     // "Current object": highlight of the current object
  VGLayer *SelLayer = nullptr;   // "Selection": areas drawn with the area tool
  // "Result" U+0008 "Label"
  VGLayer *ResLabels = nullptr;

  // True for the one-point node layers that may end a pipe (junction,
  // reservoir, tank); false for null.
  bool IsPipeEnd(const VGLayerBase *Layer) const;
};
