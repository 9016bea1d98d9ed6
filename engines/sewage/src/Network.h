#pragma once
// The network as read from the input text, with the hydraulic state that
// the routing keeps per element. Units inside: m, m², m³, m³/s, s.

#include "SewageTypes.h"
#include "XSect.h"

#include <limits>
#include <string>
#include <vector>

namespace sewage {

inline constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

struct TCurve {
  std::string Name;
  TCurveKind Kind = TCurveKind::Other;
  std::vector<double> X, Y;   // input units (depth m, area m², head m, volume m³, flow in the flow units)
  // y at x by linear interpolation, the ends held flat.
  double Lookup(double x) const;
  // y of the first point whose x lies above x (a step curve: PUMP1, PUMP2).
  double StepLookup(double x) const;
  // Slope dy/dx at x.
  double Slope(double x) const;
  // Storage curve: volume below depth d by the end-area rule, and its inverse.
  double StorageVolume(double d) const;
  double StorageDepth(double v) const;
};

struct TPattern {
  std::string Name;
  TPatternKind Kind = TPatternKind::Hourly;
  std::vector<double> Factors;
};

struct TDwf {
  double Average = 0;            // m³/s
  int Patterns[4] = {-1, -1, -1, -1}; // by kind: monthly, daily, hourly, weekend
};

struct TStorage {
  int Curve = -1;                // tabular area curve, or -1 for the functional form
  double Coeff = 0, Expon = 0, Const = 0; // area = Const + Coeff · d^Expon (m²)
};

struct TNode {
  TNodeKind Kind = TNodeKind::Junction;
  double Invert = 0;             // m
  // State, kept beside the invert: each trial of the dynamic wave reads the
  // two of both end nodes of every conduit, in an order no cache foresees.
  double NewDepth = 0;           // m
  std::string Name;
  double FullDepth = 0;          // m
  double InitDepth = 0;          // m
  double SurDepth = 0;           // m, surcharge depth above the rim
  double PondedArea = 0;         // m²
  TOutfallKind OutfallKind = TOutfallKind::Free;
  double FixedStage = 0;         // m, elevation
  bool FlapGate = false;
  TStorage Storage;
  bool HasDwf = false;
  TDwf Dwf;
  int Degree = 0;                // links leaving the node (negative: none enters)

  // State.
  double CrownElev = 0;
  double FullVolume = 0;
  double OldDepth = 0;           // NewDepth: above
  double OldVolume = 0, NewVolume = 0;
  double OldLatFlow = 0, NewLatFlow = 0;
  double Inflow = 0, Outflow = 0, OldFlowInflow = 0, OldNetInflow = 0;
  double Overflow = 0;
  // Dynamic wave work values.
  double NewSurfArea = 0, OldSurfArea = 0, SumDqDh = 0, DyDt = 0;
  bool Converged = false;
  bool Updated = false;
};

struct TLink {
  std::string Name;
  TLinkKind Kind = TLinkKind::Conduit;
  int Node1 = -1, Node2 = -1;
  double Offset1 = 0, Offset2 = 0; // m above the node inverts
  double Q0 = 0;                 // initial flow, m³/s
  double QLimit = 0;             // maximum flow, m³/s (0: none)
  int Direction = 1;             // -1 when the ends were swapped for a falling profile
  // Conduit.
  double Length = 0;             // m
  double Roughness = 0;          // Manning n
  TXSect XSect;
  int Barrels = 1;
  double LossInlet = 0, LossOutlet = 0, LossAvg = 0;
  bool FlapGate = false;
  bool GateAtEnd = false;        // a flap gate of its own or at an outfall end
  double SeepRate = 0;           // m/s
  double Slope = 0;
  double RoughFactor = 0;        // g·n², friction term of the momentum equation
  double Beta = 0;               // normal flow per section factor, √S / n
  double QFull = 0, QMax = 0;    // m³/s per barrel
  bool HasLosses = false;
  // Pump.
  int Curve = -1;
  TPumpKind PumpKind = TPumpKind::Ideal;
  bool InitOn = true;
  double StartDepth = 0, StopDepth = 0; // m at the inlet node (0: not used)
  double CurveXMin = 0, CurveXMax = 0;

  // State.
  double OldFlow = 0, NewFlow = 0;
  double OldDepth = 0, NewDepth = 0;
  double OldVolume = 0, NewVolume = 0;
  double Setting = 1, TargetSetting = 1;
  double Q1 = 0, Q2 = 0, A1 = 0, A2 = 0; // per barrel: flow and mid area now and at the last step
  // Kinematic wave look-ups kept for the next step: the inflow share and
  // its area share, the outlet's section factor, and the end areas with
  // their depths. A conduit whose
  // inflow stays put for many steps (dry weather) finds them again here.
  double KinQin = NaN, KinAin = 0;
  double KinSArea = NaN, KinS = 0;  // the outlet area and its section factor
  double DepthKey1 = NaN, DepthKey2 = NaN, Depth1 = 0, Depth2 = 0;
  // Kinematic wave factors that change only with the step (s): normal flow
  // per section factor over the full flow, and the length term.
  double KinStep = NaN, KinBeta1 = 0, KinDxDt = 0, KinC1 = 0;
  double DqDh = 0, Froude = 0;
  double SurfArea1 = 0, SurfArea2 = 0;
  double SeepLossRate = 0;
  TFlowClass FlowClass = TFlowClass::Dry;
  bool Bypassed = false;
  bool NormalFlow = false;
  bool CapacityLimited = false;
};

// What a text leaves out means what it means to the reference engine: dynamic
// wave with a variable step, from midnight of 1 January 2004.
struct TOptions {
  TFlowUnits FlowUnits = TFlowUnits::CFS;
  TRouting Routing = TRouting::DynWave;
  TDamping Damping = TDamping::Partial;
  bool AllowPonding = false;
  double MinSurfArea = 0;        // m² (0: the default)
  int MaxTrials = 0;             // (0: the default)
  double HeadTol = 0;            // m (0: the default)
  double StartDate = 37987, EndDate = 37987, ReportStartDate = 0; // days since 1899-12-30
  double StartTime = 0, EndTime = 0, ReportStartTime = 0; // s of the day
  double ReportStep = 900, WetStep = 300, DryStep = 3600, RouteStep = 20; // s
  double CourantFactor = 0.75;   // variable step safety factor (0: fixed step)
  double MinRouteStep = MinVariableStep; // s
  bool ForceMainDW = false;      // Darcy-Weisbach for force mains (else Hazen-Williams)
};

struct TNetwork {
  TOptions Options;
  std::vector<TNode> Nodes;      // junctions, outfalls, storage nodes
  std::vector<TLink> Links;      // conduits, pumps
  std::vector<TCurve> Curves;
  std::vector<TPattern> Patterns;
  int Count(TNodeKind kind) const;
  int Count(TLinkKind kind) const;
};

}  // namespace sewage
