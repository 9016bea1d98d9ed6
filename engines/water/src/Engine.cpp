// Life cycle of the engine object: reading a model, opening and initialising
// the hydraulics, solving one time and moving to the next.

#include "Engine.h"
#include "InputReader.h"
#include "Messages.h"
#include "TextUtil.h"

#include <algorithm>
#include <cmath>

void TEngine::Write(const std::string &utf8Text) const {
  if (FWriteCB) FWriteCB(Utf8ToCp1251(utf8Text).c_str());
}

int TEngine::ReportUnsupported(const char *entryPoint) {
  if (FReportedUnsupported.insert(entryPoint).second) Write(MsgNotSupported(entryPoint));
  return ErrNotSupported;
}

int TEngine::ReportBadCall(const char *entryPoint, int code) {
  if (FReportedUnsupported.insert(std::string("?") + entryPoint).second)
    Write(MsgCallError(code, entryPoint));
  return code;
}

int TEngine::OpenText(const char *text, std::size_t size) {
  Close();
  FReportedUnsupported.clear();
  TMessageSink sink = [this](const std::string &msg) { Write(msg); };
  // The text comes in Windows-1251; ids and lines are kept in UTF-8.
  std::string utf8;
  if (HasHighBytes(std::string_view(text, size))) {
    utf8 = Cp1251ToUtf8(std::string_view(text, size));
    text = utf8.data();
    size = utf8.size();
  }
  int err = ReadNetworkText(text, size, Net, sink);
  if (!err) err = PrepareNetwork(Net, sink);
  if (err) {
    Net = TNetwork();
    return err;
  }
  FLoaded = true;
  return 0;
}

void TEngine::Close() {
  Quality.Close();
  CloseH();
  Net = TNetwork();
  FLoaded = false;
  FHasState = false;
  Hstart = 0;
  Htime = 0;
}

int TEngine::OpenH() {
  if (!FLoaded) return ErrNoModel;
  CloseH();
  const int njuncs = Net.Njuncs, nnodes = Net.Nnodes(), nlinks = Net.Nlinks();
  if (nnodes < 2) {
    Write(MsgError(ErrTooFewNodes));
    return ErrTooFewNodes;
  }
  if (Net.Ntanks() == 0) {
    Write(MsgError(ErrNoTanks));
    return ErrNoTanks;
  }
  std::vector<int> degree(nnodes, 0);
  for (const TLink &link : Net.Links) {
    degree[link.N1]++;
    degree[link.N2]++;
  }
  int unlinked = 0;
  for (int i = 0; i < njuncs; i++)
    if (degree[i] == 0 && ++unlinked <= 10) Write(MsgElementError(ErrLoneNode, "узел", Net.NodeId(i)));
  if (unlinked > 0) return ErrLoneNode;

  // Structure of the nodal equations: one coupling per link between two
  // junctions. The solver's analysis comes before the state vectors: the
  // working memory it gives back when it ends can then take them.
  std::vector<std::pair<int, int>> couplings;
  std::vector<int> linkOfPair;
  couplings.reserve(std::size_t(nlinks));
  linkOfPair.reserve(std::size_t(nlinks));
  for (int k = 0; k < nlinks; k++) {
    const TLink &link = Net.Links[k];
    if (link.N1 < njuncs && link.N2 < njuncs) {
      couplings.emplace_back(link.N1, link.N2);
      linkOfPair.push_back(k);
    }
  }
  std::vector<int> slots;
  FSolver.Analyse(njuncs, couplings, slots);
  if (Net.Times.Dur > 0) FSolver.ExpectManyFactorings();

  NodeHead.assign(nnodes, 0.0);
  NodeDemand.assign(nnodes, 0.0);
  FullDemand.assign(nnodes, 0.0);
  DemandFlow.assign(nnodes, 0.0);
  EmitterFlow.assign(nnodes, 0.0);
  Xflow.assign(nnodes, 0.0);
  LinkFlow.assign(nlinks, 0.0);
  LinkSetting.assign(nlinks, 0.0);
  LinkStatus.assign(nlinks, OPEN);
  P.assign(nlinks, 0.0);
  Y.assign(nlinks, 0.0);
  TankVolume.assign(Net.Ntanks(), 0.0);
  DemandOverride.clear();  // made when the caller first sets a demand
  HeadOverride.assign(Net.Ntanks(), wconst::Missing);

  // Required pressures: one for all junctions in the pressure-dependent
  // model of the options, each junction's own in the head-dependent one.
  const TOptions &o = Net.Opt;
  NodePreq.assign(njuncs, 0.0);
  for (int i = 0; i < njuncs; i++) {
    if (o.DemandModel == TDemandModel::PDA) NodePreq[i] = o.Preq;
    else if (o.Hdsm) NodePreq[i] = std::max(0.0, Net.Nodes[i].Preq);
  }
  FPressureDependent = std::any_of(NodePreq.begin(), NodePreq.end(), [](double p) { return p > 0.0; });
  InitHolds();

  FLinkRow1.assign(nlinks, -1);
  FLinkRow2.assign(nlinks, -1);
  FLinkOffPos.assign(nlinks, -1);
  for (std::size_t p = 0; p < slots.size(); p++) FLinkOffPos[linkOfPair[p]] = (long long)FSolver.SlotPos(slots[p]);
  for (int k = 0; k < nlinks; k++) {
    const TLink &link = Net.Links[k];
    if (link.N1 < njuncs) FLinkRow1[k] = FSolver.Row(link.N1);
    if (link.N2 < njuncs) FLinkRow2[k] = FSolver.Row(link.N2);
  }
  FJuncEl.resize(std::size_t(njuncs));
  for (int i = 0; i < njuncs; i++) FJuncEl[std::size_t(i)] = Net.Nodes[i].El;

  FDemandsStale = true;
  FLinkN1.resize(nlinks);
  FLinkN2.resize(nlinks);
  FLinkType.resize(nlinks);
  FDwRough.assign(nlinks, 0.0);
  FDwInvS.assign(nlinks, 0.0);
  FDwLeft.assign(nlinks, 0);
  for (int k = 0; k < nlinks; k++) {
    FLinkN1[k] = Net.Links[k].N1;
    FLinkN2[k] = Net.Links[k].N2;
    FLinkType[k] = Net.Links[k].Type;
  }
  FPipeR.assign(nlinks, 0.0);
  FPipeKm.assign(nlinks, 0.0);
  FIsPipe.assign(nlinks, 0);
  FFittings.clear();
  for (int k = 0; k < nlinks; k++) {
    if (FLinkType[k] <= TLinkType::Pipe) FIsPipe[k] = 1;
    else FFittings.push_back(k);
    KeepPipeCoeffs(k);
  }
  FAdjStart.assign(nnodes + 1, 0);
  for (const TLink &link : Net.Links) {
    FAdjStart[link.N1 + 1]++;
    FAdjStart[link.N2 + 1]++;
  }
  for (int i = 0; i < nnodes; i++) FAdjStart[i + 1] += FAdjStart[i];
  FAdjLink.assign(FAdjStart[nnodes], 0);
  std::vector<int> fill(FAdjStart.begin(), FAdjStart.end() - 1);
  for (int k = 0; k < nlinks; k++) {
    FAdjLink[fill[Net.Links[k].N1]++] = k;
    FAdjLink[fill[Net.Links[k].N2]++] = k;
  }
  FWorkMark.assign(nnodes, 0);
  FWorkStack.reserve(nnodes);
  TankTree();
  FSystemDemandRules = false;
  for (const TRule &rule : Net.Rules)
    for (const TPremise &p : rule.Premises)
      if (p.Object == TRuleObject::System && p.Variable == TRuleVar::Demand) FSystemDemandRules = true;
  FDry.assign(njuncs, 0);
  FDryJuncs.clear();
  for (int i = 0; i < njuncs; i++) {
    const TNode &node = Net.Nodes[i];
    bool dry = node.Ke == 0.0;
    for (const TDemand &d : node.Demands) dry = dry && d.Base == 0.0 && d.BaseHdsm == 0.0;
    if (!dry) continue;
    FDry[i] = 1;
    FDryJuncs.push_back(i);
  }
  ListEmitters();
  FBranchOpen.assign(njuncs, 0);
  FConstHP.assign(nlinks, 0);
  FTankLinks.clear();
  for (int k = 0; k < nlinks; k++) {
    const TLink &link = Net.Links[k];
    if (link.Type == TLinkType::Pump && Net.Pumps[Net.LinkPump[k]].Ptype == TPumpType::ConstHP) FConstHP[k] = 1;
    if (link.N1 >= njuncs || link.N2 >= njuncs) FTankLinks.push_back(k);
  }
  FCheckLinks.clear();
  FCheckLink.assign(nlinks, 0);
  for (int k = 0; k < nlinks; k++) {
    const TLink &link = Net.Links[k];
    const bool tank = (link.N1 >= njuncs && !Net.TankOf(link.N1).IsReservoir()) ||
                      (link.N2 >= njuncs && !Net.TankOf(link.N2).IsReservoir());
    if (link.Type == TLinkType::CVPipe || link.Type == TLinkType::Pump || link.Type == TLinkType::FCV || tank) {
      FCheckLinks.push_back(k);
      FCheckLink[k] = 1;
    }
  }

  for (int k = 0; k < nlinks; k++) InitLinkFlow(k, Net.Links[k].Status, Net.Links[k].Kc);
  FActionList.reserve(64);
  FActionRule.reserve(64);
  FHydOpen = true;
  FHydInit = false;
  FHasState = true;
  FHasResults = false;
  return 0;
}

void TEngine::ListEmitters() {
  FEmitters.clear();
  for (int i = 0; i < Net.Njuncs; i++)
    if (Net.Nodes[i].Ke != 0.0) FEmitters.push_back(i);
}

void TEngine::ListEmitter(int i) {
  // One junction's change keeps the list in order without a walk over all.
  const auto at = std::lower_bound(FEmitters.begin(), FEmitters.end(), i);
  const bool listed = at != FEmitters.end() && *at == i;
  if (Net.Nodes[i].Ke != 0.0 && !listed) FEmitters.insert(at, i);
  else if (Net.Nodes[i].Ke == 0.0 && listed) FEmitters.erase(at);
}

int TEngine::InitH(int flag) {
  if (!FHydOpen) return ErrHydNotOpen;
  const bool initFlows = flag / 10 > 0;
  FBranchRounding.clear();
  for (int i = 0; i < Net.Ntanks(); i++) {
    const TTank &tank = Net.Tanks[i];
    TankVolume[i] = tank.V0;
    NodeHead[tank.Node] = HeadOverride[i] != wconst::Missing ? HeadOverride[i] : tank.H0;
    NodeDemand[tank.Node] = 0.0;
  }
  std::fill(EmitterFlow.begin(), EmitterFlow.end(), 0.0);
  for (int i = 0; i < Net.Njuncs; i++)
    if (Net.Nodes[i].Ke > 0.0) EmitterFlow[i] = 1.0;
  for (int k = 0; k < Net.Nlinks(); k++) {
    const TLink &link = Net.Links[k];
    LinkStatus[k] = link.Status;
    LinkSetting[k] = link.Kc;
    ResistCoeff(k);
    // Control valves with a setting start out regulating.
    if ((link.Type == TLinkType::PRV || link.Type == TLinkType::PSV ||
         link.Type == TLinkType::FCV) && link.Kc != wconst::Missing)
      LinkStatus[k] = ACTIVE;
    if (LinkStatus[k] <= CLOSED) LinkFlow[k] = wconst::QZero;
    else if (std::fabs(LinkFlow[k]) <= wconst::QZero || initFlows)
      InitLinkFlow(k, LinkStatus[k], LinkSetting[k]);
  }
  for (TPumpState &ps : FPump) {
    ps.Energy = TPumpEnergy();
    ps.Gain = 0.0;
    ps.Speed = 1.0;
    ps.AtMinSpeed = false;
    ps.Solved = false;
  }
  Emax = 0.0;
  Haltflag = false;
  SetClock(Hstart);
  Iterations = 0;
  RelativeError = 0.0;
  FHydInit = true;
  FHasResults = true;
  return 0;
}

void TEngine::SetClock(long seconds) {
  // The run (re)starts here. Reports fall a whole report step apart from
  // the start, not on the clock's whole steps: the caller names record k
  // start + k x step, and a start of 8:30 with hour reports must record
  // 9:30, 10:30, ..., not cut the steps at 9:00, 10:00 where no record falls.
  Hstart = Htime = seconds;
  Rtime = Hstart + std::max(1L, Net.Times.Rstep);
}

int TEngine::RunH(bool withDemandsAndControls, int *time) {
  if (!FHydInit) return ErrHydNotOpen;
  if (time) *time = int(Htime);
  if (withDemandsAndControls) {
    Demands();
    Controls();
  }
  int iter = 0;
  double relerr = 0.0;
  int errcode = HydSolve(iter, relerr);
  KeepSolvedPumps();
  if (!errcode) {
    if (relerr > Net.Opt.Hacc && Net.Opt.ExtraIter == -1) Haltflag = true;
    errcode = HydWarnings(iter, relerr);
  }
  return errcode;
}

int TEngine::NextH(int *tstep) {
  if (!FHydInit) return ErrHydNotOpen;
  const long dur = Net.Times.Dur;
  // The step's energy is that of the network as solved: finding the step's
  // length moves the tanks and may fire rules, which change the heads and
  // statuses the power would be taken from.
  for (std::size_t p = 0; p < FPump.size(); p++)
    LinkEnergy(Net.Pumps[p].Link, FPump[p].StepKw, FPump[p].StepEff);
  if (Haltflag) Htime = dur;
  long hydstep = 0;
  if (Htime < dur) hydstep = TimeStep();
  AddEnergy(hydstep);  // the energy of the step just solved
  if (Htime < dur) {
    Htime += hydstep;
    if (Htime >= Rtime) Rtime += Net.Times.Rstep;
  } else {
    Htime++;  // past the end: the caller's loop stops on a zero step
  }
  if (tstep) *tstep = int(hydstep);
  return 0;
}

void TEngine::CloseH() {
  FHydOpen = false;
  FHydInit = false;
}
