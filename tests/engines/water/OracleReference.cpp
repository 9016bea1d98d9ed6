/*
 * Gathers a model's reference CSV rows by time and element, and derives tolerances for one time
 * from its spread of heads and its largest flow and demand.
 */
#include "OracleReference.h"

#include "EngineLib.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace Oracle {

TReference LoadReference(const QString &refDir, const QString &name) {
  TReference ref;
  for (const std::string &row : CsvRows(refDir + "/" + name + ".nodes.csv")) {
    auto f = Fields(row);
    ref.Times[std::stol(f[0])].Nodes[f[1]] = {std::stod(f[2]), std::stod(f[3]), std::stod(f[4])};
  }
  for (const std::string &row : CsvRows(refDir + "/" + name + ".links.csv")) {
    auto f = Fields(row);
    ref.Times[std::stol(f[0])].Links[f[1]] = {std::stod(f[2]), std::stoi(f[3])};
  }
  for (const std::string &row : CsvRows(refDir + "/" + name + ".pumps.csv")) {
    auto f = Fields(row);
    ref.Times[std::stol(f[0])].Pumps[f[1]] = {std::stod(f[2]), std::stod(f[3])};
  }
  for (const std::string &row : CsvRows(refDir + "/" + name + ".steps.csv")) {
    auto f = Fields(row);
    ref.StepTimes.push_back(std::stol(f[0]));
    ref.TotalIterations += std::stol(f[1]);
  }
  return ref;
}

// The peak sets a floor, so near-zero flows need no impossibly close match: with MaxFlow 100, a
// reference of 10 gets 0.1 rather than 0.05, and the relative part takes over above 20.
double TTolerance::Flow(double ref) const { return std::max(0.005 * std::fabs(ref), 0.001 * MaxFlow); }
double TTolerance::Demand(double ref) const { return std::max(0.005 * std::fabs(ref), 0.001 * MaxDemand); }

TTolerance ToleranceAt(const TRefTime &r, bool si) {
  double hmin = 1e300, hmax = -1e300, qmax = 0.0, dmax = 0.0;
  for (auto &[nid, v] : r.Nodes) {
    hmin = std::min(hmin, v.Head);
    hmax = std::max(hmax, v.Head);
    dmax = std::max(dmax, std::fabs(v.Demand));
  }
  for (auto &[lid, v] : r.Links) qmax = std::max(qmax, std::fabs(v.Flow));
  const double headTolUnits = si ? 0.01 : 0.033;  // 1 cm or 0.033 ft (README)
  // With no nodes the spread is hugely negative, so the fixed value wins; in SI the spread counts
  // only above 100 m.
  return {std::max(headTolUnits, 1e-4 * (hmax - hmin)), qmax, dmax};
}

// Codes 3, 5 and those above 7 fall through to 1.
int ReferenceState(unsigned char s) { return s <= 2 ? 0 : ((s == 4 || s == 6 || s == 7) ? 2 : 1); }

}  // namespace Oracle
