/*
 * Checks the ways to pick rows of a TMemTable by their texts: word search in one column,
 * conditions on several columns, and grouping by a column. Searches work on a TIntList of row ids:
 * FindSubStr fills it anew, Search fills it from a set of conditions, and FindAnd only removes
 * entries from what the caller passes in. Grouping is state kept inside the table, so after
 * GroupBy the tests write cells and delete columns and expect the groups to follow until Ungroup.
 */
#include "TableTestKit.h"

namespace {

std::vector<qint64> Keys(const TIntList &L) {
  std::vector<qint64> r;
  for (int i = 0; i < L.Count(); ++i)
    r.push_back(L.GetKey(i));
  return r;
}

TEST_F(TableTest, WordSearchNeedsEveryWordInTheStoredText) {
  TMemTable t;
  AddColumns(t, {"Address", "Calc\r\nMethod=NotBound"});
  for (const char *v : {"street MAIN 5", "Main st.", "", "Главная улица"})
    t.AddStr(1, QString::fromUtf8(v));
  t.Add(t.NextID()); // no stored text
  TIntList l;
  // A leftover entry, to show that the search empties the list before filling it.
  l.Add(100, 0);
  // Both words must occur, in any order and letter case: "street MAIN 5" has both, "Main st."
  // lacks the second.
  t.FindSubStr(1, QStringLiteral("Main street"), l);
  EXPECT_EQ(Keys(l), std::vector<qint64>{t.GetKey(0)});
  // A blank in front makes the search find nothing, unlike the trailing blank below.
  t.FindSubStr(1, QStringLiteral(" Main"), l);
  EXPECT_TRUE(Keys(l).empty());
  t.FindSubStr(1, QStringLiteral("main "), l); // a trailing blank adds no word
  EXPECT_EQ(Keys(l), (std::vector<qint64>{t.GetKey(0), t.GetKey(1)}));
  t.FindSubStr(1, QStringLiteral("УЛИЦА"), l);
  EXPECT_EQ(Keys(l), std::vector<qint64>{t.GetKey(3)});
  // The row with an empty stored text counts, the one made by Add alone does not, which gives 4 of
  // 5.
  t.FindSubStr(1, QString(), l); // no words: every row with a stored text
  EXPECT_EQ(l.Count(), 4);
  t.FindSubStr(2, QStringLiteral("x"), l); // a calculated column leaves the list alone
  EXPECT_EQ(l.Count(), 4);
}

TEST_F(TableTest, ConditionsOnSeveralColumnsNarrowTheRows) {
  TMemTable t;
  AddColumns(t, {"A", "B", "C", "D", "E"});
  const char *rows[][2] = {{"a", "b"}, {"A", "B"}, {"A", "x"}, {"y", "b"}, {"a", "B"}};
  for (const auto &r : rows) {
    // AddStr appends to its own column, so the nth values of columns 2 and 5 land in the same row.
    t.AddStr(2, QString::fromUtf8(r[0]));
    t.AddStr(5, QString::fromUtf8(r[1]));
  }
  TIntList l;
  // Rows 0, 1 and 4 meet both conditions without regard to letter case; row 2 fails on "x" and row
  // 3 on "y".
  EXPECT_EQ(t.Search({{2, QStringLiteral("A")}, {5, QStringLiteral("B")}}, l), 3);
  EXPECT_EQ(Keys(l), (std::vector<qint64>{t.GetKey(0), t.GetKey(1), t.GetKey(4)}));
  EXPECT_EQ(t.FindAnd(5, QStringLiteral("b"), l), 3);
  EXPECT_EQ(t.FindAnd(2, QStringLiteral("a"), l), 3);
  EXPECT_EQ(t.FindAnd(5, QStringLiteral("x"), l), 0);
  l.Add(42, 0);
  // Without conditions the result is 0, but the list is not cleared and keeps its 42.
  EXPECT_EQ(t.Search({}, l), 0);
  EXPECT_EQ(l.Count(), 1); // untouched

  // A caller's list keeps its order, its payloads and its hashing.
  TIntList hashed;
  hashed.SetKeyHashed(true);
  for (int pos : {4, 3, 2, 1, 0})
    hashed.Add(t.GetKey(pos), 100 + pos);
  EXPECT_EQ(t.FindAnd(5, QStringLiteral("B"), hashed), 4);
  EXPECT_EQ(Keys(hashed), (std::vector<qint64>{t.GetKey(4), t.GetKey(3), t.GetKey(1), t.GetKey(0)}));
  // Only position 2 was dropped, so index 1 is still position 3 with its payload 100 + 3.
  EXPECT_EQ(hashed.GetTag(1), 103);
  EXPECT_TRUE(hashed.KeyHashed());
  // Position 1 moved from index 3 to index 2, so the hashed lookup has to follow the removal.
  EXPECT_EQ(hashed.IndexOf(t.GetKey(1)), 2);
}

TEST_F(TableTest, GroupsFollowTheFirstLineAndLaterWrites) {
  TMemTable t;
  AddColumns(t, {"Other", "Kind"});
  for (const char *v : {"x", "X\r\nmore", "y", ""})
    t.AddStr(2, QString::fromUtf8(v));
  // The column is found without regard to letter case, and the caption after "=" does not hinder
  // it.
  EXPECT_EQ(t.GroupBy(QStringLiteral("kind=Вид")), QString());
  // With -1 the call counts groups, otherwise the rows of one group. "X\r\nmore" joins "x",
  // because only the first line counts and letter case does not.
  ASSERT_EQ(t.GroupCount(-1), 3);
  EXPECT_EQ(t.GroupName(0), QStringLiteral("x"));
  EXPECT_EQ(t.GroupName(1), QStringLiteral("y"));
  EXPECT_EQ(t.GroupName(2), QString());
  EXPECT_EQ(t.GroupCount(0), 2);
  EXPECT_EQ(t.GroupID(0, 1), t.GetKey(1));
  EXPECT_EQ(FailureOf([&] { t.GroupCount(3); }), QStringLiteral("Выход за границы списка"));

  t.Put(2, t.GetKey(0), QStringLiteral("Y"), 0);
  EXPECT_EQ(t.GroupCount(0), 1);
  EXPECT_EQ(t.GroupCount(1), 2);
  // A value not met before opens a group at the end, so the indexes of the others do not shift.
  t.Put(2, t.GetKey(0), QStringLiteral("z"), 0);
  EXPECT_EQ(t.GroupCount(-1), 4);
  EXPECT_EQ(t.GroupCount(1), 1); // a group that lost its rows stays

  // Deleting a column in front of the grouped one keeps the grouping on it.
  t.DelCol(1);
  EXPECT_EQ(t.GroupedColumn(), 1);
  // This takes the last row out of "y", yet "z" is still group 3: an emptied group keeps its
  // index.
  t.Put(1, t.GetKey(2), QStringLiteral("z"), 0);
  EXPECT_EQ(t.GroupCount(3), 2);

  t.Ungroup();
  t.Put(1, t.GetKey(2), QStringLiteral("q"), 0);
  EXPECT_EQ(t.GroupCount(-1), 0);
  t.GroupBy(QStringLiteral("Нет такого"));
  EXPECT_EQ(t.GroupedColumn(), 0);
}

TEST_F(TableTest, GroupsListTheirIdsAscendingWhateverTheRowOrder) {
  TMemTable t;
  AddColumns(t, {"Material"});
  for (const char *v : {"Сталь", "чугун", "СТАЛЬ", "Чугун", "сталь"})
    t.AddStr(1, QString::fromUtf8(v));
  std::vector<qint64> id;
  for (int pos = 0; pos < 5; ++pos)
    id.push_back(t.GetKey(pos));
  t.DelRow(id[0], -1, -1, false); // the last row moves to the front
  t.AddStr(1, QStringLiteral("сТАЛЬ"));
  // Rows now stand in the order id[4], id[1], id[2], id[3], added, so listing by position would
  // put id[4] before id[2].
  const qint64 added = t.GetKey(4);
  ASSERT_EQ(t.GroupBy(QStringLiteral("Material")), QString());
  ASSERT_EQ(t.GroupCount(-1), 2);
  EXPECT_EQ(t.GroupName(0), QStringLiteral("сталь")); // the value of the first row met
  EXPECT_EQ(t.GroupName(1), QStringLiteral("чугун"));
  std::vector<qint64> steel;
  for (int i = 0; i < t.GroupCount(0); ++i)
    steel.push_back(t.GroupID(0, i));
  EXPECT_EQ(steel, (std::vector<qint64>{id[2], id[4], added}));

  t.Put(1, id[2], QStringLiteral("ЧУГУН"), 0);
  t.Put(1, id[2], QStringLiteral("чугун"), 0); // the same group again: nothing moves
  EXPECT_EQ(t.GroupCount(0), 2);
  EXPECT_EQ(t.GroupCount(1), 3);
  // The moved id is placed between id[1] and id[3], not appended.
  EXPECT_EQ(t.GroupID(1, 1), id[2]);

  // A getter that fails part way leaves the table ungrouped.
  const qint64 failing = id[3];
  // The getter answers for the rows before id[3] and then throws, so grouping fails with some rows
  // already handled.
  TMemTable::Getters().Register(QStringLiteral("FailsOnOneRow"), [failing](TMemTable *, const QString &, qint64 ID, int) {
    if (ID == failing)
      throw ERvError(QStringLiteral("Нет данных"));
    return QStringLiteral("v");
  });
  t.AddCol(QStringLiteral("Calc\r\nMethod=FailsOnOneRow"));
  EXPECT_EQ(FailureOf([&] { t.GroupBy(QStringLiteral("Calc")); }), QStringLiteral("Нет данных"));
  EXPECT_EQ(t.GroupedColumn(), 0);
  EXPECT_EQ(t.GroupCount(-1), 0);
  TMemTable::Getters().Unregister(QStringLiteral("FailsOnOneRow"));
}

} // namespace
