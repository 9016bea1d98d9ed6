// The update check that delays every start with AutoUpdateCheck set: a
// program folder of 100 current files against the loopback HTTPS server,
// with the listing's signature verified and every size and time compared.
// Goal: well under 0.5 s per check.

#include "BenchMain.h"
#include "../tests/app/UpdateKit.h"

#include "app/ProgramUpdate.h"
#include "core/SettingsStore.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

constexpr int FileCount = 100;
constexpr int FileBytes = 64 * 1024; // bytes each

void BM_StartCheckOfCurrentFolder(benchmark::State &State) {
  TUpdateServerKit kit;
  QTemporaryDir folder;
  if (!kit.Ok() || !folder.isValid()) {
    State.SkipWithError(qPrintable(kit.Error()));
    return;
  }
  QStringList lines, description;
  for (int i = 0; i < FileCount; ++i) {
    const QString name = QStringLiteral("module%1.so").arg(i);
    const QByteArray body(FileBytes, char('a' + i % 26));
    kit.Put(name, body);
    QFile f(folder.filePath(name));
    if (!f.open(QIODevice::WriteOnly) || f.write(body) != body.size()) {
      State.SkipWithError("cannot write the program folder");
      return;
    }
    // Listed well before the local copy was written: current.
    lines.append(TUpdateServerKit::Line(name, body, QStringLiteral("20000101000000")));
    description.append(name + QLatin1Char('=') + QString::number(body.size()));
  }
  kit.Publish(lines, description);
  ProgramSettings->SetValue(QStringLiteral("UpdateServer"), kit.Server());
  TProgramUpdate update(kit.PublicKey(), kit.Authorities());
  update.ProgramDir = folder.path();
  for (auto _ : State) {
    const int r = update.Run(UpdateDescPath, nullptr);
    if (r != 0) {
      State.SkipWithError("the current folder was not found current");
      return;
    }
  }
}
BENCHMARK(BM_StartCheckOfCurrentFolder)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) { return RunBenchmarks<QCoreApplication>(argc, argv); }
