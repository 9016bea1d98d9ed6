// Import of engine input text into a water model made from the template.

#include "InpTestKit.h"

#include "EngineLib.h"
#include "core/Numbers.h"
#include "inp/WaterImport.h"

#include <cmath>

using namespace InpTest;

namespace {

class WaterImport : public TWaterModelFixture {};

QStringList Import(TAlphaRender &M, const QStringList &Lines, bool WithOptions = true) {
  TMultyTable set;
  set.ImportFromINP(Lines);
  TLoadWarnings w;
  ImportWaterModel(M, set, WithOptions, w);
  return w.Lines();
}

const QStringList kSmall = {
    "[Junctions]", "J1 10 5 1 ;first", "j2 11", "[Reservoirs]", "R1 50", "[Tanks]", "T1 20 3 1 9 10 0 TC",
    "[Pipes]", "P1 R1 J1 100 200 120", "P2 J1 J2 100 150 120 Closed", "P3 J2 T1 50 150 120 0.5 Open",
    "[Pumps]", "U1 J1 T1 25 HEAD C1 SPEED 0.9", "[Valves]", "V1 J2 T1 100 PRV 30",
    "[Demands]", "J1 5 1", "J1 2", "[Patterns]", "1 1.0 1.2", "1 0.8", "[Curves]", "C1 10 50", "TC 0 0", "TC 10 100",
    "EC 10 70", "[Energy]", "Pump U1 Efficiency EC", "[Coordinates]", "J1 1 2", "J2 3 4", "R1 0 0", "T1 5 5",
    "[Vertices]", "P2 2 3", "[Reactions]", "Wall P1 -0.5", "Bulk P3 -1.5", "[Emitters]", "J2 0.7", "[Status]", "V1 Closed",
    "[Times]", "Duration 24", "Hydraulic Timestep 1:30", "Start ClockTime 6 PM", "[Options]", "Units LPS",
    "Unbalanced Continue 10", "Quality Chemical mg/L",
    // This program's own text: its emitter rows hold required pressures.
    "[End]", "HDSM="};

} // namespace

TEST_F(WaterImport, ElementsPatternsCurvesAndOptions) {
  TAlphaRender m;
  NewWaterModel(m);
  const QStringList warnings = Import(m, kSmall);
  TMemTable *junc = SemOf(m, "Model", "Junction");
  ASSERT_EQ(junc->Count(), 2);
  const qint64 j1 = RowOf(junc, "Name", "J1");
  EXPECT_EQ(Cell(junc, "Elevation", j1), "10");
  EXPECT_EQ(Cell(junc, "Comment", j1), "first");
  // The demand lines replace the base demand, each with its own pattern.
  EXPECT_EQ(junc->SubCnt(junc->ColID("Demand"), j1), 2);
  EXPECT_EQ(junc->GetSub(junc->ColID("Demand"), j1, 2), "2");
  TMemTable *dpat = SemOf(m, "Table", "DPattern");
  const qint64 p1 = RowOf(dpat, "Name", "1");
  EXPECT_EQ(junc->GetSub(junc->ColID("Pattern"), j1, 1), QString::number(p1));
  EXPECT_EQ(junc->GetSub(junc->ColID("Pattern"), j1, 2), "");
  EXPECT_EQ(dpat->SubCnt(dpat->ColID("Data"), p1), 3); // a pattern continued over two lines
  for (const char *t : {"PPattern", "SPattern", "CPattern"})
    EXPECT_EQ(SemOf(m, "Table", t)->Count(), 1) << t;
  EXPECT_EQ(Cell(junc, "ReqPress", RowOf(junc, "Name", "j2")), "0.7");

  // Curves go to the table of their use.
  TMemTable *tank = SemOf(m, "Model", "Tank");
  TMemTable *scurve = SemOf(m, "Table", "SCurve");
  EXPECT_EQ(Cell(tank, "Curve", tank->GetKey(0)), QString::number(RowOf(scurve, "Name", "TC")));
  EXPECT_EQ(scurve->SubCnt(scurve->ColID("X"), RowOf(scurve, "Name", "TC")), 2);
  TMemTable *pump = SemOf(m, "Model", "Pump");
  const qint64 u1 = pump->GetKey(0);
  EXPECT_EQ(Cell(pump, "Head", u1), "25");
  EXPECT_EQ(Cell(pump, "Curve", u1), QString::number(RowOf(SemOf(m, "Table", "QHCurve"), "Name", "C1")));
  EXPECT_EQ(Cell(pump, "Speed", u1), "0.9");
  EXPECT_EQ(Cell(pump, "Effic", u1), QString::number(RowOf(SemOf(m, "Table", "ECurve"), "Name", "EC")));

  // Pipes: a status right after the roughness; ends tied; vertices kept.
  TMemTable *status = SemOf(m, "Settings", "Status");
  TMemTable *pipe = SemOf(m, "Model", "Pipe");
  const qint64 pp2 = RowOf(pipe, "Name", "P2"), pp3 = RowOf(pipe, "Name", "P3");
  EXPECT_EQ(Cell(pipe, "Status", pp2), QString::number(RowOf(status, "Name", "Closed")));
  EXPECT_EQ(Cell(pipe, "MinorLoss", pp2), "");
  EXPECT_EQ(Cell(pipe, "MinorLoss", pp3), "0.5");
  EXPECT_EQ(Cell(pipe, "WallCoef", RowOf(pipe, "Name", "P1")), "-0.5");
  EXPECT_EQ(Cell(pipe, "BulkCoef", pp3), "-1.5");
  // Both coefficients reach the engine's text: a run does not fall back on
  // the global ones.
  const QStringList reactions = SectionLines(ExportWaterText(m, true), QStringLiteral("Reactions"));
  EXPECT_TRUE(reactions.contains(QStringLiteral("Wall P1 -0.5"))) << reactions.join('\n').toStdString();
  EXPECT_TRUE(reactions.contains(QStringLiteral("Bulk P3 -1.5"))) << reactions.join('\n').toStdString();
  VGLayer *pipes = m.GetLayer(Full("Model", "Pipe"));
  EXPECT_EQ(pipes->GetGeom(pp2, false)->PointCnt(), 3);
  EXPECT_EQ(pipes->MasterLID(pp2), RowOf(junc, "Name", "j2")); // ids match without regard to case
  TMemTable *valve = SemOf(m, "Model", "Valve");
  EXPECT_EQ(Cell(valve, "Type", valve->GetKey(0)), QString::number(RowOf(SemOf(m, "Settings", "VType"), "Name", "PRV")));
  EXPECT_EQ(Cell(valve, "Status", valve->GetKey(0)), QString::number(RowOf(status, "Name", "Closed")));

  TMemTable *opt = SemOf(m, "Model", "Option");
  const qint64 o = opt->GetKey(0);
  EXPECT_EQ(Cell(opt, "Duration", o), "86400");
  EXPECT_EQ(Cell(opt, "Hydraulic Timestep", o), "5400");
  EXPECT_EQ(Cell(opt, "Start ClockTime", o), "64800");
  EXPECT_EQ(Cell(opt, "ExtraIter", o), "10");
  EXPECT_EQ(Cell(opt, "VolUnit", o), QString::number(RowOf(SemOf(m, "Settings", "VolUnit"), "Name", "LPS")));
  EXPECT_EQ(Cell(opt, "Pattern", o), QString::number(p1)); // the file's pattern "1" by default
  // [Reactions] and [Energy] are missing: their keys take the engine's defaults.
  EXPECT_EQ(Cell(opt, "Order Bulk", o), "1");
  EXPECT_EQ(Cell(opt, "Global Efficiency", o), "75");
  EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
}

// EPANET saves a network with "GLOBAL EFFIC", every tank's mixing row with
// its fraction and the rule step it takes by default: read, or left as the
// defaults they are, and not listed.
TEST_F(WaterImport, RowsAsEpanetSavesThem) {
  QStringList lines = kSmall;
  lines.insert(lines.indexOf(QStringLiteral("Pump U1 Efficiency EC")) + 1, QStringLiteral("GLOBAL EFFIC 65.0000"));
  lines << QStringLiteral("[Mixing]") << QStringLiteral("T1 MIXED 1.0000");
  // A tenth of the hydraulic step of 1:30, held within the pattern step of an hour.
  lines.insert(lines.indexOf(QStringLiteral("Hydraulic Timestep 1:30")) + 1, QStringLiteral("RULE TIMESTEP 0:06:00"));
  {
    TAlphaRender m;
    NewWaterModel(m);
    const QStringList warnings = Import(m, lines);
    TMemTable *opt = SemOf(m, "Model", "Option");
    EXPECT_EQ(Cell(opt, "Global Efficiency", opt->GetKey(0)), "65.0000");
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
  }
  // A mixing model or a rule step the model does not keep is still listed.
  lines.last() = QStringLiteral("T1 2COMP 0.5");
  lines[lines.indexOf(QStringLiteral("RULE TIMESTEP 0:06:00"))] = QStringLiteral("RULE TIMESTEP 0:05");
  TAlphaRender m;
  NewWaterModel(m);
  const QStringList warnings = Import(m, lines);
  ASSERT_EQ(warnings.size(), 2) << warnings.join('\n').toStdString();
  EXPECT_TRUE(warnings.filter(QStringLiteral("Не перенесено: [MIXING]")).size() == 1) << warnings.join('\n').toStdString();
  EXPECT_TRUE(warnings.filter(QStringLiteral("Не перенесено: [TIMES] RULE TIMESTEP")).size() == 1)
      << warnings.join('\n').toStdString();
}

// A pipe keeps its wall and bulk coefficients; a tank's bulk coefficient,
// or a row naming no pipe, has no place in the model and is listed.
TEST_F(WaterImport, ReactionRowsOfNoPipeAreListed) {
  QStringList lines = kSmall;
  lines.insert(lines.indexOf(QStringLiteral("Bulk P3 -1.5")) + 1, QStringLiteral("Bulk T1 -0.4"));
  lines.insert(lines.indexOf(QStringLiteral("Bulk P3 -1.5")) + 1, QStringLiteral("Wall P9 -0.2"));
  TAlphaRender m;
  NewWaterModel(m);
  const QStringList warnings = Import(m, lines);
  TMemTable *pipe = SemOf(m, "Model", "Pipe");
  EXPECT_EQ(Cell(pipe, "WallCoef", RowOf(pipe, "Name", "P1")), "-0.5");
  EXPECT_EQ(Cell(pipe, "BulkCoef", RowOf(pipe, "Name", "P3")), "-1.5");
  const QStringList listed = warnings.filter(QStringLiteral("Не перенесено: [REACTIONS]"));
  ASSERT_EQ(listed.size(), 1) << warnings.join('\n').toStdString();
  EXPECT_TRUE(listed[0].contains(QStringLiteral("Bulk T1"))) << listed[0].toStdString();
  EXPECT_TRUE(listed[0].contains(QStringLiteral("Wall P9"))) << listed[0].toStdString();
  EXPECT_FALSE(listed[0].contains(QStringLiteral("P1"))) << listed[0].toStdString();
}

// Heads and flows of a text through the water engine, step after step.
std::vector<std::vector<double>> EngineRun(const QByteArray &Text) {
  TEngineLib lib;
  std::vector<std::vector<double>> steps;
  if (!lib.Loaded() || lib.Open(Text.toStdString()) != 0 || lib.ENopenH() != 0 || lib.ENinitH(0) != 0) {
    ADD_FAILURE() << JoinedMessages(lib);
    return steps;
  }
  int njuncs = 0, ntanks = 0, npipes = 0, npumps = 0, nvalves = 0;
  lib.ENnodes(&njuncs, &ntanks);
  lib.ENlinks(&npipes, &npumps, &nvalves);
  const int nnodes = njuncs + ntanks, nlinks = npipes + npumps + nvalves;
  int tstep = 0;
  do {
    int t = 0;
    EXPECT_LE(lib.ENrunH(&t), 100) << JoinedMessages(lib);
    std::vector<double> v(size_t(nnodes + nlinks));
    lib.ENhead(v.data(), nnodes, nullptr);
    lib.ENflow(v.data() + nnodes, nlinks, nullptr);
    steps.push_back(v);
    lib.ENnextH(&tstep);
  } while (tstep > 0);
  return steps;
}

// A network that gives its pressures in bar: the valve settings, pressure
// limits and pressure conditions come into the metres of a model in litres
// per second, and the model runs as the text does.
TEST_F(WaterImport, PressuresComeInTheModelsUnit) {
  const QStringList text = {
      "[Junctions]", "J1 0 10", "J2 0 20", "J3 0 5", "[Reservoirs]", "R1 100",
      "[Pipes]", "P1 R1 J1 500 300 120", "P3 J2 J3 300 200 120", "P4 R1 J3 2000 100 120",
      "[Valves]", "V1 J1 J2 200 PRV 3", "V2 J3 J2 100 PSV 1", "V3 J1 J3 100 TCV 5",
      "[Status]", "V2 1.5",
      "[Controls]", "LINK V1 2.5 AT TIME 2", "LINK P4 CLOSED IF NODE J3 ABOVE 4",
      "[Rules]", "RULE A", "IF JUNCTION J2 PRESSURE BELOW 2.6", "THEN VALVE V1 SETTING IS 3.5",
      "AND VALVE V3 SETTING IS 4",
      "[Times]", "Duration 6", "Hydraulic Timestep 1",
      "[Options]", "Units LPS", "Pressure Exponent 0.5", "Pressure BAR", "Demand Model PDA", "Minimum Pressure 0.5",
      "Required Pressure 2.5"};
  TAlphaRender m;
  NewWaterModel(m);
  const QStringList warnings = Import(m, text);
  for (const QString &w : warnings)
    EXPECT_FALSE(w.contains(QStringLiteral("PRESSURE"))) << w.toStdString();
  const double metresPerBar = 0.3048 / (0.068948 * 0.4333); // as EPANET converts
  const auto inMetres = [&](double Bar) { return FloatToStr(Bar * metresPerBar); };
  TMemTable *valve = SemOf(m, "Model", "Valve");
  EXPECT_EQ(Cell(valve, "Setting", RowOf(valve, "Name", "V1")), inMetres(3));
  EXPECT_EQ(Cell(valve, "Setting", RowOf(valve, "Name", "V2")), inMetres(1.5)); // by [Status]
  EXPECT_EQ(Cell(valve, "Setting", RowOf(valve, "Name", "V3")), "5");           // a loss coefficient
  TMemTable *opt = SemOf(m, "Model", "Option");
  EXPECT_EQ(Cell(opt, "Minimum Pressure", opt->GetKey(0)), inMetres(0.5));
  EXPECT_EQ(Cell(opt, "Required Pressure", opt->GetKey(0)), inMetres(2.5));
  QStringList ifValues, thenValues;
  TMemTable *rule = SemOf(m, "Model", "Rule");
  for (int i = 0; i < rule->Count(); ++i) {
    ifValues << Cell(rule, "IfVal", rule->GetKey(i)).split(QStringLiteral("\r\n"));
    thenValues << Cell(rule, "ThenVal", rule->GetKey(i)).split(QStringLiteral("\r\n"));
  }
  EXPECT_TRUE(ifValues.contains(inMetres(4))) << ifValues.join(' ').toStdString();   // the control on J3
  EXPECT_TRUE(ifValues.contains(inMetres(2.6))) << ifValues.join(' ').toStdString(); // the rule on J2
  for (const QString &v : {inMetres(2.5), inMetres(3.5), QStringLiteral("4"), QStringLiteral("CLOSED")})
    EXPECT_TRUE(thenValues.contains(v)) << v.toStdString() << ": " << thenValues.join(' ').toStdString();

  // Without controls and rules, which act at other moments as rules, the
  // model's text runs as the original.
  QStringList plain = text;
  plain.erase(plain.begin() + plain.indexOf(QStringLiteral("[Controls]")),
              plain.begin() + plain.indexOf(QStringLiteral("[Times]")));
  TAlphaRender n;
  NewWaterModel(n);
  Import(n, plain);
  const auto a = EngineRun(plain.join('\n').toLatin1()), b = EngineRun(TMultyTable::LinesToAnsi(ExportWaterText(n)));
  ASSERT_EQ(a.size(), b.size());
  ASSERT_FALSE(a.empty());
  for (size_t t = 0; t < a.size(); ++t)
    for (size_t i = 0; i < a[t].size(); ++i)
      EXPECT_NEAR(a[t][i], b[t][i], 1e-6 * (1 + std::fabs(a[t][i]))) << "step " << t << ", value " << i;
}

// The engine reads every pressure unit through the liquid's relative density,
// the model's own metres or psi too, so the density drops out of the conversion:
// with a denser liquid the imported model still runs as the text does.
TEST_F(WaterImport, PressureUnitsWithADenserLiquidRunAsTheText) {
  const struct {
    const char *Units;
    const char *Pressure;
  } cases[] = {{"LPS", "PSI"}, {"LPS", "KPA"}, {"LPS", "FEET"}, {"GPM", "METERS"}, {"GPM", "FEET"}, {"GPM", "KPA"}};
  for (const auto &c : cases) {
    const QStringList text = {
        "[Junctions]", "J1 0 10", "J2 0 20", "J3 0 5", "[Reservoirs]", "R1 100",
        "[Pipes]", "P1 R1 J1 500 300 120", "P3 J2 J3 300 200 120", "P4 R1 J3 2000 100 120",
        "[Valves]", "V1 J1 J2 200 PRV 30", "V2 J3 J2 100 PSV 20",
        "[Times]", "Duration 2", "Hydraulic Timestep 1",
        "[Options]", QStringLiteral("Units %1").arg(QLatin1String(c.Units)),
        QStringLiteral("Pressure %1").arg(QLatin1String(c.Pressure)), "Specific Gravity 1.3"};
    TAlphaRender m;
    NewWaterModel(m);
    Import(m, text);
    const auto a = EngineRun(text.join('\n').toLatin1()), b = EngineRun(TMultyTable::LinesToAnsi(ExportWaterText(m)));
    ASSERT_EQ(a.size(), b.size()) << c.Units << " " << c.Pressure;
    ASSERT_FALSE(a.empty());
    // The converted settings differ from the text's in their last digits, and
    // the engine's trials stop at its accuracy, so two runs agree to a few
    // millionths (with a gravity of 1 too); the wrong gravity is off by 30 %.
    for (size_t t = 0; t < a.size(); ++t)
      for (size_t i = 0; i < a[t].size(); ++i)
        EXPECT_NEAR(a[t][i], b[t][i], 1e-4 * (1 + std::fabs(a[t][i])))
            << c.Units << " " << c.Pressure << ", step " << t << ", value " << i;
  }
}

TEST_F(WaterImport, RangeRowsAreListedNotReadAsOneElement) {
  // "1 2 0.5" gives every node from 1 to 2 its quality, "4 5 Closed" closes
  // the links from 4 to 5: read as one element's row, node 1 would get the
  // quality 2 and pump 4 the speed 5.
  TAlphaRender m;
  NewWaterModel(m);
  const QStringList warnings =
      Import(m, {"[Junctions]", "1 10", "2 11", "[Reservoirs]", "9 50", "[Pipes]", "3 9 1 100 200 120", "[Pumps]",
                 "4 1 2 HEAD C1", "[Curves]", "C1 10 50", "[Quality]", "1 2 0.5", "2 0.25", "[Status]", "4 5 Closed",
                 "[Options]", "Quality Chemical mg/L"});
  TMemTable *junc = SemOf(m, "Model", "Junction"), *pump = SemOf(m, "Model", "Pump");
  EXPECT_EQ(Cell(junc, "InitQual", RowOf(junc, "Name", "1")), "");
  EXPECT_EQ(Cell(junc, "InitQual", RowOf(junc, "Name", "2")), "0.25");
  EXPECT_EQ(Cell(pump, "Speed", pump->GetKey(0)), "");
  EXPECT_EQ(warnings.filter(QStringLiteral("Диапазон элементов не перенесен")),
            QStringList{QStringLiteral("Диапазон элементов не перенесен: [Quality], строка 1: 1 2, "
                                       "[Status], строка 1: 4 5 (всего: 2)")})
      << warnings.join('\n').toStdString();
}

TEST_F(WaterImport, ClockTimesAndDurations) {
  const struct {
    const char *Line;
    const char *Column;
    const char *Seconds;
  } cases[] = {{"Start ClockTime 6 PM", "Start ClockTime", "64800"},   {"Start ClockTime 12 AM", "Start ClockTime", "0"},
               {"Start ClockTime 12 PM", "Start ClockTime", "43200"},  {"Start ClockTime 6:30", "Start ClockTime", "23400"},
               {"Hydraulic Timestep 1:30", "Hydraulic Timestep", "5400"}, {"Duration 24", "Duration", "86400"},
               {"Hydraulic Timestep 15 MIN", "Hydraulic Timestep", "900"}, {"Duration 2 DAYS", "Duration", "172800"}};
  for (const auto &c : cases) {
    TAlphaRender m;
    NewWaterModel(m);
    Import(m, {"[Junctions]", "J1 1", "[Times]", c.Line});
    TMemTable *opt = SemOf(m, "Model", "Option");
    EXPECT_EQ(Cell(opt, c.Column, opt->GetKey(0)), QString::fromLatin1(c.Seconds)) << c.Line;
  }
}

TEST_F(WaterImport, AMissingNodeStopsTheImportAndOneUndoRemovesAll) {
  TAlphaRender m;
  NewWaterModel(m);
  const QString failure = FailureOf([&] {
    Import(m, {"[Junctions]", "J1 1", "J2 2", "[Patterns]", "1 1", "[Pipes]", "P1 J1 J2 1 1 1", "P2 J1 J9 1 1 1"});
  });
  EXPECT_TRUE(failure.startsWith(QStringLiteral("Точка не найдена: J9"))) << failure.toStdString();
  EXPECT_TRUE(failure.contains(QStringLiteral("[Pipes], строка 2"))) << failure.toStdString();
  EXPECT_EQ(SemOf(m, "Model", "Junction")->Count(), 2); // what was imported stays
  EXPECT_EQ(SemOf(m, "Model", "Pipe")->Count(), 1);
  EXPECT_EQ(History->UndoComment(), QStringLiteral("импорт модели"));
  History->Undo();
  EXPECT_EQ(SemOf(m, "Model", "Junction")->Count(), 0);
  EXPECT_EQ(SemOf(m, "Model", "Pipe")->Count(), 0);
  EXPECT_EQ(SemOf(m, "Table", "DPattern")->Count(), 0);
}

TEST_F(WaterImport, MissingLayersAreNamedBeforeAnythingChanges) {
  TAlphaRender m;
  NewWaterModel(m);
  m.Del(m.GetLayer(Full("Settings", "VType")));
  EXPECT_EQ(FailureOf([&] { Import(m, {"[Junctions]", "J1 1"}); }),
            QStringLiteral("Ошибка поиска слоя: Settings") + QChar(0x08) + QStringLiteral("VType"));
  EXPECT_EQ(SemOf(m, "Model", "Junction")->Count(), 0);
}

TEST_F(WaterImport, ControlsAndRulesBecomeRuleObjects) {
  TAlphaRender m;
  NewWaterModel(m);
  const QStringList warnings = Import(m, {"[Junctions]", "J1 1", "[Tanks]", "T1 20 3 1 9 10 0", "[Pipes]",
                                          "P1 J1 T1 1 1 1", "[Pumps]", "U1 J1 T1 HEAD C1", "[Curves]", "C1 10 50",
                                          "[Controls]", "LINK P1 OPEN AT TIME 1", "LINK U1 CLOSED IF NODE T1 ABOVE 8",
                                          "LINK P1 CLOSED IF NODE J1 BELOW 20", "LINK P1 OPEN IF NODE X9 BELOW 20",
                                          "[Rules]", "RULE R1", "IF TANK T1 LEVEL >= 5", "AND SYSTEM CLOCKTIME = 6 PM",
                                          "THEN PUMP U1 STATUS IS OPEN", "AND PIPE P1 STATUS IS CLOSED",
                                          "ELSE PUMP U1 STATUS IS CLOSED", "PRIORITY 2", "RULE R2", "IF TANK T1 LEVEL >= 5",
                                          "AND LINK P1 FLOW > 3", "THEN PUMP U1 STATUS IS OPEN"});
  TMemTable *rules = SemOf(m, "Model", "Rule");
  // Three controls and the rule R1; R2 has a condition no template says.
  ASSERT_EQ(rules->Count(), 4);
  EXPECT_LT(RowOf(rules, "Name", "R2"), 0);
  const qint64 c0 = RowOf(rules, "Name", "Control 0"), c1 = RowOf(rules, "Name", "Control 1"),
               c2 = RowOf(rules, "Name", "Control 2");
  ASSERT_GE(c0, 0);
  ASSERT_GE(c1, 0);
  ASSERT_GE(c2, 0);
  TMemTable *templates = SemOf(m, "Settings", "RuleTemplate");
  const auto templateOf = [&](qint64 Rule, const char *Col) {
    return Cell(templates, Col, rules->GetSub(rules->ColID("Template"), Rule, 1).toLongLong());
  };
  // A time control is the rule "SYSTEM TIME =" at its time.
  EXPECT_EQ(templateOf(c0, "Layer"), "SYSTEM");
  EXPECT_EQ(templateOf(c0, "Property"), "TIME");
  EXPECT_EQ(templateOf(c0, "Rel"), "=");
  EXPECT_EQ(Cell(rules, "IfVal", c0), "1:00:00");
  EXPECT_EQ(templateOf(c1, "Property"), "LEVEL");
  EXPECT_EQ(Cell(rules, "ThenVal", c1), "CLOSED");
  // A node control on a junction tests its pressure.
  EXPECT_EQ(templateOf(c2, "Property").toUpper(), "PRESSURE");
  const qint64 r1 = RowOf(rules, "Name", "R1");
  EXPECT_EQ(rules->SubCnt(rules->ColID("LogOp"), r1), 2);
  EXPECT_EQ(rules->GetSub(rules->ColID("IfVal"), r1, 2), "18:00:00");
  EXPECT_EQ(rules->SubCnt(rules->ColID("Then"), r1), 2);
  EXPECT_EQ(rules->SubCnt(rules->ColID("Else"), r1), 1);
  const QString all = warnings.join('\n');
  EXPECT_TRUE(all.contains(QStringLiteral("нет объекта условия: [Controls], строка 4: X9"))) << all.toStdString();
  EXPECT_TRUE(all.contains(QStringLiteral("Правило не перенесено: условие не выражается шаблоном правил: [Rules], строка 8: R2")))
      << all.toStdString();
  EXPECT_TRUE(all.contains(QStringLiteral("Приоритет правила не перенесен"))) << all.toStdString();
  EXPECT_TRUE(all.contains(QStringLiteral("результаты расчета могут отличаться: [Controls] строка 1, "
                                          "строка 2, строка 3"))) << all.toStdString();
}

TEST_F(WaterImport, RuleElapsedTimeKeepsItsUnit) {
  // The engine reads "SYSTEM TIME = 30 MIN" as half an hour; the rule keeps
  // that time, not 30 hours.
  const std::pair<const char *, const char *> cases[] = {
      {"30 MIN", "0:30:00"}, {"90 SEC", "0:01:30"}, {"2 HOURS", "2:00:00"}, {"1 DAY", "24:00:00"}, {"4:00", "4:00"}};
  for (const auto &[time, expected] : cases) {
    TAlphaRender m;
    NewWaterModel(m);
    Import(m, {"[Junctions]", "J1 1", "J2 1", "[Pipes]", "P1 J1 J2 1 1 1", "[Rules]", "RULE R1",
               QStringLiteral("IF SYSTEM TIME = ") + time, "THEN PIPE P1 STATUS IS CLOSED"});
    TMemTable *rules = SemOf(m, "Model", "Rule");
    const qint64 r1 = RowOf(rules, "Name", "R1");
    ASSERT_GE(r1, 0) << time;
    EXPECT_EQ(Cell(rules, "IfVal", r1), QString::fromLatin1(expected)) << time;
  }
}

// A time control whose time the engine refuses (before the start, or past
// what its clock counts) is listed, not made a rule that would stop every run.
TEST_F(WaterImport, TimeControlOutOfRangeIsListedNotRuled) {
  for (const char *time : {"-2", "-30 MIN", "700000"}) {
    TAlphaRender m;
    NewWaterModel(m);
    const QStringList warnings = Import(m, {"[Junctions]", "J1 1", "J2 1", "[Pipes]", "P1 J1 J2 1 1 1", "[Controls]",
                                            QStringLiteral("LINK P1 CLOSED AT TIME ") + time});
    EXPECT_EQ(SemOf(m, "Model", "Rule")->Count(), 0) << time;
    EXPECT_TRUE(warnings.join('\n').contains(QStringLiteral("Управление не перенесено: [Controls], строка 1")))
        << time << ": " << warnings.join('\n').toStdString();
  }
}

TEST_F(WaterImport, OracleNetworksWithCommentedHeaders) {
  QFile f(OracleNet(QStringLiteral("small"), QStringLiteral("5fcvs")));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  TAlphaRender m;
  NewWaterModel(m);
  TMultyTable set;
  ReadText(set, f.readAll());
  TLoadWarnings w;
  ImportWaterModel(m, set, true, w);
  EXPECT_EQ(SemOf(m, "Model", "Junction")->Count(), 31);
  EXPECT_EQ(SemOf(m, "Model", "Pipe")->Count(), 25);
  EXPECT_EQ(SemOf(m, "Model", "Valve")->Count(), 5);
  // The transfer pump of constant power keeps its power.
  TMemTable *pump = SemOf(m, "Model", "Pump");
  EXPECT_EQ(Cell(pump, "Power", RowOf(pump, "Name", QStringLiteral("28"))), "5.00");
  TMemTable *opt = SemOf(m, "Model", "Option");
  EXPECT_EQ(Cell(opt, "Headloss", opt->GetKey(0)), QString::number(RowOf(SemOf(m, "Settings", "Headloss"), "Name", "D-W")));
  EXPECT_EQ(Cell(opt, "Duration", opt->GetKey(0)), "0");
}

// An import is one undo step that gives back the model as it was; redo gives
// the imported one again, and so does the command journal replayed on the
// model as it was. A zone is made after the junction that names it. (Rules keep their object references in text columns,
// which a replay does not carry over to the reloaded layers: Net3, whose
// controls become rules, is checked through undo and redo only.)
TEST_F(WaterImport, OneUndoStepRestoresTheModelAndTheJournalReplays) {
  const struct {
    QStringList Text;
    bool Replay;
  } cases[] = {{kSmall + QStringList{"[DMIZONE]", "J1 Z1", "j2 Z1"}, true},
               // A node without coordinates lies nowhere, in the journal too.
               {{"[Junctions]", "J1 1", "J2 1", "[Pipes]", "P1 J1 J2 1 1 1", "[Coordinates]", "J1 1 1"}, true},
               {TMultyTable::AnsiToLines(FileBytes(OracleNet(QStringLiteral("small"), QStringLiteral("Net3")))), false}};
  for (const auto &[text, replay] : cases) {
    TAlphaRender m;
    NewWaterModel(m);
    const QStringList before = MapTest::Save(m);
    const QString original = Saved(m);
    const QString journal = TestOutDir() + QStringLiteral("/water-import.Log");
    ASSERT_TRUE(History->SetCmndFile(journal));
    for (int i = 0; i < m.LayerCount(); ++i)
      History->AddCmndObj(m.Record(i).Layer);
    History->EndOfHeader();
    Import(m, text);
    const QStringList lines = MapTest::FileLines(journal);
    ASSERT_TRUE(History->SetCmndFile(QString()));
    const QString imported = Saved(m);
    ASSERT_NE(imported, original);

    History->Undo();
    EXPECT_FALSE(History->CanUndo());
    EXPECT_EQ(Saved(m), original);
    History->Redo();
    EXPECT_EQ(Saved(m), imported);

    if (!replay)
      continue;
    TAlphaRender replayed;
    ASSERT_EQ(MapTest::Load(replayed, before), QString());
    MapTest::Replay(replayed, lines);
    EXPECT_EQ(Saved(replayed), imported);
  }
}

// An emitter of another program's text lets water out by its coefficient,
// which the model cannot keep: the row is listed. A zero coefficient is no
// emitter, and in this program's own text (its [End] holds "HDSM=") the row
// is a junction's required pressure: both run as the text does.
TEST_F(WaterImport, ForeignEmittersAreListed) {
  const struct {
    const char *Emitter;
    const char *End;
    const char *Listed; // "" when nothing is listed
  } cases[] = {{"J2 0.7", "", "Не перенесено: [EMITTERS]: [Emitters], строка 1: J2 0.7"},
               {"J2 0", "", ""},
               {"J2 0.7", "HDSM= 0", ""}};
  for (const auto &c : cases) {
    QStringList text = {"[Junctions]", "J1 0 5", "J2 0 2", "[Reservoirs]", "R1 50", "[Pipes]",
                        "P1 R1 J1 500 300 120", "P2 J1 J2 300 200 120", "[Emitters]", c.Emitter,
                        "[Times]", "Duration 1", "Hydraulic Timestep 1", "[Options]", "Units LPS", "Emitter Exponent 0.6"};
    if (*c.End)
      text << QStringLiteral("[End]") << QString::fromLatin1(c.End);
    TAlphaRender m;
    NewWaterModel(m);
    const QStringList warnings = Import(m, text).filter(QStringLiteral("[EMITTERS]"));
    EXPECT_EQ(warnings.join('\n'), QString::fromUtf8(c.Listed)) << c.Emitter << " " << c.End;
    if (*c.Listed)
      continue;
    const auto a = EngineRun(text.join('\n').toLatin1()), b = EngineRun(TMultyTable::LinesToAnsi(ExportWaterText(m)));
    ASSERT_EQ(a.size(), b.size());
    ASSERT_FALSE(a.empty());
    for (size_t t = 0; t < a.size(); ++t)
      for (size_t i = 0; i < a[t].size(); ++i)
        EXPECT_NEAR(a[t][i], b[t][i], 1e-6 * (1 + std::fabs(a[t][i]))) << c.Emitter << " " << c.End << ", value " << i;
  }
}
