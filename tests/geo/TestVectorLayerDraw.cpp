#include "LayerTestKit.h"

#include "TestData.h"

#include "core/LargeCanvas.h"
#include "geo/EarthProj.h"

#include <cmath>
#include <map>

namespace {

// A 200 x 200 canvas over the map square (0, 0)-(200, 200), one pixel per
// metre, map Y upward: map (x, y) is pixel (x, 199 - y).
class DrawTest : public ::testing::Test {
protected:
  void SetUp() override {
    Canvas.Clear(0);
    Canvas.InvertY = true;
    Canvas.Scale = 1;
  }
  // The canvas scale that shows the map at 1:Denominator on this screen.
  void SetScaleDenominator(double Denominator) {
    Canvas.Scale = VGLayer::ScreenPixelsPerInch() / 0.0254 / Denominator;
  }
  int Draw(VGLayer &L) { return L.Repaint(View, &Canvas, nullptr); }
  // Opaque pixels in the pixel rectangle (cut to the canvas).
  int Ink(QRect R) const {
    R &= QRect(0, 0, Canvas.Width(), Canvas.Height());
    int n = 0;
    for (int y = R.top(); y <= R.bottom(); ++y)
      for (int x = R.left(); x <= R.right(); ++x)
        n += qAlpha(Canvas.GetPixel(x, y).rgba()) != 0;
    return n;
  }
  void Save(const char *Name) {
    Canvas.Part(0).save(TestOutDir() + QLatin1Char('/') + QLatin1String(Name));
  }

  TLgCanvas Canvas{200, 200, QImage::Format_ARGB32};
  TFExtent View{0, 0, 200, 200};
};

const QRgb kRed = qRgb(255, 0, 0), kGreen = qRgb(0, 255, 0), kBlue = qRgb(0, 0, 255), kBlack = qRgb(0, 0, 0);

// A pipe layer with a colour column (green at 0, blue at 10), read through a
// calculated column so that any text can arrive.
std::unique_ptr<VGLayer> PipeLayer(std::map<qint64, QString> &Values) {
  TMemTable::Getters().Register(QStringLiteral("DrawTestValue"),
                                [&Values](TMemTable *, const QString &, qint64 ID, int) { return Values[ID]; });
  auto l = std::make_unique<VGLayer>(QStringLiteral("Pipe"), 3);
  l->Visible = true;
  l->Sem()->AddCol(QStringLiteral("Value\r\nType=F\r\nMethod=DrawTestValue"));
  l->ColorField = QStringLiteral("Value");
  l->Gradient.Add(0, TBGR24::Create(0x00FF00));
  l->Gradient.Add(10, TBGR24::Create(0xFF0000));
  l->PenWidth = QStringLiteral("-3");
  return l;
}

} // namespace

TEST_F(DrawTest, ColoursSelectionAndUnreadableValues) {
  std::map<qint64, QString> values;
  auto l = PipeLayer(values);
  // Horizontal pipes through the view centre, 10 m apart.
  auto pipe = [&](double Y, const char *Value) {
    const qint64 id = l->NewGeom(*LineShape({{{80, Y}, {120, Y}}}));
    values[id] = QString::fromLatin1(Value);
    return id;
  };
  // Labels along the lines and arrows in the middle; colours are read away from them.
  const int name = l->Sem()->AddCol(QStringLiteral("Name"));
  l->DrawField = QStringLiteral("Name");
  l->FontSize = QStringLiteral("-7");
  l->ArrowSize = QStringLiteral("-6");
  pipe(100, "10");
  pipe(90, "");      // no value: the pen colour
  pipe(80, "n/a");   // unreadable: the pen colour, for this pipe only
  pipe(70, "0");
  const qint64 selected = pipe(110, "10");
  l->AddMask(selected, 0x20);
  for (int row = 0; row < l->Sem()->Count(); ++row)
    l->Sem()->Put(name, l->Sem()->GetKey(row), QStringLiteral("P%1").arg(row), 0);
  EXPECT_EQ(Draw(*l), 1);
  Save("layer-colours.png");
  auto at = [&](double Y) {
    const QPoint p = Canvas.MapToPixel(83, Y, 100, 100);
    return Canvas.GetPixel(p.x(), p.y()).rgba();
  };
  EXPECT_EQ(at(100), kBlue);
  EXPECT_EQ(at(90), kBlack);
  EXPECT_EQ(at(80), kBlack);
  EXPECT_EQ(at(70), kGreen);
  EXPECT_EQ(at(110), kRed);
  EXPECT_FALSE(l->NeedToRepaint);
  EXPECT_TRUE(l->NeedToRebuild);
  EXPECT_FALSE(l->InDraw);
  EXPECT_EQ(l->RepaintCount, 1u);
  TMemTable::Getters().Unregister(QStringLiteral("DrawTestValue"));
}

TEST_F(DrawTest, NothingForHiddenOutOfScaleOrEmptyViews) {
  std::map<qint64, QString> values;
  auto l = PipeLayer(values);
  l->NewGeom(*LineShape({{{80, 100}, {120, 100}}}));
  l->Visible = false;
  l->NeedToRepaint = true;
  EXPECT_EQ(Draw(*l), -1);
  EXPECT_EQ(l->RepaintCount, 0u);
  EXPECT_TRUE(l->NeedToRepaint);

  l->Visible = true;
  l->MinScale = QStringLiteral("2000");
  SetScaleDenominator(5000);
  EXPECT_EQ(Draw(*l), -1);
  SetScaleDenominator(1000);
  l->MaxScale = QStringLiteral("500");
  EXPECT_EQ(Draw(*l), 1);
  SetScaleDenominator(200);
  Canvas.Clear(0);
  EXPECT_EQ(Draw(*l), -1);
  EXPECT_EQ(Ink(QRect(0, 0, 200, 200)), 0);
  Canvas.Scale = 1;
  l->MinScale.clear();
  l->MaxScale.clear();
  EXPECT_EQ(l->Repaint(TFExtent{1000, 1000, 1200, 1200}, &Canvas, nullptr), -1);
  EXPECT_FALSE(l->NeedToRepaint);
  EXPECT_EQ(l->Repaint(View, nullptr, nullptr), -1);
  TMemTable::Getters().Unregister(QStringLiteral("DrawTestValue"));
}

TEST_F(DrawTest, WidthsFromTheColumnTheTableAndTheMultipliers) {
  VGLayer l(QStringLiteral("L"), 3);
  l.Visible = true;
  l.PenColor = 0xFF0000; // blue
  // Read through a calculated column, so that any text can arrive.
  std::map<qint64, QString> diams;
  TMemTable::Getters().Register(QStringLiteral("DrawTestDiam"),
                                [&diams](TMemTable *, const QString &, qint64 ID, int) { return diams[ID]; });
  l.Sem()->AddCol(QStringLiteral("Diam\r\nType=F\r\nMethod=DrawTestDiam"));
  l.WidthField = QStringLiteral("Diam");
  auto pipe = [&](double Y, const char *D) {
    const qint64 id = l.NewGeom(*LineShape({{{80, Y}, {120, Y}}}));
    diams[id] = QString::fromLatin1(D);
    return id;
  };
  // Width in pixels: the pixel rows that a vertical cut through the line inks.
  auto rows = [&](double Y) {
    const QPoint p = Canvas.MapToPixel(100, Y, 100, 100);
    return Ink(QRect(p.x(), p.y() - 10, 1, 21));
  };
  l.PenWidth = QStringLiteral("0"); // still one pixel
  pipe(100, "");
  EXPECT_EQ(Draw(l), 1);
  EXPECT_EQ(rows(100), 1);

  Canvas.Clear(0);
  l.Clear(1);
  l.PenWidth = QStringLiteral("-4");
  pipe(120, "abc"); // unreadable: this pipe only loses its value
  pipe(100, "500"); // 4 * 500 / 1000 = 2 pixels
  l.FWidthSize.Add(QStringLiteral("100=0"));
  l.FWidthSize.Add(QStringLiteral("300=6"));
  EXPECT_EQ(Draw(l), 1);
  EXPECT_EQ(rows(120), 4); // the pen width
  EXPECT_EQ(rows(100), 6); // beyond the table's last value: its last width
  l.FWidthSize.Clear();
  Canvas.Clear(0);
  EXPECT_EQ(Draw(l), 1);
  EXPECT_EQ(rows(120), 1); // read as 0, held at one pixel
  EXPECT_EQ(rows(100), 2);

  Canvas.Clear(0);
  l.Clear(1);
  l.FWidthSize.Add(QStringLiteral("100=2"));
  l.FWidthSize.Add(QStringLiteral("300=6"));
  pipe(130, "200"); // halfway: 4 pixels
  pipe(110, "100"); // width 2
  const qint64 none = pipe(90, "100");
  l.MultSelected = QStringLiteral("0");
  l.AddMask(none, 0x20); // 2 * 0: no line at all
  l.FWidthSize.Add(QStringLiteral("50=0"));
  pipe(70, "50"); // the table gives 0: no line
  EXPECT_EQ(Draw(l), 1);
  Save("layer-widths.png");
  EXPECT_EQ(rows(130), 4);
  EXPECT_EQ(rows(110), 2);
  EXPECT_EQ(rows(90), 0);
  EXPECT_EQ(rows(70), 0);
  TMemTable::Getters().Unregister(QStringLiteral("DrawTestDiam"));
}

TEST_F(DrawTest, CurrentObjectLastAndWider) {
  VGLayer l(QStringLiteral("L"), 3);
  l.Visible = true;
  const qint64 a = l.NewGeom(*LineShape({{{80, 100}, {120, 100}}}));
  l.NewGeom(*LineShape({{{100, 80}, {100, 120}}}));
  l.CurrentID = a;
  l.MultCurrent = QStringLiteral("3");
  EXPECT_EQ(Draw(l), 1);
  const QPoint c = Canvas.MapToPixel(100, 100, 100, 100);
  EXPECT_EQ(Canvas.GetPixel(c.x(), c.y()).rgba(), kBlue); // drawn over the crossing line
  EXPECT_EQ(Ink(QRect(c.x() - 15, c.y() - 10, 1, 21)), 3);
  l.AddMask(a, 0x20);
  EXPECT_EQ(Draw(l), 1);
  EXPECT_EQ(Canvas.GetPixel(c.x(), c.y()).rgba(), kRed);
}

TEST_F(DrawTest, LabelsArrowsAndPointLabels) {
  VGLayer pipes(QStringLiteral("P"), 3);
  pipes.Visible = true;
  const int flow = pipes.Sem()->AddCol(QStringLiteral("Flow\r\nType=F"));
  pipes.ArrowField = QStringLiteral("Flow");
  const qint64 forward = pipes.NewGeom(*LineShape({{{60, 120}, {140, 120}}}));
  const qint64 backward = pipes.NewGeom(*LineShape({{{60, 80}, {140, 80}}}));
  pipes.Sem()->Put(flow, forward, QStringLiteral("5"), 0);
  pipes.Sem()->Put(flow, backward, QStringLiteral("-5"), 0);
  EXPECT_EQ(Draw(pipes), 1);
  // No arrow size: no arrows, only the lines.
  const QPoint f = Canvas.MapToPixel(100, 120, 100, 100), b = Canvas.MapToPixel(100, 80, 100, 100);
  EXPECT_EQ(Ink(QRect(f.x() - 12, f.y() - 8, 25, 6)), 0);
  pipes.ArrowSize = QStringLiteral("-10");
  EXPECT_EQ(Draw(pipes), 1);
  // The tails of a head pointing east lie west of the middle, and the other way round.
  EXPECT_GT(Ink(QRect(f.x() - 10, f.y() - 8, 8, 6)), 0);
  EXPECT_EQ(Ink(QRect(f.x() + 2, f.y() - 8, 8, 6)), 0);
  EXPECT_GT(Ink(QRect(b.x() + 2, b.y() - 8, 8, 6)), 0);
  EXPECT_EQ(Ink(QRect(b.x() - 10, b.y() - 8, 8, 6)), 0);

  VGLayer points(QStringLiteral("J"), 1);
  points.Visible = true;
  points.PenColor = 0x0000FF;
  const int name = points.Sem()->AddCol(QStringLiteral("Name"));
  points.DrawField = QStringLiteral("Name");
  points.FontSize = QStringLiteral("-10");
  const qint64 j = points.NewGeom(*PointShape(40, 40));
  points.Sem()->Put(name, j, QStringLiteral("W\r\nW"), 0);
  EXPECT_EQ(Draw(points), 1);
  Save("layer-labels.png");
  const QPoint p = Canvas.MapToPixel(40, 40, 100, 100);
  const int lineHeight = Canvas.TextHeight(QStringLiteral("W"));
  // Two lines under each other, from the point down, in the pen colour.
  EXPECT_GT(Ink(QRect(p.x(), p.y() + 1, 15, lineHeight - 1)), 0);
  EXPECT_GT(Ink(QRect(p.x(), p.y() + lineHeight, 15, lineHeight)), 0);
  EXPECT_EQ(Ink(QRect(p.x(), p.y() + 2 * lineHeight, 15, lineHeight)), 0);
}

TEST_F(DrawTest, LabelDirectivesSetColourAndBackground) {
  const struct {
    const char *Text;
    bool Red, Green, Blue;
  } cases[] = {
      {"WW", false, false, false},                                      // plain: clear background
      {"WW\x1A" "FontColor=FF", true, true, false},                     // directives keep the fill behind
      {"WW\x1A" "FontColor=FF\x1A" "Transparent", true, false, false},
      {"WW\x1A" "BrushColor=FF0000\x1A" "Opaque", false, false, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Text);
    Canvas.Clear(0);
    VGLayer l(QStringLiteral("J"), 1);
    l.Visible = true;
    l.FontSize = QStringLiteral("-10");
    l.BrushColor = 0x00FF00; // green fill
    const int name = l.Sem()->AddCol(QStringLiteral("Name"));
    l.DrawField = QStringLiteral("Name");
    const qint64 j = l.NewGeom(*PointShape(100, 100));
    l.Sem()->Put(name, j, QString::fromLatin1(c.Text), 0);
    EXPECT_EQ(Draw(l), 1);
    const QPoint p = Canvas.MapToPixel(100, 100, 100, 100);
    const QSize box = Canvas.TextExtent(QStringLiteral("WW"));
    int red = 0, green = 0, blue = 0;
    for (int y = p.y() + 1; y < p.y() + box.height(); ++y)
      for (int x = p.x() + 1; x < p.x() + box.width(); ++x) {
        const QRgb px = Canvas.GetPixel(x, y).rgba();
        red += px == kRed;
        green += px == kGreen;
        blue += px == kBlue;
      }
    EXPECT_EQ(red > 0, c.Red);
    EXPECT_EQ(green > 0, c.Green);
    EXPECT_EQ(blue > 0, c.Blue);
  }
}

// Text along a line reads the same whichever way the line was digitised;
// arrows follow the digitising direction.
TEST_F(DrawTest, TextAlongLinesStaysUprightArrowsFollowTheLine) {
  VGLayer l(QStringLiteral("P"), 3);
  l.Visible = true;
  l.FontSize = QStringLiteral("-12");
  const int name = l.Sem()->AddCol(QStringLiteral("Name"));
  l.DrawField = QStringLiteral("Name");
  const qint64 id = l.NewGeom(*LineShape({{{60, 100}, {140, 100}}}));
  l.Sem()->Put(name, id, QStringLiteral("Lp7"), 0);
  EXPECT_EQ(Draw(l), 1);
  const QImage eastward = Canvas.Part(0).copy();
  Canvas.Clear(0);
  l.SetGeom(id, *LineShape({{{140, 100}, {60, 100}}}));
  EXPECT_EQ(Draw(l), 1);
  Save("layer-label-westward.png");
  EXPECT_TRUE(Canvas.Part(0) == eastward);

  l.DrawField.clear();
  const int flow = l.Sem()->AddCol(QStringLiteral("Flow\r\nType=F"));
  l.ArrowField = QStringLiteral("Flow");
  l.ArrowSize = QStringLiteral("-10");
  l.Sem()->Put(flow, id, QStringLiteral("1"), 0);
  Canvas.Clear(0);
  EXPECT_EQ(Draw(l), 1);
  // A head pointing west has its tails east of the middle.
  const QPoint m = Canvas.MapToPixel(100, 100, 100, 100);
  EXPECT_GT(Ink(QRect(m.x() + 2, m.y() - 8, 8, 6)), 0);
  EXPECT_EQ(Ink(QRect(m.x() - 10, m.y() - 8, 8, 6)), 0);
}

TEST_F(DrawTest, ALongPassStopsWhenAsked) {
  VGLayer l(QStringLiteral("L"), 1);
  l.Visible = true;
  for (int i = 0; i < 50; ++i)
    l.NewGeom(*PointShape(50 + i, 100));
  int calls = 0;
  l.LongTime = 1; // at every look at the clock, which the pass takes every 16 objects
  l.OnLongTimeOp = [&](VGLayerBase *Sender) { Sender->StopDraw = ++calls == 3; };
  EXPECT_EQ(Draw(l), 0);
  EXPECT_EQ(calls, 3);
  EXPECT_TRUE(l.NeedToRebuild);
  EXPECT_FALSE(l.InDraw);
  EXPECT_EQ(Ink(QRect(0, 0, 200, 200)), 32); // the dots before the third look
  int asked = 0;
  l.OnLongTimeOp = nullptr;
  l.OnBusy = [&] { return ++asked == 5; };
  EXPECT_EQ(Draw(l), 1);
  EXPECT_EQ(asked, 5);
}

// A view over most of a layer picks its objects in a walk over the rows, a
// view over a small part of it through the index: both must pick the same.
// The same shapes are drawn once alone (the view covers about half of their
// spread) and once beside a far object that makes the view a small part.
TEST_F(DrawTest, AViewOverMostOfALayerDrawsWhatTheSearchFinds) {
  struct TCase {
    const char *Name;
    int ShapeType;
    std::vector<std::vector<TFPoint>> Shapes;
  };
  const std::vector<TCase> cases = {
      {"lines", 3,
       {{{-40, 50}, {240, 60}},            // across the view, no vertex in it
        {{-40, 150}, {20, 260}},           // its box meets the view, the line does not
        {{20, 20}, {60, 40}, {90, 20}},    // inside, with a bend
        {{0, 10}, {0, 190}},               // on the view's edge
        {{-3, 10}, {-3, 190}}}},           // just outside, its pen reaching in
      {"polygons", 5,
       {{{-50, -50}, {250, -50}, {250, 250}, {-50, 250}, {-50, -50}}, // round the whole view
        {{20, 20}, {40, 20}, {40, 40}, {20, 20}}}},
  };
  const std::vector<TFPoint> away = {{5000, 5000}, {5010, 5000}, {5010, 5010}, {5000, 5000}};
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Name);
    QImage pictures[2];
    for (const bool far : {false, true}) {
      VGLayer l(QStringLiteral("L"), c.ShapeType);
      l.Visible = true;
      l.PenWidth = QStringLiteral("-3");
      l.BrushColor = 0xFF0000;
      auto add = [&](const std::vector<TFPoint> &Points) {
        TGeometry g(c.ShapeType, nullptr, 0, Points.data(), int(Points.size()));
        g.FillExtent();
        l.NewGeom(g);
      };
      for (const auto &shape : c.Shapes)
        add(shape);
      if (far)
        add(away);
      Canvas.Clear(0);
      EXPECT_EQ(Draw(l), 1);
      pictures[far] = Canvas.Part(0).copy();
    }
    EXPECT_GT(Ink(QRect(0, 0, 200, 200)), 0);
    EXPECT_TRUE(pictures[0] == pictures[1]);
  }
}

TEST_F(DrawTest, AFailureInsideThePassNamesTheLayer) {
  TMemTable::Getters().Register(QStringLiteral("DrawTestFails"), [](TMemTable *, const QString &, qint64, int) -> QString {
    throw ERvError(QStringLiteral("Нет данных"));
  });
  VGLayer l(QStringLiteral("Pipe=Трубы"), 3);
  l.Visible = true;
  l.Sem()->AddCol(QStringLiteral("Value\r\nType=F\r\nMethod=DrawTestFails"));
  l.ColorField = QStringLiteral("Value");
  l.NewGeom(*LineShape({{{80, 100}, {120, 100}}}));
  try {
    Draw(l);
    ADD_FAILURE();
  } catch (const EAssertionFailed &e) {
    EXPECT_EQ(e.Text(), QStringLiteral("Нет данных Pipe"));
  }
  EXPECT_FALSE(l.InDraw);
  TMemTable::Getters().Unregister(QStringLiteral("DrawTestFails"));
}

TEST_F(DrawTest, SymbolsDotsAndPolygons) {
  VGLayer points(QStringLiteral("J"), 1);
  points.Visible = true;
  points.DrawCharCode = 'X';
  points.DrawCharColor = 0x00FF00;
  points.DrawCharSize = -8;
  points.NewGeom(*PointShape(60, 100));
  EXPECT_EQ(Draw(points), 1);
  Save("layer-symbol.png");
  const QPoint p = Canvas.MapToPixel(60, 100, 100, 100);
  // Glyphs may be smoothed: a pixel counts as green by its hue.
  auto green = [&](const QRect &R) {
    int n = 0;
    for (int y = R.top(); y <= R.bottom(); ++y)
      for (int x = R.left(); x <= R.right(); ++x) {
        const QColor c = Canvas.GetPixel(x, y);
        n += c.alpha() > 0 && c.green() > 200 && c.red() < 60 && c.blue() < 60;
      }
    return n;
  };
  EXPECT_GT(green(QRect(p.x() - 8, p.y() - 8, 17, 17)), 0);
  EXPECT_EQ(Canvas.GetPixel(p.x(), p.y()).rgba(), kBlack); // the dot on top
  Canvas.Clear(0);
  points.DrawCharSize = -4; // too small: only the dot
  EXPECT_EQ(Draw(points), 1);
  EXPECT_EQ(Ink(QRect(0, 0, 200, 200)), 1);

  VGLayer areas(QStringLiteral("A"), 5);
  areas.Visible = true;
  areas.BrushColor = 0xFF0000; // blue fill
  areas.VertSize = 3;
  areas.NewGeom(*PolygonShape({{110, 90}, {150, 90}, {150, 130}, {110, 130}, {110, 90}}));
  Canvas.Clear(0);
  EXPECT_EQ(Draw(areas), 1);
  Save("layer-polygon.png");
  const QPoint inside = Canvas.MapToPixel(130, 110, 100, 100), corner = Canvas.MapToPixel(150, 90, 100, 100);
  EXPECT_EQ(Canvas.GetPixel(inside.x(), inside.y()).rgba(), kBlue);
  EXPECT_EQ(Canvas.GetPixel(corner.x() + 2, corner.y() + 2).rgba(), kBlack); // the vertex cross
}

TEST_F(DrawTest, StatusSignsAndFlowAnimation) {
  VGLayer pipes(QStringLiteral("P"), 3);
  pipes.Visible = true;
  const int status = pipes.Sem()->AddCol(QStringLiteral("Status\r\nType=N"));
  const int flow = pipes.Sem()->AddCol(QStringLiteral("ResFlow\r\nType=F"));
  const qint64 closed = pipes.NewGeom(*LineShape({{{60, 120}, {140, 120}}}));
  const qint64 check = pipes.NewGeom(*LineShape({{{60, 80}, {140, 80}}}));
  pipes.Sem()->Put(status, closed, QStringLiteral("2"), 0);
  pipes.Sem()->Put(status, check, QStringLiteral("4"), 0);
  EXPECT_EQ(Draw(pipes), 1);
  Save("layer-signs.png");
  const QPoint c = Canvas.MapToPixel(100, 120, 100, 100), k = Canvas.MapToPixel(100, 80, 100, 100);
  EXPECT_EQ(Ink(QRect(c.x(), c.y() - 5, 1, 11)), 10); // a tick across the line, 2 x 5 long
  EXPECT_GT(Ink(QRect(k.x() - 10, k.y() - 6, 9, 5)), 0); // the triangle behind the middle
  EXPECT_EQ(Ink(QRect(k.x() + 1, k.y() - 6, 9, 5)), 0);

  Canvas.Clear(0);
  pipes.AnimateFlow = true;
  pipes.Sem()->Put(flow, closed, QStringLiteral("0.5"), 0);
  EXPECT_EQ(Draw(pipes), 1);
  EXPECT_GT(pipes.FlowFld, 0);
  EXPECT_GT(Ink(QRect(c.x() - 40, c.y(), 80, 1)), 0);
}

// A layer in degrees turns map metres into pixels through the metres of one
// degree of longitude at the view centre.
TEST_F(DrawTest, LayersInDegreesMeasureSizesInMetres) {
  VGLayer l(QStringLiteral("D"), 3);
  l.Visible = true;
  const TFExtent view{37.61, 55.74, 37.63, 55.76};
  EXPECT_EQ(l.GetProjMult(view), 1); // local metres
  l.Projection = ProjectionCode(pkDegrees);
  // A degree of the parallel at 55.75 on the Krasovsky ellipsoid.
  const double a = 6378245, e2 = 0.0066934216, phi = 55.75 * 3.14159265358979323846 / 180;
  const double degree = a * std::cos(phi) / std::sqrt(1 - e2 * std::sin(phi) * std::sin(phi)) * 3.14159265358979323846 / 180;
  EXPECT_NEAR(l.GetProjMult(view), degree, degree * 0.005);

  // 200 pixels over 0.02 degrees: a 10-metre pen is 10 * 10000 / 62,800 pixels wide.
  Canvas.Scale = 200 / 0.02;
  l.PenWidth = QStringLiteral("10");
  l.NewGeom(*LineShape({{{37.615, 55.75}, {37.625, 55.75}}}));
  EXPECT_EQ(l.Repaint(view, &Canvas, nullptr), 1);
  const QPoint c = Canvas.MapToPixel(37.62, 55.75, 37.62, 55.75);
  EXPECT_EQ(Ink(QRect(c.x(), c.y() - 10, 1, 21)), 2);
}

// A point whose pixel lies beyond the range of an int (a deep zoom, or a
// stray point of imported data) still draws its line and area towards it,
// not towards the other side of the view.
TEST_F(DrawTest, ShapesReachingFarOffTheViewAreDrawnTowardsIt) {
  // 1e7 pixels per metre: a kilometre runs 1e10 pixels east.
  Canvas.Scale = 1e7;
  const TFExtent view{100 - 1e-5, 100 - 1e-5, 100 + 1e-5, 100 + 1e-5};
  const double h = 5e-6; // 50 pixels
  for (const int type : {3, 5}) {
    SCOPED_TRACE(type);
    VGLayer l(QStringLiteral("L"), type);
    l.Visible = true;
    l.PenWidth = QStringLiteral("-1");
    l.BrushColor = 0xFF0000;
    if (type == 3) {
      l.NewGeom(*LineShape({{{100, 100}, {1100, 100}}}));
      l.NewGeom(*LineShape({{{100, 100 + h}, {1100, 100 + h}, {1100, 100 + 2 * h}}}));
    } else {
      l.NewGeom(*PolygonShape({{100, 100 - h}, {1100, 100 - h}, {1100, 100 + h}, {100, 100 + h}, {100, 100 - h}}));
    }
    Canvas.Clear(0);
    EXPECT_EQ(l.Repaint(view, &Canvas, nullptr), 1);
    EXPECT_EQ(Ink(QRect(0, 0, 95, 200)), 0);
    EXPECT_GE(Ink(QRect(105, 0, 95, 200)), type == 3 ? 2 * 95 : 95 * 90);
  }
}

// An arrow size of NaN (a damaged settings text) draws no arrows rather
// than heads whose corners lie nowhere.
TEST_F(DrawTest, AnArrowSizeOfNaNDrawsNoArrows) {
  VGLayer l(QStringLiteral("P"), 3);
  l.Visible = true;
  const int flow = l.Sem()->AddCol(QStringLiteral("Flow\r\nType=F"));
  l.ArrowField = QStringLiteral("Flow");
  l.ArrowSize = QStringLiteral("NAN");
  const qint64 id = l.NewGeom(*LineShape({{{60, 100}, {140, 100}}}));
  l.Sem()->Put(flow, id, QStringLiteral("1"), 0);
  EXPECT_EQ(Draw(l), 1);
  const QPoint m = Canvas.MapToPixel(100, 100, 100, 100);
  EXPECT_EQ(Ink(QRect(0, 0, 200, 200)), Ink(QRect(0, m.y(), 200, 1)));
  EXPECT_GT(Ink(QRect(0, m.y(), 200, 1)), 0);
}
