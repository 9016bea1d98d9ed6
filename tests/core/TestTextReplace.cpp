// Repeated replacement of a text.

#include "core/TextReplace.h"

#include <gtest/gtest.h>

TEST(TextReplace, RepeatsUntilGoneAndEndsForSelfFeedingReplacements) {
  EXPECT_EQ(ReplaceAll(QStringLiteral("a     b  c"), QStringLiteral("  "), QStringLiteral(" ")), QStringLiteral("a b c"));
  EXPECT_EQ(ReplaceAll(QStringLiteral("aaab"), QStringLiteral("ab"), QStringLiteral("b")), QStringLiteral("b"));
  EXPECT_EQ(ReplaceAll(QStringLiteral("xyz"), QString(), QStringLiteral("q")), QStringLiteral("xyz"));
  // The replacement holds the searched text: each found place is replaced once.
  EXPECT_EQ(ReplaceAll(QStringLiteral("a.b.c"), QStringLiteral("."), QStringLiteral("..")), QStringLiteral("a..b..c"));
  EXPECT_EQ(ReplaceAll(QStringLiteral("xx"), QStringLiteral("x"), QStringLiteral("yxy")), QStringLiteral("yxyyxy"));
}
