/*
 * Computes the geometry and texts of a five-panel status bar without touching a widget or keeping
 * state. The widths LaidOut answers are what PanelAt needs to find the panel under the pointer,
 * whose number then selects the text in Hint.
 */
#include "app/StatusLine.h"

#include "core/Numbers.h"

#include <algorithm>

int TStatusLine::PanelAt(int X, const std::array<int, PanelCount> &W) {
  int right = 0;
  for (int i = 0; i < PanelCount; ++i) {
    right += W[size_t(i)];
    // A right edge belongs to the next panel: with the set widths, X = 99 gives panel 0 and X =
    // 100 gives panel 1.
    if (right > X)
      return i;
  }
  return PanelCount - 1;
}

std::array<int, TStatusLine::PanelCount> TStatusLine::LaidOut(int Width, int DataNeed, int CoordNeed) {
  constexpr int kData = 3, kLast = PanelCount - 1;
  std::array<int, PanelCount> w = Widths;
  int before = 0;
  for (int i = 0; i < kLast; ++i)
    before += w[size_t(i)];
  // Example: Width 700, DataNeed 400, CoordNeed 80. The first four panels take 575, spare is 45,
  // panel 3 grows to 345 and the last one gets 80.
  const int spare = Width - before - std::max(w[kLast], CoordNeed);
  if (DataNeed > w[kData] && spare > 0)
    w[kData] += std::min(DataNeed - w[kData], spare);
  // Never below its set width, so in a narrow bar the panels together exceed Width.
  w[kLast] = std::max(w[kLast], Width - before - (w[kData] - Widths[kData]));
  return w;
}

QString TStatusLine::Hint(int Panel, bool CalcUpToDate) {
  switch (Panel) {
  case 0:
    return QStringLiteral("Текущий масштаб");
  case 1:
    return CalcUpToDate ? QStringLiteral("Расчет актуален") : QStringLiteral("Требуется пересчет модели");
  case 2:
    return QStringLiteral("Текущее состояние");
  case 3:
    return QStringLiteral("Данные SCADA");
  case 4:
    return QStringLiteral("Координата под указателем");
  default:
    return QString();
  }
}

QString TStatusLine::ScaleText(const QString &Scale) { return QStringLiteral("M=") + Scale; }

QString TStatusLine::CoordText(qint32 Projection, double X, double Y, int Decimals) {
  const bool degrees = Projection / 256 == 1;
  // Degrees need more decimals than metres for the same sharpness: a
  // millionth of a degree is about a decimetre.
  const int decimals = Decimals < 0 ? -1 : degrees ? std::max(Decimals, 6) : Decimals;
  const auto text = [decimals](double V) { return decimals < 0 ? FloatToStr(V) : FloatToFixed(V, decimals); };
  const QString x = text(X), y = text(Y);
  if (degrees)
    return QStringLiteral("Lon: %1; Lat: %2").arg(x, y);
  return QStringLiteral("X: %1; Y: %2").arg(x, y);
}
