#include "core/LargeCanvas.h"

#include "core/Errors.h"
#include "core/LineStencils.h"
#include "core/Numbers.h"

#include <QFontMetrics>
#include <QIODevice>
#include <QPainter>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

constexpr qint64 MaxStripBytes = 1000000000; // one platform bitmap holds this much
constexpr double Pi = 3.14159265358979323846;

const QString &UnsupportedParams() {
  static const QString s = QStringLiteral("Unsupported params");
  return s;
}

void WriteAll(QIODevice &Stream, const void *Data, qint64 Size) {
  if (Stream.write(static_cast<const char *>(Data), Size) != Size)
    throw ERvError(QStringLiteral("Ошибка записи изображения: %1").arg(Stream.errorString()));
}

template <class T> void Put(uchar *&At, T Value) {
  std::memcpy(At, &Value, sizeof(T));
  At += sizeof(T);
}

// Rows are worked out in 64 bits: a map point far outside the view comes as
// a pixel near the ends of the int range, and a pen's reach beyond it must
// not wrap round to the other end.
int ClampToInt(qint64 V) {
  return int(std::clamp<qint64>(V, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

} // namespace

struct TLgCanvas::TPart {
  QImage Own;              // the strip's pixels, unless they are the caller's
  QImage *Image = nullptr; // &Own, or the caller's image
  int FirstRow = 0;
  std::unique_ptr<QPainter> Painter; // open while drawing goes on
};

// ---------------------------------------------------------------------------
// Strips

int TLgCanvas::StripRows(int Width, int BytesPerPixel) {
  if (Width <= 0 || BytesPerPixel <= 0)
    return 0;
  return std::max<qint64>(1, MaxStripBytes / BytesPerPixel / Width);
}

TLgCanvas::TLgCanvas(int Width, int Height, QImage::Format PixelFormat) { Init(Width, Height, PixelFormat, nullptr); }

TLgCanvas::TLgCanvas(QImage &Bitmap) { Init(Bitmap.width(), Bitmap.height(), Bitmap.format(), &Bitmap); }

void TLgCanvas::Init(int Width, int Height, QImage::Format PixelFormat, QImage *First) {
  if ((PixelFormat != QImage::Format_BGR888 && PixelFormat != QImage::Format_ARGB32) || Width <= 0 || Height <= 0)
    throw ERvError(UnsupportedParams());
  W = Width;
  H = Height;
  BPP = PixelFormat == QImage::Format_BGR888 ? 3 : 4;
  FPen = QPen(Qt::black, 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
  FBrush = QBrush(Qt::white);
  if (First) {
    FPreserv = true;
    FPartSize = H;
    auto part = std::make_unique<TPart>();
    part->Image = First;
    FParts.push_back(std::move(part));
    return;
  }
  const int rows = StripRows(W, BPP);
  const int count = H / rows + (H % rows > 0 ? 1 : 0);
  FPartSize = count == 1 ? H : rows;
  for (int i = 0; i < count; ++i) {
    auto part = std::make_unique<TPart>();
    part->FirstRow = i * FPartSize;
    const int rowsHere = std::min(FPartSize, H - part->FirstRow);
    part->Own = QImage(W, rowsHere, PixelFormat);
    if (part->Own.isNull())
      throw ERvError(QStringLiteral("Недостаточно памяти для изображения %1 x %2").arg(W).arg(H));
    part->Image = &part->Own;
    FParts.push_back(std::move(part));
  }
}

TLgCanvas::~TLgCanvas() { EndPainters(); }

int TLgCanvas::StripOf(int Row) const { return Row / FPartSize; }

QPainter &TLgCanvas::StripPainter(int Index) {
  TPart &part = *FParts[size_t(Index)];
  if (!part.Painter) {
    part.Painter = std::make_unique<QPainter>(part.Image);
    part.Painter->translate(0, -part.FirstRow);
  }
  QPainter &p = *part.Painter;
  if (p.pen() != FPen)
    p.setPen(FPen);
  if (p.brush() != FBrush)
    p.setBrush(FBrush);
  if (p.font() != FFont)
    p.setFont(FFont);
  return p;
}

void TLgCanvas::EndPainters() {
  for (auto &part : FParts)
    part->Painter.reset();
}

const QImage &TLgCanvas::Part(int Index) {
  TPart &part = *FParts.at(size_t(Index));
  part.Painter.reset();
  FBits32 = nullptr; // the caller may share the image: the next write takes the pixels again
  return *part.Image;
}

template <class F> void TLgCanvas::PaintStrips(int Y0, int Y1, const F &Body) {
  RV_GUARD({
    const int first = StripOf(std::max(Y0, 0));
    const int last = StripOf(std::min(Y1, H - 1));
    for (int i = first; i <= last && i < PartCount(); ++i)
      Body(StripPainter(i));
  });
}

void TLgCanvas::Paint(int Y0, int Y1, const std::function<void(QPainter &)> &Body) {
  // The body may leave the painter turned, clipped or smoothing: from now on
  // only the painter itself draws lines.
  FForeignPaint = true;
  PaintStrips(Y0, Y1, Body);
}

quint32 *TLgCanvas::TakeOneStrip32() {
  if (FParts.size() != 1 || BPP != 4)
    return nullptr;
  QImage &image = *FParts.front()->Image;
  FBits32 = reinterpret_cast<quint32 *>(image.bits());
  FStride32 = image.bytesPerLine() / 4;
  return FBits32;
}

void TLgCanvas::JudgePenNow() {
  FJudgedSerial = FPenSerial;
  FStencilPen = TLineStencils::Suits(FPen);
  FPenRgba = FPen.color().rgba();
  // Every canvas and pen state of the program has its own number, so that
  // the stencil set of a thread knows when it is asked for another shape.
  static std::atomic<quint64> pens{0};
  FPenUser = ++pens;
}

bool TLgCanvas::StencilLine(const QPoint &A, const QPoint &B) {
  JudgePen();
  if (!FStencilPen || FForeignPaint)
    return false;
  // Ends off the image may be anywhere an int reaches: their difference is
  // taken only once both are on it.
  if (A.x() < 0 || A.x() >= W || A.y() < 0 || A.y() >= H || B.x() < 0 || B.x() >= W || B.y() < 0 || B.y() >= H)
    return false;
  const int dx = B.x() - A.x(), dy = B.y() - A.y();
  if (std::abs(dx) > TLineStencils::Reach || std::abs(dy) > TLineStencils::Reach)
    return false;
  quint32 *bits = OneStrip32();
  if (!bits)
    return false;
  // A canvas draws on one thread, the one that made it.
  if (!FStencils)
    FStencils = &TLineStencils::Current();
  TLineStencils &stencils = *FStencils;
  stencils.Use(FPen, FPenUser);
  const std::span<const TLineStencils::TOffset> offsets = stencils.Get(dx, dy);
  // A stencil's pixels lie within two pixels of its line's box: a box that
  // far inside the image needs no test per pixel.
  if (std::min(A.x(), B.x()) >= 2 && std::max(A.x(), B.x()) < W - 2 && std::min(A.y(), B.y()) >= 2 &&
      std::max(A.y(), B.y()) < H - 2) {
    quint32 *start = bits + A.y() * FStride32 + A.x();
    for (const TLineStencils::TOffset &o : offsets)
      start[o.Y * FStride32 + o.X] = FPenRgba;
    return true;
  }
  for (const TLineStencils::TOffset &o : offsets) {
    const int x = A.x() + o.X, y = A.y() + o.Y;
    if (x >= 0 && x < W && y >= 0 && y < H)
      bits[y * FStride32 + x] = FPenRgba;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Pixels

QColor TLgCanvas::GetPixel(int X, int Y) const {
  return RV_GUARD({
    const TPart &part = *FParts[size_t(StripOf(std::clamp(Y, 0, H - 1)))];
    const int y = Y - part.FirstRow;
    if (X < 0 || X >= W || y < 0 || y >= part.Image->height())
      return QColor();
    const uchar *px = part.Image->constScanLine(y) + qsizetype(X) * BPP;
    if (BPP == 3)
      return QColor(px[2], px[1], px[0]);
    quint32 v;
    std::memcpy(&v, px, 4);
    return QColor::fromRgba(v);
  });
}

void TLgCanvas::SetPixel(int X, int Y, const QColor &Value) {
  RV_GUARD({
    TPart &part = *FParts[size_t(StripOf(std::clamp(Y, 0, H - 1)))];
    const int y = Y - part.FirstRow;
    if (X < 0 || X >= W || y < 0 || y >= part.Image->height())
      return;
    uchar *px = part.Image->scanLine(y) + qsizetype(X) * BPP;
    if (BPP == 3) {
      px[0] = uchar(Value.blue());
      px[1] = uchar(Value.green());
      px[2] = uchar(Value.red());
    } else {
      const quint32 v = Value.rgba();
      std::memcpy(px, &v, 4);
    }
  });
}

uchar *TLgCanvas::GetScanLine(int Row) {
  if (Row < 0 || Row >= H)
    return nullptr;
  TPart &part = *FParts[size_t(StripOf(Row))];
  return part.Image->scanLine(Row - part.FirstRow);
}

void TLgCanvas::Clear(TColor Color) {
  RV_GUARD({
    // QImage::fill paints some formats with a painter of its own, which
    // cannot start while a strip's painter is open.
    EndPainters();
    for (auto &part : FParts) {
      if (BPP == 4)
        std::memset(part->Image->bits(), Color & 255, size_t(part->Image->sizeInBytes()));
      else
        part->Image->fill(ColorToQColor(Color));
    }
  });
}

// ---------------------------------------------------------------------------
// Shapes and lines

void TLgCanvas::Ellipse(int X1, int Y1, int X2, int Y2) {
  // A box wholly outside the image draws nothing; one that reaches into it
  // is cut to a size the painter can take.
  const qint64 left = std::min<qint64>(X1, X2), right = std::max<qint64>(X1, X2) - 1;
  const qint64 top = std::min<qint64>(Y1, Y2), bottom = std::max<qint64>(Y1, Y2) - 1;
  if (right < 0 || bottom < 0 || left >= W || top >= H)
    return;
  constexpr qint64 Reach = 1 << 24; // far beyond any image side
  const QRect box(QPoint(int(std::max(left, -Reach)), int(std::max(top, -Reach))),
                  QPoint(int(std::min(right, Reach)), int(std::min(bottom, Reach))));
  PaintStrips(box.top(), box.bottom(), [&](QPainter &p) { p.drawEllipse(box.adjusted(0, 0, -1, -1)); });
}

void TLgCanvas::Rectangle(const QRect &R) {
  PaintStrips(R.top(), R.bottom(), [&](QPainter &p) { p.drawRect(R.adjusted(0, 0, -1, -1)); });
}

void TLgCanvas::RoundRect(const QRect &R, int X3, int Y3) {
  PaintStrips(R.top(), R.bottom(),
        [&](QPainter &p) { p.drawRoundedRect(R.adjusted(0, 0, -1, -1), X3 / 2.0, Y3 / 2.0); });
}

void TLgCanvas::FillRect(const QRect &R) {
  PaintStrips(R.top(), R.bottom(), [&](QPainter &p) { p.fillRect(R, FBrush); });
}

void TLgCanvas::StretchDraw(const QRect &R, const QImage &Graphic) {
  PaintStrips(R.top(), R.bottom(), [&](QPainter &p) {
    p.setRenderHint(QPainter::SmoothPixmapTransform, SmoothStretch);
    p.drawImage(R, Graphic);
  });
}

// Rows a shape through Points can reach with the current pen.
static std::pair<int, int> RowsOf(const QPoint *Points, int Count, int PenWidth) {
  const auto [lo, hi] = std::minmax_element(Points, Points + Count, [](const QPoint &a, const QPoint &b) {
    return a.y() < b.y();
  });
  return {ClampToInt(qint64(lo->y()) - PenWidth), ClampToInt(qint64(hi->y()) + PenWidth)};
}

void TLgCanvas::Polyline(const QPoint *Points, int Count) {
  if (Count <= 0 || (Count == 2 && StencilLine(Points[0], Points[1])))
    return;
  const auto [top, bottom] = RowsOf(Points, Count, FPen.width());
  PaintStrips(top, bottom, [&](QPainter &p) { p.drawPolyline(Points, Count); });
}

void TLgCanvas::Polygon(const QPoint *Points, int Count) {
  if (Count <= 0)
    return;
  const auto [top, bottom] = RowsOf(Points, Count, FPen.width());
  PaintStrips(top, bottom, [&](QPainter &p) { p.drawPolygon(Points, Count); });
}

void TLgCanvas::MoveTo(int X, int Y) { FPenPos = QPoint(X, Y); }

void TLgCanvas::LineTo(int X, int Y) {
  const QPoint from = FPenPos, to(X, Y);
  const int w = FPen.width();
  PaintStrips(ClampToInt(qint64(std::min(from.y(), Y)) - w), ClampToInt(qint64(std::max(from.y(), Y)) + w),
        [&](QPainter &p) { p.drawLine(from, to); });
  FPenPos = to;
}

void TLgCanvas::FillCirc(int X, int Y) {
  const int w = FPen.width();
  if (w < 2) {
    if (quint32 *bits = OneStrip32()) {
      JudgePen();
      if (X >= 0 && X < W && Y >= 0 && Y < H)
        bits[qsizetype(Y) * FStride32 + X] = FPenRgba;
      return;
    }
    SetPixel(X, Y, FPen.color());
  }
  else
    Ellipse(ClampToInt(qint64(X) - w / 2), ClampToInt(qint64(Y) - w / 2), ClampToInt(qint64(X) + w / 2),
            ClampToInt(qint64(Y) + w / 2));
}

// ---------------------------------------------------------------------------
// Animated line

void TLgCanvas::AnimatePixel(qint64 X, qint64 Y, quint32 Value) {
  if (X < 0 || X >= W || Y < 0 || Y >= H)
    return;
  TPart &part = *FParts[size_t(StripOf(int(Y)))];
  std::memcpy(part.Image->scanLine(int(Y) - part.FirstRow) + qsizetype(X) * 4, &Value, 4);
}

// A line reaching far outside the image is cut to the image widened by the
// pen, so its steps stay proportional to what is seen; the alpha pattern
// starts where the whole line would have it at the cut, so panning does not
// shift the pattern. Answers false when nothing of the line is in sight.
bool TLgCanvas::ClipAnimated(qint64 &X0, qint64 &Y0, qint64 &X1, qint64 &Y1, float Speed, float &Alpha) const {
  const double margin = FPen.width() + 2;
  const double left = -margin, top = -margin, right = W - 1 + margin, bottom = H - 1 + margin;
  auto inside = [&](qint64 x, qint64 y) { return x >= left && x <= right && y >= top && y <= bottom; };
  if (inside(X0, Y0) && inside(X1, Y1))
    return true;
  // Liang-Barsky on the parameter t of X0 + t (X1 - X0).
  const double dx = double(X1 - X0), dy = double(Y1 - Y0);
  double t0 = 0, t1 = 1;
  auto edge = [&](double p, double q) {
    if (p == 0)
      return q >= 0;
    const double r = q / p;
    if (p < 0)
      t0 = std::max(t0, r);
    else
      t1 = std::min(t1, r);
    return t0 <= t1;
  };
  if (!edge(-dx, double(X0) - left) || !edge(dx, right - double(X0)) || !edge(-dy, double(Y0) - top) ||
      !edge(dy, bottom - double(Y0)))
    return false;
  const double steps = std::max(std::fabs(dx), std::fabs(dy)); // one alpha step per step of the longer axis
  const double skipped = std::floor(t0 * steps);
  const qint64 ox = X0, oy = Y0;
  X0 = ox + qint64(std::llround(t0 * dx));
  Y0 = oy + qint64(std::llround(t0 * dy));
  X1 = ox + qint64(std::llround(t1 * dx));
  Y1 = oy + qint64(std::llround(t1 * dy));
  if (Speed > 0)
    Alpha = float(255 - std::fmod(skipped * double(Speed), 255.0));
  else
    Alpha = float(255 - skipped * double(Speed));
  return true;
}

void TLgCanvas::Animate(int X, int Y, float Speed) {
  if (BPP != 4) {
    LineTo(X, Y);
    return;
  }
  RV_GUARD({
    // 64 bits: the ends may lie anywhere in the int range.
    qint64 x0 = FPenPos.x(), y0 = FPenPos.y();
    qint64 x1 = X, y1 = Y;
    float alpha = 255;
    if (!ClipAnimated(x0, y0, x1, y1, Speed, alpha)) {
      FPenPos = QPoint(X, Y);
      return;
    }
    const quint32 rgb = FPen.color().rgb() & 0x00FFFFFFu;
    const qint64 dx = std::abs(x1 - x0), dy = std::abs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    qint64 err = dx - dy;
    const double ed = dx + dy == 0 ? 1 : std::sqrt(double(dx) * dx + double(dy) * dy);
    const double reach = ed * ((FPen.width() + 1) / 2.0);
    for (;;) {
      const quint32 value = rgb | (quint32(TruncToInt64(alpha) & 255) << 24);
      AnimatePixel(x0, y0, value);
      qint64 e2 = err;
      const qint64 x2start = x0;
      if (2 * e2 >= -dx) {
        qint64 y2 = y0;
        for (e2 += dy; reach > e2 && (y2 != y1 || dx > dy); e2 += dx) {
          AnimatePixel(x0, y2, value);
          y2 += sy;
        }
        if (x0 == x1)
          break;
        e2 = err;
        err -= dy;
        x0 += sx;
      }
      if (2 * e2 <= dy) {
        qint64 x2 = x2start;
        for (e2 = dx - e2; reach > e2 && (x2 != x1 || dx < dy); e2 += dy) {
          AnimatePixel(x2, y0, value);
          x2 += sx;
        }
        if (y0 == y1)
          break;
        err += dx;
        y0 += sy;
      }
      alpha -= Speed;
      if (alpha < 0)
        alpha += 255;
    }
  });
  FPenPos = QPoint(X, Y);
}

// ---------------------------------------------------------------------------
// Text

int TLgCanvas::TextHeight(const QString &Text) const { return TextExtent(Text).height(); }

QSize TLgCanvas::TextExtent(const QString &Text) const {
  const QFontMetrics fm(FFont);
  return QSize(fm.horizontalAdvance(Text), fm.height());
}

void TLgCanvas::DrawTextOnStrip(int Index, const QRect &Cell, const QString &Text, bool Clipped) {
  QPainter &p = StripPainter(Index);
  p.save();
  if (Clipped)
    p.setClipRect(Cell);
  if (FBrush.style() != Qt::NoBrush)
    p.fillRect(Cell, FBrush);
  p.setPen(FontColor);
  p.drawText(Cell.left(), Cell.top() + QFontMetrics(FFont).ascent(), Text);
  p.restore();
}

// The strip that holds Y (clamped), and the next one too when the text's cell
// reaches into it.
void TLgCanvas::DrawTextAtRow(int Y, const QRect &Cell, const QString &Text, bool Clipped) {
  RV_GUARD({
    const int strip = StripOf(std::clamp(Y, 0, H - 1));
    DrawTextOnStrip(strip, Cell, Text, Clipped);
    const int lastRow = FParts[size_t(strip)]->FirstRow + FParts[size_t(strip)]->Image->height() - 1;
    if (qint64(Cell.top()) + TextHeight(Text) > lastRow && strip + 1 < PartCount())
      DrawTextOnStrip(strip + 1, Cell, Text, Clipped);
  });
}

void TLgCanvas::TextOut(int X, int Y, const QString &Text) {
  DrawTextAtRow(Y, QRect(QPoint(X, Y), TextExtent(Text)), Text, false);
}

void TLgCanvas::TextRect(const QRect &R, const QString &Text) { DrawTextAtRow(R.top(), R, Text, true); }

void TLgCanvas::TextOut32(int X, int Y, const QString &Text, double Angle) {
  const QSize size = TextExtent(Text);
  const double w2 = size.width() / 2.0, h2 = size.height() / 2.0;
  const double s = std::sin(Angle), c = std::cos(Angle);
  const qint64 reach = TruncToInt32(std::fabs(w2 * s)) + TruncToInt32(std::fabs(h2 * c));
  // The turned text's reference point: the top-left corner of the unturned
  // text, about which it turns.
  const qint64 rx = qint64(X) - TruncToInt32(w2 * c) - TruncToInt32(h2 * s);
  const qint64 ry = qint64(Y) + TruncToInt32(w2 * s) - TruncToInt32(h2 * c);
  // Fonts turn in tenths of a degree.
  const double degrees = RoundToInt32(Angle * 1800 / Pi) / 10.0;
  const int ascent = QFontMetrics(FFont).ascent();
  PaintStrips(ClampToInt(Y - reach), ClampToInt(Y + reach), [&](QPainter &p) {
    p.save();
    p.translate(double(rx), double(ry));
    p.rotate(-degrees);
    if (FBrush.style() != Qt::NoBrush)
      p.fillRect(QRect(QPoint(0, 0), size), FBrush);
    p.setPen(FontColor);
    p.drawText(0, ascent, Text);
    p.restore();
  });
}

// ---------------------------------------------------------------------------
// Whole image

void TLgCanvas::SaveToBMP(QIODevice &Stream) {
  RV_GUARD({
    uchar header[54] = {};
    uchar *at = header;
    Put<quint16>(at, 0x4D42); // "BM"
    Put<quint32>(at, 0);      // file size: left open
    Put<quint32>(at, 0);
    Put<quint32>(at, 54); // pixels offset
    Put<quint32>(at, 40); // info header size
    Put<qint32>(at, W);
    Put<qint32>(at, H); // positive: bottom row first
    Put<quint16>(at, 1);
    Put<quint16>(at, quint16(BPP * 8));
    WriteAll(Stream, header, sizeof header);
    const qint64 rowBytes = qint64(W) * BPP;
    const qint64 pad = (4 - rowBytes % 4) % 4;
    const char zeros[4] = {};
    for (int row = H - 1; row >= 0; --row) {
      const TPart &part = *FParts[size_t(StripOf(row))];
      WriteAll(Stream, part.Image->constScanLine(row - part.FirstRow), rowBytes);
      if (pad)
        WriteAll(Stream, zeros, pad);
    }
  });
}

void TLgCanvas::SetSize(int NewW, int NewH) {
  if (PartCount() != 1)
    throw ERvError(QStringLiteral("Изменение размера недоступно для больших изображений"));
  if (NewW <= 0 || NewH <= 0)
    throw ERvError(UnsupportedParams());
  TPart &part = *FParts.front();
  part.Painter.reset();
  FBits32 = nullptr;
  *part.Image = part.Image->copy(0, 0, NewW, NewH);
  W = NewW;
  H = NewH;
  FPartSize = NewH;
}

void TLgCanvas::CopyRect(const QRect &Dest, const QImage &Source, const QRect &SourceRect) {
  const bool mirrored = Dest.height() < 0;
  const QRect target = mirrored ? QRect(Dest.left(), Dest.top() + Dest.height(), Dest.width(), -Dest.height()) : Dest;
  const QImage piece = mirrored ? Source.copy(SourceRect).mirrored(false, true) : QImage();
  PaintStrips(target.top(), target.bottom(), [&](QPainter &p) {
    p.save();
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.setRenderHint(QPainter::SmoothPixmapTransform, SmoothStretch);
    if (mirrored)
      p.drawImage(target, piece);
    else
      p.drawImage(target, Source, SourceRect);
    p.restore();
  });
}

// ---------------------------------------------------------------------------
// View transform

void TLgCanvas::SetAngle(double Value) {
  Angle = Value;
  CosA = std::cos(Value);
  SinA = std::sin(Value);
}

int TLgCanvas::SlowRound(double V) { return RoundToInt32(V); }
