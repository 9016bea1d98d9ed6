// Export of a water model as engine input text: a hand-built model gives a
// known text, export -> import -> export keeps the text, and faulty models
// stop the export with a message naming what is wrong.

#include "InpTestKit.h"

#include "EngineLib.h"
#include "core/Prompt.h"
#include "inp/WaterExport.h"
#include "inp/WaterImport.h"

#include <QRegularExpression>

using namespace InpTest;

namespace {

class WaterExport : public TWaterModelFixture {};

VGLayer *L(TAlphaRender &M, const char *Group, const char *Name) { return M.GetLayer(Full(Group, Name)); }

void Set(VGLayer *Layer, qint64 ID, std::initializer_list<std::pair<const char *, const char *>> Cells) {
  TMemTable *s = Layer->Sem();
  for (const auto &[col, value] : Cells) {
    const int c = s->ColID(QString::fromLatin1(col));
    ASSERT_GT(c, 0) << col;
    s->Put(c, ID, QString::fromUtf8(value), 0);
  }
}

qint64 Node(VGLayer *Layer, qint64 ID, double X, double Y) {
  return Layer->NewGeom(TGeometry(TFPoint{X, Y}), &ID);
}

qint64 Link(VGLayer *Layer, qint64 ID, VGLayer *From, qint64 F, VGLayer *To, qint64 T,
            std::vector<TFPoint> Inner = {}) {
  std::vector<TFPoint> pts{From->FirstPoint(F)};
  pts.insert(pts.end(), Inner.begin(), Inner.end());
  pts.push_back(To->FirstPoint(T));
  TGeometry g(3, nullptr, 0);
  g.SetPointCnt(0);
  g.SetPartCnt(0);
  g.AddPart(pts.data(), int(pts.size()));
  Layer->NewGeom(g, &ID);
  Layer->SetMaster(ID, true, From, F);
  Layer->SetMaster(ID, false, To, T);
  return ID;
}

void Row(VGLayer *Layer, qint64 ID) { Layer->Sem()->Add(ID); }

// A small model showing every section the export fills.
void BuildModel(TAlphaRender &M) {
  NewWaterModel(M);
  VGLayer *junc = L(M, "Model", "Junction"), *res = L(M, "Model", "Reservoir"), *tank = L(M, "Model", "Tank");
  VGLayer *pipe = L(M, "Model", "Pipe"), *pump = L(M, "Model", "Pump"), *valve = L(M, "Model", "Valve");
  Row(L(M, "Table", "DPattern"), 17);
  Set(L(M, "Table", "DPattern"), 17, {{"Name", "день"}, {"Data", "1.1\r\n1.5"}});
  Row(L(M, "Table", "PPattern"), 5);
  Set(L(M, "Table", "PPattern"), 5, {{"Name", "давление"}, {"Data", "30.5"}});
  Row(L(M, "Table", "SCurve"), 30);
  Set(L(M, "Table", "SCurve"), 30, {{"Name", "объем"}, {"X", "0.5\r\n10.5"}, {"Y", "0.25\r\n100.5"}});
  Row(L(M, "Table", "QHCurve"), 31);
  Set(L(M, "Table", "QHCurve"), 31, {{"Name", "напор"}, {"X", "10.5"}, {"Y", "50.5"}});
  Row(L(M, "Table", "ECurve"), 32);
  Set(L(M, "Table", "ECurve"), 32, {{"Name", "кпд"}, {"X", "10.5"}, {"Y", "70.5"}});

  Node(junc, 100, 1.5, 2.5);
  Set(junc, 100, {{"Name", "J1"}, {"Elevation", "10.5"}, {"Demand", "5.5\r\n2.5"}, {"Pattern", "17"}, {"ReqPress", "0.75"}});
  Node(junc, 101, 3.5, 4.5);
  Set(junc, 101, {{"Name", "J2"}, {"Elevation", "11.5"}, {"Comment", "узел;два"}});
  Node(res, 102, 0.5, 0.5);
  Set(res, 102, {{"Name", "R1"}, {"Elevation", "50.5"}});
  Node(tank, 103, 5.5, 5.5);
  Set(tank, 103, {{"Name", "T1"}, {"Elevation", "20.5"}, {"InitLevel", "3.5"}, {"MinLevel", "1.5"},
                  {"MaxLevel", "9.5"}, {"Diameter", "10.5"}, {"MinVol", "0.5"}, {"Curve", "30"}});

  Link(pipe, 200, junc, 100, junc, 101, {{2.25, 3.25}});
  Set(pipe, 200, {{"Length", "12.5"}, {"Diameter", "150.5"}, {"Roughness", "110.5"}, {"Status", "1"}});
  Link(pipe, 201, res, 102, junc, 100);
  Set(pipe, 201, {{"Length", "13.5"}, {"Diameter", "200.5"}, {"Roughness", "120.5"}, {"MinorLoss", "0.25"},
                  {"WallCoef", "-0.5"}});
  Link(pump, 300, junc, 101, tank, 103);
  Set(pump, 300, {{"Head", "25.5"}, {"Curve", "31"}, {"Speed", "0.9"}, {"Status", "1"}, {"Effic", "32"}});
  Link(pump, 301, junc, 100, junc, 101);
  Set(pump, 301, {{"Junction", "100"}, {"PressPattern", "5"}});
  for (qint64 v : {400, 401, 402})
    Link(valve, v, junc, 100, tank, 103);
  Set(valve, 400, {{"Diameter", "100.5"}, {"Type", "0"}, {"Setting", "30.5"}, {"Status", "0"}});
  Set(valve, 401, {{"Diameter", "100.5"}, {"Type", "3"}, {"Setting", "5.5"}});
  Set(valve, 402, {{"Diameter", "100.5"}, {"Type", "4"}, {"Setting", "0.5"}, {"Status", "1"}});

  VGLayer *rule = L(M, "Model", "Rule");
  Row(rule, 500);
  Set(rule, 500, {{"Name", "насосы"}, {"LogOp", "IF"}, {"Template", "1"},
                  {"If", TAlphaRender::EncodeObj(tank, 103).toLatin1().constData()}, {"IfVal", "5.5"},
                  {"Then", TAlphaRender::EncodeObj(pump, 300).toLatin1().constData()}, {"ThenVal", "CLOSED"}});
  VGLayer *option = L(M, "Model", "Option");
  Set(option, option->Sem()->GetKey(0), {{"Duration", "86400"}, {"ExtraIter", "10"}, {"Pattern", "17"}});
}

QStringList ExportText(TAlphaRender &M, qint32 StartSec = -1) { return ExportWaterText(M, false, StartSec); }

QStringList SectionOf(const QStringList &Text, const QString &Name) { return SectionLines(Text, Name); }

} // namespace

TEST_F(WaterExport, HandBuiltModelGivesTheKnownText) {
  TAlphaRender m;
  BuildModel(m);
  const QStringList text = ExportText(m, 21600);
  WriteTestFile(QStringLiteral("golden.epanet"), TMultyTable::LinesToAnsi(text));
  const QStringList expected = {
#include "golden_water.inc"
  };
  EXPECT_EQ(TMultyTable::LinesToAnsi(text), TMultyTable::LinesToAnsi(expected));
}

TEST_F(WaterExport, ExportImportExportKeepsTheText) {
  TAlphaRender first;
  BuildModel(first);
  const QStringList text1 = ExportText(first);
  TAlphaRender second;
  NewWaterModel(second);
  TMultyTable set;
  set.ImportFromINP(text1);
  TLoadWarnings warnings;
  ImportWaterModel(second, set, true, warnings);
  const QStringList text2 = ExportText(second);

  // New ids back to the first model's, through the names the import kept.
  QHash<QString, QString> oldId;
  for (const char *l : {"Junction", "Reservoir", "Tank", "Pipe", "Pump", "Valve", "Rule"}) {
    TMemTable *s = SemOf(second, "Model", l);
    for (int i = 0; i < s->Count(); ++i)
      oldId.insert(QString::number(s->GetKey(i)), Cell(s, "Name", s->GetKey(i)));
  }
  for (const char *t : {"QHCurve", "ECurve", "SCurve"}) {
    TMemTable *s = SemOf(second, "Table", t);
    for (int i = 0; i < s->Count(); ++i)
      oldId.insert(QString::number(s->GetKey(i)), Cell(s, "Name", s->GetKey(i)));
  }
  for (const char *t : {"DPattern", "PPattern", "SPattern"}) {
    TMemTable *s = SemOf(second, "Table", t);
    for (int i = 0; i < s->Count(); ++i)
      oldId.insert(QLatin1Char('P') + QString::number(s->GetKey(i)), Cell(s, "Name", s->GetKey(i)));
  }
  auto renumbered = [&](const QStringList &Text) {
    QStringList out;
    for (const QString &line : Text) {
      const qsizetype sc = line.indexOf(QLatin1Char(';'));
      QStringList words = line.left(sc < 0 ? line.size() : sc).split(QLatin1Char(' '));
      for (QString &w : words)
        w = oldId.value(w, w);
      out.append(words.join(QLatin1Char(' ')) + (sc < 0 ? QString() : line.mid(sc)));
    }
    return out;
  };
  const QStringList mapped = renumbered(text2);
  // [Patterns]: every pattern each element names keeps its multipliers.
  const QStringList skipped = {"Patterns"};
  QStringList a, b;
  bool skip = false;
  for (const QString &l : text1) {
    if (l.startsWith(QLatin1Char('[')))
      skip = skipped.contains(l.mid(1, l.size() - 2));
    if (!skip)
      a.append(l);
  }
  skip = false;
  for (const QString &l : mapped) {
    if (l.startsWith(QLatin1Char('[')))
      skip = skipped.contains(l.mid(1, l.size() - 2));
    if (!skip)
      b.append(l);
  }
  EXPECT_EQ(b, a);
  // Each pattern is now in the demand, pressure and speed tables alike.
  const QStringList patterns = SectionOf(mapped, QStringLiteral("Patterns"));
  for (const char *p : {"P17", "P5"}) {
    QStringList once, all;
    for (const QString &l : SectionOf(text1, QStringLiteral("Patterns")))
      if (l.startsWith(QString::fromLatin1(p) + ' '))
        once.append(l);
    for (const QString &l : patterns)
      if (l.startsWith(QString::fromLatin1(p) + ' '))
        all.append(l);
    EXPECT_EQ(all, once + once + once) << p;
  }
  // The pressure a pump holds comes back.
  EXPECT_EQ(SectionOf(mapped, QStringLiteral("Press")), SectionOf(text1, QStringLiteral("Press")));
  EXPECT_TRUE(warnings.IsEmpty()) << warnings.Lines().join('\n').toStdString();
}

TEST_F(WaterExport, OptionRows) {
  const struct {
    const char *Column;
    const char *Value;
    const char *Row;
  } cases[] = {{"ExtraIter", "", "Unbalanced Stop "},        {"ExtraIter", "0", "Unbalanced Stop "},
               {"ExtraIter", "1.5", "Unbalanced Stop "},     {"ExtraIter", "10", "Unbalanced Continue 10"},
               {"PumpMinInp", "", "PumpMinInp  0"},           {"PumpMinInp", "0,5", "PumpMinInp  0.5"},
               {"QType", "3", "Quality None "}};
  for (const auto &c : cases) {
    TAlphaRender m;
    BuildModel(m);
    TMemTable *opt = SemOf(m, "Model", "Option");
    const int col = opt->ColID(QString::fromLatin1(c.Column));
    if (opt->GetType(col) != QLatin1String("C"))
      opt->SetType(col, QStringLiteral("C")); // a decimal comma as an old file may hold it
    opt->Put(col, opt->GetKey(0), QString::fromLatin1(c.Value), 0);
    const QStringList rows = SectionOf(ExportText(m), QStringLiteral("Options"));
    EXPECT_TRUE(rows.contains(QString::fromLatin1(c.Row))) << c.Column << "=" << c.Value << "\n"
                                                           << rows.join('\n').toStdString();
  }
  TAlphaRender m;
  BuildModel(m);
  const QStringList times = SectionOf(ExportText(m), QStringLiteral("Times"));
  EXPECT_EQ(times.first(), QStringLiteral("Duration  24:00:00")); // the stored start
}

TEST_F(WaterExport, FaultsStopTheExportNamingTheirPlace) {
  {
    TAlphaRender m;
    BuildModel(m);
    TMemTable *tank = SemOf(m, "Model", "Tank");
    tank->DelCol(tank->ColID(QStringLiteral("Comment")));
    EXPECT_TRUE(FailureOf([&] { ExportText(m); }).startsWith(QStringLiteral("Столбец не сопоставлен при экспорте")));
  }
  {
    TAlphaRender m;
    BuildModel(m);
    Set(L(m, "Model", "Junction"), 101, {{"Elevation", "11.5"}, {"Comment", "ok; [x]"}});
    EXPECT_EQ(FailureOf([&] { ExportText(m); }), QString()); // comments keep their ";"
    TMemTable *j = SemOf(m, "Model", "Junction");
    for (const char *bad : {"1;2", "a\"b", "[x", "a\tb"}) {
      j->SetType(j->ColID(QStringLiteral("Elevation")), QStringLiteral("C"));
      j->Put(j->ColID(QStringLiteral("Elevation")), 101, QString::fromLatin1(bad), 0);
      const QString f = FailureOf([&] { ExportText(m); });
      EXPECT_TRUE(f.startsWith(QStringLiteral("Недопустимый символ"))) << f.toStdString();
      // The object by the name the user gave it.
      EXPECT_TRUE(f.contains(QStringLiteral("объект «J2», столбец Elevation"))) << f.toStdString();
    }
  }
  {
    TAlphaRender m;
    BuildModel(m);
    L(m, "Model", "Pipe")->RemoveMaster(201, false);
    const QString f = FailureOf([&] { ExportText(m); });
    // A link without a name is told by its object id.
    EXPECT_TRUE(f.startsWith(QStringLiteral("Звено (объект 201) не привязано к узлам"))) << f.toStdString();
  }
}

TEST_F(WaterExport, ARuleThatFailsLeavesNoHalfRule) {
  TAlphaRender m;
  BuildModel(m);
  VGLayer *rule = L(m, "Model", "Rule");
  Row(rule, 501);
  Set(rule, 501, {{"LogOp", "IF\r\nAND"}, {"Template", "1\r\n"}, {"IfVal", "1\r\n2"}});
  Row(rule, 502);
  Set(rule, 502, {{"LogOp", "IF"}, {"Template", "1"}, {"IfVal", "3"}});
  TNullPrompt prompt;
  SetPrompt(&prompt);
  const QStringList rules = SectionOf(ExportText(m), QStringLiteral("Rules"));
  SetPrompt(nullptr);
  // A rule without a name is told by its object id.
  EXPECT_EQ(prompt.Messages, QStringList{QStringLiteral("Ошибка в правиле (объект 501)")});
  EXPECT_EQ(rules.size(), 3); // the rule before stays, the failed one and those after are left out
  EXPECT_EQ(rules.first(), QStringLiteral("RULE 500     "));
}

// With names, a rule working an object deleted since is a faulty rule: the
// object's bare id may be the name of another element.
TEST_F(WaterExport, NamesModeRefusesARuleOnADeletedObject) {
  TAlphaRender m;
  BuildModel(m);
  Set(L(m, "Model", "Pump"), 301, {{"Name", "300"}});
  L(m, "Model", "Pump")->DelGeom(300);
  TNullPrompt prompt;
  SetPrompt(&prompt);
  TMultyTable set;
  ExportWaterModel(m, set, true, true, -1);
  SetPrompt(nullptr);
  QStringList text;
  set.ExportToINP(text);
  EXPECT_EQ(prompt.Messages, QStringList{QStringLiteral("Ошибка в правиле «насосы»")});
  EXPECT_TRUE(SectionOf(text, QStringLiteral("Rules")).isEmpty()) << text.join('\n').toStdString();
}

// With names the text names every element, demand pattern and curve by its
// "Name" where the ids stood; pressure and speed patterns keep "P" and their
// id, as [Patterns] writes them.
TEST_F(WaterExport, NamesModeWritesNamesWhereIdsStood) {
  TAlphaRender m;
  BuildModel(m);
  const std::tuple<const char *, qint64, const char *> names[] = {
      {"Pipe", 200, "Тр1"}, {"Pipe", 201, "Тр2"}, {"Pump", 300, "Н1"}, {"Pump", 301, "Н2"},
      {"Valve", 400, "К1"}, {"Valve", 401, "К2"}, {"Valve", 402, "К3"}};
  for (const auto &[layer, id, name] : names)
    Set(L(m, "Model", layer), id, {{"Name", name}});
  Set(L(m, "Model", "Reservoir"), 102, {{"Pattern", "5"}});
  Row(L(m, "Table", "SPattern"), 6);
  Set(L(m, "Table", "SPattern"), 6, {{"Name", "скорость"}, {"Data", "0.8"}});
  Set(L(m, "Model", "Pump"), 300, {{"Pattern", "6"}});
  // A trace node the text names as it names the node (here a reservoir).
  VGLayer *option = L(m, "Model", "Option");
  Set(option, option->Sem()->GetKey(0), {{"QType", "3"}, {"Junction", "102"}});

  TMultyTable set;
  ExportWaterModel(m, set, true, true, -1);
  QStringList text;
  set.ExportToINP(text);
  const std::pair<const char *, QStringList> sections[] = {
      {"Junctions", {"J1 10.5 5.5 день", "J2 11.5 0 ;узел;два"}},
      {"Reservoirs", {"R1 50.5 P5"}},
      {"Tanks", {"T1 20.5 3.5 1.5 9.5 10.5 0.5 объем"}},
      {"Pipes", {"Тр1 J1 J2 12.5 150.5 110.5  Closed", "Тр2 R1 J1 13.5 200.5 120.5 0.25 "}},
      {"Pumps", {"Н1 J2 T1 25.5 Head напор Pattern P6 Speed 0.9", "Н2 J1 J2       "}},
      {"Valves", {"К1 J1 T1 100.5 PRV 30.5 0 Open", "К2 J1 T1 100.5 FCV 5.5 0 ", "К3 J1 T1 100.5 TCV 0.5 0 Closed"}},
      {"Tags", {"Node J1 0", "Link Н2 J1"}},
      {"Demands", {"J1 5.5 день", "J1 2.5 ", "J2 0 "}},
      {"Status", {"Н1 Closed", "К3 Closed", "К1 Open"}},
      {"Patterns", {"день 1.1", "день 1.5", "P5 30.5", "P6 0.8"}},
      {"Curves", {"напор 10.5 50.5", "кпд 10.5 70.5", "объем 0.5 0.25", "объем 10.5 100.5"}},
      {"Rules", {"RULE насосы     ", "IF Tank T1 LEVEL ABOVE 5.5 ", "THEN LINK Н1  STATUS IS CLOSED"}},
      {"Emitters", {"J1 0.75"}},
      {"Coordinates",
       {"J1 1.50000000 2.50000000", "J2 3.50000000 4.50000000", "R1 0.50000000 0.50000000", "T1 5.50000000 5.50000000"}},
      {"Vertices", {"Тр1 2.25000000 3.25000000"}},
      {"Press", {"Н2 J1 0 P5"}}};
  for (const auto &[name, rows] : sections)
    EXPECT_EQ(SectionOf(text, QString::fromLatin1(name)).join('\n'), rows.join('\n')) << name;
  // The engine finds the pump that holds a pressure and its junction by the
  // names the text gives them (the hand-built model's valves on a tank it
  // refuses for their own sake).
  TEngineLib lib;
  ASSERT_TRUE(lib.Loaded()) << lib.ErrorString().toStdString();
  lib.Open(TMultyTable::LinesToAnsi(text).toStdString());
  const std::string messages = JoinedMessages(lib);
  EXPECT_NE(messages.find("Ошибка 219"), std::string::npos) << messages;
  EXPECT_EQ(messages.find("[PRESS]"), std::string::npos) << messages;
  for (const auto &[name, row] : {std::pair{"Energy", "Pump Н1 Efficiency кпд"}, std::pair{"Reactions", "Wall Тр2 -0.5"},
                                  std::pair{"Options", "Pattern  день"}, std::pair{"Options", "Quality Trace R1"}})
    EXPECT_TRUE(SectionOf(text, QString::fromLatin1(name)).contains(QString::fromUtf8(row))) << name;

  // A name that is empty, repeated or no engine id gives way to the object's
  // number (unique beside the names), and each such object is listed once.
  Set(L(m, "Model", "Valve"), 401, {{"Name", ""}});
  Set(L(m, "Model", "Valve"), 402, {{"Name", "к1"}}); // the same as "К1" but for case
  Set(L(m, "Model", "Pipe"), 200, {{"Name", "Тр 1"}});
  Set(L(m, "Model", "Pipe"), 201, {{"Name", "401"}});
  Set(L(m, "Model", "Junction"), 101, {{"Name", "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"}}); // 32 characters
  QStringList renamed;
  ExportWaterModel(m, set, true, true, -1, &renamed);
  text.clear();
  set.ExportToINP(text);
  QStringList ids;
  for (const char *section : {"Junctions", "Pipes", "Valves"})
    for (const QString &row : SectionOf(text, QString::fromLatin1(section)))
      ids << row.section(QLatin1Char(' '), 0, 0);
  EXPECT_EQ(ids, (QStringList{"J1", "101", "200", "401", "К1", "401_1", "402"}));
  EXPECT_EQ(renamed, (QStringList{L(m, "Model", "Junction")->Caption + QStringLiteral(": 101"),
                                  L(m, "Model", "Pipe")->Caption + QStringLiteral(": 200"),
                                  L(m, "Model", "Valve")->Caption + QStringLiteral(": 401_1, 402")}));
  EXPECT_TRUE(SectionOf(text, QStringLiteral("Pipes")).contains(QStringLiteral("401 R1 J1 13.5 200.5 120.5 0.25 ")));
}

// An element row's words are read by their place: an empty value before a
// filled one would hand the later value to its place (a minor loss read as
// the roughness), so such a row stops the export, naming the empty column.
// An empty minor loss before a status is read right and stays allowed.
TEST_F(WaterExport, AnEmptyValueBeforeAFilledOneStopsTheExport) {
  const struct {
    const char *Layer;
    qint64 ID;
    const char *Column;
    const char *Message;
  } cases[] = {
      {"Pipe", 201, "Roughness", "слой Трубы, объект (объект 201), столбец Roughness"},
      {"Pipe", 200, "Diameter", "слой Трубы, объект (объект 200), столбец Diameter"},
      {"Valve", 401, "Setting", "слой Клапаны, объект (объект 401), столбец Setting"},
      {"Junction", 100, "Elevation", "слой Узлы, объект «J1», столбец Elevation"},
      {"Reservoir", 102, "Elevation", "слой Резервуары, объект «R1», столбец Elevation"},
      {"Tank", 103, "MinVol", "слой Баки, объект «T1», столбец MinVol"},
  };
  for (const auto &c : cases) {
    TAlphaRender m;
    BuildModel(m);
    Set(L(m, "Model", "Reservoir"), 102, {{"Pattern", "5"}}); // a word behind the elevation
    Set(L(m, "Model", c.Layer), c.ID, {{c.Column, ""}});
    const QString f = FailureOf([&] { ExportText(m); });
    EXPECT_EQ(f, QStringLiteral("Не заполнено значение: ") + QString::fromUtf8(c.Message)) << c.Layer << " " << c.Column;
  }
  // Empty values at the end of a row leave nothing after them to move.
  TAlphaRender m;
  BuildModel(m);
  Set(L(m, "Model", "Pipe"), 201, {{"MinorLoss", ""}, {"Roughness", ""}});
  Set(L(m, "Model", "Tank"), 103, {{"Curve", ""}, {"MinVol", ""}});
  EXPECT_EQ(FailureOf([&] { ExportText(m); }), QString());
}
