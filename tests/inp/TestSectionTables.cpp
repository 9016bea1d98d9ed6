// Section-table set: lines to tables and back, names and the entry list.

#include "inp/SectionTables.h"

#include "core/AttributeTable.h"

#include <gtest/gtest.h>

namespace {

// Looks a cell up by column name and row position, where GetKey turns the position into the row's
// key. Column ids start at 1, so anything not above 0 means no such column; the marker text keeps
// that case apart from an empty cell, which reads as "".
QString Cell(TMemTable *T, const char *Col, int Row) {
  const int c = T->ColID(QString::fromLatin1(Col));
  return c > 0 ? T->Get(c, T->GetKey(Row), -1) : QStringLiteral("<no column>");
}

// Runs both directions at once, so a failing case alone does not tell whether reading or writing
// changed the line.
QStringList RoundTrip(const QStringList &In) {
  TMultyTable set;
  set.ImportFromINP(In);
  QStringList out;
  set.ExportToINP(out);
  return out;
}

struct TCase {
  const char *What;
  QStringList In;
  QStringList Out; // ExportToINP of what was read
};

class TMultyTableText : public ::testing::TestWithParam<TCase> {};

TEST_P(TMultyTableText, ReadsAndWritesBack) {
  const TCase &c = GetParam();
  EXPECT_EQ(RoundTrip(c.In), c.Out) << c.What;
}

// Each table written ends with an empty line, hence the closing "" in the expected lists. In the
// last case "a b c" makes three columns, so "d" is written with two empty words, each still led by
// its blank: "d  ".
const TCase TextCases[] = {
    {"empty set", {}, {}},
    {"section without data rows is dropped", {"[Title]", "; only a comment", "", "[Pipes]", "1 2 3"},
     {"[Pipes]", "1 2 3", ""}},
    {"one word keeps its table", {"[A]", "x"}, {"[A]", "x", ""}},
    {"comment behind bracket, blanks inside kept", {"[ My Sec ] ; note", "a b"}, {"[ My Sec ]", "a b", ""}},
    {"quoted word loses and regains its quotes", {"[A]", "\"two words\" 5"}, {"[A]", "\"two words\" 5", ""}},
    {"comment-only line goes to the next row", {"[A]", "a 1", ";c2", "b 2;own"}, {"[A]", "a 1", "b 2;own", ""}},
    {"pending comment taken by the next data row", {"[A]", "a 1", "; lead", "b 2"}, {"[A]", "a 1", "b 2; lead", ""}},
    {"trailing comment lines are lost", {"[A]", "a 1", ";tail"}, {"[A]", "a 1", ""}},
    {"same section twice is one table", {"[A]", "a", "[B]", "b", "[a]", "c"}, {"[A]", "a", "c", "", "[B]", "b", ""}},
    {"a bracket inside a comment keeps the section", {"[Junctions]", "; ID [ft]", "J1 10", "J2 20"},
     {"[Junctions]", "J1 10; ID [ft]", "J2 20", ""}},
    {"a line with a bracket elsewhere is data", {"[A]", "x [y]"}, {"[A]", "x [y]", ""}},
    {"lines before the first section are skipped", {"junk", "[A]", "1"}, {"[A]", "1", ""}},
    {"short rows leave empty trailing words", {"[A]", "a b c", "d"}, {"[A]", "a b c", "d  ", ""}},
};

INSTANTIATE_TEST_SUITE_P(Cases, TMultyTableText, ::testing::ValuesIn(TextCases));

TEST(TMultyTable, WritesEmptyValuesAsBlanks) {
  TMultyTable set;
  TMemTable *t = set.AddTable(QStringLiteral("S"));
  // Word columns are named by their position from "0" up; "C" holds the row's comment.
  const int c0 = t->AddCol(QStringLiteral("0")), c1 = t->AddCol(QStringLiteral("1")),
            c2 = t->AddCol(QStringLiteral("2")), c3 = t->AddCol(QStringLiteral("3")),
            cc = t->AddCol(QStringLiteral("C"));
  t->Add(0);
  t->Put(c1, 0, QStringLiteral("x"), 0);
  t->Put(c3, 0, QStringLiteral("y"), 0);
  t->Add(1);
  t->Put(c0, 1, QStringLiteral(" a "), 0);
  t->Put(c2, 1, QStringLiteral("\"q r\""), 0);
  t->Put(cc, 1, QStringLiteral(" k;l"), 0);
  QStringList out;
  set.ExportToINP(out);
  // Row 0 has words "", "x", "", "y": the blank before x is dropped, while the empty third word
  // leaves two blanks before y. In row 1 " a " is trimmed, the quotes already stored are not
  // doubled, and the comment keeps its own blank and semicolon.
  EXPECT_EQ(out, QStringList({"[S]", "x  y", "a  \"q r\" ; k;l", ""}));
}

// Words are written from column "0" up to the first missing number, so with no column "1" the
// value in "2" never reaches the text.
TEST(TMultyTable, ColumnsAfterAGapAndCommentOnlyTables) {
  TMultyTable set;
  TMemTable *t = set.AddTable(QStringLiteral("S"));
  t->AddCol(QStringLiteral("0"));
  const int c2 = t->AddCol(QStringLiteral("2"));
  const int cc = t->AddCol(QStringLiteral("C"));
  t->Add(0);
  t->Put(1, 0, QStringLiteral("a"), 0);
  t->Put(c2, 0, QStringLiteral("hidden"), 0);
  TMemTable *n = set.AddTable(QStringLiteral("N"));
  n->AddCol(QStringLiteral("C"));
  n->Add(0);
  n->Put(1, 0, QStringLiteral("only"), 0);
  n->Add(1);
  (void)cc;
  QStringList out;
  set.ExportToINP(out);
  // The second row of N has neither words nor a comment and gives an empty line, followed by the
  // one that ends the table.
  EXPECT_EQ(out, QStringList({"[S]", "a", "", "[N]", ";only", "", ""}));
}

TEST(TMultyTable, ReadsWordsIntoNumberedColumns) {
  TMultyTable set;
  set.ImportFromINP({"[Pipes]", " P1\tJ1  J2 ;first", "P2 J2 \"J 3\" 100"});
  // The lookup ignores case and whatever follows the equals sign.
  TMemTable *t = set.GetTable(QStringLiteral("pipes=whatever"));
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(t->Count(), 2);
  EXPECT_EQ(Cell(t, "0", 0), "P1");
  EXPECT_EQ(Cell(t, "2", 0), "J2");
  // The four words of the second row made column "3"; the shorter first row reads as empty there.
  EXPECT_EQ(Cell(t, "3", 0), "");
  EXPECT_EQ(Cell(t, "C", 0), "first");
  EXPECT_EQ(Cell(t, "2", 1), "J 3");
  EXPECT_EQ(Cell(t, "3", 1), "100");
  EXPECT_EQ(set.GetLayer(QStringLiteral("Pipes")), nullptr);
}

TEST(TMultyTable, NamesEntriesAndDeletion) {
  TMultyTable set;
  TMemTable *a = set.AddTable(QStringLiteral("A"));
  TMemTable *b = set.AddTable(QStringLiteral("B=x"));
  set.AddTable(QStringLiteral("C"));
  // Position 0 puts Z in front and moves the earlier entries back by one.
  TMemTable *first = set.AddTable(QStringLiteral("Z"), 0);
  EXPECT_EQ(set.AddTable(QStringLiteral("a")), a);
  EXPECT_EQ(set.EntryName(0), "Z=");
  EXPECT_EQ(set.EntryName(2), "B=x");
  // Tables and layers share one set of names, so a name held by either kind is refused to the
  // other with null.
  EXPECT_NE(set.AddLayer(QStringLiteral("L")), nullptr);
  EXPECT_EQ(set.AddTable(QStringLiteral("L")), nullptr);
  EXPECT_EQ(set.AddLayer(QStringLiteral("A")), nullptr);
  set.DelTable(b);
  // Z, A, C and the layer L remain.
  ASSERT_EQ(set.Count(), 4);
  EXPECT_EQ(set.EntryName(0), "Z=");
  EXPECT_EQ(set.EntryName(1), "A=");
  EXPECT_EQ(set.EntryName(2), "C=");
  (void)first;

  EXPECT_EQ(set.NewName(QStringLiteral("N")), "N0");
  TMemTable *t = set.AddTable(QStringLiteral("T"));
  for (const char *c : {"0", "1", "C"})
    t->AddCol(QString::fromLatin1(c));
  t->Add(0);
  t->Put(1, 0, QStringLiteral("n0"), 0);
  // True means the name is taken: a value in a table's first column counts, in any case, so
  // NewName moves on from N0 to N1.
  EXPECT_TRUE(set.CheckName(QStringLiteral("N0")));
  EXPECT_EQ(set.NewName(QStringLiteral("N")), "N1");
  set.Close();
  EXPECT_EQ(set.Count(), 0);
}

TEST(TMultyTable, AnsiTextRoundTrip) {
  const QStringList lines = {QStringLiteral("[Junctions]"), QStringLiteral("Узел 1;комментарий"), QString()};
  const QByteArray bytes = TMultyTable::LinesToAnsi(lines);
  EXPECT_TRUE(bytes.endsWith("\r\n"));
  // Every line gets its own line end, the empty last one too, and reading back must not add a
  // fourth line after it.
  EXPECT_EQ(bytes.count("\r\n"), 3);
  EXPECT_EQ(TMultyTable::AnsiToLines(bytes), lines);
}

} // namespace
