// The zone balance reports: 24 hours against the prediction, the share paid
// of a day, and the losses of the last calculation (Net2 through the water
// engine).

#include "../calc/DeviceTestKit.h"
#include "../map/MapEditKit.h"
#include "CalcRoadKit.h"
#include "OracleReference.h"
#include "ReportTabsKit.h"

#include "app/MainContext.h"
#include "app/SupplyZones.h"
#include "app/ZoneReports.h"
#include "core/Errors.h"
#include "core/NetworkGraph.h"
#include "core/SettingsStore.h"
#include "map/MapContext.h"

#include <QTemporaryDir>

#include <cmath>
#include <set>

using namespace MapTest;
using ReportTest::TRecordedTabs;

namespace {

constexpr double Day = 45000; // 15.03.2023

class ZoneReports : public MapEditFixture {
protected:
  void SetUp() override {
    MapEditFixture::SetUp();
    ProgramSettings->Clear();
    Ctx.DataManager = std::make_unique<TDataManager>();
    R.Hooks.CalendarFirstDay = [this] { return Calendar; };
    R.Hooks.Log = [this](const QString &T, TObject *) { Log << T; };
  }
  void TearDown() override {
    Ctx.DataManager.reset();
    ProgramSettings->Clear();
    MapEditFixture::TearDown();
  }
  // Junctions n0 .. n(Count-1) on row Y, pipes between them, a meter on the first.
  qint64 Metered(int Count, double Y, std::vector<qint64> &Nodes) {
    Nodes.clear();
    for (int i = 0; i < Count; ++i)
      Nodes.push_back(Node(C.JuncLayer, 10.0 * i, Y));
    std::vector<qint64> pipes;
    for (int i = 0; i + 1 < Count; ++i)
      pipes.push_back(Pipe(Nodes[size_t(i)], Nodes[size_t(i + 1)]));
    const qint64 d = Node(C.DevLayer, 0, Y - 5);
    Put(C.DevLayer, d, "Ref", TAlphaRender::EncodeObj(C.PipeLayer, pipes[0]));
    Put(C.DevLayer, d, "Field", QStringLiteral("ResFlow"));
    return d;
  }
  void Measure(qint64 Device, const std::map<double, double> &Values) {
    QString t, v;
    for (const auto &[m, x] : Values) {
      t += QString::number(m, 'f', 8) + QStringLiteral("\r\n");
      v += QString::number(x) + QStringLiteral("\r\n");
    }
    CalcTest::AddDevice(Devices, Device, {{"Time", t}, {"DevValue", v}});
  }
  void StartData() { ASSERT_EQ(Ctx.DataManager->Init(&Devices, Dir.filePath(QStringLiteral("p"))), QString()); }

  QTemporaryDir Dir;
  TMemTable Devices;
  TMainContext Ctx;
  TResultsFiles Results{Ctx};
  TRecordedTabs Tabs;
  TSupplyZones Z{C, Ctx, Tabs.Tabs};
  TZoneReports R{C, Ctx, Results, Tabs.Tabs, Z};
  double Calendar = Day + 0.5;
  QStringList Log;
};

TEST_F(ZoneReports, TwentyFourHoursAgainstThePrediction) {
  CalcTest::AddDeviceColumns(Devices);
  std::vector<qint64> n;
  const qint64 m1 = Metered(3, 0, n), m2 = Metered(3, 100, n), m3 = Metered(3, 200, n);
  (void)m2; // unknown to the measured data
  // Steps every 6 hours; at each, m1 measured v - 1 and v + 1 within the
  // last hour (the past days 9 and 11), m3 today only.
  ProgramSettings->SetInt(QStringLiteral("seAnalTimestep"), 360);
  ProgramSettings->SetInt(QStringLiteral("seHistFrame"), 1);
  ProgramSettings->SetInt(QStringLiteral("seHistDays"), 2);
  const double v[] = {10, 20, 30, 5, 6}, min = 1.0 / 1440;
  std::map<double, double> first, third;
  for (int j = 2; j >= 0; --j)
    for (int k = 0; k < 5; ++k) {
      const double t = Day + k * 0.25 - j;
      first[t - 20 * min] = j ? 9 : v[k] - 1;
      first[t - 5 * min] = j ? 11 : v[k] + 1;
      if (j == 0)
        third[t - 5 * min] = 3;
    }
  first[Day + 1.5] = 1; // the latest value lies on another day
  Measure(m1, first);
  Measure(m3, third);
  StartData();

  R.ZonesLast24ActionExecute();
  const auto *table = Tabs.Find(QStringLiteral("Анализ зон"));
  ASSERT_NE(table, nullptr);
  ASSERT_EQ(table->Lines.size(), 6);
  EXPECT_EQ(table->Lines[0], QStringLiteral("Дата время\tdV зона 0\tДостоверность 0\tШаблон 0\tdV зона 1\tДостоверность 1"
                                            "\tШаблон 1\tdV зона 2\tДостоверность 2\tШаблон 2"));
  EXPECT_EQ(table->Lines[1], QStringLiteral("15.03.2023 00:00\t0.00\t0.00\t1\tVAL?\tVAL?\tVAL?\tXXX\tXXX\tXXX"));
  EXPECT_EQ(table->Lines[5], QStringLiteral("16.03.2023 00:00\t0.00\t0.00\t1\tVAL?\tVAL?\tVAL?\tXXX\tXXX\tXXX"));
  // A value at or above the band marks the next higher ones; a lower one clears it.
  const auto *chart = Tabs.Find(QStringLiteral("Зона 1"));
  ASSERT_NE(chart, nullptr);
  EXPECT_EQ(chart->Params, QStringList{QStringLiteral("Series[1].Pointer.Visible=false")});
  QStringList values;
  for (int i = 1; i < chart->Lines.size(); i += 2)
    values << chart->Lines[i].section(QLatin1Char('\t'), 2);
  EXPECT_EQ(values, QStringList({"11", "21\r255", "31\r255", "6", "7\r255"}));
  EXPECT_EQ(chart->Lines[3], QString::number(Day + 0.25, 'g', 15) + QStringLiteral("\t21\t21\r255"));
  EXPECT_EQ(Tabs.Captions(), QStringList({"Анализ зон", "Зона 1", "Зона 2", "Зона 3"}));
}

TEST_F(ZoneReports, TheSharePaidOfADay) {
  CalcTest::AddDeviceColumns(Devices);
  std::vector<qint64> a, b;
  const qint64 m1 = Metered(3, 0, a), m2 = Metered(2, 100, b);
  // Patterns: p1 billed, p0 not.
  TMemTable &pat = *C.DPatLayer->Sem();
  pat.AddCol(QStringLiteral("Legal"));
  const qint64 p1 = pat.NextID(), p0 = pat.NextID();
  pat.Add(p1);
  pat.Add(p0);
  pat.Put(pat.ColID("Legal"), p1, QStringLiteral("1"), 0);
  pat.Put(pat.ColID("Legal"), p0, QStringLiteral("0"), 0);
  Put(C.JuncLayer, a[1], "Demand", QStringLiteral("2\r\n3"));
  Put(C.JuncLayer, a[1], "Pattern", QString::number(p1) + QStringLiteral("\r\n") + QString::number(p0));
  Put(C.JuncLayer, a[2], "Demand", QStringLiteral("4\r\n5")); // the second line has no pattern: not billed
  Put(C.JuncLayer, a[2], "Pattern", QString::number(p1));
  Put(C.SettLayer, C.SettLayer->Sem()->GetKey(0), "Demand Multiplier", QStringLiteral("1.5"));
  Measure(m1, {{Day - 0.5, 18}, {Day + 3, 1}});
  Measure(m2, {{Day - 0.5, 0}});
  StartData();

  R.Waterloss24hActionExecute();
  const auto *t = Tabs.Find(QStringLiteral("Анализ 15.03.2023"));
  ASSERT_NE(t, nullptr);
  // (2 + 4) x 1.5 of 18; nothing billed of a supply of 0.
  EXPECT_EQ(t->Lines, QStringList({"Зона №\tПодача м3/час\tОплачено %", "1\t18.00\t50", "2\t0.00\t"}));

  Calendar = Day + 3;
  R.Waterloss24hActionExecute();
  ASSERT_NE(Tabs.Find(QStringLiteral("Анализ за 24 часа")), nullptr);

  Ctx.DataManager = std::make_unique<TDataManager>();
  EXPECT_THROW(R.Waterloss24hActionExecute(), ERvError);
}

TEST_F(ZoneReports, APipeWithAShutEndValveCarriesNoFlow) {
  // Shut-off valve states of the water template: Open 1, Close 2.
  const struct {
    const char *SValve, *FValve;
    bool Carries;
  } cases[] = {{"", "", true}, {"1", "1", true}, {"2", "1", false}, {"1", "2", false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.SValve) + "/" + c.FValve);
    const qint64 a = Node(C.JuncLayer, 0, 0), b = Node(C.JuncLayer, 10, 0), p = Pipe(a, b);
    Put(C.PipeLayer, p, "SValve", QString::fromLatin1(c.SValve));
    Put(C.PipeLayer, p, "FValve", QString::fromLatin1(c.FValve));
    const auto g = R.BuildFlowGraph(TIntList());
    const qint64 j = qint64(C.JuncLayer->Handle());
    EXPECT_EQ(!std::isnan(g->FindRel(j, a, j, b)), c.Carries);
  }
}

TEST_F(ZoneReports, MissingLayersAndColumnsStopTheReports) {
  try {
    R.ZonesLast24ActionExecute();
    FAIL() << "no device rows";
  } catch (const ERvError &e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Пустой список датчиков потока"));
  }
  EXPECT_THROW(R.WaterLossPerZoneActionExecute(), ERvError); // no calculation
  // Without a state column the flow graph cannot tell the direction.
  C.ValvLayer->Sem()->DelCol(C.ValvLayer->Sem()->ColID(QStringLiteral("Status")));
  try {
    R.BuildFlowGraph(TIntList());
    FAIL() << "no state column";
  } catch (const ERvError &e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Не найдено поле состояния в слое ") + C.ValvLayer->Caption);
  }
}

} // namespace

namespace CalcRoadTest {

// The loss report on Net2's run: the total supplied is the mean of the summed
// junction demands over the report times, in cubic metres an hour as the
// table says (Net2 counts in gallons a minute: 1 GPM is 0.2271 m3/h).
TEST_F(CalcRoad, LossesOfNet2SupplyTheMeanOfTheJunctionDemands) {
  ImportNet("Net2");
  K.RunOfflineActionExecute();
  WaitForEnd();
  ASSERT_EQ(C.RunDataCount, 56);
  TMapContext map(M);
  map.FillRefs();
  // Half the junctions in a zone; demands billed through the first pattern.
  TMemTable &zones = *map.DemZone->Sem();
  zones.Add(1);
  zones.Put(zones.ColID(QStringLiteral("Name")), 1, QStringLiteral("Север"), 0);
  TMemTable &junc = *map.JuncLayer->Sem();
  for (int i = 0; i < junc.Count(); i += 2)
    junc.Put(junc.ColID(QStringLiteral("DemZone")), junc.GetKey(i), QStringLiteral("1"), 0);
  // One junction of its own zone with a second demand line and no pattern
  // for it: that line takes the first pattern, not billed here.
  TMemTable &pat = *map.DPatLayer->Sem();
  pat.AddCol(QStringLiteral("Legal"));
  pat.Put(pat.ColID(QStringLiteral("Legal")), pat.GetKey(0), QStringLiteral("0"), 0);
  const qint64 billed = pat.NextID();
  pat.Add(billed);
  pat.Put(pat.ColID(QStringLiteral("Legal")), billed, QStringLiteral("1"), 0);
  pat.Put(pat.ColID(QStringLiteral("Data")), billed, QStringLiteral("1"), 0);
  zones.Add(2);
  zones.Put(zones.ColID(QStringLiteral("Name")), 2, QStringLiteral("Юг"), 0);
  const qint64 south = junc.GetKey(1);
  junc.Put(junc.ColID(QStringLiteral("DemZone")), south, QStringLiteral("2"), 0);
  junc.Put(junc.ColID(QStringLiteral("Demand")), south, QStringLiteral("10\r\n5"), 0);
  junc.Put(junc.ColID(QStringLiteral("Pattern")), south, QString::number(billed), 0);
  TRecordedTabs tabs;
  TSupplyZones z(map, C, tabs.Tabs);
  TZoneReports r(map, C, R, tabs.Tabs, z);
  QStringList log;
  r.Hooks.Log = [&](const QString &T, TObject *) { log << T; };
  r.WaterLossPerZoneActionExecute();
  ASSERT_TRUE(log.isEmpty()) << log.join('\n').toStdString();
  ASSERT_EQ(tabs.Captions(), QStringList({"График утечек", "Таблица утечек"}));
  const auto &table = *tabs.Find(QStringLiteral("Таблица утечек"));
  ASSERT_EQ(table.Lines.size(), 5);
  EXPECT_TRUE(table.Lines[1].startsWith(QStringLiteral("<Не заполнено>\t")));
  EXPECT_TRUE(table.Lines[2].startsWith(QStringLiteral("Север\t")));
  EXPECT_TRUE(table.Lines[2].endsWith(QLatin1Char('\t') + TAlphaRender::EncodeObj(map.DemZone, 1)));
  EXPECT_EQ(table.Lines[3].section(QLatin1Char('\t'), 2, 2), QStringLiteral("2.27")); // 10 GPM
  const QStringList total = table.Lines[4].split(QLatin1Char('\t'));
  ASSERT_EQ(total.size(), 5);
  EXPECT_EQ(total[0], QStringLiteral("Итого"));

  // The reference: every junction's demand at every report time.
  const Oracle::TReference ref =
      Oracle::LoadReference(TestDataDir() + QStringLiteral("/oracle/epanet/ref"), QStringLiteral("Net2"));
  std::set<QString> junctions;
  for (int i = 0; i < junc.Count(); ++i)
    junctions.insert(junc.Get(junc.ColID(QStringLiteral("Name")), junc.GetKey(i), -1));
  double sum = 0, tol = 0;
  int times = 0;
  for (const auto &[t, at] : ref.Times) {
    if (t % 3600 != 0 || t / 3600 >= C.RunDataCount)
      continue;
    const Oracle::TTolerance tt = Oracle::ToleranceAt(at, false);
    for (const auto &[name, node] : at.Nodes)
      if (junctions.count(QString::fromStdString(name))) {
        sum += node.Demand;
        tol += tt.Demand(node.Demand);
      }
    ++times;
  }
  ASSERT_EQ(times, 56);
  // The sum of the per-junction tolerances at a time, averaged over the times.
  const double perGpm = 3.785411784e-3 * 60;
  EXPECT_NEAR(total[1].toDouble(), sum / times * perGpm, tol / times * perGpm + 0.005);
  // The chart: a line per record with its summed demand and billed value.
  const auto &chart = *tabs.Find(QStringLiteral("График утечек"));
  ASSERT_EQ(chart.Lines.size(), 57);
  EXPECT_EQ(chart.Lines[0], QStringLiteral("Time=Время\tDemand=Потребление\tSell=Продано"));
  EXPECT_EQ(chart.Lines[1].split(QLatin1Char('\t')).size(), 3);
}

} // namespace CalcRoadTest
