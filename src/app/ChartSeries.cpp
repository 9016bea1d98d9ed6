/*
 * Turns table text into chart series or pie slices and does the axis arithmetic, with no widgets
 * involved. BuildChartData and BuildPieData both load the text into a temporary TMemTable and copy
 * out what they need, so results keep no tie to it. Parameter lines steer the series kind, point
 * symbols, time step and axis type. NearestPoint yields the indices from which a caller picks the
 * series and point for PointHint. Nothing is kept between calls; the range functions return new
 * ranges.
 */
#include "app/ChartSeries.h"

#include "core/DateTimeFormat.h"
#include "core/Errors.h"
#include "core/Numbers.h"
#include "core/AttributeTable.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <memory>

namespace {

const double NaN = std::numeric_limits<double>::quiet_NaN();

// NaN marks text that is no number, so callers test with std::isnan instead of catching an error.
double NumOrNaN(const QString &S) {
  double v = NaN;
  return TryStrToFloat(S, v) ? v : NaN;
}

QString Param(const TStringList *Params, const QString &Name) { return Params ? Params->Values(Name) : QString(); }

// Missing or non-numeric text keeps Current, so a bad parameter line leaves the default in force.
int IntParam(const TStringList *Params, const QString &Name, int Current) {
  qint32 v = 0;
  return TryStrToInt(Param(Params, Name), v) ? v : Current;
}

std::unique_ptr<TMemTable> ReadTable(const TStringList &Lines) {
  auto t = std::make_unique<TMemTable>(nullptr, false);
  t->LoadFromList(Lines, 0, 0);
  return t;
}

TChartKind KindOf(const QString &Text) {
  if (Text.isEmpty() || Text == QLatin1String("TLineSeries")) return TChartKind::Line;
  if (Text == QLatin1String("TPointSeries")) return TChartKind::Point;
  if (Text == QLatin1String("TBarSeries")) return TChartKind::Bar;
  throw ERvError(QStringLiteral("Ошибка создания графика"));
}

// The hour label of a time table: "h:00" at whole hours, else empty.
QString HourLabel(double X, int TimeStep, int StartDay, int StartSec) {
  // With StartDay set, hours wrap at midnight: X = 30, TimeStep = 3600, StartSec = 7200 gives
  // 115200 s, modulo a day 28800, so "8:00". With StartDay 0 the same X gives "30:00". Adding
  // 86400 before the second modulo keeps negative moments in range.
  qint64 s = RoundToInt64(X * TimeStep);
  if (StartDay != 0) s = ((s + StartSec) % 86400 + 86400) % 86400;
  return s % 3600 == 0 ? QString::number(s / 3600) + QStringLiteral(":00") : QString();
}

// A date label in the program's short date form; a day number out of range has none.
QString DateLabel(double X) {
  try {
    return FormatMoment(QStringLiteral("dd.mm.yyyy"), X);
  } catch (const ERvError &) {
    return QString();
  }
}

QString LineValue(const QStringList &Lines, const QString &Name) {
  for (const QString &l : Lines)
    if (l.startsWith(Name + QLatin1Char('='))) return l.mid(Name.size() + 1);
  return QString();
}

} // namespace

// Each column from the second on becomes a series, while minY and maxY run over all of them
// because they share one vertical axis.
TChartData BuildChartData(const TStringList &Table, const TStringList *Params) {
  TChartData d;
  auto t = ReadTable(Table);
  const int cols = t->ColCnt(false);
  int timeStep = 1, startDay = 0, startSec = 0;
  double minY = NaN, maxY = NaN;
  if (cols >= 1)
    d.XTitle = t->ColCapt(1);
  d.YTitle = Param(Params, QStringLiteral("AxisYTitle"));
  for (int c = 2; c <= cols; ++c) {
    TChartSeries s;
    s.Name = t->ColName(c);
    s.Title = t->ColCapt(c);
    s.Kind = KindOf(Param(Params, QStringLiteral("Type ") + s.Name));
    const QString axis = Param(Params, QStringLiteral("AxisXType"));
    d.DateAxis = axis == QLatin1String("Date");
    // Series are numbered from 1 in the parameters, so table column 2 reads "Series[1]". Without
    // the line the pointer default stands.
    const QString ptr = Param(Params, QStringLiteral("Series[%1].Pointer.Visible").arg(c - 1));
    if (!ptr.isEmpty()) s.Pointer = ptr.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0 || ptr == QLatin1String("1");
    timeStep = IntParam(Params, QStringLiteral("TimeStep"), timeStep);
    startDay = IntParam(Params, QStringLiteral("StartDay"), startDay);
    startSec = IntParam(Params, QStringLiteral("StartSec"), startSec);
    for (int r = 0; r < t->Count(); ++r) {
      const qint64 id = t->GetKey(r);
      const QString first = t->Get(1, id, -1);
      if (first.isEmpty()) continue;
      TChartPoint p;
      const double x = NumOrNaN(first);
      p.Label = first;
      // A cell may hold several lines: the value first, then "C=" with the point's colour and "L="
      // with its label.
      const QStringList lines = t->Get(c, id, -1).split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
      if (lines.size() > 1) {
        const QString colour = LineValue(lines, QStringLiteral("C"));
        if (!colour.isEmpty()) {
          qint32 v = 0;
          if (!TryStrToInt(colour, v))
            throw ERvError(QStringLiteral("Цвет точки не является числом: строка %1, «%2»").arg(r + 1).arg(colour));
          p.HasColor = true;
          p.Color = v;
        }
        // The CR parts the label from the X text, and PointHint cuts at it.
        p.Label = LineValue(lines, QStringLiteral("L")) + QLatin1Char('\r') + FloatToFixed(x, 2);
      } else if (!std::isnan(x)) {
        p.Label = d.DateAxis ? DateLabel(x) : HourLabel(x, timeStep, startDay, startSec);
      }
      p.Y = NumOrNaN(lines.value(0));
      // Rows without a numeric value leave a gap in the series and must not reach the minimum and
      // maximum, which a NaN would spoil.
      if (std::isnan(p.Y)) continue;
      minY = std::isnan(minY) ? p.Y : std::min(minY, p.Y);
      maxY = std::isnan(maxY) ? p.Y : std::max(maxY, p.Y);
      // A non-numeric first cell, such as a name, places the point by the count of points already
      // taken, so skipped rows leave no empty position.
      p.X = std::isnan(x) ? double(s.Points.size()) : x * timeStep;
      s.Points.push_back(p);
    }
    d.Series.push_back(std::move(s));
  }
  if (!std::isnan(minY)) {
    d.AutoY = false;
    const double range = maxY - minY == 0 ? 1 : maxY - minY;
    // Values 20 to 30 give an axis of 19 to 31, or 15 to 35 when the first value column is
    // ResPress. A flat series counts as range 1, so the axis never has zero height.
    const double pad = cols >= 2 && t->ColName(2) == QLatin1String("ResPress") ? 5 : 0.1 * range;
    d.Y = {minY - pad, maxY + pad};
  }
  return d;
}

std::vector<TPieSlice> BuildPieData(const TStringList &List) {
  auto t = ReadTable(List);
  if (t->ColCnt(false) != 2) throw ERvError(QStringLiteral("Для построения диаграммы требуется два столбца"));
  std::vector<TPieSlice> slices;
  for (int r = 0; r < t->Count(); ++r) {
    const qint64 id = t->GetKey(r);
    TPieSlice s{t->Get(1, id, -1), 0};
    const QString v = t->Get(2, id, -1);
    if (!TryStrToFloat(v, s.Value))
      throw ERvError(QStringLiteral("Значение диаграммы не является числом: строка %1, «%2»").arg(r + 1).arg(v));
    slices.push_back(s);
  }
  return slices;
}

QString FormatSecs(qint64 S) {
  const QString sign = S < 0 ? QStringLiteral("-") : QString();
  // The sign is split off first, since division and remainder of a negative number would put a
  // minus in the minutes too: -5400 gives "-1:30". Leftover seconds are dropped.
  const qint64 a = S < 0 ? -S : S;
  return sign + QString::number(a / 3600) + QLatin1Char(':') + QStringLiteral("%1").arg((a / 60) % 60, 2, 10, QLatin1Char('0'));
}

bool NearestPoint(const std::vector<TChartSeries> &Series, double Mx, double My, int &S, int &P) {
  double best = std::numeric_limits<double>::infinity();
  S = P = -1;
  for (size_t s = 0; s < Series.size(); ++s)
    for (size_t p = 0; p < Series[s].Points.size(); ++p) {
      const TChartPoint &pt = Series[s].Points[p];
      const double d = (pt.X - Mx) * (pt.X - Mx) + (pt.Y - My) * (pt.Y - My);
      if (d < best) {
        best = d;
        S = int(s);
        P = int(p);
      }
    }
  // Distances stay squared, so 25 means 5 units. S and P hold the nearest point even when the
  // result is false.
  return S >= 0 && best < 25;
}

QString PointHint(const TChartSeries &Series, const TChartPoint &Point) {
  const QString x = Series.DateTimeX ? FormatSecs(RoundToInt64(Point.X)) : FloatToFixed(Point.X, 2);
  return Series.Title + QLatin1Char(' ') + Point.Label.section(QLatin1Char('\r'), 0, 0) + QStringLiteral("\rX: ") + x +
         QStringLiteral("\rY: ") + FloatToFixed(Point.Y, 2);
}

TAxisRange PanRange(TAxisRange R, double Pixels, double LengthPixels) {
  if (LengthPixels <= 0) return R;
  // Dragging 50 of 200 pixels over 0 to 10 shifts both ends by 2.5, keeping the span.
  const double shift = Pixels / LengthPixels * (R.Max - R.Min);
  return {R.Min + shift, R.Max + shift};
}

TAxisRange WheelRange(TAxisRange R, int Delta) {
  const double f = Delta <= 0 ? 1.1 : 0.9;
  const double centre = (R.Min + R.Max) / 2, half = (R.Max - R.Min) / 2 * f;
  return {centre - half, centre + half};
}

TColor ChartColor(int Index) {
  // Ten colours told apart on white, in the order they are taken.
  static const TColor kPalette[] = {0xB4771F, 0x2827D6, 0x2CA02C, 0x0E7FFF, 0xBD6794,
                                    0x4B568C, 0xC277E3, 0x7F7F7F, 0x22BDBC, 0xCFBE17};
  const int n = int(std::size(kPalette));
  // The double modulo keeps negative indexes inside the palette: -1 takes the last colour.
  return kPalette[((Index % n) + n) % n];
}

int LabelStride(const std::vector<double> &Xs, double PixelsPerUnit, double Width, double Gap) {
  double step = std::numeric_limits<double>::infinity();
  // The closest pair of neighbours decides, so labels fit at the tightest spot. Fewer than two
  // positions leave the step infinite, and equal ones make it zero; both return 1 below.
  for (size_t i = 1; i < Xs.size(); ++i)
    step = std::min(step, Xs[i] - Xs[i - 1]);
  const double pixels = step * PixelsPerUnit;
  if (!(pixels > 0) || !std::isfinite(pixels))
    return 1;
  int k = 1;
  for (const int nice : {1, 2, 3, 4, 6, 8, 12}) {
    // At 10 pixels a step, with Width 30 and Gap 5, strides 1 to 3 fall short of 35 and 4 is
    // returned.
    k = nice;
    if (k * pixels >= Width + Gap)
      return k;
  }
  // Beyond half a day's worth: whole days of hours, and their doubles.
  for (k = 24; k * pixels < Width + Gap && k < (1 << 28); k *= 2) {
  }
  // The bound on k ends the doubling before int can overflow, even for tiny steps.
  return k;
}

bool LabelsFitAxis(size_t Count, double Widest, double AxisWidth) {
  // The share is taken over one slot more than there are labels, and a label
  // keeps a padding of 4 pixels either side within it.
  constexpr double kPadding = 2 * 4; // pixels
  // Nine labels 42 pixels wide need 10 * 50 = 500 pixels.
  return Count <= 1 || double(Count + 1) * (Widest + kPadding) <= AxisWidth;
}
