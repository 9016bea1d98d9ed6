// Measured beside calculated values: the labels of devices and calibration
// points, the calibration point's value nearest the record, a device's value
// from the measured data, its corrections, and the published getters that
// keep their failures out of the drawing.

#include "../calc/DeviceTestKit.h"
#include "../map/MapEditKit.h"

#include "app/DeviceValues.h"
#include "app/MainContext.h"
#include "app/PublishedMethods.h"
#include "core/Errors.h"
#include "core/AttributeTable.h"
#include "map/MapContext.h"

#include <QTemporaryDir>

#include <cmath>

using namespace MapTest;

namespace {

const QString Green = LabelColors(QStringLiteral("008000"), QStringLiteral("FFFFFF")),
              Dark = LabelColors(QStringLiteral("800000"), QStringLiteral("FFFFFF")),
              Navy = LabelColors(QStringLiteral("000080"), QStringLiteral("FFFFFF")),
              Black = LabelColors(QStringLiteral("000000"), QStringLiteral("FFFFFF")),
              Grey = LabelColors(QStringLiteral("E0E0E0"), QStringLiteral("000000"));

class DeviceValues : public MapEditFixture {
protected:
  void SetUp() override {
    MapEditFixture::SetUp();
    Probe = AddLayer(M, Full("Model", "Probe"), QStringLiteral("Объекты"), {"Name", "ResFlow", "ResPress", "RResFlow"});
    V.Hooks.Log = [this](const QString &T) { Log << T; };
    V.Hooks.CalendarDay = [this] { return Calendar; };
    Option("ShowPress", "1");
    Option("ShowFlow", "1");
  }
  void Option(const char *Col, const char *Value) {
    TMemTable &t = *C.SettLayer->Sem();
    ASSERT_TRUE(t.Put(t.ColID(QLatin1String(Col)), t.GetKey(0), QLatin1String(Value), 0));
  }
  // An object of the probe layer with a calculated value in Field.
  qint64 Object(const char *Field, const QString &Value) {
    const qint64 id = AddPoint(Probe, 0, 0);
    Put(Probe, id, Field, Value);
    return id;
  }
  qint64 Device(const char *Name, const char *Field, qint64 Obj, const QString &Measured) {
    const qint64 d = AddPoint(C.DevLayer, 0, 0);
    Put(C.DevLayer, d, "Name", QLatin1String(Name));
    Put(C.DevLayer, d, "Field", QLatin1String(Field));
    Put(C.DevLayer, d, "Ref", TAlphaRender::EncodeObj(Probe, Obj));
    Put(C.DevLayer, d, "NearVal", Measured);
    return d;
  }
  QString Data(qint64 Dev) { return V.GetDeviceData(C.DevLayer->Sem(), QStringLiteral("Data"), Dev, -1); }

  TMainContext Ctx;
  TDeviceValues V{C, Ctx};
  VGLayer *Probe = nullptr;
  QStringList Log;
  double Calendar = 45000.7;
};

TEST_F(DeviceValues, AFlowDeviceComparesWithinTenPerCent) {
  const struct {
    const char *Calculated;
    QString Line;
  } cases[] = {{"111", QStringLiteral("111р > 100") + Dark},
               {"109", QStringLiteral("109р ~ 100") + Green},
               {"89", QStringLiteral("89р < 100") + Navy},
               {"", QStringLiteral("??? & 100") + Black}};
  for (const auto &k : cases) {
    const qint64 d = Device("Q1", "ResFlow=Расход", Object("ResFlow", QLatin1String(k.Calculated)), QStringLiteral("100"));
    EXPECT_EQ(Data(d), QStringLiteral("Q1\r\n") + k.Line) << k.Calculated;
  }
  // Mirrored for a return flow: the calculated value beneath 110 reads "above".
  const qint64 r = Device("R1", "RResFlow", Object("RResFlow", QStringLiteral("105")), QStringLiteral("100"));
  EXPECT_EQ(Data(r), QStringLiteral("R1\r\n105р > 100") + Dark);
  // An absolute error of a flow device is a share of the measurement too.
  Put(C.DevLayer, r, "AbsDelta", QStringLiteral("0.01"));
  Put(C.DevLayer, r, "Field", QStringLiteral("ResFlow"));
  Put(Probe, Probe->Sem()->GetKey(Probe->Sem()->Count() - 1), "ResFlow", QStringLiteral("105"));
  EXPECT_EQ(Data(r), QStringLiteral("R1\r\n105р > 100") + Dark);
}

TEST_F(DeviceValues, SetPointsTogglesAndPartners) {
  const qint64 set = Device("S1", "RevPress", Object("ResPress", QStringLiteral("40")), QStringLiteral("3.5"));
  EXPECT_EQ(Data(set), QStringLiteral("S1 уст: 3.5") + Grey);
  const qint64 flow = Device("Q1", "ResFlow", Object("ResFlow", QStringLiteral("109")), QStringLiteral("100"));
  Option("ShowFlow", "0");
  EXPECT_EQ(Data(flow), QString());
  // A pressure within 5 of its calculation; a field other than pressure,
  // flow or temperature shows the calculation alone.
  const qint64 p = Device("P1", "ResPress", Object("ResPress", QStringLiteral("40")), QStringLiteral("36"));
  EXPECT_EQ(Data(p), QStringLiteral("P1\r\n40р ~ 36") + Green);
  Put(C.DevLayer, p, "AbsDelta", QStringLiteral("3"));
  EXPECT_EQ(Data(p), QStringLiteral("P1\r\n40р > 36") + Dark);
  // With a partner the difference of the two calculations is compared, by
  // the partner's tolerance.
  const qint64 partner = Device("P2", "ResPress", Object("ResPress", QStringLiteral("14.5")), QString());
  Put(C.DevLayer, p, "DeltaDev", QString::number(partner));
  Put(C.DevLayer, p, "NearVal", QStringLiteral("27"));
  Put(C.DevLayer, partner, "AbsDelta", QStringLiteral("1.5"));
  EXPECT_EQ(Data(p), QStringLiteral("P1\r\n25.50р ~ 27") + Green);
  Put(C.DevLayer, partner, "AbsDelta", QStringLiteral("1"));
  EXPECT_EQ(Data(p), QStringLiteral("P1\r\n25.50р < 27") + Navy);
  // A partner without a calculation leaves the name alone.
  Put(Probe, Probe->Sem()->GetKey(Probe->Sem()->Count() - 1), "ResPress", QString());
  EXPECT_EQ(Data(p), QStringLiteral("P1"));
}

TEST_F(DeviceValues, APublishedGetterThatFailsShowsNothingAndSaysSoOnce) {
  TPublishedMethods m;
  V.Publish(m);
  ASSERT_TRUE(m.GetDeviceData && m.GetCalibrMsg && m.GetCalibrValue && m.GetDeviceValue && m.SetDev && m.ReinitDevs &&
              m.CustomDrawGrid);
  const qint64 p = Device("P1", "ResPress", Object("ResPress", QStringLiteral("40")), QStringLiteral("36"));
  TMemTable &t = *C.DevLayer->Sem();
  const int delta = t.ColID(QStringLiteral("DeltaDev"));
  // A text the typed column would refuse, as an older file may hold it.
  t.DelPK(delta);
  t.SetType(delta, QStringLiteral("C"));
  ASSERT_TRUE(t.Put(delta, p, QStringLiteral("седьмой"), 0));
  EXPECT_THROW(Data(p), ERvError);
  EXPECT_EQ(m.GetDeviceData(&t, QStringLiteral("Data"), p, -1), QString());
  EXPECT_EQ(m.GetDeviceData(&t, QStringLiteral("Data"), p, -1), QString());
  ASSERT_EQ(Log.size(), 1);
  EXPECT_TRUE(Log[0].startsWith(QStringLiteral("GetDeviceData: "))) << Log[0].toStdString();
}

TEST_F(DeviceValues, ACalibrationPointComparesItsCalculatedValue) {
  TMemTable &t = *C.CalLayer->Sem();
  t.AddCol(QStringLiteral("CalcRes"));
  t.AddCol(QStringLiteral("NearVal"));
  const struct {
    const char *Field, *Calc, *Measured;
    QString Message;
  } cases[] = {{"ResPress", "35.2", "29", QStringLiteral("K\r\n35.2р > 29") + Navy},
               {"ResPress", "35.2", "31", QStringLiteral("K\r\n35.2р ~ 31") + Green},
               {"ResFlow", "100", "112", QStringLiteral("K\r\n100р < 112") + Dark},
               {"ResFlow", "100", "", QStringLiteral("K")}};
  for (const auto &k : cases) {
    const qint64 row = AddPoint(C.CalLayer, 0, 0);
    for (auto [col, value] : {std::pair{"Name", "K"}, {"Field", k.Field}, {"CalcRes", k.Calc}, {"NearVal", k.Measured}})
      Put(C.CalLayer, row, col, QString::fromUtf8(value));
    EXPECT_EQ(V.GetCalibrMsg(&t, QStringLiteral("Data"), row, -1), k.Message) << k.Field << ' ' << k.Measured;
  }
  Option("ShowPress", "0");
  EXPECT_EQ(V.GetCalibrMsg(&t, QStringLiteral("Data"), t.GetKey(0), -1), QString());
}

TEST_F(DeviceValues, TheCalibrationValueNearestTheRecord) {
  TMemTable &t = *C.CalLayer->Sem();
  const qint64 row = AddPoint(C.CalLayer, 0, 0);
  Put(C.CalLayer, row, "Value", QStringLiteral("1.5\r\n2.5"));
  Ctx.ReportStep = 600;
  Ctx.TimePosition = 1; // 600 s
  const struct {
    const char *Times, *Column;
    int DecDig;
    const char *Expected;
  } cases[] = {
      {"300\r\n900", "NearVal", -1, "1.5"}, // both 300 s away: the first wins
      {"300\r\n900", "ExactVal", -1, "1.5"},
      {"0\r\n2000", "NearVal", -1, "1.5"},
      {"0\r\n2000", "ExactVal", -1, ""}, // a whole step away
      {"0\r\n600", "NearVal", -2, "2.5"}, // an exact hit only
      {"0\r\n590", "NearVal", -2, ""},
      {"0\r\n590", "CalcRes", -1, ""},
      {"0\r\n590\r\n600", "NearVal", -1, ""}, // no third value
      {"", "NearVal", -1, ""},
  };
  for (const auto &k : cases) {
    Put(C.CalLayer, row, "Time", QLatin1String(k.Times));
    EXPECT_EQ(V.GetCalibrValue(&t, QLatin1String(k.Column), row, k.DecDig), QLatin1String(k.Expected))
        << k.Times << ' ' << k.Column;
  }
}

// A sewage run records no starting state: its records, and the calibration
// times they meet, begin at its first report time after the run's start.
TEST_F(DeviceValues, ACalibrationTimeMeetsTheRecordWrittenAtIt) {
  TMemTable &t = *C.CalLayer->Sem();
  const qint64 row = AddPoint(C.CalLayer, 0, 0);
  Put(C.CalLayer, row, "Time", QStringLiteral("0\r\n900\r\n1800\r\n3600\r\n3900"));
  Put(C.CalLayer, row, "Value", QStringLiteral("0.5\r\n1.5\r\n2.5\r\n3.5\r\n4.5"));
  Ctx.ReportStep = 900;
  const struct {
    qint32 FirstRecordSec, Position;
    const char *Near, *Exact;
  } cases[] = {
      {0, 0, "0.5", "0.5"},    // water: record 0 is the start
      {900, 0, "1.5", "1.5"},  // reports from the start
      {900, 1, "2.5", "2.5"},
      {3900, 0, "4.5", "4.5"}, // reports from 1:05
      {3600, 2, "4.5", ""},    // 5400 s, more than a step past the last time
  };
  for (const auto &k : cases) {
    Ctx.FirstRecordSec = k.FirstRecordSec;
    Ctx.TimePosition = k.Position;
    EXPECT_EQ(V.GetCalibrValue(&t, QStringLiteral("NearVal"), row, -1).toStdString(), k.Near)
        << k.FirstRecordSec << '+' << k.Position;
    EXPECT_EQ(V.GetCalibrValue(&t, QStringLiteral("ExactVal"), row, -1).toStdString(), k.Exact)
        << k.FirstRecordSec << '+' << k.Position;
  }
}

TEST_F(DeviceValues, ADeviceValueAtTheRecordsMomentAndItsCorrections) {
  QTemporaryDir dir;
  TMemTable devices;
  CalcTest::AddDeviceColumns(devices);
  const qint64 d = Device("Q1", "ResFlow", Object("ResFlow", QStringLiteral("1")), QString());
  const double day = 45000;
  CalcTest::AddDevice(devices, d,
                      {{"Time", QString::number(day + 0.25, 'f', 8) + QStringLiteral("\r\n") +
                                    QString::number(day + 0.5, 'f', 8)},
                       {"DevValue", QStringLiteral("5\r\n7")}});
  Ctx.DataManager = std::make_unique<TDataManager>();
  ASSERT_EQ(Ctx.DataManager->Init(&devices, dir.filePath(QStringLiteral("p"))), QString());
  TMemTable &t = *C.DevLayer->Sem();
  Ctx.ReportStep = 3600;
  // Before a run the moment is the calendar's day from midnight.
  Ctx.TimePosition = 8;
  EXPECT_EQ(V.GetDeviceValue(&t, QStringLiteral("NearVal"), d, -1), QStringLiteral("5.00"));
  EXPECT_EQ(V.GetDeviceValue(&t, QStringLiteral("ExactVal"), d, -1), QString());
  Ctx.TimePosition = 6;
  EXPECT_EQ(V.GetDeviceValue(&t, QStringLiteral("ExactVal"), d, -1), QStringLiteral("5.00"));
  // A run's start counts from its own day and second.
  Ctx.StartDay = int(day);
  Ctx.StartSec = 6 * 3600;
  EXPECT_EQ(V.GetDeviceValue(&t, QStringLiteral("ExactVal"), d, -1), QStringLiteral("7.00"));
  EXPECT_EQ(V.GetDeviceValue(&t, QStringLiteral("ExactVal"), 999, -1), QString());

  const int no = Ctx.DataManager->DevID(d);
  V.SetDev(&t, QStringLiteral("LimitMin"), d, QStringLiteral("2,5"));
  V.SetDev(&t, QStringLiteral("Mult"), d, QStringLiteral("x"));
  EXPECT_EQ(Ctx.DataManager->Device(no).LimitMin, 2.5f);
  EXPECT_EQ(Ctx.DataManager->Device(no).Mult, 1.0f);
  V.SetDev(&t, QStringLiteral("LimitMin"), d, QString());
  EXPECT_TRUE(std::isnan(Ctx.DataManager->Device(no).LimitMin));
  // Another table is none of its business.
  V.SetDev(Probe->Sem(), QStringLiteral("LimitMin"), d, QStringLiteral("9"));
  EXPECT_TRUE(std::isnan(Ctx.DataManager->Device(no).LimitMin));
  Ctx.DataManager.reset();
}

} // namespace
