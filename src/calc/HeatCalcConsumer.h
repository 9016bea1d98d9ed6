#pragma once
// The heat consumer of a heat run: the heat a building takes from the water
// that passes its consumer link, the return temperature, the indoor
// temperature the heating supports, and hot water; and the building's thermal
// inertia. Powers are in the run's internal unit, in which power / flow
// (cubic metres per second) is a temperature difference in kelvin.

namespace HeatConsumer {

// The return temperature. Tin: the current indoor temperature on entry, the
// indoor temperature the heating supports on exit. G: flow in m3/s; Qhw: the
// step's hot-water load; Tcold: the cold-water temperature. P: heat taken,
// never more than the flow gives down to the return temperature; Pdem:
// heating demand at Tout; Shortfall, when given: the heating the radiators
// would have taken beyond what the flow gives (0 when it suffices). The
// caller makes sure that Indoor differs from NominalTemp and NomAVG from
// Indoor (the prerequisite check lists any consumer for which they do not).
float ConsumerHeat(float NominalTemp, float NomAVG, float Indoor, float HeatReq, float G, float Tout,
                   float Tsup, float &Tin, float &P, float &Pdem, float Qhw, float Tcold, bool Regulator,
                   float *Shortfall = nullptr);

// Current moves towards Target, covering half the way in HalfPeriod seconds.
float IndoorInertia(float Current, float Target, float Step, float HalfPeriod);

} // namespace HeatConsumer
