// Dry-weather inflows: each node's average flow times its monthly, daily
// and hourly factors at the calendar moment; on Saturdays and Sundays a
// weekend pattern, when the node has one, takes the hourly pattern's place.

#include "Engine.h"

#include <cmath>

namespace sewage {

namespace {

struct TMoment {
  int Month;  // 0 = January
  int Day;    // day of the week, 0 = Sunday
  int Hour;   // 0..23
};

// The calendar moment elapsed seconds after a start (startDate, days since
// 1899-12-30, a Saturday; startTime, seconds of that day), found as the
// reference engine finds it, so that a step starting on the turn of an hour
// takes the same hour: a millisecond past the moment, rounded to the
// second, and half a second before midnight still the day's last hour.
TMoment MomentOf(double startDate, double startTime, double elapsed) {
  const double date = std::floor(startDate) + (startTime + (elapsed * 1000.0 + 1.0) / 1000.0) / 86400.0;
  const double whole = std::floor(date);
  long secs = long(std::floor((date - whole) * 86400.0 + 0.5));
  if (secs >= 86400) secs = 86399;
  const long day = long(whole);
  TMoment m;
  m.Day = int(((day + 6) % 7 + 7) % 7);
  m.Hour = int(secs / 3600);
  // Civil month of the day count.
  const long z = day - 25569 + 719468;
  const long era = (z >= 0 ? z : z - 146096) / 146097;
  const long doe = z - era * 146097;
  const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long mp = (5 * doy + 2) / 153;
  m.Month = int(mp < 10 ? mp + 2 : mp - 10);
  return m;
}

double Factor(const TPattern &p, const TMoment &m) {
  int i = -1;
  switch (p.Kind) {
  case TPatternKind::Monthly: i = m.Month; break;
  case TPatternKind::Daily: i = m.Day; break;
  case TPatternKind::Hourly: i = m.Hour; break;
  case TPatternKind::Weekend: i = (m.Day == 0 || m.Day == 6) ? m.Hour : -1; break;
  }
  return i >= 0 && i < int(p.Factors.size()) ? p.Factors[std::size_t(i)] : 1.0;
}

}  // namespace

void TEngine::AddDryWeatherInflows(double elapsed) {
  const TMoment m = MomentOf(Net.Options.StartDate, Net.Options.StartTime, elapsed);
  const long moment = (long(m.Month) * 7 + m.Day) * 24 + m.Hour;
  if (moment != FDwfMoment) {
    FDwfMoment = moment;
    // Each pattern's factor once for the moment, not once per node using it.
    FPatternFactors.resize(Net.Patterns.size());
    for (std::size_t i = 0; i < Net.Patterns.size(); i++) FPatternFactors[i] = Factor(Net.Patterns[i], m);
    const bool weekendDay = m.Day == 0 || m.Day == 6;
    FDwfFlows.clear();
    for (std::size_t i = 0; i < Net.Nodes.size(); i++) {
      const TNode &n = Net.Nodes[i];
      if (!n.HasDwf) continue;
      const int *p = n.Dwf.Patterns;
      auto factor = [&](int kind) { return p[kind] >= 0 ? FPatternFactors[std::size_t(p[kind])] : 1.0; };
      double f = factor(int(TPatternKind::Monthly)) * factor(int(TPatternKind::Daily));
      const int hourly = int(TPatternKind::Hourly), weekend = int(TPatternKind::Weekend);
      f *= p[weekend] >= 0 && weekendDay ? factor(weekend) : factor(hourly);
      double q = f * n.Dwf.Average;
      if (std::fabs(q) < DwfFlowTol) q = 0;
      FDwfFlows.emplace_back(int(i), q);
    }
  }
  for (const auto &[node, q] : FDwfFlows) {
    Net.Nodes[std::size_t(node)].NewLatFlow += q;
    FStepRates.DwInflow += q;
  }
}

}  // namespace sewage
