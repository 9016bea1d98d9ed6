/*
 * Checks a column of texts in two ways: a long random run compared with a vector of strings, and a
 * short fixed list for lookups. The random run applies each change to both sides and compares them
 * at intervals. The lookup test changes the column between searches, so an index kept from an
 * earlier search would give itself away.
 */
#include "core/TextColumn.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

// Every operation is mirrored on a plain vector of strings; the pool, its
// in-place rewrites and its compaction must never show through, and the count
// of texts with a line break always matches the texts.
TEST(TextColumn, BehavesLikeAVectorOfTextsThroughRewritesAndCompaction) {
  TTextColumn column;
  std::vector<QString> model;
  // The fixed seed repeats the same steps on each run, so a failure reported at some step can be
  // reproduced.
  std::mt19937 random(7);
  auto text = [&random]() {
    const int len = int(random() % 40);
    QString s;
    for (int i = 0; i < len; ++i)
      s += QChar(char16_t(random() % 3 == 0 ? 0x0410 + random() % 32 : 'a' + random() % 26));
    if (len > 0 && random() % 5 == 0)
      s[int(random() % len)] = random() % 2 ? QLatin1Char('\r') : QLatin1Char('\n');
    return s;
  };
  for (int step = 0; step < 200000; ++step) {
    const int n = int(model.size());
    // Appends and rewrites each take two of seven draws and the two kinds of removal one each, so
    // the column tends to stay short and positions are reused often.
    switch (random() % 7) {
    case 0:
    case 1: {
      const QString s = text();
      column.Append(s);
      model.push_back(s);
      break;
    }
    case 2:
    case 3:
      if (n > 0) {
        const int pos = int(random() % n);
        if (random() % 4 == 0) {
          // A text taken straight from the pool, which the write may move.
          const int from = int(random() % n);
          column.Set(pos, column.View(from));
          model[size_t(pos)] = model[size_t(from)];
        } else {
          const QString s = text();
          column.Set(pos, s);
          model[size_t(pos)] = s;
        }
      }
      break;
    case 4:
      if (n > 0) {
        const int pos = int(random() % n);
        // The last text takes the place of the one at pos and the column gets one shorter; when
        // pos is the last position, that text is simply dropped.
        column.MoveLastTo(pos);
        model[size_t(pos)] = model.back();
        model.pop_back();
      }
      break;
    case 5:
      if (n > 0) {
        const int pos = int(random() % n);
        column.Delete(pos);
        model.erase(model.begin() + pos);
      }
      break;
    case 6:
      if (random() % 50 == 0) { // rarely: cut the tail or pad with empty texts
        // With n = 12 the new size is 0 to 21, so this mostly cuts; an empty column grows to 3.
        const int to = n > 0 ? int(random() % (n + 10)) : 3;
        column.Resize(to);
        model.resize(size_t(to));
      }
      break;
    }
    // A full comparison walks the whole column, so it is made on 40 of the 200000 steps.
    if (step % 5000 == 0) {
      ASSERT_EQ(column.Count(), int(model.size()));
      ASSERT_EQ(column.BreakCount(), std::count_if(model.begin(), model.end(), [](const QString &T) {
                  return T.contains(QLatin1Char('\r')) || T.contains(QLatin1Char('\n'));
                }));
      for (size_t i = 0; i < model.size(); ++i) {
        ASSERT_EQ(column.Get(int(i)), model[i]) << "position " << i << " at step " << step;
        ASSERT_EQ(column.IsEmptyAt(int(i)), model[i].isEmpty());
      }
    }
  }
  column.Clear();
  EXPECT_EQ(column.BreakCount(), 0);
}

TEST(TextColumn, FindsWholeValuesWithoutRegardToCaseLowestFirst) {
  TTextColumn column;
  for (const char *s : {"b", "A", "a", "Улица", "", "УЛИЦА"})
    column.Append(QString::fromUtf8(s));
  EXPECT_EQ(column.IndexOf(QStringLiteral("a")), 1);
  EXPECT_EQ(column.IndexAll(QStringLiteral("A")), (std::vector<int>{1, 2}));
  EXPECT_EQ(column.IndexAll(QStringLiteral("улица")), (std::vector<int>{3, 5}));
  EXPECT_EQ(column.IndexOf(QString()), 4);
  EXPECT_EQ(column.IndexOf(QStringLiteral("c")), -1);
  // A change invalidates the index.
  column.Set(0, QStringLiteral("a"));
  EXPECT_EQ(column.IndexOf(QStringLiteral("a")), 0);
  // Cutting drops the match at position 2, so an index kept from before would still list it.
  // Growing again must bring empty texts, not the old ones.
  column.Resize(2);
  EXPECT_EQ(column.IndexAll(QStringLiteral("a")), (std::vector<int>{0, 1}));
  column.Resize(4);
  EXPECT_EQ(column.Count(), 4);
  EXPECT_TRUE(column.IsEmptyAt(3));
}

} // namespace
