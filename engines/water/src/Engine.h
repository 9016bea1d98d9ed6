#pragma once
// TEngine: everything one loaded copy of the library knows. The modules of
// the engine are member functions split over files by concern:
//   InputReader.cpp     - the input text: its two passes, ids, errors
//                         (TReader, InputSections.h)
//   InputElements.cpp   - its element rows: junctions, tanks, pipes, pumps,
//                         valves, demands, emitters, status, sources, mixing
//   InputTables.cpp     - its patterns, curves and simple controls
//   InputOptions.cpp    - its options, times, energy, reactions, [END] row
//   InputAdjust.cpp     - defaults, unit conversion, pump curves, tank volumes
//   HydCoeffs.cpp       - head loss coefficients and the matrix of one trial
//   HydStatus.cpp       - status checks of valves, pumps, check valves, tanks
//   HydSolver.cpp       - the gradient-method loop of one time
//   Hydraulics.cpp      - extended period: demands, controls, time steps, tanks
//   PressureHolding.cpp - pumps that hold the pressure at a junction
//   Energy.cpp          - pump power, efficiency and energy use
//   ElementAccess.cpp   - the caller's getters and setters of single elements
//                         and the push-back of stored states
//   Rules.cpp           - rule-based controls
//   Messages.cpp        - texts handed to the caller's message callback
//   Qual*.cpp           - water quality (TQualSolver, QualSolver.h)
//   Engine.cpp          - the life cycle: reading, opening, solving a time
// Beside the engine object:
//   Api.cpp             - the exported entry points, one engine per copy
//   Network.cpp         - id lookup, pattern factors, curve interpolation
//   SparseSolver.cpp    - the sparse Cholesky solver of the head equations,
//   SparseFactorRuns.cpp  its numeric kernels
//   FastPow.cpp         - the polynomial power of the head loss formulas
//   HeadLossBlock.cpp   - the Hazen-Williams pipes of a trial in one vector pass
//   PageAllocation.cpp  - the library's operator new for large arrays
//   TextUtil.cpp        - numbers, times and keywords of the input text
// The Windows-1251 codec and the splitting of lines into words are shared
// with the sewage engine (engines/common, through TextUtil.h).

#include "../include/WaterEngine.h"
#include "Network.h"
#include "QualSolver.h"
#include "SparseSolver.h"

#include <set>
#include <string>
#include <utility>
#include <vector>

// Energy use of one pump, summed over the run.
struct TPumpEnergy {
  double TimeOnLine = 0.0;    // hours
  double Efficiency = 0.0;    // efficiency (fraction) x hours
  double KwHrsPerFlow = 0.0;  // kW / cfs x hours
  double KwHrs = 0.0;         // kWh
  double MaxKwatts = 0.0;     // kW
  double TotalCost = 0.0;     // price x kWh
};

// Run-time state of one pump.
struct TPumpState {
  // Pressure hold: the junction whose pressure the pump holds (-1 = none),
  // the pressure (ft), its pattern (-1 = none) and the pressure now held.
  int HoldNode = -1;
  double HoldPressure = 0.0;
  int HoldPat = -1;
  double Target = 0.0;        // ft of pressure
  // While regulating: the head the pump adds (ft); at a limit of its speed
  // or regulating: its relative speed.
  double Gain = 0.0;
  double Speed = 1.0;
  bool AtMinSpeed = false;    // held at its least speed (else at its top)
  bool Unable = false;        // cannot move the junction: given up this step
  bool Stepped = false;       // runs at a step of its speed for the rest of the step
  // More gain raises the held pressure (a junction the pump feeds); false
  // where it lowers it (a junction on the pump's inlet side).
  bool Raises = true;
  bool Dry = false;           // stopped this step: its inlet pressure is too low
  TPumpEnergy Energy;
  // As solved at the last ENrunH: power (kW), efficiency (fraction) and
  // the pressure held (ft); valid once Solved is set.
  bool Solved = false;
  double SolvedKw = 0.0, SolvedEff = 0.0, SolvedTarget = 0.0;
  // Power (kW) and efficiency (fraction; 0 = not running) the step just
  // solved is charged with, taken before the step's end moves tanks or
  // fires rules.
  double StepKw = 0.0, StepEff = 0.0;
};

class TEngine {
public:
  // ---- life cycle (Api.cpp drives these) ----
  int OpenText(const char *text, std::size_t size);
  int OpenH();
  int InitH(int flag);
  int RunH(bool withDemandsAndControls, int *time);
  int NextH(int *tstep);
  void CloseH();
  void Close();
  bool Loaded() const { return FLoaded; }
  bool HydOpen() const { return FHydOpen; }
  bool HydInit() const { return FHydInit; }
  // A junction's demands were changed from outside.
  void DemandsChanged() { FDemandsStale = true; }

  // ---- per step entry points ----
  void Demands();
  int Controls();

  // Standard link properties: 0 diameter, 11 status (0/1), 12 setting, in
  // the input's units; k is 0-based. Returns 0 or an error code.
  int SetLinkValue(int k, int code, double value);

  // ---- the caller's access to single elements (ElementAccess.cpp); indices are
  // 0-based and checked by the caller, values in the input's units ----
  bool HasState() const { return FHasState; }
  // The state arrays hold a state: ENinitH ran since ENopenH.
  bool HasResults() const { return FHasState && FHasResults; }
  void SetDemandOverride(int node, double value);
  void ClearDemandOverride(int node) {
    if (!DemandOverride.empty()) DemandOverride[node] = wconst::Missing;
  }
  void SetTankLevel(int node, double level);
  void SetPumpPressure(int pump, double pressure);
  double LinkSettingOut(int k) const;        // as ENsett gives it
  void SetLinkSettingIn(int k, double value); // the inverse of LinkSettingOut
  int SetLinkStatusCode(int k, int code);
  int LinkItem(int k, int item, double &value) const;
  int SetLinkItem(int k, int item, double value);
  int NodeItem(int i, int item, double &value) const;
  int SetNodeItem(int i, int item, double value);
  int PumpItem(int p, int item) const;
  int SetPumpItem(int p, int item, int value);
  void EraseLinkRules(int k);
  // Push-back of a stored state: heads, demands, flows, states, settings.
  void PushHeads(const double *v, int n);
  void PushDemands(const double *v, int n);
  void PushFlows(const double *v, int n);
  void PushStatus(const unsigned char *v, int n);
  void PushSettings(const double *v, int n);

  // ---- energy (Energy.cpp) ----
  // Power (kW) and efficiency (fraction) of link k as it runs now.
  void LinkEnergy(int k, double &kw, double &eff) const;
  // State of link k as the caller sees it: a held pump standing still is
  // closed (it passes water but does not run).
  TStatus ReportedStatus(int k) const;
  // Relative speed of pump link k as it runs now.
  double PumpSpeed(int k) const;
  const std::vector<TPumpState> &Pumps() const { return FPump; }
  // Power (kW), efficiency (fraction) and held pressure (ft) of pump p at
  // the time last solved, whatever has moved since (rule actions and tank
  // levels of ENnextH); as it runs now before the first solve.
  void SolvedPump(int p, double &kw, double &eff, double &target) const;
  double Emax = 0.0;                // largest total pump power so far (kW)

  // ---- messages ----
  void SetWriteCB(TWaterEngineWriteCB cb) { FWriteCB = cb; }
  void Write(const std::string &utf8Text) const;
  // Reports (once per model) that an entry point is not provided.
  int ReportUnsupported(const char *entryPoint);
  // Reports (once per model and entry point) a call that had to be refused
  // and cannot return a code; returns code.
  int ReportBadCall(const char *entryPoint, int code);

  TNetwork Net;
  // The water quality model over this engine's hydraulic state.
  TQualSolver Quality{*this};

  // ---- hydraulic state (internal units) ----
  std::vector<double> NodeHead;     // ft
  std::vector<double> NodeDemand;   // cfs: junction outflow, tank net inflow
  std::vector<double> FullDemand;   // cfs: demand asked for
  std::vector<double> DemandFlow;   // cfs: demand delivered
  std::vector<double> EmitterFlow;  // cfs
  std::vector<double> LinkFlow;     // cfs
  std::vector<double> LinkSetting;  // pump speed or valve setting
  std::vector<TStatus> LinkStatus;
  std::vector<double> TankVolume;   // ft3, one per tank
  std::vector<double> P, Y;         // inverse head loss gradient, flow correction
  std::vector<double> Xflow;        // nodal flow excess
  // Set by the caller: a junction demand that replaces the patterned one
  // (cfs, Missing = none; empty until the first is set) and a reservoir head that replaces its pattern
  // (ft, one per tank, Missing = none).
  std::vector<double> DemandOverride;
  std::vector<double> HeadOverride;
  // Required pressure of each junction's pressure-dependent demand (ft);
  // 0 = the junction's demand does not depend on pressure.
  std::vector<double> NodePreq;
  long Htime = 0;                   // current hydraulic time (engine clock, s)
  long Hstart = 0;                  // hydraulic time at which the run starts (s)
  long Rtime = 0;                   // next report time (s)
  double Dsystem = 0.0;             // total system demand (cfs)
  double RelaxFactor = 1.0;
  bool Haltflag = false;
  int Iterations = 0;
  double RelativeError = 0.0;
  long Elapsed() const { return Htime - Hstart; }
  // Sets the hydraulic clock to the start of a run (ENsethtime).
  void SetClock(long seconds);
  long ClockOfDay() const;

private:
  // HydCoeffs.cpp
  void ResistCoeff(int k);
  void HeadlossCoeffs();
  void MatrixCoeffs();
  void PipeCoeff(int k);
  // The coefficients of a pump or valve (or of a pipe, one at a time).
  void FittingCoeff(int k);
  // A pipe's resistance or minor loss changed: the copies below follow.
  void KeepPipeCoeffs(int k);
  void DWPipeCoeff(int k);
  void PumpCoeff(int k);
  void ValveCoeff(int k);
  void GPVCoeff(int k);
  void PBVCoeff(int k);
  void TCVCoeff(int k);
  void PCVCoeff(int k);
  void PRVCoeff(int k, int n1, int n2);
  void PSVCoeff(int k, int n1, int n2);
  void FCVCoeff(int k, int n1, int n2);
  void OpenValveCoeffs(int k, int n1, int n2);
  void EmitterHeadloss(int i, double &hloss, double &hgrad) const;
  bool PressureDependent() const { return FPressureDependent; }
  void DemandHeadloss(int i, double &hloss, double &hgrad) const;
  void CurveCoeff(int curve, double q, double &h0, double &r) const;
  double PCVLossCoeff(int k, double setting) const;
  // Adds a matrix coefficient for link k between two junction rows.
  // Only for a link between two junctions (a control valve).
  void AddOffDiag(int k, double value) { FSolver.ValData()[FLinkOffPos[k]] += value; }

  // HydStatus.cpp
  bool ValveStatus();
  bool LinkStatusCheck();
  TStatus CvStatus(TStatus s, double dh, double q) const;
  TStatus PumpStatus(int k, double dh) const;
  TStatus PrvStatus(int k, TStatus s, double hset, double h1, double h2) const;
  TStatus PsvStatus(int k, TStatus s, double hset, double h1, double h2) const;
  TStatus FcvStatus(int k, TStatus s, double h1, double h2) const;
  void TankStatus(int k, int n, double q, TStatus before);

  // HydSolver.cpp
  int HydSolve(int &iter, double &relerr);
  bool BadValve(int node);
  // No flow in the links of dead ends that take no water, where the
  // solution left rounding as large as the standing-water limit.
  void BranchFlows();
  void RestoreBranchRounding();
  // The first node or link whose head, demand or flow is not a finite
  // number, as a phrase of a message; empty when there is none.
  std::string NonFiniteElement() const;
  // Whether junction row's part of the nodal equations has nothing that
  // fixes its level (the solver's test of a cancelled pivot).
  static bool FloatingRow(void *engine, int row);
  bool Floating(int row) const;
  bool PSwitch();
  double NewFlows(double &maxFlowChange);
  bool HasConverged(double relerr, double maxFlowChange);
  bool PdaConverged() const;
  double MaxHeadError();

  // PressureHolding.cpp
  void InitHolds();
  void HoldTargets(long period, double frac);
  void StartHolds();
  // Adds the regulating pumps' gains to the trial's heads; true when a
  // hold had to be given up.
  bool RegulateHolds();
  void GiveUpHold(int group);
  bool HoldStatus();
  // How much the pressure a pump holds lacks for its target, counted in
  // the direction its gain moves it (positive: more gain is needed; ft).
  double HoldShortfall(int p) const;
  // A closed held pump is needed: more gain is needed than the dead band.
  bool HoldNeedsHead(int k) const;
  double HoldBand() const;  // dead band of the pressure holds (ft)
  void FinishHolds();
  // Puts each regulating pump with a curve on the speed step nearest to
  // the speed it needs; true when one changed.
  bool StepHolds();
  // Stops a running pump whose inlet pressure is below the least allowed.
  void DryRunCheck(int k);
  bool Regulating(int k) const { return FHeld[k] && LinkStatus[k] == ACTIVE; }
  bool Held(int k) const { return FHeld[k]; }
  double PumpHeadAt(int k, double q, double speed) const;
  double SpeedForHead(int k, double q, double gain) const;

  // Energy.cpp
  void AddEnergy(long hstep);
  void KeepSolvedPumps();
  // A pushed state replaces the one solved: pumps answer for it.
  void ForgetSolvedPumps() {
    for (TPumpState &ps : FPump) ps.Solved = false;
  }

  // Hydraulics.cpp
  void InitLinkFlow(int k, TStatus s, double setting);
  void SetLinkStatus(int k, bool open);
  void SetLinkSetting(int k, double value);
  void ResetPumpFlow(int k);
  long TimeStep();
  void TankTimeStep(long &tstep);
  void ControlTimeStep(long &tstep);
  void RuleTimeStep(long &tstep);
  void TankLevels(long tstep);
  double TankVolumeAt(int tank, double h) const;
  double TankGradeAt(int tank, double v) const;
  int HydWarnings(int iter, double relerr);
  int DisconnectedCount() const;
  // Links of a tree that joins every node it can to a tank or reservoir
  // through links of any status, and the junctions no link joins to one.
  // While no tree link is closed, the junctions cut off are only these.
  std::vector<char> FTankTree;
  std::vector<int> FNoTankJuncs;
  void TankTree();
  long PatternPeriod() const;
  // Multiplier of a pattern at the current time (smoothed when asked).
  double PatternValue(int pat, long period, double frac) const;
  bool IsJunction(int node) const { return node < Net.Njuncs; }

  // Rules.cpp
  int CheckRules(long dt);
  bool EvalPremises(const TRule &rule, long time1) const;
  bool CheckPremise(const TPremise &p, long time1) const;

  bool FLoaded = false;
  bool FHydOpen = false;
  bool FHydInit = false;
  bool FHasState = false;           // the state arrays are sized (OpenH ran)
  bool FHasResults = false;         // and InitH has filled them
  bool FPressureDependent = false;  // some junction has a required pressure
  std::vector<TPumpState> FPump;    // one per pump
  std::vector<char> FHeld;          // per link: a pump that holds a pressure
  // Pressure holds of one trial: the distinct control junctions, the pumps
  // of each and the response of every junction head to each one's gain.
  std::vector<int> FHoldNodes;
  std::vector<std::vector<int>> FHoldPumps;
  std::vector<std::vector<double>> FHoldResponse;
  TWaterEngineWriteCB FWriteCB = nullptr;
  std::set<std::string> FReportedUnsupported;
  TSparseSolver FSolver;
  // End nodes and types of the links side by side, for the loops of every
  // trial.
  std::vector<int> FLinkN1, FLinkN2;
  // Rows of the link's end junctions in the solver's numbering (-1: a
  // tank or reservoir) and the place of its off-diagonal entry (-1: none).
  std::vector<int> FLinkRow1, FLinkRow2;
  std::vector<long long> FLinkOffPos;
  std::vector<double> FJuncEl;      // junction elevations side by side (ft)
  std::vector<TLinkType> FLinkType;
  std::vector<double> FDwRough;     // Darcy-Weisbach pipes: roughness / diameter / 3.7 (ResistCoeff)
  std::vector<double> FDwInvS;      // and 1 / (viscosity * diameter)
  // Every link's resistance and minor loss as the Hazen-Williams vector
  // pass reads them (KeepPipeCoeffs), which links are pipes, and the
  // others, left to FittingCoeff.
  std::vector<double> FPipeR, FPipeKm;
  std::vector<std::uint8_t> FIsPipe;
  std::vector<int> FFittings;
  std::vector<int> FDwLeft;         // Darcy-Weisbach pipes the vector pass leaves, in a trial
  // Node-link incidence (CSR) and work arrays of the connectivity check.
  std::vector<int> FAdjStart, FAdjLink;
  mutable std::vector<int> FWorkStack;
  // Per link: a constant power pump; the links with an end at a tank or
  // reservoir, in order.
  std::vector<char> FConstHP;
  std::vector<int> FTankLinks;
  // The links whose status LinkStatusCheck works out (check valves,
  // pumps, flow control valves, links to tanks), as a list and per link.
  std::vector<int> FCheckLinks;
  std::vector<char> FCheckLink;
  // Junctions without any demand or emitter (per junction and as a list)
  // and the open links left at each in BranchFlows.
  std::vector<char> FDry;
  std::vector<int> FDryJuncs;
  // Junctions with an emitter, in order (the trial loops visit only them).
  std::vector<int> FEmitters;
  void ListEmitters();
  void ListEmitter(int i);  // after junction i's emitter changed
  std::vector<int> FBranchOpen;
  // The flows BranchFlows set to none, as the solution left them: the next
  // time's trials start from these, not from the cleaned values.
  std::vector<std::pair<int, double>> FBranchRounding;
  mutable std::vector<char> FWorkMark;
  // Action list of the rule check (reused between checks).
  std::vector<double> FPatternNow;  // each pattern's multiplier at this step (Demands)
  // The junctions' demands in one list (Demands): those of junction i are
  // FDemStart[i]..FDemStart[i + 1]; stale once a demand is changed.
  std::vector<int> FDemStart, FDemPat;
  std::vector<double> FDemBase;
  bool FDemOneEach = false;  // every junction has exactly one demand
  bool FDemandsHdsm = false;
  bool FSystemDemandRules = false;  // a rule reads the system demand (Dsystem)
  bool FDemandsStale = true;
  std::vector<const TAction *> FActionList;
  std::vector<int> FActionRule;
};
