/*
 * Checks gradient stops as rows of text, in both directions, and the filling of stops from a
 * column of table values. For the filling, a one-column table is built from texts,
 * ReadColumnValues gathers its numbers into a TFloatList and FillStops chooses the stops from that
 * list. Failures of either step are compared by their text.
 */
#include "core/GradFill.h"

#include "core/FloatList.h"
#include "core/AttributeTable.h"

#include "FailureText.h"

#include <gtest/gtest.h>

namespace {

// A table with one column "V" of the given texts.
std::unique_ptr<TMemTable> Column(const QStringList &Values) {
  auto T = std::make_unique<TMemTable>();
  T->AddCol(QStringLiteral("V=Величина\rType=C"));
  // Objects are numbered from 1, which is why the failure for the second value names object 2.
  for (int i = 0; i < Values.size(); ++i) {
    T->Add(i + 1);
    T->Put(1, i + 1, Values[i], 0);
  }
  return T;
}

QStringList Fill(const QStringList &Values, int Rows, bool EqualStep) {
  auto T = Column(Values);
  TFloatList L;
  ReadColumnValues(*T, 1, false, L);
  return FillStops(L, Rows, EqualStep);
}

} // namespace

TEST(GradFill, RowsRoundTrip) {
  TGradient G;
  G.Add(0.004, TBGR24::Create(0x0000FF));
  G.Add(1.5, TBGR24::Create(0x00FF00));
  const QList<TGradRow> Rows = GradientRows(G);
  ASSERT_EQ(Rows.size(), 2);
  // Values are written with two decimals, so 0.004 becomes 0.00 and does not survive the way back.
  EXPECT_EQ(Rows[0], (TGradRow{"0.00", "$0000FF"}));
  EXPECT_EQ(Rows[1], (TGradRow{"1.50", "$00FF00"}));
  // A row below the one before it, or one that is no stop, is left out.
  GradientFromRows(G, {{"7", "$000000"}, {"5", "$FFFFFF"}, {"x", "1"}, {"9", "255"}, {"10", ""}}, "abc");
  // The rows 7 and 9 remain: 5 is below 7, "x" is no number and "10" has no colour. The step "abc"
  // reads as 0.
  ASSERT_EQ(G.TableSize(), 2);
  double V = 0;
  TBGR24 C;
  G.GetTable(1, V, C);
  EXPECT_EQ(V, 9);
  EXPECT_EQ(C.AsInteger(), 255);
  EXPECT_EQ(G.Discrete(), 0);
  GradientFromRows(G, {}, "2.5");
  EXPECT_EQ(G.TableSize(), 0);
  EXPECT_EQ(G.Discrete(), 2.5);
  const QList<TGradRow> Rainbow = PresetRows(QStringLiteral("Радуга"));
  GradientFromRows(G, Rainbow, "0");
  ASSERT_EQ(G.TableSize(), 7);
  G.GetTable(6, V, C);
  EXPECT_EQ(V, 6);
  EXPECT_EQ(C.AsInteger(), 0x0000FF);
  const QList<TGradRow> Track = PresetRows(QStringLiteral("Отслеживание 9 точек"));
  ASSERT_EQ(Track.size(), 18);
  EXPECT_EQ(Track[1], (TGradRow{"1.99", "$004080"}));
  EXPECT_EQ(Track[17], (TGradRow{"9.99", "$00FFFF"}));
  EXPECT_TRUE(PresetRows(QStringLiteral("Ручная настройка")).isEmpty());
}

TEST(GradFill, Fills) {
  const QStringList Five{"40", "0", "", "20", "10", "30"};
  // The blank cell is skipped. Equal steps are (40 - 0) / 4 = 10 from the smallest value, and the
  // largest is not a stop itself.
  EXPECT_EQ(Fill(Five, 4, true), (QStringList{"0", "10", "20", "30"}));
  EXPECT_EQ(Fill(Five, 4, false), (QStringList{"0", "10", "20", "30"}));
  // By count, the stops are the sorted values at positions 0, 2 and 4; equal steps would give 1,
  // 22 and 43.
  EXPECT_EQ(Fill({"1", "2", "4", "8", "16", "32", "64"}, 3, false), (QStringList{"1", "4", "16"}));
  EXPECT_EQ(FailureOf([] { Fill({"1", "2", "3"}, 3, true); }), QStringLiteral("Список значений слишком мал"));
  EXPECT_EQ(FailureOf([] { Fill({"7", "7", "7", "7"}, 2, true); }), QStringLiteral("Диапазон значений равен нулю"));
  EXPECT_EQ(FailureOf([] { Fill({"7"}, 2, true); }), QStringLiteral("Слишком мало строк для заполнения"));
  EXPECT_EQ(FailureOf([] { Fill({"1", "два", "3"}, 1, true); }),
            QStringLiteral("Значение \"два\" столбца \"Величина\" у объекта 2 не является числом"));
  // Magnitudes with AbsValues.
  auto T = Column({"-5", "3"});
  TFloatList L;
  ReadColumnValues(*T, 1, true, L);
  // The list comes back in ascending order, so the 3 precedes the 5 made from -5.
  EXPECT_EQ(L.GetKey(0), 3);
  EXPECT_EQ(L.GetKey(1), 5);
}
