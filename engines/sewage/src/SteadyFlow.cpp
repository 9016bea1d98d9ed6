// Steady flow routing: each step, links are visited from upstream to
// downstream and every conduit passes its inflow on unchanged, at the normal
// depth of that flow, never more than its full normal flow. Kinematic wave
// routing shares the sweep and routes each conduit in KinWave.cpp. Node
// depths follow from the depths at the conduit ends.

#include "Engine.h"

#include <algorithm>
#include <cmath>

namespace sewage {

// Orders the links so that every link comes after all links entering its
// upstream node (links on a loop keep their input order at the end).
void TEngine::SortLinks() {
  FSorted.clear();
  std::vector<int> entering(Net.Nodes.size(), 0);
  for (const TLink &k : Net.Links) entering[std::size_t(k.Node2)]++;
  std::vector<bool> placed(Net.Links.size(), false);
  std::vector<int> ready;
  for (std::size_t i = 0; i < Net.Nodes.size(); i++)
    if (!entering[i]) ready.push_back(int(i));
  while (!ready.empty()) {
    const int n = ready.back();
    ready.pop_back();
    for (std::size_t j = 0; j < Net.Links.size(); j++) {
      if (placed[j] || Net.Links[j].Node1 != n) continue;
      placed[j] = true;
      FSorted.push_back(int(j));
      if (--entering[std::size_t(Net.Links[j].Node2)] == 0) ready.push_back(Net.Links[j].Node2);
    }
  }
  for (std::size_t j = 0; j < Net.Links.size(); j++)
    if (!placed[j]) FSorted.push_back(int(j));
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
      q -= ConduitLossRate(k, dt);
      if (q > k.QMax) {
        q = k.QMax;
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
  for (TNode &n : Net.Nodes) {
    if (n.Kind == TNodeKind::Storage) continue;
    const double net = n.Inflow - n.Outflow;
    n.NewVolume = n.OldVolume + 0.5 * (n.OldNetInflow + net) * dt;
    if (n.NewVolume < TinyDepth * TinyDepth * TinyDepth) n.NewVolume = 0;
    n.Overflow = 0;
    if (n.NewVolume > n.FullVolume) {
      if (!(Net.Options.AllowPonding && n.PondedArea > 0)) {
        n.Overflow = (n.NewVolume - std::max(n.OldVolume, n.FullVolume)) / dt;
        n.NewVolume = n.FullVolume;
      }
      if (n.Overflow < TinyFlow) n.Overflow = 0;
    }
    n.NewDepth = NodeDepth(n, n.NewVolume);
  }
  auto endDepth = [&](TNode &n, double y) {
    if (n.Kind == TNodeKind::Storage) return;
    if (n.Kind != TNodeKind::Outfall && n.Overflow > 0) y = n.FullDepth;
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
