/*
 * Converts between stored text and editor values in both directions: width lines to two columns
 * and back, and signed sizes to a magnitude with a flag and back.
 */
#include "core/WidthList.h"

#include "core/Numbers.h"
#include "core/StringList.h"

#include <cmath>
#include <cstdlib>

void WidthListToColumns(const TStringList &Lines, TStringList &Values, TStringList &Widths) {
  Values.Clear();
  Widths.Clear();
  for (int i = 0; i < Lines.Count(); ++i) {
    Values.Add(Lines.Names(i));
    Widths.Add(Lines.ValueFromIndex(i));
  }
}

void WidthListFromColumns(TStringList &Lines, const TStringList &Values, const TStringList &Widths) {
  auto OrZero = [](const QString &S) { return S.isEmpty() ? QStringLiteral("0") : S; };
  Lines.Clear();
  const int N = std::min(Values.Count(), Widths.Count());
  for (int i = 0; i < N; ++i)
    Lines.Add(OrZero(Values[i]) + QLatin1Char('=') + OrZero(Widths[i]));
}

TSignedSize SplitSize(const QString &Text) {
  double V = 0;
  if (!TryStrToFloat(Text, V) || !std::isfinite(V))
    return {};
  return SplitSize(RoundToInt32(V));
}

TSignedSize SplitSize(int Value) {
  // The smallest int has no positive counterpart, so std::abs could not represent the result.
  if (Value == std::numeric_limits<int>::min())
    return {};
  return {std::abs(Value), Value >= 0};
}

// The flag alone decides the sign: 12 unscaled gives -12. Zero unscaled gives 0, which splits back
// as scaled.
int JoinSize(int Magnitude, bool Scaled) { return Scaled ? std::abs(Magnitude) : -std::abs(Magnitude); }
