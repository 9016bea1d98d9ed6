// The heat run's tables, lookups and prerequisite check on a small heat model.

#include "HeatTestKit.h"

#include "../map/MapTestKit.h"

#include "core/Errors.h"
#include "core/StringList.h"

#include <algorithm>
#include <cmath>

using namespace HeatTest;

namespace {

// Checks how a heat run turns a model into its own tables, how it looks up patterns and curves,
// and which gaps in the model its prerequisite check reports. A test edits the model first and
// then creates a run from it, because the run works on what it read. Created gives a run whose
// engine is not opened, which is enough for lookups and the check. Prepared also opens the engine
// and calls HotInit, which fills the node and link tables. Later tests compare the run's units
// with the template model and the check's verdict on pumps with the exported engine text.
class THeatTables : public ::testing::Test {
public:
  THeatModel M;

  std::unique_ptr<THeatCalc> Created() { return std::make_unique<THeatCalc>(M.Model, 0.0); }
  std::unique_ptr<THeatCalc> Prepared() {
    auto run = Created();
    EXPECT_EQ(run->Engine->OpenM(QByteArray(EngineText)), 0);
    EXPECT_EQ(run->Engine->OpenH(), 0);
    run->HotInit(nullptr, 0);
    return run;
  }
  // Each call creates a new run, so a test can edit the model between calls and see the effect.
  // The order of the problems is kept and is part of what the tests compare.
  QStringList Problems() {
    auto run = Created();
    std::unique_ptr<TStringList> l = run->HeatCheckPrereq();
    QStringList r;
    for (int i = 0; i < l->Count(); ++i)
      r.append((*l)[i]);
    return r;
  }
};

} // namespace

TEST(HeatCreate, RefusesModelLackingALayer) {
  for (const char *name : {"Valve", "TCurve", "ThType"}) {
    THeatModel m(name);
    try {
      THeatCalc run(m.Model, 0);
      ADD_FAILURE() << name;
    } catch (const ERvError &e) {
      // The message ends with the name of the layer; the part between it and the prefix is not
      // compared.
      EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Слой не найден: "))) << e.Message().toStdString();
      EXPECT_TRUE(e.Message().endsWith(QLatin1String(name)));
    }
  }
}

TEST_F(THeatTables, PositionsFollowOneAnother) {
  auto run = Prepared();
  // Position 0 stays empty in both tables, so real entries start at 1. Junctions come before
  // stations and pipes before pumps, whatever their IDs: junction 2 gets position 1 and station 1
  // gets position 2.
  ASSERT_EQ(run->AltNode.size(), 3u); // empty, junction 2, station 1
  ASSERT_EQ(run->AltLink.size(), 3u); // empty, pipe 10, pump 20
  EXPECT_EQ(run->AltNode[0].L, nullptr);
  EXPECT_EQ(run->AltNode[1].ID, 2);
  EXPECT_EQ(run->AltNode[2].ID, 1);
  EXPECT_TRUE(run->IsJunction(1));
  EXPECT_TRUE(run->IsReserv(2));
  EXPECT_EQ(run->AltLink[1].ID, 10);
  EXPECT_EQ(run->AltLink[2].ID, 20);
  // SNode and DNode hold positions in AltNode, not object IDs: the pipe leads from the station at
  // 2 to the junction at 1.
  EXPECT_EQ(run->AltLink[1].SNode, 2);
  EXPECT_EQ(run->AltLink[1].DNode, 1);
  EXPECT_EQ(run->AltNode[1].FEng, run->Engine->NodeIndex(QStringLiteral("F2")));
  EXPECT_EQ(run->AltNode[1].MEng, run->Engine->LinkIndex(QStringLiteral("M2")));
  // -1 marks a node without an "M" link in the engine; 0 would not be a clear sign of absence.
  EXPECT_EQ(run->AltNode[2].MEng, -1);
  EXPECT_THROW(run->GetNode(M.Pipe, 0), ERvError);
  EXPECT_THROW(run->GetLink(M.Junc, 0), ERvError);
}

TEST_F(THeatTables, PipeAndPumpBinding) {
  // Only the return length is set, so the return diameter falls back on the supply's 200.
  // StartTemp reaches the supply segment alone: the return segment starts at 5.
  THeatModel::SetAll(M.Pipe, 10, {{"RLength", "80"}, {"StartTemp", "60"}});
  auto run = Prepared();
  const THeatLink &pipe = run->AltLink[1];
  EXPECT_EQ(pipe.FEng, run->Engine->LinkIndex(QStringLiteral("F10")));
  EXPECT_EQ(pipe.REng, run->Engine->LinkIndex(QStringLiteral("R10")));
  EXPECT_EQ(pipe.RLen, 80);
  EXPECT_EQ(pipe.RDiam, 200); // the supply value applies
  EXPECT_EQ(pipe.FWall, 1.1f);
  // The segment numbers are used as indices below, so the test stops here if either is 0.
  ASSERT_TRUE(pipe.FPart && pipe.RPart);
  EXPECT_EQ(run->Segments.At(pipe.FPart)->Temp, 60);
  EXPECT_EQ(run->Segments.At(pipe.RPart)->Temp, 5); // the model's make-up temperature
  EXPECT_EQ(run->Segments.At(pipe.RPart)->Len, 80);
  // A pump on the return line reads its supply values from "R"+id.
  const THeatLink &pump = run->AltLink[2];
  EXPECT_TRUE(pump.IsOnRev);
  EXPECT_EQ(pump.FEng, run->Engine->LinkIndex(QStringLiteral("R20")));
  EXPECT_EQ(pump.REng, run->Engine->LinkIndex(QStringLiteral("F20")));
  EXPECT_EQ(pump.FLen, 1);
}

TEST_F(THeatTables, ScheduledActions) {
  // The supply has three actions but two times, so none of its actions is taken. The return has
  // two of each, paired line by line: action 3 at 3600 s and action 2 at 60 s.
  THeatModel::SetAll(M.Pipe, 10,
                     {{"FAct", "3\r\n2\r\n3"}, {"FActTime", "3600\r\n60"}, {"RAct", "3\r\n2"}, {"RActTime", "3600\r\n60"}});
  auto run = Prepared();
  ASSERT_EQ(run->ActList.size(), 2u); // the supply lines do not pair up
  // The name is the time as eight hexadecimal digits, 60 = 3C and 3600 = E10. The leading zeros
  // make the order of the text the order of time, so the action at 60 s comes first although it
  // was entered second.
  EXPECT_EQ(run->ActList[0].Name, QStringLiteral("0000003C"));
  EXPECT_EQ(run->ActList[0].Code, QStringLiteral("2"));
  EXPECT_EQ(run->ActList[1].Name, QStringLiteral("00000E10"));
  EXPECT_EQ(run->ActList[1].Link, run->Engine->LinkIndex(QStringLiteral("R10")));
}

TEST_F(THeatTables, StationWithOnlyAPatternStarts) {
  THeatModel::SetAll(M.Resr, 1, {{"OutputTemp", ""}, {"TempPatt", "700"}});
  auto run = Prepared();
  EXPECT_TRUE(std::isnan(run->AltNode[2].ResrOutTemp));
  // The run keeps the text of pattern 700 itself, not its ID.
  EXPECT_EQ(run->AltNode[2].ResrTempPat, QStringLiteral("-10\r\n-20"));
}

TEST_F(THeatTables, TextInAStrictColumnStopsTheStart) {
  THeatModel::SetAll(M.Pipe, 10, {{"Diameter", "двести"}});
  // Prepared would call HotInit outside the EXPECT_THROW, so the engine is opened by hand here.
  auto run = Created();
  ASSERT_EQ(run->Engine->OpenM(QByteArray(EngineText)), 0);
  EXPECT_THROW(run->HotInit(nullptr, 0), ERvError);
}

TEST_F(THeatTables, PatternAndCurveValues) {
  auto run = Created();
  QString pattern;
  // Squares rise by uneven steps, so a value taken from the wrong hour or a wrong blend shows up.
  for (int i = 0; i < 24; ++i)
    pattern += QString::number(i * i) + QStringLiteral("\r\n");
  // The engine is not opened in this test, so the pattern's step and start are set by hand.
  run->PatStep = 3600;
  run->PatStart = 0;
  // 5400 s is one and a half steps: with interpolation the result lies halfway between 1 and 4, at
  // 2.5. Without it the value of the step already begun, 1, holds.
  EXPECT_FLOAT_EQ(run->PatternValue(pattern, 5400, true), 1 + (4 - 1) * 0.5f);
  EXPECT_FLOAT_EQ(run->PatternValue(pattern, 5400, false), 1);
  // 26 hours into a pattern of 24 values is index 2, whose square is 4.
  EXPECT_FLOAT_EQ(run->PatternValue(pattern, 24 * 3600 + 7200, false), 4); // wraps round
  EXPECT_THROW(run->PatternValue(QString(), 0, false), ERvError);
  run->PatStep = 0;
  // The step divides the time, so a step of zero is refused with an exception.
  EXPECT_THROW(run->PatternValue(pattern, 0, false), ERvError);

  EXPECT_FLOAT_EQ(run->CurveValue(QStringLiteral("500"), 15), 1.5f);
  // The curve gives no value at 25, yet at 5 it still gives 1. Unlike PatternValue, which throws
  // on an empty pattern, CurveValue answers NaN when it has nothing to give, so callers have to
  // test for it.
  EXPECT_TRUE(std::isnan(run->CurveValue(QStringLiteral("500"), 25)));
  EXPECT_FLOAT_EQ(run->CurveValue(QStringLiteral("500"), 5), 1);
  EXPECT_TRUE(std::isnan(run->CurveValue(QString(), 5)));
  EXPECT_TRUE(std::isnan(run->CurveValue(QStringLiteral("501"), 5)));
  // The run reads its own copy: a later edit of the model does not reach it.
  M.Curve->Sem()->Put(M.Curve->Sem()->ColID(QStringLiteral("Y")), 500, QStringLiteral("7\r\n8"), -1);
  EXPECT_FLOAT_EQ(run->CurveValue(QStringLiteral("500"), 15), 1.5f);
}

// The other tests of the check rely on this: as the untouched model yields an empty list, whatever
// they find comes from their own edits.
TEST_F(THeatTables, FilledModelHasNoProblems) { EXPECT_EQ(Problems(), QStringList()); }

TEST_F(THeatTables, CraftedModelListsEveryProblem) {
  THeatModel::SetAll(M.Opt, 1,
                     {{"EnergyUnit", ""}, {"NominalTemp", ""}, {"StartTemp", ""}, {"TempPatt", ""},
                      {"IndoorTemp", ""}, {"NomAVG", ""}, {"HalfHeat", ""}, {"Roughness", ""},
                      {"DefOrificeWidth", ""}});
  THeatModel::SetAll(M.Resr, 1, {{"OutputTemp", ""}, {"MaxPower", ""}});
  // The shunt gets only a name, so its missing temperature and height are both reported.
  THeatModel::Point(M.Shnt, 30, 50, {{"Name", "Ш"}});
  // The exchanger runs from a station to a shunt. Neither end is a junction, which gives one
  // problem for the primary circuit and one for the secondary.
  THeatModel::Line(M.HChg, 40, M.Resr, 1, M.Shnt, 30, {{"Name", "ТО"}}, 0, 50);
  THeatModel::SetAll(M.Junc, 2, {{"Elevation", ""}, {"IntDiam", "0"}});
  // The pump names a junction to hold but has neither a pressure nor a pressure pattern for it.
  THeatModel::SetAll(M.Pump, 20, {{"Junction", "2"}});
  // Text that is no number, as in Diameter, is reported here as a missing value, whereas HotInit
  // throws on it. A zero roughness of the supply also counts as missing.
  THeatModel::SetAll(M.Pipe, 10, {{"Length", ""}, {"Diameter", "x"}, {"Roughness", "0"}, {"RLength", "0"},
                                  {"RDiameter", "0"}, {"RRoughness", "0"}});
  const QStringList expected = {
      QStringLiteral("В настройках модели не заполнены используемые тепловые единицы"),
      QStringLiteral("В настройках модели не заполнена номинальная температура нагрузок"),
      QStringLiteral("В настройках модели не заполнена температура подпитки"),
      QStringLiteral("В настройках модели не указан график температуры наружнего воздуха"),
      QStringLiteral("В настройках модели не указана температура в помещении по умолчанию"),
      QStringLiteral("В настройках модели не указана центральная температура для отопления по умолчанию"),
      QStringLiteral("В настройках модели не указан полупериод остывания зданий по умолчанию"),
      QStringLiteral("В настройках модели не указана шероховатость объектов сети по умолчанию"),
      QStringLiteral("В настройках модели не указана толщина шайбы по умолчанию"),
      QStringLiteral("Не заполнена выходная температура станции ТЭЦ=1"),
      QStringLiteral("Не заполнена максимальная мощность станции ТЭЦ=1"),
      QStringLiteral("Не заполнена выходная температура шунта Ш=30"),
      QStringLiteral("Не заполнена высота шунта Ш=30"),
      QStringLiteral("Не указана температура, поддерживаемая теплообменником ТО=40"),
      QStringLiteral("Первичный контур теплообменника должен быть расположен на узле ТО=40"),
      QStringLiteral("Вторичный контур теплообменника должен быть расположен на узле ТО=40"),
      QStringLiteral("Ошибка диаметра вторичного контура теплообменника ТО=40"),
      QStringLiteral("Не указана высота узла=2"),
      QStringLiteral("Внутренний диаметр равен нулю=2"),
      QStringLiteral("Насос имеет точку стабилизации без значения или графика=20"),
      QStringLiteral("Отсутствует длина трубы=10"),
      QStringLiteral("Отсутствует диаметр трубы=10"),
      QStringLiteral("Отсутствует шероховатость трубы=10"),
      QStringLiteral("Ошибка длины обратной трубы=10"),
      QStringLiteral("Ошибка диаметра обратной трубы=10"),
      QStringLiteral("Ошибка шероховатости обратной трубы=10"),
  };
  // The whole list is compared, so the order counts too: options, stations, shunts, exchangers,
  // junctions, pumps, pipes. The number after "=" is the ID of the object.
  EXPECT_EQ(Problems(), expected);
}

TEST_F(THeatTables, StationNeedsAnOutputTemperatureOfItsOwn) {
  // The outdoor-temperature pattern of the options is filled here: it gives
  // a station no output temperature of its own.
  const struct {
    const char *Out, *Patt, *Curve;
    bool Listed;
  } cases[] = {{"", "", "", true}, {"", "700", "", false}, {"", "", "500", false}, {"90", "", "", false}};
  for (const auto &c : cases) {
    // The cases share one model, so each sets the three columns, the empty ones too; otherwise a
    // value of the case before would remain.
    THeatModel::SetAll(M.Resr, 1, {{"OutputTemp", c.Out}, {"TempPatt", c.Patt}, {"TempCurv", c.Curve}});
    const QStringList expected =
        c.Listed ? QStringList{QStringLiteral("Не заполнена выходная температура станции ТЭЦ=1")} : QStringList();
    EXPECT_EQ(Problems(), expected) << c.Out << "/" << c.Patt << "/" << c.Curve;
  }
}

TEST_F(THeatTables, ReturnValuesAreReportedOnlyWhenZero) {
  THeatModel::SetAll(M.Pipe, 10, {{"RLength", "0"}});
  EXPECT_EQ(Problems(), QStringList{QStringLiteral("Ошибка длины обратной трубы=10")});
  // An empty return length is no fault, because the supply value then applies; a zero is a value
  // that was entered and is wrong.
  THeatModel::SetAll(M.Pipe, 10, {{"RLength", ""}});
  EXPECT_EQ(Problems(), QStringList());
}

TEST_F(THeatTables, ConsumerWhoseTemperaturesCoincideIsListed) {
  // Indoor equal to the design outdoor temperature would divide by zero.
  THeatModel::SetAll(M.Junc, 2, {{"IndoorTemp", "-30"}});
  const QStringList p = Problems();
  ASSERT_EQ(p.size(), 1);
  EXPECT_TRUE(p[0].endsWith(QStringLiteral("=2")));
  // With its own IndoorTemp emptied, the junction falls back on the default indoor temperature,
  // and NomAVG now causes the clash.
  THeatModel::SetAll(M.Junc, 2, {{"IndoorTemp", ""}, {"NomAVG", "20"}});
  EXPECT_EQ(Problems().size(), 1);
}

TEST(HeatEnergyUnits, TheTemplatesUnitsAreTheOnesTheRunReckonsIn) {
  // A heat load typed in the unit its caption names must reach the run as
  // the same heat. The run's own unit is one megacalorie per second.
  const double mcalPerS = 4.1868e6; // watts
  // The table holds each unit in watts, and dividing by mcalPerS gives the factor expected of the
  // run. For a gigacalorie per hour that is 1000 megacalories over 3600 s, about 0.2778.
  const std::pair<const char *, double> units[] = {
      {"Гкал/ч", 1e9 * 4.1868 / 3600}, {"МВт", 1e6},         {"Мкал/с", mcalPerS},
      {"кВт", 1e3},                    {"ккал/ч", 4186.8 / 3600}, {"МДж/ч", 1e6 / 3600}};
  TAlphaRender m;
  ASSERT_EQ(MapTest::Load(m, MapTest::TemplateLines("Empty.zidIrez")), QString());
  TMemTable *table = m.GetLayer(MapTest::Full("Settings", "EnergyUnit"))->Sem();
  // An empty table would let the loop below pass without checking a single unit.
  ASSERT_GT(table->Count(), 0);
  const int capt = table->ColID(QStringLiteral("Capt"));
  for (int i = 0; i < table->Count(); ++i) {
    const qint64 code = table->GetKey(i);
    const QString caption = table->Get(capt, code, -1);
    const auto *unit = std::find_if(std::begin(units), std::end(units),
                                    [&](const auto &u) { return caption == QString::fromUtf8(u.first); });
    // A caption missing from the list above stops the test before the end iterator is
    // dereferenced, so a unit added to the template needs a row there.
    ASSERT_NE(unit, std::end(units)) << caption.toStdString();
    EXPECT_NEAR(HeatEnergyFactor(QString::number(code)), unit->second / mcalPerS, 1e-9) << caption.toStdString();
  }
  // New models start in a unit the run knows.
  TMemTable *opt = m.GetLayer(MapTest::Full("Model", "Option"))->Sem();
  // The option stores the key of a row in the unit table. Empty or unreadable text becomes 0 in
  // toLongLong.
  EXPECT_GE(table->IndexOf(opt->Get(opt->ColID(QStringLiteral("EnergyUnit")), opt->GetKey(0), -1).toLongLong()), 0);
}

TEST(HeatCheck, APumpHoldingAPressureIsListedWhenNoPressureOfItReachesTheEngine) {
  // The pressure a pump holds at its junction is its StabPress or its
  // pressure pattern; its speed pattern holds none. A pump the check lets
  // through must find its pressure in the engine's [Press] rows.
  const struct {
    const char *StabPress, *PressPattern, *SpeedPattern;
    bool Listed;
  } cases[] = {{"", "", "", true}, {"30", "", "", false}, {"", "61", "", false}, {"", "", "62", true}};
  // Each case builds a new project, so no value of one pump setup is left for the next.
  for (const auto &c : cases) {
    THeatProject m;
    VGLayer *ppat = m.Model.GetLayer(Full("Table", "PPattern"));
    ASSERT_NE(ppat, nullptr);
    for (qint64 id : {61, 62}) {
      // Both patterns exist and hold data, so the cases differ only in which column of the pump
      // names one.
      ppat->Sem()->Add(id);
      ppat->Sem()->Put(ppat->Sem()->ColID(QStringLiteral("Data")), id, QStringLiteral("1"), -1);
    }
    // The first pair is spelled out because the type of the whole list is deduced from it; the
    // bare braces after it then convert to that type.
    for (const auto &[col, value] : {std::pair{"Junction", "3"}, {"StabPress", c.StabPress},
                                     {"PressPattern", c.PressPattern}, {"Pattern", c.SpeedPattern}}) {
      const int n = m.Pump->Sem()->ColID(QLatin1String(col));
      ASSERT_GT(n, 0) << col;
      m.Pump->Sem()->Put(n, 20, QLatin1String(value), -1);
    }
    THeatCalc run(m.Model, 0.0);
    const std::unique_ptr<TStringList> problems = run.HeatCheckPrereq();
    bool listed = false;
    // Only the message about the pump's pressure is looked for, so other problems of the project
    // do not affect the result.
    for (int i = 0; i < problems->Count(); ++i)
      listed = listed || (*problems)[i] == QStringLiteral("Насос имеет точку стабилизации без значения или графика=20");
    EXPECT_EQ(listed, c.Listed) << c.StabPress << "/" << c.PressPattern << "/" << c.SpeedPattern;
    const QString text = QString::fromLatin1(ExportedText(m.Model));
    const QString press = text.mid(text.indexOf(QLatin1String("[Press]")));
    // The row names the supply link of pump 20 and the supply node of junction 3. It must be there
    // exactly when the check is silent: a listed pump with a row would be a false alarm, and an
    // unlisted one without a row would run with no pressure to hold.
    EXPECT_EQ(press.contains(QLatin1String("F20 F3")), !c.Listed) << press.left(80).toStdString();
  }
}
