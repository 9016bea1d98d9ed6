#pragma once
// Number text and the integer arithmetic the program's formats rely on.
//
// Number text always uses "." as the decimal separator, never the locale's;
// only the tolerant parsers and the search for numbers in a text also read ",".
// Floating-point exceptions count as masked: NaN and infinities flow on, and
// converting them (or any out-of-range value) to an integer never reaches a
// C++ cast, whose result would be undefined. Such a conversion answers the
// type's smallest value (what the processor's own conversion gives with masked
// exceptions), so a caller can test for it where it matters.

#include <QString>
#include <QtGlobal>

// ---- formatting ----

// Shortest general form with up to 15 significant digits: 1.5, 0.1, 1E20, 1E-5;
// "NAN", "INF", "-INF" for the special values.
QString FloatToStr(double V);
// Fixed notation with the given number of decimals (1.5, 9 -> "1.500000000");
// the special values as FloatToStr gives them.
QString FloatToFixed(double V, int Decimals);
// Upper-case hexadecimal digits of the two's complement bits, at least Digits
// of them (IntToHex(255, 4) -> "00FF", IntToHex(-1, 4) -> "FFFFFFFFFFFFFFFF").
QString IntToHex(qint64 V, int Digits);
// 16 upper-case hexadecimal digits: the form of ids and handles in journal and
// undo lines (255 -> "00000000000000FF", -1 -> "FFFFFFFFFFFFFFFF").
QString IntToHex16(qint64 V);

// ---- parsing (whole text, "." as decimal separator) ----

// Blanks around the number are allowed; a sign, digits with an optional point,
// an optional exponent. "NAN", "INF" and a comma are not numbers here.
bool TryStrToFloat(QStringView S, double &Value);
// Optional leading blanks, an optional sign and decimal digits, or hexadecimal
// digits after "$" or "0x"; the value must fit the width (hexadecimal texts may
// use all bits: "$FFFFFFFF" is -1 as a 32-bit value).
bool TryStrToInt(QStringView S, qint32 &Value);
bool TryStrToInt64(QStringView S, qint64 &Value);
// Value of one hexadecimal digit (either case), -1 for any other character.
int HexDigitValue(char16_t C);
// 1 to 16 hexadecimal digits, either case, no prefix, read as two's complement
// 64-bit bits ("FFFFFFFFFFFFFFFF" -> -1).
bool TryHexToInt64(const QString &S, qint64 &Value);
// The same, raising ERvError with a Russian message quoting the text.
double StrToFloat(const QString &S);
qint32 StrToInt(const QString &S);
qint64 StrToInt64(const QString &S);
qint64 HexToInt64(const QString &S);

// ---- tolerant parsing: empty or unreadable text gives the default ----

// The text with "," turned into "." when that reads as a real number, else Default.
QString FloatTextDefault(const QString &S, const QString &Default);
// "," reads as "."; exactly "NAN" is NaN; otherwise the text must begin with a
// sign or a digit and read as a whole.
double StrToFloatDefault(const QString &S, double Default);
qint32 StrToIntDefault(const QString &S, qint32 Default);
qint64 StrToInt64Default(const QString &S, qint64 Default);
// true/false in any letter case, or a number (0 false, others true).
bool StrToBoolDefault(const QString &S, bool Default);

// ---- numbers in text ----

// The smallest (largest) number written anywhere in the text ("," read as
// "."), as the text found; "" when there is none. Raises ERvError for a lone
// "-." candidate.
QString MinNumberInText(const QString &S);
QString MaxNumberInText(const QString &S);

// ---- rounding and guarded conversion to integers ----

// Nearest integer value, a half going to the even neighbour (2.5 -> 2, 3.5 -> 4).
double RoundHalfEven(double V);
// Conversions that drop the fraction (Trunc), take the nearest with halves to
// even (Round), or round down or up. NaN, infinities and values outside the
// type answer its smallest value (INT64_MIN or INT32_MIN).
qint64 TruncToInt64(double V);
qint32 TruncToInt32(double V);
qint64 RoundToInt64(double V);
qint32 RoundToInt32(double V);
qint64 FloorToInt64(double V);
qint32 FloorToInt32(double V);
qint64 CeilToInt64(double V);
qint32 CeilToInt32(double V);
// The fraction V - trunc(V), keeping the sign of V.
double Frac(double V);

// Integer division truncating toward zero and its remainder with the sign of
// the dividend. A zero divisor raises ERvError "Деление на ноль"; the one
// overflowing case (smallest value div -1) answers the smallest value and 0.
qint64 IntDiv(qint64 A, qint64 B);
qint64 IntMod(qint64 A, qint64 B);
