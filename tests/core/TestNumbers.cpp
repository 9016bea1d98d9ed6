/*
 * Checks conversions between numbers and text, and the rounding, division and text-search helpers
 * beside them. Two tests compare with outside references, QString::number and std::from_chars,
 * over chosen edge values and random ones from fixed seeds, so a failure repeats on the next run.
 * The others use fixed expectations. Strict parsers return false or throw ERvError on bad text,
 * while the Default forms hand back the caller's fallback.
 */
#include "core/Errors.h"
#include "core/Numbers.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cstring>
#include <cmath>
#include <random>
#include <string>
#include <vector>
#include <limits>

namespace {
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();
} // namespace

// Fifteen significant digits decide the form: 1e14 still fits as a plain number, 1e15 turns to an
// exponent, and 1/3 stops after fifteen threes. On the small side the exponent starts below
// 0.0001.
TEST(Numbers, FloatToStrUsesPointAndShortestForm) {
  const struct {
    double v;
    const char *text;
  } cases[] = {{1.5, "1.5"},       {0.1, "0.1"},    {-2, "-2"},    {1e14, "100000000000000"},
               {1e15, "1E15"},     {1.5e20, "1.5E20"}, {0.0001, "0.0001"}, {0.00001, "1E-5"},
               {1.0 / 3, "0.333333333333333"}, {kNaN, "NAN"}, {kInf, "INF"}, {-kInf, "-INF"}};
  for (const auto &c : cases)
    EXPECT_EQ(FloatToStr(c.v), QString::fromLatin1(c.text)) << c.text;
  EXPECT_EQ(FloatToFixed(1.5, 9), QStringLiteral("1.500000000"));
  EXPECT_EQ(FloatToFixed(-2.0 / 3, 3), QStringLiteral("-0.667"));
}

// The forms as the library's general decimal conversion gives them: number
// text written before must read the same, byte for byte.
QString ReferenceFloatToStr(double V) {
  // Qt writes 1e-05 and 1e+15 where 1E-5 and 1E15 are wanted, so the exponent is taken apart. For
  // 1e-05, s.left(e) is "1" and exponent is "-05"; the minus is noted, the sign and the leading
  // zero go, and "1E-5" is put together.
  QString s = QString::number(V, 'g', 15);
  const qsizetype e = s.indexOf(QLatin1Char('e'));
  if (e < 0)
    return s;
  QString exponent = s.mid(e + 1);
  const bool negative = exponent.startsWith(QLatin1Char('-'));
  // Qt puts a sign before a positive exponent too, so the first character can be dropped without a
  // test.
  exponent.remove(0, 1);
  while (exponent.size() > 1 && exponent.startsWith(QLatin1Char('0')))
    exponent.remove(0, 1);
  return s.left(e) + QLatin1Char('E') + (negative ? QStringLiteral("-") : QString()) + exponent;
}

TEST(Numbers, FloatTextMatchesTheGeneralConversion) {
  // Ties round away from zero (0.0625 -> 0.063, 1234567890123455 ->
  // ...346), negative zero writes as zero, subnormal values keep 15 digits,
  // rounding may carry into the next power of ten.
  std::vector<double> values = {0.0,       -0.0,        0.5,          2.5,        -2.5,   0.125,
                                0.0625,    -0.0625,     0.001953125,  100.001953125, 8796093022208.001953125,
                                1234567890123455.0,     999999999999999.9, 1e15, 1e-5, 0.0001,
                                0.00009999999999999999, 99999.99999999999, 5e-324, -4.94e-320,
                                2.2250738585072014e-308, 1.7976931348623157e308, 0.1 + 0.2, 2229.5, -1e-9};
  std::mt19937_64 rng(20);
  for (int i = 0; i < 20000; ++i) {
    // Random bit patterns reach the whole exponent range, subnormals included, which random
    // decimals would hardly do.
    quint64 bits = rng();
    double v = 0;
    std::memcpy(&v, &bits, sizeof v);
    // NaN and infinities are left out because QString::number writes them in lower case, unlike
    // FloatToStr.
    if (std::isfinite(v))
      values.push_back(v);
    // short decimals, dyadic values (the ties) and long whole numbers
    values.push_back(double(qint64(rng() % 2000000000) - 1000000000) / std::pow(10.0, int(rng() % 20) - 6));
    // Dividing by a power of two is exact here, so the decimal expansion ends and can lie right on
    // a rounding tie, as 5 / 2 = 2.5 does for zero decimals.
    values.push_back(std::ldexp(double(qint64(rng() % 200000001) - 100000000), -int(rng() % 30)));
    // Up to 17 digits, two more than the text keeps, so the rounding falls inside the whole part.
    values.push_back(double(qint64(rng() % 100000000000000000ULL)));
    // The doubles right next to powers of ten from 1e-20 to 1e19, below for odd i and above for
    // even, where rounding may carry into a new digit.
    values.push_back(std::nextafter(std::pow(10.0, int(rng() % 40) - 20), i % 2 ? 0.0 : 1e300));
  }
  for (double v : values) {
    ASSERT_EQ(FloatToStr(v), ReferenceFloatToStr(v)) << std::to_string(v);
    if (std::fabs(v) < 1e25) {
      for (int d : {0, 3, 8, 9}) {
        ASSERT_EQ(FloatToFixed(v, d), QString::number(v, 'f', d)) << std::to_string(v) << " " << d;
      }
    }
  }
}

// The whole text must be a number with a point; spaces around it are allowed. Underflow and
// overflow differ: 1e-400 is accepted as 0, but 1e400 is refused.
TEST(Numbers, FloatParsingAcceptsOnlyWholePointNumbers) {
  const struct {
    const char *text;
    bool ok;
    double v;
  } cases[] = {{"1.5", true, 1.5},   {" -2 ", true, -2},  {"+.5", true, 0.5},  {"5.", true, 5},
               {"1e3", true, 1000},  {"2.5E-1", true, 0.25}, {"1e-400", true, 0}, {"1,5", false, 0},
               {"", false, 0},       {".", false, 0},    {"1e", false, 0},   {"1e400", false, 0},
               {"nan", false, 0},    {"INF", false, 0},  {"0x10", false, 0}, {"1.5a", false, 0}};
  for (const auto &c : cases) {
    double v = -99;
    EXPECT_EQ(TryStrToFloat(QString::fromLatin1(c.text), v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.v) << c.text;
    }
  }
  EXPECT_THROW(StrToFloat(QStringLiteral("abc")), ERvError);
}

// Short decimals take a quicker way than long ones; both must give the
// correctly rounded double, bit for bit, with the sign of a negative zero.
TEST(Numbers, FloatParsingRoundsShortAndLongDecimalsAlike) {
  std::mt19937_64 random(20251214);
  // 9007199254740993 is 2^53 + 1, halfway between two doubles; rounding to even gives
  // 9007199254740992.
  std::vector<std::string> texts = {"-0", "-0.0", "0.1", "0.3", "999999999999999", "0.000000000000001",
                                    "1234567.891011", "-98765.4321", "9007199254740993", "0.1000000000000000055"};
  for (int n = 0; n < 20000; ++n) {
    std::string t = random() % 2 ? "-" : "";
    // Up to 8 whole digits and 16 decimals make texts on both sides of the 15 digits a double
    // holds exactly.
    const int whole = int(random() % 9), decimals = int(random() % 17);
    for (int k = 0; k < whole; ++k)
      t += char('0' + random() % 10);
    // Without whole digits the text starts with "0.", and with no decimals either it stays "0.",
    // which must parse as well.
    if (whole == 0 || decimals > 0)
      t += whole == 0 ? "0." : ".";
    for (int k = 0; k < decimals; ++k)
      t += char('0' + random() % 10);
    texts.push_back(t);
  }
  for (const std::string &t : texts) {
    double expected = 0, v = 0;
    std::from_chars(t.data(), t.data() + t.size(), expected);
    ASSERT_TRUE(TryStrToFloat(QString::fromStdString(t), v)) << t;
    // Negative zero compares equal to zero, so the sign needs a check of its own.
    EXPECT_EQ(std::signbit(v), std::signbit(expected)) << t;
    EXPECT_EQ(v, expected) << t;
  }
}

TEST(Numbers, IntegerParsingChecksWidth) {
  qint32 v32 = 0;
  qint64 v64 = 0;
  // Leading spaces are skipped, whereas the trailing one in "12 " below is refused.
  EXPECT_TRUE(TryStrToInt(QStringLiteral("  -2147483648"), v32));
  EXPECT_EQ(v32, std::numeric_limits<qint32>::min());
  EXPECT_FALSE(TryStrToInt(QStringLiteral("2147483648"), v32));
  EXPECT_TRUE(TryStrToInt64(QStringLiteral("2147483648"), v64));
  EXPECT_EQ(v64, 2147483648LL);
  EXPECT_FALSE(TryStrToInt64(QStringLiteral("9223372036854775808"), v64));
  EXPECT_TRUE(TryStrToInt(QStringLiteral("$FF"), v32));
  EXPECT_EQ(v32, 255);
  // Hex digits give the bit pattern, not a magnitude: 32 set bits read as -1, while the decimal
  // 2147483648 is already too wide.
  EXPECT_TRUE(TryStrToInt(QStringLiteral("$FFFFFFFF"), v32));
  EXPECT_EQ(v32, -1);
  EXPECT_TRUE(TryStrToInt(QStringLiteral("0x1a"), v32));
  EXPECT_EQ(v32, 26);
  for (const char *bad : {"", "12 ", "1.0", "+", "$", "12a"})
    EXPECT_FALSE(TryStrToInt(QString::fromLatin1(bad), v32)) << bad;
}

TEST(Numbers, HexTextIsTwosComplement) {
  EXPECT_EQ(IntToHex16(255), QStringLiteral("00000000000000FF"));
  EXPECT_EQ(IntToHex16(-1), QStringLiteral("FFFFFFFFFFFFFFFF"));
  EXPECT_EQ(IntToHex(10, 4), QStringLiteral("000A"));
  // Hex text is read without a prefix and in either letter case; 16 digits fill the 64 bits, so
  // sixteen F's are -1.
  EXPECT_EQ(HexToInt64(QStringLiteral("FFFFFFFFFFFFFFFF")), -1);
  EXPECT_EQ(HexToInt64(QStringLiteral("00000000000000ff")), 255);
  qint64 v = 0;
  EXPECT_FALSE(TryHexToInt64(QStringLiteral("10000000000000000"), v)); // 17 digits
  EXPECT_FALSE(TryHexToInt64(QString(), v));
  EXPECT_FALSE(TryHexToInt64(QStringLiteral("0G"), v));
}

// Ties go to the even neighbour: 2.5 gives 2 and 3.5 gives 4. The negative rows tell truncation
// from floor: -2.5 truncates to -2 but floors to -3.
TEST(Numbers, RoundingGoesToEvenAndGuardsConversions) {
  const struct {
    double v;
    qint64 round, trunc, floor, ceil;
  } cases[] = {{2.5, 2, 2, 2, 3}, {3.5, 4, 3, 3, 4}, {-2.5, -2, -2, -3, -2}, {-0.4, 0, 0, -1, 0}, {7, 7, 7, 7, 7}};
  for (const auto &c : cases) {
    EXPECT_EQ(RoundToInt64(c.v), c.round) << c.v;
    EXPECT_EQ(TruncToInt64(c.v), c.trunc) << c.v;
    EXPECT_EQ(FloorToInt64(c.v), c.floor) << c.v;
    EXPECT_EQ(CeilToInt64(c.v), c.ceil) << c.v;
    EXPECT_EQ(RoundToInt32(c.v), c.round) << c.v;
  }
  const qint64 min64 = std::numeric_limits<qint64>::min();
  const qint32 min32 = std::numeric_limits<qint32>::min();
  // C++ leaves the cast of an out-of-range double undefined, so the range must be tested before
  // it. The type's minimum stands for a failed conversion, and a caller cannot tell it from a real
  // minimum; 9.3e18 lies just past 2^63, about 9.22e18.
  for (double bad : {kNaN, kInf, -kInf, 9.3e18, -9.3e18}) {
    EXPECT_EQ(TruncToInt64(bad), min64) << bad;
    EXPECT_EQ(RoundToInt64(bad), min64) << bad;
  }
  for (double bad : {kNaN, 2147483648.0, -2147483649.0})
    EXPECT_EQ(TruncToInt32(bad), min32) << bad;
  // The limit applies to the truncated value: 2147483647.9 drops to the largest qint32 and fits,
  // while 2147483648.0 above does not.
  EXPECT_EQ(TruncToInt32(2147483647.9), 2147483647);
  EXPECT_EQ(TruncToInt32(-2147483648.9), min32);
  EXPECT_DOUBLE_EQ(Frac(-1.25), -0.25);
}

TEST(Numbers, DivAndModTruncateTowardZero) {
  EXPECT_EQ(IntDiv(7, 2), 3);
  EXPECT_EQ(IntDiv(-7, 2), -3);
  // The remainder takes the sign of the dividend, so -7 = -3 * 2 - 1 holds.
  EXPECT_EQ(IntMod(-7, 2), -1);
  EXPECT_EQ(IntMod(7, -2), 1);
  // The true quotient 2^63 does not fit in qint64, and the plain C++ division would be undefined.
  // The result wraps to the minimum itself, with remainder 0.
  EXPECT_EQ(IntDiv(std::numeric_limits<qint64>::min(), -1), std::numeric_limits<qint64>::min());
  EXPECT_EQ(IntMod(std::numeric_limits<qint64>::min(), -1), 0);
  EXPECT_THROW(IntDiv(1, 0), ERvError);
  EXPECT_THROW(IntMod(1, 0), ERvError);
}

TEST(Numbers, NumbersInText) {
  // Numbers are compared by value but returned as text. A comma may be the decimal mark, and "10."
  // loses its trailing point.
  EXPECT_EQ(MinNumberInText(QStringLiteral("a 1,5 b -2 c 10.")), QStringLiteral("-2"));
  EXPECT_EQ(MaxNumberInText(QStringLiteral("a 1,5 b -2 c 10.")), QStringLiteral("10"));
  // A second point ends the number: "1.2.3" holds 1.2 and 3.
  EXPECT_EQ(MinNumberInText(QStringLiteral("1.2.3")), QStringLiteral("1.2"));
  EXPECT_EQ(MaxNumberInText(QStringLiteral("1.2.3")), QStringLiteral("3"));
  EXPECT_EQ(MaxNumberInText(QStringLiteral("Ду 5-3 мм")), QStringLiteral("5"));
  EXPECT_EQ(MinNumberInText(QStringLiteral("нет - чисел")), QString());
  EXPECT_EQ(MaxNumberInText(QStringLiteral("7 и 07")), QStringLiteral("7")); // ties keep the earlier
  // A minus with a point but no digit throws, whereas the lone minus above is passed over.
  EXPECT_THROW(MinNumberInText(QStringLiteral("x -. y")), ERvError);
}

TEST(Numbers, TolerantParsersFallBackToTheDefault) {
  // A decimal comma is accepted here, though TryStrToFloat refuses it.
  EXPECT_EQ(StrToFloatDefault(QStringLiteral("1,5"), 0), 1.5);
  EXPECT_TRUE(std::isnan(StrToFloatDefault(QStringLiteral("NAN"), 0)));
  // In other ways this parser is stricter than TryStrToFloat: a leading space or a missing whole
  // part gives the default, and so does "nan" in small letters, while "NAN", the form FloatToStr
  // writes, is read.
  for (const char *bad : {"", "abc", "nan", ".5", " 1", "1,5a"})
    EXPECT_EQ(StrToFloatDefault(QString::fromLatin1(bad), -7), -7) << bad;
  EXPECT_EQ(StrToFloatDefault(QStringLiteral("-1e2"), 0), -100);

  // The accepted text comes back with a point for the comma; the fallback is returned as it stands
  // and need not be a number.
  EXPECT_EQ(FloatTextDefault(QStringLiteral("1,5"), QStringLiteral("d")), QStringLiteral("1.5"));
  EXPECT_EQ(FloatTextDefault(QStringLiteral("1,5a"), QStringLiteral("d")), QStringLiteral("d"));

  EXPECT_EQ(StrToIntDefault(QStringLiteral("-12"), 3), -12);
  // 4000000000 is above 2147483647, so the 32-bit form falls back while the 64-bit form below
  // reads it.
  EXPECT_EQ(StrToIntDefault(QStringLiteral("4000000000"), 3), 3);
  EXPECT_EQ(StrToInt64Default(QStringLiteral("4000000000"), 3), 4000000000LL);
  EXPECT_EQ(StrToIntDefault(QStringLiteral("1.0"), 3), 3);

  EXPECT_TRUE(StrToBoolDefault(QStringLiteral("TRUE"), false));
  EXPECT_FALSE(StrToBoolDefault(QStringLiteral("false"), true));
  // Numbers count as well as words: -1 is true and 0 is false, whatever the default.
  EXPECT_TRUE(StrToBoolDefault(QStringLiteral("-1"), false));
  EXPECT_FALSE(StrToBoolDefault(QStringLiteral("0"), true));
  EXPECT_TRUE(StrToBoolDefault(QStringLiteral("yes"), true));
}
