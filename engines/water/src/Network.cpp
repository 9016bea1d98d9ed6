/*
 * Finds network elements by id and computes pattern, curve and emitter values. Node and link
 * lookups go through TIdIndex, which holds only hashes and numbers, so the ids in NodeIds and
 * LinkIds must stay in step with the stored numbers. Failed lookups give -1.
 */
#include "Network.h"

#include <cmath>

namespace {
int Lookup(const std::unordered_map<std::string, int> &map, const std::string &id) {
  auto it = map.find(id);
  return it == map.end() ? -1 : it->second;
}
}  // namespace

std::uint32_t TIdIndex::Hash(std::string_view id) {
  // FNV-1a, its 64 bits folded.
  std::uint64_t h = 1469598103934665603ULL;
  for (unsigned char c : id) {
    h ^= c;
    h *= 1099511628211ULL;
  }
  return std::uint32_t(h ^ (h >> 32));
}

void TIdIndex::Grow() {
  std::vector<TSlot> old = std::move(FSlots);
  // The size stays a power of two, so that masking with FMask (15 for 16 slots) wraps a probe
  // round the table.
  const std::size_t size = old.empty() ? 16 : old.size() * 2;
  FSlots.assign(size, TSlot{});
  FMask = size - 1;
  for (const TSlot &s : old) {
    if (s.Value < 0) continue;
    std::size_t i = s.Hash & FMask;
    while (FSlots[i].Value >= 0) i = (i + 1) & FMask;
    // The stored hashes suffice to place entries anew; the ids are not needed.
    FSlots[i] = s;
  }
}

int TNetwork::FindNode(const std::string &id) const {
  return NodeIndex.Find(id, [this](int i) { return NodeIds[std::size_t(i)]; });
}

int TNetwork::FindLink(const std::string &id) const {
  return LinkIndex.Find(id, [this](int k) { return LinkIds[std::size_t(k)]; });
}
int TNetwork::FindPattern(const std::string &id) const { return Lookup(PatternIndex, id); }
int TNetwork::FindCurve(const std::string &id) const { return Lookup(CurveIndex, id); }

int TNetwork::PumpOfLink(int k) const {
  if (k < 0 || k >= Nlinks()) return -1;
  if (LinkPump[k] >= 0) return LinkPump[k];
  std::string id = LinkId(k);
  // Link R12 without a pump of its own takes the pump of F12, if there is one.
  if (id.size() < 2 || id[0] != 'R') return -1;
  id[0] = 'F';
  const int twin = FindLink(id);
  return twin >= 0 ? LinkPump[twin] : -1;
}

double TNetwork::PatternFactor(int pat, long period) const {
  if (pat < 0 || Patterns[pat].F.empty()) return 1.0;
  const std::vector<double> &f = Patterns[pat].F;
  return f[std::size_t(period % long(f.size()))];
}

double Interp(const std::vector<double> &x, const std::vector<double> &y, double xx) {
  const std::size_t n = x.size();
  if (n == 0) return 0.0;
  if (xx <= x[0]) return y[0];
  for (std::size_t k = 1; k < n; k++) {
    if (x[k] >= xx) {
      const double dx = x[k] - x[k - 1], dy = y[k] - y[k - 1];
      // Nearly equal x values form a step, where dividing by dx would blow up.
      if (dx < wconst::Tiny && dx > -wconst::Tiny) return y[k];
      // Between (10, 100) and (20, 80), xx = 15 gives 80 - 5 * (-20) / 10 = 90.
      return y[k] - (x[k] - xx) * dy / dx;
    }
  }
  return y[n - 1];
}

double TNetwork::EmitterFactor() const {
  const double ecf = (Opt.SiUnits ? wconst::MperFT : wconst::PSIperFT) * Opt.SpGrav;
  return std::pow(Ucf[U_FLOW], Opt.Qexp) / ecf;
}
