/*
 * Checks how TTabTable turns tab-separated lines into columns and rows, then sorts, prints and
 * charts them and resolves their object references. The first line gives the columns, each as a
 * name, a caption and an optional type code; the lines after it are rows. Report builds a fresh
 * table for the tests that share its data, and Column reads back one displayed column so that a
 * sort can be compared. Sorting changes what Cell shows, while AsText keeps the loaded order.
 */
#include "app/ReportTable.h"
#include "core/Errors.h"

#include <gtest/gtest.h>

namespace {

// Stands in a heading cell between the caption and the type code.
const QChar Item(0x1A);

TStringList Text(const QStringList &Lines) {
  TStringList l;
  for (const QString &s : Lines)
    l.Add(s);
  return l;
}

QStringList Column(const TTabTable &T, int Col) {
  QStringList l;
  for (int r = 0; r < T.RowCount(); ++r)
    l << T.Cell(r, Col);
  return l;
}

// Sixteen hex digits of the layer, 0xAB, then sixteen of the object's id, 7.
const QString Ref = QStringLiteral("00000000000000AB0000000000000007");

TTabTable Report() {
  TTabTable t;
  t.Init(Text({"Name=Название\tVol=Превышение" + QString(Item) + "F\tText=Текст\t$RefObj",
               "a\t10\t10\t" + Ref, "b\t9\t9\t", "c\t\t100\t" + Ref}));
  return t;
}

TEST(TabTable, ColumnsAndCaptions) {
  TTabTable t = Report();
  EXPECT_EQ(t.ColumnCount(), 3);
  EXPECT_EQ(t.RowCount(), 3);
  EXPECT_EQ(t.Heading(0), "Название");
  EXPECT_EQ(t.Heading(1), "Превышение");
  // Sem() counts one further than Heading and Cell: its column 2 is column 1 here.
  EXPECT_EQ(t.Sem().GetType(2), "F");
  EXPECT_TRUE(t.AsText().contains("$RefObj"));
}

TEST(TabTable, NumbersAndTextSortDifferentlyAndClicksAlternate) {
  struct Case {
    int Col;
    QStringList Expected;
  };
  TTabTable t = Report();
  const Case cases[] = {
      {1, {"", "9", "10"}},     // numbers, empty first: ascending
      {1, {"10", "9", ""}},     // descending
      {1, {"", "9", "10"}},     // ascending again
      {2, {"10", "100", "9"}},  // text by character codes
      {1, {"", "9", "10"}},     // another heading restarts ascending
  };
  for (const Case &c : cases) {
    t.SortBy(c.Col);
    EXPECT_EQ(Column(t, c.Col), c.Expected) << c.Col;
  }
  // The list form keeps the table's own order.
  EXPECT_TRUE(t.AsText().contains("a\t10\t10\t" + Ref + "\r\nb\t9"));
}

// The table refuses a number column's text as it reads it, so a sort never
// meets one: the report fails at once, as the program's assertion.
TEST(TabTable, ANonNumericCellOfANumberColumnFailsTheTable) {
  TTabTable t;
  EXPECT_THROW(t.Init(Text({"N=Номер" + QString(Item) + "N\tX", "3\ta", "x\tb"})), EAssertionFailed);
}

TEST(TabTable, SurplusCellsMakeColumnsNamedByNumber) {
  TTabTable t;
  t.Init(Text({"A", "1\t2\t3"}));
  ASSERT_EQ(t.ColumnCount(), 3);
  // The heading names one column; the two surplus ones are numbered from 0.
  EXPECT_EQ(t.Heading(1), "0");
  EXPECT_EQ(t.Heading(2), "1");
  EXPECT_EQ(t.Cell(0, 2), "3");
}

TEST(TabTable, ARowRefersToItsObjectOnlyByAValidReference) {
  TTabTable t = Report();
  qint64 layer = 0, id = 0;
  EXPECT_TRUE(t.RowReference(0, layer, id));
  EXPECT_EQ(layer, 0xAB);
  EXPECT_EQ(id, 7);
  EXPECT_FALSE(t.RowReference(1, layer, id));
  TTabTable plain;
  plain.Init(Text({"A", "1"}));
  EXPECT_FALSE(plain.RowReference(0, layer, id));
}

TEST(TabTable, AChartStopsAtTextUnlessZerosAndTextAreSkipped) {
  TTabTable t;
  // With skipping on, the zero, the empty cell, NAN and the text all drop out, which leaves c
  // alone under the chart's heading line.
  t.Init(Text({"Name\tV", "a\t0", "b\t", "c\t2,5", "d\tNAN", "e\tмного"}));
  TStringList chart, options;
  QString caption;
  EXPECT_FALSE(t.ChartTable(1, false, chart, caption, options));
  ASSERT_TRUE(t.ChartTable(1, true, chart, caption, options));
  EXPECT_EQ(chart.Count(), 2);
  EXPECT_EQ(chart[0], "Name=Название\tValue=Значение");
  EXPECT_EQ(chart[1], "c\t2,5");
  EXPECT_EQ(options[0], "Type Value=TBarSeries");
  EXPECT_EQ(caption, "График V");
}

} // namespace
