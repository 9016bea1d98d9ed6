#include "app/ScadaSeries.h"

#include "core/DateTimeFormat.h"
#include "core/Numbers.h"
#include "core/VORNFloatList.h"

#include <algorithm>
#include <cmath>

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

unsigned ScadaShade(unsigned Colour, bool Light) { return Light ? Colour | 0x808080u : Colour; }

QString ScadaCopyText(const TScadaSeries &S) {
  QString t;
  for (size_t i = 0; i < S.Count(); ++i)
    t += FloatToStr(S.X[i]) + QLatin1Char('\t') + FloatToStr(S.Y[i]) + QStringLiteral("\r\n");
  return t;
}

int ScadaHintIndex(const std::vector<double> &X, const std::vector<double> &Y, double Mx, double My, double Tol) {
  const auto i = size_t(std::upper_bound(X.begin(), X.end(), Mx) - X.begin());
  if (i == 0 || !(std::fabs(Y[i - 1] - My) < Tol)) return -1;
  return int(i - 1);
}

QString ScadaHintText(double Moment, double Value) {
  return FormatMoment(QStringLiteral("dd.mm.yyyy h:nn:ss"), Moment) + QLatin1Char('\n') + FloatToFixed(Value, 2);
}
