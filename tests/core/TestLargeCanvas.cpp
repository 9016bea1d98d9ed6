#include "core/LargeCanvas.h"

#include "core/Errors.h"
#include "FailureText.h"
#include "TestData.h"

#include <QBuffer>
#include <QFile>
#include <QPainter>

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

const QColor Red(255, 0, 0);

// Keeps the bytes of a range of image rows of a BMP being written, so that
// an image of a gigabyte can be saved without holding the file.
class TRowSink : public QIODevice {
public:
  TRowSink(qint64 Stride, int Height, int FirstRow, int LastRow)
      : FStride(Stride), FHeight(Height), FFirst(FirstRow), FLast(LastRow) {
    open(QIODevice::WriteOnly);
  }
  qint64 Written = 0;
  // The row's bytes as written (padding included).
  QByteArray Row(int R) const { return FKept.mid((FLast - R) * FStride, FStride); }

protected:
  qint64 readData(char *, qint64) override { return -1; }
  qint64 writeData(const char *Data, qint64 Len) override {
    // File offset of image row r: 54 + (Height - 1 - r) * Stride.
    const qint64 from = 54 + (FHeight - 1 - FLast) * FStride, to = 54 + (FHeight - FFirst) * FStride;
    const qint64 a = std::max(Written, from), b = std::min(Written + Len, to);
    if (a < b)
      FKept.append(Data + (a - Written), b - a);
    Written += Len;
    return Len;
  }

private:
  qint64 FStride;
  int FHeight, FFirst, FLast;
  QByteArray FKept;
};

// The same scene of a rectangle, a polygon, a polyline and a text, drawn with
// its top at row Top. The polygon and the polyline go down and come back up;
// their edges are upright or level, because the rasterizer may place a
// slanted edge one pixel apart at rows near 250,000 from where it places it
// near row 0, whatever the strips do.
void DrawScene(TLgCanvas &c, int Top) {
  c.SetPen(QPen(Red, 1, Qt::SolidLine, Qt::FlatCap));
  c.SetBrush(QBrush(Qt::blue));
  c.Rectangle(QRect(100, Top + 10, 50, 21));
  c.SetBrush(QBrush(Qt::green));
  const QPoint u[] = {{300, Top + 5},  {380, Top + 5},  {380, Top + 40}, {360, Top + 40},
                      {360, Top + 15}, {320, Top + 15}, {320, Top + 40}, {300, Top + 40}};
  c.Polygon(u, 8);
  const QPoint zig[] = {{500, Top}, {500, Top + 30}, {520, Top + 30}, {520, Top}, {540, Top}, {540, Top + 30}};
  c.Polyline(zig, 6);
  c.SetBrush(QBrush(Qt::NoBrush));
  c.FontColor = Qt::black;
  c.Font().setPixelSize(14);
  c.TextOut(700, Top + 15, QStringLiteral("ЖШ WM"));
}

qint64 Stride(int width, int bpp) { return (qint64(width) * bpp + 3) / 4 * 4; }

// Rows of an ARGB image that hold at least one opaque pixel, and their ink.
struct TInk {
  QRect Box;
  double CentreX = 0, CentreY = 0;
};
TInk InkOf(TLgCanvas &c) {
  TInk ink;
  double n = 0;
  for (int y = 0; y < c.Height(); ++y)
    for (int x = 0; x < c.Width(); ++x)
      if (c.GetPixel(x, y).alpha() > 0) {
        ink.Box |= QRect(x, y, 1, 1);
        ink.CentreX += x;
        ink.CentreY += y;
        ++n;
      }
  if (n > 0) {
    ink.CentreX /= n;
    ink.CentreY /= n;
  }
  return ink;
}

} // namespace

TEST(LgCanvas, StripLayout) {
  EXPECT_EQ(TLgCanvas::StripRows(1000, 4), 250000);
  EXPECT_EQ(TLgCanvas::StripRows(3, 3), 111111111);
  struct Case {
    int height, parts, partSize;
  } cases[] = {{250000, 1, 250000}, {250001, 2, 250000}, {500000, 2, 250000}, {7, 1, 7}};
  for (const Case &c : cases) {
    TLgCanvas canvas(1000, c.height, QImage::Format_ARGB32);
    EXPECT_EQ(canvas.PartCount(), c.parts) << c.height;
    EXPECT_EQ(canvas.PartSize(), c.partSize) << c.height;
    EXPECT_EQ(canvas.Part(c.parts - 1).height(), c.height - (c.parts - 1) * c.partSize) << c.height;
    EXPECT_EQ(canvas.GetScanLine(-1), nullptr);
    EXPECT_EQ(canvas.GetScanLine(c.height), nullptr);
    EXPECT_NE(canvas.GetScanLine(c.height - 1), nullptr);
  }

  for (auto [w, h, format] : {std::tuple{10, 10, QImage::Format_Indexed8}, std::tuple{10, 10, QImage::Format_RGB16},
                              std::tuple{0, 10, QImage::Format_ARGB32}, std::tuple{10, 0, QImage::Format_BGR888}}) {
    EXPECT_EQ(FailureOf([w = w, h = h, format = format] { TLgCanvas bad(w, h, format); }), QStringLiteral("Unsupported params"))
        << w << "x" << h << " format " << int(format);
  }
  QImage indexed(4, 4, QImage::Format_Indexed8);
  EXPECT_THROW(TLgCanvas{indexed}, ERvError);
}

// A scene drawn across the border of two strips matches the same scene drawn
// on a canvas of one strip, in the saved BMP.
TEST(LgCanvas, DrawingAcrossTheStripBorderIsWhole) {
  constexpr int H = 250001, Top = 249980, Rows = H - Top;
  TLgCanvas big(1000, H, QImage::Format_ARGB32);
  ASSERT_EQ(big.PartCount(), 2);
  big.Paint(Top, H - 1, [](QPainter &p) {
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(QRect(0, Top, 1000, Rows), Qt::transparent);
  });
  DrawScene(big, Top);
  EXPECT_EQ(big.GetPixel(120, 249999), QColor(Qt::blue));
  EXPECT_EQ(big.GetPixel(120, 250000), QColor(Qt::blue));
  EXPECT_EQ(big.GetPixel(100, 250000), Red); // the rectangle's left side
  EXPECT_FALSE(big.GetPixel(120, 250001).isValid());

  TLgCanvas small(1000, Rows, QImage::Format_ARGB32);
  small.Clear(0);
  DrawScene(small, 0);

  const qint64 stride = Stride(1000, 4);
  TRowSink sink(stride, H, Top, H - 1);
  big.SaveToBMP(sink);
  EXPECT_EQ(sink.Written, 54 + stride * H);
  QBuffer reference;
  reference.open(QIODevice::WriteOnly);
  small.SaveToBMP(reference);
  int inkRows = 0;
  for (int r = 0; r < Rows; ++r) {
    const QByteArray expected = reference.data().mid(54 + (Rows - 1 - r) * stride, stride);
    ASSERT_EQ(sink.Row(Top + r), expected) << "row " << Top + r;
    inkRows += expected.count(char(0xFF)) > 0;
  }
  EXPECT_EQ(inkRows, Rows);
  // The text's top lies 5 rows above the strip border; its ink shows below
  // it: row 250000 holds opaque black text pixels.
  const QByteArray last = sink.Row(H - 1);
  bool textBelow = false;
  for (int x = 700; x < 800; ++x)
    textBelow |= last.mid(x * 4, 4) == QByteArray("\0\0\0\xFF", 4);
  EXPECT_TRUE(textBelow);
}

TEST(LgCanvas, ClearAndBmpOf24Bits) {
  TLgCanvas c(5, 3, QImage::Format_BGR888);
  c.Clear(0x0000FF); // red as a colour value
  EXPECT_EQ(c.GetPixel(0, 0), Red);
  EXPECT_EQ(c.GetPixel(4, 2), Red);
  c.SetPixel(0, 0, QColor(0, 255, 0));
  c.SetPixel(5, 0, QColor(0, 255, 0)); // outside: nothing
  EXPECT_FALSE(c.GetPixel(-1, 0).isValid());

  QBuffer buf;
  buf.open(QIODevice::WriteOnly);
  c.SaveToBMP(buf);
  const QByteArray bmp = buf.data();
  ASSERT_EQ(bmp.size(), 54 + 16 * 3);
  auto u32 = [&](int at) { quint32 v; std::memcpy(&v, bmp.constData() + at, 4); return v; };
  EXPECT_EQ(bmp.left(2), QByteArray("BM"));
  EXPECT_EQ(u32(2), 0u);
  EXPECT_EQ(u32(10), 54u);
  EXPECT_EQ(u32(14), 40u);
  EXPECT_EQ(u32(18), 5u);
  EXPECT_EQ(u32(22), 3u);
  EXPECT_EQ(u32(26), 1u | (24u << 16));
  for (int off = 30; off < 54; off += 4)
    EXPECT_EQ(u32(off), 0u);
  // Bottom row first: image row 0 (with the green pixel) is the last in the file.
  const QByteArray row0 = bmp.mid(54 + 2 * 16, 16);
  EXPECT_EQ(row0.left(3), QByteArray("\x00\xFF\x00", 3));
  EXPECT_EQ(row0.mid(3, 3), QByteArray("\x00\x00\xFF", 3));
  EXPECT_EQ(row0.at(15), '\0');
  EXPECT_EQ(bmp.at(54 + 15), '\0');

  TLgCanvas argb(3, 2, QImage::Format_ARGB32);
  argb.Clear(-1);
  for (int r = 0; r < 2; ++r)
    for (int b = 0; b < 12; ++b)
      EXPECT_EQ(argb.GetScanLine(r)[b], 0xFF);
}

TEST(LgCanvas, FillCircAnimateAndTurnedText) {
  TLgCanvas c(40, 40, QImage::Format_ARGB32);
  c.Clear(0);
  c.SetPen(QPen(Red, 1));
  c.FillCirc(10, 10);
  EXPECT_EQ(InkOf(c).Box, QRect(10, 10, 1, 1)); // exactly one pixel

  c.Clear(0);
  c.SetPen(QPen(Red, 6));
  c.SetBrush(QBrush(Red));
  c.FillCirc(20, 20);
  // The circle of the box 17 .. 23 with a 6-pixel outline around it.
  const TInk dot = InkOf(c);
  EXPECT_EQ(c.GetPixel(20, 20), Red);
  EXPECT_NEAR(dot.CentreX, 19.5, 1);
  EXPECT_NEAR(dot.CentreY, 19.5, 1);
  EXPECT_GE(dot.Box.left(), 17 - 3);
  EXPECT_LE(dot.Box.right(), 23 + 3);

  // Alpha along a horizontal line of one-pixel width.
  struct Case {
    float speed;
    std::vector<int> alphas;
  } cases[] = {{0, {255, 255, 255, 255}},
               {51, {255, 204, 153, 102, 51, 0, 204, 153}},
               {-1, {255, 0, 1, 2, 3}}};
  for (const Case &k : cases) {
    c.Clear(0);
    c.SetPen(QPen(QColor(10, 20, 30), 1));
    c.MoveTo(0, 5);
    c.Animate(30, 5, k.speed);
    EXPECT_EQ(c.PenPos(), QPoint(30, 5));
    for (size_t x = 0; x < k.alphas.size(); ++x) {
      const quint32 px = reinterpret_cast<const quint32 *>(c.GetScanLine(5))[x];
      EXPECT_EQ(int(px >> 24), k.alphas[x]) << "speed " << k.speed << " x " << x;
      EXPECT_EQ(px & 0xFFFFFF, 0x0A141Eu); // blue, green, red in memory
    }
    EXPECT_EQ(c.GetPixel(0, 4).alpha(), 0);
  }

  // Turned text stays centred on its point; turned a quarter, it reads upwards.
  TLgCanvas t(200, 200, QImage::Format_ARGB32);
  t.SetBrush(QBrush(Qt::NoBrush));
  t.Font().setPixelSize(20);
  const QString text = QStringLiteral("WWW......");
  t.Clear(0);
  t.TextOut32(100, 100, text, 0);
  const TInk flat = InkOf(t);
  EXPECT_NEAR(flat.Box.center().x(), 100, 3);
  EXPECT_NEAR(flat.Box.center().y(), 100, 5);
  EXPECT_GT(flat.Box.width(), flat.Box.height());
  EXPECT_LT(flat.CentreX, 100); // the heavy start is on the left
  t.Clear(0);
  t.TextOut32(100, 100, text, M_PI / 2);
  const TInk up = InkOf(t);
  EXPECT_NEAR(up.Box.center().y(), 100, 3);
  EXPECT_NEAR(up.Box.center().x(), 100, 5);
  EXPECT_GT(up.Box.height(), up.Box.width());
  EXPECT_GT(up.CentreY, 100); // the start is at the bottom
  t.Part(0).save(TestOutDir() + QStringLiteral("/canvas_text_up.png"));
}

// Map points far outside the view come as pixels at the ends of the int
// range; shapes reaching into the image from there still draw their visible
// part, and those wholly outside draw nothing.
TEST(LgCanvas, FarAwayEnds) {
  constexpr int Far = std::numeric_limits<int>::min();
  TLgCanvas c(20, 20, QImage::Format_ARGB32);
  c.SetPen(QPen(Red, 1));
  c.SetBrush(QBrush(Red));

  c.Clear(0);
  c.MoveTo(10, Far);
  c.LineTo(10, 30);
  EXPECT_EQ(c.GetPixel(10, 5), Red);

  c.Clear(0);
  const QPoint down[] = {{5, Far}, {5, 30}};
  c.Polyline(down, 2);
  EXPECT_EQ(c.GetPixel(5, 15), Red);

  // An animated line from far away is cut to the image, and its alpha
  // pattern keeps the phase the whole line has there: rows 0..19 look as
  // rows 1000..1019 of the same line drawn whole on a tall image.
  TLgCanvas tall(20, 1100, QImage::Format_ARGB32);
  tall.Clear(0);
  tall.SetPen(QPen(QColor(10, 20, 30), 1));
  tall.MoveTo(10, 0);
  tall.Animate(10, 1030, 7);
  c.Clear(0);
  c.SetPen(QPen(QColor(10, 20, 30), 1));
  c.MoveTo(10, -1000);
  c.Animate(10, 30, 7);
  for (int y = 0; y < 20; ++y)
    EXPECT_EQ(c.GetPixel(10, y).alpha(), tall.GetPixel(10, 1000 + y).alpha()) << "row " << y;
  c.Clear(0);
  c.MoveTo(10, Far);
  c.Animate(10, 30, 7);
  EXPECT_EQ(c.PenPos(), QPoint(10, 30));
  EXPECT_GT(c.GetPixel(10, 19).alpha(), 0);
  c.Clear(0);
  c.MoveTo(Far, Far); // wholly outside: nothing
  c.Animate(Far + 100, Far, 7);
  EXPECT_TRUE(InkOf(c).Box.isNull());

  c.Clear(0);
  c.SetPen(QPen(Red, 4));
  c.FillCirc(Far, Far);
  c.Ellipse(Far, Far, Far + 8, Far + 8);
  c.TextOut32(Far, Far, QStringLiteral("W"), 1);
  EXPECT_TRUE(InkOf(c).Box.isNull());
}

TEST(LgCanvas, SizeCopyAndCallersBitmap) {
  TLgCanvas two(1000, 250001, QImage::Format_ARGB32);
  EXPECT_EQ(FailureOf([&] { two.SetSize(10, 10); }),
            QStringLiteral("Изменение размера недоступно для больших изображений"));
  EXPECT_EQ(two.Height(), 250001);

  QImage mine(4, 4, QImage::Format_ARGB32);
  mine.fill(Qt::transparent);
  {
    TLgCanvas over(mine);
    over.SetBrush(QBrush(Red));
    over.FillRect(QRect(1, 1, 2, 2));
    over.SetSize(6, 5);
    EXPECT_EQ(over.Width(), 6);
    EXPECT_EQ(over.PartSize(), 5);

    QImage src(1, 2, QImage::Format_ARGB32);
    src.setPixel(0, 0, qRgb(255, 0, 0));
    src.setPixel(0, 1, qRgb(0, 0, 255));
    over.CopyRect(QRect(5, 0, 1, 2), src, src.rect());
    over.CopyRect(QRect(4, 2, 1, -2), src, src.rect()); // mirrored rows
    EXPECT_EQ(over.GetPixel(5, 0), Red);
    EXPECT_EQ(over.GetPixel(4, 0), QColor(Qt::blue));
    EXPECT_EQ(over.GetPixel(4, 1), Red);
  }
  EXPECT_EQ(mine.size(), QSize(6, 5)); // drawn on in place, still the caller's
  EXPECT_EQ(mine.pixel(1, 1), qRgb(255, 0, 0));
  EXPECT_EQ(mine.pixel(3, 1), 0u);
}

TEST(LgCanvas, ViewTransform) {
  TLgCanvas c(100, 80, QImage::Format_ARGB32);
  c.Scale = 2;
  struct Case {
    bool invert;
    double angle, x, y;
    QPoint expected;
  } cases[] = {
      {false, 0, 500, 300, {50, 40}},       // the view point shows at the centre
      {true, 0, 500, 300, {50, 39}},        // rows counted from the bottom
      {true, 0, 510, 305, {70, 29}},        // 10 units east, 5 north: 20 px right, 10 px up
      {false, M_PI / 2, 510, 300, {50, 60}}, // turned a quarter
      {false, 0, 500.25, 300.25, {50, 40}}, // 50.5 and 40.5 round to the even neighbour
      {false, 0, 500.75, 300.75, {52, 42}},
      // Far off the view: rows beyond the int range give its smallest value,
      // counted from the bottom or not.
      {true, 0, 500, 300 - 5e8, {50, 1000000039}},
      {true, 0, 500, 300 + 1e10, {50, INT_MIN}},
      {true, 0, 500, 300 - 1.2e9, {50, INT_MIN}},
      {false, 0, 500, 300 + 1.2e9, {50, INT_MIN}},
  };
  for (const Case &k : cases) {
    c.InvertY = k.invert;
    c.SetAngle(k.angle);
    EXPECT_EQ(c.MapToPixel(k.x, k.y, 500, 300), k.expected) << k.x << "," << k.y << " angle " << k.angle;
  }
  c.SetAngle(0);
  c.MultX = 3;
  EXPECT_EQ(c.MapToPixel(501, 300, 500, 300), QPoint(56, 40));
}

// Short one-pixel lines are set from stencils the painter drew once (see
// LineStencils.h); they must be the painter's own pixels for every run of
// the stencils' reach, anywhere in the image, for the pen shapes the map
// draws with. Each line is compared, in the box around it, with the same
// line drawn by a painter straight onto an image.
TEST(LgCanvas, OnePixelLinesAreThePaintersOwn) {
  constexpr int Side = 300;
  QImage ownImage(Side, Side, QImage::Format_ARGB32);
  QImage painted(Side, Side, QImage::Format_ARGB32);
  const QPen pens[] = {QPen(QColor(10, 120, 250), 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin),
                       QPen(QColor(200, 30, 40), 0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin)};
  // Starts in the middle and on each edge of the image.
  const QPoint starts[] = {{150, 150}, {0, 37}, {Side - 1, 211}, {93, 0}, {171, Side - 1}, {0, 0}};
  const int reach = 64;
  int compared = 0, differing = 0;
  for (const QPen &pen : pens) {
    ownImage.fill(0);
    painted.fill(0);
    TLgCanvas own(ownImage);
    own.SetPen(pen);
    for (const QPoint &a : starts)
      for (int dy = -reach; dy <= reach; ++dy)
        for (int dx = -reach; dx <= reach; ++dx) {
          const QPoint line[2] = {a, a + QPoint(dx, dy)};
          const QRect box = QRect(line[0], line[1]).normalized().adjusted(-2, -2, 2, 2) & ownImage.rect();
          own.Polyline(line, 2);
          {
            QPainter p(&painted);
            p.setPen(pen);
            p.drawPolyline(line, 2);
          }
          for (int y = box.top(); y <= box.bottom(); ++y) {
            auto *o = reinterpret_cast<QRgb *>(own.GetScanLine(y));
            auto *q = reinterpret_cast<QRgb *>(painted.scanLine(y));
            for (int x = box.left(); x <= box.right(); ++x) {
              ++compared;
              if (o[x] != q[x] && ++differing <= 5)
                ADD_FAILURE() << "line " << a.x() << "," << a.y() << " +" << dx << "," << dy << ": pixel " << x
                              << "," << y << " " << std::hex << o[x] << " instead of " << q[x];
              o[x] = q[x] = 0;
            }
          }
        }
  }
  EXPECT_EQ(differing, 0);
  EXPECT_GT(compared, 1000000);
}

// A caller's Paint body may leave its painter turned or smoothing: the lines
// after it come from the painter, as the body's state says.
TEST(LgCanvas, LinesAfterACallersPaintFollowThePainter) {
  QImage ownImage(100, 100, QImage::Format_ARGB32), painted(100, 100, QImage::Format_ARGB32);
  ownImage.fill(0);
  painted.fill(0);
  TLgCanvas own(ownImage);
  own.SetPen(QPen(Qt::black, 1));
  own.Paint(0, 99, [](QPainter &p) { p.setRenderHint(QPainter::Antialiasing); });
  const QPoint line[2] = {{10, 10}, {40, 23}};
  own.Polyline(line, 2);
  {
    QPainter p(&painted);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1));
    p.drawPolyline(line, 2);
  }
  own.Part(0);
  EXPECT_EQ(ownImage, painted);
}
