/*
 * Checks the sorting routines. The index sorts rearrange an array of row numbers by a comparison
 * and leave the data where it is, so index[0] ends up naming the smallest element. The numeric
 * sort of a string list instead moves the lines themselves. Small cases are compared with exact
 * results, large ones by their order and completeness.
 */
#include "core/Errors.h"
#include "core/StringList.h"
#include "core/VSort.h"

#include <QString>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

TEST(Sort, IndexOverDoublesAndTexts) {
  const double values[] = {3, 1, 2};
  qint32 index[] = {0, 1, 2};
  SortIndexArray(values, 3, sizeof(double), index, LessDouble);
  EXPECT_EQ(std::vector<qint32>(index, index + 3), (std::vector<qint32>{1, 2, 0}));
  EXPECT_EQ(values[0], 3); // the data stays

  const QString texts[] = {QStringLiteral("a"), QStringLiteral("B"), QStringLiteral("Ё"), QStringLiteral("A")};
  qint32 t[] = {0, 1, 2, 3};
  SortIndexArray(texts, 4, sizeof(QString), t, LessText);
  EXPECT_EQ(std::vector<qint32>(t, t + 4), (std::vector<qint32>{3, 1, 0, 2})); // code-unit order: A B a Ё

  // With one element or none there is nothing to compare, so even an entry that is no valid
  // position stays as it was.
  qint32 one[] = {5};
  SortIndexArray(values, 1, sizeof(double), one, LessDouble);
  EXPECT_EQ(one[0], 5);
  SortIndexArray(values, 0, sizeof(double), one, LessDouble);
  EXPECT_EQ(one[0], 5);
}

TEST(Sort, ManyEqualAndRandomValuesComeOutOrdered) {
  // A fixed seed gives the same data on every run, so a failure can be repeated.
  std::mt19937 gen(7);
  std::uniform_int_distribution<int> few(0, 4);
  for (int n : {2, 3, 17, 1000, 20000}) {
    std::vector<double> data(n);
    // Sizes up to 17 draw from 0 to 4 only, which forces many equal values.
    for (double &d : data)
      d = n > 100 ? double(gen() % 100000) : few(gen);
    std::vector<qint32> index(n);
    for (int i = 0; i < n; ++i)
      index[i] = i;
    SortIndexArray(data.data(), n, sizeof(double), index.data(), LessDouble);
    // Order alone would also hold if one position were repeated and another lost; n marked entries
    // prove that the index is still a permutation.
    std::vector<bool> seen(n);
    for (int i = 0; i < n; ++i) {
      seen[index[i]] = true;
      if (i > 0) {
        ASSERT_LE(data[index[i - 1]], data[index[i]]) << n;
      }
    }
    EXPECT_EQ(std::count(seen.begin(), seen.end(), true), n);
  }
  // Already ordered and reversed input stay within the 32-range stack.
  std::vector<double> ramp(100000);
  // Falls from 100000 to 1, so the smallest value sits at position 99999.
  for (int i = 0; i < 100000; ++i)
    ramp[i] = 100000 - i;
  std::vector<qint32> index(ramp.size());
  for (int i = 0; i < int(ramp.size()); ++i)
    index[i] = i;
  SortIndexArray(ramp.data(), int(ramp.size()), sizeof(double), index.data(), LessDouble);
  EXPECT_EQ(index.front(), 99999);
  EXPECT_EQ(index.back(), 0);
}

TEST(Sort, IndexOverStringListLines) {
  TStringList l;
  l.SetText(QStringLiteral("pear\napple\nfig"));
  qint32 index[] = {0, 1, 2};
  // Ordered by length: fig 3, pear 4, apple 5.
  SortIndexStrings(l, index, [](const TStringList &list, qint32 a, qint32 b) { return list[a].size() < list[b].size(); });
  EXPECT_EQ(std::vector<qint32>(index, index + 3), (std::vector<qint32>{2, 0, 1}));
}

TEST(Sort, NumericStringsByValueWithObjectsInPlace) {
  TObject a, b, c;
  TStringList l;
  l.AddObject(QStringLiteral("10"), &a);
  l.AddObject(QStringLiteral("9"), &b);
  l.AddObject(QStringLiteral("100.5"), &c);
  // As texts the order would be 10, 100.5, 9; by value 9 comes first.
  SortNumericStrings(l);
  EXPECT_EQ(l.Text(), QStringLiteral("9\r\n10\r\n100.5\r\n"));
  EXPECT_EQ(l.GetObject(0), &a); // objects stay at their positions
  EXPECT_EQ(l.GetObject(2), &c);

  TStringList bad;
  bad.SetText(QStringLiteral("2\nx\n1"));
  EXPECT_THROW(SortNumericStrings(bad), ERvError);
}
