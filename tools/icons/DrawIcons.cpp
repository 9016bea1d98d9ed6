// Draws the program's own pictures of the map tools, the model toggles, the
// table editor's clipboard buttons, the start screen's model kinds and its
// opening of a file, the property panel's delete button and the charts'
// refresh button into res/images. Run it again after
// changing a picture:
//
//   g++ -std=c++20 -fPIC tools/icons/DrawIcons.cpp -o /tmp/DrawIcons \
//       $(pkg-config --cflags --libs Qt6Gui) && QT_QPA_PLATFORM=offscreen /tmp/DrawIcons res/images
//
// Every picture is drawn flat on a transparent ground, in the colours of the
// program's other pictures: a dark outline and one or two fills.

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <cstdio>
#include <functional>

namespace {

// Shades shared by the pictures; a tint needed only once is written inline in its picture.
const QColor Ink(40, 48, 64);
const QColor Water(52, 120, 210);
const QColor Paper(250, 250, 245);
const QColor Steel(150, 160, 175);
const QColor Red(210, 60, 50);
const QColor Green(60, 160, 80);
const QColor Amber(235, 160, 40);

// Round caps and joins let strokes drawn as separate lines meet without notches. A cap reaches
// half of W past the end point, so leave that much room at the picture's edge.
QPen Line(const QColor &C, double W) { return QPen(C, W, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin); }

// A drop of water standing in the box (X, Y, W, H).
QPainterPath Drop(double X, double Y, double W, double H) {
  // Runs clockwise from the tip at the top centre. The arc's ellipse spans from 0.36 H to H, so
  // its centre is at 0.36 + 0.32 = 0.68 H, exactly where the right curve ends. The sweep of -180
  // passes through the bottom to the left side, and the last curve mirrors the first. Change these
  // fractions together or the outline gets a kink.
  QPainterPath p;
  p.moveTo(X + W / 2, Y);
  p.cubicTo(X + W * 0.55, Y + H * 0.3, X + W, Y + H * 0.45, X + W, Y + H * 0.68);
  p.arcTo(X, Y + H * 0.36, W, H * 0.64, 0, -180);
  p.cubicTo(X, Y + H * 0.45, X + W * 0.45, Y + H * 0.3, X + W / 2, Y);
  return p;
}

// A round dial with its needle pointing at Angle degrees (0 = right, counter-clockwise).
void Dial(QPainter &P, QRectF R, double Angle) {
  // Like the other drawing helpers, this one sets its own pen and leaves it changed, so a caller
  // must set pen and brush again before drawing on.
  P.setPen(Line(Ink, 2));
  P.setBrush(Paper);
  P.drawEllipse(R);
  P.setPen(Line(Steel, 1.5));
  const QPointF c = R.center();
  const double r = R.width() / 2;
  for (int k = 0; k <= 4; ++k) {
    // The marks stand at 210, 150, 90, 30 and -30 degrees, leaving the bottom of the dial open.
    // The sine is negated because y grows downwards in the image.
    const double a = (210 - k * 60) * M_PI / 180;
    P.drawLine(c + QPointF(std::cos(a), -std::sin(a)) * r * 0.7, c + QPointF(std::cos(a), -std::sin(a)) * r * 0.88);
  }
  const double a = Angle * M_PI / 180;
  P.setPen(Line(Red, 2.2));
  P.drawLine(c, c + QPointF(std::cos(a), -std::sin(a)) * r * 0.72);
  P.setPen(Qt::NoPen);
  P.setBrush(Ink);
  // The hub comes last to cover the needle's root. Its radius is fixed and does not shrink with a
  // smaller dial.
  P.drawEllipse(c, 1.8, 1.8);
}

// A small board: a table of rows with a header.
void Board(QPainter &P, QRectF R) {
  P.setPen(Line(Ink, 2));
  P.setBrush(Paper);
  P.drawRoundedRect(R, 2, 2);
  P.setPen(Qt::NoPen);
  P.setBrush(Steel);
  // Drawn without a pen, so the header strip stays inside the outline.
  P.drawRect(QRectF(R.left() + 1, R.top() + 1, R.width() - 2, 5));
  P.setPen(Line(Steel, 1.2));
  // The rows stop short of the lower edge. A board 22 high with its top at 4 gets lines at 14 and
  // 19; 24 is already too close to the bottom at 26.
  for (double y = R.top() + 10; y < R.bottom() - 2; y += 5)
    P.drawLine(QPointF(R.left() + 3, y), QPointF(R.right() - 3, y));
  // The column divider starts at 7, just under the header strip, which ends at 6.
  P.drawLine(QPointF(R.center().x(), R.top() + 7), QPointF(R.center().x(), R.bottom() - 2));
}

// At is the left end of the short stroke, not the corner. With At = (17, 24) and S = 12 the corner
// is at (21.2, 28.2) and the long stroke ends at (29, 18.6).
void Tick(QPainter &P, QPointF At, double S) {
  P.setPen(Line(Green, 3));
  P.drawLine(At, At + QPointF(S * 0.35, S * 0.35));
  P.drawLine(At + QPointF(S * 0.35, S * 0.35), At + QPointF(S, -S * 0.45));
}

// The paper fill is opaque, so a sheet hides whatever was drawn beneath it.
void Sheet(QPainter &P, QRectF R) {
  P.setPen(Line(Ink, 2));
  P.setBrush(Paper);
  P.drawRect(R);
  P.setPen(Line(Steel, 1.2));
  for (double y = R.top() + 5; y < R.bottom() - 2; y += 4)
    P.drawLine(QPointF(R.left() + 3, y), QPointF(R.right() - 3, y));
}

// Name becomes the file name and Size the side in pixels. Draw works in those pixels with no
// scaling, so a new Size needs new coordinates too.
struct TPicture {
  const char *Name;
  int Size;
  std::function<void(QPainter &)> Draw;
};

// An entry here is all that a new picture needs, as main walks the whole table. Names must be
// unique, or a later picture overwrites an earlier one.
const TPicture Pictures[] = {
    // Map tools.
    {"Label", 32,
     [](QPainter &P) {
       QPainterPath tag;
       tag.moveTo(3, 9);
       tag.lineTo(22, 9);
       tag.lineTo(29, 16);
       tag.lineTo(22, 23);
       tag.lineTo(3, 23);
       tag.closeSubpath();
       P.setPen(Line(Ink, 2));
       P.setBrush(QColor(255, 236, 170));
       P.drawPath(tag);
       P.setPen(Line(Ink, 2.2));
       P.drawLine(QPointF(8, 13), QPointF(16, 13)); // a T for a text
       P.drawLine(QPointF(12, 13), QPointF(12, 20));
       P.setPen(Qt::NoPen);
       P.setBrush(Ink);
       P.drawEllipse(QPointF(23.5, 16), 1.5, 1.5);
     }},
    {"Device", 32, [](QPainter &P) { Dial(P, QRectF(4, 4, 24, 24), 60); }},
    {"Calibr", 32,
     [](QPainter &P) {
       // The dial ends at 24, leaving the lower right corner to the tick, which reaches x = 29.
       Dial(P, QRectF(2, 2, 22, 22), 120);
       Tick(P, QPointF(17, 24), 12);
     }},
    {"AddObj", 32,
     [](QPainter &P) {
       P.setPen(Line(Ink, 2));
       P.setBrush(QColor(205, 225, 205));
       P.drawRect(QRectF(3, 9, 18, 18));
       P.setPen(Line(Green, 3.5));
       P.drawLine(QPointF(24, 3), QPointF(24, 15));
       P.drawLine(QPointF(18, 9), QPointF(30, 9));
     }},
    {"CalGrid", 32,
     [](QPainter &P) {
       Board(P, QRectF(3, 4, 26, 22));
       Tick(P, QPointF(17, 25), 12);
     }},
    {"DevGrid", 32,
     [](QPainter &P) {
       Board(P, QRectF(3, 4, 26, 22));
       // Drawn after the board to cover its lower right corner.
       Dial(P, QRectF(15, 15, 15, 15), 45);
     }},
    // Model toggles: water quality, pressure-dependent demand, lengths from the map.
    {"Quality", 32,
     [](QPainter &P) {
       P.setPen(Line(Ink, 2));
       P.setBrush(Water);
       P.drawPath(Drop(6, 3, 20, 26));
       P.setPen(Line(QColor(255, 255, 255), 1.6));
       // Without a brush the bubbles are mere rings, and the water shows through them.
       P.setBrush(Qt::NoBrush);
       P.drawEllipse(QPointF(13, 20), 2.2, 2.2);
       P.drawEllipse(QPointF(19, 15), 1.6, 1.6);
       P.drawEllipse(QPointF(19, 23), 1.3, 1.3);
     }},
    {"HDSM", 32,
     [](QPainter &P) {
       Dial(P, QRectF(2, 2, 20, 20), 45);
       P.setPen(Line(Ink, 1.8));
       P.setBrush(Water);
       P.drawPath(Drop(19, 14, 11, 16));
     }},
    {"AutoLen", 32,
     [](QPainter &P) {
       P.setPen(Line(Ink, 2));
       P.setBrush(QColor(255, 236, 170));
       P.drawRect(QRectF(2, 16, 28, 10));
       P.setPen(Line(Ink, 1.4));
       // Seven marks 3.7 apart, from x = 5 to 27.2. Even ones reach down to 22 and odd ones to
       // 19.5, like the long and short marks of a ruler.
       for (int k = 0; k <= 6; ++k)
         P.drawLine(QPointF(5 + k * 3.7, 16), QPointF(5 + k * 3.7, k % 2 ? 19.5 : 22));
       P.setPen(Line(Water, 2.2));
       P.drawLine(QPointF(4, 9), QPointF(28, 9));
       P.drawLine(QPointF(4, 9), QPointF(9, 5));
       P.drawLine(QPointF(4, 9), QPointF(9, 13));
       P.drawLine(QPointF(28, 9), QPointF(23, 5));
       P.drawLine(QPointF(28, 9), QPointF(23, 13));
     }},
    // The table editor's clipboard buttons.
    {"Copy", 32,
     [](QPainter &P) {
       Sheet(P, QRectF(3, 3, 17, 20));
       // The second sheet overlaps the first, so their order decides which is in front.
       Sheet(P, QRectF(12, 9, 17, 20));
     }},
    {"Paste", 32,
     [](QPainter &P) {
       P.setPen(Line(Ink, 2));
       P.setBrush(QColor(200, 160, 110));
       P.drawRoundedRect(QRectF(4, 5, 20, 24), 2, 2);
       // Only the brush changes; the clip keeps the outline pen of the board.
       P.setBrush(Steel);
       P.drawRoundedRect(QRectF(9, 2, 10, 6), 1.5, 1.5);
       Sheet(P, QRectF(13, 12, 16, 17));
     }},
    // The property panel: delete the shown object.
    {"Delete", 32,
     [](QPainter &P) {
       P.setPen(Line(Ink, 2));
       P.setBrush(Steel);
       QPainterPath bin;
       bin.moveTo(8, 10);
       bin.lineTo(24, 10);
       bin.lineTo(22, 29);
       bin.lineTo(10, 29);
       bin.closeSubpath();
       P.drawPath(bin);
       P.drawLine(QPointF(5, 7), QPointF(27, 7));
       P.drawLine(QPointF(13, 7), QPointF(14, 3));
       P.drawLine(QPointF(14, 3), QPointF(18, 3));
       P.drawLine(QPointF(18, 3), QPointF(19, 7));
       P.setPen(Line(Paper, 1.6));
       for (double x : {13.0, 16.0, 19.0})
         P.drawLine(QPointF(x, 14), QPointF(x, 25));
     }},
    {"Refresh", 32,
     [](QPainter &P) {
       P.setPen(Line(Water, 3));
       P.setBrush(Qt::NoBrush);
       // drawArc counts in sixteenths of a degree. The arc starts at 100 degrees, just left of the
       // top, and runs 290 counter-clockwise to 30, leaving a gap of 70 at the upper right. The
       // head sits at the arc's start, near (14.3, 6.2), and points right into the gap, so the
       // arrow reads as turning clockwise. Move the start angle and the head together.
       P.drawArc(QRectF(6, 6, 20, 20), 100 * 16, 290 * 16);
       P.setPen(Qt::NoPen);
       P.setBrush(Water);
       QPainterPath head;
       head.moveTo(13, 1);
       head.lineTo(20, 6.5);
       head.lineTo(12.5, 11);
       head.closeSubpath();
       P.drawPath(head);
     }},
    // The start screen's model kinds.
    {"WaterModel", 48,
     [](QPainter &P) {
       P.setPen(Line(Ink, 2.5));
       P.setBrush(Steel);
       P.drawRect(QRectF(2, 30, 44, 9)); // a main
       P.drawRect(QRectF(19, 22, 10, 8)); // a branch up to the tap
       P.setBrush(Water);
       // Last, because the drop's lower end at 24 overlaps the branch, whose top is at 22.
       P.drawPath(Drop(14, 2, 20, 22));
     }},
    {"HeatModel", 48,
     [](QPainter &P) {
       P.setPen(Line(Ink, 2.5));
       P.setBrush(QColor(230, 230, 235));
       P.drawRoundedRect(QRectF(4, 20, 40, 22), 3, 3); // a radiator
       P.setPen(Line(Steel, 2));
       // Gives five ribs, at 11, 17.5, 24, 30.5 and 37; the next, at 43.5, would touch the
       // radiator's right edge.
       for (double x = 11; x < 42; x += 6.5)
         P.drawLine(QPointF(x, 23), QPointF(x, 39));
       QPainterPath flame;
       flame.moveTo(24, 2);
       flame.cubicTo(33, 9, 31, 17, 24, 19);
       flame.cubicTo(17, 17, 15, 10, 21, 5);
       // Returns to the starting point (24, 2), which closes the flame's outline without
       // closeSubpath.
       flame.cubicTo(21, 9, 23, 10, 24, 2);
       P.setPen(Line(Ink, 2));
       P.setBrush(Red);
       P.drawPath(flame);
       P.setPen(Qt::NoPen);
       P.setBrush(Amber);
       P.drawEllipse(QPointF(24, 14), 3, 4);
     }},
    {"SewageModel", 48,
     [](QPainter &P) {
       P.setPen(Line(Ink, 2.5));
       P.setBrush(QColor(120, 130, 145));
       P.drawEllipse(QRectF(6, 4, 36, 14)); // a manhole cover
       P.setPen(Line(Ink, 1.5));
       P.drawLine(QPointF(14, 11), QPointF(34, 11));
       P.drawLine(QPointF(24, 6), QPointF(24, 16));
       P.setPen(Line(Ink, 2.5));
       P.setBrush(QColor(160, 120, 80));
       P.drawRect(QRectF(2, 26, 44, 14)); // a sewer, its flow below
       P.setPen(Line(Green, 3));
       P.drawLine(QPointF(8, 33), QPointF(36, 33));
       P.drawLine(QPointF(36, 33), QPointF(31, 29));
       P.drawLine(QPointF(36, 33), QPointF(31, 37));
     }},
    {"OpenModel", 48,
     [](QPainter &P) {
       P.setPen(Line(Ink, 2.5));
       P.setBrush(QColor(222, 184, 90));
       QPainterPath back;
       back.moveTo(3, 12);
       back.lineTo(17, 12);
       back.lineTo(21, 16);
       back.lineTo(42, 16);
       back.lineTo(42, 41);
       back.lineTo(3, 41);
       back.closeSubpath();
       P.drawPath(back);
       // The front flap shares its lower corners with the back, while its upper edge is lower and
       // shifted to the right, which makes the folder look open. It must be drawn after the back.
       P.setBrush(QColor(245, 210, 120));
       QPainterPath front;
       front.moveTo(3, 41);
       front.lineTo(9, 22);
       front.lineTo(47, 22);
       front.lineTo(42, 41);
       front.closeSubpath();
       P.drawPath(front);
       P.setPen(Line(Water, 3));
       P.drawLine(QPointF(25, 37), QPointF(25, 26)); // out of the folder
       P.drawLine(QPointF(25, 26), QPointF(20, 31));
       P.drawLine(QPointF(25, 26), QPointF(30, 31));
     }},
};

} // namespace

int main(int argc, char *argv[]) {
  // Created before argc is checked because Qt removes the options it recognises from argv, leaving
  // just the folder to count.
  QGuiApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: DrawIcons <folder>\n");
    return 2;
  }
  for (const TPicture &p : Pictures) {
    QImage img(p.Size, p.Size, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, so the transparent ground has to be filled in.
    img.fill(Qt::transparent);
    // A new painter for each picture keeps the pen and brush of one from leaking into the next.
    QPainter painter(&img);
    painter.setRenderHint(QPainter::Antialiasing);
    p.Draw(painter);
    // Painting has to be finished before the image is saved.
    painter.end();
    // The suffix also selects the format in save(). With res/images and Label the path is
    // res/images/Label.png.
    const QString path = QString::fromLocal8Bit(argv[1]) + QLatin1Char('/') + QLatin1String(p.Name) + ".png";
    // The folder is not created here, so a missing one ends up in this branch. The run stops at
    // the first failure, and pictures already written stay.
    if (!img.save(path)) {
      std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
      return 1;
    }
  }
  return 0;
}
