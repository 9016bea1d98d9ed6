#pragma once
// TLgCanvas: the drawing surface every map layer paints on.
//
// The image may be larger than one bitmap can hold: its rows are kept in
// horizontal strips of the full width (no strip above 10^9 bytes), each a
// QImage (24-bit Format_BGR888 or 32-bit Format_ARGB32), and every drawing
// call goes to each strip it touches through a QPainter moved up by the
// strip's first row. Drawing is in pixel coordinates, not anti-aliased.
//
// Alpha on 32-bit images is Qt's own: 0 transparent, 255 opaque. Painted
// pixels are opaque; an untouched layer image (Clear(0)) is transparent.
//
// Rectangles are QRect (x, y, width, height) and cover exactly their pixels;
// a line leaves out its end pixel (the default pen has flat caps).
//
// The canvas also carries the view transform the layers use to turn map
// coordinates into pixels (MapToPixel).

#include "core/Colors.h"

#include <QBrush>
#include <QFont>
#include <QImage>
#include <QPen>
#include <QPoint>

#include <functional>
#include <limits>
#include <memory>
#include <vector>

class QIODevice;
class QPainter;
class QString;
class TLineStencils;

class TLgCanvas {
public:
  // An image of Width x Height pixels in strips; only Format_BGR888 and
  // Format_ARGB32 with both sides above 0 are accepted ("Unsupported params").
  // The pixels start undefined (Clear sets them).
  TLgCanvas(int Width, int Height, QImage::Format PixelFormat);
  // One strip over the caller's image, drawn on in place. The caller keeps it
  // alive for the canvas's life and owns it.
  explicit TLgCanvas(QImage &Bitmap);
  ~TLgCanvas();
  TLgCanvas(const TLgCanvas &) = delete;
  TLgCanvas &operator=(const TLgCanvas &) = delete;

  int Width() const { return W; }
  int Height() const { return H; }
  // Bytes (not bits) per pixel: 3 or 4.
  int BytesPerPixel() const { return BPP; }
  int PartSize() const { return FPartSize; }
  int PartCount() const { return int(FParts.size()); }
  // Rows per strip for an image of this width and pixel size.
  static int StripRows(int Width, int BytesPerPixel);
  // The strip image, finished for reading or copying (its painter is closed).
  const QImage &Part(int Index);

  // Pen, brush and font (with its colour) of every strip: the strips take
  // them over at their next drawing call. PenSerial and BrushSerial change
  // whenever the pen or the brush may have changed (any non-const access).
  QPen &Pen() {
    ++FPenSerial;
    return FPen;
  }
  QBrush &Brush() {
    ++FBrushSerial;
    return FBrush;
  }
  QFont &Font() { return FFont; }
  QColor FontColor = Qt::black;
  void SetPen(const QPen &Value) {
    FPen = Value;
    ++FPenSerial;
  }
  void SetBrush(const QBrush &Value) {
    FBrush = Value;
    ++FBrushSerial;
  }
  void SetFont(const QFont &Value) { FFont = Value; }
  quint64 PenSerial() const { return FPenSerial; }
  quint64 BrushSerial() const { return FBrushSerial; }
  // Smooth (filtered) stretching for StretchDraw and CopyRect.
  bool SmoothStretch = false;

  // Pixels. Outside the image GetPixel answers an invalid colour and
  // SetPixel changes nothing.
  QColor GetPixel(int X, int Y) const;
  void SetPixel(int X, int Y, const QColor &Value);

  void Ellipse(int X1, int Y1, int X2, int Y2);
  void Rectangle(const QRect &R);
  void RoundRect(const QRect &R, int X3, int Y3);
  void FillRect(const QRect &R);
  void StretchDraw(const QRect &R, const QImage &Graphic);
  void Polyline(const QPoint *Points, int Count);
  void Polygon(const QPoint *Points, int Count);
  void MoveTo(int X, int Y);
  void LineTo(int X, int Y);
  QPoint PenPos() const { return FPenPos; }
  // Text with its top-left corner at (X, Y); with a brush set, the text's cell
  // is filled with the brush first.
  void TextOut(int X, int Y, const QString &Text);
  // Text from the top-left corner of R, clipped to R, no wrapping.
  void TextRect(const QRect &R, const QString &Text);
  int TextHeight(const QString &Text) const;
  QSize TextExtent(const QString &Text) const;
  // Text turned Angle radians counter-clockwise, centred on (X, Y).
  void TextOut32(int X, int Y, const QString &Text, double Angle);
  // A line from the pen position to (X, Y) whose alpha falls by Speed at each
  // step (a moving-flow pattern); 24-bit images get a plain line.
  void Animate(int X, int Y, float Speed);
  // A dot in the pen's colour: one pixel for pens below 2 pixels, else a
  // circle of the pen's width filled with the brush.
  void FillCirc(int X, int Y);
  // 32-bit: every byte of the image becomes the low byte of Color (Clear(0)
  // is transparent black, Clear(-1) opaque white); 24-bit: every pixel
  // takes the colour value Color.
  void Clear(TColor Color);
  // The whole image as one BMP file (bottom row first, rows padded to 4 bytes).
  void SaveToBMP(QIODevice &Stream);
  // Resizes a one-strip canvas; several strips: "Изменение размера недоступно
  // для больших изображений".
  void SetSize(int NewW, int NewH);
  // Stretches Source's rectangle into Dest (copying alpha as it is); a Dest
  // of negative height mirrors the rows.
  void CopyRect(const QRect &Dest, const QImage &Source, const QRect &SourceRect);
  // The memory of image row Row, null outside the image.
  uchar *GetScanLine(int Row);

  // Runs Body on a painter for every strip that rows Y0 .. Y1 touch, with the
  // strip's pen, brush and font set and its origin moved, so that Body draws
  // in image coordinates. Layers use it for shapes of their own.
  void Paint(int Y0, int Y1, const std::function<void(QPainter &)> &Body);

  // View transform, set by the creator before the layers draw.
  double Scale = 1;  // pixels per map unit
  double MultX = 1;  // extra factor on the map's X axis
  double MultY = 1;  // extra factor on the map's Y axis
  double Angle = 0;  // map rotation, radians; set through SetAngle
  double CosA = 1;
  double SinA = 0;
  bool InvertY = false; // pixel rows grow downwards while map Y grows upwards
  int Projection = 0;   // projection code of the map
  void SetAngle(double Value);
  // The pixel that shows map point (X, Y) when (ViewX, ViewY) is shown at the
  // image centre; rounding to the nearest pixel, halves to even.
  Q_ALWAYS_INLINE QPoint MapToPixel(double X, double Y, double ViewX, double ViewY) const {
    double dx = (X - ViewX) * Scale * MultX;
    double dy = (Y - ViewY) * Scale * MultY;
    if (Angle != 0) {
      const double rx = dx * CosA - dy * SinA;
      dy = dx * SinA + dy * CosA;
      dx = rx;
    }
    const int column = PixelRound(dx + W / 2.0);
    const int row = PixelRound(dy + H / 2.0);
    return QPoint(column, InvertY ? FlippedRow(row) : row);
  }

private:
  struct TPart;

  // RoundToInt32 (nearest, halves to even; out of range gives the int's
  // smallest value) without a library call for values well inside the range.
  static int PixelRound(double V) {
    if (!(V > -1e9 && V < 1e9))
      return SlowRound(V);
    // Adding and taking away 1.5 * 2^52 leaves V rounded in the
    // round-to-nearest-even mode the program keeps.
    constexpr double Shift = 6755399441055744.0;
    return int((V + Shift) - Shift);
  }
  static int SlowRound(double V);
  // Row H - 1 - Row, whole already: in 64 bits, so that a row near the ends
  // of the int range gives the int's smallest value as rounding it would.
  int FlippedRow(int Row) const {
    const qint64 v = qint64(H) - 1 - Row;
    return v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max()
               ? int(v)
               : std::numeric_limits<int>::min();
  }

  int FPartSize = 0;
  int W = 0;
  int H = 0;
  int BPP = 0;
  bool FPreserv = false;
  std::vector<std::unique_ptr<TPart>> FParts;
  QPen FPen;
  QBrush FBrush;
  QFont FFont;
  QPoint FPenPos;

  void Init(int Width, int Height, QImage::Format PixelFormat, QImage *First);
  QPainter &StripPainter(int Index);
  void EndPainters();
  int StripOf(int Row) const;
  void DrawTextOnStrip(int Index, const QRect &Cell, const QString &Text, bool Clipped);
  void DrawTextAtRow(int Y, const QRect &Cell, const QString &Text, bool Clipped);
  void AnimatePixel(qint64 X, qint64 Y, quint32 Value);
  // The strips' painting for the primitives of this class.
  template <class F> void PaintStrips(int Y0, int Y1, const F &Body);
  // A one-pixel line between A and B set from a stencil (LineStencils.h);
  // false when the line needs the painter (a wide or translucent pen, an end
  // outside the image, a long run, several strips, a painter whose state a
  // caller's Paint body may have changed).
  bool StencilLine(const QPoint &A, const QPoint &B);
  // The one strip's pixels when the canvas is one 32-bit strip, else null;
  // Stride32 is then its row length in pixels. Taken again after Part.
  quint32 *OneStrip32() { return FBits32 ? FBits32 : TakeOneStrip32(); }
  quint32 *TakeOneStrip32();
  quint32 *FBits32 = nullptr;
  qsizetype FStride32 = 0;
  // What the primitives that set pixels themselves need of the pen, judged
  // again whenever the pen serial moved.
  void JudgePen() {
    if (FJudgedSerial != FPenSerial)
      JudgePenNow();
  }
  void JudgePenNow();
  quint64 FPenSerial = 0;
  quint64 FBrushSerial = 0;
  quint64 FJudgedSerial = ~quint64(0);
  bool FStencilPen = false; // lines of the pen come from stencils
  quint32 FPenRgba = 0;
  quint64 FPenUser = 0; // the pen state's number for the stencil set (TLineStencils::Use)
  bool FForeignPaint = false; // a caller's Paint body has used a strip painter
  TLineStencils *FStencils = nullptr; // the drawing thread's stencil set, once asked for
  bool ClipAnimated(qint64 &X0, qint64 &Y0, qint64 &X1, qint64 &Y1, float Speed, float &Alpha) const;
};
