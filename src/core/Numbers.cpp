#include "core/Numbers.h"

#include "core/Errors.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace {

// The general forms through the library's decimal conversion: the reference
// for the cases the fast paths below hand back.
QString SlowFloatToStr(double V) {
  QString s = QString::number(V, 'g', 15);
  const qsizetype e = s.indexOf(QLatin1Char('e'));
  if (e < 0)
    return s;
  // "1.5e+20" -> "1.5E20", "1e-05" -> "1E-5"
  QString mantissa = s.left(e);
  QString exponent = s.mid(e + 1);
  QString sign;
  if (exponent.startsWith(QLatin1Char('-')))
    sign = QStringLiteral("-");
  if (exponent.startsWith(QLatin1Char('+')) || exponent.startsWith(QLatin1Char('-')))
    exponent.remove(0, 1);
  while (exponent.size() > 1 && exponent.startsWith(QLatin1Char('0')))
    exponent.remove(0, 1);
  return mantissa + QLatin1Char('E') + sign + exponent;
}

// Significant digits and decimal exponent of a "d.ddde+X" text.
struct TDecimal {
  bool Negative = false;
  char Digits[24];
  int Count = 0;
  int Exponent = 0;
};

TDecimal ParseScientific(const char *Begin, const char *End) {
  TDecimal d;
  const char *p = Begin;
  if (*p == '-') {
    d.Negative = true;
    ++p;
  }
  for (; p < End && *p != 'e'; ++p)
    if (*p != '.')
      d.Digits[d.Count++] = *p;
  ++p; // 'e'
  const bool negExp = *p == '-';
  ++p;
  for (; p < End; ++p)
    d.Exponent = d.Exponent * 10 + (*p - '0');
  if (negExp)
    d.Exponent = -d.Exponent;
  while (d.Count > 1 && d.Digits[d.Count - 1] == '0')
    --d.Count;
  return d;
}

// V is odd * 2^Exponent: the binary exponent of its lowest set bit.
int LowestBitExponent(double V) {
  int e = 0;
  const double m = std::frexp(V, &e); // |m| in [0.5, 1)
  auto bits = quint64(std::ldexp(std::fabs(m), 53));
  int shift = 0;
  while ((bits & 1) == 0) {
    bits >>= 1;
    ++shift;
  }
  return e - 53 + shift;
}

// Coordinates and model values mostly have few decimals: |V| as M / 10^K
// with a whole M below 10^15 and K at most MaxK, where that decimal reads
// back as V exactly (the division is correctly rounded), found with no
// digit conversion at all. The smallest such K.
bool ShortDecimal(double V, int MaxK, qint64 &M, int &K) {
  static constexpr double kPow10[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  const double a = std::fabs(V);
  for (K = 0; K <= MaxK && K < 16; ++K) {
    const double m = a * kPow10[K];
    if (m >= 1e15)
      return false;
    if (m == std::floor(m) && m / kPow10[K] == a) {
      M = qint64(m);
      return true;
    }
  }
  return false;
}

TDecimal FromShort(bool Negative, qint64 M, int K) {
  TDecimal d;
  d.Negative = Negative;
  const auto r = std::to_chars(d.Digits, d.Digits + sizeof d.Digits, M);
  d.Count = int(r.ptr - d.Digits);
  d.Exponent = d.Count - 1 - K;
  while (d.Count > 1 && d.Digits[d.Count - 1] == '0')
    --d.Count;
  return d;
}

} // namespace

QString FloatToStr(double V) {
  if (std::isnan(V))
    return QStringLiteral("NAN");
  if (std::isinf(V))
    return V > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
  if (V == 0)
    return QStringLiteral("0"); // negative zero too
  // Every export writes numbers in this form, so the digits come from the
  // shortest exact conversion rather than a general formatter. Up to 15
  // digits it already is the value rounded to 15 digits. Past that the
  // rounding to 15 digits is exact as well, but breaks a tie to the even
  // digit where the text has always rounded away from zero: a value that
  // could be such a tie (16 digits ending in 5) takes the old way, as do the
  // subnormal values, whose shortest form can have fewer digits than the
  // text writes.
  if (std::fabs(V) < std::numeric_limits<double>::min())
    return SlowFloatToStr(V);
  char buf[40];
  std::to_chars_result r{};
  TDecimal d;
  qint64 m = 0;
  int k = 0;
  // A decimal of at most 15 digits that reads back as V is its rounding to
  // 15 digits, as the shortest form is.
  if (ShortDecimal(V, 15, m, k))
    d = FromShort(V < 0, m, k);
  else {
    r = std::to_chars(buf, buf + sizeof buf, V, std::chars_format::scientific);
    d = ParseScientific(buf, r.ptr);
  }
  if (d.Count > 15) {
    if (d.Count == 16 && d.Digits[15] == '5')
      return SlowFloatToStr(V);
    r = std::to_chars(buf, buf + sizeof buf, V, std::chars_format::scientific, 14);
    d = ParseScientific(buf, r.ptr);
  }
  char out[40];
  int n = 0;
  if (d.Negative)
    out[n++] = '-';
  const int x = d.Exponent;
  if (x < -4 || x >= 15) {
    out[n++] = d.Digits[0];
    if (d.Count > 1) {
      out[n++] = '.';
      for (int i = 1; i < d.Count; ++i)
        out[n++] = d.Digits[i];
    }
    out[n++] = 'E';
    if (x < 0)
      out[n++] = '-';
    r = std::to_chars(out + n, out + sizeof out, x < 0 ? -x : x);
    n = int(r.ptr - out);
  } else if (x < 0) {
    out[n++] = '0';
    out[n++] = '.';
    for (int i = -1; i > x; --i)
      out[n++] = '0';
    for (int i = 0; i < d.Count; ++i)
      out[n++] = d.Digits[i];
  } else {
    for (int i = 0; i <= x; ++i)
      out[n++] = i < d.Count ? d.Digits[i] : '0';
    if (d.Count > x + 1) {
      out[n++] = '.';
      for (int i = x + 1; i < d.Count; ++i)
        out[n++] = d.Digits[i];
    }
  }
  return QString::fromLatin1(out, n);
}

QString FloatToFixed(double V, int Decimals) {
  if (!std::isfinite(V))
    return FloatToStr(V);
  // The exact conversion breaks a tie (a value exactly halfway, odd times
  // 2^-(Decimals+1)) to the even digit, the text away from zero: ties, very
  // large values and unusual decimals take the old way.
  if (V == 0)
    V = 0; // negative zero writes as zero
  if (Decimals < 0 || Decimals > 20 || std::fabs(V) >= 1e15 || (V != 0 && LowestBitExponent(V) == -(Decimals + 1)))
    return QString::number(V, 'f', Decimals);
  char buf[64];
  // A decimal with no more decimals than asked that reads back as V is its
  // rounding when the doubles there lie closer together than the last
  // decimal: then no other decimal of that length is as near.
  qint64 m = 0;
  int k = 0;
  static constexpr double kStep[] = {1,     1e-1,  1e-2,  1e-3,  1e-4,  1e-5,  1e-6,  1e-7,  1e-8,  1e-9, 1e-10,
                                     1e-11, 1e-12, 1e-13, 1e-14, 1e-15, 1e-16, 1e-17, 1e-18, 1e-19, 1e-20};
  if (V != 0 && std::ldexp(1.0, std::ilogb(V) - 52) < kStep[Decimals] && ShortDecimal(V, Decimals, m, k)) {
    char digits[24];
    const auto d = std::to_chars(digits, digits + sizeof digits, m);
    const int count = int(d.ptr - digits);
    int n = 0;
    if (V < 0)
      buf[n++] = '-';
    // whole part: the digits before the last k, or "0"
    if (count > k)
      for (int i = 0; i < count - k; ++i)
        buf[n++] = digits[i];
    else
      buf[n++] = '0';
    if (Decimals > 0) {
      buf[n++] = '.';
      for (int i = count - k; i < 0; ++i)
        buf[n++] = '0'; // zeros after the point before the digits
      for (int i = std::max(count - k, 0); i < count; ++i)
        buf[n++] = digits[i];
      for (int i = k; i < Decimals; ++i)
        buf[n++] = '0';
    }
    return QString::fromLatin1(buf, n);
  }
  const auto r = std::to_chars(buf, buf + sizeof buf, V, std::chars_format::fixed, Decimals);
  return QString::fromLatin1(buf, r.ptr - buf);
}

QString IntToHex(qint64 V, int Digits) {
  // Every undo and journal line carries ids in this form: one allocation.
  static constexpr char16_t digits[] = u"0123456789ABCDEF";
  char16_t buf[16];
  int n = 0;
  quint64 u = static_cast<quint64>(V);
  do {
    buf[15 - n++] = digits[u & 15];
    u >>= 4;
  } while (u != 0);
  const int len = Digits > n ? Digits : n;
  QString s(len, QLatin1Char('0'));
  std::copy(buf + 16 - n, buf + 16, reinterpret_cast<char16_t *>(s.data()) + (len - n));
  return s;
}

QString IntToHex16(qint64 V) { return IntToHex(V, 16); }

int HexDigitValue(char16_t C) {
  if (C >= '0' && C <= '9')
    return C - '0';
  if (C >= 'a' && C <= 'f')
    return C - 'a' + 10;
  if (C >= 'A' && C <= 'F')
    return C - 'A' + 10;
  return -1;
}

namespace {

bool IsBlank(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); }
bool IsDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// Hexadecimal digits from position i to the end into at most Bits bits.
bool ParseHexDigits(QStringView S, qsizetype i, int Bits, quint64 &Out) {
  if (i >= S.size() || S.size() - i > Bits / 4)
    return false;
  quint64 v = 0;
  for (; i < S.size(); ++i) {
    const int d = HexDigitValue(S[i].unicode());
    if (d < 0)
      return false;
    v = (v << 4) | static_cast<quint64>(d);
  }
  Out = v;
  return true;
}

bool ParseInteger(QStringView S, int Bits, qint64 &Value) {
  qsizetype i = 0;
  while (i < S.size() && IsBlank(S[i]))
    ++i;
  bool negative = false;
  if (i < S.size() && (S[i] == QLatin1Char('+') || S[i] == QLatin1Char('-'))) {
    negative = S[i] == QLatin1Char('-');
    ++i;
  }
  quint64 magnitude = 0;
  bool hex = false;
  if (i < S.size() && S[i] == QLatin1Char('$')) {
    hex = true;
    ++i;
  } else if (i + 1 < S.size() && S[i] == QLatin1Char('0') &&
             (S[i + 1] == QLatin1Char('x') || S[i + 1] == QLatin1Char('X'))) {
    hex = true;
    i += 2;
  }
  if (hex) {
    if (!ParseHexDigits(S, i, Bits, magnitude))
      return false;
    // Hexadecimal text gives the bits of the value.
    qint64 v = Bits == 32 ? static_cast<qint64>(static_cast<qint32>(static_cast<quint32>(magnitude)))
                          : static_cast<qint64>(magnitude);
    Value = negative ? static_cast<qint64>(0 - static_cast<quint64>(v)) : v;
    if (Bits == 32)
      Value = static_cast<qint32>(static_cast<quint32>(Value));
    return true;
  }
  if (i >= S.size())
    return false;
  const quint64 limit = negative ? (quint64(1) << (Bits - 1)) : (quint64(1) << (Bits - 1)) - 1;
  for (; i < S.size(); ++i) {
    if (!IsDigit(S[i]))
      return false;
    const quint64 d = S[i].unicode() - '0';
    if (magnitude > (limit - d) / 10)
      return false;
    magnitude = magnitude * 10 + d;
  }
  Value = negative ? static_cast<qint64>(0 - magnitude) : static_cast<qint64>(magnitude);
  return true;
}

[[noreturn]] void RaiseConvert(const QString &S, const char *what) {
  throw ERvError(QStringLiteral("'%1' не является %2").arg(S, QString::fromUtf8(what)));
}

} // namespace

bool TryStrToFloat(QStringView S, double &Value) {
  qsizetype b = 0, e = S.size();
  while (b < e && IsBlank(S[b]))
    ++b;
  while (e > b && IsBlank(S[e - 1]))
    --e;
  // Check the grammar first: from_chars alone would take "inf" and "nan".
  qsizetype i = b;
  bool negative = false;
  if (i < e && (S[i] == QLatin1Char('+') || S[i] == QLatin1Char('-'))) {
    negative = S[i] == QLatin1Char('-');
    ++i;
  }
  const qsizetype mantissa = i;
  int intDigits = 0, digits = 0, decimals = 0;
  quint64 whole = 0; // the digits as one number while there are few
  for (; i < e && IsDigit(S[i]); ++i, ++intDigits, ++digits)
    whole = whole * 10 + (S[i].unicode() - '0');
  if (i < e && S[i] == QLatin1Char('.')) {
    for (++i; i < e && IsDigit(S[i]); ++i, ++digits, ++decimals)
      whole = whole * 10 + (S[i].unicode() - '0');
  }
  if (digits == 0)
    return false;
  long exponent = 0;
  const bool hasExponent = i < e && (S[i] == QLatin1Char('e') || S[i] == QLatin1Char('E'));
  if (hasExponent) {
    ++i;
    bool expNegative = false;
    if (i < e && (S[i] == QLatin1Char('+') || S[i] == QLatin1Char('-'))) {
      expNegative = S[i] == QLatin1Char('-');
      ++i;
    }
    if (i >= e || !IsDigit(S[i]))
      return false;
    for (; i < e && IsDigit(S[i]); ++i)
      if (exponent < 100000)
        exponent = exponent * 10 + (S[i].unicode() - '0');
    if (expNegative)
      exponent = -exponent;
  }
  if (i != e)
    return false;
  // Up to 15 digits without an exponent: the digits as a whole number and
  // a power of ten are both exact doubles, so their quotient is the correctly
  // rounded value, as from_chars gives it.
  if (digits <= 15 && !hasExponent) {
    static constexpr double kTens[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const double v = double(whole) / kTens[decimals];
    Value = negative ? -v : v;
    return true;
  }
  // The checked text is ASCII: from_chars reads it without the plus sign.
  std::string text;
  text.reserve(static_cast<size_t>(e - mantissa + 1));
  if (negative)
    text.push_back('-');
  for (qsizetype k = mantissa; k < e; ++k)
    text.push_back(static_cast<char>(S[k].unicode()));
  double v = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  if (r.ptr != text.data() + text.size())
    return false;
  if (r.ec == std::errc::result_out_of_range) {
    if (intDigits + exponent > 0)
      return false; // overflow
    v = negative ? -0.0 : 0.0; // underflow reads as zero
  } else if (r.ec != std::errc()) {
    return false;
  }
  Value = v;
  return true;
}

bool TryStrToInt(QStringView S, qint32 &Value) {
  qint64 v = 0;
  if (!ParseInteger(S, 32, v))
    return false;
  Value = static_cast<qint32>(v);
  return true;
}

bool TryStrToInt64(QStringView S, qint64 &Value) { return ParseInteger(S, 64, Value); }

bool TryHexToInt64(const QString &S, qint64 &Value) {
  quint64 v = 0;
  if (!ParseHexDigits(S, 0, 64, v))
    return false;
  Value = static_cast<qint64>(v);
  return true;
}

double StrToFloat(const QString &S) {
  double v = 0;
  if (!TryStrToFloat(S, v))
    RaiseConvert(S, "числом с плавающей точкой");
  return v;
}

qint32 StrToInt(const QString &S) {
  qint32 v = 0;
  if (!TryStrToInt(S, v))
    RaiseConvert(S, "целым числом");
  return v;
}

qint64 StrToInt64(const QString &S) {
  qint64 v = 0;
  if (!TryStrToInt64(S, v))
    RaiseConvert(S, "целым числом");
  return v;
}

qint64 HexToInt64(const QString &S) {
  qint64 v = 0;
  if (!TryHexToInt64(S, v))
    RaiseConvert(S, "шестнадцатеричным числом");
  return v;
}

// ---- tolerant parsing ----

QString FloatTextDefault(const QString &S, const QString &Default) {
  const QString t = QString(S).replace(QLatin1Char(','), QLatin1Char('.'));
  double v = 0;
  return TryStrToFloat(t, v) ? t : Default;
}

double StrToFloatDefault(const QString &S, double Default) {
  if (S.isEmpty())
    return Default;
  const QString t = QString(S).replace(QLatin1Char(','), QLatin1Char('.'));
  if (t == QLatin1String("NAN"))
    return std::numeric_limits<double>::quiet_NaN();
  const QChar first = t[0];
  if (first != QLatin1Char('+') && first != QLatin1Char('-') && !IsDigit(first))
    return Default;
  double v = 0;
  return TryStrToFloat(t, v) ? v : Default;
}

qint32 StrToIntDefault(const QString &S, qint32 Default) {
  qint32 v = 0;
  return TryStrToInt(S, v) ? v : Default;
}

qint64 StrToInt64Default(const QString &S, qint64 Default) {
  qint64 v = 0;
  return TryStrToInt64(S, v) ? v : Default;
}

bool StrToBoolDefault(const QString &S, bool Default) {
  const QString t = S.trimmed();
  if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
    return true;
  if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
    return false;
  double v = 0;
  return TryStrToFloat(S, v) ? v != 0 : Default;
}

// ---- numbers in text ----

namespace {

template <class Better> QString NumberInText(const QString &Text, Better better) {
  const QString s = QString(Text).replace(QLatin1Char(','), QLatin1Char('.'));
  QString result;
  double best = 0;
  qsizetype i = 0;
  const qsizetype n = s.size();
  while (true) {
    while (i < n && !IsDigit(s[i]) && s[i] != QLatin1Char('-'))
      ++i;
    if (i >= n)
      break;
    const qsizetype start = i;
    bool point = false;
    while (i < n) {
      const QChar c = s[i];
      if (c == QLatin1Char('.')) {
        if (point)
          break;
        point = true;
      } else if (c == QLatin1Char('-')) {
        if (i != start)
          break;
      } else if (!IsDigit(c)) {
        break;
      }
      ++i;
    }
    QString candidate = s.mid(start, i - start);
    if (candidate == QLatin1String("-"))
      continue;
    if (candidate.endsWith(QLatin1Char('.')))
      candidate.chop(1);
    const double v = StrToFloat(candidate);
    if (result.isEmpty() || better(v, best)) {
      result = candidate;
      best = v;
    }
  }
  return result;
}

} // namespace

QString MinNumberInText(const QString &S) {
  return NumberInText(S, [](double v, double best) { return v < best; });
}

QString MaxNumberInText(const QString &S) {
  return NumberInText(S, [](double v, double best) { return v > best; });
}

double RoundHalfEven(double V) {
  // nearbyint rounds in the current mode, which the program never changes
  // from round-to-nearest-even.
  return std::nearbyint(V);
}

namespace {

// An integral double to I, or I's smallest value when it does not fit.
template <class I> I FromIntegral(double V) {
  // 2^(bits-1) is exact as a double; the valid range is [-2^(bits-1), 2^(bits-1)).
  constexpr double limit = -static_cast<double>(std::numeric_limits<I>::min());
  if (!(V >= -limit && V < limit))
    return std::numeric_limits<I>::min();
  return static_cast<I>(V);
}

} // namespace

qint64 TruncToInt64(double V) { return FromIntegral<qint64>(std::trunc(V)); }
qint32 TruncToInt32(double V) { return FromIntegral<qint32>(std::trunc(V)); }
qint64 RoundToInt64(double V) { return FromIntegral<qint64>(RoundHalfEven(V)); }
qint32 RoundToInt32(double V) { return FromIntegral<qint32>(RoundHalfEven(V)); }
qint64 FloorToInt64(double V) { return FromIntegral<qint64>(std::floor(V)); }
qint32 FloorToInt32(double V) { return FromIntegral<qint32>(std::floor(V)); }
qint64 CeilToInt64(double V) { return FromIntegral<qint64>(std::ceil(V)); }
qint32 CeilToInt32(double V) { return FromIntegral<qint32>(std::ceil(V)); }

double Frac(double V) { return V - std::trunc(V); }

qint64 IntDiv(qint64 A, qint64 B) {
  if (B == 0)
    throw ERvError(QStringLiteral("Деление на ноль"));
  if (B == -1)
    return static_cast<qint64>(0 - static_cast<quint64>(A));
  return A / B;
}

qint64 IntMod(qint64 A, qint64 B) {
  if (B == 0)
    throw ERvError(QStringLiteral("Деление на ноль"));
  if (B == -1)
    return 0;
  return A % B;
}
