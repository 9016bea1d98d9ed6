/*
 * Turns numbers into colours by blending between stops, and paints the whole scale as a bar. The
 * drawing methods walk an area by rows or columns, turn each position into a fraction of the value
 * range and pass it through BarColor to AtPos, so a bar shows the same step and magnitude options
 * as single values do. The stops can also be packed to hex text and read back.
 */
#include "core/Gradient.h"

#include "core/Numbers.h"
#include "core/HexBytes.h"
#include "core/LargeCanvas.h"

#include <QPaintDevice>
#include <QPainter>
#include <QRect>

#include <cmath>

namespace {

// The drawing area of a painter: its clip, or else its whole device.
QRect AreaOf(QPainter &Canvas, const QRect *RectPtr) {
  if (RectPtr)
    return *RectPtr;
  // toAlignedRect rounds outwards, so edge pixels that the clip covers only in part are painted
  // too.
  if (Canvas.hasClipping())
    return Canvas.clipBoundingRect().toAlignedRect();
  const QPaintDevice *device = Canvas.device();
  return device ? QRect(0, 0, device->width(), device->height()) : QRect();
}

// Fraction of Pos between From and To (0 when the span is empty).
double Fraction(int Pos, int From, int To) { return To == From ? 0 : double(Pos - From) / (To - From); }

} // namespace

bool TGradient::Add(double Val, TBGR24 Color) {
  // The negated comparison also refuses a NaN once a stop exists; with the last stop at 10,
  // another 10 is refused.
  if (!FColorTable.empty() && !(Val > FColorTable.back().Val))
    return false;
  FColorTable.push_back({Val, Color});
  return true;
}

bool TGradient::GetTable(int Index, double &Val, TBGR24 &Color) const {
  if (Index < 0 || Index >= TableSize())
    return false;
  Val = FColorTable[size_t(Index)].Val;
  Color = FColorTable[size_t(Index)].Color;
  return true;
}

TBGR24 TGradient::AtPos(double Val) const {
  if (FColorTable.empty())
    return TBGR24::Create(qint32(TruncToInt64(Val)));
  // Magnitude comes before the step: with both set and a step of 10, -27 becomes 27 and then 20.
  if (FAbsValues)
    Val = std::fabs(Val);
  if (FDiscrete > 0)
    Val = std::trunc(Val / FDiscrete) * FDiscrete;
  if (Val < FColorTable.front().Val)
    return FColorTable.front().Color;
  if (Val > FColorTable.back().Val)
    return FColorTable.back().Color;
  for (size_t i = 0; i + 1 < FColorTable.size(); ++i) {
    const TStop &a = FColorTable[i], &b = FColorTable[i + 1];
    // Add keeps the values rising, but ImportHex takes stops as they come; a.Val < b.Val keeps a
    // zero span out of the division.
    if (a.Val <= Val && Val <= b.Val && a.Val < b.Val) {
      // Between stops 10 and 20 the value 12.5 gives t = 0.25, and channels 100 and 200 mix to
      // 125.
      const double t = (Val - a.Val) / (b.Val - a.Val);
      auto mix = [t](quint8 x, quint8 y) { return quint8(TruncToInt32(x * (1 - t) + y * t)); };
      return TBGR24{mix(a.Color.R, b.Color.R), mix(a.Color.G, b.Color.G), mix(a.Color.B, b.Color.B)};
    }
  }
  return FColorTable.back().Color;
}

QByteArray TGradient::ExportHex() const {
  QByteArray bytes;
  bytes.append(reinterpret_cast<const char *>(&FDiscrete), 8);
  bytes.append(char(FAbsValues ? 1 : 0));
  // TStop is packed, so the table goes out as one block; two stops make 8 + 1 + 22 = 31 bytes, 62
  // digits.
  bytes.append(reinterpret_cast<const char *>(FColorTable.data()), qsizetype(FColorTable.size()) * 11);
  return BytesToHexStr(bytes.constData(), int(bytes.size()));
}

void TGradient::ImportHex(const QByteArray &S) {
  FColorTable.clear();
  QByteArray hex = S;
  // Each field is taken only when its digits decode whole; a bad digit ends
  // the reading and keeps what was there before.
  double discrete = FDiscrete;
  // HexStrToBytes returns nothing; success shows only in the text being shorter by two digits per
  // byte.
  qsizetype before = hex.size();
  HexStrToBytes(hex, &discrete, 8);
  if (hex.size() != before - 16)
    return;
  FDiscrete = discrete;
  quint8 abs = 0;
  before = hex.size();
  HexStrToBytes(hex, &abs, 1);
  if (hex.size() != before - 2)
    return;
  FAbsValues = abs != 0;
  const qsizetype n = hex.size() / 22;
  // A length of 0 would make HexStrToBytes decode all remaining pairs, so it must not be called
  // for zero stops.
  if (n <= 0)
    return;
  std::vector<TStop> stops(static_cast<size_t>(n));
  before = hex.size();
  HexStrToBytes(hex, stops.data(), int(n * 11));
  if (hex.size() == before - n * 22)
    FColorTable = std::move(stops);
}

// The table must not be empty; the drawing methods check that first.
QColor TGradient::BarColor(double T) const {
  const double first = FColorTable.front().Val, last = FColorTable.back().Val;
  return AtPos(first + T * (last - first)).ToQColor();
}

void TGradient::DrawVert(QPainter &Canvas, const QRect *RectPtr) const {
  if (FColorTable.empty())
    return;
  const QRect r = AreaOf(Canvas, RectPtr);
  // An area one row high has an empty span, so Fraction gives 0 and the row takes the first stop's
  // value.
  for (int y = r.top(); y <= r.bottom(); ++y)
    Canvas.fillRect(QRect(r.left(), y, r.width(), 1), BarColor(Fraction(y, r.top(), r.bottom())));
}

void TGradient::DrawHoris(QPainter &Canvas, const QRect *RectPtr) const {
  if (FColorTable.empty())
    return;
  const QRect r = AreaOf(Canvas, RectPtr);
  for (int x = r.left(); x <= r.right(); ++x)
    Canvas.fillRect(QRect(x, r.top(), 1, r.height()), BarColor(Fraction(x, r.left(), r.right())));
}

void TGradient::DrawVert(TLgCanvas &Canvas, const QRect *RectPtr) const {
  if (FColorTable.empty())
    return;
  const QRect r = RectPtr ? *RectPtr : QRect(0, 0, Canvas.Width(), Canvas.Height());
  // The canvas's pen colour comes back also when drawing fails.
  struct TPenColor {
    TLgCanvas &Canvas;
    QColor Saved;
    ~TPenColor() { Canvas.Pen().setColor(Saved); }
  } restore{Canvas, Canvas.Pen().color()};
  for (int y = r.top(); y <= r.bottom(); ++y) {
    Canvas.Pen().setColor(BarColor(Fraction(y, r.top(), r.bottom())));
    Canvas.MoveTo(r.left(), y);
    Canvas.LineTo(r.right() + 1, y); // the line leaves out its end pixel
  }
}
