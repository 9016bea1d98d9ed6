/*
 * Prepares a measured series for a chart: it filters and labels the points, thins the line to the
 * pixel columns, picks the labels that fit, and answers the mouse hint and the copy text.
 * ScadaSeries fills four parallel vectors with one entry per point, and the other functions rely
 * on their equal length and on ascending X. The functions keep no state. A label's length also
 * marks the first point of a day, which the label pickers read through Dated.
 */
#include "app/ScadaSeries.h"

#include "app/ChartSeries.h"

#include "core/DateTimeFormat.h"
#include "core/Numbers.h"
#include "core/FloatList.h"

#include <algorithm>
#include <cmath>

namespace {

// A label "hh:mm", or one with the date before it at the first point of a day.
bool Dated(const TScadaSeries &S, size_t I) { return S.Labels[I].size() > 5; }

} // namespace

TScadaSeries ScadaSeries(const TFloatList &Values) {
  TScadaSeries s;
  const int n = Values.Count();
  s.X.reserve(size_t(n));
  s.Y.reserve(size_t(n));
  s.Light.reserve(size_t(n));
  s.Labels.reserve(size_t(n));
  qint64 prevDay = -1;
  for (int i = 0; i < n; ++i) {
    const double m = Values.GetKey(i), v = Values.GetFlt(i);
    // Skipped before prevDay is touched, so when a day's first value is missing, its date goes to
    // the next point kept.
    if (std::isnan(v) || !std::isfinite(m)) continue;
    const qint64 day = FloorToInt64(m);
    s.X.push_back(m);
    s.Y.push_back(v);
    s.Light.push_back(day % 2 == 0);
    s.Labels.push_back(FormatMoment(day == prevDay ? QStringLiteral("hh:nn") : QStringLiteral("yyyy.mm.dd hh:nn"), m));
    prevDay = day;
  }
  return s;
}

// Setting the top bit of each colour byte lightens it whatever the channel order: 0x204060 becomes
// 0xA0C0E0. A byte that has the bit already stays as it is.
unsigned ScadaShade(unsigned Colour, bool Light) { return Light ? Colour | 0x808080u : Colour; }

QString ScadaCopyText(const TScadaSeries &S) {
  QString t;
  for (size_t i = 0; i < S.Count(); ++i)
    t += FloatToStr(S.X[i]) + QLatin1Char('\t') + FloatToStr(S.Y[i]) + QStringLiteral("\r\n");
  return t;
}

int ScadaHintIndex(const std::vector<double> &X, const std::vector<double> &Y, double Mx, double My, double Tol) {
  // upper_bound finds the first X beyond Mx, so the point before it is wanted: for X 1, 2, 3 and
  // Mx 2.5 it gives 2, hence index 1. At 0 no point lies to the left. The negated comparison also
  // turns a NaN distance into a miss.
  const auto i = size_t(std::upper_bound(X.begin(), X.end(), Mx) - X.begin());
  if (i == 0 || !(std::fabs(Y[i - 1] - My) < Tol)) return -1;
  return int(i - 1);
}

QString ScadaHintText(double Moment, double Value) {
  return FormatMoment(QStringLiteral("dd.mm.yyyy h:nn:ss"), Moment) + QLatin1Char('\n') + FloatToFixed(Value, 2);
}

std::vector<QPointF> ScadaEnvelope(const std::vector<double> &X, const std::vector<double> &Y, int Columns) {
  std::vector<QPointF> r;
  const size_t n = X.size();
  Columns = std::max(Columns, 1);
  if (n <= size_t(Columns) * 4) {
    r.reserve(n);
    for (size_t i = 0; i < n; ++i) r.emplace_back(X[i], Y[i]);
    return r;
  }
  const double x0 = X.front(), span = X.back() - X.front();
  const auto column = [&](size_t I) {
    // The last point would compute to Columns itself, so it is held in the last column. With no
    // span, all points share column 0.
    return span > 0 ? std::min(Columns - 1, int((X[I] - x0) / span * Columns)) : 0;
  };
  r.reserve(size_t(Columns) * 4);
  for (size_t i = 0; i < n;) {
    const int c = column(i);
    size_t lo = i, hi = i, j = i;
    for (; j < n && column(j) == c; ++j) {
      if (Y[j] < Y[lo]) lo = j;
      if (Y[j] > Y[hi]) hi = j;
    }
    // The indices never decrease, so equal ones are neighbours and comparing with the previous one
    // removes duplicates. First 10, lowest 14, highest 10 and last 14 give 10, 10, 14, 14, and
    // points 10 and 14 are kept.
    size_t keep[4] = {i, std::min(lo, hi), std::max(lo, hi), j - 1};
    for (int k = 0; k < 4; ++k)
      if (k == 0 || keep[k] != keep[k - 1]) r.emplace_back(X[keep[k]], Y[keep[k]]);
    i = j;
  }
  return r;
}

std::vector<size_t> ScadaLabelPicks(const std::vector<double> &Px, const TScadaSeries &S, double ShortWidth,
                                    double LongWidth, double Gap) {
  const auto dated = [&S](size_t I) { return Dated(S, I); };
  const auto left = [&](size_t I) { return Px[I] - (dated(I) ? LongWidth : ShortWidth) / 2; };
  const auto right = [&](size_t I) { return Px[I] + (dated(I) ? LongWidth : ShortWidth) / 2; };
  std::vector<size_t> kept;
  const size_t n = std::min(Px.size(), S.Labels.size());
  for (size_t i = 0; i < n; ++i) {
    if (!std::isfinite(Px[i])) continue;
    // With widths 30 and 90 and a gap of 10, time labels at 0 and 50 are kept first. A dated label
    // at 100 starts at 55, before 65 + 10, so the one at 50 goes, while the one at 0 ends at 15
    // and stays. A dated label is never displaced; a later one that overlaps it is dropped.
    if (dated(i))
      while (!kept.empty() && !dated(kept.back()) && left(i) < right(kept.back()) + Gap) kept.pop_back();
    if (kept.empty() || left(i) >= right(kept.back()) + Gap) kept.push_back(i);
  }
  return kept;
}

std::vector<size_t> ScadaAxisLabels(const std::vector<double> &Px, const TScadaSeries &S, double ShortWidth,
                                    double LongWidth, double Gap, double AxisWidth) {
  double gap = Gap;
  for (int round = 0; round < 64; ++round) {
    std::vector<size_t> picks = ScadaLabelPicks(Px, S, ShortWidth, LongWidth, gap);
    double widest = 0;
    for (size_t i : picks)
      widest = std::max(widest, Dated(S, i) ? LongWidth : ShortWidth);
    if (LabelsFitAxis(picks.size(), widest, AxisWidth))
      return picks;
    // The added quarter width makes even a zero gap grow. With a gap of 8 and a short width of 32
    // the rounds use 8, 18, 30.5 and so on; if no round fits, the axis gets no labels.
    gap = gap * 1.25 + ShortWidth / 4;
  }
  return {};
}
