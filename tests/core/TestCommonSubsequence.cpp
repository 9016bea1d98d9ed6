// The longest common subsequence and the work table it asks for.

#include "core/CommonSubsequence.h"
#include "core/Errors.h"

#include <gtest/gtest.h>

#include <vector>

TEST(CommonSubsequence, LcsLengthAndItsWorkTable) {
  std::vector<qint32> work(64);
  // 63 is the highest index of the 64 cells. Five and three letters need (5 + 1) x (3 + 1) = 24.
  EXPECT_EQ(LcsLength(QStringLiteral("abcde"), QStringLiteral("ace"), 0, work.data(), 63), 3);
  // With 2 as the third argument "ace" gives 0, as it shares no two adjacent letters with "abcde";
  // "abe" shares "ab" and keeps its 3.
  EXPECT_EQ(LcsLength(QStringLiteral("abcde"), QStringLiteral("ace"), 2, work.data(), 63), 0);
  EXPECT_EQ(LcsLength(QStringLiteral("abcde"), QStringLiteral("abe"), 2, work.data(), 63), 3);
  EXPECT_EQ(LcsLength(QString(), QStringLiteral("ace"), 0, work.data(), 63), 0);
  try {
    LcsLength(QStringLiteral("abcdefgh"), QStringLiteral("abcdefgh"), 0, work.data(), 63); // needs 81 cells
    ADD_FAILURE();
  } catch (const EAssertionFailed &e) {
    EXPECT_EQ(e.Text(), QStringLiteral("Требуется больше памяти"));
  }
}
