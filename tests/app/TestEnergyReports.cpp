// The energy report over results written by hand: water pumps running,
// stopped and running every other hour, with a price and a tariff; sewage
// pumps started and stopped, and one that never runs.

#include "../map/MapEditKit.h"
#include "RecordsKit.h"
#include "ReportTabsKit.h"

#include "app/CalcGetters.h"
#include "app/EnergyReports.h"
#include "core/Errors.h"
#include "core/SettingsStore.h"
#include "core/Progress.h"
#include "map/MapContext.h"

#include <QTemporaryDir>

using namespace MapTest;
using ReportTest::TRecordedTabs;

namespace {

const QString Usage = QString::fromUtf8("Pump=Насос\tUs\u0430ge=Использование %\x1A" "F\t");

// The table of the energy report's tab; empty when none was shown.
QStringList Table(const TRecordedTabs &Tabs) {
  const ReportTest::TShownTab *t = Tabs.Find(QStringLiteral("Отчет по энергии"));
  return t ? t->Lines : QStringList();
}

// The energy report over a model's map, with results of its own; the time
// slider stands at Slider.
struct TEnergyRun {
  TEnergyRun(TMapContext &C, int Slider) : E(C, Ctx, R, G, Tabs.Tabs) {
    R.Render = &C.Render;
    E.Hooks.TimeBarPosition = [Slider] { return Slider; };
  }
  QTemporaryDir Dir;
  TMainContext Ctx;
  TResultsFiles R{Ctx};
  TCalcGetters G{R, *ProgramSettings};
  TRecordedTabs Tabs;
  TEnergyReports E;
};

class WaterEnergy : public MapEditFixture {
protected:
  void SetUp() override {
    MapEditFixture::SetUp();
    ProgramSettings->Clear();
  }
  void TearDown() override {
    ProgramSettings->Clear();
    MapEditFixture::TearDown();
  }
  qint64 Pump(const char *Name) {
    const double y = 10.0 * double(Pumps.size());
    const qint64 p = Link(C.PumpLayer, C.JuncLayer, Node(C.JuncLayer, 0, y), C.JuncLayer, Node(C.JuncLayer, 10, y));
    Put(C.PumpLayer, p, "Name", QLatin1String(Name));
    Pumps.push_back(p);
    return p;
  }
  void Option(const char *Col, const QString &Value) {
    TMemTable &t = *C.SettLayer->Sem();
    int c = t.ColID(QLatin1String(Col));
    if (c <= 0)
      c = t.AddCol(QLatin1String(Col));
    ASSERT_TRUE(t.Put(c, t.GetKey(0), Value, 0));
  }
  // 24 hourly records: the first pump always at 1 kW, 75 %, flow 10; the
  // second stopped; the third at 2 kW, 50 %, flow 4 in the odd hours.
  void Run(int Steps = 24) {
    RecordsTest::WriteRun(Report.R, Report.Ctx, Report.Dir.filePath(QStringLiteral("p.ResWater")), false, Steps, 3600,
                          [](int, qint64, int) { return 0.0f; }, [this](int S, qint64 ID, int F) {
                            const auto k = std::find(Pumps.begin(), Pumps.end(), ID) - Pumps.begin();
                            const bool on = k == 0 || (k == 2 && S % 2 == 1);
                            const float power = k == 0 ? 1 : k == 2 ? 2 : 5, effic = k == 0 ? 75 : 50,
                                        flow = k == 0 ? 10 : 4;
                            switch (F) {
                            case 0: return on ? flow : 0.0f;
                            case 1: return on ? 3.0f : 2.0f; // open or closed
                            case 3: return power;
                            case 4: return effic;
                            default: return 0.0f;
                            }
                          });
  }
  QString Row(qint64 Pump, const char *Cells) const {
    return QString::fromUtf8(Cells) + QLatin1Char('\t') + TAlphaRender::EncodeObj(C.PumpLayer, Pump);
  }
  const QString Header = Usage + QString::fromUtf8("AVGKW=Ср.KW\x1A" "F\tMAXKW=Макс.\u041AW\x1A" "F\tAVGEf=Ср.КПД\x1A"
                                                   "F\tKWh/m3=KWh/m3\x1A" "F\tFee=Цена\x1A" "F\t$RefObj");

  std::vector<qint64> Pumps;
  TEnergyRun Report{C, 5};
};

TEST_F(WaterEnergy, PumpsRunningStoppedAndPriced) {
  const qint64 a = Pump("A"), b = Pump("B"), c = Pump("C");
  EXPECT_THROW(Report.E.EnergyReportActionExecute(), ERvError); // no calculation
  Run();
  Report.Ctx.TimePosition = 17;
  Option("Global Price", QStringLiteral("2"));
  Report.E.EnergyReportActionExecute();
  // kWh times the price: 24 h at 1 kW, 12 h at 2 kW, each at 2; the
  // efficiency of the hours a pump runs.
  EXPECT_EQ(Table(Report.Tabs), QStringList({Header, Row(a, "A\t100.0\t1.0\t1.0\t75.0\t0.100\t48.0"),
                                      Row(b, "B\t0.0\t0.0\t0.0\t0.0\t0\t0.0"), Row(c, "C\t50.0\t1.0\t2.0\t50.0\t0.500\t48.0")}));
  EXPECT_EQ(Report.Ctx.TimePosition, 5) << "the slider's record again";

  // A tariff of 1 for the first twelve hours and 3 after.
  TMemTable &pat = *M.GetLayer(Full("Table", "CPattern"))->Sem();
  const qint64 tariff = pat.NextID();
  pat.Add(tariff);
  ASSERT_TRUE(pat.Put(pat.ColID(QStringLiteral("Data")), tariff, QStringLiteral("1\r\n3"), 0));
  Option("Energy", QString::number(tariff));
  Option("Pattern Timestep", QStringLiteral("43200"));
  Option("Pattern Start", QStringLiteral("0"));
  Report.E.EnergyReportActionExecute();
  EXPECT_EQ(Table(Report.Tabs)[1].section('\t', 6, 6), QStringLiteral("96.0"));
  EXPECT_EQ(Table(Report.Tabs)[3].section('\t', 6, 6), QStringLiteral("96.0"));

  // Without a price nothing costs.
  Option("Global Price", QString());
  Report.E.EnergyReportActionExecute();
  for (int i = 1; i <= 3; ++i)
    EXPECT_EQ(Table(Report.Tabs)[i].section('\t', 6, 6), QStringLiteral("0.0")) << i;
  // An option that names no row by an integer stops the report.
  Option("Energy", QStringLiteral("первый"));
  EXPECT_THROW(Report.E.EnergyReportActionExecute(), ERvError);
}

// The engine stops a pump that cannot give its head (status 0) or that a full
// or empty tank shuts (status 1) as well as a closed one (2); none of them
// runs, and each gives power and efficiency 0 as the engine writes them.
TEST_F(WaterEnergy, APumpStoppedByTheEngineDoesNotRun) {
  const qint64 a = Pump("A");
  const float status[] = {3, 0, 1, 3, 2, 4, 5, 0}; // open, active and beyond its flow run
  RecordsTest::WriteRun(Report.R, Report.Ctx, Report.Dir.filePath(QStringLiteral("p.ResWater")), false, 8, 3600,
                        [](int, qint64, int) { return 0.0f; }, [&status](int S, qint64, int F) {
                          const bool on = status[S] > 2;
                          switch (F) {
                          case 0: return on ? 10.0f : 0.0f;
                          case 1: return status[S];
                          case 3: return on ? 2.0f : 0.0f;
                          case 4: return on ? 80.0f : 0.0f;
                          default: return 0.0f;
                          }
                        });
  Report.E.EnergyReportActionExecute();
  // 4 of 8 hours at 2 kW and 80 %.
  EXPECT_EQ(Table(Report.Tabs), QStringList({Header, Row(a, "A\t50.0\t1.0\t2.0\t80.0\t0.200\t0.0")}));
}

TEST_F(WaterEnergy, WithoutPumpsTheHeaderAlone) {
  Node(C.JuncLayer, 0, 0);
  Run(3);
  Report.E.EnergyReportActionExecute();
  EXPECT_EQ(Table(Report.Tabs), QStringList{Header});
  // A heat model has no such report.
  Report.Tabs.Shown.clear();
  M.ModelType = QStringLiteral("Heat");
  Report.E.EnergyReportActionExecute();
  EXPECT_TRUE(Report.Tabs.Shown.empty());
}

class SewageEnergy : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(Load(M, TemplateLines("Empty.vavIruzoz")), QString());
    C.FillRefs();
    ASSERT_NE(C.PumpLayer, nullptr);
    ASSERT_EQ(M.ModelType, QStringLiteral("Sewage"));
  }
  // A pump from a well at 1000 to an outfall at 0.
  qint64 Pump(const char *Name) {
    const double y = 10.0 * double(Pumps.size());
    const qint64 w = AddPoint(C.JuncLayer, 0, y), o = AddPoint(C.OutfLayer, 10, y);
    C.JuncLayer->Sem()->Put(C.JuncLayer->Sem()->ColID(QStringLiteral("Elevation")), w, QStringLiteral("1000"), 0);
    C.OutfLayer->Sem()->Put(C.OutfLayer->Sem()->ColID(QStringLiteral("Elevation")), o, QStringLiteral("0"), 0);
    const qint64 p = AddLine(C.PumpLayer, {{0, y}, {10, y}});
    C.PumpLayer->SetMaster(p, true, C.JuncLayer, w);
    C.PumpLayer->SetMaster(p, false, C.OutfLayer, o);
    C.PumpLayer->Sem()->Put(C.PumpLayer->Sem()->ColID(QStringLiteral("Name")), p, QLatin1String(Name), 0);
    Pumps.push_back(p);
    Wells.push_back(w);
    return p;
  }
  // Flows of the first pump, one record every Step seconds: 0, 1, 1, 0, 2;
  // the second never runs. The wells stand 8 deep.
  void Run(qint32 Step = 3600) {
    const float flows[] = {0, 1, 1, 0, 2};
    RecordsTest::WriteRun(Report.R, Report.Ctx, Report.Dir.filePath(QStringLiteral("p.ResSewage")), true, 5, Step,
                          [this](int, qint64 ID, int F) {
                            return F == 0 && std::find(Wells.begin(), Wells.end(), ID) != Wells.end() ? 8.0f : 0.0f;
                          },
                          [this, flows](int S, qint64 ID, int F) { return F == 0 && ID == Pumps[0] ? flows[S] : 0.0f; });
  }

  TAlphaRender M;
  TMapContext C{M};
  std::vector<qint64> Pumps, Wells;
  TEnergyRun Report{C, 1};
};

TEST_F(SewageEnergy, StartUpsFlowsVolumeAndPower) {
  const qint64 a = Pump("S1"), b = Pump("S2");
  Run();
  // 1008 m of head: 1008 x 4 / 8.814 x 0.7457 / 1864.28 over the running hours.
  Report.E.EnergyReportActionExecute();
  EXPECT_EQ(Table(Report.Tabs),
            QStringList({Usage + QString::fromUtf8("StartUps=Запусков\x1A" "N\tMinFlow=Мин.поток\x1A" "F\tAvgFlow=Ср.поток\x1A"
                                                   "F\tMaxFlow=Макс.поток\x1A" "F\tVol=Объем\x1A" "F\tPower=КВт*час\x1A"
                                                   "F\t$RefObj"),
                         "S1\t60.00\t2\t1.000\t1.333\t2.000\t4.000\t0.183\t" + TAlphaRender::EncodeObj(C.PumpLayer, a),
                         "S2\t0.00\t0\t0.000\t0.000\t0.000\t0.000\t0.000\t" + TAlphaRender::EncodeObj(C.PumpLayer, b)}));
  EXPECT_EQ(Report.Ctx.TimePosition, 1);
  EXPECT_EQ(Report.E.SewageLinkPower(a, 0.5), Report.E.SewageLinkPower(a, 1) / 2);
  C.PumpLayer->RemoveMaster(a, false);
  EXPECT_EQ(Report.E.SewageLinkPower(a, 1), 0.0);
}

// The energy is the power times the time of each running record, as the
// volume is the flow times it: records a quarter of an hour apart give a
// quarter of what hourly ones give.
TEST_F(SewageEnergy, VolumeAndEnergyFollowTheRecordsLength) {
  Pump("S1");
  const struct {
    qint32 Step;
    const char *Volume, *Energy;
  } cases[] = {{3600, "4.000", "0.183"}, {900, "1.000", "0.046"}, {300, "0.333", "0.015"}};
  for (const auto &c : cases) {
    Run(c.Step);
    Report.Tabs.Shown.clear();
    Report.E.EnergyReportActionExecute();
    const QString row = Table(Report.Tabs).value(1);
    EXPECT_EQ(row.section(QLatin1Char('\t'), 6, 7).toStdString(), std::string(c.Volume) + '\t' + c.Energy) << c.Step;
  }
}

TEST_F(SewageEnergy, CancelShowsNothingAndLeavesTheSlidersRecord) {
  Pump("S1");
  Run();
  ReportTest::TRecordedProgress progress;
  progress.Cancel = [](const QString &, int Percent) { return Percent >= 40; };
  SetProgress(&progress);
  Report.Ctx.TimePosition = 3;
  Report.E.EnergyReportActionExecute();
  SetProgress(nullptr);
  EXPECT_TRUE(Report.Tabs.Shown.empty());
  EXPECT_EQ(Report.Ctx.TimePosition, 1);
  EXPECT_TRUE(progress.Hidden);
  EXPECT_EQ(progress.Operation, QStringLiteral("Построение отчета"));
}

} // namespace
