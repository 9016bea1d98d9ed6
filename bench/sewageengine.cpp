// Dynamic wave routing of the sewage engine over the two large generated
// sewer networks of the oracle folder, whole runs as the sewage run makes
// them. Counters give the routing steps, the trials per step and the cost
// per link and trial, to set beside the reference engine's step summary
// (sewer2000_dyn: 17,326 steps at 2.01 trials).

#include "Engine.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string OracleText(const char *name) {
  std::ifstream in(std::string(RIVELO_ORACLE_DATA) + "/swmm/generated/" + name + ".inp", std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void RunNetwork(benchmark::State &state, const char *name) {
  const std::string text = OracleText(name);
  sewage::TEngine engine;
  std::vector<float> nodes, links;
  for (auto _ : state) {
    if (engine.Open(text.data(), text.size()) || engine.Start()) {
      state.SkipWithError("the model did not open");
      return;
    }
    nodes.resize(6 * engine.Net.Nodes.size());
    links.resize(5 * engine.Net.Links.size());
    double days = 0;
    do {
      if (engine.Step(days)) break;
      if (engine.ReportDue()) {
        engine.NodeResults(nodes.data());
        engine.LinkResults(links.data());
        engine.NextReport();
      }
    } while (days > 0);
    engine.End();
  }
  const double steps = double(engine.RoutingSteps());
  const double trials = engine.TrialsPerStep();
  state.counters["steps"] = steps;
  state.counters["trials_per_step"] = trials;
  state.counters["links"] = double(engine.Net.Links.size());
  // Seconds per link and trial, inverted so the counter reads as a time.
  state.counters["link_trial"] = benchmark::Counter(steps * trials * double(engine.Net.Links.size()),
                                                    benchmark::Counter::kIsIterationInvariantRate |
                                                        benchmark::Counter::kInvert);
}

void BM_Sewer2000Dyn(benchmark::State &state) { RunNetwork(state, "sewer2000_dyn"); }
void BM_Sewer300DynPump(benchmark::State &state) { RunNetwork(state, "sewer300_dyn_pump"); }

BENCHMARK(BM_Sewer2000Dyn)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_Sewer300DynPump)->Unit(benchmark::kSecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
