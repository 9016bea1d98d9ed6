// Sewage export and import on a small network: the rows the export writes
// for the model's edge cases, what the import lists and skips, the faults
// that stop either, and the import's single undo step.

#include "InpTestKit.h"

#include "core/UndoHistory.h"
#include "geo/VectorLayer.h"
#include "inp/SewageExport.h"
#include "inp/SewageImport.h"

#include <cmath>

using namespace InpTest;

namespace {

const char *const kNetwork[] = {
    "[OPTIONS]", "FLOW_UNITS LPS", "START_DATE 5/24/2025", "START_TIME 6:00 PM", "ROUTING_STEP 0:00:30",
    "REPORT_STEP 0.25", "[JUNCTIONS]", "J1 10 2 0 0 0", "J2 9 2", "[OUTFALLS]", "O1 8 NORMAL no",
    "O2 7 FIXED 7.5 YES", "[STORAGE]", "S1 7 3 0 FUNCTIONAL 12 0 0 0 0", "S2 6 3 0 functional 12 0 0 0 0",
    "[CONDUITS]", "C1 j1 J2 50 0.013 0 0 0 0", "C2 J2 O1 50 0.013 0 0 0 0", "C3 S2 O2 5 0.013",
    "[PUMPS]", "P1 S1 J1 PC1 ON 1 0.5", "[XSECTIONS]", "C1 FORCE_MAIN 0.2 120 0 0 1",
    "C2 CIRCULAR 0.3 0 0 0 2.0e+00", "P1 CIRCULAR 9 0 0 0 1", "C3 CIRCULAR 0.3 0 0 0 1.5", "[CURVES]",
    "PC1 Pump4 0 1", "PC1 2 3 4 2.5",
    "R1 Rating 0 1", "R1 1 2", "PC9 PUMP4 0 1", "[PATTERNS]", "H1 HOURLY 1 1 1", "H1 2 2", "[DWF]",
    "J1 FLOW 3 H1 H1", "J1 TSS 99 H1", "J1 FLOW 1.5 H1", "[COORDINATES]", "J1 0 0", "J2 100 0", "O1 200 0", "O2 300 0",
    "S2 300 10", "[VERTICES]", "C2 120 5", "C2 140 5", "C2 160 5", "P1 50 50"};

QStringList Lines(std::initializer_list<const char *> Text) {
  QStringList l;
  for (const char *t : Text)
    l << QString::fromUtf8(t);
  return l;
}

void Import(TAlphaRender &M, const QStringList &Text, TLoadWarnings &Warnings) {
  TMultyTable set;
  set.ImportFromINP(Text);
  ImportSewageModel(M, set, Warnings);
}


// The rows of one section of an exported text.
QStringList Rows(const QStringList &Text, const char *Section) {
  const qsizetype from = Text.indexOf(QLatin1Char('[') + QLatin1String(Section) + QLatin1Char(']')) + 1;
  return Text.mid(from, Text.indexOf(QString(), from) - from);
}

class SewageText : public TWaterModelFixture {
protected:
  void SetUp() override {
    TWaterModelFixture::SetUp();
    NewSewageModel(M);
    QStringList text;
    for (const char *l : kNetwork)
      text << QString::fromLatin1(l);
    Import(M, text, Warnings);
  }
  qint64 IdOf(const char *Layer, const char *Name) {
    TMemTable *s = SemOf(M, "Model", Layer);
    return RowOf(s, "Name", QString::fromLatin1(Name));
  }
  void Set(const char *Group, const char *Layer, qint64 ID, const char *Col, const QString &V) {
    TMemTable *s = SemOf(M, Group, Layer);
    s->Put(s->ColID(QString::fromLatin1(Col)), ID, V, 0);
  }
  TAlphaRender M;
  TLoadWarnings Warnings;
};

} // namespace

TEST_F(SewageText, ImportListsWhatItCannotCarry) {
  const QStringList w = Warnings.Lines();
  auto listed = [&](const char *Text, const char *Where) {
    return std::any_of(w.begin(), w.end(), [&](const QString &l) {
      return l.startsWith(QString::fromUtf8(Text)) && l.contains(QString::fromUtf8(Where));
    });
  };
  EXPECT_TRUE(listed("Кривая этого типа не импортирована", "[CURVES], строка 3: R1")) << w.join('\n').toStdString();
  EXPECT_TRUE(listed("Приток загрязнения не импортирован", "[DWF], строка 2: J1")) << w.join('\n').toStdString();
  // A fixed outfall keeps its stage.
  EXPECT_FALSE(w.join('\n').contains(QStringLiteral("FIXED"))) << w.join('\n').toStdString();
  EXPECT_TRUE(listed("Узел без координат не показан на карте", "[STORAGE], строка 1: S1")) << w.join('\n').toStdString();
  // A count is a whole number written in any form the engine reads; a
  // fraction is no count.
  EXPECT_TRUE(listed("Не число, значение не импортировано", "[XSECTIONS], строка 4: 1.5")) << w.join('\n').toStdString();
  TMemTable *pipes = SemOf(M, "Model", "Pipe");
  EXPECT_EQ(Cell(pipes, "Barrels", IdOf("Pipe", "C2")), QStringLiteral("2"));
  EXPECT_EQ(Cell(pipes, "Barrels", IdOf("Pipe", "C3")), QString());
  // The rating curve's points are not added to the pump curve before it;
  // each point of a row of several is kept.
  TMemTable *curves = SemOf(M, "Table", "QHCurve");
  const qint64 pc1 = RowOf(curves, "Name", QStringLiteral("PC1"));
  EXPECT_EQ(Cell(curves, "X", pc1), QStringLiteral("0\r\n2\r\n4\r\n"));
  EXPECT_EQ(Cell(curves, "Y", pc1), QStringLiteral("1\r\n3\r\n2.5\r\n"));
  // Only the flow row sets the inflow; the pattern's continuation row adds factors.
  TMemTable *j = SemOf(M, "Model", "Junction");
  EXPECT_EQ(Cell(j, "DWFlow", IdOf("Junction", "J1")), QStringLiteral("1.5"));
  // A node's flow row written again replaces the first one, patterns too.
  TMemTable *pat = SemOf(M, "Table", "DPattern");
  EXPECT_EQ(Cell(j, "DWPattern", IdOf("Junction", "J1")), QString::number(RowOf(pat, "Name", QStringLiteral("H1"))));
  EXPECT_EQ(Cell(pat, "Data", RowOf(pat, "Name", QStringLiteral("H1"))), QStringLiteral("1\r\n1\r\n1\r\n2\r\n2\r\n"));
  // The gate word counts for every outfall type, in any case.
  TMemTable *o = SemOf(M, "Model", "Outfall");
  EXPECT_EQ(Cell(o, "Gate", IdOf("Outfall", "O1")), QStringLiteral("0"));
  EXPECT_EQ(Cell(o, "Gate", IdOf("Outfall", "O2")), QStringLiteral("1"));
  EXPECT_EQ(Cell(o, "Type", IdOf("Outfall", "O2")), QString::number(RowOf(SemOf(M, "Settings", "OutfallType"), "Name", "FIXED")));
  EXPECT_EQ(Cell(o, "Stage", IdOf("Outfall", "O2")), QStringLiteral("7.5"));
  // "functional" in lower case is the tabular shape: no curve bears the name 12.
  TMemTable *s = SemOf(M, "Model", "Tank");
  EXPECT_EQ(Cell(s, "Curve", IdOf("Tank", "S2")), QString());
  EXPECT_EQ(Cell(s, "Size", IdOf("Tank", "S2")), QString());
  EXPECT_EQ(Cell(s, "Size", IdOf("Tank", "S1")), QStringLiteral("12"));
  // Options: an afternoon time, one number meaning hours.
  TMemTable *opt = SemOf(M, "Model", "Option");
  const qint64 row = opt->GetKey(0);
  EXPECT_EQ(Cell(opt, "StartDT", row), QStringLiteral("45801.750000"));
  EXPECT_EQ(Cell(opt, "RoutStep", row), QStringLiteral("30"));
  EXPECT_EQ(Cell(opt, "ReportStep", row), QStringLiteral("900"));
  EXPECT_EQ(Cell(opt, "VolUnit", row), QStringLiteral("4"));
}

TEST_F(SewageText, ElevationOffsetsComeInAsHeightsAboveTheInverts) {
  TAlphaRender m;
  NewSewageModel(m);
  TLoadWarnings w;
  Import(m,
         Lines({"[OPTIONS]", "LINK_OFFSETS elevation", "[JUNCTIONS]", "J1 100.1 2", "[OUTFALLS]", "O1 98 FREE NO",
                "[STORAGE]", "S1 99 3 0 FUNCTIONAL 12 0 0 0 0", "[CONDUITS]", "C1 j1 O1 50 0.013 102.3 *",
                "C2 S1 O1 50 0.013 98.5 98.25"}),
         w);
  TMemTable *p = SemOf(m, "Model", "Pipe");
  const qint64 c1 = RowOf(p, "Name", QStringLiteral("C1")), c2 = RowOf(p, "Name", QStringLiteral("C2"));
  EXPECT_EQ(Cell(p, "InOffset", c1), QStringLiteral("2.2"));
  EXPECT_EQ(Cell(p, "OutOffset", c1), QStringLiteral("0")); // "*": at the invert
  EXPECT_EQ(Cell(p, "InOffset", c2), QStringLiteral("0"));  // below the invert: on it
  EXPECT_EQ(Cell(p, "OutOffset", c2), QStringLiteral("0.25"));
  EXPECT_FALSE(w.Lines().join('\n').contains(QStringLiteral("LINK_OFFSETS"))) << w.Lines().join('\n').toStdString();
}

TEST_F(SewageText, ImportTiesLinksAndPlacesNodes) {
  VGLayer *pipes = M.GetLayer(Full("Model", "Pipe"));
  const qint64 c1 = IdOf("Pipe", "C1");
  EXPECT_EQ(pipes->MasterFID(c1), IdOf("Junction", "J1")); // "j1" finds J1
  // A node without coordinates lies nowhere; a link from it, conduit or
  // pump, keeps only its ends.
  VGLayer *tanks = M.GetLayer(Full("Model", "Tank"));
  EXPECT_TRUE(IsNoPlace(tanks->FirstPoint(IdOf("Tank", "S1"))));
  EXPECT_EQ(M.GetLayer(Full("Model", "Pump"))->GetGeom(IdOf("Pump", "P1"), false)->PointCnt(), 2);
  EXPECT_EQ(pipes->GetGeom(IdOf("Pipe", "C2"), false)->PointCnt(), 5);
  // The pump's cross-section row is skipped; a force main keeps one size and its roughness.
  TMemTable *p = SemOf(M, "Model", "Pipe");
  EXPECT_EQ(Cell(p, "Size", c1), QStringLiteral("200"));
  EXPECT_EQ(Cell(p, "Roughness", c1), QStringLiteral("120"));
  EXPECT_EQ(Cell(p, "Size", IdOf("Pipe", "C2")), QStringLiteral("300\r\n0\r\n0\r\n0"));
}

TEST_F(SewageText, ExportWritesTheEdgeCasesRows) {
  const QString s1 = QString::number(IdOf("Tank", "S1"));
  // The FIXED outfall gets a type the row can carry.
  Set("Model", "Outfall", IdOf("Outfall", "O2"), "Type", QStringLiteral("0"));
  Set("Model", "Outfall", IdOf("Outfall", "O1"), "Gate", QString());
  for (const char *c : {"Size", "Exp", "Const", "Aponded", "Evapor"})
    Set("Model", "Tank", s1.toLongLong(), c, QString());
  const QString h1 = QString::number(RowOf(SemOf(M, "Table", "DPattern"), "Name", QStringLiteral("H1")));
  Set("Model", "Junction", IdOf("Junction", "J1"), "DWPattern", QStringList(6, h1).join(QStringLiteral("\r\n")));
  const QStringList text = ExportSewageText(M, 1);
  EXPECT_EQ(Rows(text, "XSections").first(), QStringLiteral("C1 FORCE_MAIN 0.200 120 0 0 1"));
  EXPECT_EQ(Rows(text, "XSections")[1], QStringLiteral("C2 CIRCULAR 0.300 0 0 0 2"));
  EXPECT_EQ(Rows(text, "Vertices"),
            (QStringList{QStringLiteral("C2 120 5 \"; 0\""), QStringLiteral("C2 140 5 \"; 1\""),
                         QStringLiteral("C2 160 5 \"; 2\"")}));
  EXPECT_EQ(Rows(text, "Outfalls").first(), QStringLiteral("O1 8 NORMAL YES"));
  EXPECT_EQ(Rows(text, "Storage").first(), QStringLiteral("S1 7 3 0 FUNCTIONAL 1000 0 0 0 0"));
  EXPECT_EQ(Rows(text, "DWF"), QStringList{QStringLiteral("J1 FLOW 1.5 H1 H1 H1 H1")});
  EXPECT_EQ(Rows(text, "Conduits")[1], QStringLiteral("C2 J2 O1 50 0.013 0 0 0 0 ;"));
  EXPECT_TRUE(text.contains(QStringLiteral("START_TIME 18:00:00 ")));
  EXPECT_TRUE(text.contains(QStringLiteral("ROUTING_STEP 0:00:30 ")));
  // With ids the pump's curve and the ends are ids too.
  const QStringList ids = ExportSewageText(M, 0);
  const QString pump = Rows(ids, "Pumps").first();
  EXPECT_TRUE(pump.startsWith(QString::number(IdOf("Pump", "P1")) + QLatin1Char(' ') + s1 + QLatin1Char(' ')))
      << pump.toStdString();
}

TEST_F(SewageText, FaultsStopTheExportNamingTheObject) {
  // An outfall without a type is named as the user named it, whatever the text's names.
  Set("Model", "Outfall", IdOf("Outfall", "O2"), "Type", QString());
  for (int flags : {0, 1})
    EXPECT_TRUE(FailureOf([&] { ExportSewageText(M, flags); }).contains(QStringLiteral("выпуск «O2»")));
  Set("Model", "Outfall", IdOf("Outfall", "O2"), "Type", QStringLiteral("0"));
  TMemTable *curves = SemOf(M, "Table", "QHCurve");
  const qint64 pc1 = RowOf(curves, "Name", QStringLiteral("PC1"));
  Set("Table", "QHCurve", pc1, "X", QStringLiteral("0\r\n1\r\n2\r\n3"));
  for (int flags : {0, 1})
    EXPECT_EQ(FailureOf([&] { ExportSewageText(M, flags); }), QStringLiteral("Кривая «PC1» не заполнена"));
  Set("Table", "QHCurve", pc1, "X", QStringLiteral("0\r\n2\r\n4"));
  Set("Model", "Junction", IdOf("Junction", "J2"), "Name", QStringLiteral("j1"));
  const QString twice = FailureOf([&] { ExportSewageText(M, 1); });
  EXPECT_TRUE(twice.startsWith(QStringLiteral("Имя «j1» носят два объекта"))) << twice.toStdString();
  EXPECT_EQ(FailureOf([&] { ExportSewageText(M, 0); }), QString());
  Set("Model", "Junction", IdOf("Junction", "J1"), "Name", QStringLiteral("J;1"));
  EXPECT_TRUE(FailureOf([&] { ExportSewageText(M, 1); }).startsWith(QStringLiteral("Недопустимый символ")));
}

TEST_F(SewageText, BadInputNamesSectionLineAndNameAndOneUndoRemovesAll) {
  TAlphaRender m;
  NewSewageModel(m);
  const std::pair<QStringList, QString> cases[] = {
      {Lines({"[JUNCTIONS]", "J1 1", "[CONDUITS]", "C1 J1 J9 1 1"}), QStringLiteral("Точка не найдена: J9")},
      {Lines({"[OPTIONS]", "START_DATE 24.05.2025"}), QStringLiteral("[OPTIONS], строка 1")},
      {Lines({"[OPTIONS]", "START_DATE 5/24/2025", "START_TIME 25:00"}), QStringLiteral("Неверная дата")},
      {Lines({"[OPTIONS]", "ROUTING_STEP 1:2:3:4:5"}), QStringLiteral("Неверный формат времени")},
      {Lines({"[JUNCTIONS]", "J1 1", "[COORDINATES]", "J1 x 0"}), QStringLiteral("«x» ([COORDINATES], строка 1)")},
      {Lines({"[JUNCTIONS]", "J1 1", "J2 1", "[PUMPS]", "P1 J1 J2 PX"}), QStringLiteral("Не найдена кривая (PX)")},
      // Rows short of a word the engine needs.
      {Lines({"[CURVES]", "PC1 PUMP1 1 2", "PC1 3"}),
       QStringLiteral("Точка кривой без значения Y: 3 ([CURVES], строка 2, PC1)")},
      {Lines({"[CURVES]", "SC1 SHAPE 0 0 1"}), QStringLiteral("Точка кривой без значения Y: 1 ([CURVES], строка 1")},
      {Lines({"[STORAGE]", "S1 9 3 0 TABULAR"}), QStringLiteral("Не указана кривая накопителя ([STORAGE], строка 1, S1)")}};
  TLoadWarnings w;
  for (const auto &[text, part] : cases) {
    const QString failure = FailureOf([&, &text = text] { Import(m, text, w); });
    EXPECT_TRUE(failure.contains(part)) << failure.toStdString() << " / " << part.toStdString();
  }
  EXPECT_EQ(History->UndoComment(), QStringLiteral("Импорт модели водоотведения"));
  TAlphaRender n;
  NewSewageModel(n);
  QStringList text;
  for (const char *l : kNetwork)
    text << QString::fromLatin1(l);
  const QString original = Saved(n);
  Import(n, text, w);
  const QString imported = Saved(n);
  History->Undo();
  for (const char *l : {"Junction", "Outfall", "Tank", "Pipe", "Pump"})
    EXPECT_EQ(SemOf(n, "Model", l)->Count(), 0) << l;
  EXPECT_EQ(SemOf(n, "Table", "QHCurve")->Count(), 0);
  EXPECT_EQ(SemOf(n, "Table", "DPattern")->Count(), 0);
  EXPECT_EQ(Saved(n), original);
  // Redo gives back every cell the import wrote, those of the rows it made included.
  History->Redo();
  EXPECT_EQ(Saved(n), imported);
}

// A cross-section size that is no number comes in as 0 and is listed; one
// with a decimal comma is a number.
TEST_F(SewageText, CrossSectionSizesThatAreNoNumbersAreListed) {
  TAlphaRender m;
  NewSewageModel(m);
  TLoadWarnings w;
  Import(m,
         Lines({"[JUNCTIONS]", "J1 1", "J2 1", "[CONDUITS]", "C1 J1 J2 50 0.013", "C2 J1 J2 50 0.013", "C3 J1 J2 50 0.013",
                "[XSECTIONS]", "C1 CUSTOM 1.5 Shape1 0 0 1", "C2 CIRCULAR 0,3 0 0 0 1", "C3 RECT_OPEN 0.5 x 0 0 1"}),
         w);
  const QString listed = w.Lines().join('\n');
  EXPECT_TRUE(listed.contains(QStringLiteral("Не число, значение не импортировано: [XSECTIONS] строка 1: Shape1, строка 3: x")))
      << listed.toStdString();
  EXPECT_FALSE(listed.contains(QStringLiteral("0,3"))) << listed.toStdString();
  TMemTable *pipes = SemOf(m, "Model", "Pipe");
  EXPECT_EQ(Cell(pipes, "Size", RowOf(pipes, "Name", QStringLiteral("C1"))), QStringLiteral("1500\r\n0\r\n0\r\n0"));
  EXPECT_EQ(Cell(pipes, "Size", RowOf(pipes, "Name", QStringLiteral("C2"))), QStringLiteral("300\r\n0\r\n0\r\n0"));
}

// The engine reads a routing step of a bare number as seconds, fractions
// included; the model keeps whole seconds, in which 0 means no step given
// (written as the default minute). A step under half a second keeps the
// model's shortest step instead of becoming sixty times longer or more.
TEST_F(SewageText, ShortRoutingStepsStayShortThroughTheModel) {
  const std::pair<const char *, const char *> cases[] = {{"0.4", "1"}, {"0.05", "1"}, {"0.5", "1"}, {"2", "2"}};
  for (const auto &[step, seconds] : cases) {
    TAlphaRender m;
    NewSewageModel(m);
    TLoadWarnings w;
    Import(m, QStringList{QStringLiteral("[OPTIONS]"), QStringLiteral("ROUTING_STEP ") + QLatin1String(step)}, w);
    TMemTable *opt = SemOf(m, "Model", "Option");
    EXPECT_EQ(Cell(opt, "RoutStep", opt->GetKey(0)), QString::fromLatin1(seconds)) << step;
    EXPECT_TRUE(ExportSewageText(m, 1).contains(QStringLiteral("ROUTING_STEP 0:00:0") + QLatin1String(seconds) + QLatin1Char(' ')))
        << step;
  }
}

// An element row's words are read by their place: an empty value before a
// filled one would hand the later value to its place (an offset read as the
// roughness, a status as the pump's curve, the evaporation as the ponded
// area), so such a row stops the export, naming the empty column. Empty
// values at a row's end move nothing and stay allowed.
TEST_F(SewageText, AnEmptyValueBeforeAFilledOneStopsTheExport) {
  // S2 keeps its volume in a curve, with the ponded area and the evaporation behind it.
  SemOf(M, "Table", "TankCurve")->Add(900);
  Set("Table", "TankCurve", 900, "X", QStringLiteral("0"));
  Set("Table", "TankCurve", 900, "Y", QStringLiteral("10"));
  Set("Table", "TankCurve", 900, "Name", QStringLiteral("V1"));
  const qint64 s2 = IdOf("Tank", "S2");
  Set("Model", "Tank", s2, "Curve", QStringLiteral("900"));
  Set("Model", "Tank", s2, "Aponded", QStringLiteral("0"));
  Set("Model", "Tank", s2, "Evapor", QStringLiteral("0.5"));
  const struct {
    const char *Layer, *Name, *Column;
  } cases[] = {
      {"Outfall", "O1", "Elevation"}, {"Tank", "S1", "Elevation"}, {"Tank", "S1", "InitDepth"},
      {"Tank", "S2", "Aponded"},      {"Pipe", "C1", "Length"},    {"Pipe", "C2", "Roughness"},
      {"Pump", "P1", "Curve"},        {"Pump", "P1", "Status"},    {"Pump", "P1", "Startup"},
  };
  for (const auto &c : cases) {
    const qint64 id = IdOf(c.Layer, c.Name);
    TMemTable *s = SemOf(M, "Model", c.Layer);
    const QString kept = Cell(s, c.Column, id);
    Set("Model", c.Layer, id, c.Column, QString());
    const QString expected = QStringLiteral("Не заполнено значение: слой %1, объект «%2», столбец %3")
                                 .arg(M.GetLayer(Full("Model", c.Layer))->Caption, QLatin1String(c.Name),
                                      QLatin1String(c.Column));
    for (int flags : {0, 1})
      EXPECT_EQ(FailureOf([&] { ExportSewageText(M, flags); }), expected) << c.Name << " " << c.Column;
    Set("Model", c.Layer, id, c.Column, kept);
  }
  // Gaps at the row's end: a pump with neither status nor depths, a storage
  // node without evaporation, or without the ponded area and evaporation.
  const qint64 p1 = IdOf("Pump", "P1");
  for (const char *c : {"Status", "Startup", "Shutoff"})
    Set("Model", "Pump", p1, c, QString());
  Set("Model", "Tank", s2, "Evapor", QString());
  QStringList text;
  EXPECT_EQ(FailureOf([&] { text = ExportSewageText(M, 1); }), QString());
  EXPECT_EQ(Rows(text, "Pumps").first().trimmed(), QStringLiteral("P1 S1 J1 PC1"));
  Set("Model", "Tank", s2, "Aponded", QString());
  EXPECT_EQ(FailureOf([&] { text = ExportSewageText(M, 1); }), QString());
  EXPECT_EQ(Rows(text, "Storage").last().trimmed(), QStringLiteral("S2 6 3 0 TABULAR V1"));
}
