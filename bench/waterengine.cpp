// Extended-period hydraulics of the water engine: the largest networks of
// the oracle folder and two generated 50,000-node looped grids (a full
// lattice, the hardest case for a direct solver, and a street grid with
// service junctions along the streets). Counters give
// the time per hydraulic step, the trials per step and the cost per node
// and trial.
//
// The Fresh benchmarks time a whole run in a new process, as a program
// started for one calculation makes it: the helper bench_waterengine_once
// loads the engine library, reads the network, solves every time and
// closes; the benchmark times the process from start to exit and reports
// its peak resident memory (peak_KiB).

#include "Engine.h"

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

namespace {

std::string OracleText(const char *relPath) {
  std::ifstream in(std::string(RIVELO_ORACLE_DATA) + "/epanet/" + relPath, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A square grid of side x side junctions (pipes along rows and columns),
// fed by two reservoirs at opposite corners, with a daily demand pattern.
std::string GridText(int side) {
  std::mt19937 gen(12345);
  std::uniform_real_distribution<double> diam(100.0, 300.0), dem(0.05, 0.5), elev(0.0, 20.0);
  std::ostringstream s;
  s << "[JUNCTIONS]\n";
  for (int r = 0; r < side; r++)
    for (int c = 0; c < side; c++)
      s << "J" << r << "_" << c << " " << elev(gen) << " " << dem(gen) << " D\n";
  s << "[RESERVOIRS]\nR1 80\nR2 75\n[PIPES]\n";
  int n = 0;
  for (int r = 0; r < side; r++)
    for (int c = 0; c < side; c++) {
      if (c + 1 < side)
        s << "P" << n++ << " J" << r << "_" << c << " J" << r << "_" << c + 1 << " 100 " << diam(gen) << " 110\n";
      if (r + 1 < side)
        s << "P" << n++ << " J" << r << "_" << c << " J" << r + 1 << "_" << c << " 100 " << diam(gen) << " 110\n";
    }
  s << "S1 R1 J0_0 50 1000 120\nS2 R2 J" << side - 1 << "_" << side - 1 << " 50 1000 120\n";
  s << "[PATTERNS]\nD 0.6 0.5 0.5 0.5 0.6 0.8 1.1 1.3 1.3 1.2 1.1 1.0\n"
       "D 1.0 1.0 1.0 1.1 1.2 1.3 1.4 1.3 1.1 0.9 0.8 0.7\n";
  s << "[TIMES]\nDuration 24:00\nHydraulic Timestep 1:00\nPattern Timestep 1:00\n"
       "Report Timestep 1:00\n[OPTIONS]\nUnits LPS\nHeadloss H-W\n[END]\n";
  return s.str();
}

// A street grid: side x side street crossings, each street between two
// crossings carrying `between` junctions (service connections), so most
// junctions join two pipes as in a real distribution network.
std::string StreetGridText(int side, int between) {
  std::mt19937 gen(54321);
  std::uniform_real_distribution<double> diam(100.0, 300.0), dem(0.05, 0.5), elev(0.0, 20.0);
  std::ostringstream nodes, pipes;
  int np = 0, nj = 0;
  auto street = [&](const std::string &a, const std::string &b) {
    std::string prev = a;
    const double d = diam(gen);
    for (int m = 0; m < between; m++) {
      std::string j = "S";
      j += std::to_string(nj++);
      nodes << j << " " << elev(gen) << " " << dem(gen) << " D\n";
      pipes << "P" << np++ << " " << prev << " " << j << " 50 " << d << " 110\n";
      prev = j;
    }
    pipes << "P" << np++ << " " << prev << " " << b << " 50 " << d << " 110\n";
  };
  auto x = [](int r, int c) {
    std::string id = "X";
    id += std::to_string(r);
    id += '_';
    id += std::to_string(c);
    return id;
  };
  for (int r = 0; r < side; r++)
    for (int c = 0; c < side; c++) {
      nodes << x(r, c) << " " << elev(gen) << " 0\n";
      if (c + 1 < side) street(x(r, c), x(r, c + 1));
      if (r + 1 < side) street(x(r, c), x(r + 1, c));
    }
  std::ostringstream s;
  s << "[JUNCTIONS]\n" << nodes.str() << "[RESERVOIRS]\nR1 80\nR2 75\n[PIPES]\n" << pipes.str();
  s << "F1 R1 " << x(0, 0) << " 50 1000 120\nF2 R2 " << x(side - 1, side - 1) << " 50 1000 120\n";
  s << "[PATTERNS]\nD 0.6 0.5 0.5 0.5 0.6 0.8 1.1 1.3 1.3 1.2 1.1 1.0\n"
       "D 1.0 1.0 1.0 1.1 1.2 1.3 1.4 1.3 1.1 0.9 0.8 0.7\n";
  s << "[TIMES]\nDuration 24:00\nHydraulic Timestep 1:00\nPattern Timestep 1:00\n"
       "Report Timestep 1:00\n[OPTIONS]\nUnits LPS\nHeadloss H-W\n[END]\n";
  return s.str();
}

void RunNetwork(benchmark::State &state, const std::string &text) {
  long steps = 0, iterations = 0, nodes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    TEngine engine;
    if (engine.OpenText(text.data(), text.size()) || engine.OpenH() || engine.InitH(0)) {
      state.SkipWithError("the network does not open");
      return;
    }
    nodes = engine.Net.Njuncs;
    state.ResumeTiming();
    int tstep = 0;
    do {
      int t = 0;
      if (engine.RunH(true, &t) > 100) {
        state.SkipWithError("a step failed");
        return;
      }
      steps++;
      iterations += engine.Iterations;
      engine.NextH(&tstep);
    } while (tstep > 0);
  }
  using C = benchmark::Counter;
  state.counters["steps"] = C(double(steps), C::kAvgIterations);
  state.counters["trials"] = C(double(iterations), C::kAvgIterations);
  state.counters["trials_per_step"] = double(iterations) / double(steps);
  state.counters["s_per_step"] = C(double(steps), C::kIsRate | C::kInvert);
  state.counters["s_per_node_trial"] = C(double(iterations) * double(nodes), C::kIsRate | C::kInvert);
  state.counters["junctions"] = double(nodes);
}

// Runs the helper on a network file once; returns its peak memory (KiB),
// or -1 when it failed.
long RunOnce(const std::string &path) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  std::string once = RIVELO_WATER_ONCE_PATH, engine = RIVELO_WATER_ENGINE_PATH, file = path;
  char *argv[] = {once.data(), engine.data(), file.data(), nullptr};
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  char out[64] = {};
  std::size_t got = 0;
  for (ssize_t r; got < sizeof out - 1 && (r = read(fds[0], out + got, sizeof out - 1 - got)) > 0;) got += std::size_t(r);
  close(fds[0]);
  if (spawned != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return std::strtol(out, nullptr, 10);
}

void RunFresh(benchmark::State &state, const std::string &path) {
  long peak = 0;
  for (auto _ : state) {
    peak = RunOnce(path);
    if (peak < 0) {
      state.SkipWithError("the helper failed");
      return;
    }
  }
  state.counters["peak_KiB"] = double(peak);
}

// The generated grid as a file for the helper, written once.
const std::string &GridFile() {
  static const std::string path = [] {
    char name[] = "/tmp/waterengine-grid-XXXXXX";
    const int fd = mkstemp(name);
    if (fd >= 0) close(fd);
    std::ofstream(name, std::ios::binary) << GridText(224);
    return std::string(name);
  }();
  return path;
}

std::string OraclePath(const char *relPath) { return std::string(RIVELO_ORACLE_DATA) + "/epanet/" + relPath; }

void BM_FreshLTown(benchmark::State &state) { RunFresh(state, OraclePath("large/L-TOWN.inp")); }
void BM_FreshCTown(benchmark::State &state) { RunFresh(state, OraclePath("large/CTOWN.inp")); }
void BM_FreshExnet3(benchmark::State &state) { RunFresh(state, OraclePath("large/exnet-3.inp")); }
void BM_FreshGrid50k(benchmark::State &state) {
  RunFresh(state, GridFile());
  std::remove(GridFile().c_str());
}

void BM_LTown(benchmark::State &state) { RunNetwork(state, OracleText("large/L-TOWN.inp")); }
void BM_CTown(benchmark::State &state) { RunNetwork(state, OracleText("large/CTOWN.inp")); }
void BM_Exnet3(benchmark::State &state) { RunNetwork(state, OracleText("large/exnet-3.inp")); }
void BM_Grid50k(benchmark::State &state) { RunNetwork(state, GridText(224)); }
void BM_StreetGrid50k(benchmark::State &state) { RunNetwork(state, StreetGridText(75, 4)); }

}  // namespace

BENCHMARK(BM_LTown)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CTown)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Exnet3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Grid50k)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_StreetGrid50k)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FreshLTown)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FreshCTown)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FreshExnet3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FreshGrid50k)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK_MAIN();
