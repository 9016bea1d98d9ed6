// Steady flow routing: each step, links are visited from upstream to
// downstream and every conduit passes its inflow on unchanged, at the normal
// depth of that flow, never more than its full normal flow. Kinematic wave
// routing shares the sweep and routes each conduit in KinWave.cpp. Node
// depths follow from the depths at the conduit ends.

#include "Engine.h"
#include "Messages.h"

#include <algorithm>
#include <cmath>

namespace sewage {

// Orders the links so that every link comes after all links entering its
// upstream node (links on a loop keep their input order at the end).
//
// A first order takes a node's outgoing links as soon as the node has
// received all its inflows. It follows one branch down to the point where it
// joins another: each conduit then waits for the one just before it, and the
// processor can work on only one at a time. The order used visits the ready
// nodes in turns instead, so that neighbours in it mostly lie on different
// branches, while every node still receives its inflows, and gives its
// outflows, in the same order as in the first (the sums come out the same to
// the last digit). A node's outgoing links stay together: a storage node
// routes them as a group.
void TEngine::SortLinks() {
  const std::size_t nodes = Net.Nodes.size(), links = Net.Links.size();
  std::vector<int> first;
  {
    std::vector<int> entering(nodes, 0);
    for (const TLink &k : Net.Links) entering[std::size_t(k.Node2)]++;
    std::vector<bool> placed(links, false);
    std::vector<int> ready;
    for (std::size_t i = 0; i < nodes; i++)
      if (!entering[i]) ready.push_back(int(i));
    while (!ready.empty()) {
      const int n = ready.back();
      ready.pop_back();
      for (std::size_t j = 0; j < links; j++) {
        if (placed[j] || Net.Links[j].Node1 != n) continue;
        placed[j] = true;
        first.push_back(int(j));
        if (--entering[std::size_t(Net.Links[j].Node2)] == 0) ready.push_back(Net.Links[j].Node2);
      }
    }
  }
  // The links each node gives out (in input order) and the one entering
  // the same downstream node right after each link in the first order.
  std::vector<std::vector<int>> leaving(nodes);
  for (const int j : first) leaving[std::size_t(Net.Links[std::size_t(j)].Node1)].push_back(j);
  for (std::vector<int> &l : leaving) std::sort(l.begin(), l.end());
  std::vector<int> nextIn(links, -1), lastIn(nodes, -1);
  // A node waits for its inflows and, for each of its links, for the link
  // entering the same downstream node before it.
  std::vector<int> waits(nodes, 0);
  for (const TLink &k : Net.Links) waits[std::size_t(k.Node2)]++;
  for (const int j : first) {
    const TLink &k = Net.Links[std::size_t(j)];
    const int before = lastIn[std::size_t(k.Node2)];
    if (before >= 0) {
      nextIn[std::size_t(before)] = j;
      if (Net.Links[std::size_t(before)].Node1 != k.Node1) waits[std::size_t(k.Node1)]++;
    }
    lastIn[std::size_t(k.Node2)] = j;
  }
  FSorted.clear();
  std::vector<int> queue;
  std::vector<bool> queued(nodes, false);
  for (std::size_t i = 0; i < nodes; i++)
    if (!waits[i] && !leaving[i].empty()) queue.push_back(int(i)), queued[i] = true;
  auto release = [&](int node) {
    if (--waits[std::size_t(node)] == 0 && !leaving[std::size_t(node)].empty() && !queued[std::size_t(node)]) {
      queue.push_back(node);
      queued[std::size_t(node)] = true;
    }
  };
  for (std::size_t q = 0; q < queue.size(); q++) {
    const int n = queue[q];
    for (const int j : leaving[std::size_t(n)]) {
      FSorted.push_back(j);
      const TLink &k = Net.Links[std::size_t(j)];
      release(k.Node2);
      const int after = nextIn[std::size_t(j)];
      if (after >= 0 && Net.Links[std::size_t(after)].Node1 != n) release(Net.Links[std::size_t(after)].Node1);
    }
  }
  // Should the constraints above ever leave a link out, the first order holds.
  if (FSorted.size() != first.size()) FSorted = first;
  std::vector<bool> placed(links, false);
  for (const int j : FSorted) placed[std::size_t(j)] = true;
  FOnLoops.clear();
  for (std::size_t j = 0; j < links; j++)
    if (!placed[j]) FSorted.push_back(int(j)), FOnLoops.push_back(int(j));
}

int TEngine::CheckTreeLayout() {
  // Each link takes all that its upstream node passes on: a second outlet
  // (or one leaving an outfall, whose water has already left the system)
  // would carry the same water again, a conduit rising downstream has no
  // normal flow, and a link on a loop never sees its inflow complete.
  constexpr int MaxNamed = 20;
  int code = 0, named = 0;
  auto report = [&](int c, const std::string &name) {
    code = code ? code : c;
    if (named++ < MaxNamed) Write(MsgInputError(c, name, 0, {}, "такую сеть можно считать только динамической волной"));
  };
  std::vector<int> outlets(Net.Nodes.size(), 0);
  for (const TLink &k : Net.Links) {
    outlets[std::size_t(k.Node1)]++;
    if (k.Kind == TLinkKind::Conduit && k.Slope < 0) report(ErrAdverseSlope, k.Name);
  }
  for (std::size_t i = 0; i < Net.Nodes.size(); i++) {
    const TNode &n = Net.Nodes[i];
    if (n.Kind == TNodeKind::Outfall && outlets[i] > 0) report(ErrOutfallOutlet, n.Name);
    else if (n.Kind != TNodeKind::Storage && outlets[i] > 1) report(ErrMultiOutlet, n.Name);
  }
  for (const int j : FOnLoops) report(ErrLoop, Net.Links[std::size_t(j)].Name);
  if (named > MaxNamed) Write(MsgTooManyErrors());
  return code;
}

// Input: the step dt (s). Output: the trials used (always 1).
int TEngine::SteadyExecute(double dt) {
  const bool kinematic = Net.Options.Routing == TRouting::KinWave;
  for (TNode &n : Net.Nodes) n.Updated = false;
  for (std::size_t p = 0; p < FSorted.size(); p++) {
    TLink &k = Net.Links[std::size_t(FSorted[p])];
    TNode &n1 = Net.Nodes[std::size_t(k.Node1)];
    if (n1.Kind == TNodeKind::Storage) UpdateStorage(n1, p, dt);
    double qin = LinkInflow(k, dt);
    double qout = qin;
    if (k.Kind == TLinkKind::Conduit && kinematic) {
      qout = KinWaveConduit(k, qin, dt);
    } else if (k.Kind == TLinkKind::Conduit) {
      double q = qin / k.Barrels;
      q -= ConduitLossRate(k, q, dt);
      // No more than the conduit carries flowing full: the rest stays at
      // its upstream node (the larger normal flow just below the crown
      // cannot be held once the conduit is full).
      if (q > k.QFull) {
        q = k.QFull;
        k.A1 = k.XSect.AFull;
        qin = q * k.Barrels;
      } else {
        k.A1 = k.XSect.AofS(std::max(q, 0.0) / k.Beta);
      }
      k.A2 = k.A1;
      k.Q1 = k.Q2 = q;
      qout = q * k.Barrels;
    }
    k.NewFlow = qout;
    n1.Outflow += qin;
    Net.Nodes[std::size_t(k.Node2)].Inflow += qout;
  }
  // A node other than a storage unit holds nothing while it routes: what its
  // links do not take in this step is overflow, ponded where the node can
  // pond (it drains back from the next step on) and lost otherwise. Either
  // way it is the node's flooding of the step, and a flooded node stands
  // full.
  for (TNode &n : Net.Nodes) {
    if (n.Kind == TNodeKind::Storage) {
      // A storage unit that no link leaves still fills with what reaches it.
      if (!n.Updated) UpdateStorage(n, FSorted.size(), dt);
      continue;
    }
    n.NewVolume = n.OldVolume + (n.Inflow - n.Outflow) * dt;
    if (n.NewVolume < TinyVolume) n.NewVolume = 0;
    n.Overflow = 0;
    if (n.NewVolume > n.FullVolume) {
      n.Overflow = (n.NewVolume - std::max(n.OldVolume, n.FullVolume)) / dt;
      if (n.Overflow < TinyFlow) n.Overflow = 0;
      if (!(Net.Options.AllowPonding && n.PondedArea > 0)) n.NewVolume = n.FullVolume;
    }
    n.NewDepth = NodeDepth(n, n.NewVolume);
  }
  // A manhole no link leaves passes all it receives out of the network (see
  // RemoveOutflows): it stands at the depth its conduits give it, not full.
  auto endDepth = [&](TNode &n, double y) {
    if (n.Kind == TNodeKind::Storage) return;
    if (n.Kind != TNodeKind::Outfall && n.Degree > 0 && n.Overflow > 0) y = n.FullDepth;
    if (n.NewDepth < y) n.NewDepth = n.FullDepth > 0 ? std::min(y, n.FullDepth) : y;
  };
  for (TLink &k : Net.Links) {
    k.NewDepth = k.NewVolume = 0;
    if (k.Kind != TLinkKind::Conduit) continue;
    k.NewVolume = 0.5 * (k.A1 + k.A2) * k.Length * k.Barrels;
    // Depths of end areas seen in the last step are taken from then.
    if (!(k.A1 == k.DepthKey1)) k.DepthKey1 = k.A1, k.Depth1 = k.XSect.YofA(k.A1);
    if (!(k.A2 == k.DepthKey2)) k.DepthKey2 = k.A2, k.Depth2 = k.XSect.YofA(k.A2);
    const double y1 = k.Depth1, y2 = k.Depth2;
    k.NewDepth = 0.5 * (y1 + y2);
    endDepth(Net.Nodes[std::size_t(k.Node1)], y1 + k.Offset1);
    endDepth(Net.Nodes[std::size_t(k.Node2)], y2 + k.Offset2);
  }
  return 1;
}

}  // namespace sewage
