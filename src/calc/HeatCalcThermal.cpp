// THeatCalc::ThermalStep: the temperatures of the whole network for the
// coming interval. The engine's flows become a directed graph over the supply
// nodes (n) and the return nodes (-n); water is carried from the heat sources
// through every link in flow order and mixed by volume at every node. A node
// passes its water on once all its inflows have arrived; a node that waits,
// on either line, for an inflow which can only come through itself (a loop)
// is released from the current temperatures of its pending upstream nodes.

#include "calc/HeatCalc.h"

#include "calc/HeatCalcConsumer.h"
#include "calc/HeatCalcPrivate.h"
#include "calc/HeatCalcSegments.h"
#include "core/Numbers.h"

#include <algorithm>
#include <cmath>
#include <numbers>

using namespace HeatPrivate;
using HeatConsumer::ConsumerHeat;
using HeatConsumer::IndoorInertia;

namespace {

constexpr int StatusItem = 1;     // engine link character: status code
constexpr quint8 OpenStatus = 2;  // status codes above it are open
constexpr float Pi = std::numbers::pi_v<float>;

} // namespace

void THeatCalc::ThermalStep(QIODevice &Stream, int Time, int Dt) { AdvanceStep(&Stream, Time, Dt); }

void THeatCalc::CarryStep(int Time, int Dt) { AdvanceStep(nullptr, Time, Dt); }

void THeatCalc::AdvanceStep(QIODevice *Stream, int Time, int Dt) {
  if (Dt <= 0)
    Dt = 1;
  const float tout = OutdoorTemperature(Engine->Htime(), Time);
  if (Time == 0)
    InitStartTemperatures(tout);
  if (Stream)
    WriteResultRecords(*Stream, Time, Dt, tout);
  else
    CoolWithoutRecord(Dt, tout);
  ResetNodes(Time);
  int counter = 1;
  // From now on only pipes carry water segments.
  if (Time == 0)
    for (size_t k = size_t(PipeLayerCnt) + 1; k < AltLink.size(); ++k) {
      AltLink[k].FPart.reset();
      AltLink[k].RPart.reset();
    }
  BuildFlowGraph(Time);
  std::vector<int> front;
  StartSources(Time, tout, front, counter);
  Propagate(front, Dt, tout, counter);
  // Consumers whose link no water passed cool towards the outdoor air: no
  // supply water reached them, or their insert is shut while the water
  // passes their junction on.
  for (int n = 1; n <= JuncLayerCnt; ++n) {
    THeatNode &N = AltNode[size_t(n)];
    if (!N.Served && N.FHeatReq != 0) {
      N.FCurIndoor = IndoorInertia(N.FCurIndoor, tout, float(Dt), float(N.FHalfHeat));
      N.FPower = 0;
    }
  }
}

void THeatCalc::ResetNodes(int Time) {
  // Consumers mostly share a few hot-water patterns: a node with the same
  // pattern as the one before takes its value without a lookup.
  const QString *lastPat = nullptr;
  float lastMult = 1;
  for (size_t i = 1; i < AltNode.size(); ++i) {
    THeatNode &n = AltNode[i];
    n.FOut.clear();
    n.ROut.clear();
    n.FVol = n.RVol = n.FPower = 0;
    n.FReq = n.FReady = n.RReq = n.RReady = n.Step = 0;
    n.Served = false;
    n.PatMult = 1;
    if (!n.JuncDemPat.isEmpty() && n.JuncGVS != 0) {
      // Nodes of one pattern share its text: the same data needs no comparison.
      if (!lastPat || (lastPat->constData() != n.JuncDemPat.constData() && *lastPat != n.JuncDemPat)) {
        lastMult = PatternValue(n.JuncDemPat, Time, true);
        lastPat = &n.JuncDemPat;
      }
      n.PatMult = lastMult;
    }
  }
}

void THeatCalc::BuildFlowGraph(int Time) {
  const bool start = Time == 0;
  for (size_t k = 1; k < AltLink.size(); ++k) {
    const THeatLink &K = AltLink[k];
    if (K.L == HChgLayer)
      continue;
    const int link = int(k);
    const double q = Engine->GetF(K.FEng);
    if (Flows(q)) {
      const int u = q >= 0 ? K.SNode : K.DNode, d = q >= 0 ? K.DNode : K.SNode;
      if (u && d) {
        AltNode[size_t(u)].FOut.push_back({d, link});
        THeatNode &D = AltNode[size_t(d)];
        ++D.FReq;
        if (start && K.FPart)
          Accumulate(D.FTemp, D.FVol, q, MeanOf(K.FPart));
      }
    } else if (K.FPart) {
      for (int e : {K.DNode, K.SNode})
        if (e && AltNode[size_t(e)].FVol == 0)
          AltNode[size_t(e)].FTemp = MeanOf(K.FPart);
    }
    // A positive return flow runs from the link's end node to its start node.
    const double r = Engine->GetF(K.REng);
    if (Flows(r)) {
      const int d = r >= 0 ? K.SNode : K.DNode, u = r >= 0 ? K.DNode : K.SNode;
      if (u && d) {
        AltNode[size_t(u)].ROut.push_back({-d, -link});
        THeatNode &D = AltNode[size_t(d)];
        ++D.RReq;
        if (start && K.RPart)
          Accumulate(D.RTemp, D.RVol, r, MeanOf(K.RPart));
      }
    }
  }
  for (size_t i = 1; i < AltNode.size(); ++i) {
    THeatNode &n = AltNode[i];
    if (n.MEng < 0)
      continue;
    const double m = Engine->GetF(n.MEng);
    if (m > NoFlow) {
      n.FOut.push_back({-int(i), 0});
      ++n.RReq;
    } else if (m < -NoFlow) {
      n.ROut.push_back({int(i), 0});
      ++n.FReq;
      Log(QStringLiteral("противопоток=") + QString::number(n.ID));
    }
  }
  for (int r = 0; r < ShntLayerCnt; ++r) {
    THeatNode &s = AltNode[size_t(GetNode(ShntLayer, r))];
    s.DirTemp = s.FVol != 0 ? s.FTemp / s.FVol : s.FTemp;
  }
  // The primary side of an exchanger leads from its start node's supply to
  // the same node's return; its secondary side feeds the end node's supply.
  for (int r = 0; r < HChgLayerCnt; ++r) {
    const int x = GetLink(HChgLayer, r);
    const THeatLink &K = AltLink[size_t(x)];
    if (IsJunction(K.SNode)) {
      AltNode[size_t(K.SNode)].FOut.push_back({-K.SNode, x});
      ++AltNode[size_t(K.SNode)].RReq;
    }
    if (IsJunction(K.DNode))
      ++AltNode[size_t(K.DNode)].FReq;
  }
  // A node that no return water reaches shows the water of an open return
  // pipe standing still at it; only such a node, and never a station: a
  // station heats, and an exchanger warms, the water that came back to them
  // in the last interval, which they read before this interval's return
  // water arrives.
  for (size_t k = 1; k < AltLink.size(); ++k) {
    const THeatLink &K = AltLink[k];
    if (K.L == HChgLayer || !K.RPart || K.REng < 0 || Flows(Engine->GetF(K.REng)) ||
        Engine->GetLinkChar(K.REng, StatusItem) <= OpenStatus)
      continue;
    const float t = std::max(MeanOf(K.RPart), StartTemp);
    for (int e : {K.SNode, K.DNode})
      if (e && !IsReserv(e) && AltNode[size_t(e)].RReq == 0 && AltNode[size_t(e)].RVol == 0)
        AltNode[size_t(e)].RTemp = t;
  }
  if (start)
    for (size_t i = 1; i < AltNode.size(); ++i) {
      THeatNode &n = AltNode[i];
      SumsToMeans(n);
      n.FVol = n.RVol = 0;
    }
}

void THeatCalc::StartSources(int Time, float Tout, std::vector<int> &Front, int &Counter) {
  for (int r = 0; r < ResrLayerCnt; ++r) {
    const int n = GetNode(ResrLayer, r);
    THeatNode &N = AltNode[size_t(n)];
    float p = 0, inlet = 0;
    N.FTemp = StationOutput(n, Tout, Time, p, inlet);
    N.FPower = p;
    N.Step = Counter++;
    Front.push_back(n);
    // A station keeping a higher pressure than the return line has there
    // pushes its inlet water into it. It goes out before this interval's
    // return water arrives, which then takes its place in the mean.
    if (!N.ROut.empty()) {
      N.RTemp = inlet;
      Front.push_back(-n);
    }
  }
  for (int r = 0; r < ShntLayerCnt; ++r) {
    const int n = GetNode(ShntLayer, r);
    THeatNode &N = AltNode[size_t(n)];
    if (N.FReq == 0) {
      N.Step = Counter++;
      Front.push_back(n);
    }
  }
  // Any other side that water leaves while none enters it passes on the
  // water it has, as such a shunt does: else everything downstream would
  // wait for it. An exchanger's primary node that no water reaches is one:
  // its secondary water then passes the exchanger unwarmed.
  for (size_t i = 1; i < AltNode.size(); ++i) {
    THeatNode &N = AltNode[i];
    if (IsReserv(int(i)))
      continue;
    const bool supply = N.FReq == 0 && !N.FOut.empty() && N.L != ShntLayer;
    const bool back = N.RReq == 0 && !N.ROut.empty();
    if ((supply || back) && N.Step == 0)
      N.Step = Counter++;
    if (supply)
      Front.push_back(int(i));
    if (back)
      Front.push_back(-int(i));
  }
}

void THeatCalc::Propagate(std::vector<int> &Front, int Dt, float Tout, int &Counter) {
  std::vector<int> next;
  // A node's side is released from a loop at most once per step (bit 1 the
  // supply side, bit 2 the return side): an inflow that the release cannot
  // supply (an exchanger's secondary side) must not hold the step in an
  // endless loop.
  std::vector<char> released(AltNode.size(), 0);
  for (;;) {
    while (!Front.empty()) {
      next.clear();
      for (int c : Front) {
        THeatNode &C = AltNode[size_t(std::abs(c))];
        // Nothing adds outflows while the front is carried on; emptied, the
        // list keeps its room for the next step.
        std::vector<THeatOutflow> &outs = c > 0 ? C.FOut : C.ROut;
        // A shunt mixes its return water into the supply once per step,
        // however many links it feeds.
        if (c > 0 && C.L == ShntLayer && !outs.empty())
          MixShunt(C, Dt);
        for (const THeatOutflow &o : outs)
          Outflow(c, o, Dt, Tout, next, Counter);
        outs.clear();
      }
      Front.swap(next);
    }
    // The first reached of the sides still waiting for an inflow, the
    // supply side before the return side of the same node.
    int first = 0, step = 0;
    for (size_t i = 1; i < AltNode.size(); ++i) {
      const THeatNode &n = AltNode[i];
      if (n.Step == 0 || (first && n.Step >= step))
        continue;
      if (!(released[i] & 1) && n.FReady != n.FReq)
        first = int(i);
      else if (!(released[i] & 2) && n.RReady != n.RReq)
        first = -int(i);
      else
        continue;
      step = n.Step;
    }
    bool fed = false;
    int blocked = LoopSide(first, fed);
    if (!blocked) {
      // With none reached waiting, no loop is left but one that none of the
      // sources' water reaches (a pumped ring cut off from the stations).
      if (!first)
        return;
      // No loop: the side waits for water that does not come (an
      // exchanger's side whose other side is not carried). Released, it
      // gives what it has; one that neither takes water in nor passes any on
      // is left as it is.
      const THeatNode &n = AltNode[size_t(std::abs(first))];
      if (!fed && (first > 0 ? n.FOut : n.ROut).empty()) {
        released[size_t(std::abs(first))] |= first > 0 ? 1 : 2;
        continue;
      }
      blocked = first;
    }
    THeatNode &b = AltNode[size_t(std::abs(blocked))];
    released[size_t(std::abs(blocked))] |= blocked > 0 ? 1 : 2;
    // A side no water has reached yet has nothing but the loop's own water.
    const bool sourceless = b.Step == 0;
    if (sourceless)
      b.Step = Counter++;
    ReleaseLoopNode(blocked, Dt, sourceless);
    Front.push_back(blocked);
    Log(QStringLiteral("Точка расчитана через петлю=") + ObjectKey(b.L, b.ID));
  }
}

int THeatCalc::LoopSide(int From, bool &Fed) {
  // A side's place in the tables below: n the supply side, -n the return.
  auto at = [](int Side) { return size_t(std::abs(Side)) * 2 + (Side < 0 ? 1 : 0); };
  // Outflows not yet carried come from sides still waiting themselves, or
  // from sides no water reached: for each side, one of them it waits for.
  std::vector<int> upstream(AltNode.size() * 2, 0);
  for (size_t i = 1; i < AltNode.size(); ++i) {
    for (const THeatOutflow &o : AltNode[i].FOut)
      if (!upstream[at(o.Node)])
        upstream[at(o.Node)] = int(i);
    for (const THeatOutflow &o : AltNode[i].ROut)
      if (!upstream[at(o.Node)])
        upstream[at(o.Node)] = -int(i);
  }
  Fed = From && upstream[at(From)];
  // Upstream from a side, as long as there is a side to go on to, until the
  // walk comes back to a side it passed: that side is on the loop. A walk
  // that finds none marks its sides, where any later walk would end too;
  // so every side is passed at most twice.
  enum : char { Unseen, OnWalk, NoLoop };
  std::vector<char> mark(AltNode.size() * 2, Unseen);
  auto walk = [&](int Start) {
    for (int side = Start;;) {
      mark[at(side)] = OnWalk;
      const int up = upstream[at(side)];
      if (up == 0 || mark[at(up)] == NoLoop)
        break;
      if (mark[at(up)] == OnWalk)
        return up;
      side = up;
    }
    for (int side = Start; side && mark[at(side)] == OnWalk; side = upstream[at(side)])
      mark[at(side)] = NoLoop;
    return 0;
  };
  if (From)
    return walk(From);
  for (size_t i = 1; i < AltNode.size(); ++i) {
    const THeatNode &n = AltNode[i];
    if (n.Step != 0)
      continue;
    if (n.FReady != n.FReq && mark[at(int(i))] == Unseen)
      if (const int loop = walk(int(i)))
        return loop;
    if (n.RReady != n.RReq && mark[at(-int(i))] == Unseen)
      if (const int loop = walk(-int(i)))
        return loop;
  }
  return 0;
}

void THeatCalc::MixShunt(THeatNode &N, int Dt) {
  N.FHeatReq = N.FTemp; // the direct temperature, restored after the record
  const double s = Engine->GetD(N.FEng);
  if (s < 0) {
    const float w = N.FVol * 3600 / float(Dt); // m3/h of supply water
    N.FTemp = (N.FTemp * w + N.RTemp * float(-s)) / (w - float(s));
  }
}

void THeatCalc::Outflow(int From, const THeatOutflow &Out, int Dt, float Tout, std::vector<int> &Next,
                        int &Counter) {
  THeatNode &C = AltNode[size_t(std::abs(From))];
  const float tin = From > 0 ? C.FTemp : C.RTemp;
  float vol = 0, t = tin;
  if (Out.Link == 0) {
    C.Served = true;
    vol = float(std::fabs(Engine->GetF(C.MEng)) / 3600 * Dt);
    if (From > 0) {
      float indoor = C.FCurIndoor, p = 0, pdem = 0, shortfall = 0;
      const float g = vol / float(Dt);
      t = ConsumerHeat(NominalTemp, C.FNomAVG, C.FIndoor, C.FHeatReq, g, Tout, tin, indoor, p, pdem,
                       C.HotWaterGVS * C.PatMult, StartTemp, C.Regulator, &shortfall);
      if (shortfall > 0 && !C.ShortfallLogged) {
        // Once a run: a starved consumer stays starved for hours.
        C.ShortfallLogged = true;
        const float heating = (tin - C.FCurIndoor) * g;
        Log(QStringLiteral("расхода потребителю не хватает: отопление получает %1 % нужного тепла=")
                .arg(QString::number(100.0 * heating / (heating + shortfall), 'f', 0)) +
            QString::number(C.ID));
      }
      C.FCurIndoor = IndoorInertia(C.FCurIndoor, indoor, float(Dt), float(C.FHalfHeat));
      C.FPower = p;
    } else {
      // Water flowing back through a consumer takes no heat.
      t = C.RTemp;
      C.FCurIndoor = IndoorInertia(C.FCurIndoor, Tout, float(Dt), float(C.FHalfHeat));
      C.FPower = 0;
    }
  } else {
    THeatLink &K = AltLink[size_t(std::abs(Out.Link))];
    if (Out.Link > 0 && K.L == HChgLayer) {
      HeatExchangerStep(Next, Out.Link, Dt, Tout, Counter);
      return;
    }
    const bool ret = Out.Link < 0;
    const double flow = Engine->GetF(ret ? K.REng : K.FEng);
    vol = float(std::fabs(flow) / 3600 * Dt);
    const float d = (ret ? K.RDiam : K.FDiam) * 0.001f;
    THeatSegmentSlot &slot = ret ? K.RPart : K.FPart;
    if (K.FDiam > 0 && d > 0 && slot) {
      THeatSegmentList part = Part(slot);
      // Flow turned round since the last step: the water lies in the pipe
      // as it did, so the end it entered by is now the outlet.
      bool &back = ret ? K.RBack : K.FBack;
      if (back != (flow < 0)) {
        std::reverse(part.Items(), part.Items() + part.Count());
        back = flow < 0;
      }
      t = HeatSegments::CarryThroughPipe(part, vol / (Pi * d * d / 4), tin, ret ? K.RLen : K.FLen, d,
                                         ret ? K.RWall : K.FWall);
    }
  }
  MixInto(Out.Node, t, vol, Dt, Next, Counter);
}

void THeatCalc::MixInto(int To, float T, float Vol, int Dt, std::vector<int> &Next, int &Counter) {
  const int n = std::abs(To);
  THeatNode &N = AltNode[size_t(n)];
  if (N.Step == 0)
    N.Step = Counter++;
  float &temp = To > 0 ? N.FTemp : N.RTemp;
  float &vol = To > 0 ? N.FVol : N.RVol;
  // Less than the no-flow rate brings over the interval is nothing to mix.
  // A fixed volume instead would drop every flow below 3.6 m3/h from a
  // step of a second, and the node would keep its old temperature.
  if (vol + Vol > float(NoFlow / 3600 * Dt)) {
    if (vol == 0)
      temp = 0;
    temp = (temp * vol + T * Vol) / (vol + Vol);
    vol += Vol;
  }
  int &ready = To > 0 ? N.FReady : N.RReady;
  const int req = To > 0 ? N.FReq : N.RReq;
  if (++ready == req && (IsJunction(n) || N.L == ShntLayer)) {
    // Its outflows are read when the next front is carried on.
    __builtin_prefetch((To > 0 ? N.FOut : N.ROut).data());
    Next.push_back(To);
  }
}

void THeatCalc::ReleaseLoopNode(int Side, int Dt, bool Standing) {
  const int node = std::abs(Side);
  const bool supply = Side > 0;
  THeatNode &N = AltNode[size_t(node)];
  float &temp = supply ? N.FTemp : N.RTemp, &vol = supply ? N.FVol : N.RVol;
  int &ready = supply ? N.FReady : N.RReady;
  const int req = supply ? N.FReq : N.RReq;
  // Volumes over the interval, as the node's other inflows were mixed; the
  // report step may be many hydraulic steps long.
  auto mix = [&](float T, float Vol) {
    if (vol + Vol != 0)
      temp = (T * Vol + temp * vol) / (vol + Vol);
    vol += Vol;
    ++ready;
  };
  // Reverse flow through the consumer link brings the node's return water.
  // Water the consumer passes into the return is left to come through it,
  // cooled, once the node's supply side passes its water on.
  if (supply) {
    const auto back = std::find_if(N.ROut.begin(), N.ROut.end(),
                                   [node](const THeatOutflow &O) { return O.Node == node && O.Link == 0; });
    if (back != N.ROut.end()) {
      mix(N.RTemp, float(-Engine->GetF(N.MEng) * Dt / 3600));
      N.ROut.erase(back);
      if (ready == req)
        return;
    }
  }
  // The pending upstream nodes on the same line give their water as it is
  // now, without the transport through the link. In a loop that no other
  // water reaches, the water standing in the link is given instead: the
  // upstream node's is that of the last interval, before the heat the loop
  // lost since, and as more water goes round than the loop holds, the loop
  // would keep that heat.
  for (size_t i = 1; i < AltNode.size(); ++i) {
    std::vector<THeatOutflow> &outs = supply ? AltNode[i].FOut : AltNode[i].ROut;
    for (auto it = outs.begin(); it != outs.end();) {
      if (it->Node != Side || (supply ? it->Link <= 0 : it->Link >= 0)) {
        ++it;
        continue;
      }
      const THeatLink &K = AltLink[size_t(std::abs(it->Link))];
      const double f = std::fabs(Engine->GetF(supply ? K.FEng : K.REng));
      const THeatSegmentSlot &part = supply ? K.FPart : K.RPart;
      mix(Standing && part ? MeanOf(part) : supply ? AltNode[i].FTemp : AltNode[i].RTemp, float(f * Dt / 3600));
      it = outs.erase(it);
      if (ready == req)
        return;
    }
  }
}

bool THeatCalc::ExchangerOutlets(int X, float Tout, float &Fs, float &O2, float &O1, float &W) const {
  const THeatLink &K = AltLink[size_t(X)];
  const double fp = Engine->GetF(K.FEng);
  const THeatNode &S = AltNode[size_t(K.SNode)], &E = AltNode[size_t(K.DNode)];
  float fs = float(-Engine->GetF(K.REng));
  float gm = float(-Engine->GetD(E.REng));
  if (!(std::fabs(gm) >= float(NoFlow)))
    gm = 0;
  const float t1 = S.FTemp;
  float t2 = E.RTemp;
  float ts = CurveValue(K.HChgTempCurv, Tout);
  if (std::isnan(ts))
    ts = K.HChgOutTemp;
  // The make-up is the part of the secondary flow that did not come back
  // (the secondary side's net outflow): that part enters at the make-up
  // temperature, the rest is the returning water.
  if (gm > 0 && fs > 0) {
    const float made = std::min(gm, fs);
    t2 = (t2 * (fs - made) + StartTemp * made) / fs;
  }
  float o2 = t2, o1 = t1, w = 0;
  const float can = (t1 - t2) * float(fp);
  // Heat flows from the hotter primary water into the colder secondary
  // water, and only while the secondary side is below its set temperature;
  // without primary flow nothing is exchanged.
  const bool passes = t1 > t2 && ts > t2 && can > 0;
  if (passes) {
    const float o = std::min(t1, ts);
    const float need = (o - t2) * fs;
    if (can >= need) {
      o2 = o;
      o1 = t1 - (t1 - t2) * need / can;
      w = need;
    } else {
      o2 = t2 + (o - t2) * can / need;
      o1 = t2;
      w = can;
    }
  }
  Fs = fs;
  O2 = o2;
  O1 = o1;
  W = w;
  return passes;
}

void THeatCalc::HeatExchangerStep(std::vector<int> &Next, int X, int Dt, float Tout, int &Counter) {
  const THeatLink &K = AltLink[size_t(X)];
  const double fp = Engine->GetF(K.FEng);
  if (fp < 0) {
    Log(QStringLiteral("противопоток на первичке=") + QString::number(K.ID));
    return;
  }
  const int s = K.SNode, e = K.DNode;
  if (!s || !e)
    return;
  THeatNode &S = AltNode[size_t(s)], &E = AltNode[size_t(e)];
  float fs = 0, o2 = 0, o1 = 0, w = 0;
  if (ExchangerOutlets(X, Tout, fs, o2, o1, w)) {
    S.FPower = w;
    E.FPower = -w;
  }
  // The outlets join the water their nodes already took in this step (an
  // insert's, a pipe's, another exchanger's) by volume; a node that took
  // none shows the outlet's temperature.
  auto join = [](float &Temp, float &Vol, float T, float V) {
    if (Vol > 0 && V > 0)
      Temp = (Temp * Vol + T * V) / (Vol + V);
    else if (!(Vol > 0))
      Temp = T;
    Vol += V;
  };
  join(E.FTemp, E.FVol, o2, fs / 3600 * float(Dt));
  join(S.RTemp, S.RVol, o1, float(fp) / 3600 * float(Dt));
  if (S.Step == 0)
    S.Step = Counter++;
  if (E.Step == 0)
    E.Step = Counter++;
  if (++E.FReady == E.FReq && IsJunction(e))
    Next.push_back(e);
  if (++S.RReady == S.RReq)
    Next.push_back(-s);
}
