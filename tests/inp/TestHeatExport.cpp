// Export of a heat model as the doubled engine text: a small model made from
// the heat template gives a golden text, which the water engine reads and
// runs through its duration; the option rows and the failures that stop the
// export come in tables.

#include "InpTestKit.h"

#include "EngineLib.h"

#include "inp/HeatExport.h"

#include <functional>
#include <initializer_list>

using namespace InpTest;

namespace {

#include "golden_heat.inc"

using TCells = std::initializer_list<std::pair<const char *, const char *>>;

void Put(VGLayer *L, qint64 ID, TCells Cells) {
  for (const auto &[col, value] : Cells) {
    const int c = L->Sem()->ColID(QString::fromLatin1(col));
    ASSERT_GT(c, 0) << col;
    L->Sem()->Put(c, ID, QString::fromUtf8(value), -1);
  }
}

class THeatModel {
public:
  TAlphaRender M;
  VGLayer *Junc = nullptr, *Res = nullptr, *Shunt = nullptr, *Pipe = nullptr, *Pump = nullptr, *Valve = nullptr,
          *HChanger = nullptr, *Thermostat = nullptr, *Option = nullptr;

  THeatModel() {
    static const QStringList lines = TemplateLines("Empty.zidIrez");
    EXPECT_EQ(MapTest::Load(M, lines), QString());
    auto layer = [&](const char *Name) { return M.GetLayer(Full("Model", Name)); };
    Junc = layer("Junction");
    Res = layer("Reservoir");
    Shunt = layer("Shunt");
    Pipe = layer("Pipe");
    Pump = layer("Pump");
    Valve = layer("Valve");
    HChanger = layer("HChanger");
    Thermostat = layer("Thermostat");
    Option = layer("Option");
  }
  qint64 OptionRow() const { return Option->Sem()->GetKey(0); }
  void Node(VGLayer *L, qint64 ID, double X, double Y, TCells Cells = {}) {
    L->NewGeom(TGeometry(TFPoint{X, Y}), &ID);
    Put(L, ID, Cells);
  }
  // A link tied from (From, FromID) to (To, ToID) through the interior points Via.
  void Link(VGLayer *L, qint64 ID, VGLayer *From, qint64 FromID, VGLayer *To, qint64 ToID, TCells Cells = {},
            std::vector<TFPoint> Via = {}) {
    std::vector<TFPoint> pts{From->FirstPoint(FromID)};
    pts.insert(pts.end(), Via.begin(), Via.end());
    pts.push_back(To->FirstPoint(ToID));
    TGeometry g(3, nullptr, 0);
    g.SetPointCnt(0);
    g.SetPartCnt(0);
    g.AddPart(pts.data(), int(pts.size()));
    L->NewGeom(g, &ID);
    L->SetMaster(ID, true, From, FromID);
    L->SetMaster(ID, false, To, ToID);
    Put(L, ID, Cells);
  }

  // The network of the golden text: source 9 feeds junction 1, from which
  // pipe 7 (with orifice plates on both lines) and pump 5 (on the return
  // line) lead to junction 2; pipe 10 and valve 15 go on to junction 3,
  // exchanger 30 from it to junction 4, whose secondary circuit feeds
  // junction 6; shunt 20 hangs off junction 3, tied to it also by
  // thermostat 40, which is therefore left out.
  void Build() {
    Put(Option, OptionRow(), {{"IntDiam", ""}, {"IntLength", ""}, {"DefOrificeWidth", ""}});
    M.GetLayer(Full("Table", "DPattern"))->Sem()->Add(60);
    Put(M.GetLayer(Full("Table", "DPattern")), 60, {{"Name", "сутки"}, {"Data", "1\r\n0.8"}});
    M.GetLayer(Full("Table", "QHCurve"))->Sem()->Add(50);
    Put(M.GetLayer(Full("Table", "QHCurve")), 50, {{"X", "40"}, {"Y", "30"}});
    M.GetLayer(Full("Table", "ECurve"))->Sem()->Add(52);
    Put(M.GetLayer(Full("Table", "ECurve")), 52, {{"X", "40"}, {"Y", "70"}});

    Node(Res, 9, 0, 0, {{"Elevation", "120"}, {"RevPress", "25"}, {"Comment", "ТЭЦ"}});
    Node(Junc, 1, 50, 0, {{"Elevation", "5"}, {"HeatReq", "50"}, {"IntDiam", "0"}});
    Node(Junc, 2, 100, 200, {{"Elevation", "10"}, {"Demand", "5"}, {"Pattern", "60"}, {"HeatReq", "100"}});
    Node(Junc, 3, 200, 200, {{"Elevation", "8"}, {"HeatReq", "80"}});
    Node(Junc, 4, 300, 200, {{"Elevation", "7"}, {"HeatReq", "0"}});
    Node(Junc, 6, 400, 200, {{"Elevation", "6"}, {"HotWater", "20"}});
    Node(Shunt, 20, 200, 300, {{"Elevation", "8"}});

    Link(Pipe, 8, Res, 9, Junc, 1, {{"Length", "500"}, {"Diameter", "300"}, {"Roughness", "0.5"}, {"MinorLoss", "0"}});
    Link(Pipe, 7, Junc, 1, Junc, 2,
         {{"Length", "300"}, {"Diameter", "200"}, {"Roughness", "0.5"}, {"MinorLoss", "0"}, {"Orifice", "20"},
          {"ROrifice", "20"}, {"RDiameter", "150"}},
         {{60, 100}, {80, 150}});
    // A file may hold the bypass diameter as text, with a decimal comma.
    Pump->Sem()->SetType(Pump->Sem()->ColID(QStringLiteral("RDiameter")), QStringLiteral("C"));
    Link(Pump, 5, Junc, 1, Junc, 2,
         {{"Curve", "50"}, {"IsOnRev", "1"}, {"RDiameter", "250,5"}, {"Status", "0"}, {"Effic", "52"},
          {"Junction", "3"}, {"StabPress", "30"}});
    Link(Pipe, 10, Junc, 2, Junc, 3, {{"Length", "100"}, {"Diameter", "150"}, {"Roughness", "0.5"}, {"Status", "0"}});
    Link(Valve, 15, Junc, 2, Junc, 3, {{"Diameter", "100"}, {"Type", "4"}, {"Setting", "10"}, {"MinorLoss", "0"}});
    Link(HChanger, 30, Junc, 3, Junc, 4, {{"Length", "10"}, {"Diameter", "100"}, {"RevPress", "20"}});
    Link(Pipe, 11, Junc, 4, Junc, 6, {{"Length", "50"}, {"Diameter", "100"}, {"Roughness", "0.5"}});
    Link(Pipe, 12, Junc, 3, Shunt, 20, {{"Length", "20"}, {"Diameter", "100"}, {"Roughness", "0.5"}});
    Link(Thermostat, 40, Junc, 3, Shunt, 20, {{"Diameter", "50"}});
  }
};

QStringList HeatText(TAlphaRender &M, TLoadWarnings *Warnings = nullptr) {
  TMultyTable set;
  ExportHeatModel(M, set, false, QStringLiteral("0.5"), Warnings);
  QStringList lines;
  set.ExportToINP(lines);
  return lines;
}

// The rows of one section, without its header and closing empty line.
QStringList SectionRows(const QStringList &Lines, const QString &Name) {
  const qsizetype from = Lines.indexOf(QLatin1Char('[') + Name + QLatin1Char(']'));
  if (from < 0)
    return {QStringLiteral("<no section>")};
  return Lines.mid(from + 1, Lines.indexOf(QString(), from) - from - 1);
}

// The model's heat text opened in the water engine, ready to run its hydraulics.
void OpenInEngine(TEngineLib &Lib, TAlphaRender &M) {
  const QByteArray text = TMultyTable::LinesToAnsi(HeatText(M));
  ASSERT_TRUE(Lib.Loaded()) << Lib.ErrorString().toStdString();
  ASSERT_EQ(Lib.Open(text.toStdString()), 0) << JoinedMessages(Lib);
  ASSERT_EQ(Lib.ENopenH(), 0);
  ASSERT_EQ(Lib.ENinitH(0), 0);
}

// Deletes a row of a settings layer without looking at the choices that name it.
void Unchecked(THeatModel &H, const char *Settings, qint64 ID) {
  H.M.GetLayer(Full("Settings", Settings))->Sem()->DelRow(ID, -1, -1, false);
}

class HeatExport : public TWaterModelFixture {};

} // namespace

TEST_F(HeatExport, GoldenTextOfADoubledNetwork) {
  THeatModel h;
  h.Build();
  TLoadWarnings warnings;
  const QStringList lines = HeatText(h.M, &warnings);
  WriteTestFile(QStringLiteral("heat.epanet"), TMultyTable::LinesToAnsi(lines));
  const QStringList golden = QString::fromUtf8(kGoldenHeat).split(QLatin1Char('\n'));
  for (qsizetype i = 0; i < std::min(lines.size(), golden.size()); ++i)
    if (lines[i] != golden[i]) {
      ADD_FAILURE() << "line " << i + 1 << ": " << lines[i].toStdString() << " instead of " << golden[i].toStdString();
      break;
    }
  EXPECT_EQ(lines, golden);
  // The thermostat to the shunt is left out, and said so.
  EXPECT_EQ(warnings.Occurrences(QStringLiteral("Термостат не между двумя узлами не передан в расчет")), 1);
}

TEST_F(HeatExport, TheWaterEngineRunsTheTextThroughItsDuration) {
  THeatModel h;
  h.Build();
  TEngineLib lib;
  ASSERT_NO_FATAL_FAILURE(OpenInEngine(lib, h.M));
  int njuncs = 0, ntanks = 0, npipes = 0, npumps = 0, nvalves = 0;
  lib.ENnodes(&njuncs, &ntanks);
  lib.ENlinks(&npipes, &npumps, &nvalves);
  int f2 = 0, r2 = 0, m2 = 0, f5 = 0;
  ASSERT_EQ(lib.ENgetnodeindex("F2", &f2), 0);
  ASSERT_EQ(lib.ENgetnodeindex("R2", &r2), 0);
  ASSERT_EQ(lib.ENgetlinkindex("M2", &m2), 0);
  ASSERT_EQ(lib.ENgetlinkindex("F5", &f5), 0);
  std::vector<double> head(size_t(njuncs + ntanks)), flow(size_t(npipes + npumps + nvalves));
  long last = 0;
  int tstep = 0;
  do {
    int t = 0;
    const int code = lib.ENrunH(&t);
    // Warning 1 is a step that did not converge; errors are above 100.
    ASSERT_TRUE(code == 0 || (code > 1 && code < 100)) << "code " << code << " at " << t << " " << JoinedMessages(lib);
    lib.ENhead(head.data(), int(head.size()), nullptr);
    lib.ENflow(flow.data(), int(flow.size()), nullptr);
    // The pump on the return line drives the water through the consumer.
    EXPECT_GT(head[size_t(f2 - 1)], head[size_t(r2 - 1)]) << "at " << t;
    EXPECT_GT(flow[size_t(m2 - 1)], 0) << "at " << t;
    EXPECT_GT(flow[size_t(f5 - 1)], 0) << "at " << t;
    last = t;
    ASSERT_EQ(lib.ENnextH(&tstep), 0);
  } while (tstep > 0);
  lib.ENcloseH();
  EXPECT_EQ(last, 24 * 3600);
}

TEST_F(HeatExport, OptionRows) {
  struct TCase {
    TCells Options;
    QStringList Present, Absent;
  };
  const TCase cases[] = {
      {{{"Hydraulic Timestep", "300"}}, {"Hydraulic Timestep 0:05:00", "Duration  24:00:00"}, {}},
      // The run starts at its start second, so the duration counts from there.
      {{{"Start ClockTime", "21600"}}, {"Duration  30:00:00", "Start ClockTime 6:00:00"}, {}},
      // A start of a day or more is that clock time of the day, as the
      // engine reads it: the run must not grow by the whole days.
      {{{"Start ClockTime", "86400"}}, {"Duration  24:00:00", "Start ClockTime 0:00:00"}, {}},
      {{{"Start ClockTime", "91800"}}, {"Duration  25:30:00", "Start ClockTime 1:30:00"}, {}},
      {{{"HDSM", "1"}}, {"HDSM= 1"}, {}},
      {{{"HDSM", ""}}, {"HDSM="}, {"HDSM= 0"}},
      {{{"ExtraIter", ""}}, {"Unbalanced Stop "}, {}},
      {{{"ExtraIter", "0"}}, {"Unbalanced Stop "}, {}},
      {{{"ExtraIter", "10"}}, {"Unbalanced Continue 10"}, {}},
      {{{"Pattern", ""}, {"ReportType", ""}}, {}, {"Pattern  P60", "[Report]\nStatus"}},
      {{{"Pattern", "60"}, {"ReportType", "2"}}, {"Pattern  P60", "Status Full"}, {}},
  };
  for (const TCase &c : cases) {
    THeatModel h;
    h.Build();
    Put(h.Option, h.OptionRow(), c.Options);
    const QStringList lines = HeatText(h.M);
    const QString text = lines.join(QLatin1Char('\n'));
    for (const QString &p : c.Present)
      EXPECT_TRUE(text.contains(p)) << p.toStdString();
    for (const QString &a : c.Absent)
      EXPECT_FALSE(text.contains(a)) << a.toStdString();
    // A heat model has no quality kinds, so no Quality row.
    for (const QString &row : SectionRows(lines, QStringLiteral("Options")))
      EXPECT_FALSE(row.startsWith(QStringLiteral("Quality"))) << row.toStdString();
  }
}

TEST_F(HeatExport, FailuresStopTheExportNamingTheirCause) {
  const std::pair<std::function<void(THeatModel &)>, const char *> cases[] = {
      {[](THeatModel &h) { Put(h.Option, h.OptionRow(), {{"Start ClockTime", ""}}); }, "Start ClockTime"},
      {[](THeatModel &h) {
         h.Option->Sem()->SetType(h.Option->Sem()->ColID(QStringLiteral("ExtraIter")), QStringLiteral("C"));
         Put(h.Option, h.OptionRow(), {{"ExtraIter", "много"}});
       },
       "ExtraIter"},
      // Choices whose rows went without the links being checked.
      {[](THeatModel &h) { Unchecked(h, "VolUnit", 8); }, "Запись 8 не найдена: Единицы расхода"},
      {[](THeatModel &h) { Unchecked(h, "Status", 3); }, "Запись 3 не найдена: Состояния"},
      {[](THeatModel &h) { Unchecked(h, "VType", 4); }, "Запись 4 не найдена: Типы клапанов"},
      {[](THeatModel &h) { h.Shunt->Name = Full("Model", "Перемычки"); }, "Ошибка поиска слоя: Model\bShunt"},
      {[](THeatModel &h) { h.Option->Sem()->DelRow(h.OptionRow(), -1, -1, false); }, "Нет строки параметров расчета"},
      // An end tied to nothing would be written as "F0".
      {[](THeatModel &h) {
         const TFPoint pts[2] = {{50, 0}, {5, 5}};
         TGeometry g(3, nullptr, 0);
         g.SetPointCnt(0);
         g.SetPartCnt(0);
         g.AddPart(pts, 2);
         qint64 id = 13;
         h.Pipe->NewGeom(g, &id);
         h.Pipe->SetMaster(id, true, h.Junc, 1);
       },
       "Звено (объект 13) не привязано к узлам (Трубы)"},
      {[](THeatModel &h) {
         h.Pipe->Sem()->SetType(h.Pipe->Sem()->ColID(QStringLiteral("OrificeWidth")), QStringLiteral("C"));
         Put(h.Pipe, 7, {{"OrificeWidth", "толстая"}});
       },
       "столбец OrificeWidth"},
  };
  for (const auto &[change, message] : cases) {
    THeatModel h;
    h.Build();
    change(h);
    const QString failure = FailureOf([&] { HeatText(h.M); });
    EXPECT_TRUE(failure.contains(QString::fromUtf8(message))) << message << ": " << failure.toStdString();
  }
}

TEST_F(HeatExport, DegreesShuntExchangersAndValvesOnTheReturnLine) {
  THeatModel h;
  h.Build();
  // A valve on the return line leaves its plain pipe on the supply line, as a pump does.
  h.Valve->Sem()->AddCol(QStringLiteral("IsOnRev"));
  Put(h.Valve, 15, {{"IsOnRev", "1"}});
  h.M.Projection = 256 + 1;
  // An exchanger to the shunt: left out, listed, and the shunt keeps no return copy.
  h.Link(h.HChanger, 31, h.Junc, 2, h.Shunt, 20, {{"Length", "5"}, {"Diameter", "50"}});
  TLoadWarnings warnings;
  const QStringList lines = HeatText(h.M, &warnings);
  EXPECT_TRUE(lines.contains(QStringLiteral("R2 99.99995000 199.99995000")));
  EXPECT_EQ(warnings.Occurrences(QStringLiteral("Теплообменник не между двумя узлами не передан в расчет")), 1);
  const QStringList junctions = SectionRows(lines, QStringLiteral("Junctions"));
  EXPECT_TRUE(junctions.contains(QStringLiteral("F20 8 0 ")));
  EXPECT_FALSE(junctions.contains(QStringLiteral("R20 8 0 ")));
  EXPECT_FALSE(SectionRows(lines, QStringLiteral("Reservoirs")).join(' ').contains(QStringLiteral("R20")));
  EXPECT_FALSE(SectionRows(lines, QStringLiteral("Pipes")).join(' ').contains(QStringLiteral("F31")));
  EXPECT_TRUE(SectionRows(lines, QStringLiteral("Valves")).contains(QStringLiteral("F15 R3 R2 100 TCV 10 0")));
  EXPECT_TRUE(SectionRows(lines, QStringLiteral("Pipes")).contains(QStringLiteral("R15 F2 F3 1 100 0.5 0 Open")));
}

TEST_F(HeatExport, AStabilisedPressureIsHeldAsThePressureEvenBesideAPatternOfThatId) {
  // The engine takes a lone word after the junction as the pattern of that
  // id when there is one, so a pressure equal to a pattern's id must not read
  // as that pattern.
  struct TCase {
    const char *StabPress, *PressPattern;
    double Held;
  };
  const TCase cases[] = {{"30", "", 30}, {"30", "61", 7}, {"12.5", "", 12.5}};
  for (const TCase &c : cases) {
    THeatModel h;
    h.Build();
    VGLayer *ppat = h.M.GetLayer(Full("Table", "PPattern"));
    ppat->Sem()->Add(30);
    Put(ppat, 30, {{"Data", "5"}});
    ppat->Sem()->Add(61);
    Put(ppat, 61, {{"Data", "7"}});
    Put(h.Pump, 5, {{"StabPress", c.StabPress}, {"PressPattern", c.PressPattern}});
    TEngineLib lib;
    ASSERT_NO_FATAL_FAILURE(OpenInEngine(lib, h.M));
    int t = 0;
    const int code = lib.ENrunH(&t);
    ASSERT_TRUE(code >= 0 && code < 100) << code;
    EXPECT_DOUBLE_EQ(lib.GetPumpVal(0, 0), c.Held) << c.StabPress << " / " << c.PressPattern;
    lib.ENcloseH();
  }
}

// A link row's words are read by their place: an empty value before a filled
// one would hand the later value to its place (a valve's minor loss read as
// its setting, the default roughness as an exchanger's diameter), so such a
// row stops the export, naming the empty column. An empty minor loss at the
// end of a valve's row moves nothing and stays allowed.
TEST_F(HeatExport, AnEmptyValueBeforeAFilledOneStopsTheExport) {
  const struct {
    const char *Layer;
    qint64 ID;
    const char *Column;
  } cases[] = {
      {"HChanger", 30, "Length"}, {"HChanger", 30, "Diameter"}, {"Thermostat", 41, "Diameter"},
      {"Valve", 15, "Setting"},   {"Valve", 15, "Type"},        {"Valve", 15, "Diameter"},
  };
  for (const auto &c : cases) {
    THeatModel h;
    h.Build();
    h.Link(h.Thermostat, 41, h.Junc, 1, h.Junc, 6, {{"Diameter", "50"}});
    VGLayer *l = h.M.GetLayer(Full("Model", c.Layer));
    Put(l, c.ID, {{c.Column, ""}});
    EXPECT_EQ(FailureOf([&] { HeatText(h.M); }),
              QStringLiteral("Не заполнено значение: слой %1, объект (объект %2), столбец %3")
                  .arg(l->Caption)
                  .arg(c.ID)
                  .arg(QLatin1String(c.Column)))
        << c.Layer << " " << c.Column;
  }
  THeatModel h;
  h.Build();
  Put(h.Valve, 15, {{"MinorLoss", ""}});
  EXPECT_EQ(FailureOf([&] { HeatText(h.M); }), QString());
}
