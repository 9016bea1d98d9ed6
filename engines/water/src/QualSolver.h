#pragma once
// TQualSolver: the Lagrangian water quality model of one loaded copy of the
// library. Water in every pipe and tank is a chain of segments, each with
// its own volume and quality; every quality step the segments react, the
// flows carry them out of their links into the nodes, the nodes mix what
// arrives and send it on as new segments at the upstream ends.
//   QualSolver.cpp - life cycle, clocks, flow directions, node order, sources
//   QualRoute.cpp  - transport through links and nodes, segment chains
//   QualReact.cpp  - reactions in pipes and tanks, tank mixing models
//
// Quality values inside are those the caller receives: chemicals in mass
// per cubic foot (mg/L x 28.317), age in hours, trace in percent.

#include "QualitySegments.h"
#include "WaterTypes.h"

#include <cstddef>
#include <vector>

class TEngine;
struct TLink;
struct TSource;

class TQualSolver {
public:
  explicit TQualSolver(TEngine &engine) : E(engine) {}

  // Quality type by the EPANET codes (0 none, 1 chemical, 2 age, 3 trace
  // with a 0-based node); refused while a quality run is open.
  int SetType(int code, int traceNode);
  int Open();
  int Init();
  // Quality at time *t; in step with the hydraulics (the quality clock at
  // the hydraulic one) it takes up the hydraulic state solved there.
  int Run(long *t);
  // Carries the quality on to the next hydraulic time; *tstep = how far.
  int Next(long *tstep);
  // One quality step (or less, up to the next hydraulic time).
  int Step(long *tleft);
  void Close();
  // Over a pushed state: fresh segments, segments turned where the pushed
  // flows turned, and the wall reaction coefficients of the pushed flows.
  int InitSegs();
  int ReorientSegs();
  int RateCoeffs();
  bool IsOpen() const { return FOpen; }
  bool IsReady() const { return FOpen && FInit; }

  double NodeQual(int i) const { return FNodeQual[std::size_t(i)]; }
  double LinkQual(int k) const;
  // Mean number of segments of the links that hold any.
  double MeanSegments() const;

  long Qtime = 0;  // quality clock (s), in the frame of the hydraulic clock

private:
  // QualSolver.cpp
  // Flow below this is taken as standing water (0.005 gpm, in cfs).
  static constexpr double QStagnant = wconst::QStagnant;
  static signed char FlowDir(double q) { return std::fabs(q) < QStagnant ? 0 : q < 0.0 ? -1 : 1; }
  void BuildAdjacency();
  // Takes up the direction of flow q (ft3/s) in link k, turning its
  // segments when the flow turned; whether the direction changed.
  bool TakeUpDir(std::size_t k, double q) {
    const signed char dir = FlowDir(q), old = FFlowDir[k];
    if (dir == old) return false;
    if (dir * old < 0) FSegs[k].Reverse();
    // A flow that became negligible changes the order of nodes too.
    FFlowDir[k] = dir;
    return true;
  }
  bool FlowDirChanged();
  int SortNodes();
  int SelectNonStackNode(int numSorted, const std::vector<int> &indegree) const;
  double SourceQual(const TSource &src) const;
  double FindSourceQual(int n, double volout, long tstep);
  // The quality runs on hydraulics of 32 bits, as a stored record holds
  // them and as the reference engine reads them back from its own file:
  // the merging of segments and the standing-water limit then decide alike.
  static double FlowNow(TStatus Status, double Flow) { return Status <= CLOSED ? 0.0 : double(float(Flow)); }
  int TakeUpHydraulics();

  // QualRoute.cpp
  void PlanRoutes();
  // Places the links of the node at sorted position s into the route plan
  // from pos on (FInCount[n] inflows first); gives the position after them.
  int PlanNode(int s, int n, int pos);
  // The flows in hand as volumes per second, once per call that carries
  // the quality on (the flows hold until the next hydraulic time).
  void TakeUpFlows();
  // The route plan of the flows in hand (FStepNodes, FStepLinks).
  void PlanFlows();
  void Transport(long tstep);
  template <bool Scaled>
  void Route(long tstep);
  double FindNodeQual(int n, double volin, double massin, double volout, long tstep);
  double NoFlowQual(int n) const;
  void MakeSegments();

  // QualReact.cpp
  bool ReactiveSubstance() const;
  // The wall rate coefficients of the flows in hand and, with Dirs, the
  // flow directions too (as FlowDirChanged) in the same pass.
  template <bool Dirs>
  bool FlowDirAndRates();
  void TakeUpRates();
  void ReactPipes(long dt);
  void ReactTanks(long dt);
  double PipeReact(int k, double c, long dt) const;
  double TankReact(double c, double kb, long dt) const;
  double BulkRate(double c, double kb, double order) const;
  double WallRate(double c, double d, double kw, double kf) const;
  double MixTank(int n, double volin, double massin, double volout);
  void TankMix1(int i, double vin, double win, double vnet);
  void TankMix2(int i, double vin, double win, double vnet);
  void TankMix3(int i, double vin, double win, double vnet);
  void TankMix4(int i, double vin, double win, double vnet);
  // Takes volume v from the downstream end of a tank's chain, never its
  // last segment; gives the mass taken.
  double DrawFromTank(TSegChain &chain, double v, double &vsum);

  TEngine &E;
  bool FOpen = false;
  bool FInit = false;
  TQualType FType = TQualType::None;
  int FTraceNode = -1;
  bool FReact = false;               // quality changes inside pipes and tanks
  // No quality starts below zero: mixing keeps it so, and ages need no
  // floor of zero as they grow.
  bool FAgeFloorFree = true;
  // Input units per internal unit of quality; values are divided by it
  // as the reference engine does (the same rounding at the tolerance).
  double FUcf = 1.0;
  double FCtol = 0.0;                // quality tolerance of merging segments
  double FClimit = 0.0;              // limiting concentration
  double FBucf = 1.0, FTucf = 1.0;   // bulk rate unit factors of pipes and tanks
  double FSc = 0.0;                  // Schmidt number
  double FSc333 = 0.0;               // its power 0.333 (turbulent mass transfer)
  std::vector<double> FNodeQual;     // per node
  std::vector<char> FReservoir, FHasSource;  // per node
  std::vector<char> FPlainNode;      // per node: a junction without a source, not the trace node
  std::vector<double> FTankC;        // per tank: quality of its outflow
  std::vector<double> FRc;           // per link: wall rate coefficient
  // Per link: the flow (ft3/s, negative before the first), wall rate and
  // diameter its FRc was computed for, with the terms of the formula that
  // depend on the pipe alone.
  struct TRateKey {
    double Q, Kw, D, Len;
    double A, KwIn, Kw4;  // section, wall rate in the units inside, 4 / D times it
  };
  static void WallTermsOf(TRateKey &key, const TLink &l, double ucfElev);
  std::vector<TRateKey> FRcKey;
  std::vector<int> FRcTodo;          // work arrays of FlowDirAndRates: the links whose
  std::vector<double> FRcRe;         // coefficient is due and their Reynolds numbers
  std::vector<int> FPipes;           // the links that are pipes
  std::vector<TSegChain *> FPipeChain;  // per pipe: its chain of segments
  std::vector<double> FPipeKb, FPipeKw;  // per pipe: bulk and wall rates of first order (1/s)
  std::vector<double> FPipeF, FPipeInvF;  // per pipe: first order factor of a step of FPipeFDt
  double FPipeFDt = -1.0;
  std::vector<signed char> FFlowDir; // per link: +1, -1 or 0 (stagnant)
  std::vector<TSegChain> FSegs;      // links, then tanks
  std::vector<int> FSorted;          // nodes from upstream to downstream
  std::vector<double> FDemand;       // per node: demand (ft3/s) rounded to 32 bits, as the flows
  std::vector<double> FAbsFlow;      // per link: volume it passes per second (ft3/s)
  // Links at each node (CSR), the link last added first, with the node at
  // their other end.
  std::vector<int> FAdjStart, FAdjLink, FAdjNode;
  std::vector<char> FAdjEnd;         // the node is the link's end node
  std::vector<int> FLinkEnds;        // per link: start and end node
  // Work arrays of SortNodes; FInCount: per node, the links that bring it
  // water in the route plan (a standing link counts at its end node).
  std::vector<int> FIndegree, FStack, FInCount;
  // Route plan of the flow directions in hand, per sorted node s: its
  // inflow links FPlanLink[FPlan[s - 1].End..FPlan[s].OutStart), then its
  // outflow links up to FPlan[s].End.
  struct TPlanNode {
    int Node;
    int OutStart, End;
    bool Plain;  // a junction without a source: only mixing
  };
  std::vector<TPlanNode> FPlan;
  std::vector<int> FPlanLink;
  // The route plan of the flows in hand: per sorted node, the links it
  // draws water from (those that pass any) and then the links it feeds
  // (those that pass any, or whose flow is not a number), with their
  // flows; they hold until the next hydraulic time.
  enum class TStepKind : unsigned char {
    Single,  // a plain junction of one inflow and no water taken in
    Pair,    // a plain junction of two inflows and no water taken in
    Plain,   // another plain junction
    Other    // a junction with a source, a tank or a reservoir
  };
  struct TStepNode {
    int Node;
    int NIn, NOut;
    TStepKind Kind;
  };
  struct TStepLink {
    TSegChain *Chain;
    double Flow;  // ft3/s
  };
  std::vector<TStepNode> FStepNodes;
  std::vector<TStepLink> FStepLinks;
  std::vector<int> FStepLinkIndex;  // per entry of FStepLinks: its link
  // What the route plan of the flows was made for: per link whether it
  // passes water (1), none (0) or its flow is not a number (2); per node
  // whether it takes water in (negative demand). A new hydraulic step
  // whose flows agree keeps the plan and only takes up the flows.
  std::vector<unsigned char> FFlowState, FTakesIn;
  bool FPlanStale = true;
  // The flows, demands and full tanks of the hydraulic state solved at the
  // quality clock are in hand (TakeUpFlows at Run) until the quality
  // reaches the next hydraulic time: rule actions and tank levels that the
  // hydraulics work out for the next time meanwhile do not reach back into
  // the step they end.
  bool FFlowsHeld = false;
  std::vector<char> FTankFull;       // per tank: full at the start of the step
};
