// Supply zones: the meters, the partition by them, the stored zones and the
// night inflow, with measured values from the device test kit.

#include "../calc/DeviceTestKit.h"
#include "../map/MapEditKit.h"
#include "FailureText.h"
#include "ReportTabsKit.h"

#include "app/MainContext.h"
#include "app/SupplyZones.h"
#include "core/Errors.h"
#include "core/NetworkGraph.h"
#include "core/SettingsStore.h"
#include "core/IdList.h"
#include "tools/GraphUtils.h"

#include <QTemporaryDir>

#include <cmath>

using namespace MapTest;
using ReportTest::TRecordedTabs;

namespace {

constexpr double Day = 45000; // the calendar's day

QStringList Items(const TIntList &L) {
  QStringList s;
  for (int i = 0; i < L.Count(); ++i)
    s << QStringLiteral("%1:%2").arg(L.GetKey(i)).arg(L.GetTag(i));
  return s;
}

class SupplyZones : public MapEditFixture {
protected:
  void SetUp() override {
    MapEditFixture::SetUp();
    ProgramSettings->Clear();
    Ctx.DataManager = std::make_unique<TDataManager>();
    Z.Hooks.CalendarFirstDay = [] { return Day + 0.5; };
    Z.Hooks.CalendarLastDay = [this] { return Last; };
  }
  void TearDown() override {
    Ctx.DataManager.reset();
    ProgramSettings->Clear();
    MapEditFixture::TearDown();
  }
  // A chain of junctions along y = Row joined by pipes; answers the pipes.
  std::vector<qint64> Chain(int Count, double Row, std::vector<qint64> *Nodes = nullptr) {
    std::vector<qint64> n, p;
    for (int i = 0; i < Count; ++i)
      n.push_back(Node(C.JuncLayer, 10.0 * i, Row));
    for (int i = 0; i + 1 < Count; ++i)
      p.push_back(Pipe(n[size_t(i)], n[size_t(i + 1)]));
    if (Nodes)
      *Nodes = n;
    return p;
  }
  // A flow meter on the pipe.
  qint64 Meter(qint64 Pipe, const QString &Field = QStringLiteral("ResFlow=Расход")) {
    const qint64 d = Node(C.DevLayer, 0, -50);
    Put(C.DevLayer, d, "Ref", TAlphaRender::EncodeObj(C.PipeLayer, Pipe));
    Put(C.DevLayer, d, "Field", Field);
    return d;
  }
  // Measured values of the meter: (moment, value) pairs.
  void Measure(qint64 Device, const std::vector<std::pair<double, double>> &Values) {
    QString t, v;
    for (const auto &[m, x] : Values) {
      t += QString::number(m, 'f', 6) + QStringLiteral("\r\n");
      v += QString::number(x) + QStringLiteral("\r\n");
    }
    Measured.push_back({Device, t, v});
  }
  void StartData() {
    TMemTable &t = Devices;
    CalcTest::AddDeviceColumns(t);
    for (const auto &[id, times, values] : Measured)
      CalcTest::AddDevice(t, id, {{"Time", times}, {"DevValue", values}});
    ASSERT_EQ(Ctx.DataManager->Init(&t, Dir.filePath(QStringLiteral("p"))), QString());
  }
  int Partition(quint8 Flags, TIntList &In, TIntList &Out) {
    const auto devices = Z.GetFlowDevices();
    const auto g = BuildNetworkGraph(M, Flags);
    return Z.ZoneByFlowDevices(*g, *devices, In, Out);
  }

  QTemporaryDir Dir;
  TMemTable Devices;
  std::vector<std::tuple<qint64, QString, QString>> Measured;
  TMainContext Ctx;
  TRecordedTabs Tabs;
  TSupplyZones Z{C, Ctx, Tabs.Tabs};
  double Last = Day + 0.5;
};

TEST_F(SupplyZones, MetersAreSingleResFlowFieldsOnOpenPipes) {
  std::vector<qint64> n;
  const auto p = Chain(5, 0, &n);
  const qint64 good = Meter(p[0]);
  Meter(p[1], QStringLiteral("ResFlow=Расход\r\nResPress=Давление")); // two lines
  Meter(p[2], QStringLiteral("ResPress=Давление"));
  Put(C.PipeLayer, p[3], "Status", QStringLiteral("1"));
  Meter(p[3]);
  const qint64 onJunction = Node(C.DevLayer, 0, 0);
  Put(C.DevLayer, onJunction, "Ref", TAlphaRender::EncodeObj(C.JuncLayer, n[0]));
  Put(C.DevLayer, onJunction, "Field", QStringLiteral("ResFlow"));
  EXPECT_EQ(Items(*Z.GetFlowDevices()), QStringList{QStringLiteral("%1:%2").arg(good).arg(p[0])});
}

TEST_F(SupplyZones, OneMeterFeedingADeadEndGivesOneZoneWithoutOutflow) {
  const auto p = Chain(4, 0); // a - m - b - c - d
  const qint64 m = Meter(p[0]);
  TIntList in, out;
  EXPECT_EQ(Partition(18, in, out), 1);
  EXPECT_EQ(Items(in), QStringList{QStringLiteral("0:%1").arg(m)});
  EXPECT_TRUE(Items(out).isEmpty());
}

TEST_F(SupplyZones, TwoMetersInSeriesNumberTheLargerPartFirst) {
  const auto p = Chain(7, 0); // n0 -m1- n1 - n2 -m2- n3 - n4 - n5 - n6
  const qint64 m1 = Meter(p[0]), m2 = Meter(p[2]);
  TIntList in, out;
  EXPECT_EQ(Partition(18, in, out), 2);
  // The part behind m2 is the larger: zone 0; the middle one takes m1 in
  // and gives to m2.
  EXPECT_EQ(Items(in), QStringList({QStringLiteral("1:%1").arg(m1), QStringLiteral("0:%1").arg(m2)}));
  EXPECT_EQ(Items(out), QStringList{QStringLiteral("1:%1").arg(m2)});
}

TEST_F(SupplyZones, TheNormIsTheSmallestMeanOfConsecutivePositiveNights) {
  const double nan = std::nan("");
  const struct {
    int Period;
    std::vector<double> Values;
    const char *Norm;
  } cases[] = {
      {3, {1, 2, 3}, "2.00"},       // as many nights as the period: one window
      {3, {1, nan, 3}, ""},         {3, {1, 0, 3}, ""}, {3, {2, 2}, ""},
      {3, {5, 4, 3, 6, 2, 1}, "3.00"}, {2, {nan, 4, 2, -1, 1, 1.5}, "1.25"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Norm);
    ProgramSettings->SetInt(QStringLiteral("seInflowPeriod"), c.Period);
    EXPECT_EQ(Z.MinPeriodAverage(c.Values), QLatin1String(c.Norm));
  }
}

// n0 -m1- n1 - n2 -m2- n3 - n4 - n5 - n6: the middle zone gets m1 less m2.
class StoredZones : public SupplyZones {
protected:
  void SetUp() override {
    SupplyZones::SetUp();
    P = Chain(7, 0, &N);
    M1 = Meter(P[0]);
    M2 = Meter(P[2]);
    C.DemZone->Sem()->AddCol(QStringLiteral("NormVolume=Норма\r\nType=F"));
    ProgramSettings->SetInt(QStringLiteral("seNightInflow"), 3);
    ProgramSettings->SetInt(QStringLiteral("seInflowPeriod"), 3);
    // Three nights: m1 10, 12, 14; m2 4 each; another meter's day value.
    Measure(M1, {{Day - 2 + 0.15, 10}, {Day - 1 + 0.15, 12}, {Day + 0.15, 14}, {Day + 0.5, 100}});
    Measure(M2, {{Day - 2 + 0.15, 4}, {Day - 1 + 0.15, 4}, {Day + 0.15, 4}});
    StartData();
    History->Clear();
  }
  QString Zone(qint64 Junction) { return Cell(C.JuncLayer, Junction, "DemZone"); }
  std::vector<qint64> P, N;
  qint64 M1 = 0, M2 = 0;
};

TEST_F(StoredZones, TheSearchStoresNamedZonesAsOneUndoStep) {
  Answers.Reply = TAnswer::No; // no norms yet
  Z.FindZonesActionExecute();
  ASSERT_EQ(Rows(C.DemZone), 2);
  EXPECT_EQ(Cell(C.DemZone, 1, "Name"), QStringLiteral("Зона №1"));
  EXPECT_EQ(Cell(C.DemZone, 2, "Number"), QStringLiteral("2"));
  // Zone 1 is the part behind m2; the meters' upstream nodes stay outside.
  EXPECT_EQ(Zone(N[0]), QString());
  EXPECT_EQ(Zone(N[1]), QStringLiteral("2"));
  EXPECT_EQ(Zone(N[2]), QStringLiteral("2"));
  for (int i = 3; i < 7; ++i)
    EXPECT_EQ(Zone(N[size_t(i)]), QStringLiteral("1"));
  EXPECT_EQ(C.DemZone->GeomPointCnt(1, true), 4); // a vertex per node of the zone
  EXPECT_EQ(History->UndoComment(), QStringLiteral("Поиск и заполнение зон потребления"));
  EXPECT_EQ(Answers.Questions, QStringList{QStringLiteral("Произвести поиск базы ночного втекания по зонам?")});

  // Declining to lose the zones changes nothing.
  Answers.Questions.clear();
  const QString before = Zone(N[1]);
  Z.FindZonesActionExecute();
  EXPECT_EQ(Answers.Questions, QStringList{QStringLiteral("Имеющаяся информация о зонах будет потеряна. Продолжить?")});
  EXPECT_EQ(Rows(C.DemZone), 2);
  EXPECT_EQ(Zone(N[1]), before);

  History->Undo();
  EXPECT_EQ(Rows(C.DemZone), 0);
  EXPECT_EQ(Zone(N[4]), QString());
  EXPECT_FALSE(History->CanUndo());
}

TEST_F(StoredZones, NormsFromTheNightsAndTheCheckOfOneNight) {
  Answers.Reply = TAnswer::Yes; // search, then the norms with charts
  Z.FindZonesActionExecute();
  // Zone 2 (m1 in, m2 out): 6, 8, 10 -> 8; zone 1 (m2 in): 4.
  EXPECT_EQ(Cell(C.DemZone, 2, "NormVolume"), QStringLiteral("8.00"));
  EXPECT_EQ(Cell(C.DemZone, 1, "NormVolume"), QStringLiteral("4.00"));
  ASSERT_NE(Tabs.Find(QStringLiteral("Зона №2 8.00")), nullptr);
  const auto &chart = *Tabs.Find(QStringLiteral("Зона №2 8.00"));
  EXPECT_EQ(chart.Kind, QStringLiteral("chart"));
  EXPECT_EQ(chart.Params, QStringList({QStringLiteral("TimeStep=1"), QStringLiteral("AxisXType=Date")}));
  EXPECT_EQ(chart.Lines.mid(1), QStringList({QStringLiteral("44998\t6"), QStringLiteral("44999\t8"),
                                             QStringLiteral("45000\t10")}));

  // The check of the calendar's last day: a night above the norm, one
  // without a norm, one without a value.
  C.DemZone->Sem()->Put(C.DemZone->Sem()->ColID(QStringLiteral("NormVolume")), 1, QStringLiteral("0"), 0);
  Z.CheckMinInflowActionExecute();
  const auto *check = Tabs.Find(QStringLiteral("Ночное втекание 15.03.2023"));
  ASSERT_NE(check, nullptr);
  ASSERT_EQ(check->Lines.size(), 3);
  EXPECT_EQ(check->Lines[0], QStringLiteral("Название зоны\tНорма м3/час\tЗамер\tVol=Превышение м3/час") + QChar(0x1A) +
                                 QStringLiteral("F\tPerc=Превышение в %") + QChar(0x1A) + QStringLiteral("F\t$RefObj"));
  // With the flags 0 the zones come out as before: behind m2 first.
  EXPECT_EQ(check->Lines[1], QStringLiteral("Зона №1\t0.00\t4.00\t4.00\t\t") + TAlphaRender::EncodeObj(C.DemZone, 1));
  EXPECT_EQ(check->Lines[2], QStringLiteral("Зона №2\t8.00\t10.00\t2.00\t25\t") + TAlphaRender::EncodeObj(C.DemZone, 2));

  Last = Day + 1; // no measured night yet
  Z.CheckMinInflowActionExecute();
  EXPECT_EQ(Tabs.Find(QStringLiteral("Ночное втекание 16.03.2023"))->Lines[2],
            QStringLiteral("Зона №2\t8.00\t\t\t\t") + TAlphaRender::EncodeObj(C.DemZone, 2));
}

// Nights before the first reading have no value: they neither pull the norm
// down nor show on the chart.
TEST_F(StoredZones, NightsBeforeTheFirstReadingHaveNoValue) {
  // The cells without a closing line break: no record at moment 0.
  Measured = {{M1, QStringLiteral("44998.15\r\n44999.15\r\n45000.15"), QStringLiteral("10\r\n12\r\n14")},
              {M2, QStringLiteral("44998.15\r\n44999.15\r\n45000.15"), QStringLiteral("4\r\n4\r\n4")}};
  Devices.ClearData(true);
  StartData();
  ProgramSettings->SetInt(QStringLiteral("seNightInflow"), 5);
  Answers.Reply = TAnswer::Yes;
  Z.FindZonesActionExecute();
  EXPECT_EQ(Cell(C.DemZone, 2, "NormVolume"), QStringLiteral("8.00"));
  const auto *chart = Tabs.Find(QStringLiteral("Зона №2 8.00"));
  ASSERT_NE(chart, nullptr);
  EXPECT_EQ(chart->Lines.mid(1), QStringList({QStringLiteral("44998\t6"), QStringLiteral("44999\t8"),
                                              QStringLiteral("45000\t10")}));
}

TEST_F(StoredZones, MissingPartsAndTheNightNotYetMeasured) {
  EXPECT_THROW(Z.RecalcZoneInflowActionExecute(), ERvError); // no zones yet
  Answers.Reply = TAnswer::No;
  Z.FindZonesActionExecute();
  C.DemZone->Sem()->DelCol(C.DemZone->Sem()->ColID(QStringLiteral("NormVolume")));
  EXPECT_EQ(FailureOf([&] { Z.RecalcZoneInflowActionExecute(); }),
            QStringLiteral("Не найден столбец нормального ночного втекания зон водоснабжения"));
  C.DemZone->Sem()->AddCol(QStringLiteral("NormVolume"));
  EXPECT_EQ(FailureOf([&] { Z.CheckMinInflowActionExecute(); }), QStringLiteral("Зона Зона №1 не заполнена норма ночного втекания"));
  // The latest value of all, 12:00 of the day, is after 05:00; one at 04:00 is not.
  C.DemZone->Sem()->Put(C.DemZone->Sem()->ColID(QStringLiteral("NormVolume")), 1, QStringLiteral("1"), 0);
  C.DemZone->Sem()->Put(C.DemZone->Sem()->ColID(QStringLiteral("NormVolume")), 2, QStringLiteral("1"), 0);
  EXPECT_EQ(FailureOf([&] { Z.CheckMinInflowActionExecute(); }), QString());
  Measured.clear();
  Devices.ClearData(true);
  Measure(M1, {{Day + 4.0 / 24, 1}});
  StartData();
  EXPECT_EQ(FailureOf([&] { Z.CheckMinInflowActionExecute(); }),
            QStringLiteral("Построение на выбранные сутки невозможно ввиду отсутствия данных."));
}

} // namespace
