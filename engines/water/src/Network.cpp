#include "Network.h"

namespace {
int Lookup(const std::unordered_map<std::string, int> &map, const std::string &id) {
  auto it = map.find(id);
  return it == map.end() ? -1 : it->second;
}
}  // namespace

int TNetwork::FindNode(const std::string &id) const { return Lookup(NodeIndex, id); }
int TNetwork::FindLink(const std::string &id) const { return Lookup(LinkIndex, id); }
int TNetwork::FindPattern(const std::string &id) const { return Lookup(PatternIndex, id); }
int TNetwork::FindCurve(const std::string &id) const { return Lookup(CurveIndex, id); }

int TNetwork::PumpOfLink(int k) const {
  if (k < 0 || k >= Nlinks()) return -1;
  if (LinkPump[k] >= 0) return LinkPump[k];
  std::string id = Links[k].Id;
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
      if (dx < wconst::Tiny && dx > -wconst::Tiny) return y[k];
      return y[k] - (x[k] - xx) * dy / dx;
    }
  }
  return y[n - 1];
}
