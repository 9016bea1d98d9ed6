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
//
// With RIVELO_EPANET_LIB naming a build of the reference engine EPANET
// (2.2 or later, its project interface; built apart, for measurement only)
// the Vs benchmarks run both engines on the same networks (every network
// of the oracle folder, the small ones warm only, and the grids), alternating,
// in CPU time of the running thread (warm: the hydraulic runs of a batch of
// copies of a model already read, between two clock reads, per run) and of
// the child process (fresh: the helper above with either library). They
// report each engine's median and least time, the ratio ours / reference
// of the medians, both trial totals and both peaks.

#include "Engine.h"

#include <benchmark/benchmark.h>

#include <dlfcn.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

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

// A main: junctions in a line fed from a reservoir at one end, a pipe
// between each two, as a rural supply line or a long trunk main is drawn.
std::string MainText(int junctions) {
  std::mt19937 gen(2468);
  std::uniform_real_distribution<double> dem(0.05, 0.5), elev(0.0, 20.0);
  std::ostringstream s;
  s << "[JUNCTIONS]\n";
  for (int j = 0; j < junctions; j++) s << "J" << j << " " << elev(gen) << " " << dem(gen) << " D\n";
  s << "[RESERVOIRS]\nR1 120\n[PIPES]\nP0 R1 J0 100 600 120\n";
  for (int j = 1; j < junctions; j++) s << "P" << j << " J" << j - 1 << " J" << j << " 150 " << 600 - j * 400 / junctions << " 110\n";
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

// One run of the helper on a network file with an engine library: its peak
// memory (KiB), trial total and CPU time (s, user and system); false when
// it failed.
struct TOnce {
  long PeakKiB = 0, Trials = 0;
  double Cpu = 0.0;
};
bool RunOnce(const std::string &library, const std::string &path, TOnce &once) {
  int fds[2];
  if (pipe(fds) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  std::string helper = RIVELO_WATER_ONCE_PATH, engine = library, file = path;
  char *argv[] = {helper.data(), engine.data(), file.data(), nullptr};
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  char out[128] = {};
  std::size_t got = 0;
  for (ssize_t r; got < sizeof out - 1 && (r = read(fds[0], out + got, sizeof out - 1 - got)) > 0;) got += std::size_t(r);
  close(fds[0]);
  if (spawned != 0) return false;
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
  int steps = 0;
  if (std::sscanf(out, "%ld %d %ld", &once.PeakKiB, &steps, &once.Trials) != 3) return false;
  once.Cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
             1e-6 * double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
  return true;
}

void RunFresh(benchmark::State &state, const std::string &path) {
  TOnce once;
  for (auto _ : state) {
    if (!RunOnce(RIVELO_WATER_ENGINE_PATH, path, once)) {
      state.SkipWithError("the helper failed");
      return;
    }
  }
  state.counters["peak_KiB"] = double(once.PeakKiB);
}

// A generated network as a file for the helper and the reference engine,
// written once per run of the program and removed at its end.
class TNetworkFile {
public:
  explicit TNetworkFile(const std::string &text) {
    char name[] = "/tmp/waterengine-net-XXXXXX";
    const int fd = mkstemp(name);
    if (fd >= 0) close(fd);
    std::ofstream(name, std::ios::binary) << text;
    FPath = name;
  }
  ~TNetworkFile() { std::remove(FPath.c_str()); }
  const std::string &Path() const { return FPath; }

private:
  std::string FPath;
};

const std::string &GridFile() {
  static const TNetworkFile file(GridText(224));
  return file.Path();
}
const std::string &StreetGridFile() {
  static const TNetworkFile file(StreetGridText(75, 4));
  return file.Path();
}
const std::string &MainFile() {
  static const TNetworkFile file(MainText(2000));
  return file.Path();
}

std::string OraclePath(const char *relPath) { return std::string(RIVELO_ORACLE_DATA) + "/epanet/" + relPath; }

void BM_FreshLTown(benchmark::State &state) { RunFresh(state, OraclePath("large/L-TOWN.inp")); }
void BM_FreshCTown(benchmark::State &state) { RunFresh(state, OraclePath("large/CTOWN.inp")); }
void BM_FreshExnet3(benchmark::State &state) { RunFresh(state, OraclePath("large/exnet-3.inp")); }
void BM_FreshGrid50k(benchmark::State &state) { RunFresh(state, GridFile()); }
void BM_FreshStreetGrid50k(benchmark::State &state) { RunFresh(state, StreetGridFile()); }

void BM_LTown(benchmark::State &state) { RunNetwork(state, OracleText("large/L-TOWN.inp")); }
void BM_CTown(benchmark::State &state) { RunNetwork(state, OracleText("large/CTOWN.inp")); }
void BM_Exnet3(benchmark::State &state) { RunNetwork(state, OracleText("large/exnet-3.inp")); }
void BM_Grid50k(benchmark::State &state) { RunNetwork(state, GridText(224)); }
void BM_StreetGrid50k(benchmark::State &state) { RunNetwork(state, StreetGridText(75, 4)); }

// ---------------------------------------------------------------------------
// Beside the reference engine

// CPU time of this thread (s).
double ThreadCpu() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + 1e-9 * double(ts.tv_nsec);
}

// What a reading of the thread's CPU clock itself adds to an interval (s):
// the median of many empty intervals. The clock is a system call that
// costs more than a microsecond on a virtual machine, as much as the whole
// run of a network of a few nodes, so it is taken off both engines' times.
double ClockCost() {
  static const double cost = [] {
    std::vector<double> empty(2001);
    for (double &d : empty) {
      const double t0 = ThreadCpu();
      d = ThreadCpu() - t0;
    }
    std::sort(empty.begin(), empty.end());
    return empty[empty.size() / 2];
  }();
  return cost;
}

// CPU time since t0 (s), less the clock's own cost.
double CpuSince(double t0) { return std::max(0.0, ThreadCpu() - t0 - ClockCost()); }

// The reference engine's project interface, loaded from RIVELO_EPANET_LIB.
struct TReference {
  using TProject = void *;
  int (*Create)(TProject *) = nullptr;
  int (*Open)(TProject, const char *, const char *, const char *) = nullptr;
  int (*OpenH)(TProject) = nullptr;
  int (*InitH)(TProject, int) = nullptr;
  int (*RunH)(TProject, long *) = nullptr;
  int (*NextH)(TProject, long *) = nullptr;
  int (*Statistic)(TProject, int, double *) = nullptr;
  int (*CloseH)(TProject) = nullptr;
  int (*Close)(TProject) = nullptr;
  int (*Delete)(TProject) = nullptr;
  std::string Path;

  bool Load() {
    const char *path = std::getenv("RIVELO_EPANET_LIB");
    if (!path || !*path) return false;
    void *lib = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!lib) return false;
    Path = path;
    auto get = [lib](auto &f, const char *name) { f = reinterpret_cast<std::remove_reference_t<decltype(f)>>(dlsym(lib, name)); return f != nullptr; };
    return get(Create, "EN_createproject") && get(Open, "EN_open") && get(OpenH, "EN_openH") &&
           get(InitH, "EN_initH") && get(RunH, "EN_runH") && get(NextH, "EN_nextH") &&
           get(Statistic, "EN_getstatistic") && get(CloseH, "EN_closeH") && get(Close, "EN_close") &&
           get(Delete, "EN_deleteproject");
  }
};

const TReference *Reference() {
  static const TReference ref = [] {
    TReference r;
    if (!r.Load()) r.Create = nullptr;
    return r;
  }();
  return ref.Create ? &ref : nullptr;
}

// A batch of copies of one network, each read and initialised beforehand,
// for the warm runs of either engine. Run solves every copy's whole run,
// one after another, between two clock reads, and gives the CPU time per
// run (s; -1 when a run failed) and the trials of one run; the copies are
// then initialised again outside the clock, so the same batch serves every
// round and the cost of reading the network stays out of the measurement.
// Both engines' initialisation keeps the last flows as the next run's first
// guess unless told to set them afresh (10): a round would then start where
// the one before ended, with fewer trials than a run of a network just read.
constexpr int ReinitFlows = 10;

class TOwnBatch {
public:
  bool Prepare(const std::string &text, int size) {
    for (int b = 0; b < size; b++) {
      FEngines.push_back(std::make_unique<TEngine>());
      TEngine &engine = *FEngines.back();
      if (engine.OpenText(text.data(), text.size()) || engine.OpenH() || engine.InitH(0)) return false;
    }
    return true;
  }
  double Run(long &trials) {
    bool ok = true;
    const double t0 = ThreadCpu();
    for (const std::unique_ptr<TEngine> &engine : FEngines) {
      trials = 0;
      int tstep = 0;
      do {
        int t = 0;
        ok = ok && engine->RunH(true, &t) <= 100;
        trials += engine->Iterations;
        engine->NextH(&tstep);
      } while (ok && tstep > 0);
    }
    const double cpu = CpuSince(t0) / double(FEngines.size());
    for (const std::unique_ptr<TEngine> &engine : FEngines) ok = ok && !engine->InitH(ReinitFlows);
    return ok ? cpu : -1.0;
  }

private:
  std::vector<std::unique_ptr<TEngine>> FEngines;
};

class TReferenceBatch {
public:
  explicit TReferenceBatch(const TReference &ref) : FRef(ref) {}
  TReferenceBatch(const TReferenceBatch &) = delete;
  TReferenceBatch &operator=(const TReferenceBatch &) = delete;
  ~TReferenceBatch() {
    for (TReference::TProject p : FProjects) {
      FRef.CloseH(p);
      FRef.Close(p);
      FRef.Delete(p);
    }
  }
  bool Prepare(const std::string &file, int size) {
    for (int b = 0; b < size; b++) {
      TReference::TProject p = nullptr;
      if (FRef.Create(&p)) return false;
      FProjects.push_back(p);
      if (FRef.Open(p, file.c_str(), "/dev/null", "") > 100 || FRef.OpenH(p) || FRef.InitH(p, 0)) return false;
    }
    return true;
  }
  double Run(long &trials) {
    bool ok = true;
    const double t0 = ThreadCpu();
    for (TReference::TProject p : FProjects) {
      trials = 0;
      long tstep = 0;
      do {
        long t = 0;
        ok = ok && FRef.RunH(p, &t) <= 100;
        double iterations = 0.0;
        FRef.Statistic(p, 0, &iterations);  // trials of the time just solved
        trials += long(iterations);
        FRef.NextH(p, &tstep);
      } while (ok && tstep > 0);
    }
    const double cpu = CpuSince(t0) / double(FProjects.size());
    for (TReference::TProject p : FProjects) ok = ok && !FRef.InitH(p, ReinitFlows);
    return ok ? cpu : -1.0;
  }

private:
  const TReference &FRef;
  std::vector<TReference::TProject> FProjects;
};

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n == 0 ? 0.0 : n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

void ReportPair(benchmark::State &state, const std::vector<double> &ours, const std::vector<double> &ref,
                long oursTrials, long refTrials) {
  using C = benchmark::Counter;
  state.counters["ours_ms"] = 1e3 * Median(ours);
  state.counters["ref_ms"] = 1e3 * Median(ref);
  state.counters["ours_min_ms"] = 1e3 * *std::min_element(ours.begin(), ours.end());
  state.counters["ref_min_ms"] = 1e3 * *std::min_element(ref.begin(), ref.end());
  state.counters["ratio"] = C(Median(ours) / Median(ref));
  state.counters["ours_trials"] = double(oursTrials);
  state.counters["ref_trials"] = double(refTrials);
}

// Warm: both engines solve the whole run of a network already read, in
// turn, the order swapped every round. A run of a small network takes a few
// microseconds, near what a reading of the clock costs and below what its
// cost varies by, so each round times a batch of runs per engine: the same
// number for both, chosen so that the faster engine's batch takes about
// half a millisecond (from one run to 128).
int WarmBatchSize(const TReference &ref, const std::string &file, const std::string &text) {
  constexpr double batchTime = 5e-4;
  constexpr int maxBatch = 128;  // the reference holds megabytes per copy
  TOwnBatch ours;
  TReferenceBatch theirs(ref);
  if (!ours.Prepare(text, 1) || !theirs.Prepare(file, 1)) return 0;
  double fastest = 1.0;
  long trials = 0;
  for (int i = 0; i < 5; i++) {
    const double a = ours.Run(trials), b = theirs.Run(trials);
    if (a < 0.0 || b < 0.0) return 0;
    fastest = std::min({fastest, a, b});
    if (fastest >= batchTime) break;  // a long run needs no batch nor more calibration
  }
  return int(std::clamp(std::ceil(batchTime / std::max(fastest, 1e-9)), 1.0, double(maxBatch)));
}

void VsReferenceWarm(benchmark::State &state, const std::string &file) {
  const TReference *ref = Reference();
  std::ifstream in(file, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string text = ss.str();
  const int batch = WarmBatchSize(*ref, file, text);
  TOwnBatch ours;
  TReferenceBatch theirs(*ref);
  if (batch == 0 || !ours.Prepare(text, batch) || !theirs.Prepare(file, batch)) {
    state.SkipWithError("the network does not open");
    return;
  }
  std::vector<double> oursCpu, theirCpu;
  long oursTrials = 0, refTrials = 0;
  bool first = true;
  for (auto _ : state) {
    double a = 0.0, b = 0.0;
    if (first) a = ours.Run(oursTrials);
    b = theirs.Run(refTrials);
    if (!first) a = ours.Run(oursTrials);
    first = !first;
    if (a < 0.0 || b < 0.0) {
      state.SkipWithError("a run failed");
      return;
    }
    oursCpu.push_back(a);
    theirCpu.push_back(b);
  }
  ReportPair(state, oursCpu, theirCpu, oursTrials, refTrials);
  state.counters["batch"] = double(batch);
  state.counters["clock_us"] = 1e6 * ClockCost();
}

// Fresh: a new process per run with either library, in turn; CPU time of
// the child (its user and system time) and its peak memory.
void VsReferenceFresh(benchmark::State &state, const std::string &file) {
  const TReference *ref = Reference();
  std::vector<double> ours, theirs;
  TOnce a, b;
  bool first = true;
  for (auto _ : state) {
    bool ok = true;
    if (first) ok = RunOnce(RIVELO_WATER_ENGINE_PATH, file, a);
    ok = ok && RunOnce(ref->Path, file, b);
    if (!first) ok = ok && RunOnce(RIVELO_WATER_ENGINE_PATH, file, a);
    first = !first;
    if (!ok) {
      state.SkipWithError("a run failed");
      return;
    }
    ours.push_back(a.Cpu);
    theirs.push_back(b.Cpu);
  }
  ReportPair(state, ours, theirs, a.Trials, b.Trials);
  state.counters["ours_peak_KiB"] = double(a.PeakKiB);
  state.counters["ref_peak_KiB"] = double(b.PeakKiB);
}

void RegisterVsReference() {
  if (!Reference()) return;
  struct TNet {
    const char *Name;
    std::string (*File)();
    int WarmRounds, FreshRounds;
  };
  const TNet nets[] = {
      {"LTown", [] { return OraclePath("large/L-TOWN.inp"); }, 9, 21},
      // The small networks of the oracle folder, warm only: a fresh process
      // of theirs is mostly loading the library and reading the text.
      {"Net1", [] { return OraclePath("small/Net1.inp"); }, 101, 0},
      {"Net2", [] { return OraclePath("small/Net2.inp"); }, 101, 0},
      {"Net3", [] { return OraclePath("small/Net3.inp"); }, 101, 0},
      {"Anytown", [] { return OraclePath("small/Anytown.inp"); }, 101, 0},
      {"BWSN1", [] { return OraclePath("small/BWSN_Network_1.inp"); }, 51, 0},
      {"modena", [] { return OraclePath("small/modena.inp"); }, 101, 0},
      {"cheung", [] { return OraclePath("small/cheung.inp"); }, 101, 0},
      {"2Tanks", [] { return OraclePath("small/2Tanks.inp"); }, 101, 0},
      {"2PRVs", [] { return OraclePath("small/2PRVs.inp"); }, 101, 0},
      {"5fcvs", [] { return OraclePath("small/5fcvs.inp"); }, 101, 0},
      {"fcv", [] { return OraclePath("small/fcv.inp"); }, 101, 0},
      {"NET1cv", [] { return OraclePath("small/NET1cv.inp"); }, 101, 0},
      {"ElhayZeroFlow", [] { return OraclePath("small/Elhay-ZeroFlow.inp"); }, 101, 0},
      {"simplenet", [] { return OraclePath("small/simplenet.inp"); }, 101, 0},
      {"CTown", [] { return OraclePath("large/CTOWN.inp"); }, 9, 21},
      {"Exnet3", [] { return OraclePath("large/exnet-3.inp"); }, 21, 41},
      {"StreetGrid50k", [] { return StreetGridFile(); }, 5, 5},
      {"Main2000", [] { return MainFile(); }, 21, 0},
      {"Grid50k", [] { return GridFile(); }, 1, 1}};
  for (const TNet &n : nets) {
    const std::string file = n.File();
    benchmark::RegisterBenchmark((std::string("BM_VsEpanetWarm/") + n.Name).c_str(),
                                 [file](benchmark::State &s) { VsReferenceWarm(s, file); })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(n.WarmRounds);
    if (n.FreshRounds == 0) continue;
    benchmark::RegisterBenchmark((std::string("BM_VsEpanetFresh/") + n.Name).c_str(),
                                 [file](benchmark::State &s) { VsReferenceFresh(s, file); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(n.FreshRounds);
  }
}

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
BENCHMARK(BM_FreshStreetGrid50k)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

int main(int argc, char **argv) {
  RegisterVsReference();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
