#pragma once
// TEngine: everything one loaded copy of the library knows. The modules of
// the engine are member functions split over files by concern:
//   InputReader.cpp  - the input text (sections, words, errors)
//   InputAdjust.cpp  - defaults, unit conversion, pump curves, tank volumes
//   HydCoeffs.cpp    - head loss coefficients and the matrix of one trial
//   HydStatus.cpp    - status checks of valves, pumps, check valves, tanks
//   HydSolver.cpp    - the gradient-method loop of one time
//   Hydraulics.cpp   - extended period: demands, controls, time steps, tanks
//   Rules.cpp        - rule-based controls
//   Messages.cpp     - texts handed to the caller's message callback

#include "../include/WaterEngine.h"
#include "Network.h"
#include "SparseSolver.h"

#include <set>
#include <string>
#include <vector>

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

  // ---- per step entry points ----
  void Demands();
  int Controls();

  // Standard link properties: 0 diameter, 11 status (0/1), 12 setting, in
  // the input's units; k is 0-based. Returns 0 or an error code.
  int SetLinkValue(int k, int code, double value);

  // ---- messages ----
  void SetWriteCB(TWaterEngineWriteCB cb) { FWriteCB = cb; }
  void Write(const std::string &utf8Text) const;
  // Reports (once per model) that an entry point is not provided.
  int ReportUnsupported(const char *entryPoint);

  TNetwork Net;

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
  long Htime = 0;                   // current hydraulic time (engine clock, s)
  long Hstart = 0;                  // hydraulic time at which the run starts (s)
  long Rtime = 0;                   // next report time (s)
  double Dsystem = 0.0;             // total system demand (cfs)
  double RelaxFactor = 1.0;
  bool Haltflag = false;
  int Iterations = 0;
  double RelativeError = 0.0;
  long Elapsed() const { return Htime - Hstart; }
  long ClockOfDay() const;

private:
  // HydCoeffs.cpp
  void ResistCoeff(int k);
  void HeadlossCoeffs();
  void MatrixCoeffs();
  void PipeCoeff(int k);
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
  void DemandHeadloss(int i, double &hloss, double &hgrad) const;
  void CurveCoeff(int curve, double q, double &h0, double &r) const;
  double PCVLossCoeff(int k, double setting) const;
  // Adds a matrix coefficient for link k between two junction rows.
  void AddOffDiag(int k, double value) { FSolver.AddToOffDiag(FLinkCoef[k], value); }

  // HydStatus.cpp
  bool ValveStatus();
  bool LinkStatusCheck();
  TStatus CvStatus(TStatus s, double dh, double q) const;
  TStatus PumpStatus(int k, double dh) const;
  TStatus PrvStatus(int k, TStatus s, double hset, double h1, double h2) const;
  TStatus PsvStatus(int k, TStatus s, double hset, double h1, double h2) const;
  TStatus FcvStatus(int k, TStatus s, double h1, double h2) const;
  void TankStatus(int k, int n, double q);

  // HydSolver.cpp
  int HydSolve(int &iter, double &relerr);
  bool BadValve(int node);
  bool PSwitch();
  double NewFlows(double &maxFlowChange);
  bool HasConverged(double relerr, double maxFlowChange);
  bool PdaConverged() const;
  double MaxHeadError();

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
  long PatternPeriod() const;
  bool IsJunction(int node) const { return node < Net.Njuncs; }

  // Rules.cpp
  int CheckRules(long dt);
  bool EvalPremises(const TRule &rule, long time1) const;
  bool CheckPremise(const TPremise &p, long time1) const;

  bool FLoaded = false;
  bool FHydOpen = false;
  bool FHydInit = false;
  TWaterEngineWriteCB FWriteCB = nullptr;
  std::set<std::string> FReportedUnsupported;
  TSparseSolver FSolver;
  std::vector<int> FLinkCoef;       // off-diagonal slot of each link, -1 if none
  // Node-link incidence (CSR) and work arrays of the connectivity check.
  std::vector<int> FAdjStart, FAdjLink;
  mutable std::vector<int> FWorkStack;
  mutable std::vector<char> FWorkMark;
  // Action list of the rule check (reused between checks).
  std::vector<const TAction *> FActionList;
  std::vector<int> FActionRule;
};
