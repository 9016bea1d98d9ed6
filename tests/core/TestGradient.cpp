/*
 * Checks the colour type TBGR24 and TGradient, a table of values and colours that rise strictly by
 * value. A lookup takes the magnitude if asked, cuts the value to the discrete step and then
 * blends between neighbouring stops; the bars show the same blend along a rectangle. The
 * hexadecimal text must carry the step, the option and all stops through export and import, and
 * damaged text must leave a defined state.
 */
#include "core/Gradient.h"

#include "core/LargeCanvas.h"

#include <QImage>
#include <QPainter>
#include <QRect>

#include <gtest/gtest.h>

namespace {

const TBGR24 Black = TBGR24::Create(0x000000);
const TBGR24 White = TBGR24::Create(0xFFFFFF);
const TBGR24 Red = TBGR24::Create(0x0000FF);
const TBGR24 Blue = TBGR24::Create(0xFF0000);

TBGR24 Gray(int v) { return TBGR24{quint8(v), quint8(v), quint8(v)}; }

// Stops (0, black) and (10, white).
TGradient BlackToWhite() {
  // Each unit of value adds 25.5 to every channel: 4 gives 102, and 5 gives 127.5, cut to 127.
  TGradient g;
  g.Add(0, Black);
  g.Add(10, White);
  return g;
}

} // namespace

TEST(Colours, Bgr24) {
  const TBGR24 c = TBGR24::Create(0x00332211); // red 0x11, green 0x22, blue 0x33
  // The member R takes the top byte, which is blue in this number, and B takes red, so the names
  // run against the colours.
  EXPECT_EQ(c.R, 0x33);                        // memory order: blue first
  EXPECT_EQ(c.G, 0x22);
  EXPECT_EQ(c.B, 0x11);
  EXPECT_EQ(c.AsInteger(), 0x00332211);
  // The weight 3 goes with the member R, here the blue part: (153 + 204 + 17) / 10 = 37.
  EXPECT_EQ(c.Gray(), (3 * 0x33 + 6 * 0x22 + 0x11) / 10);
  EXPECT_EQ(c.ToQColor(), QColor(0x11, 0x22, 0x33));
  EXPECT_EQ(ColorToQColor(0x0000FF), QColor(255, 0, 0));
  EXPECT_EQ(QColorToColor(QColor(0x11, 0x22, 0x33)), 0x00332211);
}

TEST(Colours, AddAndGetTable) {
  TGradient g;
  EXPECT_TRUE(g.Add(4, Red));
  EXPECT_TRUE(g.Add(5, Blue));
  // A stop must lie above the last one; an equal or lower value is refused and the table stays at
  // two.
  EXPECT_FALSE(g.Add(5, White));
  EXPECT_FALSE(g.Add(1, White));
  EXPECT_EQ(g.TableSize(), 2);
  double v = -1;
  TBGR24 c = White;
  EXPECT_TRUE(g.GetTable(1, v, c));
  EXPECT_EQ(v, 5);
  EXPECT_EQ(c, Blue);
  EXPECT_FALSE(g.GetTable(-1, v, c));
  EXPECT_FALSE(g.GetTable(2, v, c));
  // A failed call leaves the output variables as they were, here from position 1.
  EXPECT_EQ(v, 5);
}

TEST(Colours, AtPos) {
  TGradient none;
  // Without stops the value itself is the colour, cut to a whole number: 255 is $0000FF and
  // 16711680.7 is $FF0000.
  EXPECT_EQ(none.AtPos(255), Red);
  EXPECT_EQ(none.AtPos(16711680.7), Blue);

  struct Case {
    double value, discrete;
    bool abs;
    TBGR24 expected;
  } cases[] = {
      {5, 0, false, Gray(127)},  // trunc of 127.5
      {-3, 0, false, Black},     // below the first stop
      {12, 0, false, White},     // above the last
      {7, 4, false, Gray(102)},  // cut down to 4
      {-5, 0, true, Gray(127)},  // the magnitude
      {-7, 5, true, Gray(127)},  // magnitude 7, cut to 5
      {-7, 5, false, Black},     // cut toward zero to -5, below the first stop
      {10, 0, false, White},
  };
  for (const Case &k : cases) {
    TGradient g = BlackToWhite();
    g.SetDiscrete(k.discrete);
    g.SetAbsValues(k.abs);
    EXPECT_EQ(g.AtPos(k.value), k.expected) << k.value << " step " << k.discrete << " abs " << k.abs;
  }

  TGradient one;
  one.Add(3, Red);
  for (double v : {-100.0, 3.0, 100.0})
    EXPECT_EQ(one.AtPos(v), Red) << v;
}

TEST(Colours, HexText) {
  TGradient g;
  g.Add(0, Red);
  g.Add(1, Blue);
  const QByteArray text = g.ExportHex();
  // The first 18 digits are the step, 16 for a little-endian double, and the option, 2. Each stop
  // adds 16 for its value and 6 for its colour, so two stops give 18 + 2 x 22 = 62.
  EXPECT_EQ(text, QByteArray(18, '0') + QByteArray(20, '0') + "FF" + "000000000000F03F" + "FF0000");
  EXPECT_EQ(text.size(), 62);

  TGradient fresh;
  EXPECT_EQ(fresh.ExportHex(), QByteArray(18, '0'));
  fresh.ImportHex(QByteArray(18, '0'));
  EXPECT_EQ(fresh.TableSize(), 0);

  TGradient back;
  back.ImportHex(text + "ABCDE"); // digits past the last whole stop are ignored
  EXPECT_EQ(back.TableSize(), 2);
  EXPECT_EQ(back.ExportHex(), text);

  TGradient stepped = BlackToWhite();
  stepped.SetDiscrete(2.5);
  stepped.SetAbsValues(true);
  const QByteArray steppedText = stepped.ExportHex();
  // Lower-case digits are accepted; export writes capitals again.
  back.ImportHex(steppedText.toLower());
  EXPECT_EQ(back.Discrete(), 2.5);
  EXPECT_TRUE(back.AbsValues());
  EXPECT_EQ(back.ExportHex(), steppedText);

  // Too short for the step and option: those stay, the table is emptied.
  back.ImportHex(QByteArray("0000"));
  EXPECT_EQ(back.TableSize(), 0);
  EXPECT_EQ(back.Discrete(), 2.5);
  EXPECT_TRUE(back.AbsValues());
  // A character that is no hexadecimal digit ends the reading there.
  QByteArray damaged = steppedText;
  // Digit 30 lies inside the first stop, which spans 18 to 39. The step and option before it are
  // whole and are taken, but no stop is complete.
  damaged[30] = 'x';
  back.ImportHex(damaged);
  EXPECT_EQ(back.TableSize(), 0);
  EXPECT_EQ(back.Discrete(), 2.5);
}

TEST(Colours, Bars) {
  const TGradient g = BlackToWhite();
  QImage img(4, 11, QImage::Format_ARGB32);
  img.fill(Qt::red);
  {
    // The block ends the painter before the pixels are read.
    QPainter p(&img);
    // Eleven rows for values 0 to 10 make row and value equal, so row 5 has the colour of 5.
    const QRect r(0, 0, 4, 11); // top 0, bottom 10
    g.DrawVert(p, &r);
  }
  EXPECT_EQ(img.pixel(0, 0), qRgb(0, 0, 0));
  EXPECT_EQ(img.pixel(3, 5), qRgb(127, 127, 127));
  EXPECT_EQ(img.pixel(3, 10), qRgb(255, 255, 255));

  QImage wide(11, 2, QImage::Format_ARGB32);
  {
    QPainter p(&wide);
    g.DrawHoris(p, nullptr); // the whole device
  }
  EXPECT_EQ(wide.pixel(0, 1), qRgb(0, 0, 0));
  EXPECT_EQ(wide.pixel(5, 0), qRgb(127, 127, 127));
  EXPECT_EQ(wide.pixel(10, 1), qRgb(255, 255, 255));

  TLgCanvas c(6, 11, QImage::Format_BGR888);
  c.Clear(0x0000FF);
  c.Pen().setColor(Qt::green);
  // Covers columns 1 to 4; columns 0 and 5 must keep the red of Clear.
  const QRect r(1, 0, 4, 11);
  g.DrawVert(c, &r);
  EXPECT_EQ(c.GetPixel(1, 0), QColor(0, 0, 0));
  EXPECT_EQ(c.GetPixel(4, 5), QColor(127, 127, 127));
  EXPECT_EQ(c.GetPixel(4, 10), QColor(255, 255, 255));
  EXPECT_EQ(c.GetPixel(0, 5), QColor(255, 0, 0)); // outside the rectangle
  EXPECT_EQ(c.GetPixel(5, 5), QColor(255, 0, 0));
  // Drawing on the canvas must leave the caller's pen as it was.
  EXPECT_EQ(c.Pen().color(), QColor(Qt::green));

  TGradient empty;
  c.Clear(0x0000FF);
  // A gradient without stops draws nothing, even though AtPos does answer a colour for it.
  empty.DrawVert(c, nullptr);
  EXPECT_EQ(c.GetPixel(3, 3), QColor(255, 0, 0));
}
