// The run's clock: routing steps, report times with values interpolated
// between the two routing steps around them, and the flow continuity of the
// whole run.

#include "Engine.h"

#include "InputReader.h"
#include "Messages.h"
#include "TextUtil.h"

#include <algorithm>
#include <cmath>

namespace sewage {

namespace {
constexpr double TimeTol = 1e-6;    // s, routing times closer than this count as equal
constexpr double TinyVelocityDepth = 0.01 * FtToM;  // m, shallower flow reports no velocity
constexpr double ContinuityFloor = 1.0 * FtToM * FtToM * FtToM; // m³, a smaller imbalance counts as none
}  // namespace

int TEngine::Open(const char *text, std::size_t size) {
  // The sink is moved out first because the assignment below replaces every member, and a sink
  // left in place would be lost with the old model.
  TSink sink = std::move(FSink);
  *this = TEngine();
  FSink = std::move(sink);
  // The text comes in Windows-1251; names are kept, and messages made, in
  // UTF-8.
  std::string utf8;
  // The converted copy is declared outside this block because text points into it until ReadInput
  // returns.
  if (HasHighBytes(std::string_view(text, size))) {
    utf8 = Cp1251ToUtf8(std::string_view(text, size));
    text = utf8.data();
    size = utf8.size();
  }
  const int code = ReadInput(text, size, Net, [this](const std::string &m) { Write(m); });
  // A failed read may leave a partly filled network, so it is dropped. FLoaded is still false
  // here, and Start and Step then answer ErrNoModel.
  if (code) {
    Net = TNetwork();
    return code;
  }
  FLoaded = true;
  return 0;
}

int TEngine::Start() {
  if (!FLoaded) return ErrNoModel;
  TOptions &o = Net.Options;
  const bool us = o.FlowUnits == TFlowUnits::CFS || o.FlowUnits == TFlowUnits::GPM || o.FlowUnits == TFlowUnits::MGD;
  FLengthOut = us ? 1.0 / FtToM : 1.0;
  switch (o.FlowUnits) {
  case TFlowUnits::CMS: FFlowOut = 1.0; break;
  case TFlowUnits::LPS: FFlowOut = LpsPerCms; break;
  // One m³/s over 86400 s is 86400 m³ a day, or 86.4 million litres.
  case TFlowUnits::MLD: FFlowOut = 86.4; break;
  case TFlowUnits::CFS: FFlowOut = 1.0 / (FtToM * FtToM * FtToM); break;
  case TFlowUnits::GPM: FFlowOut = 60.0 / 0.003785411784; break;
  case TFlowUnits::MGD: FFlowOut = 86400.0 / 3785.411784; break;
  }
  FHeadTol = o.HeadTol > 0 ? o.HeadTol : DefaultHeadTol;
  FMinSurfArea = o.MinSurfArea > 0 ? o.MinSurfArea : DefaultSurfArea;
  FMaxTrials = o.MaxTrials > 0 ? o.MaxTrials : DefaultMaxTrials;
  // The smallest step may not exceed the routing step, nor fall below 1 ms: a minimum of 5 s with
  // a routing step of 2 s becomes 2 s.
  o.MinRouteStep = std::max(std::min(o.MinRouteStep, o.RouteStep), 0.001);
  // Must precede InitState, whose normal depths need Beta and QMax and whose node volumes need the
  // final FullDepth. Both use the unit factors or options settled above.
  SetupElements();
  InitState();
  FSeepLinks.clear();
  for (std::size_t i = 0; i < Net.Links.size(); i++) {
    const TLink &k = Net.Links[i];
    // Written as a negation so that a rate that is not a number stays in the list, just as
    // ConduitLossRate does not return early for it.
    if (k.Kind == TLinkKind::Conduit && !(k.SeepRate <= 0)) FSeepLinks.push_back(int(i));
  }
  FDwfMoment = -1;
  if (o.Routing != TRouting::DynWave) {
    SortLinks();
    if (const int code = CheckTreeLayout()) return code;
  }
  const double start = o.StartDate * 86400.0 + o.StartTime;
  FDuration = o.EndDate * 86400.0 + o.EndTime - start;
  // A report start earlier than the run's start counts as the start itself.
  FReportStart = std::max(0.0, o.ReportStartDate * 86400.0 + o.ReportStartTime - start);
  FReportTime = o.ReportStep;  // report times count from the start
  FOldTime = FNewTime = 0;
  FVariableStep = 0;
  FStepCount = FTrialCount = FReportCount = 0;
  FFailed = false;
  FTotals = TFlowTotals();
  FStepRates = TFlowTotals();
  // Reads the volumes InitState has just set, and must follow the clearing of FTotals, which would
  // wipe it.
  FTotals.InitStorage = StoredVolume();
  FStarted = true;
  FEnded = false;
  if (const int code = CheckState()) {
    FFailed = FEnded = true;
    return code;
  }
  return 0;
}

// A result of 0 in elapsedDays means the end of the run or an error, so the return code tells them
// apart. Calls after the duration is reached route nothing and return 0 until End is called.
int TEngine::Step(double &elapsedDays) {
  elapsedDays = 0;
  if (!FLoaded) return ErrNoModel;
  if (!FStarted || FEnded) return FFailed ? ErrNonFinite : ErrNotStarted;
  if (FNewTime < FDuration - TimeTol) {
    double dt = Net.Options.Routing == TRouting::DynWave ? DynWaveStep(Net.Options.RouteStep) : Net.Options.RouteStep;
    // The negated test also catches a step that is not a number.
    if (!(dt > 0)) {
      Write(MsgError(ErrStep));
      return ErrStep;
    }
    // The last step is cut to end on time: at 95 s of 100 s a 10 s step becomes 5 s. The 1 ms
    // floor can carry the clock past the end by less than that.
    if (FNewTime + dt > FDuration) dt = std::max(FDuration - FNewTime, 0.001);
    RouteStep(dt);
    if (const int code = CheckState()) {
      // The run cannot go on from such a state, and its totals mean nothing.
      FFailed = FEnded = true;
      return code;
    }
    // Report times before the report start pass unreported.
    const double step = Net.Options.ReportStep;
    while (FReportTime < FReportStart - TimeTol && FNewTime >= FReportTime - TimeTol) FReportTime += step;
  }
  if (FNewTime < FDuration - TimeTol) elapsedDays = FNewTime / 86400.0;
  return 0;
}

// Volumes are summed by the trapezoidal rule: half the step at the previous rates, half at the new
// ones. Outflow going from 2 to 4 m³/s over 10 s adds 10 + 20 = 30 m³.
void TEngine::RouteStep(double dt) {
  UpdateTotals(dt / 2.0);
  // Pumps switch on the depths the previous step ended with, so a setting holds through all trials
  // of this step.
  SetPumpTargets();
  FStepRates = TFlowTotals();
  for (TNode &n : Net.Nodes) {
    n.OldLatFlow = n.NewLatFlow;
    n.NewLatFlow = 0;
  }
  // Has to run before the node loop below, which starts each node's Inflow from NewLatFlow.
  AddDryWeatherInflows(FNewTime);
  for (TLink &k : Net.Links) {
    k.OldDepth = k.NewDepth;
    k.OldFlow = k.NewFlow;
    k.OldVolume = k.NewVolume;
  }
  for (TNode &n : Net.Nodes) {
    n.OldDepth = n.NewDepth;
    n.OldVolume = n.NewVolume;
    // Saved before Inflow is reset two lines on; NodeResults blends from this value to the new
    // inflow.
    n.OldFlowInflow = n.Inflow;
    n.OldNetInflow = n.Inflow - n.Outflow;
    n.Inflow = n.NewLatFlow;
    n.Outflow = 0;
    // Water ponded above a rim drains back as it can.
    n.Overflow = n.Kind != TNodeKind::Storage && n.NewVolume > n.FullVolume
                     ? (n.NewVolume - n.FullVolume) / dt : 0.0;
  }
  const int trials = Net.Links.empty() ? 1
                   : Net.Options.Routing == TRouting::DynWave ? DynWaveExecute(dt) : SteadyExecute(dt);
  FOldTime = FNewTime;
  FNewTime += dt;
  FStepCount++;
  FTrialCount += trials;
  // Fills in the rates cleared above, so it must come before the second half of the totals is
  // added.
  RemoveOutflows(dt);
  UpdateTotals(dt / 2.0);
}

void TEngine::RemoveOutflows(double dt) {
  (void)dt;
  // Conduits that cannot seep add nothing (their loss rate stays 0).
  for (const int i : FSeepLinks) {
    const TLink &k = Net.Links[std::size_t(i)];
    // The loss rate is that of one barrel, hence the multiplication.
    FStepRates.SeepLoss += k.SeepLossRate * k.Barrels;
  }
  for (TNode &n : Net.Nodes) {
    double q = 0;
    bool flooded = false;
    if (n.Kind == TNodeKind::Outfall) {
      if (n.Outflow == 0) q = n.Inflow;
      else if (n.Inflow == 0) {
        // An outfall that only gives water gets a negative q, which the subtraction at the end of
        // the loop turns into a gain: 3 m³/s drawn in raises DwInflow by 3.
        q = -n.Outflow;
        n.Inflow = std::fabs(q);
      }
      n.Overflow = 0;
      n.NewVolume = 0;
    } else if (n.Degree == 0 && n.Kind != TNodeKind::Storage && Net.Options.Routing != TRouting::DynWave) {
      // Routed link by link, a manhole no link leaves is an outlet of the
      // network, as the reference engine takes it: what reaches it leaves
      // the system there like through an outfall, neither flooding it nor
      // ponding on it.
      if (n.Outflow == 0) q = n.Inflow;
      n.Overflow = 0;
      n.NewVolume = 0;
    } else {
      // Overflow leaves the system only when the node holds no more than its full volume. Above
      // that the excess is ponded, still counted in NewVolume, and must not be counted as flooding
      // too.
      if (n.NewVolume <= n.FullVolume) q = n.Overflow;
      flooded = q > 0;
    }
    if (q > 0) (flooded ? FStepRates.Flooding : FStepRates.Outflow) += q;
    else FStepRates.DwInflow -= q;
  }
}

void TEngine::UpdateTotals(double dt) {
  FTotals.DwInflow += FStepRates.DwInflow * dt;
  FTotals.Flooding += FStepRates.Flooding * dt;
  FTotals.Outflow += FStepRates.Outflow * dt;
  FTotals.SeepLoss += FStepRates.SeepLoss * dt;
}

int TEngine::CheckState() {
  // Values this large turn into infinities in the 32-bit results.
  constexpr double Largest = 1e30;
  double sum = 0;
  for (const TNode &n : Net.Nodes)
    sum += std::fabs(n.NewDepth) + std::fabs(n.NewVolume) + std::fabs(n.Inflow) + std::fabs(n.Overflow);
  for (const TLink &k : Net.Links) sum += std::fabs(k.NewFlow) + std::fabs(k.NewDepth) + std::fabs(k.NewVolume);
  // One sum screens the whole network cheaply. A value that is not a number makes the comparison
  // false, so it too goes on to the search below.
  if (sum < Largest) return 0;
  auto bad = [](double x) { return !(std::fabs(x) < Largest); };
  std::string what;
  for (const TNode &n : Net.Nodes) {
    if (!what.empty()) break;
    if (bad(n.NewDepth)) what = "глубина";
    else if (bad(n.NewVolume)) what = "объём";
    else if (bad(n.Inflow)) what = "приток";
    else if (bad(n.Overflow)) what = "излив";
    if (!what.empty()) what += " в узле «" + n.Name + "»";
  }
  for (const TLink &k : Net.Links) {
    if (!what.empty()) break;
    if (bad(k.NewFlow)) what = "расход";
    else if (bad(k.NewDepth)) what = "глубина";
    else if (bad(k.NewVolume)) what = "объём";
    if (!what.empty()) what += " в связи «" + k.Name + "»";
  }
  // The sum can pass the limit with no single value doing so, as two values of 6e29 do; the state
  // is then accepted.
  if (what.empty()) return 0;
  Write(MsgRunError(ErrNonFinite, what, FNewTime));
  return ErrNonFinite;
}

int TEngine::End() {
  // A repeated call, or one after a failed step, returns 0 without writing a continuity message.
  if (!FStarted || FEnded) return FLoaded ? 0 : ErrNoModel;
  FEnded = true;
  FTotals.FinalStorage = StoredVolume(true);
  // A total that came out negative is added by its size to the opposite side of the balance.
  double in = FTotals.InitStorage, out = FTotals.FinalStorage + FTotals.Flooding + FTotals.SeepLoss;
  (FTotals.DwInflow >= 0 ? in : out) += std::fabs(FTotals.DwInflow);
  (FTotals.Outflow >= 0 ? out : in) += std::fabs(FTotals.Outflow);
  FContinuity = 0;
  if (std::fabs(in - out) >= ContinuityFloor) {
    // Positive means more water entered than is accounted for: 100 m³ in and 98 m³ out give 2 %.
    if (in != 0) FContinuity = 100.0 * (1.0 - out / in);
    else if (out != 0) FContinuity = 100.0 * (in / out - 1.0);
  }
  Write(MsgContinuity(FContinuity));
  return 0;
}

// --- reports ------------------------------------------------------------------

bool TEngine::ReportDue() const {
  // Stays true until NextReport moves the report time beyond the clock, so one long routing step
  // can serve several reports.
  return FStarted && !FFailed && FStepCount > 0 && FNewTime >= FReportTime - TimeTol;
}

int TEngine::ReportStep() const {
  // Zero stands for a step that rounds to nothing or would not fit an int.
  const double s = std::round(Net.Options.ReportStep);
  return s > 0 && s < 2.0e9 ? int(s) : 0;
}

// Writes six floats per node in input order; the caller provides the room.
void TEngine::NodeResults(float *values) const {
  const double span = FNewTime - FOldTime;
  // Share of the newer state: a report at 600 s between routing times 590 and 605 s gives f =
  // 10/15, about 0.67. Before the first step the span is 0 and the current state is taken.
  const double f = span > 0 ? std::clamp((FReportTime - FOldTime) / span, 0.0, 1.0) : 1.0;
  const double f1 = 1.0 - f;
  const double l = FLengthOut, v3 = l * l * l;
  for (const TNode &n : Net.Nodes) {
    const float depth = float((f1 * n.OldDepth + f * n.NewDepth) * l);
    *values++ = depth;
    *values++ = depth + float(n.Invert * l);
    *values++ = float((f1 * n.OldVolume + f * n.NewVolume) * v3);
    *values++ = float((f1 * n.OldLatFlow + f * n.NewLatFlow) * FFlowOut);
    *values++ = float((f1 * n.OldFlowInflow + f * n.Inflow) * FFlowOut);
    *values++ = float(n.Overflow * FFlowOut);
  }
}

// Writes five floats per link. Flow and velocity are multiplied by Direction to undo the end swap
// made in SetupElements.
void TEngine::LinkResults(float *values) const {
  const double span = FNewTime - FOldTime;
  const double f = span > 0 ? std::clamp((FReportTime - FOldTime) / span, 0.0, 1.0) : 1.0;
  const double f1 = 1.0 - f;
  const double l = FLengthOut;
  for (const TLink &k : Net.Links) {
    const double y = f1 * k.OldDepth + f * k.NewDepth;
    double q = f1 * k.OldFlow + f * k.NewFlow;
    const double vol = f1 * k.OldVolume + f * k.NewVolume;
    // The last value is the setting for a pump, but the filled share of the full area for a
    // conduit.
    double u = 0, c = k.Setting;
    if (k.Kind == TLinkKind::Conduit) {
      const double a = k.XSect.AofY(y);
      // The area is that of one barrel, so the flow is divided among the barrels first; the limits
      // keep a nearly dry conduit from dividing by almost nothing.
      if (y > TinyVelocityDepth && a > TinyArea) u = q / k.Barrels / a;
      c = a / k.XSect.AFull;
    } else if (k.OldFlow * k.NewFlow == 0) {
      // A pump switching on or off reports the nearer side, not a blend.
      q = f >= f1 ? k.NewFlow : k.OldFlow;
    }
    *values++ = float(q * FFlowOut * k.Direction);
    *values++ = float(y * l);
    *values++ = float(u * l * k.Direction);
    *values++ = float(vol * l * l * l);
    *values++ = float(c);
  }
}

}  // namespace sewage
