#pragma once
// The reference results of the oracle networks (tests/data/oracle/epanet/ref)
// and their tolerances, shared by the engine's oracle test and the water
// export's round trip.

#include <QString>

#include <map>
#include <string>
#include <vector>

namespace Oracle {

struct TNodeRef { double Head, Pressure, Demand; };
struct TLinkRef { double Flow; int Status; };
struct TPumpRef { double Power, Efficiency; };  // kW, fraction

struct TRefTime {
  std::map<std::string, TNodeRef> Nodes;
  std::map<std::string, TLinkRef> Links;
  std::map<std::string, TPumpRef> Pumps;
};

struct TReference {
  std::map<long, TRefTime> Times;     // listed times
  std::vector<long> StepTimes;        // every hydraulic time (steps.csv)
  long TotalIterations = 0;
};

TReference LoadReference(const QString &refDir, const QString &name);

// Tolerances of the README at one listed time: heads (in the file's
// units) and flows.
struct TTolerance {
  double Head, MaxFlow, MaxDemand;
  double Flow(double ref) const;
  double Demand(double ref) const;
};
TTolerance ToleranceAt(const TRefTime &r, bool si);

// The engine's state code as the reference's: 0 closed, 1 open, 2 a control
// valve in control.
int ReferenceState(unsigned char engineState);

}  // namespace Oracle
