// THeatCalc: the starting temperatures of a heat run and the heat stations
// that feed the network.

#include "calc/HeatCalc.h"

#include "calc/HeatCalcPrivate.h"
#include "calc/HeatCalcSegments.h"

#include <algorithm>
#include <cmath>

using namespace HeatPrivate;

namespace {

// A make-up flow (m3/h) that is too small or negative counts as none.
float MakeUp(double Flow) { return Flow >= NoFlow ? float(Flow) : 0.0f; }

} // namespace

void THeatCalc::InitStartTemperatures(float Tout) {
  for (size_t i = 1; i < AltNode.size(); ++i) {
    THeatNode &n = AltNode[i];
    n.FTemp = n.RTemp = n.FVol = n.RVol = 0;
  }
  // Every node starts from the water of the pipes around it, weighted by
  // the flows that bring it; a station gathers its total outflow.
  for (size_t k = 1; k < AltLink.size(); ++k) {
    const THeatLink &K = AltLink[k];
    if (K.L == HChgLayer)
      continue;
    const double q = Engine->GetF(K.FEng);
    if (Flows(q)) {
      const int u = q >= 0 ? K.SNode : K.DNode, d = q >= 0 ? K.DNode : K.SNode;
      const float t = MeanOf(K.FPart);
      if (d && K.FPart)
        Accumulate(AltNode[size_t(d)].FTemp, AltNode[size_t(d)].FVol, q, t);
      if (IsReserv(u) && K.FPart)
        Accumulate(AltNode[size_t(u)].FTemp, AltNode[size_t(u)].FVol, q, t);
    } else if (K.FPart) {
      const float t = std::max(MeanOf(K.FPart), StartTemp);
      for (int e : {K.DNode, K.SNode})
        if (e && AltNode[size_t(e)].FVol == 0)
          AltNode[size_t(e)].FTemp = t;
    }
    const double r = Engine->GetF(K.REng);
    if (Flows(r)) {
      const int d = r >= 0 ? K.SNode : K.DNode;
      if (d && K.RPart)
        Accumulate(AltNode[size_t(d)].RTemp, AltNode[size_t(d)].RVol, r, MeanOf(K.RPart));
    } else if (K.RPart) {
      const float t = std::max(MeanOf(K.RPart), StartTemp);
      for (int e : {K.SNode, K.DNode})
        if (e && AltNode[size_t(e)].RVol == 0)
          AltNode[size_t(e)].RTemp = t;
    }
  }
  for (int r = 0; r < ShntLayerCnt; ++r) {
    THeatNode &s = AltNode[size_t(GetNode(ShntLayer, r))];
    if (s.FVol == 0) {
      Log(QStringLiteral("нет потока у шунта=") + QString::number(s.ID));
      continue;
    }
    s.DirTemp = s.FTemp / s.FVol;
    if (s.RVol != 0)
      s.FTemp += s.Sett * s.RTemp / s.RVol;
    s.FVol += s.Sett;
  }
  // A pump passes the water of its upstream node on unchanged.
  auto pumpEnds = [&](const THeatLink &K, double Q, int &U, int &D) {
    U = Q >= 0 ? K.SNode : K.DNode;
    D = Q >= 0 ? K.DNode : K.SNode;
    return Flows(Q) && U && D;
  };
  for (int r = 0; r < PumpLayerCnt; ++r) {
    const THeatLink &K = AltLink[size_t(GetLink(PumpLayer, r))];
    int u = 0, d = 0;
    // A positive return flow runs from the end node to the start node.
    if (pumpEnds(K, -Engine->GetF(K.REng), u, d)) {
      AltNode[size_t(d)].RTemp = AltNode[size_t(u)].RTemp;
      AltNode[size_t(d)].RVol = AltNode[size_t(u)].RVol;
    }
  }
  for (size_t i = 1; i < AltNode.size(); ++i) {
    THeatNode &n = AltNode[i];
    const bool returned = n.RVol != 0;
    SumsToMeans(n);
    if (!returned && n.SlaveLink && AltLink[size_t(n.SlaveLink)].RPart)
      n.RTemp = MeanOf(AltLink[size_t(n.SlaveLink)].RPart);
    if (IsReserv(int(i))) {
      float p = 0;
      n.FTemp = StationTemperature(int(i), Tout, p);
      n.FPower = p;
    }
  }
  // An exchanger feeds its secondary node's supply as a station feeds its
  // own: that node starts from what the exchanger gives at the start, by
  // volume beside the water of the pipes that bring it more. Only then do
  // the pumps pass it on.
  for (int r = 0; r < HChgLayerCnt; ++r) {
    const int x = GetLink(HChgLayer, r);
    const THeatLink &K = AltLink[size_t(x)];
    if (!K.SNode || !K.DNode || Engine->GetF(K.FEng) < 0)
      continue;
    float fs = 0, o2 = 0, o1 = 0, w = 0;
    ExchangerOutlets(x, Tout, fs, o2, o1, w);
    if (!Flows(fs) || !(fs > 0))
      continue;
    THeatNode &e = AltNode[size_t(K.DNode)];
    e.FTemp = e.FVol > 0 ? (e.FTemp * e.FVol + o2 * fs) / (e.FVol + fs) : o2;
    e.FVol += fs;
  }
  for (int r = 0; r < PumpLayerCnt; ++r) {
    const THeatLink &K = AltLink[size_t(GetLink(PumpLayer, r))];
    int u = 0, d = 0;
    if (pumpEnds(K, Engine->GetF(K.FEng), u, d)) {
      AltNode[size_t(d)].FTemp = AltNode[size_t(u)].FTemp;
      AltNode[size_t(d)].FVol = AltNode[size_t(u)].FVol;
    }
  }
}

float THeatCalc::StationDelivery(const THeatNode &N, float Ts, float Tm, float G, float &P) const {
  // A station without outflow delivers its set temperature and no heat.
  if (!(G > 0)) {
    P = 0;
    return Ts;
  }
  float p = G * (Ts - Tm);
  const float pmax = float(N.ResrMaxPower * EUnit);
  float out = Ts;
  if (p > pmax) {
    out = Tm + (Ts - Tm) / p * pmax;
    p = pmax;
  }
  P = float(p / EUnit);
  return out;
}

float THeatCalc::StationTemperature(int Node, float Tout, float &P) {
  const THeatNode &n = AltNode[size_t(Node)];
  float ts = BoundValue(NodeDev, Node, "OutputTemp", 0);
  if (std::isnan(ts))
    ts = CurveValue(n.ResrTempCurv, Tout);
  if (std::isnan(ts))
    ts = n.ResrOutTemp;
  if (std::isnan(ts))
    ts = CurveValueHeld(n.ResrTempCurv, Tout);
  // A station with nothing but its own pattern starts from the pattern's
  // value, which it delivers in the first interval.
  if (std::isnan(ts) && !n.ResrTempPat.isEmpty())
    ts = PatternValue(n.ResrTempPat, 0, true);
  const float gm = MakeUp(double(n.FVol) - double(n.RVol)) / 3600;
  return StationDelivery(n, ts, StationInlet(n, gm, n.FVol / 3600), n.FVol / 3600, P);
}

float THeatCalc::StationInlet(const THeatNode &N, float Gm, float Drawn) const {
  if (!(Drawn > 0))
    return N.RTemp;
  // Flows below the no-flow rate are left out of the sums: the make-up
  // cannot be more than all the water drawn.
  const float gm = std::min(Gm, Drawn);
  return (gm * StartTemp + (Drawn - gm) * N.RTemp) / Drawn;
}

float THeatCalc::StationOutput(int Node, float Tout, int Time, float &P, float &Inlet) {
  const THeatNode &n = AltNode[size_t(Node)];
  float ts = BoundValue(NodeDev, Node, "OutputTemp", Time);
  if (std::isnan(ts) && !n.ResrTempPat.isEmpty())
    ts = PatternValue(n.ResrTempPat, Time, true);
  if (std::isnan(ts))
    ts = CurveValue(n.ResrTempCurv, Tout);
  if (std::isnan(ts))
    ts = n.ResrOutTemp;
  // Warmer outside than the curve's last point, a station without a fixed
  // temperature holds the curve's last value, as it holds the first one when
  // colder than the first point: a missing value would run through every
  // temperature of the network for the rest of the run.
  if (std::isnan(ts))
    ts = CurveValueHeld(n.ResrTempCurv, Tout);
  const float gm = MakeUp(-Engine->GetD(n.FEng)) / 3600;
  double g = 0, r = 0;
  for (const THeatOutflow &o : n.FOut)
    if (o.Link > 0)
      g += std::fabs(Engine->GetF(AltLink[size_t(o.Link)].FEng));
  // Water the station pushes into the return line leaves from its inlet
  // too: the make-up replaces it there, not water the station heats.
  for (const THeatOutflow &o : n.ROut)
    if (o.Link < 0)
      r += std::fabs(Engine->GetF(AltLink[size_t(-o.Link)].REng));
  Inlet = StationInlet(n, gm, float((g + r) / 3600));
  return StationDelivery(n, ts, Inlet, float(g / 3600), P);
}
