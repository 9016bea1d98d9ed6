/*
 * Checks that "value=width" lines split into two columns and join again, and that a signed size
 * splits into a magnitude and a flag.
 */
#include "core/WidthList.h"

#include "core/StringList.h"

#include <gtest/gtest.h>

TEST(WidthList, RowsAndLines) {
  TStringList Lines;
  Lines.Add(QStringLiteral("100=2"));
  Lines.Add(QStringLiteral("300=5"));
  TStringList Values;
  TStringList Widths;
  WidthListToColumns(Lines, Values, Widths);
  EXPECT_EQ(Values[1], QStringLiteral("300"));
  EXPECT_EQ(Widths[0], QStringLiteral("2"));
  // An emptied width is written back as 0.
  Widths.Put(1, QString());
  Values.Add(QStringLiteral("400")); // beyond the shorter column: left out
  WidthListFromColumns(Lines, Values, Widths);
  EXPECT_EQ(Lines.Text(), QStringLiteral("100=2\r\n300=0\r\n"));
}

TEST(WidthList, SignedSizes) {
  struct {
    const char *Text;
    int Magnitude;
    bool Scaled;
  } const Cases[] = {{"-2", 2, false}, {"10", 10, true}, {"", 0, true}, {"abc", 0, true}, {"-2.6", 3, false},
                     {"NAN", 0, true}};
  for (const auto &C : Cases) {
    const TSignedSize S = SplitSize(QString::fromLatin1(C.Text));
    EXPECT_EQ(S.Magnitude, C.Magnitude) << C.Text;
    EXPECT_EQ(S.Scaled, C.Scaled) << C.Text;
  }
  EXPECT_EQ(JoinSize(10, true), 10);
  EXPECT_EQ(JoinSize(10, false), -10);
  // The magnitude 2147483648 does not fit an int, so 0 is returned.
  EXPECT_EQ(SplitSize(std::numeric_limits<int>::min()).Magnitude, 0);
}
