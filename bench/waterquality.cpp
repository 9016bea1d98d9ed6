// Water quality of the water engine in step with its hydraulics: the cost
// of carrying the quality over one hydraulic step against the cost of
// solving that step, in CPU time of the running thread (the machine may be
// busy with other work). Counters: hyd_us and qual_us per hydraulic step,
// qual_per_hyd (their ratio), qstep_us per quality step and the mean
// segments per link that holds water at the end of the run.

#include "Engine.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string OracleText(const char *relPath) {
  std::ifstream in(std::string(RIVELO_ORACLE_DATA) + "/epanet/" + relPath, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// CPU time of this thread (us).
double CpuUs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) * 1.0e6 + double(ts.tv_nsec) * 1.0e-3;
}

// qualCode: 1 chemical, 2 age, 3 trace of traceNode.
void QualityRun(benchmark::State &state, const char *file, int qualCode, const char *traceNode) {
  const std::string text = OracleText(file);
  TEngine engine;
  double hydUs = 0.0, qualUs = 0.0, segments = 0.0;
  long steps = 0, qsteps = 0;
  for (auto _ : state) {
    if (engine.OpenText(text.data(), text.size()) || engine.OpenH()) {
      state.SkipWithError("the network does not open");
      return;
    }
    const int trace = traceNode ? engine.Net.FindNode(traceNode) : 0;
    if (qualCode == 1) {
      // The file has neither reactions nor a source of chemical: chlorine
      // of 1 mg/L from every reservoir, with the bulk and wall decay of
      // the engine's sample network, makes every pipe and tank react.
      for (TLink &l : engine.Net.Links)
        if (l.Type <= TLinkType::Pipe) {
          l.Kb = -0.5 / 86400.0;
          l.Kw = -1.0 / 86400.0;
        }
      for (TTank &tk : engine.Net.Tanks) {
        tk.Kb = -0.5 / 86400.0;
        if (tk.IsReservoir()) engine.Net.Nodes[std::size_t(tk.Node)].C0 = 1.0;
      }
    }
    if (engine.Quality.SetType(qualCode, trace) || engine.Quality.Open() || engine.InitH(0) ||
        engine.Quality.Init()) {
      state.SkipWithError("the quality run does not start");
      return;
    }
    int tstep = 0;
    do {
      int t = 0;
      long qt = 0, qstep = 0;
      const double t0 = CpuUs();
      engine.RunH(true, &t);
      const double t1 = CpuUs();
      engine.Quality.Run(&qt);
      const double t2 = CpuUs();
      engine.NextH(&tstep);
      const double t3 = CpuUs();
      engine.Quality.Next(&qstep);
      const double t4 = CpuUs();
      hydUs += (t1 - t0) + (t3 - t2);
      qualUs += (t2 - t1) + (t4 - t3);
      steps++;
      const long q = std::max(1L, engine.Net.Times.Qstep);
      qsteps += (qstep + q - 1) / q;
    } while (tstep > 0);
    segments += engine.Quality.MeanSegments();
    engine.Quality.Close();
    engine.Close();
  }
  const double runs = double(state.iterations());
  state.counters["hyd_us"] = hydUs / double(steps);
  state.counters["qual_us"] = qualUs / double(steps);
  state.counters["qual_per_hyd"] = qualUs / hydUs;
  state.counters["qstep_us"] = qualUs / double(std::max(1L, qsteps));
  state.counters["mean_segments"] = segments / runs;
}

void BM_CtownAge(benchmark::State &state) { QualityRun(state, "large/CTOWN.inp", 2, nullptr); }
void BM_CtownChemical(benchmark::State &state) { QualityRun(state, "large/CTOWN.inp", 1, nullptr); }
void BM_Net3Trace(benchmark::State &state) { QualityRun(state, "small/Net3.inp", 3, "Lake"); }

BENCHMARK(BM_CtownAge)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CtownChemical)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Net3Trace)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
