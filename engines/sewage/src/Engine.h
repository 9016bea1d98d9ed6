#pragma once
// One engine object per loaded copy of the library: the model, the run's
// clock and every piece of routing state. swmm_openmem replaces it whole.
//
// Where each concern lives:
//   InputReader.cpp  the input text            Elements.cpp  node and link relations
//   XSect.cpp        cross-section geometry    DynWave.cpp   dynamic wave routing
//   Inflows.cpp      dry-weather inflows        Engine.cpp    the run's clock, reports, continuity
//   SteadyFlow.cpp   steady flow and the link sweep of kinematic wave routing
//   KinWave.cpp      kinematic wave conduits and storage nodes
//   ShapeTables.cpp  geometry tables of the egg and arch shapes
//   Messages.cpp     the texts of errors and warnings
//   TextUtil.cpp     numbers, dates and times of the input text
//   Api.cpp          the exported entry points, one engine per copy
// The Windows-1251 codec and the splitting of lines into words are shared
// with the water engine (engines/common, through TextUtil.h).

#include "Network.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace sewage {

// Flow routing volume totals of a run, m³.
struct TFlowTotals {
  double DwInflow = 0, Flooding = 0, Outflow = 0, SeepLoss = 0, InitStorage = 0, FinalStorage = 0;
};

class TEngine {
public:
  using TSink = std::function<void(const std::string &)>;
  // Messages in UTF-8; the entry points hand them on.
  void SetSink(TSink sink) { FSink = std::move(sink); }
  void Write(const std::string &text) const {
    if (FSink) FSink(text);
  }

  int Open(const char *text, std::size_t size);
  int Start();
  int Step(double &elapsedDays);
  int End();
  bool Loaded() const { return FLoaded; }
  bool Started() const { return FStarted; }

  bool ReportDue() const;
  void NextReport() {
    FReportTime += Net.Options.ReportStep;
    FReportCount++;
  }
  // Reports passed so far; the result calls hand it out as their counter.
  long ReportCount() const { return FReportCount; }
  void NodeResults(float *values) const;
  void LinkResults(float *values) const;
  int ReportStep() const;

  // Figures of the run for the benchmark and the tests.
  long RoutingSteps() const { return FStepCount; }
  double TrialsPerStep() const { return FStepCount ? double(FTrialCount) / FStepCount : 0.0; }
  double ContinuityError() const { return FContinuity; }
  // Water that left through the outfalls so far, m³.
  double OutflowVolume() const { return FTotals.Outflow; }

  TNetwork Net;

private:
  TSink FSink;
  bool FLoaded = false, FStarted = false, FEnded = false;
  bool FSetUp = false;         // the model's one-time adjustments are made (a second start finds them)
  bool FFailed = false;       // a step produced a value that is no number
  double FDuration = 0;       // s from the start to the end
  double FReportStart = 0;    // s from the start
  double FReportTime = 0;     // s from the start: the next report
  double FOldTime = 0, FNewTime = 0; // s: the last two routing times
  double FVariableStep = 0;   // s, the last variable step (0 before the first)
  long FStepCount = 0, FTrialCount = 0;
  double FContinuity = 0;     // %
  TFlowTotals FTotals;
  TFlowTotals FStepRates;     // rates of the current step, m³/s
  long FReportCount = 0;
  double FLengthOut = 1, FFlowOut = 1; // from m and m³/s to the input's units
  // Dynamic wave settings resolved at the start.
  double FHeadTol = 0, FMinSurfArea = 0;
  int FMaxTrials = 0;
  int FIteration = 0;         // trial within the current step
  std::vector<int> FSorted;   // links from upstream to downstream (steady flow)
  std::vector<int> FOnLoops;  // links the upstream-to-downstream order cannot place
  std::vector<int> FOutfallLinks; // links with an outfall at an end, in input order
  std::vector<int> FSeepLinks;    // conduits that may lose water through their walls, in input order

  // Elements.cpp
  void SetupElements();
  void InitState();
  double LinkYnorm(const TLink &k, double q) const;
  double LinkYcrit(const TLink &k, double q) const;
  bool FlapGateCloses(const TLink &k, double q) const;
  void SetOutfallDepth(const TLink &k);
  void SetOutletDepth(TNode &n, double yNorm, double yCrit, double z);
  double NodeVolume(const TNode &n, double d) const;
  double NodeDepth(const TNode &n, double v) const;
  double NodeSurfArea(const TNode &n, double d) const;
  double NodePondedArea(const TNode &n, double d) const;
  double PumpInflow(TLink &k);
  double MaxNodeOutflow(const TNode &n, double q, double dt) const;
  // Seepage from one barrel (m³/s) over a step; no more than the barrel
  // holds under dynamic wave, no more than q (its inflow, m³/s) otherwise.
  double ConduitLossRate(TLink &k, double q, double dt) const;
  void SetPumpTargets();
  // Water held in the nodes and links (m³); at the end of a run (final).
  double StoredVolume(bool final = false) const;

  // Inflows.cpp
  // The dry-weather inflows of the step starting elapsed seconds after the start.
  void AddDryWeatherInflows(double elapsed);
  std::vector<double> FPatternFactors;  // of the current step, by pattern
  // The dry-weather flows of the nodes that have one (node, m³/s), in node
  // order, for the calendar moment FDwfMoment (-1: none yet): the factors
  // change by the hour at most, the routing steps far more often.
  std::vector<std::pair<int, double>> FDwfFlows;
  long FDwfMoment = -1;

  // DynWave.cpp
  double DynWaveStep(double fixedStep);
  int DynWaveExecute(double dt);
  void InitNodeStates();
  void FindLinkFlows(double dt);
  struct TMomentum;
  bool ConduitFlowStart(TLink &k, double dt, TMomentum &m);
  void ConduitWeights(TMomentum &m);
  void ConduitFlowEnd(const TMomentum &m, double dt);
  void NonConduitFlow(TLink &k, double dt);
  double ClassifyFlow(TLink &k, double q, double &h1, double &h2, double &y1, double &y2);
  void SetSurfArea(TLink &k, double fasnh, double length, double w1, double wm, double w2);
  TFlowClass FlowClassOf(TLink &k, double q, double h1, double h2, double y1, double y2, double &yC,
                         double &yN, double &fasnh);
  // r23: g1.R^(2/3).
  double CheckNormalFlow(TLink &k, double q, double y1, double y2, const TXSect::TGeom &g1, double r23);
  void UpdateNodeFlows(TLink &k);
  bool FindNodeDepths(double dt);
  void SetNodeDepth(TNode &n, double dt);

  // SteadyFlow.cpp
  void SortLinks();
  // Whether the network can be routed link after link (steady flow,
  // kinematic wave); writes what stands in the way. Returns 0 or a code.
  int CheckTreeLayout();
  int SteadyExecute(double dt);

  // KinWave.cpp
  double KinWaveConduit(TLink &k, double &qin, double dt);
  void UpdateStorage(TNode &n, std::size_t from, double dt);
  double LinkInflow(TLink &k, double dt);

  // Engine.cpp
  void RouteStep(double dt);
  void RemoveOutflows(double dt);
  void UpdateTotals(double dt);
  // 0 while every node and link value is a finite number of sensible size;
  // otherwise the code, after a message naming the first such element.
  int CheckState();
};

}  // namespace sewage
