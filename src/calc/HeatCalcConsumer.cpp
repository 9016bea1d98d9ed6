#include "calc/HeatCalcConsumer.h"

#include <algorithm>
#include <cmath>

namespace HeatConsumer {

namespace {
// Fixed iterations on the mean radiator temperature: enough for the return
// temperature to settle within a few hundredths of a kelvin.
constexpr int RadiatorIterations = 4;
} // namespace

float ConsumerHeat(float NominalTemp, float NomAVG, float Indoor, float HeatReq, float G, float Tout,
                   float Tsup, float &Tin, float &P, float &Pdem, float Qhw, float Tcold, bool Regulator,
                   float *Shortfall) {
  if (Shortfall)
    *Shortfall = 0;
  // A consumer without a heating load (hot water only) takes no heating,
  // whatever its nominal temperatures: they would divide 0 by 0.
  const bool Heats = HeatReq != 0;
  Pdem = Heats ? HeatReq * (Indoor - Tout) / (Indoor - NominalTemp) : 0;
  P = 0;
  float R = Tsup;
  if (Tin >= Tsup) {
    Tin = Tout;
    return Tsup;
  }
  // Warmer outside than the target indoor temperature, a regulated building
  // takes no heat; a negative demand would give heat to the water and send
  // it back hotter than it came.
  const float Limit = std::max(Pdem, 0.0f);
  float M = Tsup;
  for (int I = 0; I < RadiatorIterations; ++I) {
    P = Heats ? HeatReq * (M - Tin) / (NomAVG - Indoor) : 0;
    if (Regulator)
      P = std::min(P, Limit);
    R = std::max(Tsup - P / G, Tin);
    M = (Tsup + R) / 2;
  }
  // Water returning at the indoor temperature has given all it can: the
  // building takes no more than the flow brings down to that temperature.
  const float Available = (Tsup - Tin) * G;
  if (P > Available) {
    if (Shortfall)
      *Shortfall = P - Available;
    P = Available;
  }
  if (Regulator && P == Limit)
    Tin = Indoor;
  else
    Tin = Tout + (M - Tout) * (Indoor - NominalTemp) / (NomAVG - NominalTemp);
  if (Qhw > 0 && R > Tcold) {
    const float Left = (R - Tcold) * G;
    if (Left > Qhw) {
      R -= Qhw / G;
      P += Qhw;
    } else {
      R = Tcold;
      P += Left;
    }
  }
  return R;
}

float IndoorInertia(float Current, float Target, float Step, float HalfPeriod) {
  if (HalfPeriod <= 0)
    return Target; // no inertia: the building follows at once
  // Buildings mostly share one half period and every call of a step has the
  // same step length: the last weight is reused instead of a new power of two.
  thread_local float lastStep = 0, lastHalf = 0, lastWeight = 0;
  if (Step != lastStep || HalfPeriod != lastHalf) {
    lastWeight = 1.0f - 1.0f / std::exp2(Step / HalfPeriod);
    lastStep = Step;
    lastHalf = HalfPeriod;
  }
  return Current + (Target - Current) * lastWeight;
}

} // namespace HeatConsumer
