// The calibration and device correlation reports over results written by
// hand: flows of two pipes and heads of two junctions that change by record.

#include "../calc/DeviceTestKit.h"
#include "../map/MapEditKit.h"
#include "RecordsKit.h"
#include "ReportTabsKit.h"

#include "app/CalcGetters.h"
#include "app/CalibrationReports.h"
#include "app/PublishedMethods.h"
#include "app/ReportTable.h"
#include "core/Errors.h"
#include "core/SettingsStore.h"
#include "map/MapContext.h"

#include <QTemporaryDir>

#include <functional>
#include <initializer_list>

using namespace MapTest;
using ReportTest::Failure;
using ReportTest::TRecordedTabs;

namespace {

const QString FlowHeader = QStringLiteral("Труба\tЗамеров\x1A" "F\tСр.ожид.\x1A" "F\tСр.раcсч.\x1A" "F\tСр.ошибка\x1A" "F\t$RefObj");

// Pipe k carries 10 k + step, junction k stands at head 100 + k + step over
// an elevation of 50; records are 30 minutes apart, the model reports hourly.
class CalibrationReports : public MapEditFixture {
protected:
  void SetUp() override {
    // The calculated columns of the template bind to the getters by name.
    TPublishedMethods m;
    G.Publish(m);
    InstallPublishedMethods(m);
    MapEditFixture::SetUp();
    ProgramSettings->Clear();
    for (int k = 0; k < 3; ++k) {
      J.push_back(Node(C.JuncLayer, 100.0 * k, 0, QStringLiteral("50")));
      Put(C.JuncLayer, J.back(), "Name", QStringLiteral("J%1").arg(k + 1));
    }
    for (int k = 0; k < 2; ++k) {
      P.push_back(Pipe(J[size_t(k)], J[size_t(k + 1)]));
      Put(C.PipeLayer, P.back(), "Name", QStringLiteral("P%1").arg(k + 1));
    }
    Step("3600");
    R.Render = &M;
    Tabs.Tabs.TableTab = [this](const TStringList &T, const QString &Caption) {
      Shown << Caption;
      Lines.clear();
      for (int i = 0; i < T.Count(); ++i)
        Lines << T[i];
    };
  }
  void TearDown() override {
    InstallPublishedMethods(TPublishedMethods());
    Ctx.DataManager.reset();
    ProgramSettings->Clear();
    MapEditFixture::TearDown();
  }
  void Step(const char *Seconds) { Put(C.SettLayer, C.SettLayer->Sem()->GetKey(0), "Report Timestep", QLatin1String(Seconds)); }
  void Run(int Steps = 6) {
    const auto index = [](const std::vector<qint64> &Ids, qint64 ID) {
      return float(std::find(Ids.begin(), Ids.end(), ID) - Ids.begin());
    };
    RecordsTest::WriteRun(R, Ctx, Dir.filePath(QStringLiteral("p.ResWater")), false, Steps, 1800,
                          [&](int S, qint64 ID, int F) { return F == 1 ? 100 + index(J, ID) + float(S) : 0.0f; },
                          [&](int S, qint64 ID, int F) { return F == 0 ? 10 * (index(P, ID) + 1) + float(S) : 0.0f; });
  }
  qint64 Point(const char *Name, VGLayer *L, qint64 ID, const char *Field, const char *Times, const char *Values) {
    const qint64 row = AddPoint(C.CalLayer, 0, 0);
    Put(C.CalLayer, row, "Name", QLatin1String(Name));
    Put(C.CalLayer, row, "Ref", TAlphaRender::EncodeObj(L, ID));
    Put(C.CalLayer, row, "Field", QLatin1String(Field));
    Put(C.CalLayer, row, "Time", QLatin1String(Times));
    Put(C.CalLayer, row, "Value", QLatin1String(Values));
    return row;
  }
  QString Ref(qint64 Row) const { return TAlphaRender::EncodeObj(C.CalLayer, Row); }
  // A flow device on pipe 1 measuring Values (lines) at Day + Seconds, the
  // data manager reading it, and the flow correlation run: the report's
  // second line, or empty when it has none.
  QString OneFlowDeviceRow(double Day, std::initializer_list<int> Seconds, const char *Values) {
    TMemTable devices;
    CalcTest::AddDeviceColumns(devices);
    QString t;
    for (const int s : Seconds)
      t += QString::number(Day + s / 86400.0, 'g', 17) + QStringLiteral("\r\n");
    FlowDevice = AddPoint(C.DevLayer, 0, 0);
    Put(C.DevLayer, FlowDevice, "Ref", TAlphaRender::EncodeObj(C.PipeLayer, P[0]));
    Put(C.DevLayer, FlowDevice, "Field", QStringLiteral("ResFlow"));
    CalcTest::AddDevice(devices, FlowDevice, {{"Time", t}, {"DevValue", QLatin1String(Values)}});
    Ctx.DataManager = std::make_unique<TDataManager>();
    EXPECT_EQ(Ctx.DataManager->Init(&devices, Dir.filePath(QStringLiteral("d"))), QString());
    Reports.DevCorrelationExecute(TCalibrationReports::TDevVariant::Flow);
    return Lines.size() >= 2 ? Lines[1] : QString();
  }
  // The line of a flow correlation row of FlowDevice.
  QString FlowRow(const char *Text) const { return QLatin1String(Text) + TAlphaRender::EncodeObj(C.DevLayer, FlowDevice); }

  std::vector<qint64> J, P;
  QTemporaryDir Dir;
  TMainContext Ctx;
  TResultsFiles R{Ctx};
  TCalcGetters G{R, *ProgramSettings};
  TRecordedTabs Tabs;
  TCalibrationReports Reports{C, Ctx, G, Tabs.Tabs};
  QStringList Shown, Lines;
  qint64 FlowDevice = 0;
};

TEST_F(CalibrationReports, FlowPointsGiveTheirMeansAndTheCorrelation) {
  Run();
  // Times turn into records by the model's hourly step: 0, 1, 2. A third
  // time without its value adds nothing; an empty value line is passed over.
  const qint64 a = Point("K1", C.PipeLayer, P[0], "ResFlow=Расход", "0\r\n3600\r\n7200", "10.5\r\n13.5");
  const qint64 b = Point("K2", C.PipeLayer, P[1], "ResFlow", "3600\r\n7200", "\r\n25");
  Point("K3", C.JuncLayer, J[0], "ResPress", "0", "50");
  Point("K4", C.JuncLayer, J[0], "ResFlow", "0", "50"); // a flow of a junction is no flow point
  Ctx.TimePosition = 3;
  Reports.FlowCalReportActionExecute();
  EXPECT_EQ(Shown, QStringList{"Результат Корреляции"});
  // K1: (10.5, 10) and (13.5, 11); K2: (25, 22). Two pairs of means lie on one line.
  EXPECT_EQ(Lines, QStringList({FlowHeader, "P1\t2\t12.00\t10.50\t1.50\t" + Ref(a), "P2\t1\t25.00\t22.00\t3.00\t" + Ref(b),
                                "", "Итог:\t1.000"}));
  EXPECT_EQ(Ctx.TimePosition, 3);
  EXPECT_EQ(Ctx.ReportStep, 1800) << "the results keep their own step";

  // Pressures are heads less elevations: K3 (50, 50), K5 (51, 52) and (52.5, 53).
  Shown.clear();
  const qint64 c = Point("K5", C.JuncLayer, J[1], "ResPress", "3600\r\n7200", "51\r\n52.5");
  Reports.PressCalReportActionExecute();
  ASSERT_EQ(Shown, QStringList{"Результат Корреляции"});
  ASSERT_EQ(Lines.size(), 5);
  EXPECT_EQ(Lines[0], QStringLiteral("Узел\tЗамеров\x1A" "F\tСр.ожид.\x1A" "F\tСр.раcсч.\x1A" "F\tСр.ошибка\x1A" "F\t$RefObj"));
  EXPECT_EQ(Lines[1].section('\t', 0, 4), QStringLiteral("J1\t1\t50.00\t50.00\t0.00"));
  EXPECT_EQ(Lines[2], "J2\t2\t51.75\t52.50\t0.75\t" + Ref(c));
  EXPECT_EQ(Lines[4], QStringLiteral("Итог:\t3\t1.000"));
}

TEST_F(CalibrationReports, WithoutPointsTheTotalIsZero) {
  Run();
  Reports.FlowCalReportActionExecute();
  EXPECT_EQ(Lines, QStringList({FlowHeader, "", "Итог:\t0.000",
                                "Итог равен 0: в слое «" + C.CalLayer->Caption +
                                    "» нет точек калибровки расхода (ResFlow)"}));
  // Deviation without any value: the header alone.
  Point("K1", C.PipeLayer, P[0], "ResFlow", "0", "");
  Reports.DiffCalReportActionExecute();
  EXPECT_EQ(Shown.last(), QStringLiteral("Отклонение калибровок"));
  EXPECT_EQ(Lines, QStringList{"Объект\tСредняя ошибка\x1A" "F\t$RefObj"});
}

// A total of 0 says why: what the points lack, or why their means tell no
// correlation; a real coefficient says nothing more.
TEST_F(CalibrationReports, ATotalOfZeroSaysWhy) {
  Run();
  struct TCase {
    std::function<void()> Add; // one more point
    const char *Why;           // null: no line of reason
  };
  const TCase cases[] = {
      {[&] { Point("K1", C.JuncLayer, J[0], "ResFlow", "0", "50"); },
       "ни одна точка калибровки расхода (ResFlow) не ссылается на трубу, насос или клапан"},
      {[&] { Point("K2", C.PipeLayer, P[0], "ResFlow", "0", ""); },
       "у точек калибровки расхода (ResFlow) нет ни одного значения со временем (строки «Время» и «Значение»)"},
      {[&] { Point("K3", C.PipeLayer, P[0], "ResFlow", "0", "12"); },
       "по одной строке отчета корреляция не определена, нужны хотя бы две"},
      {[&] { Point("K4", C.PipeLayer, P[1], "ResFlow", "0", "12"); },
       "средние измеренные значения всех строк отчета одинаковы, корреляция не определена"},
      {[&] { Point("K5", C.PipeLayer, P[1], "ResFlow", "3600", "40"); }, nullptr},
  };
  for (const TCase &c : cases) {
    c.Add();
    Reports.FlowCalReportActionExecute();
    SCOPED_TRACE(Lines.join('|').toStdString());
    ASSERT_GE(Lines.size(), 3);
    if (c.Why) {
      EXPECT_EQ(Lines.last(), QStringLiteral("Итог равен 0: ") + QString::fromUtf8(c.Why));
      EXPECT_EQ(Lines[Lines.size() - 2], QStringLiteral("Итог:\t0.000"));
    } else {
      EXPECT_TRUE(Lines.last().startsWith(QStringLiteral("Итог:\t"))) << "a real coefficient needs no reason";
      EXPECT_NE(Lines.last(), QStringLiteral("Итог:\t0.000"));
    }
  }
}

TEST_F(CalibrationReports, TheDeviationIsTheRootMeanSquareOfThePointsMeanErrors) {
  Run();
  const qint64 a = Point("K1", C.PipeLayer, P[0], "ResFlow", "0\r\n3600", "11\r\n8"); // errors 1, 3
  const qint64 b = Point("K2", C.JuncLayer, J[0], "ResHead", "7200", "108");          // error 6
  Reports.DiffCalReportActionExecute();
  EXPECT_EQ(Lines, QStringList({"Объект\tСредняя ошибка\x1A" "F\t$RefObj", "K1\t2.00000000\t" + Ref(a),
                                "K2\t6.00000000\t" + Ref(b), "", "Ср.кв.откл:\t4.47213595"}));
}

TEST_F(CalibrationReports, FailuresStopWithTheirMessageAndGiveTheRecordBack) {
  Point("K1", C.PipeLayer, P[0], "ResFlow", "0\r\n36000", "10\r\n20");
  EXPECT_EQ(Failure([&] { Reports.FlowCalReportActionExecute(); }), QStringLiteral("Расчет не произведен"));
  Run();
  Ctx.TimePosition = 2;
  // A time past the run's end.
  EXPECT_EQ(Failure([&] { Reports.FlowCalReportActionExecute(); }),
            QStringLiteral("Отсутствует расчет на момент, указанный в калибровках"));
  EXPECT_EQ(Failure([&] { Reports.DiffCalReportActionExecute(); }),
            QStringLiteral("Отсутствуют результаты расчета для замера: ") + QString::number(C.CalLayer->Sem()->GetKey(0)));
  EXPECT_EQ(Ctx.TimePosition, 2);
  // A step that is not positive.
  Put(C.CalLayer, C.CalLayer->Sem()->GetKey(0), "Time", QStringLiteral("0"));
  Step("0");
  EXPECT_EQ(Failure([&] { Reports.FlowCalReportActionExecute(); }),
            QStringLiteral("Шаг отчета в параметрах расчета должен быть больше нуля"));
  Step("3600");
  // A value without its time; a field the object does not have.
  EXPECT_EQ(Failure([&] { Reports.DiffCalReportActionExecute(); }),
            QStringLiteral("Значению 2 замера \"K1\" не задано время"));
  Put(C.CalLayer, C.CalLayer->Sem()->GetKey(0), "Field", QStringLiteral("Нет"));
  EXPECT_EQ(Failure([&] { Reports.DiffCalReportActionExecute(); }), QStringLiteral("Не найдено поле, указанное в замере \"K1\""));
  EXPECT_EQ(Ctx.TimePosition, 2);
  // Columns the report needs.
  C.CalLayer->Sem()->DelCol(C.CalLayer->Sem()->ColID(QStringLiteral("Ref")));
  EXPECT_EQ(Failure([&] { Reports.PressCalReportActionExecute(); }),
            QStringLiteral("Не найдены требуемые столбцы слоя ") + C.CalLayer->Caption);
  EXPECT_TRUE(Shown.isEmpty());
}

TEST_F(CalibrationReports, DeviceCorrelationsReadTheMeasuredDataOfTheRunsDays) {
  Run();
  const double day = 45000;
  Reports.Hooks.CalendarDay = [day] { return day + 0.6; };
  TMemTable devices;
  CalcTest::AddDeviceColumns(devices);
  // Measurements at 0:00, 1:00 and 3:00 (records 0, 2, 6: the last is past the run).
  const auto measured = [&](qint64 Dev, const char *Values) {
    QString t;
    for (double h : {0.0, 1.0, 3.0})
      t += QString::number(day + h / 24, 'f', 8) + QStringLiteral("\r\n");
    CalcTest::AddDevice(devices, Dev, {{"Time", t}, {"DevValue", QLatin1String(Values)}});
  };
  const auto device = [&](VGLayer *L, qint64 ID, const char *Field, const char *Values) {
    const qint64 d = AddPoint(C.DevLayer, 0, 0);
    Put(C.DevLayer, d, "Ref", TAlphaRender::EncodeObj(L, ID));
    Put(C.DevLayer, d, "Field", QLatin1String(Field));
    measured(d, Values);
    return d;
  };
  const qint64 q = device(C.PipeLayer, P[0], "ResFlow", "11\r\n13\r\n99");     // calculated 10, 12
  const qint64 p = device(C.JuncLayer, J[1], "ResPress", "50\r\n52\r\n99");    // calculated 51, 53
  const qint64 h = device(C.JuncLayer, J[2], "ResHead", "100\r\n104\r\n99");   // calculated 102, 104
  device(C.JuncLayer, J[2], "Нет", "1\r\n2\r\n3");                              // no such column
  Ctx.DataManager = std::make_unique<TDataManager>();
  ASSERT_EQ(Ctx.DataManager->Init(&devices, Dir.filePath(QStringLiteral("d"))), QString());
  const QString head = QStringLiteral("Звено\tЗамеров\x1A" "F\tСр.ожид.\x1A" "F\tСр.раcсч.\x1A" "F\tСр.ошибка\x1A" "F\t$RefObj");
  const auto row = [](const char *Text, qint64 Dev, VGLayer *L) { return QString::fromUtf8(Text) + TAlphaRender::EncodeObj(L, Dev); };
  using V = TCalibrationReports::TDevVariant;

  Reports.DevCorrelationExecute(V::Flow);
  EXPECT_EQ(Shown.last(), QStringLiteral("Результат Корреляции Потока"));
  EXPECT_EQ(Lines, QStringList({head, row("P1\t2\t12.00\t11.00\t1.00\t", q, C.DevLayer), "", "Итог:\t2\t0.000",
                                "Итог равен 0: по одной строке отчета корреляция не определена, нужны хотя бы две"}));
  Reports.DevCorrelationExecute(V::Press);
  EXPECT_EQ(Shown.last(), QStringLiteral("Результат Корреляции Давления"));
  Reports.DevCorrelationExecute(V::Total);
  EXPECT_EQ(Shown.last(), QStringLiteral("Результат Корреляции  Общий"));
  EXPECT_EQ(Lines, QStringList({head, row("P1\t2\t12.00\t11.00\t1.00\t", q, C.DevLayer),
                                row("J2\t2\t51.00\t52.00\t1.00\t", p, C.DevLayer),
                                row("J3\t2\t102.00\t103.00\t1.00\t", h, C.DevLayer), "", "Итог:\t6\t1.000"}));
  // A calendar day without measurements: the run's time is named.
  Reports.Hooks.CalendarDay = [] { return 45010.0; };
  Reports.DevCorrelationExecute(V::Flow);
  EXPECT_EQ(Lines.last(), QStringLiteral("Итог равен 0: у датчиков с полем расхода (ResFlow) нет замеров за время "
                                         "расчета с 25.03.2023 00:00 по 25.03.2023 02:30: выберите в календаре день, "
                                         "за который есть данные"));
}

// The records of a sewage run begin at its first report time, here one
// report step after the start of the calendar's day: a measurement meets the
// record written at its moment, and one before the first record meets none.
TEST_F(CalibrationReports, AMeasurementMeetsTheSewageRecordWrittenAtIt) {
  Run();
  Ctx.FirstRecordSec = 1800;
  const double day = 45000;
  Reports.Hooks.CalendarDay = [day] { return day + 0.6; };
  // Pipe 1 carries 10 + record: 10, 11, 12 at 0:30, 1:00, 1:30; 3:00 is record 5.
  const QString row = OneFlowDeviceRow(day, {0, 1800, 3600, 5400, 10800}, "99\r\n10\r\n11\r\n12\r\n15");
  EXPECT_EQ(row, FlowRow("P1\t4\t12.00\t12.00\t0.00\t"));
}

// A device whose data holds a moment without a value (a time written
// without its value reads as NaN): that moment is no measurement. Counted,
// it made the row's means "NAN", which the report table's number columns
// refuse, so that the table frame showed no report at all.
TEST_F(CalibrationReports, AMomentWithoutAValueIsNoMeasurementOfTheDeviceCorrelation) {
  Run();
  const double day = 45000;
  Reports.Hooks.CalendarDay = [day] { return day; };
  // Pipe 1 carries 10, 11, 12 at records 0 to 2; the value of 00:30 is missing.
  const QString row = OneFlowDeviceRow(day, {0, 1800, 3600}, "11\r\n\r\n14");
  EXPECT_EQ(row, FlowRow("P1\t2\t12.50\t11.00\t1.50\t"));
  ASSERT_GE(Lines.size(), 4);
  EXPECT_EQ(Lines[3], QStringLiteral("Итог:\t2\t0.000"));
  // The table frame reads the report.
  TStringList table;
  for (const QString &line : Lines)
    table.Add(line);
  TTabTable frame;
  ASSERT_NO_THROW(frame.Init(table));
  EXPECT_EQ(frame.Cell(0, 2), QStringLiteral("12.50"));
}

TEST_F(CalibrationReports, AMeasurementOnTheHourMeetsTheRecordOfThatHour) {
  // Moments as the measured data holds them, day + seconds / 86400: 01:00
  // lies a fraction of a microsecond below the hour in binary and must not
  // fall to the record of 00:30 (records 30 minutes apart).
  Run();
  const double day = 45000;
  Reports.Hooks.CalendarDay = [day] { return day; };
  // Pipe 1 carries 10 + record: 12, 13, 14, 15 at records 2 to 5.
  const QString row = OneFlowDeviceRow(day, {3600, 5400, 7200, 9000}, "12\r\n13\r\n14\r\n15");
  EXPECT_EQ(row, FlowRow("P1\t4\t13.50\t13.50\t0.00\t"));
}

} // namespace
