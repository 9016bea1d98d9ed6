#include "app/ScadaSeries.h"
#include "app/ChartSeries.h"

#include "core/Numbers.h"
#include "core/FloatList.h"

#include <QDate>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

// 11 March 2024 (an even day number) at H:M.
double At(int DayOffset, int H, int M) {
  return double(QDate(1899, 12, 30).daysTo(QDate(2024, 3, 11)) + DayOffset) + (H * 60 + M) / 1440.0;
}

} // namespace

TEST(ScadaSeries, PointsAcrossMidnightCarryTheDateAndAnotherShade) {
  ASSERT_EQ(QDate(1899, 12, 30).daysTo(QDate(2024, 3, 11)) % 2, 0);
  TFloatList v;
  v.Add(At(0, 23, 50), 1.5);
  v.Add(At(0, 23, 55), std::nan(""));  // a gap: no point, no line of text
  v.Add(At(1, 0, 10), 2.25);
  v.Add(At(1, 0, 20), 3);
  const TScadaSeries s = ScadaSeries(v);
  ASSERT_EQ(s.Count(), 3u);
  EXPECT_EQ(s.Labels, std::vector<QString>({"2024.03.11 23:50", "2024.03.12 00:10", "00:20"}));
  EXPECT_EQ(s.Light, std::vector<char>({1, 0, 0}));
  EXPECT_EQ(ScadaShade(0x0000C0, true), 0x8080C0u);
  EXPECT_EQ(ScadaShade(0x0000C0, false), 0x0000C0u);
  const QStringList lines = ScadaCopyText(s).split(QStringLiteral("\r\n"));
  ASSERT_EQ(lines.size(), 4);  // three lines and the empty rest after the last break
  EXPECT_EQ(lines[1], FloatToStr(At(1, 0, 10)) + "\t2.25");
  EXPECT_EQ(ScadaHintText(s.X[1], s.Y[1]), "12.03.2024 0:10:00\n2.25");
}

TEST(ScadaSeries, AnEmptyIntervalGivesNoPointsAndAnEmptyText) {
  const TScadaSeries s = ScadaSeries(TFloatList());
  EXPECT_EQ(s.Count(), 0u);
  EXPECT_EQ(ScadaCopyText(s), "");
  EXPECT_EQ(ScadaHintIndex(s.X, s.Y, 1, 1, 1), -1);
}

TEST(ScadaSeries, TheHintTakesOnlyThePointLeftOfTheMouseWithinTheTolerance) {
  const std::vector<double> x{1, 2, 3}, y{10, 20, 30};
  struct Case { double Mx, My; int Want; };
  const Case cases[] = {
      {2.5, 20.5, 1},   // left of the mouse and close
      {2.5, 30, -1},    // the point right of the mouse does not count
      {2.0, 19.2, 1},   // a point exactly at the mouse is left of it
      {2.5, 21, -1},    // a whole tolerance away
      {0.5, 10, -1},    // nothing to the left
      {9, 29.5, 2},
  };
  for (const Case &c : cases)
    EXPECT_EQ(ScadaHintIndex(x, y, c.Mx, c.My, 1), c.Want) << c.Mx << ' ' << c.My;
}

TEST(ScadaSeries, ADenseLineKeepsEachColumnsEndsAndExtremes) {
  std::vector<double> x, y;
  for (int i = 0; i < 1000; ++i) {
    x.push_back(i);
    y.push_back(i == 517 ? 99 : i == 123 ? -99 : i % 10);
  }
  const std::vector<QPointF> e = ScadaEnvelope(x, y, 10);
  EXPECT_LE(e.size(), 40u);
  EXPECT_EQ(e.front(), QPointF(0, 0));
  EXPECT_EQ(e.back(), QPointF(999, 9));
  EXPECT_NE(std::find(e.begin(), e.end(), QPointF(517, 99)), e.end());
  EXPECT_NE(std::find(e.begin(), e.end(), QPointF(123, -99)), e.end());
  EXPECT_TRUE(std::is_sorted(e.begin(), e.end(), [](QPointF a, QPointF b) { return a.x() < b.x(); }));
  EXPECT_EQ(ScadaEnvelope({1, 2, 3}, {5, 6, 7}, 1).size(), 3u);  // few points: all of them
}

TEST(ScadaSeries, AxisLabelsStayApartAndADateDisplacesTimesBeforeIt) {
  // Short labels 40 px wide, dated ones 100 px, 10 px apart at least.
  struct Case { const char *What; std::vector<double> Px; std::vector<QString> Labels; std::vector<size_t> Want; };
  const Case cases[] = {
      {"a time touching the date before it is skipped", {0, 60, 200}, {"2024.03.11 23:50", "23:55", "2024.03.12 00:10"}, {0, 2}},
      {"room for all", {0, 120, 300}, {"2024.03.11 23:50", "23:55", "2024.03.12 00:10"}, {0, 1, 2}},
      {"times too close are skipped", {0, 30, 60, 90}, {"10:00", "10:01", "10:02", "10:03"}, {0, 2}},
      {"a date displaces the times it meets", {0, 45, 90, 120}, {"23:40", "23:45", "23:50", "2024.03.12 00:00"}, {0, 3}},
      {"a date never displaces a date", {0, 60}, {"2024.03.11 23:59", "2024.03.12 00:00"}, {0}},
      {"positions off the axis are left out", {NAN, 100}, {"10:00", "10:01"}, {1}},
  };
  for (const Case &c : cases) {
    TScadaSeries s;
    s.Labels = c.Labels;
    EXPECT_EQ(ScadaLabelPicks(c.Px, s, 40, 100, 10), c.Want) << c.What;
  }
}

// The axis gives each label an even share of its length: a day of hourly
// points on a narrow axis keeps its dated first label whole by showing fewer
// times, while a wide one shows them all.
TEST(ScadaSeries, AxisLabelsAreFewEnoughForEachToKeepItsShareWhole) {
  TScadaSeries s;
  std::vector<double> px;
  for (int h = 0; h < 24; ++h) {
    s.Labels.push_back(h == 0 ? QStringLiteral("2024.03.11 00:00") : QStringLiteral("%1:00").arg(h, 2, 10, QChar('0')));
    px.push_back(20 * h);  // 20 px an hour
  }
  const struct {
    double AxisWidth;
    size_t Count;  // labels kept
  } cases[] = {{480, 3}, {4800, 8}, {120, 1}};
  for (const auto &c : cases) {
    const std::vector<size_t> picks = ScadaAxisLabels(px, s, 40, 110, 10, c.AxisWidth);
    SCOPED_TRACE(c.AxisWidth);
    ASSERT_FALSE(picks.empty());
    EXPECT_EQ(picks.front(), 0u); // the date stays
    EXPECT_EQ(picks.size(), c.Count);
    EXPECT_TRUE(LabelsFitAxis(picks.size(), 110, c.AxisWidth));
    // never more than the pixels between them allow either
    for (size_t i = 1; i < picks.size(); ++i)
      EXPECT_GE(px[picks[i]] - px[picks[i - 1]], (i == 1 ? 75 : 40) + 10);
  }
  EXPECT_FALSE(LabelsFitAxis(8, 110, 480));
}
