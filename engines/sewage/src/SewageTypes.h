#pragma once
// Constants and kinds of the sewage engine. Inside, lengths are metres,
// flows m³/s, times seconds; the input's units are converted on reading
// and results back on reporting.

#include <cstdint>

namespace sewage {

constexpr double FtToM = 0.3048;           // m per ft
constexpr double Gravity = 32.2 * FtToM;   // m/s², the routing's customary 32.2 ft/s²
// Smallest meaningful quantities: a depth (m), a flow (m³/s), an area (m²),
// a volume (m³).
constexpr double TinyDepth = 0.0001 * FtToM;
constexpr double TinyFlow = 0.0001 * FtToM * FtToM * FtToM;
constexpr double TinyArea = 0.0001 * FtToM * FtToM;
constexpr double TinyVolume = 0.0001 * FtToM * FtToM * FtToM;
constexpr double MinDrop = 0.001 * FtToM;  // m, least fall of a conduit between its ends
// m³/s, the flow a conduit restarts with after its iterates change direction
constexpr double ReversalFlow = 0.001 * FtToM * FtToM * FtToM;
constexpr double MaxVelocity = 50.0 * FtToM;            // m/s, cap of the momentum estimate
constexpr double DefaultSurfArea = 12.566 * FtToM * FtToM; // m², node surface when none given
constexpr double DefaultHeadTol = 0.005 * FtToM;        // m, node depth change counted converged
constexpr int DefaultMaxTrials = 8;                     // iterations per routing step
constexpr double Relaxation = 0.5;                      // weight of a new iterate
constexpr double MinVariableStep = 0.5;                 // s, smallest variable routing step
constexpr double CrownCutoff = 0.96;                    // depth/full depth where a closed top narrows no more
constexpr double DwfFlowTol = 0.00001 * FtToM * FtToM * FtToM; // m³/s, smaller dry-weather flows count as 0
constexpr double WaterViscosity = 1.1e-5 * FtToM * FtToM; // m²/s, kinematic viscosity of the routing
constexpr double LpsPerCms = 1000.0;                    // l/s per m³/s

enum class TFlowUnits { CMS, LPS, MLD, CFS, GPM, MGD };
enum class TRouting { Steady, KinWave, DynWave };
enum class TDamping { None, Partial, Full };
enum class TNodeKind { Junction, Outfall, Storage };
enum class TLinkKind { Conduit, Pump };
enum class TOutfallKind { Free, Normal, Fixed };
enum class TPatternKind { Monthly, Daily, Hourly, Weekend };
enum class TPumpKind { Type1, Type2, Type3, Type4, Ideal };
enum class TCurveKind { Storage, Shape, Pump1, Pump2, Pump3, Pump4, Other };
enum class TFlowClass { Dry, UpDry, DnDry, Subcritical, Supercritical, UpCritical, DnCritical };

// Darcy-Weisbach friction factor for roughness height e (m), hydraulic
// radius r (m) and Reynolds number re: laminar, blended, then Swamee-Jain.
double DarcyFactor(double e, double r, double re);

}  // namespace sewage
