// Line breaks of multi-line values inside one-line texts, and the project
// reader's field splitter.

#include "core/LineBreakEscapes.h"
#include "core/StringList.h"

#include <gtest/gtest.h>

namespace {
// The file formats' line-break stand-in, written out here so that a change of
// the constant shows.
const QChar kSub(0x1A);
} // namespace

TEST(LineBreakEscapes, EscapeAndUnescape) {
  const QString escaped = EscapeLineBreaks(QStringLiteral("a\r\nb\r\n"));
  EXPECT_EQ(escaped, QStringLiteral("a") + kSub + QStringLiteral("b"));
  EXPECT_EQ(UnescapeLineBreaks(escaped), QStringLiteral("a\rb"));
  EXPECT_EQ(EscapeLineBreaks(QStringLiteral("a\nb\r\r")), QStringLiteral("ab") + kSub);
}

TEST(LineBreakEscapes, SplitFileFieldWalksTabbedFields) {
  TStringList list;
  const QString line = QStringLiteral("a\tb");
  EXPECT_EQ(SplitFileField(line, list, 1), 3);
  EXPECT_EQ(list.Text(), QStringLiteral("a\r\n"));
  EXPECT_EQ(SplitFileField(line, list, 3), 5);
  EXPECT_EQ(list.Text(), QStringLiteral("b\r\n"));
  EXPECT_EQ(SplitFileField(line, list, 5), 0);
  EXPECT_EQ(list.Text(), QStringLiteral("b\r\n"));

  EXPECT_EQ(SplitFileField(QStringLiteral("x") + kSub + QStringLiteral("y\tz"), list, 1), 5);
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(SplitFileField(QStringLiteral("\tz"), list, 1), 2); // empty first field
  EXPECT_EQ(list.Count(), 0);
}
