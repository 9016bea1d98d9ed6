/*
 * Checks what a failure carries when RV_ASSERT_FAIL raises it or RV_GUARD passes it on. A plain
 * ERvError leaves the guard as EAssertionFailed with the same text, while an EAssertionFailed
 * raised inside keeps its own text and line.
 */
#include "core/Errors.h"

#include <gtest/gtest.h>

TEST(Errors, AssertionCarriesTextUnitAndLine) {
  try {
    RV_ASSERT_FAIL(QStringLiteral("Выход за границы списка"));
    FAIL() << "no failure raised";
  } catch (const EAssertionFailed &e) {
    EXPECT_EQ(e.Text(), QStringLiteral("Выход за границы списка"));
    EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Выход за границы списка (")));
    EXPECT_TRUE(e.Message().endsWith(QStringLiteral(", line %1)").arg(e.Line())));
    EXPECT_GT(e.Line(), 0);
  }
}

TEST(Errors, GuardTurnsPlainFailuresIntoAssertionsAndKeepsInnerOnes) {
  auto plain = [] { return RV_GUARD(throw ERvError(QStringLiteral("Ошибка")); return 1;); };
  try {
    plain();
    FAIL() << "no failure raised";
  } catch (const EAssertionFailed &e) {
    EXPECT_EQ(e.Text(), QStringLiteral("Ошибка"));
  }
  int innerLine = 0;
  try {
    // Both statements share one source line so that __LINE__ equals the line stored in the
    // failure.
    RV_GUARD(innerLine = __LINE__; RV_ASSERT_FAIL(QStringLiteral("Хэш поврежден")););
  } catch (const EAssertionFailed &e) {
    EXPECT_EQ(e.Text(), QStringLiteral("Хэш поврежден"));
    EXPECT_EQ(e.Line(), innerLine);
  }
  EXPECT_EQ(RV_GUARD(return 7;), 7);
}
