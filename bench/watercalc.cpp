// The water run over L-TOWN's week (2,017 records at a five-minute report
// step) with measured values on its pump and its three valves, each device
// holding one year of one-minute records in its cache. Compared with the
// same week stepped through the engine alone (ENrunH2 and ENnextH), the
// difference is the run's own work: array fills, measured values, records.
//
// Counters: us_per_record, and for the run the share of its time outside
// the engine (from the engine-only figure of the same process).

#include "BenchMain.h"
#include "calc/DataManager.h"
#include "calc/WaterCalc.h"
#include "core/AttributeTable.h"
#include "geo/VectorLayer.h"
#include "map/MapModel.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLibrary>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtEndian>

#include <cmath>
#include <memory>

namespace {

constexpr double Day = 45000;     // the run's start
constexpr int YearMinutes = 525600;
const QChar Sep(0x08);

// L-TOWN with its pump and valves renamed to object ids.
QByteArray LTownText() {
  QFile f(QStringLiteral(RIVELO_ORACLE_DATA "/epanet/large/L-TOWN.inp"));
  f.open(QIODevice::ReadOnly);
  QString text = QString::fromLatin1(f.readAll());
  const char *names[][2] = {{"PUMP_1", "9001"}, {"PRV-1", "9002"}, {"PRV-2", "9003"}, {"PRV-3", "9004"}};
  for (auto &n : names)
    text.replace(QRegularExpression(QStringLiteral("(?<=\\s)") + QRegularExpression::escape(n[0]) +
                                    QStringLiteral("(?=\\s)")),
                 QLatin1String(n[1]));
  return text.toLatin1();
}

// A year of one-minute values around Base, from 300 days before the start.
void WriteYear(const QString &Name, double Base, double Swing) {
  QByteArray b(qsizetype(YearMinutes) * 16, Qt::Uninitialized);
  char *p = b.data();
  for (int i = 0; i < YearMinutes; ++i, p += 16) {
    qToLittleEndian(Day - 300 + i / 1440.0, p);
    qToLittleEndian(Base + Swing * std::sin(i * 2 * M_PI / 1440.0), p + 8);
  }
  QFile f(Name);
  f.open(QIODevice::WriteOnly | QIODevice::Truncate);
  f.write(b);
}

struct TFixture {
  QTemporaryDir Dir;
  TAlphaRender Model;
  TDataManager DM;
  VGLayer *Devices = nullptr;

  VGLayer *AddLayer(const char *Name, std::initializer_list<qint64> Ids) {
    auto *l = new VGLayer(QStringLiteral("Model") + Sep + QLatin1String(Name) + QStringLiteral("=x"), -1);
    l->Sem()->SetNextIDPtr(Model.NextIDPtr());
    for (qint64 id : Ids)
      l->Sem()->Add(id);
    Model.Add(l);
    return l;
  }

  TFixture() {
    Model.LoadGroups({QStringLiteral("Model=Модель")});
    AddLayer("Junction", {});
    VGLayer *pumps = AddLayer("Pump", {9001});
    VGLayer *valves = AddLayer("Valve", {9002, 9003, 9004});
    Devices = AddLayer("Device", {});
    TMemTable &t = *Devices->Sem();
    for (const char *c : {"TableName", "TimeFld", "ValFld", "Filter", "DTFormat", "UDL", "Mult", "Delta", "LimitMin",
                          "LimitMax", "DeltaDev", "Time", "DevValue", "Ref", "Field"})
      t.AddCol(QLatin1String(c));
    // A data link to an SQLite file: the caches below stand for what the
    // polling gathered.
    QFile(Dir.filePath("m.sqlite")).open(QIODevice::WriteOnly);
    QFile udl(Dir.filePath("m.udl"));
    udl.open(QIODevice::WriteOnly);
    const QString init = QStringLiteral("[oledb]\r\nProvider=SQLite3;Data Source=m.sqlite\r\n");
    udl.write("\xFF\xFE", 2);
    udl.write(reinterpret_cast<const char *>(init.utf16()), init.size() * 2);
    udl.close();
    struct TDev {
      qint64 ID;
      VGLayer *Layer;
      qint64 Obj;
      const char *Field;
      double Base, Swing;
    };
    const TDev devs[] = {{1, pumps, 9001, "StabPress", 45, 2},
                         {2, valves, 9002, "Setting", 40, 1},
                         {3, valves, 9003, "Setting", 50, 1},
                         {4, valves, 9004, "Setting", 35, 1}};
    const QString mask = Dir.filePath(QStringLiteral("p"));
    for (const TDev &d : devs) {
      t.Add(d.ID);
      t.Put(t.ColID("UDL"), d.ID, QStringLiteral("m.udl"), -1);
      t.Put(t.ColID("Ref"), d.ID, TAlphaRender::EncodeObj(d.Layer, d.Obj), -1);
      t.Put(t.ColID("Field"), d.ID, QLatin1String(d.Field), -1);
      WriteYear(mask + ".SCADA" + QString::number(d.ID), d.Base, d.Swing);
    }
    DM.ProjectDir = Dir.path();
    DM.Init(&t, mask);
  }
};

double EngineNsPerStep = 0; // of the engine-only benchmark, for the share

void BM_WaterRunLTownWeek(benchmark::State &State) {
  static TFixture fx;
  const QByteArray text = LTownText();
  qint64 records = 0, ns = 0;
  for (auto _ : State) {
    State.PauseTiming();
    TWaterCalc run(Day, QStringLiteral(RIVELO_WATER_ENGINE_PATH));
    run.Engine->OpenM(text);
    run.Engine->OpenH();
    run.Init(&fx.DM, &fx.Model);
    if (run.LinkDev.size() != 4) {
      State.SkipWithError("devices not bound");
      return;
    }
    auto file = std::make_unique<QFile>(fx.Dir.filePath("run.ResWater"));
    file->open(QIODevice::ReadWrite | QIODevice::Truncate);
    run.FileStream = std::move(file);
    State.ResumeTiming();
    QElapsedTimer t;
    t.start();
    run.start();
    run.wait();
    ns += t.nsecsElapsed();
    const qint64 n = run.FileStream->size() / run.Engine->RecordSize();
    if (n != 2017) {
      State.SkipWithError("the week did not run through");
      return;
    }
    records += n;
  }
  State.counters["us_per_record"] = double(ns) / 1000.0 / double(records);
  if (EngineNsPerStep > 0)
    State.counters["share_outside_engine"] = 1.0 - EngineNsPerStep * 2017.0 / (double(ns) / double(State.iterations()));
}

// The same week through the engine alone: no array fills, no records.
void BM_EngineOnlyLTownWeek(benchmark::State &State) {
  const QByteArray text = LTownText();
  TEpaEngine16 e(true, QStringLiteral(RIVELO_WATER_ENGINE_PATH));
  QLibrary lib(e.TmpFName);
  // The binding's own copy, already loaded: the same handle. It is left
  // loaded here; the binding unloads it.
  lib.load();
  auto runH2 = reinterpret_cast<int (*)(int *)>(lib.resolve("ENrunH2"));
  auto nextH = reinterpret_cast<int (*)(int *)>(lib.resolve("ENnextH"));
  qint64 steps = 0, ns = 0;
  for (auto _ : State) {
    e.OpenM(text);
    e.OpenH();
    e.InitH(0);
    e.SetPumpPress(e.PipeCnt(), 45);
    for (int v = 0; v < e.ValvCnt(); ++v)
      e.SetLinkValue(e.PipeCnt() + e.PumpCnt() + v, 12, 40);
    QElapsedTimer t;
    t.start();
    int tstep = 0, now = 0;
    do {
      e.demands();
      e.controls();
      runH2(&now);
      nextH(&tstep);
      ++steps;
    } while (tstep > 0);
    ns += t.nsecsElapsed();
    e.CloseH();
    e.Close();
  }
  EngineNsPerStep = double(ns) / double(steps);
  State.counters["us_per_step"] = EngineNsPerStep / 1000.0;
}

} // namespace

BENCHMARK(BM_EngineOnlyLTownWeek)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WaterRunLTownWeek)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char **argv) { return RunBenchmarks<QCoreApplication>(argc, argv); }
