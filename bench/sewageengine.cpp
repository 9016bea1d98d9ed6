// Whole runs of the sewage engine as the sewage run makes them (open, start,
// every routing step, every report, end) over every network of the oracle
// folder that the engine reads, and over two generated dynamic wave networks
// of 2,000 and 10,000 nodes with a loop and a cycling pump.
//
// With RIVELO_SWMM_LIB naming the shared library of EPA SWMM 5.2 (built from
// its public source outside the repository, for measurement only), each
// network also runs in that engine within the same iteration, the two runs
// alternating, and the counters give both CPU times and their ratio.
//
// Counters: ours_s and swmm_s (CPU seconds of one run), ratio (ours / SWMM),
// steps, trials_per_step and links; for the generated networks, the outfall
// volume of our run over SWMM's (outfall_ratio), as a check that both
// engines computed the same network.

#include "Engine.h"

#include <benchmark/benchmark.h>

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string FileText(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string OracleText(const char *folder, const char *name) {
  return FileText(std::string(RIVELO_ORACLE_DATA) + "/swmm/" + folder + "/" + name + ".inp");
}

// A sewer network in the form of the sewage export: a tree of junctions
// grown upstream from one outfall, conduits 30-90 m long sized for the
// accumulated dry-weather flow, one relief conduit closing a loop between
// two branches, and the trunk lifted by a pump out of a wet well that
// starts at 1.2 m and stops at 0.4 m. A day of dynamic wave routing.
std::string GeneratedNetwork(int junctions, unsigned seed) {
  std::mt19937 gen(seed);
  auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(gen); };
  struct TNode {
    int Down = -1;       // the node its conduit drains into (-1: the wet well)
    int Inflows = 0;
    double X = 0, Y = 0, Invert = 0, Depth = 0, Flow = 0, Acc = 0;
    double Diam = 0, Len = 0;
    int Pattern = -1;
  };
  std::vector<TNode> n(static_cast<std::size_t>(junctions));
  for (int k = 1; k < junctions; k++) {
    // Mostly onto one of the latest nodes: long branches with side branches.
    int down = -1;
    for (int tries = 0; tries < 50 && down < 0; tries++) {
      const int c = gen() % 10 == 0 ? int(gen() % unsigned(k)) : std::max(0, k - 1 - int(gen() % 6));
      if (n[std::size_t(c)].Inflows < 3) down = c;
    }
    if (down < 0) down = k - 1;
    TNode &j = n[std::size_t(k)];
    j.Down = down;
    n[std::size_t(down)].Inflows++;
    j.Len = uniform(30, 90);
    const double angle = uniform(-1.2, 1.2);
    j.X = n[std::size_t(down)].X + j.Len * std::cos(angle);
    j.Y = n[std::size_t(down)].Y + j.Len * std::sin(angle);
  }
  n[0].Len = 40;
  // Dry-weather flow at three in four junctions, log-normal about 1.2 l/s.
  std::lognormal_distribution<double> flow(std::log(1.2), 0.6);
  for (TNode &j : n)
    if (gen() % 4 != 0) {
      j.Flow = flow(gen);
      j.Pattern = gen() % 5 == 0 ? 1 : 0;
    }
  for (int k = junctions - 1; k >= 0; k--) {
    TNode &j = n[std::size_t(k)];
    j.Acc += j.Flow;
    if (j.Down >= 0) n[std::size_t(j.Down)].Acc += j.Acc;
  }
  // Diameters (up to the 4.8 m of a large trunk sewer) for 1.9 x 1.3 x the
  // mean flow at 70 % of the full capacity, never smaller than upstream;
  // slopes of 1/D to 2.5/D.
  static constexpr int Sizes[] = {200,  250,  300,  400,  500,  600,  800,  1000, 1200,
                                  1500, 1800, 2100, 2400, 3000, 3600, 4200, 4800};
  std::vector<double> slope(n.size());
  for (int k = junctions - 1; k >= 0; k--) {
    TNode &j = n[std::size_t(k)];
    double d = 0;
    for (int mm : Sizes) {
      d = mm / 1000.0;
      const double s = std::max(0.0008, uniform(1.0, 2.5) / mm);
      const double full = 1 / 0.013 * M_PI * d * d / 4 * std::pow(d / 4, 2.0 / 3.0) * std::sqrt(s) * 1000;
      slope[std::size_t(k)] = s;
      if (1.9 * 1.3 * j.Acc <= 0.7 * full) break;
    }
    j.Diam = std::max(j.Diam, d);
    if (j.Down >= 0) n[std::size_t(j.Down)].Diam = std::max(n[std::size_t(j.Down)].Diam, j.Diam);
  }
  // Inverts from the wet well's inlet up.
  for (int k = 0; k < junctions; k++) {
    TNode &j = n[std::size_t(k)];
    const double below = j.Down >= 0 ? n[std::size_t(j.Down)].Invert : 52.0;  // the trunk enters the wet well at 52 m
    j.Invert = below + slope[std::size_t(k)] * j.Len;
  }
  for (TNode &j : n) j.Depth = j.Diam + uniform(0.9, 2.5);
  // A relief conduit from a node to a lower node of another branch nearby.
  int reliefFrom = -1, reliefTo = -1;
  for (int k = junctions / 2; k < junctions && reliefFrom < 0; k++)
    for (int m = 1; m < junctions; m++) {
      const TNode &a = n[std::size_t(k)], &b = n[std::size_t(m)];
      const double dist = std::hypot(a.X - b.X, a.Y - b.Y);
      if (m != k && b.Down != k && a.Down != m && dist > 20 && dist < 150 && b.Invert < a.Invert - 0.1) {
        reliefFrom = k, reliefTo = m;
        break;
      }
    }

  // The pump's capacity is about 1.6 times the peak inflow; the wet well
  // holds a quarter of an hour of the mean flow between start and stop.
  const double peak = 1.9 * n[0].Acc;  // l/s
  const double wellArea = std::max(25.0, n[0].Acc * 0.001 * 900 / 0.8);
  const int wetWell = junctions + 1, lift = junctions + 2, outfall = junctions + 3; // node ids; junction k is id k + 1
  std::ostringstream t;
  t << "[Options]\r\nFLOW_UNITS LPS \r\nFLOW_ROUTING DYNWAVE \r\nALLOW_PONDING NO \r\nINERTIAL_DAMPING PARTIAL \r\n"
       "MIN_SURFAREA 1.167 \r\nMAX_TRIALS 8 \r\nHEAD_TOLERANCE 0.0015 \r\nSTART_DATE 3/4/2024 \r\n"
       "START_TIME 0:00:00 \r\nEND_DATE 3/5/2024 \r\nEND_TIME 0:00:00 \r\nREPORT_START_DATE 3/4/2024 \r\n"
       "REPORT_START_TIME 0:00:00 \r\nREPORT_STEP 0:15:00 \r\nWET_STEP 0:05:00 \r\nDRY_STEP 1:00:00 \r\n"
       "ROUTING_STEP 0:00:05 \r\nVARIABLE_STEP 0.75 \r\n\r\n[Junctions]\r\n";
  t.setf(std::ios::fixed);
  t.precision(3);
  for (int k = 0; k < junctions; k++) t << k + 1 << " " << n[std::size_t(k)].Invert << " " << n[std::size_t(k)].Depth << " 0 0 0\r\n";
  t << lift << " 50.500 3.000 0 0 0\r\n\r\n[Outfalls]\r\n" << outfall << " 49.500 FREE NO\r\n\r\n[Storage]\r\n"
    << wetWell << " 44.000 9.000 0 FUNCTIONAL " << wellArea << " 0 0 0 0\r\n\r\n[Conduits]\r\n";
  for (int k = 0; k < junctions; k++) {
    const TNode &j = n[std::size_t(k)];
    t << k + 1 << " " << k + 1 << " " << (j.Down >= 0 ? j.Down + 1 : wetWell) << " " << j.Len << " 0.013 0 "
      << (j.Down >= 0 ? 0.0 : 8.0) << " 0 0 ;\r\n";
  }
  t << junctions + 1 << " " << lift << " " << outfall << " 40.000 0.013 0 0 0 0 ;\r\n";
  if (reliefFrom >= 0)
    t << junctions + 2 << " " << reliefFrom + 1 << " " << reliefTo + 1 << " "
      << std::hypot(n[std::size_t(reliefFrom)].X - n[std::size_t(reliefTo)].X,
                    n[std::size_t(reliefFrom)].Y - n[std::size_t(reliefTo)].Y)
      << " 0.013 0.1 0 0 0 ;\r\n";
  t << "\r\n[Pumps]\r\n" << junctions + 3 << " " << wetWell << " " << lift << " 1 ON 1.2 0.4\r\n\r\n[Losses]\r\n\r\n"
    << "[XSections]\r\n";
  for (int k = 0; k < junctions; k++) t << k + 1 << " CIRCULAR " << n[std::size_t(k)].Diam << " 0 0 0 1\r\n";
  // The lift's outlet conduit carries the pump's flow on a steep fall.
  t << junctions + 1 << " CIRCULAR " << std::max(0.3, 1.2 * std::pow(1.6 * peak * 0.001 * 0.013 / 0.05, 0.375))
    << " 0 0 0 1\r\n";
  if (reliefFrom >= 0) t << junctions + 2 << " CIRCULAR 0.300 0 0 0 1\r\n";
  t << "\r\n[DWF]\r\n";
  for (int k = 0; k < junctions; k++) {
    const TNode &j = n[std::size_t(k)];
    if (j.Pattern >= 0) t << k + 1 << " FLOW " << j.Flow << " " << (j.Pattern == 0 ? 7 : 9) << " 10 \r\n";
  }
  t.precision(2);
  t << "\r\n[Curves]\r\n1 PUMP3 0 " << 1.6 * peak * 1.2 << "\r\n1  4 " << 1.6 * peak * 1.05 << "\r\n1  8 "
    << 1.6 * peak * 0.85 << "\r\n1  14 0\r\n\r\n[Patterns]\r\n"
       "7 HOURLY 0.631 0.474 0.33 0.294 0.305 0.333 0.551 1.005 1.515 1.753 1.507 1.234 1.122 1.156 1.096 1.008 "
       "0.962 1.015 1.216 1.456 1.465 1.491 1.155 0.925 \r\n"
       "9 HOURLY 0.366 0.3 0.297 0.294 0.355 0.447 0.722 1.114 1.546 1.619 1.738 1.73 1.654 1.638 1.618 1.577 "
       "1.545 1.371 1.072 0.867 0.712 0.583 0.449 0.387 \r\n"
       "10 DAILY 0.866 1.071 1.04 1.048 1.056 1.028 0.89 \r\n\r\n[Coordinates]\r\n\r\n[Vertices]\r\n\r\n";
  return t.str();
}

// CPU time of this process: the machine may be shared, and waiting for
// another process is no cost of either engine.
double CpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + 1e-9 * double(ts.tv_nsec);
}

struct TOurRun {
  double Seconds = 0;
  long Steps = 0;
  double Trials = 0, OutfallVolume = 0;
  std::size_t Links = 0;
  bool Ok = false;
};

// One run as the sewage run makes it.
TOurRun RunOurs(const std::string &text) {
  TOurRun r;
  const double t0 = CpuSeconds();
  sewage::TEngine engine;
  if (engine.Open(text.data(), text.size()) || engine.Start()) return r;
  std::vector<float> nodes(6 * engine.Net.Nodes.size()), links(5 * engine.Net.Links.size());
  double days = 0;
  do {
    if (engine.Step(days)) return r;
    if (engine.ReportDue()) {
      engine.NodeResults(nodes.data());
      engine.LinkResults(links.data());
      engine.NextReport();
    }
  } while (days > 0);
  engine.End();
  r.OutfallVolume = engine.OutflowVolume();
  r.Seconds = CpuSeconds() - t0;
  r.Steps = engine.RoutingSteps();
  r.Trials = engine.TrialsPerStep();
  r.Links = engine.Net.Links.size();
  r.Ok = true;
  return r;
}

// The reference engine, loaded once from RIVELO_SWMM_LIB.
class TSwmm {
public:
  static TSwmm &Get() {
    static TSwmm swmm;
    return swmm;
  }
  bool Loaded() const { return FRun; }
  // A whole run of the text (written to a file, as the engine reads files);
  // CPU seconds, or a negative value on failure.
  double Run(const std::string &text, double *outfallVolume) {
    const std::string dir = FDir;
    {
      std::ofstream f(dir + "/model.inp", std::ios::binary);
      f << text;
    }
    const double t0 = CpuSeconds();
    const int code = FOpen((dir + "/model.inp").c_str(), (dir + "/model.rpt").c_str(), (dir + "/model.out").c_str());
    if (code == 0) {
      int errorCode = FStart(1);
      double elapsed = 0;
      do {
        errorCode = errorCode ? errorCode : FStep(&elapsed);
      } while (elapsed > 0 && !errorCode);
      FEnd();
      const double seconds = CpuSeconds() - t0;
      FReport();
      FClose();
      if (outfallVolume) *outfallVolume = OutfallVolume(dir + "/model.rpt");
      return errorCode ? -1 : seconds;
    }
    FClose();
    return -1;
  }

private:
  TSwmm() {
    const char *path = std::getenv("RIVELO_SWMM_LIB");
    if (!path || !*path) return;
    void *lib = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!lib) return;
    FOpen = reinterpret_cast<int (*)(const char *, const char *, const char *)>(dlsym(lib, "swmm_open"));
    FStart = reinterpret_cast<int (*)(int)>(dlsym(lib, "swmm_start"));
    FStep = reinterpret_cast<int (*)(double *)>(dlsym(lib, "swmm_step"));
    FEnd = reinterpret_cast<int (*)()>(dlsym(lib, "swmm_end"));
    FReport = reinterpret_cast<int (*)()>(dlsym(lib, "swmm_report"));
    FClose = reinterpret_cast<int (*)()>(dlsym(lib, "swmm_close"));
    char dir[] = "/tmp/rivelo_swmm_XXXXXX";
    if (FOpen && FStart && FStep && FEnd && FReport && FClose && mkdtemp(dir)) {
      FDir = dir;
      FRun = true;
    }
  }
  // The external outflow of the report's flow routing continuity, in 10^6
  // litres (the report's unit for LPS models), as m³.
  static double OutfallVolume(const std::string &rpt) {
    std::istringstream in(FileText(rpt));
    std::string line;
    bool table = false;
    while (std::getline(in, line)) {
      if (line.find("Flow Routing Continuity") != std::string::npos) table = true;
      if (table && line.find("External Outflow") != std::string::npos) {
        std::istringstream w(line.substr(line.find("..") + 2));
        std::string word;
        std::vector<double> v;
        while (w >> word)
          if (std::isdigit(static_cast<unsigned char>(word[0]))) v.push_back(std::atof(word.c_str()));
        return v.size() >= 2 ? v[1] * 1000.0 : 0.0;
      }
    }
    return 0;
  }
  std::string FDir;
  bool FRun = false;
  int (*FOpen)(const char *, const char *, const char *) = nullptr;
  int (*FStart)(int) = nullptr;
  int (*FStep)(double *) = nullptr;
  int (*FEnd)() = nullptr;
  int (*FReport)() = nullptr;
  int (*FClose)() = nullptr;
};

void Compare(benchmark::State &state, const std::string &text, bool generated) {
  TSwmm &swmm = TSwmm::Get();
  double ours = 0, theirs = 0, outOurs = 0, outTheirs = 0;
  TOurRun last;
  for (auto _ : state) {
    last = RunOurs(text);
    if (!last.Ok) {
      state.SkipWithError("our engine did not run the model");
      return;
    }
    ours += last.Seconds;
    outOurs = last.OutfallVolume;
    if (swmm.Loaded()) {
      const double s = swmm.Run(text, &outTheirs);
      if (s < 0) {
        state.SkipWithError("SWMM did not run the model");
        return;
      }
      theirs += s;
    }
  }
  const double n = double(state.iterations());
  state.counters["ours_s"] = ours / n;
  state.counters["steps"] = double(last.Steps);
  state.counters["trials_per_step"] = last.Trials;
  state.counters["links"] = double(last.Links);
  if (swmm.Loaded()) {
    state.counters["swmm_s"] = theirs / n;
    state.counters["ratio"] = ours / theirs;
    if (generated && outTheirs > 0) state.counters["outfall_ratio"] = outOurs / outTheirs;
  }
}

void Oracle(benchmark::State &state, const char *folder, const char *name) {
  Compare(state, OracleText(folder, name), false);
}

void Generated(benchmark::State &state, int junctions) {
  static std::string texts[2];
  std::string &text = texts[junctions > 5000 ? 1 : 0];
  if (text.empty()) text = GeneratedNetwork(junctions, 4700u + unsigned(junctions));
  // The model itself, for a look or a run elsewhere.
  if (const char *keep = std::getenv("RIVELO_SEWER_KEEP")) {
    std::ofstream(std::string(keep) + "/generated" + std::to_string(junctions) + ".inp", std::ios::binary) << text;
  }
  Compare(state, text, true);
}

#define ORACLE(folder, name, iterations)                                                                        \
  BENCHMARK_CAPTURE(Oracle, name, folder, #name)->Unit(benchmark::kMillisecond)->Iterations(iterations);
ORACLE("generated", sewer10_steady, 20)
ORACLE("generated", sewer10_dyn_fixed, 5)
ORACLE("generated", sewer60_kin_pump, 5)
ORACLE("generated", sewer60_dyn_loop, 3)
ORACLE("generated", sewer60_dyn_flood, 3)
ORACLE("generated", sewer300_kin, 3)
ORACLE("generated", sewer300_dyn_pump, 3)
ORACLE("generated", sewer2000_dyn, 1)
ORACLE("own", sewer_clock_steps, 20)
ORACLE("own", sewer_section_order, 10)
ORACLE("own", sewer60_steady_pump, 5)
BENCHMARK_CAPTURE(Generated, dyn2000, 2000)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK_CAPTURE(Generated, dyn10000, 10000)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
