/*
 * Connects the map edits to the open model by looking layers up by full name, keeping the pointers
 * and preparing the overlays for drawing. FillRefs and ClearRefs bracket the life of those
 * pointers around a model load. The remaining methods convert the pick tolerance to map units,
 * recognise pipe ends and forward calls to the owner's callbacks, doing nothing when one is unset.
 */
#include "map/MapContext.h"

#include "core/SettingsStore.h"
#include "core/AttributeTable.h"
#include "geo/VectorLayer.h"
#include "map/MapModel.h"

namespace {

const QChar kSep(0x0008);

QString Full(const char *Group, const char *Name) {
  return QLatin1String(Group) + kSep + QLatin1String(Name);
}

} // namespace

void TMapContext::FillRefs() {
  // Assigns even when the lookup finds nothing, so a repeated FillRefs replaces a pointer left
  // from an earlier model.
  const auto bind = [this](VGLayer *&Ref, const char *Group, const char *Name) { Ref = Render.GetLayer(Full(Group, Name)); };
  bind(JuncLayer, "Model", "Junction");
  bind(PipeLayer, "Model", "Pipe");
  bind(ResrLayer, "Model", "Reservoir");
  bind(TankLayer, "Model", "Tank");
  bind(OutfLayer, "Model", "Outfall");
  bind(ValvLayer, "Model", "Valve");
  bind(PumpLayer, "Model", "Pump");
  bind(LablLayer, "Model", "Label");
  bind(DevLayer, "Model", "Device");
  bind(CalLayer, "Model", "Calibr");
  bind(CalGridLayer, "Model", "CalGrid");
  bind(DevGridLayer, "Model", "DevGrid");
  bind(HChgLayer, "Model", "HChanger");
  bind(ThstLayer, "Model", "Thermostat");
  bind(ShntLayer, "Model", "Shunt");
  bind(SettLayer, "Model", "Option");
  bind(DistrictLayer, "Model", "District");
  bind(DemZone, "Model", "DemZone");
  bind(DPatLayer, "Table", "DPattern");
  bind(TPatLayer, "Table", "TPattern");
  bind(NewObj, "Overlay", "New object");
  bind(CurObj, "Overlay", "Current object");
  bind(SelLayer, "Overlay", "Selection");
  bind(ResLabels, "Result", "Label");

  if (NewObj) {
    NewObj->Visible = true;
    NewObj->Selectable = false;
  }
  if (SelLayer)
    SelLayer->Visible = true;
  if (CurObj) {
    CurObj->Visible = true;
    CurObj->Selectable = false;
    // Edits of the highlight are no model changes.
    CurObj->OnModify = nullptr;
    CurObj->OnAfterAdd = nullptr;
    CurObj->OnDel = nullptr;
    if (CurObj->Sem())
      CurObj->Sem()->OnChange = nullptr;
    // Comes after the handlers are dropped, so emptying the highlight cannot call them.
    CurObj->Clear(1);
  }
  if (DemZone)
    DemZone->Selectable = false;
  if (DistrictLayer)
    DistrictLayer->DefaultShapeType = 5;
}

void TMapContext::ClearRefs() {
  // A layer pointer added to the class must be added here too, or it would outlive the model it
  // points into.
  for (VGLayer **ref : {&JuncLayer, &PipeLayer, &ResrLayer, &TankLayer, &OutfLayer, &ValvLayer, &PumpLayer,
                        &LablLayer, &DevLayer, &CalLayer, &CalGridLayer, &DevGridLayer, &HChgLayer, &ThstLayer,
                        &ShntLayer, &SettLayer, &DistrictLayer, &DemZone, &DPatLayer, &TPatLayer, &NewObj, &CurObj,
                        &SelLayer, &ResLabels})
    *ref = nullptr;
}

double TMapContext::MaxDist() const {
  // With 5 pixels and a scale of 0.5 pixels per unit the tolerance is 10 units; a larger scale
  // shrinks it.
  return ProgramSettings->GetInt(QStringLiteral("sePosError"), 5) / Render.Scale();
}

void TMapContext::FillDefaultsOf(VGLayer *Layer, qint64 ID) const {
  if (FillDefaults && Layer)
    FillDefaults(Layer, ID);
}

void TMapContext::ShowProp(VGLayer *Layer, qint64 ID) const {
  if (ShowPropHandler)
    ShowPropHandler(Layer, ID);
}

void TMapContext::Log(const QString &Msg) const {
  if (LogHandler)
    LogHandler(Msg);
}

bool TMapContext::IsPipeEnd(const VGLayerBase *Layer) const {
  // The null test matters because a model without reservoirs has a null ResrLayer, which a null
  // Layer would equal.
  return Layer && (Layer == JuncLayer || Layer == ResrLayer || Layer == TankLayer);
}
