/*
 * Checks how a tab-separated text table becomes chart data, and the arithmetic behind showing it.
 * The first line of a table holds the column headers as name=caption, and the lines after it hold
 * an X cell followed by values. Optional name=value parameters set the start time, the time step
 * and the look of a series. The later tests call the helpers for hints, panning, zooming and label
 * thinning directly with plain numbers, so no window is needed.
 */
#include "app/ChartSeries.h"

#include "core/Errors.h"

#include <gtest/gtest.h>

namespace {

TStringList Lines(std::initializer_list<const char *> L) {
  TStringList s;
  for (const char *l : L) s.Add(QString::fromUtf8(l));
  return s;
}

const double Tol = 1e-9;  // exact arithmetic on small decimals

} // namespace

TEST(ChartSeries, VerticalRangeFollowsValuesAndColumnName) {
  struct Case { const char *Header; const char *A, *B; double Min, Max; };
  // The pressure column widens 30..42 by 5 each way. The flow column widens it by a tenth of its
  // span, 12 / 10 = 1.2. Two equal values have no span, so 0.1 each way keeps the range from
  // collapsing.
  const Case cases[] = {
      {"Time=Время\tResPress=Напор", "30", "42", 25, 47},
      {"Time=Время\tFlow=Расход", "30", "42", 28.8, 43.2},
      {"Time=Время\tFlow=Расход", "7", "7", 6.9, 7.1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Header);
    TStringList t = Lines({c.Header});
    t.Add(QStringLiteral("1\t") + QString::fromUtf8(c.A));
    t.Add(QStringLiteral("2\t") + QString::fromUtf8(c.B));
    const TChartData d = BuildChartData(t, nullptr);
    ASSERT_FALSE(d.AutoY);
    EXPECT_NEAR(d.Y.Min, c.Min, Tol);
    EXPECT_NEAR(d.Y.Max, c.Max, Tol);
    ASSERT_EQ(d.Series.size(), 1u);
    EXPECT_EQ(d.Series[0].Kind, TChartKind::Line);
    EXPECT_EQ(d.Series[0].Points.size(), 2u);
  }
}

TEST(ChartSeries, TimeStepPlacesPointsAndStartShiftsOnlyLabels) {
  const TStringList t = Lines({"Time=Время\tP=Давление", "6\t1", "7\t2", "x\t3", "8\tnone"});
  // X is the cell times TimeStep: 6 * 600 = 3600 and 7 * 600 = 4200. The start adds to the label
  // alone: 82800 s is 23:00, and one hour more wraps to 0:00. Series[1] addresses the first value
  // column, which is Series.at(0) in the result.
  const TStringList params =
      Lines({"StartDay=1", "StartSec=82800", "TimeStep=600", "Type P=TPointSeries", "Series[1].Pointer.Visible=False"});
  const TChartData d = BuildChartData(t, &params);
  const TChartSeries &s = d.Series.at(0);
  EXPECT_EQ(s.Kind, TChartKind::Point);
  EXPECT_FALSE(s.Pointer);
  ASSERT_EQ(s.Points.size(), 3u);  // the unreadable value adds no point
  EXPECT_EQ(s.Points[0].X, 3600);
  EXPECT_EQ(s.Points[0].Label, QStringLiteral("0:00"));
  EXPECT_EQ(s.Points[1].X, 4200);
  EXPECT_EQ(s.Points[1].Label, QString());
  EXPECT_EQ(s.Points[2].X, 2);  // no X: the next position
  EXPECT_EQ(s.Points[2].Label, QStringLiteral("x"));
}

TEST(ChartSeries, ColouredLabelledCell) {
  TStringList t = Lines({"Time=Время\tV=Значение"});
  // The lines after the value inside a cell carry its attributes. Colour 255 has red in the low
  // byte, and the hint takes only the label's first line, leaving out the 3.00.
  t.Add(QStringLiteral("3\t12.5\nC=255\nL=Start"));
  const TChartData d = BuildChartData(t, nullptr);
  const TChartPoint &p = d.Series.at(0).Points.at(0);
  EXPECT_EQ(p.Y, 12.5);
  EXPECT_TRUE(p.HasColor);
  EXPECT_EQ(ColorToQColor(p.Color), QColor(Qt::red));
  EXPECT_EQ(p.Label, QStringLiteral("Start\r3.00"));
  EXPECT_EQ(PointHint(d.Series[0], p), QStringLiteral("Значение Start\rX: 0:00\rY: 12.50"));
}

TEST(ChartSeries, FailuresAndEmptyTables) {
  // A table with only the X column is no error: it gives no series and leaves the vertical axis
  // automatic.
  const TChartData none = BuildChartData(Lines({"Time=Время", "1", "2"}), nullptr);
  EXPECT_TRUE(none.Series.empty());
  EXPECT_TRUE(none.AutoY);
  const TStringList kind = Lines({"Type V=TAreaSeries"});
  // Returns an empty text when nothing is thrown, so a missing error fails the comparison too.
  const auto message = [](auto F) {
    try {
      F();
    } catch (const ERvError &e) {
      return e.Message();
    }
    return QString();
  };
  EXPECT_EQ(message([&] { BuildChartData(Lines({"T=T\tV=V", "1\t2"}), &kind); }),
            QStringLiteral("Ошибка создания графика"));
  TStringList badColour = Lines({"T=T\tV=V"});
  badColour.Add(QStringLiteral("1\t2\nC=red"));
  EXPECT_EQ(message([&] { BuildChartData(badColour, nullptr); }),
            QStringLiteral("Цвет точки не является числом: строка 1, «red»"));
  EXPECT_EQ(message([&] { BuildPieData(Lines({"A=A\tB=B\tC=C", "x\t1\t2"})); }),
            QStringLiteral("Для построения диаграммы требуется два столбца"));
  // Unlike a line chart, which skips an unreadable value, a pie refuses it. Rows are counted from
  // 1 without the header.
  EXPECT_EQ(message([&] { BuildPieData(Lines({"A=A\tB=B", "x\t1", "y\tmany"})); }),
            QStringLiteral("Значение диаграммы не является числом: строка 2, «many»"));
  const auto pie = BuildPieData(Lines({"A=A\tB=B", "x\t1", "y\t2.5"}));
  ASSERT_EQ(pie.size(), 2u);
  EXPECT_EQ(pie[1].Label, QStringLiteral("y"));
  EXPECT_EQ(pie[1].Value, 2.5);
}

TEST(ChartSeries, HintsFindTheNearestPoint) {
  // Hours run past 24 without wrapping, and leftover seconds are cut off, not rounded.
  EXPECT_EQ(FormatSecs(90000), QStringLiteral("25:00"));
  EXPECT_EQ(FormatSecs(5400), QStringLiteral("1:30"));
  EXPECT_EQ(FormatSecs(65), QStringLiteral("0:01"));
  TChartSeries a{QStringLiteral("A"), QStringLiteral("Напор"), TChartKind::Line, true, true, {{5400, 10, QStringLiteral("x"), false, 0}}};
  TChartSeries b = a;
  b.Title = QStringLiteral("B");
  const std::vector<TChartSeries> s{a, b};
  int si = 0, pi = 0;
  // The squared distance is 1 + 4 = 5, the same for both series because b copies a's point.
  ASSERT_TRUE(NearestPoint(s, 5401, 12, si, pi));
  EXPECT_EQ(si, 0);  // ties: the first
  EXPECT_EQ(PointHint(s[si], s[si].Points[pi]), QStringLiteral("Напор x\rX: 1:30\rY: 10.00"));
  EXPECT_FALSE(NearestPoint(s, 5400, 15, si, pi));  // 25 units squared is not near
}

TEST(ChartSeries, PanAndWheel) {
  const TAxisRange r{0, 10};
  // One wheel notch of 120 moves each end by a twentieth of the span, 0.5 of 10.
  const TAxisRange wider = WheelRange(r, -120), narrower = WheelRange(r, 120);
  EXPECT_NEAR(wider.Min, -0.5, Tol);
  EXPECT_NEAR(wider.Max, 10.5, Tol);
  EXPECT_NEAR(narrower.Min, 0.5, Tol);
  EXPECT_NEAR(narrower.Max, 9.5, Tol);
  // The shift is -50 / 500 of the span of 10, so both ends move by -1 and the span stays.
  const TAxisRange moved = PanRange(r, -50, 500);  // a mouse 50 px right on the horizontal axis
  EXPECT_NEAR(moved.Min, -1, Tol);
  EXPECT_NEAR(moved.Max, 9, Tol);
}

TEST(ChartSeries, LabelsAreThinnedToNiceStridesAndSeriesTakeTheirOwnColours) {
  std::vector<double> hours;
  for (int h = 0; h <= 24; ++h)
    hours.push_back(h * 3600.0);
  // The width covers 24 hourly gaps. At 150 pixels an hour takes 6.25, so 43 pixels need 6.88
  // hours; 7 is passed over for 8. At 20 pixels the need is 51.6 hours, and the stride goes from
  // 48 to 96.
  const struct {
    double AxisPixels;
    int Stride;
  } cases[] = {{2400, 1}, {900, 2}, {400, 3}, {300, 4}, {200, 6},
               {150, 8},  {100, 12}, {60, 24}, {30, 48}, {20, 96}};
  for (const auto &c : cases)
    // Labels 35 pixels wide with 8 pixels between them: 43 pixels a label.
    EXPECT_EQ(LabelStride(hours, c.AxisPixels / (24 * 3600.0), 35, 8), c.Stride) << c.AxisPixels;
  EXPECT_EQ(LabelStride({5.0}, 10, 35, 8), 1); // one label has room
  for (int i = 0; i < 10; ++i)
    for (int j = i + 1; j < 10; ++j)
      EXPECT_NE(ChartColor(i), ChartColor(j)) << i << " " << j;
  // The palette has ten colours and starts over with the eleventh series.
  EXPECT_EQ(ChartColor(10), ChartColor(0));
}
