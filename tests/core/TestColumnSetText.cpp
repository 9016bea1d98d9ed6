/*
 * Checks the column text helpers on small in-memory lists, without a table or a window. The first
 * test pads columns to equal length, joins them into tab-separated text and splits such text back
 * into columns. The second covers cell checks by type, the translation of edit masks for Qt, and
 * the points drawn from columns or plain text.
 */
#include "core/ColumnSetText.h"

#include "core/StringList.h"

#include "FailureText.h"

#include <gtest/gtest.h>

namespace {
TStringList Lines(const QStringList &L) {
  TStringList S;
  for (const QString &V : L)
    S.Add(V);
  return S;
}
} // namespace

TEST(ColumnSetText, PadCopyPaste) {
  TStringList A = Lines({"1", "2", "3"});
  TStringList B = Lines({"x"});
  // Padding changes B in place to the longest length, 3; the text expected below relies on those
  // added empty cells.
  EXPECT_EQ(PadColumns({&A, &B}), 3);
  EXPECT_EQ(B.Count(), 3);
  EXPECT_EQ(ColumnsText({&A, &B}), QStringLiteral("1\tx\r\n2\t\r\n3\t\r\n"));
  TStringList Empty;
  EXPECT_EQ(ColumnsText({&Empty}), QString());
  std::vector<QStringList> Out;
  ASSERT_TRUE(ReadPastedColumns(QStringLiteral("1\tx\r\n2\t\r\n3\ty\r\n"), 2, Out));
  EXPECT_EQ(Out[0], (QStringList{"1", "2", "3"}));
  EXPECT_EQ(Out[1], (QStringList{"x", "", "y"}));
  // Two fields cannot fill three columns, so the read fails and Out still holds the two columns of
  // the read before.
  EXPECT_FALSE(ReadPastedColumns(QStringLiteral("1\tx\r\n"), 3, Out));
  EXPECT_EQ(Out.size(), 2u);
}

TEST(ColumnSetText, ChecksMasksAndCharts) {
  struct {
    const char *Type;
    bool Required;
    bool Layer;
    const char *Value;
    TCellCheck Expected;
  } const Cases[] = {
      {"F", false, false, "1.5", TCellCheck::Ok},      {"f", false, false, "abc", TCellCheck::NeedFloat},
      {"N", false, false, "1.5", TCellCheck::NeedInt}, {"N", false, true, "1.5", TCellCheck::Ok},
      {"C", true, false, "", TCellCheck::Refused},     {"F", false, false, "", TCellCheck::Ok},
  };
  for (const auto &C : Cases)
    EXPECT_EQ(CheckCell(QString::fromLatin1(C.Type), C.Required, C.Layer, QString::fromLatin1(C.Value)), C.Expected)
        << C.Type << " " << C.Value;
  EXPECT_EQ(EditMaskFor(QStringLiteral("TIME"), false), QStringLiteral("!90:00;1;_"));
  EXPECT_EQ(EditMaskFor(QStringLiteral("TIME"), true), QStringLiteral("!90:00:00;1;_"));
  EXPECT_EQ(EditMaskFor(QStringLiteral("F"), true), QString());
  EXPECT_EQ(QtInputMask(QStringLiteral("!90:00;1;_")), QStringLiteral("09:99;_"));
  // Qt swaps the digit signs: 9 demands a digit and 0 allows a blank, so 99/99/0000 turns into
  // 00.00.9999.
  EXPECT_EQ(QtInputMask(QStringLiteral("!99/99/0000 00:00;1;_")), QStringLiteral("00.00.9999 99:99;_"));

  TStringList X = Lines({"3", "1", "", "2"});
  TStringList Y = Lines({"30", "10", "5", ""});
  EXPECT_EQ(ColumnChartPoints({{&X, "F", false}, {&Y, "N", false}}), (QList<QPointF>{{3, 30}, {1, 10}}));
  // With one column x is the zero-based row, and the blank row 2 still counts, so the value 2
  // lands at x = 3.
  EXPECT_EQ(ColumnChartPoints({{&X, "F", false}}), (QList<QPointF>{{0, 3}, {1, 1}, {3, 2}}));
  EXPECT_TRUE(ColumnChartPoints({{&X, "F", false}, {&Y, "N", true}}).isEmpty());
  EXPECT_TRUE(ColumnChartPoints({{&X, "C", false}}).isEmpty());
  TStringList Bad = Lines({"x", "2"});
  EXPECT_EQ(ColumnChartPoints({{&Bad, "F", false}}), (QList<QPointF>{{1, 2}}));
  EXPECT_EQ(ObjectDataPoints(QStringLiteral("5")), (QList<QPointF>{{0, 5}, {1, 5}}));
  EXPECT_EQ(ObjectDataPoints(QStringLiteral("1\r\nNAN\r\n3")), (QList<QPointF>{{0, 1}, {2, 3}}));
}
