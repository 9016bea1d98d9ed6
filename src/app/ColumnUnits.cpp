#include "app/ColumnUnits.h"

#include "core/AttributeTable.h"
#include "geo/VectorLayer.h"
#include "map/MapModel.h"

#include <initializer_list>

namespace {

// What a value measures; its unit follows from the model's units.
enum class TQty {
  None,
  Length,      // elevations, heads, levels, depths, lengths: m or ft
  Diameter,    // pipe diameters: mm or in
  Pressure,    // water pressures as the engine reports them: m or psi
  Flow,        // the model's flow unit
  Velocity,    // m/s or ft/s
  HeadLoss,    // head loss per length: m/km or ft per 1000 ft
  Volume,      // m3 or cubic feet
  Area,        // m2 or square feet
  PumpPower,   // a pump's constant power as typed: kW or hp
  Kilowatt,    // power worked out by the run
  ModelPower,  // heat loads and heat: the model's power unit
  Temperature,
  Percent,
  PerMille,
  Hertz,
  Quality,     // by the kind of quality calculation
  Roughness,   // by the head-loss formula
  Emitter,     // flow at a unit pressure drop
};

struct TEntry {
  TQty Qty;
  std::initializer_list<const char *> Cols;
};

struct TLayerUnits {
  const char *Layer;
  std::initializer_list<TEntry> Entries;
};

// Water models, in the units the engine reads and reports for the model's flow units.
const TLayerUnits kWater[] = {
    {"Junction",
     {{TQty::Length, {"Elevation", "ResHead"}},
      {TQty::Flow, {"Demand", "ResInflow"}},
      {TQty::Pressure, {"ResPress", "ResOverP"}},
      {TQty::Emitter, {"ReqPress"}},
      {TQty::Quality, {"InitQual", "ResQual"}}}},
    {"Reservoir", {{TQty::Length, {"Elevation", "ResHead"}}, {TQty::Quality, {"InitQual", "ResQual"}}}},
    {"Tank",
     {{TQty::Length, {"Elevation", "InitLevel", "MinLevel", "MaxLevel", "Diameter", "ResHead"}},
      {TQty::Volume, {"MinVol", "MaxVol"}},
      {TQty::Percent, {"ResFill"}},
      {TQty::Quality, {"InitQual", "ResQual"}}}},
    {"Pipe",
     {{TQty::Length, {"Length"}},
      {TQty::Diameter, {"Diameter"}},
      {TQty::Roughness, {"Roughness"}},
      {TQty::Flow, {"ResFlow"}},
      {TQty::Velocity, {"ResSpeed"}},
      {TQty::HeadLoss, {"ResHLoss"}},
      {TQty::Quality, {"ResQual"}}}},
    {"Pump",
     {{TQty::Pressure, {"StabPress"}},
      {TQty::PumpPower, {"Power"}},
      {TQty::Kilowatt, {"ResPower"}},
      {TQty::Percent, {"ResEffic"}},
      {TQty::Hertz, {"ResFreq"}},
      {TQty::Flow, {"ResFlow"}},
      {TQty::Quality, {"ResQual"}}}},
    {"Valve",
     {{TQty::Diameter, {"Diameter"}},
      {TQty::Flow, {"ResFlow"}},
      {TQty::Velocity, {"ResSpeed"}},
      {TQty::Quality, {"ResQual"}}}},
};

// Heat models: the water engine's lengths and flows, temperatures in °C and
// heat in the model's power unit.
const TLayerUnits kHeat[] = {
    {"Junction",
     {{TQty::Length, {"Elevation", "IntLength", "ResPress", "RResPress", "ResHead", "RResHead", "ResHLoss"}},
      {TQty::Flow, {"Demand", "ResInflow", "RResInflow", "ResFlow"}},
      {TQty::ModelPower, {"HeatReq", "HotWater", "ResPower"}},
      {TQty::Temperature, {"IndoorTemp", "NomAVG", "ResTemp", "RResTemp", "ResdT", "ResIndoor"}},
      {TQty::Diameter, {"IntDiam"}}}},
    {"Reservoir",
     {{TQty::Length, {"Elevation", "RevPress", "ResHead", "RResHead"}},
      {TQty::Temperature, {"OutputTemp", "ResTemp", "RResTemp"}},
      {TQty::ModelPower, {"MaxPower", "ResPower"}}}},
    {"Tank", {{TQty::Length, {"Elevation"}}}},
    {"Shunt",
     {{TQty::Length, {"Elevation", "ResHead", "RResHead"}},
      {TQty::Temperature, {"OutputTemp", "ResTemp", "RResTemp"}},
      {TQty::Flow, {"ResFlow"}}}},
    {"Pipe",
     {{TQty::Length, {"Length", "RLength"}},
      {TQty::Diameter, {"Diameter", "RDiameter"}},
      {TQty::Roughness, {"Roughness", "RRoughness"}},
      {TQty::Temperature, {"StartTemp", "RStartTemp", "ResTemp", "RResTemp"}},
      {TQty::Flow, {"ResFlow", "RResFlow"}},
      {TQty::Velocity, {"ResSpeed", "RResSpeed"}},
      {TQty::HeadLoss, {"ResHLoss", "RResHLoss"}}}},
    {"Pump",
     {{TQty::Diameter, {"RDiameter"}},
      {TQty::Length, {"StabPress"}},
      {TQty::Temperature, {"StartTemp", "RStartTemp", "ResTemp", "RResTemp"}},
      {TQty::Flow, {"ResFlow", "RResFlow"}}}},
    {"Valve",
     {{TQty::Diameter, {"Diameter"}},
      {TQty::Temperature, {"StartTemp", "RStartTemp", "ResTemp", "RResTemp"}},
      {TQty::Flow, {"ResFlow", "RResFlow"}}}},
    {"HChanger",
     {{TQty::Length, {"Length", "RLength", "RevPress"}},
      {TQty::Diameter, {"Diameter", "RDiameter"}},
      {TQty::Temperature, {"OutputTemp"}}}},
    {"Thermostat",
     {{TQty::Diameter, {"Diameter", "RDiameter"}},
      {TQty::Velocity, {"ResSpeed", "RResSpeed"}},
      {TQty::HeadLoss, {"ResHLoss", "RResHLoss"}}}},
    {"Option",
     {{TQty::Diameter, {"IntDiam"}},
      {TQty::Length, {"IntLength"}},
      {TQty::Temperature, {"StartTemp", "IndoorTemp", "NomAVG", "NominalTemp"}}}},
};

// Sewage models, in the units the sewage engine reads and reports for the
// model's flow units (feet with CFS, GPM and MGD, metres with the others).
const TLayerUnits kSewage[] = {
    {"Junction",
     {{TQty::Length, {"Elevation", "MaxDepth", "InitDepth", "SurDepth", "ResDepth", "ResHead"}},
      {TQty::Area, {"Aponded"}},
      {TQty::Flow, {"DWFlow", "ResInflow", "ResFlood"}}}},
    {"Tank",
     {{TQty::Length, {"Elevation", "MaxDepth", "InitDepth", "ResDepth", "ResHead"}},
      {TQty::Area, {"Aponded"}},
      {TQty::Flow, {"DWFlow", "ResInflow", "ResFlood"}}}},
    {"Outfall",
     {{TQty::Length, {"Elevation", "Stage", "ResDepth", "ResHead"}}, {TQty::Flow, {"DWFlow", "ResInflow", "ResFlood"}}}},
    {"Pipe",
     {{TQty::Length, {"Length", "InOffset", "OutOffset", "ResDepth"}},
      {TQty::Flow, {"InitFlow", "MaxFlow", "ResFlow"}},
      {TQty::Velocity, {"ResVelocity"}},
      {TQty::Volume, {"ResVolume"}},
      {TQty::PerMille, {"Slope"}}}},
    {"Pump", {{TQty::Length, {"Startup", "Shutoff"}}, {TQty::Flow, {"ResFlow"}}}},
    {"Option", {{TQty::Area, {"SurfArea"}}, {TQty::Percent, {"MinSlope"}}}},
};

template <size_t N> TQty Find(const TLayerUnits (&Table)[N], const QString &Layer, const QString &Col) {
  for (const TLayerUnits &l : Table) {
    if (Layer != QLatin1String(l.Layer))
      continue;
    for (const TEntry &e : l.Entries)
      for (const char *c : e.Cols)
        if (Col == QLatin1String(c))
          return e.Qty;
  }
  return TQty::None;
}

QString Text(const char *Utf8) { return QString::fromUtf8(Utf8); }

QString UnitOf(TQty Q, const TModelUnits &U) {
  const bool us = U.Flow.US;
  switch (Q) {
  case TQty::None:
    return QString();
  case TQty::Length:
    return Text(us ? "фут" : "м");
  case TQty::Diameter:
    return Text(us ? "дюйм" : "мм");
  case TQty::Pressure:
    return Text(us ? "psi" : "м");
  case TQty::Flow:
    return U.Flow.Text;
  case TQty::Velocity:
    return Text(us ? "фут/с" : "м/с");
  case TQty::HeadLoss:
    return Text(us ? "фут/1000 фут" : "м/км");
  case TQty::Volume:
    return Text(us ? "куб.фут" : "м3");
  case TQty::Area:
    return Text(us ? "кв.фут" : "м2");
  case TQty::PumpPower:
    return Text(us ? "л.с." : "кВт");
  case TQty::Kilowatt:
    return Text("кВт");
  case TQty::ModelPower:
    return U.Power.isEmpty() ? Text("кВт") : U.Power;
  case TQty::Temperature:
    return Text("°C");
  case TQty::Percent:
    return Text("%");
  case TQty::PerMille:
    return Text("‰");
  case TQty::Hertz:
    return Text("Гц");
  case TQty::Quality:
    if (U.Quality.compare(QLatin1String("Age"), Qt::CaseInsensitive) == 0)
      return Text("ч");
    if (U.Quality.compare(QLatin1String("Trace"), Qt::CaseInsensitive) == 0)
      return Text("%");
    if (U.Quality.compare(QLatin1String("Chemical"), Qt::CaseInsensitive) == 0)
      return Text("мг/л");
    return QString();
  case TQty::Roughness:
    // Darcy-Weisbach roughness is a height; the other formulas' coefficients have no unit.
    if (U.Headloss.compare(QLatin1String("D-W"), Qt::CaseInsensitive) == 0)
      return Text(us ? "0.001 фут" : "мм");
    return QString();
  case TQty::Emitter:
    return U.Flow.Text + Text(us ? " при 1 psi" : " при 1 м");
  }
  return QString();
}

const QChar kSep(0x08);

// The short name of a layer of the model group ("Junction"); empty for others.
QString ModelLayerName(const VGLayer *Layer) {
  const QString model = QStringLiteral("Model") + kSep;
  return Layer && Layer->Name.startsWith(model) ? Layer->Name.mid(model.size()) : QString();
}

QString CellText(TMemTable *T, const char *Col, qint64 ID) {
  const int c = T->ColID(QLatin1String(Col));
  return c > 0 ? T->Get(c, ID, -1) : QString();
}

// A valve's setting is a pressure, a flow, a loss coefficient or a curve by the valve's type.
QString ValveSettingUnit(TAlphaRender &Model, const TModelUnits &U, const VGLayer *Valves, qint64 ID) {
  VGLayer *types = Model.GetLayer(QStringLiteral("Settings") + kSep + QStringLiteral("VType"));
  bool ok = false;
  const qint64 type = CellText(Valves->Sem(), "Type", ID).trimmed().toLongLong(&ok);
  if (!types || !ok || types->Sem()->IndexOf(type) < 0)
    return QString();
  const QString name = CellText(types->Sem(), "Name", type).trimmed().toUpper();
  if (name == QLatin1String("PRV") || name == QLatin1String("PSV") || name == QLatin1String("PBV"))
    return UnitOf(TQty::Pressure, U);
  if (name == QLatin1String("FCV"))
    return UnitOf(TQty::Flow, U);
  return QString();
}

// The unit of the field a device or calibration point refers to.
QString ReferredUnit(TAlphaRender &Model, const VGLayer *Layer, qint64 ID) {
  TMemTable *t = Layer->Sem();
  VGLayer *target = nullptr;
  qint64 targetID = 0;
  if (!Model.DecodeObj(CellText(t, "Ref", ID).trimmed(), target, targetID) || !target || target == Layer)
    return QString();
  const QString field = CellText(t, "Field", ID).section(QLatin1Char('\n'), 0, 0).section(QLatin1Char('='), 0, 0).trimmed();
  const int col = field.isEmpty() ? 0 : target->Sem()->ColID(field);
  const QString kind = ModelLayerName(target);
  // Only the network's objects: a reference to another device ends here.
  if (col <= 0 || kind == QLatin1String("Device") || kind == QLatin1String("Calibr"))
    return QString();
  return LayerColumnUnit(Model, target, col, targetID);
}

bool OneOf(const QString &Col, std::initializer_list<const char *> Names) {
  for (const char *n : Names)
    if (Col == QLatin1String(n))
      return true;
  return false;
}

} // namespace

TModelUnits ModelUnits(TAlphaRender &Model) {
  TModelUnits u;
  if (IsHeatModel(Model.ModelType))
    u.Kind = TModelKind::Heat;
  else if (IsSewageModel(Model.ModelType))
    u.Kind = TModelKind::Sewage;
  u.Flow = ModelFlowUnits(Model);
  u.Headloss = OptionChoice(Model, "Headloss", "Headloss", "Name").trimmed();
  u.Quality = OptionChoice(Model, "QType", "QType", "Name").trimmed();
  u.Power = OptionChoice(Model, "EnergyUnit", "EnergyUnit", "Capt").trimmed();
  return u;
}

QString ColumnUnit(const TModelUnits &Units, const QString &Layer, const QString &Col) {
  switch (Units.Kind) {
  case TModelKind::Heat:
    return UnitOf(Find(kHeat, Layer, Col), Units);
  case TModelKind::Sewage:
    return UnitOf(Find(kSewage, Layer, Col), Units);
  default:
    return UnitOf(Find(kWater, Layer, Col), Units);
  }
}

QString CaptionWithUnit(const QString &Caption, const QString &Unit) {
  const QString c = Caption.trimmed();
  // "Отн.ошибка %" says it; "Подъем" does not say "м".
  const bool endsInUnit = c.endsWith(Unit) && (c.size() == Unit.size() || !c.at(c.size() - Unit.size() - 1).isLetter());
  if (Unit.isEmpty() || endsInUnit || c.contains(QStringLiteral(", ")))
    return Caption;
  return c + QStringLiteral(", ") + Unit;
}

QString LayerColumnUnit(TAlphaRender &Model, const VGLayer *Layer, int Col, qint64 ID) {
  const QString layer = ModelLayerName(Layer);
  if (layer.isEmpty() || Col <= 0 || Col > Layer->Sem()->ColCnt(false))
    return QString();
  const QString col = Layer->Sem()->ColName(Col);
  const TModelUnits units = ModelUnits(Model);
  const bool known = ID != -1 && Layer->Sem()->IndexOf(ID) >= 0;
  if (known && units.Kind != TModelKind::Sewage && layer == QLatin1String("Valve") && col == QLatin1String("Setting"))
    return ValveSettingUnit(Model, units, Layer, ID);
  if (known && layer == QLatin1String("Device") &&
      OneOf(col, {"DevValue", "NearVal", "Delta", "LimitMin", "LimitMax", "AbsDelta", "DeltaDev"}))
    return ReferredUnit(Model, Layer, ID);
  if (known && layer == QLatin1String("Calibr") && OneOf(col, {"Value", "CalcRes", "NearVal", "AbsDelta"}))
    return ReferredUnit(Model, Layer, ID);
  return ColumnUnit(units, layer, col);
}

QString LayerColumnCaption(TAlphaRender &Model, const VGLayer *Layer, int Col, qint64 ID) {
  if (!Layer || Col <= 0 || Col > Layer->Sem()->ColCnt(false))
    return QString();
  QString capt = Layer->Sem()->ColCapt(Col);
  if (capt.isEmpty())
    capt = Layer->Sem()->ColName(Col);
  return CaptionWithUnit(capt, LayerColumnUnit(Model, Layer, Col, ID));
}
