// THeatCalc::RegulationStep: the elements that regulate themselves by
// temperature, set in the engine before each hydraulic step. They follow the
// temperatures of the last thermal step, so the hydraulics lag one step
// behind; small fixed increments damp the swing this lag would cause.

#include "calc/HeatCalc.h"

#include "core/Numbers.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr float ShuntRelax = 0.1f;        // share of the way to the target per step
constexpr float ShuntDecay = 0.9f;        // mixing flow kept by a shunt without flow
constexpr float ConsumerStep = 0.0001f;   // consumer opening change per step
constexpr float ConsumerMinOpen = 0.01f;  // below this opening the consumer link closes
constexpr float RegulatedSupply = 50;     // degrees: below, consumers and thermostats hold still
constexpr float ThermostatStep = 0.001f;  // thermostat opening change per step
constexpr float ThermostatMinDiam = 1;    // millimetres: a narrower thermostat closes
} // namespace

float THeatCalc::OutdoorTemperature(int DeviceAt, int PatternAt) {
  if (!WeatherDevNo.isEmpty())
    if (const float v = DeviceValue(StrToInt(WeatherDevNo), DeviceAt); !std::isnan(v))
      return v;
  return PatternValue(Weather, PatternAt, true);
}

void THeatCalc::RegulationStep(int HydStep, int Time) {
  RegulateShunts(HydStep, Time);
  const float tout = OutdoorTemperature(Engine->Htime(), Engine->Htime());
  RegulateConsumers(Time, tout);
  RegulateThermostats(Time, tout);
}

void THeatCalc::RegulateShunts(int HydStep, int Time) {
  for (int r = ShntLayerCnt - 1; r >= 0; --r) {
    THeatNode &n = AltNode[size_t(GetNode(ShntLayer, r))];
    if (Time == 0) {
      n.Sett = -n.ShntStartSett;
      Engine->SetDem(n.FEng, n.ShntStartSett, nullptr);
      Engine->SetDem(n.REng, -n.ShntStartSett, nullptr);
      continue;
    }
    // The supply volume of the last step as a flow in m3/h.
    const float flow = HydStep > 0 ? n.FVol / float(HydStep) * 3600 : 0;
    if (!n.ShntFixMix.isEmpty()) {
      const float target = flow * float(StrToFloat(n.ShntFixMix)) / 100;
      n.Sett += (target - n.Sett) * ShuntRelax;
    } else if (n.FVol != 0) {
      const bool mixes = n.DirTemp > n.ShntTemp && n.ShntTemp > n.RTemp;
      const float target = mixes ? flow * (n.DirTemp - n.ShntTemp) / (n.ShntTemp - n.RTemp) : 0;
      n.Sett += (target - n.Sett) * ShuntRelax;
    } else {
      Log(QStringLiteral("перегрев шунта=") + QString::number(n.ID));
      n.Sett *= ShuntDecay;
    }
    // The mixing flow leaves the return line and enters the supply line.
    Engine->SetDem(n.FEng, -n.Sett, nullptr);
    Engine->SetDem(n.REng, n.Sett, nullptr);
  }
}

void THeatCalc::RegulateConsumers(int Time, float Tout) {
  // Consumers mostly share a few curves: one with the same curve as the
  // consumer before takes its target without a lookup.
  const QString *lastCurve = nullptr;
  float target = 0;
  for (int r = 0; r < JuncLayerCnt; ++r) {
    THeatNode &n = AltNode[size_t(GetNode(JuncLayer, r))];
    if (n.JncTempCurv.isEmpty())
      continue;
    float step = ConsumerStep;
    if (!lastCurve || *lastCurve != n.JncTempCurv) {
      target = CurveValue(n.JncTempCurv, Tout);
      lastCurve = &n.JncTempCurv;
    }
    float opening;
    if (Time == 0) {
      opening = n.Sett;
    } else {
      if (!(n.FTemp > RegulatedSupply))
        continue;
      if (target > n.FTemp - n.RTemp)
        step = -ConsumerStep;
      n.Sett = std::clamp(n.Sett, 0.0f, 1.0f) + step;
      opening = n.Sett;
    }
    if (opening < ConsumerMinOpen) {
      Engine->CloseLink(n.MEng);
    } else {
      Engine->OpenLink(n.MEng);
      Engine->SetLinkDiam(n.MEng, n.JncIntDiam * std::sqrt(std::clamp(opening, 0.0f, 1.0f)));
    }
  }
}

void THeatCalc::RegulateThermostats(int Time, float Tout) {
  for (int r = 0; r < ThstLayerCnt; ++r) {
    THeatLink &t = AltLink[size_t(GetLink(ThstLayer, r))];
    if (t.ThstType.isEmpty() || t.ThstType == QLatin1String("FixdT"))
      continue;
    float step = ThermostatStep;
    const float target = CurveValue(t.ThstTCurve, Tout);
    if (Time > 0) {
      const THeatNode &n = AltNode[size_t(t.DNode)];
      if (target > n.FTemp - n.RTemp && n.FTemp > RegulatedSupply)
        step = -ThermostatStep;
      t.Sett = std::clamp(t.Sett + step, 0.0f, 1.0f);
    }
    const float d = t.FDiam * std::sqrt(t.Sett);
    if (d < ThermostatMinDiam) {
      Engine->CloseLink(t.REng);
    } else {
      Engine->OpenLink(t.REng);
      Engine->SetLinkDiam(t.REng, d);
    }
  }
}
