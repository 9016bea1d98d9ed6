// Program start: the built program run to its first drawn map and quit (the
// start hook RIVELO_SCREENSHOT), bare and with the project benchmark's model
// (100,000 junctions and 100,000 tied pipes, both layers shown) on the
// command line. Each iteration is a fresh process on the offscreen platform,
// timed from launch to exit.
#include "BenchMain.h"
#include "BenchProject.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

QString ProjectPath() { return QDir::tempPath() + QStringLiteral("/rivelo_bench_startup.darOdizo"); }

// The model with a layer settings block that shows junctions and pipes.
void MakeProject() {
  static bool made = false;
  if (made)
    return;
  made = true;
  using namespace BenchProject;
  const QString settings = QStringLiteral("Settings") + Sep + QStringLiteral("LayerSettings=Настройки слоев") + Item +
                           QStringLiteral("Type=VGLayer") + Item + QStringLiteral("NoGeom\tLayerName=Слой") + Item +
                           QStringLiteral("Type=C\tSettingsText=Настройки") + Item + QStringLiteral("Type=C");
  WriteProject(ProjectPath(), {QString(), settings,
                               QStringLiteral("900001\tModel") + Sep + QStringLiteral("Junction\tVisible=-1"),
                               QStringLiteral("900002\tModel") + Sep + QStringLiteral("Pipe\tVisible=-1")});
}

void Run(benchmark::State &State, const QStringList &Args) {
  QTemporaryDir home;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path());
  env.insert(QStringLiteral("TEMP"), home.filePath(QStringLiteral("tmp")));
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  env.insert(QStringLiteral("RIVELO_SCREENSHOT"), home.filePath(QStringLiteral("shot.png")));
  for (auto _ : State) {
    QProcess p;
    p.setProcessEnvironment(env);
    QElapsedTimer t;
    t.start();
    p.start(QStringLiteral(RIVELO_PROGRAM), Args);
    if (!p.waitForFinished(120000) || p.exitCode() != 0) {
      State.SkipWithError("the program did not start and quit");
      return;
    }
    State.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
  }
}

void BareStart(benchmark::State &State) { Run(State, {}); }

void StartToDrawnMap(benchmark::State &State) {
  MakeProject();
  Run(State, {ProjectPath()});
}

} // namespace

BENCHMARK(BareStart)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(StartToDrawnMap)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char **argv) { return RunBenchmarks<QCoreApplication>(argc, argv); }
