#pragma once
// The network model as read from the input text, in internal units once the
// reader has converted it. All arrays are 0-based; nodes are junctions first,
// then tanks and reservoirs; links are pipes, pumps, then valves.

#include "WaterTypes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

// One demand category of a junction. Base is the demand of the
// demand-driven model, BaseHdsm the demand at full pressure of the
// head-dependent model; the input gives one value for both, the caller may
// set them apart (ENSetNodeDemand).
struct TDemand {
  double Base = 0.0;      // cfs
  double BaseHdsm = 0.0;  // cfs
  int Pat = -1;           // pattern index, -1 = default pattern
};

// The demand categories of a junction. Nearly every junction has one: it
// is held in place, and only a junction with more keeps them on the heap.
class TDemandList {
public:
  TDemandList() = default;
  TDemandList(const TDemandList &o) { *this = o; }
  TDemandList &operator=(const TDemandList &o) {
    if (this != &o) {
      FOne = o.FOne;
      FSize = o.FSize;
      FMore = o.FMore ? std::make_unique<std::vector<TDemand>>(*o.FMore) : nullptr;
    }
    return *this;
  }
  // A list moved from is left empty (its count would otherwise outlive the
  // categories it took along).
  TDemandList(TDemandList &&o) noexcept : FOne(o.FOne), FSize(std::exchange(o.FSize, 0)), FMore(std::move(o.FMore)) {}
  TDemandList &operator=(TDemandList &&o) noexcept {
    if (this != &o) {
      FOne = o.FOne;
      FSize = std::exchange(o.FSize, 0);
      FMore = std::move(o.FMore);
    }
    return *this;
  }

  bool empty() const { return FSize == 0; }
  std::size_t size() const { return FSize; }
  TDemand *begin() { return FMore ? FMore->data() : &FOne; }
  TDemand *end() { return begin() + FSize; }
  const TDemand *begin() const { return FMore ? FMore->data() : &FOne; }
  const TDemand *end() const { return begin() + FSize; }
  TDemand &operator[](std::size_t i) { return begin()[i]; }
  const TDemand &operator[](std::size_t i) const { return begin()[i]; }
  TDemand &front() { return *begin(); }
  const TDemand &front() const { return *begin(); }
  void clear() {
    FMore.reset();
    FSize = 0;
  }
  void push_back(const TDemand &d) {
    if (FSize == 0) {
      FOne = d;
    } else {
      if (!FMore) FMore = std::make_unique<std::vector<TDemand>>(1, FOne);
      FMore->push_back(d);
    }
    FSize++;
  }
  void emplace_back() { push_back(TDemand{}); }

private:
  TDemand FOne;                                  // the only one, while FMore is empty
  std::uint32_t FSize = 0;
  std::unique_ptr<std::vector<TDemand>> FMore;   // all of them, once there are two
};

// A quality source of a node ([SOURCES]).
enum class TSourceType : std::uint8_t { Concen, Mass, Setpoint, FlowPaced };
struct TSource {
  double C0 = 0.0;   // strength as given: concentration (mg/L) or mass per minute
  int Pat = -1;      // pattern of the strength, -1 = none
  TSourceType Type = TSourceType::Concen;
  bool Given = false;  // the node has a source
};

// How a tank mixes the water it holds ([MIXING]).
enum class TMixModel : std::uint8_t { Mixed, TwoComp, Fifo, Lifo };

// A node; its id is kept in TNetwork::NodeIds.
struct TNode {
  double El = 0.0;   // elevation (ft)
  double Ke = 0.0;   // emitter head loss coefficient (ft/cfs^Qexp), 0 = none
  double Preq = 0.0; // required pressure of the head-dependent model (ft), 0 = none
  double C0 = 0.0;   // initial quality as given (mg/L, hours or percent)
  TSource Source;
  TDemandList Demands;
};

struct TTank {
  int Node = 0;            // node index
  double A = 0.0;          // cross-section area (ft2); 0 for a reservoir
  double H0 = 0.0;         // initial head (ft)
  double Hmin = 0.0;       // minimum head (ft)
  double Hmax = 0.0;       // maximum head (ft)
  double Vmin = 0.0;       // minimum volume (ft3)
  double Vmax = 0.0;       // maximum volume (ft3)
  double V0 = 0.0;         // initial volume (ft3)
  int Vcurve = -1;         // volume curve, -1 = cylindrical
  int Pat = -1;            // head pattern of a reservoir
  bool CanOverflow = false;
  double Kb = wconst::Missing;     // bulk reaction coefficient (1/s once converted)
  TMixModel Mix = TMixModel::Mixed;
  double V1frac = 1.0;             // mixing zone share of the volume (two compartments)
  bool IsReservoir() const { return A == 0.0; }
};

// A link; its id is kept in TNetwork::LinkIds.
struct TLink {
  int N1 = 0, N2 = 0;      // start and end node
  TLinkType Type = TLinkType::Pipe;
  TStatus Status = OPEN;   // initial status
  double Diam = 0.0;       // diameter (ft)
  double Len = 0.0;        // length (ft)
  double Kc = 0.0;         // roughness, pump speed or valve setting (internal units)
  double Km = 0.0;         // minor loss coefficient on a flow basis (ft/cfs2)
  double R = 0.0;          // flow resistance
  // Reaction coefficients of a pipe: bulk (1/s) and wall (ft/s or
  // mass/ft2/s once converted); Missing = the global ones.
  double Kb = wconst::Missing;
  double Kw = wconst::Missing;
};

struct TPump {
  int Link = 0;
  TPumpType Ptype = TPumpType::NoCurve;
  int Hcurve = -1;         // head curve
  int Ecurve = -1;         // efficiency curve
  int Upat = -1;           // speed pattern
  double H0 = 0.0;         // shutoff head (ft), head-loss sign
  double R = 0.0;          // flow coefficient, head-loss sign
  double N = 0.0;          // flow exponent
  double Q0 = 0.0;         // initial flow (cfs)
  double Qmax = 0.0;       // maximum flow (cfs)
  double Hmax = 0.0;       // shutoff head (ft)
  double Power = 0.0;      // constant power (hp)
  double Hfix = 0.0;       // head of a constant head pump (ft)
  double Ecost = 0.0;      // energy price, 0 = the global one
  int Epat = -1;           // energy price pattern
  int Hold = -1;           // its pressure hold (TNetwork::PressHolds), -1 = none
  double HeadValue = wconst::Missing;  // head value written ahead of the keywords
};

struct TValve {
  int Link = 0;
  int Curve = -1;          // PCV loss curve
};

struct TPattern {
  std::string Id;
  std::vector<double> F;
};

struct TCurve {
  std::string Id;
  std::vector<double> X, Y;  // in user units
  int Line = 0;              // line of its first point
};

struct TControl {
  int Link = 0;
  int Node = -1;             // -1 for time controls
  TControlType Type = TControlType::Timer;
  TStatus Status = OPEN;
  double Setting = wconst::Missing;
  long Time = 0;             // seconds
  double Grade = 0.0;        // control head (ft)
  bool Enabled = true;
};

// Rule-based controls.
enum class TRuleObject : std::uint8_t { Node, Link, System };
enum class TRuleVar : std::uint8_t { Demand, Head, Grade, Level, Pressure, Flow, Status, Setting,
                                     Power, Time, ClockTime, FillTime, DrainTime };
enum class TRelOp : std::uint8_t { EQ, NE, LE, GE, LT, GT };
enum class TRuleValue : std::uint8_t { Number, Open, Closed, Active };

struct TPremise {
  bool OrWith = false;       // joined to the previous premise by OR (else AND)
  TRuleObject Object = TRuleObject::System;
  int Index = -1;
  TRuleVar Variable = TRuleVar::Demand;
  TRelOp RelOp = TRelOp::EQ;
  TRuleValue Status = TRuleValue::Number;
  double Value = wconst::Missing;
};

struct TAction {
  int Link = 0;
  TRuleValue Status = TRuleValue::Number;  // Number = a setting change
  double Setting = wconst::Missing;
};

struct TRule {
  std::string Label;
  std::vector<TPremise> Premises;
  std::vector<TAction> Then, Else;
  double Priority = 0.0;
};

// Options and times of the input.
struct TOptions {
  TFlowUnits FlowUnits = TFlowUnits::GPM;
  TPressUnits PressUnits = TPressUnits::Default;
  bool SiUnits = false;
  THeadLoss Formula = THeadLoss::HW;
  double Hexp = 1.852;          // head loss flow exponent
  double SpGrav = 1.0;
  double Viscos = wconst::Missing;
  double Diffus = wconst::Missing;
  int MaxIter = wconst::MaxIter;
  double Hacc = wconst::HAcc;
  double Htol = wconst::HTol;
  double Qtol = wconst::QTol;
  double RQtol = wconst::RQTol;
  int CheckFreq = wconst::CheckFreq;
  int MaxCheck = wconst::MaxCheck;
  double DampLimit = 0.0;
  int ExtraIter = -1;           // -1 = stop when unbalanced
  double FlowChangeLimit = 0.0; // cfs, 0 = unused
  double HeadErrorLimit = 0.0;  // ft, 0 = unused
  double Qexp = 2.0;            // emitter head loss exponent (1 / emitter exponent)
  double Dmult = 1.0;
  TDemandModel DemandModel = TDemandModel::DDA;
  double Pmin = 0.0;            // ft once converted
  double Preq = wconst::MinPDiff;
  double Pexp = 0.5;
  bool EmitBackflow = true;
  std::string DefPatId = "1";
  int DefPat = -1;              // default demand pattern, -1 = constant 1.0
  double Epump = wconst::EPump;
  double Ecost = 0.0;
  int Epat = -1;
  double Dcost = 0.0;
  TQualType Qual = TQualType::None;
  int TraceNode = -1;
  // Reactions ([REACTIONS]): orders, global coefficients (per day as
  // given, per second once converted), the limiting concentration and the
  // roughness correlation factor; the quality tolerance (Missing = 0.01).
  // Concentrations stay in the units given: the quality type they refer
  // to may still change before a quality run.
  double BulkOrder = 1.0, WallOrder = 1.0, TankOrder = 1.0;
  double Kbulk = 0.0, Kwall = 0.0;
  double Climit = 0.0;
  double Rfactor = 0.0;
  double Ctol = wconst::Missing;
  // Options of the program's own:
  // SmoothPattern: multipliers are interpolated linearly between the starts
  //   of consecutive pattern periods instead of being held over a period.
  // Overdemand: junction demands of the head-dependent model may grow above
  //   their base demand where the pressure is above the required one (they
  //   follow the same law as below it); otherwise they stop at the base.
  // MinStepFreq: a pressure-holding (variable speed) pump changes its speed
  //   in steps of this share of its nominal speed; it runs at the step
  //   nearest to the speed the pressure needs (0 = any speed).
  // PrecPress: how far a held pressure may depart from its target before a
  //   pump stopped or at a limit of its speed takes up regulating again, and
  //   before a pump that falls short is reported (ft once converted);
  //   0 = the head tolerance Htol.
  // AllowPumpRev: pumps have no check valve; a pump may carry flow backwards
  //   along its curve extended to negative flows.
  // PumpMinInp: least pressure at a pump's inlet (dry-run protection, ft
  //   once converted): a pump drawing from a junction or tank whose pressure
  //   would fall below it is stopped for the time step; 0 = no protection.
  bool SmoothPattern = false;
  bool Overdemand = false;
  double MinStepFreq = 0.0;
  double PrecPress = 0.0;
  bool AllowPumpRev = false;
  double PumpMinInp = 0.0;
  // "HDSM=" in [END]: its presence marks the program's own text, whose
  // [EMITTERS] rows carry the junctions' required pressures; the value "1"
  // switches the head-dependent demand model on.
  bool HasHdsmRow = false;
  bool Hdsm = false;
  bool DefPatGiven = false;     // the default pattern was named in [OPTIONS]
};

struct TTimes {
  long Dur = 0;           // duration (s)
  long Hstep = 3600;      // hydraulic step (s)
  long Qstep = 0;
  long Pstep = 3600;      // pattern step (s)
  long Pstart = 0;        // pattern start (s)
  long Rstep = 3600;      // report step (s)
  long Rstart = 0;
  long Rulestep = 0;
  long Tstart = 0;        // clock time of the start (s)
};

// A pump that holds the pressure at a junction ([PRESS] section). The
// pressure to hold is the pattern's multiplier at the time (in the input's
// pressure units) or, without a pattern, Pressure.
struct TPressHold {
  int Pump = 0;
  int Node = 0;
  double Pressure = 0.0;   // ft once converted
  int Pat = -1;
};

// The ids of the elements of one kind, side by side in one text (a network
// holds thousands, most a few characters long); id i is the i-th added.
class TIdList {
public:
  void Reserve(std::size_t count, std::size_t chars) {
    FStart.reserve(count + 1);
    FText.reserve(chars);
  }
  void Add(std::string_view id) {
    FText.append(id);
    FStart.push_back(std::uint32_t(FText.size()));
  }
  std::string_view operator[](std::size_t i) const {
    return std::string_view(FText.data() + FStart[i], FStart[i + 1] - FStart[i]);
  }
  std::size_t Size() const { return FStart.size() - 1; }

private:
  std::string FText;
  std::vector<std::uint32_t> FStart{0};
};

// Element numbers by id: an open-addressing table of (hash, number) pairs
// that keeps no copy of the ids; a lookup compares with the id that a
// stored number stands for, given by the caller (keyOf). Eight bytes a
// slot, no allocation per element.
class TIdIndex {
public:
  // The number stored for id, or -1.
  template <class KeyOf>
  int Find(std::string_view id, KeyOf keyOf) const {
    if (FSlots.empty()) return -1;
    const std::uint32_t h = Hash(id);
    for (std::size_t i = h & FMask;; i = (i + 1) & FMask) {
      const TSlot &s = FSlots[i];
      if (s.Value < 0) return -1;
      if (s.Hash == h && keyOf(s.Value) == id) return s.Value;
    }
  }
  // Stores value for id unless id is there already; returns the number
  // stored for id and whether it was added.
  template <class KeyOf>
  std::pair<int, bool> Insert(std::string_view id, int value, KeyOf keyOf) {
    if ((FCount + 1) * 2 > FSlots.size()) Grow();
    const std::uint32_t h = Hash(id);
    for (std::size_t i = h & FMask;; i = (i + 1) & FMask) {
      TSlot &s = FSlots[i];
      if (s.Value < 0) {
        s = {h, value};
        FCount++;
        return {value, true};
      }
      if (s.Hash == h && keyOf(s.Value) == id) return {s.Value, false};
    }
  }
  // Replaces every stored number n by map(n).
  template <class Map>
  void Renumber(Map map) {
    for (TSlot &s : FSlots)
      if (s.Value >= 0) s.Value = map(s.Value);
  }

private:
  struct TSlot {
    std::uint32_t Hash = 0;
    int Value = -1;  // -1: empty
  };
  static std::uint32_t Hash(std::string_view id);
  void Grow();
  std::vector<TSlot> FSlots;
  std::size_t FMask = 0, FCount = 0;
};

struct TNetwork {
  std::vector<TNode> Nodes;
  std::vector<TLink> Links;
  std::vector<TTank> Tanks;
  std::vector<TPump> Pumps;
  std::vector<TValve> Valves;
  std::vector<TPattern> Patterns;
  std::vector<TCurve> Curves;
  std::vector<TControl> Controls;
  std::vector<TRule> Rules;
  std::vector<TPressHold> PressHolds;
  int Njuncs = 0, Npipes = 0;
  TOptions Opt;
  TTimes Times;
  double Ucf[U_COUNT] = {1, 1, 1, 1, 1, 1, 1, 1, 1};  // user units per internal unit
  // Node and link ids, and their numbers by id.
  TIdList NodeIds, LinkIds;
  TIdIndex NodeIndex, LinkIndex;
  std::unordered_map<std::string, int> PatternIndex, CurveIndex;
  std::vector<int> LinkPump;   // pump number of each link, -1 if not a pump
  std::vector<int> LinkValve;  // valve number of each link, -1 if not a valve

  int Nnodes() const { return int(Nodes.size()); }
  int Nlinks() const { return int(Links.size()); }
  int Ntanks() const { return int(Tanks.size()); }
  std::string NodeId(int i) const { return std::string(NodeIds[std::size_t(i)]); }
  std::string LinkId(int k) const { return std::string(LinkIds[std::size_t(k)]); }
  int FindNode(const std::string &id) const;
  int FindLink(const std::string &id) const;
  int FindPattern(const std::string &id) const;
  int FindCurve(const std::string &id) const;
  // The pump of link k: its own, or for a plain link "R..." of the heat
  // text the pump "F..." beside it (a pump on the return line is written
  // as "F" + id between return nodes, and "R" + id is the plain pipe on
  // the supply side that the heat run and the [PRESS] row name); -1 none.
  int PumpOfLink(int k) const;
  const TTank &TankOf(int node) const { return Tanks[node - Njuncs]; }
  double PatternFactor(int pat, long period) const;
  // Turns an emitter coefficient of the input (flow at a unit pressure
  // drop, psi or metres by the unit system) into ft per cfs^Qexp and back:
  // the internal coefficient is this over the input's one to the Qexp.
  double EmitterFactor() const;
};

// Linear interpolation in a table (x ascending); ends are held.
double Interp(const std::vector<double> &x, const std::vector<double> &y, double xx);
