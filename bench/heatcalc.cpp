// The heat run over a generated branched network: one station pumping into
// a tree of 2,000 consumer junctions (every junction a consumer, half of them
// regulated by a curve, a fifth with hot water on a pattern), a day in hour
// steps. The run's own work per report step (regulation and thermal step,
// the record included) is timed next to the engine's hydraulic solve of the
// same step (demands, controls, solve, next step).
//
// Counters, per report step, in CPU time of the run's thread: regulation_us,
// thermal_us, hydraulic_us, and own_share = (regulation + thermal) / hydraulic.

#include "BenchMain.h"
#include "HeatBranchedNetwork.h"
#include "calc/HeatCalc.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <ctime>

namespace {

using HeatBranched::THeatBranchedNetwork;

// CPU time of this thread: the machine may be shared, and waiting for
// another process is no cost of either side.
class TCpuClock {
public:
  void start() { FStart = Now(); }
  qint64 nsecsElapsed() const { return Now() - FStart; }

private:
  static qint64 Now() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
  }
  qint64 FStart = 0;
};

void BM_HeatRunBranchedDay(benchmark::State &State) {
  static THeatBranchedNetwork net;
  QTemporaryDir dir;
  qint64 reportSteps = 0, regNs = 0, thermalNs = 0, hydNs = 0;
  for (auto _ : State) {
    State.PauseTiming();
    THeatCalc run(net.Model, 0, QStringLiteral(RIVELO_WATER_ENGINE_PATH));
    TEpaEngine16 &e = *run.Engine;
    if (e.OpenM(net.Text) != 0 || e.OpenH() != 0) {
      State.SkipWithError("the generated network does not open");
      return;
    }
    run.HotInit(nullptr, 0);
    e.InitH(0);
    e.SetHtime(e.Tstart());
    QFile stream(dir.filePath(QStringLiteral("run.ResHeat")));
    stream.open(QIODevice::WriteOnly | QIODevice::Truncate);
    State.ResumeTiming();
    // The thread body's order, timed piece by piece.
    const int H = e.Hstep(), R = e.Rstep();
    int time = 0, tstep = 0, code = 0;
    TCpuClock t;
    do {
      t.start();
      run.UpdateActiveDev(time);
      run.RegulationStep(H, time);
      run.ApplyScheduledActions(time);
      regNs += t.nsecsElapsed();
      t.start();
      e.demands();
      e.controls();
      code = e.RunH(false);
      tstep = 0;
      if (code <= 100)
        code = e.NextH(tstep);
      hydNs += t.nsecsElapsed();
      if (time % R == 0) {
        t.start();
        run.ThermalStep(stream, time, tstep != 0 ? tstep : 1);
        thermalNs += t.nsecsElapsed();
        ++reportSteps;
      }
      time += tstep;
    } while (tstep != 0 && code <= 100);
    stream.flush();
    if (time != 86400 || stream.size() != 25 * run.RecordSize()) {
      State.SkipWithError("the day did not run through");
      return;
    }
  }
  const double n = double(reportSteps);
  State.counters["regulation_us"] = double(regNs) / 1000.0 / n;
  State.counters["thermal_us"] = double(thermalNs) / 1000.0 / n;
  State.counters["hydraulic_us"] = double(hydNs) / 1000.0 / n;
  State.counters["own_share"] = double(regNs + thermalNs) / double(hydNs);
}

} // namespace

BENCHMARK(BM_HeatRunBranchedDay)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char **argv) { return RunBenchmarks<QCoreApplication>(argc, argv); }
