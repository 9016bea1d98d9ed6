// What the engine texts' import checks and how it reads the engines' own
// conventions: text it refuses before anything changes (control characters,
// repeated ids, absurd coordinates, rows longer than the engines read, tank
// rows EPANET refuses), what it lists once (rows naming nothing), values cut
// in messages, clock times and zero report steps as EPANET reads them, tank
// rows that are reservoirs, controls that act at the start of the run, and
// the run text's ids named in the log as the user named the elements.

#include "InpTestKit.h"

#include "core/UndoHistory.h"
#include "inp/EngineTimes.h"
#include "inp/ObjectNames.h"
#include "inp/SewageImport.h"
#include "inp/TextSection.h"
#include "inp/WaterImport.h"

using namespace InpTest;

namespace {

class EngineTextChecks : public TWaterModelFixture {};

int ModelObjects(TAlphaRender &M, std::initializer_list<const char *> Layers) {
  int n = 0;
  for (const char *l : Layers)
    n += SemOf(M, "Model", l)->Count();
  return n;
}

struct TResult {
  QString Failure;
  QStringList Warnings;
};

TResult Import(TAlphaRender &M, const QStringList &Lines, bool Sewage = false) {
  Sewage ? NewSewageModel(M) : NewWaterModel(M);
  TResult r;
  TLoadWarnings w;
  r.Failure = FailureOf([&] {
    TMultyTable set;
    set.ImportFromINP(Lines);
    Sewage ? ImportSewageModel(M, set, w) : ImportWaterModel(M, set, true, w);
  });
  r.Warnings = w.Lines();
  History->Clear();
  return r;
}

QString Joined(const QStringList &L) { return L.join(QLatin1Char('\n')); }

const QStringList kNet = {"[Junctions]", "J1 10 1", "J2 12 2", "[Reservoirs]", "R1 50", "[Pipes]",
                          "P1 R1 J1 100 200 120", "P2 J1 J2 100 150 120", "[Coordinates]", "J1 1 1", "J2 2 2",
                          "R1 0 0"};
const QStringList kSewer = {"[JUNCTIONS]", "J1 5 3", "J2 4 3", "[OUTFALLS]", "O1 1 FREE NO", "[CONDUITS]",
                            "C1 J1 J2 100 0.013 0 0", "C2 J2 O1 100 0.013 0 0", "[COORDINATES]", "J1 0 0", "J2 1 0",
                            "O1 2 0"};

QString Long(int Chars) { return QString(Chars, QLatin1Char('x')); }

} // namespace

// Text the import refuses: it fails naming the line, and nothing is added.
TEST_F(EngineTextChecks, RefusedTextChangesNothing) {
  const QString nul = QStringLiteral("J") + QChar(0) + QStringLiteral("1");
  const struct {
    const char *What;
    QStringList Text;
    bool Sewage;
    QString Failure; // a part of the message
  } cases[] = {
      {"U+001A in an id", kNet + QStringList{"[Junctions]", QStringLiteral("C") + QChar(0x1A) + QStringLiteral("D 1")},
       false, QStringLiteral("управляющий символ в слове «C?D» ([JUNCTIONS], строка 3)")},
      {"U+0008 in a pattern id", kNet + QStringList{"[Patterns]", QStringLiteral("P") + QChar(0x08) + QStringLiteral(" 1")},
       false, QStringLiteral("«P?» ([PATTERNS], строка 1)")},
      {"NUL in an id", kNet + QStringList{"[Junctions]", nul + QStringLiteral(" 1")}, false, QStringLiteral("«J?1»")},
      {"ESC in a sewer id", kSewer + QStringList{"[JUNCTIONS]", QStringLiteral("J") + QChar(0x1B) + QStringLiteral(" 1")},
       true, QStringLiteral("«J?» ([JUNCTIONS], строка 3)")},
      {"a junction and a tank of one id", kNet + QStringList{"[Tanks]", "j2 5 1 0 2 10"}, false,
       QStringLiteral("Идентификатор узла «j2» повторяется: [Junctions], строка 2 и [Tanks], строка 1")},
      {"a pipe and a pump of one id", kNet + QStringList{"[Pumps]", "P2 R1 J2 HEAD C1", "[Curves]", "C1 1 1"}, false,
       QStringLiteral("Идентификатор звена «P2» повторяется: [Pipes], строка 2 и [Pumps], строка 1")},
      {"two sewer junctions of one id", kSewer + QStringList{"[JUNCTIONS]", "J1 3"}, true,
       QStringLiteral("Идентификатор узла «J1» повторяется: [JUNCTIONS], строка 1 и [JUNCTIONS], строка 3")},
      {"a coordinate of 1e308", kNet + QStringList{"[Coordinates]", "J9 1e308 0"}, false,
       QStringLiteral("Недопустимая координата «1e308» ([Coordinates], строка 4)")},
      {"a vertex beyond 1e15", kNet + QStringList{"[Vertices]", "P1 0 -2e15"}, false,
       QStringLiteral("Недопустимая координата «-2e15» ([Vertices], строка 1)")},
      {"a sewer coordinate of infinity", kSewer + QStringList{"[COORDINATES]", "J2 inf 0"}, true,
       QStringLiteral("Недопустимая координата «inf» ([COORDINATES], строка 4)")},
      {"a label at NaN", kNet + QStringList{"[Labels]", "nan 0 A"}, false,
       QStringLiteral("Недопустимая координата «nan» ([Labels], строка 1)")},
      {"a tank row of four words", kNet + QStringList{"[Tanks]", "T1 5 1 0"}, false,
       QStringLiteral("Неполная строка бака ([Tanks], строка 1, T1)")},
      {"a row longer than the engines read", kNet + QStringList{"[Title]", Long(1025)}, false,
       QStringLiteral("Строка 14 длиннее 1024 символов (раздел [Title])")},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.What);
    TAlphaRender m;
    const TResult r = Import(m, c.Text, c.Sewage);
    EXPECT_TRUE(r.Failure.contains(c.Failure)) << r.Failure.toStdString();
    EXPECT_EQ(ModelObjects(m, {"Junction", "Pipe"}), 0);
  }
  // A coordinate up to 1e15 and a row of 1024 characters pass.
  TAlphaRender m;
  const TResult r = Import(m, kNet + QStringList{"[Coordinates]", "J9 1e15 -1e15", "[Title]", Long(1024)});
  EXPECT_EQ(r.Failure, QString());
}

// An id the project file would change is refused; a comment with such a
// character keeps a blank in its place.
TEST_F(EngineTextChecks, AnIdSurvivesSaveAndLoadOrIsRefused) {
  TAlphaRender m;
  const TResult r = Import(m, kNet + QStringList{"[Junctions]", QStringLiteral("J3 1 ;a") + QChar(0x1A) + QStringLiteral("b")});
  ASSERT_EQ(r.Failure, QString());
  TMemTable *junc = SemOf(m, "Model", "Junction");
  EXPECT_EQ(Cell(junc, "Comment", RowOf(junc, "Name", QStringLiteral("J3"))), QStringLiteral("a b"));
  TAlphaRender back(TAlphaRender::TRole::Temporary);
  ASSERT_EQ(MapTest::Load(back, MapTest::Save(m)), QString());
  TMemTable *again = SemOf(back, "Model", "Junction");
  for (int i = 0; i < junc->Count(); ++i)
    EXPECT_EQ(Cell(again, "Name", junc->GetKey(i)), Cell(junc, "Name", junc->GetKey(i)));
}

// Rows that name no element, and repeated coordinates, are listed once with their count.
TEST_F(EngineTextChecks, RowsNamingNothingAreListedOnceWithTheirCount) {
  for (const bool sewage : {false, true}) {
    SCOPED_TRACE(sewage ? "sewer" : "water");
    TAlphaRender m;
    const QString coords = sewage ? QStringLiteral("[COORDINATES]") : QStringLiteral("[Coordinates]");
    const QString vertices = sewage ? QStringLiteral("[VERTICES]") : QStringLiteral("[Vertices]");
    const QString link = sewage ? QStringLiteral("C1") : QStringLiteral("P1");
    const TResult r = Import(m, (sewage ? kSewer : kNet) + QStringList{coords, "X1 1 1", "X2 1 1", "X3 2 2", "J1 5 5",
                                                                      vertices, "L9 1 1", link + " 1 2"},
                             sewage);
    ASSERT_EQ(r.Failure, QString());
    const QString all = Joined(r.Warnings);
    const QString where = sewage ? QStringLiteral("[COORDINATES]") : QStringLiteral("[Coordinates]");
    EXPECT_TRUE(all.contains(QStringLiteral("Координаты без узла не перенесены: %1 строка 4: X1, строка 5: X2, "
                                            "строка 6: X3 (всего: 3)")
                                 .arg(where)))
        << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("Повторные координаты узла не перенесены: %1, строка 7: J1").arg(where)))
        << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("Точки излома без звена не перенесены: %1, строка 1: L9").arg(vertices)))
        << all.toStdString();
    // The first coordinate row of a node places it.
    VGLayer *junc = m.GetLayer(Full("Model", "Junction"));
    EXPECT_EQ(junc->FirstPoint(RowOf(junc->Sem(), "Name", QStringLiteral("J1"))).X, sewage ? 0 : 1);
  }
}

// A value of any length is quoted cut.
TEST_F(EngineTextChecks, LongValuesAreCutInMessages) {
  const QString huge = Long(1000);
  {
    TAlphaRender m;
    const TResult r = Import(m, kNet + QStringList{"[Coordinates]", huge + " 1 1", "[Pumps]", "U1 R1 J1 " + huge + " 1"});
    ASSERT_EQ(r.Failure, QString());
    ASSERT_FALSE(r.Warnings.isEmpty());
    for (const QString &l : r.Warnings) {
      EXPECT_LT(l.size(), 1000);
      EXPECT_FALSE(l.contains(Long(200))) << l.left(300).toStdString();
    }
    EXPECT_TRUE(Joined(r.Warnings).contains(QChar(0x2026)));
  }
  {
    TAlphaRender m;
    const TResult r = Import(m, kNet + QStringList{"[Pipes]", "P3 J1 " + huge + " 1 1 1"});
    EXPECT_TRUE(r.Failure.startsWith(QStringLiteral("Точка не найдена: xxx"))) << r.Failure.left(100).toStdString();
    EXPECT_LT(r.Failure.size(), 300);
  }
}

// Clock times as EPANET reads them, every AM and PM form.
TEST(EngineTimes, ClockTimesAsEpanetReadsThem) {
  const struct {
    const char *Value, *Suffix;
    qint64 Seconds;
  } cases[] = {{"12", "AM", 0},          {"12:00", "AM", 0},       {"12:30", "am", 1800},   {"12", "PM", 43200},
               {"12:30", "PM", 45000},   {"0:00", "", 0},          {"23:59:59", "", 86399}, {"7", "", 25200},
               {"7:00", "pm", 68400},    {"7", "AM", 25200},       {"11:59", "PM", 86340},  {"1.5", "", 5400},
               {"13", "PM", -1},         {"12:00", "XM", -1},      {"x", "", -1},           {"1:2:3:4", "", -1}};
  for (const auto &c : cases)
    EXPECT_EQ(Inp::ClockSeconds(QString::fromLatin1(c.Value), QString::fromLatin1(c.Suffix)), c.Seconds)
        << c.Value << " " << c.Suffix;
}

// Midnight stays midnight from the file to the model and the export.
TEST_F(EngineTextChecks, MidnightStaysMidnight) {
  for (const char *start : {"12:00 AM", "12 am", "0:00"}) {
    SCOPED_TRACE(start);
    TAlphaRender m;
    ASSERT_EQ(Import(m, kNet + QStringList{"[Times]", QStringLiteral("Start ClockTime ") + QLatin1String(start)}).Failure,
              QString());
    TMemTable *opt = SemOf(m, "Model", "Option");
    EXPECT_EQ(Cell(opt, "Start ClockTime", opt->GetKey(0)), "0");
    EXPECT_TRUE(SectionLines(ExportWaterText(m), QStringLiteral("Times")).contains(QStringLiteral("Start ClockTime 0:00:00")));
  }
}

// A report step of 0 reads as EPANET reads it: the pattern step.
TEST_F(EngineTextChecks, AZeroReportStepIsThePatternStep) {
  const struct {
    QStringList Times;
    const char *Report;
  } cases[] = {{{"Report Timestep 0:00", "Pattern Timestep 2:00"}, "7200"},
               {{"Report Timestep 0"}, "3600"},
               {{"Report Timestep 0:30", "Pattern Timestep 2:00"}, "1800"}};
  for (const auto &c : cases) {
    TAlphaRender m;
    const TResult r = Import(m, kNet + QStringList{"[Times]"} + c.Times);
    ASSERT_EQ(r.Failure, QString());
    TMemTable *opt = SemOf(m, "Model", "Option");
    EXPECT_EQ(Cell(opt, "Report Timestep", opt->GetKey(0)), QString::fromLatin1(c.Report)) << c.Times.join('|').toStdString();
    EXPECT_EQ(Joined(r.Warnings).contains(QStringLiteral("Нулевой шаг отчета")), QByteArray(c.Report) != "1800");
  }
}

// Tank rows as EPANET reads them: an id and an elevation (and a head
// pattern) is a reservoir; an overflow NO is its default and is not listed.
TEST_F(EngineTextChecks, TankRowsAsEpanetReadsThem) {
  TAlphaRender m;
  const TResult r = Import(m, kNet + QStringList{"[Tanks]", "T1 105", "T2 106 PT", "T3 100 5 1 9 20 0 * NO",
                                                 "T4 100 5 1 9 20 0 * YES", "[Patterns]", "PT 1 1.1"});
  ASSERT_EQ(r.Failure, QString());
  TMemTable *res = SemOf(m, "Model", "Reservoir"), *tank = SemOf(m, "Model", "Tank");
  EXPECT_EQ(Cell(res, "Elevation", RowOf(res, "Name", QStringLiteral("T1"))), "105");
  EXPECT_EQ(Cell(res, "Pattern", RowOf(res, "Name", QStringLiteral("T2"))),
            QString::number(RowOf(SemOf(m, "Table", "PPattern"), "Name", QStringLiteral("PT"))));
  EXPECT_EQ(tank->Count(), 2);
  const QString all = Joined(r.Warnings);
  EXPECT_TRUE(all.contains(QStringLiteral("Бак без уровней и диаметра импортирован как резервуар (так его читает EPANET): "
                                          "[Tanks] строка 1: T1, строка 2: T2 (всего: 2)")))
      << all.toStdString();
  EXPECT_TRUE(all.contains(QStringLiteral("Перелив бака не импортирован: [Tanks], строка 4: YES"))) << all.toStdString();
  EXPECT_FALSE(all.contains(QStringLiteral("Перелив бака не импортирован: [Tanks], строка 3"))) << all.toStdString();
}

// A control that acts at the start gives its link the initial state; a
// rule that could act later is kept, one of time 0 is not.
TEST_F(EngineTextChecks, ControlsThatActAtTheStartGiveTheInitialState) {
  TAlphaRender m;
  const TResult r = Import(
      m, kNet + QStringList{"[Junctions]", "J3 5", "J4 5", "[Tanks]", "T1 100 12 1 20 10", "[Pipes]", "P3 J2 J3 1 100 100",
                            "P4 J3 T1 1 100 100", "P5 J3 J4 1 100 100", "[Valves]", "V1 J2 J4 100 FCV 0 0",
                            "[Pumps]", "U1 R1 J3 HEAD C1 SPEED 1.2", "[Curves]", "C1 10 50", "[Status]", "V1 Closed",
                            "P5 Closed", "[Times]", "Start ClockTime 7 AM", "[Controls]",
                            "LINK V1 1432.6 AT TIME 0:00:00", "LINK U1 CLOSED IF NODE T1 ABOVE 11",
                            "LINK U1 OPEN IF NODE T1 BELOW 5", "LINK P5 OPEN AT CLOCKTIME 7:00 AM",
                            "LINK P2 CLOSED AT TIME 5", "LINK P1 CLOSED AT TIME 0 DISABLED"});
  ASSERT_EQ(r.Failure, QString()) << r.Failure.toStdString();
  TMemTable *valve = SemOf(m, "Model", "Valve"), *pump = SemOf(m, "Model", "Pump"), *pipe = SemOf(m, "Model", "Pipe");
  TMemTable *status = SemOf(m, "Settings", "Status");
  const QString open = QString::number(RowOf(status, "Name", "Open")), closed = QString::number(RowOf(status, "Name", "Closed"));
  const qint64 v1 = valve->GetKey(0), u1 = pump->GetKey(0);
  EXPECT_EQ(Cell(valve, "Setting", v1), "1432.6");
  EXPECT_EQ(Cell(valve, "Status", v1), QString());
  EXPECT_EQ(Cell(pump, "Status", u1), closed);
  EXPECT_EQ(Cell(pipe, "Status", RowOf(pipe, "Name", "P5")), open);
  EXPECT_EQ(Cell(pipe, "Status", RowOf(pipe, "Name", "P2")), QString());
  EXPECT_EQ(Cell(pipe, "Status", RowOf(pipe, "Name", "P1")), QString()); // a switched-off control acts never
  TMemTable *rules = SemOf(m, "Model", "Rule");
  QStringList names;
  for (int i = 0; i < rules->Count(); ++i)
    names << Cell(rules, "Name", rules->GetKey(i));
  EXPECT_EQ(names, (QStringList{"Control 1", "Control 2", "Control 3", "Control 4", "Control 5"}));
  EXPECT_EQ(Cell(rules, "Disabled", RowOf(rules, "Name", "Control 5")), "1");
  EXPECT_TRUE(Joined(r.Warnings).contains(QStringLiteral(
      "Управления, действующие в начале расчета, заданы начальным состоянием звеньев: [Controls] строка 1, "
      "строка 2, строка 4 (всего: 3)")))
      << Joined(r.Warnings).toStdString();
  // A pump opened at the start runs at its full speed, as the control sets it.
  TAlphaRender n;
  ASSERT_EQ(Import(n, kNet + QStringList{"[Pumps]", "U1 R1 J2 HEAD C1 SPEED 1.2", "[Curves]", "C1 10 50", "[Controls]",
                                         "LINK U1 OPEN AT TIME 0"})
                .Failure,
            QString());
  pump = SemOf(n, "Model", "Pump");
  EXPECT_EQ(Cell(pump, "Speed", pump->GetKey(0)), "1");
  EXPECT_EQ(SemOf(n, "Model", "Rule")->Count(), 0);
}

// The rows of a section as word lists, whatever the widest row.
TEST(TextSection, RowsAreWordListsOfTheirOwnWidth) {
  TMultyTable set;
  QStringList text{"[Title]", "a b c", "[Patterns]", "P1 1 2 3 ;first", "P2 4", "; pending", "P3 5 \"6 7\""};
  set.ImportFromINP(text);
  const TTextSection *p = set.GetText(QStringLiteral("PATTERNS"));
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(p->Count(), 3);
  EXPECT_EQ(p->Width(), 4);
  EXPECT_EQ(p->WordCount(1), 2);
  EXPECT_EQ(p->Word(1, 3), QString());
  EXPECT_EQ(p->Word(2, 2), QStringLiteral("6 7"));
  EXPECT_EQ(p->Comment(0), QStringLiteral("first"));
  EXPECT_EQ(p->Comment(2), QStringLiteral(" pending"));
  EXPECT_EQ(p->Line(2), 7);
  // As a table the section has a column per word position, and reads back the same.
  TMemTable *t = set.GetTable(QStringLiteral("Patterns"));
  EXPECT_EQ(Cell(t, "3", t->GetKey(0)), "3");
  EXPECT_EQ(set.GetText(QStringLiteral("Patterns"))->Word(2, 2), QStringLiteral("6 7"));
}

// The engines quote elements by the run text's ids; the log names them as
// the user named them, with the id beside a name two objects share.
TEST_F(EngineTextChecks, RunTextIdsAreNamedAsTheUserNamedThem) {
  TAlphaRender m;
  ASSERT_EQ(Import(m, kNet + QStringList{"[Pumps]", "U1 R1 J2 HEAD C1", "[Curves]", "C1 10 50", "[Patterns]", "PAT 1 2"})
                .Failure,
            QString());
  TMemTable *junc = SemOf(m, "Model", "Junction"), *pump = SemOf(m, "Model", "Pump");
  const qint64 j1 = RowOf(junc, "Name", QStringLiteral("J1")), j2 = RowOf(junc, "Name", QStringLiteral("J2"));
  const qint64 u1 = pump->GetKey(0), pat = RowOf(SemOf(m, "Table", "PPattern"), "Name", QStringLiteral("PAT"));
  pump->Put(pump->ColID(QStringLiteral("Name")), u1, QStringLiteral("P-1"), 0);
  junc->Put(junc->ColID(QStringLiteral("Name")), j2, QStringLiteral("J1"), 0);
  const Inp::TRunTextNames names(m);
  const QString u = QString::number(u1), a = QString::number(j1), p = QString::number(pat);
  const struct {
    QString Line, Shown;
  } cases[] = {
      {"Ошибка 226: насос «" + u + "» без кривой", QStringLiteral("Ошибка 226: насос «P-1» без кривой")},
      {"узел «" + a + "» не связан", "узел «J1» (объект " + a + ") не связан"},
      {"(выпуск «" + u + "»)", QStringLiteral("(выпуск «P-1»)")},
      {"график «P" + p + "» пуст", QStringLiteral("график «PAT» пуст")},
      {"значение «" + u + "» велико", "значение «" + u + "» велико"}, // not after an element's kind
      {QStringLiteral("узел «999999999»"), QStringLiteral("узел «999999999»")},
      {"насос «" + u, "насос «" + u}};
  for (const auto &c : cases)
    EXPECT_EQ(names.Translate(c.Line), c.Shown);
  EXPECT_EQ(Inp::ShownObject(m.GetLayer(Full("Model", "Pump")), u1), QStringLiteral("«P-1»"));
  EXPECT_EQ(Inp::ShownObject(m.GetLayer(Full("Model", "Junction")), j2), QStringLiteral("«J1» (объект %1)").arg(j2));
}

// EPANET's default pattern "1" named where the file has none is its
// default, not a lost value; another pattern the file lacks is listed.
TEST_F(EngineTextChecks, TheDefaultPatternOneIsNotListedWhenAbsent) {
  for (const char *pattern : {"1", "X9"}) {
    SCOPED_TRACE(pattern);
    TAlphaRender m;
    const TResult r = Import(m, kNet + QStringList{"[Options]", QStringLiteral("Pattern ") + QLatin1String(pattern)});
    ASSERT_EQ(r.Failure, QString());
    EXPECT_EQ(Joined(r.Warnings).contains(QStringLiteral("Значение параметра не найдено в списке: [Options], строка 1: X9")),
              QByteArray(pattern) == "X9")
        << Joined(r.Warnings).toStdString();
    EXPECT_FALSE(Joined(r.Warnings).contains(QStringLiteral("строка 1: 1"))) << Joined(r.Warnings).toStdString();
  }
}
