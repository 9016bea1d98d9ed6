// Drawing the layers into images of their own and composing them onto the
// target image; the whole-map picture; the blinking animation.

#include "MapTestKit.h"

#include "FailureText.h"
#include "TestData.h"
#include "core/Errors.h"
#include "core/LargeCanvas.h"

#include <QBuffer>
#include <QPainter>
#include <QThread>
#include <QtEndian>

#include <functional>

using namespace MapTest;

namespace {

// A layer that fills its box in one colour, answering a chosen result.
class TBox : public VGLayerBase {
public:
  TBox(const QString &N, const TFExtent &B, QColor C) : Box(B), Color(C) {
    Name = N;
    Caption = N;
    Visible = true;
  }
  TFExtent Extent() override { return Box; }
  int Repaint(const TFExtent &View, TLgCanvas *Canvas, TObject *) override {
    ++Paints;
    NeedToRepaint = false;
    NeedToRebuild = true;
    if (OnDraw)
      OnDraw(*this);
    if (Result == -1)
      return -1;
    if (AskToStop && OnLongTimeOp) {
      OnLongTimeOp(this);
      if (StopDraw)
        return 0;
    }
    const TFPoint c = View.Center();
    const QPoint a = Canvas->MapToPixel(Box.MinX, Box.MaxY, c.X, c.Y);
    const QPoint b = Canvas->MapToPixel(Box.MaxX, Box.MinY, c.X, c.Y);
    Canvas->SetBrush(QBrush(Color));
    Canvas->FillRect(QRect(a, b).normalized());
    return Result;
  }
  using VGLayerBase::Warn;
  TFExtent Box;
  QColor Color;
  int Result = 1;
  bool AskToStop = false;
  int Paints = 0;
  std::function<void(TBox &)> OnDraw;
};

QColor Pixel(const QImage &I, int X, int Y) { return QColor(I.pixel(X, Y)); }

// 1 of 255 covers the rounding of a blend.
void ExpectColor(const QImage &I, int X, int Y, int R, int G, int B) {
  const QColor c = Pixel(I, X, Y);
  EXPECT_NEAR(c.red(), R, 1) << X << "," << Y;
  EXPECT_NEAR(c.green(), G, 1) << X << "," << Y;
  EXPECT_NEAR(c.blue(), B, 1) << X << "," << Y;
}

class AlphaRenderDraw : public TModelFixture {
protected:
  void SetUp() override {
    TModelFixture::SetUp();
    M.LoadGroups(StandardGroups());
    M.InvertY = true;
    Image = QImage(200, 100, QImage::Format_RGB32);
    M.SetTarget(&Image);
    M.SetScale(1); // map (-100, -50) .. (100, 50) in view
  }
  TBox *Box(const char *N, const TFExtent &B, QColor C, quint8 Opacity = 255) {
    auto *b = new TBox(QString::fromLatin1(N), B, C);
    b->Opacity = Opacity;
    EXPECT_TRUE(M.Add(b));
    return b;
  }
  TAlphaRender M;
  QImage Image;
};

} // namespace

TEST_F(AlphaRenderDraw, LayersBlendBottomToTopWithTheirOpacity) {
  Box("red.shp", {-1000, -1000, 1000, 1000}, Qt::red);
  Box("blue.shp", {0, -1000, 1000, 1000}, Qt::blue, 128); // the right half
  M.Generate();
  ExpectColor(Image, 50, 50, 255, 0, 0);
  ExpectColor(Image, 150, 50, 127, 0, 128); // 255 * (1 - 128/255) and 255 * 128/255
  Image.save(TestOutDir() + QStringLiteral("/map_blend.png"));
  const int paints = M.PaintCount();
  M.Generate(); // nothing changed: the image is not touched
  EXPECT_EQ(M.PaintCount(), paints);
}

TEST_F(AlphaRenderDraw, ALayerThatDrawsNothingVanishesUntilItDrawsAgain) {
  Box("red.shp", {-1000, -1000, 1000, 1000}, Qt::red);
  TBox *green = Box("green.shp", {-1000, -1000, 0, 1000}, Qt::green);
  M.Generate();
  ExpectColor(Image, 50, 50, 0, 255, 0);
  green->Result = -1;
  green->NeedToRepaint = true;
  M.Generate();
  ExpectColor(Image, 50, 50, 255, 0, 0);
  green->Result = 1;
  green->NeedToRepaint = true;
  M.Generate();
  ExpectColor(Image, 50, 50, 0, 255, 0);
}

TEST_F(AlphaRenderDraw, AStoppedPassShowsThePreviousPicturesShifted) {
  TBox *red = Box("red.shp", {-100, -1000, 100, 1000}, Qt::red); // exactly the view's width
  M.Generate();
  ExpectColor(Image, 190, 50, 255, 0, 0);
  // A second request during the redraw (a mouse handler, through the event
  // pumping of a long drawing) only asks the running pass to stop.
  red->AskToStop = true;
  red->OnDraw = [&](TBox &) { M.Generate(); };
  const int paints = red->Paints;
  M.Pan(50, 0);
  M.Generate();
  EXPECT_EQ(red->Paints, paints + 1); // no nested pass
  EXPECT_TRUE(red->StopDraw);
  ExpectColor(Image, 10, 50, 255, 0, 0);
  ExpectColor(Image, 140, 50, 255, 0, 0);
  ExpectColor(Image, 160, 50, 255, 255, 255); // no picture covers this strip yet
  Image.save(TestOutDir() + QStringLiteral("/map_stopped_pan.png"));
  // The next pass draws with the newest view.
  red->OnDraw = nullptr;
  red->AskToStop = false;
  M.Generate();
  ExpectColor(Image, 140, 50, 255, 0, 0);
  ExpectColor(Image, 160, 50, 255, 255, 255); // the layer ends at x = 100 on the map
}

TEST_F(AlphaRenderDraw, ALayerWithoutAPictureIsNeverCutShort) {
  TBox *red = Box("red.shp", {-1000, -1000, 1000, 1000}, Qt::red);
  red->AskToStop = true;
  red->OnDraw = [&](TBox &) { M.Generate(); };
  M.Generate();
  EXPECT_FALSE(red->StopDraw);
  ExpectColor(Image, 100, 50, 255, 0, 0);
}

TEST_F(AlphaRenderDraw, TheCachedLowerBlendGivesTheSamePicture) {
  // Translucent layers show any layer blended twice or left out.
  Box("a.shp", {-1000, -1000, 1000, 1000}, Qt::red, 200);
  Box("b.shp", {-1000, -1000, 1000, 1000}, Qt::green, 100);
  Box("c.shp", {-1000, -1000, 1000, 1000}, Qt::blue, 100);
  TBox *top = Box("d.shp", {-1000, -1000, 0, 1000}, Qt::black, 100);
  M.Generate();
  const QRgb left = Image.pixel(50, 50), right = Image.pixel(150, 50);
  for (int pass = 0; pass < 3; ++pass) { // the second and third start from the cache
    top->NeedToRepaint = true;
    M.Generate();
    EXPECT_EQ(Image.pixel(50, 50), left) << pass;
    EXPECT_EQ(Image.pixel(150, 50), right) << pass;
  }
  // Resizing the target composes the whole stack again although no layer changed.
  const int paints = M.PaintCount();
  Image = QImage(300, 100, QImage::Format_RGB32);
  M.Generate();
  EXPECT_GT(M.PaintCount(), paints);
}

TEST_F(AlphaRenderDraw, LayersAddedOrDeletedDuringARedrawWaitForItsEnd) {
  TBox *red = Box("red.shp", {-1000, -1000, 1000, 1000}, Qt::red);
  TBox *doomed = Box("doomed.shp", {-1000, -1000, 0, 1000}, Qt::green);
  auto *late = new TBox(QStringLiteral("late.shp"), {0, -1000, 1000, 1000}, Qt::blue);
  const quint64 doomedKey = doomed->Handle();
  red->OnDraw = [&](TBox &) {
    EXPECT_TRUE(M.Del(doomed));
    EXPECT_TRUE(M.Add(late));
    EXPECT_EQ(M.LayerCount(), 2); // nothing moves under the redraw
    EXPECT_NE(ObjectByHandle(doomedKey), nullptr);
    EXPECT_FALSE(FailureOf([&] { M.Clear(); }).isEmpty());
  };
  M.Generate();
  red->OnDraw = nullptr;
  EXPECT_EQ(ObjectByHandle(doomedKey), nullptr);
  ASSERT_EQ(M.LayerCount(), 2);
  EXPECT_EQ(M.Record(1).Layer, late);
  M.Generate();
  ExpectColor(Image, 50, 50, 255, 0, 0);
  ExpectColor(Image, 150, 50, 0, 0, 255);
}

// Refreshing a layer from a file in the middle of a redraw opens the new
// layer first and takes it back when the old one may not go: a layer still
// waiting for the redraw's end is deleted like a registered one.
TEST_F(AlphaRenderDraw, ALayerAddedAndDeletedDuringARedrawNeverArrives) {
  TBox *red = Box("red.shp", {-1000, -1000, 1000, 1000}, Qt::red);
  auto *late = new TBox(QStringLiteral("late.shp"), {0, -1000, 1000, 1000}, Qt::blue);
  auto *overlay = new TBox(QStringLiteral("Overlay") + QChar(0x0008) + QStringLiteral("Selection"),
                           {-1000, -1000, 0, 1000}, Qt::green);
  const quint64 lateKey = late->Handle();
  red->OnDraw = [&](TBox &) {
    ASSERT_TRUE(M.Add(late));
    ASSERT_TRUE(M.Add(overlay));
    EXPECT_TRUE(M.Del(late));
    EXPECT_FALSE(M.Del(overlay)); // its group is protected, waiting or not
  };
  M.Generate();
  red->OnDraw = nullptr;
  EXPECT_EQ(ObjectByHandle(lateKey), nullptr);
  ASSERT_EQ(M.LayerCount(), 2);
  EXPECT_EQ(M.Record(0).Layer, red);
  EXPECT_EQ(M.Record(1).Layer, overlay);
  M.Generate();
  ExpectColor(Image, 150, 50, 255, 0, 0);
}
TEST_F(AlphaRenderDraw, FailuresOfALayerLeaveTheRedrawUsable) {
  TBox *red = Box("red.shp", {-1000, -1000, 1000, 1000}, Qt::red);
  red->OnDraw = [](TBox &) { throw ERvError(QStringLiteral("сбой слоя")); };
  EXPECT_EQ(FailureOf([&] { M.Generate(); }), QStringLiteral("сбой слоя"));
  EXPECT_FALSE(M.InDraw());
  red->OnDraw = nullptr;
  M.Generate();
  ExpectColor(Image, 10, 10, 255, 0, 0);
}

// What a layer found while drawing reaches the model's log once, named by
// the layer, and the picture is drawn all the same.
TEST_F(AlphaRenderDraw, WarningsOfALayerReachTheLogOnce) {
  QStringList log;
  M.LogHandler = [&](const QString &Line) { log << Line; };
  TBox *red = Box("red.shp", {-1000, -1000, 1000, 1000}, Qt::red);
  red->OnDraw = [](TBox &B) { B.Warn(QStringLiteral("лист X1Y0.jpg не показан")); };
  M.Generate();
  EXPECT_EQ(log, QStringList{QStringLiteral("red.shp: лист X1Y0.jpg не показан")});
  ExpectColor(Image, 10, 10, 255, 0, 0);
  red->OnDraw = nullptr;
  red->NeedToRepaint = true;
  M.Generate();
  EXPECT_EQ(log.size(), 1);
}

TEST_F(AlphaRenderDraw, AViewWithoutAScalePlacesNoPicture) {
  // Before the view is fitted its scale is 0 and it shows no finite part of the map.
  Box("red.shp", {-1000, -1000, 1000, 1000}, Qt::red);
  M.SetScale(0);
  M.Generate();
  EXPECT_FALSE(M.InDraw());
  for (const QPoint p : {QPoint(0, 0), QPoint(100, 50), QPoint(199, 99)})
    EXPECT_EQ(Pixel(Image, p.x(), p.y()), QColor(Qt::white)) << p.x() << "," << p.y();
  M.SetScale(1);
  M.Generate();
  ExpectColor(Image, 100, 50, 255, 0, 0);
}

TEST_F(AlphaRenderDraw, DebugModeWritesThePaintCounter) {
  Box("white.shp", {-1000, -1000, 1000, 1000}, Qt::white);
  M.DebugMode = true;
  M.Generate();
  bool inked = false;
  for (int y = 0; y < 15 && !inked; ++y)
    for (int x = 0; x < 100 && !inked; ++x)
      inked = Pixel(Image, x, y) != QColor(Qt::white);
  EXPECT_TRUE(inked);
  EXPECT_EQ(Pixel(Image, 199, 99), QColor(Qt::white));
}

TEST_F(AlphaRenderDraw, WholeMapPictureAsA24BitBitmap) {
  Box("red.shp", {0, 0, 100, 50}, Qt::red);
  M.SetScale(2);
  M.SetViewPoint({7, 8});
  QBuffer stream;
  stream.open(QIODevice::WriteOnly);
  M.Map2BMP(stream, {0, 0, 100, 50});
  const QByteArray bmp = stream.data();
  ASSERT_GT(bmp.size(), 54);
  EXPECT_EQ(bmp.left(2), QByteArray("BM"));
  EXPECT_EQ(qFromLittleEndian<qint32>(bmp.constData() + 18), 220);
  EXPECT_EQ(qFromLittleEndian<qint32>(bmp.constData() + 22), 110);
  EXPECT_EQ(qFromLittleEndian<quint16>(bmp.constData() + 28), 24);
  EXPECT_EQ(M.ViewPoint().X, 7);
  EXPECT_EQ(M.ViewPoint().Y, 8);
  EXPECT_FALSE(M.InDraw());
  const QImage picture = QImage::fromData(bmp, "BMP");
  ASSERT_FALSE(picture.isNull());
  picture.save(TestOutDir() + QStringLiteral("/map_whole.png"));
  // The extent in the middle, a margin of a twentieth of its size around it.
  EXPECT_EQ(Pixel(picture, 110, 55), QColor(Qt::red));
  EXPECT_EQ(Pixel(picture, 3, 55), QColor(Qt::white));
  EXPECT_EQ(Pixel(picture, 110, 2), QColor(Qt::white));
}

TEST_F(AlphaRenderDraw, BlinkRunsTheOpacityDownAndUpAgain) {
  VGLayer *current = AddLayer(M, Full("Overlay", "Current object"), QStringLiteral("Текущий объект"));
  EXPECT_FALSE(M.BlinkAt(current, 1)); // no shape, no blinking
  AddPoint(current, 0, 0);
  current->Speed = 2; // twice a second
  const struct {
    double phase; // fraction of a period
    int opacity;
  } cases[] = {{0.01, 250}, {0.25, 127}, {0.5, 0}, {0.75, 128}, {1.25, 127}};
  for (const auto &c : cases) {
    const double moment = (1000 + c.phase) / (86400.0 * 2); // seconds * speed = 1000 + phase
    M.BlinkAt(current, moment);
    EXPECT_NEAR(current->Opacity, c.opacity, 1) << c.phase;
  }
  current->Opacity = 127;
  EXPECT_FALSE(M.BlinkAt(current, 1000.25 / (86400.0 * 2)));
  EXPECT_TRUE(M.BlinkAt(current, 1000.5 / (86400.0 * 2)));

  // A blinking layer is composed again whenever its opacity moved (about
  // 10 steps in 20 ms at one period a second) and only then: across the
  // wrap at a whole period two moments 20 ms apart can share an opacity.
  current->Animation = QStringLiteral("Blink");
  current->Speed = 1;
  M.Generate();
  int moved = 0;
  for (int i = 0; i < 5; ++i) {
    const int paints = M.PaintCount();
    const quint8 before = current->Opacity;
    QThread::msleep(20);
    M.Generate();
    const bool changed = current->Opacity != before;
    moved += changed ? 1 : 0;
    EXPECT_EQ(M.PaintCount(), paints + (changed ? 1 : 0)) << i;
  }
  EXPECT_GE(moved, 4);
}

TEST_F(AlphaRenderDraw, AFlowAnimatedLayerIsComposedAtEveryRedraw) {
  VGLayer *pipes = AddLayer(M, Full("Model", "Pipe"), QStringLiteral("Трубы"));
  AddLine(pipes, {{-50, 0}, {50, 0}});
  M.Generate();
  const int paints = M.PaintCount();
  M.Generate();
  EXPECT_EQ(M.PaintCount(), paints); // nothing changed
  pipes->AnimateFlow = true;
  M.Generate();
  M.Generate();
  EXPECT_EQ(M.PaintCount(), paints + 2);
  // A model without a usable target draws nothing.
  QImage none;
  M.SetTarget(&none);
  M.Generate();
  EXPECT_EQ(M.PaintCount(), paints + 2);
}

TEST_F(AlphaRenderDraw, CalculatedColumnsFlagTheirLayers) {
  TMemTable::Getters().Register(QStringLiteral("GetCalc"), [](TMemTable *, const QString &, qint64, int) {
    return QStringLiteral("1");
  });
  const QStringList cols = {QStringLiteral("Stored=Хранимый\r\nType=F"),
                            QStringLiteral("Calc=Расчетный\r\nType=F\r\nMethod=GetCalc")};
  VGLayer *byCalc = AddLayer(M, Full("Model", "Junction"), QStringLiteral("Узлы"), cols);
  VGLayer *byLabel = AddLayer(M, Full("Model", "Pipe"), QStringLiteral("Трубы"), cols);
  VGLayer *byStored = AddLayer(M, Full("Model", "Tank"), QStringLiteral("Баки"), cols);
  VGLayer *custom = AddLayer(M, Full("Model", "CalGrid"), QStringLiteral("Табло"), cols);
  byCalc->ColorField = QStringLiteral("Calc");
  byLabel->DrawField = QStringLiteral("calc");
  byStored->ColorField = QStringLiteral("Stored");
  custom->CustomDraw = [](VGLayer *, const TFExtent &, TLgCanvas *, TObject *) { return -1; };
  for (VGLayer *l : {byCalc, byLabel, byStored, custom})
    l->NeedToRepaint = false;
  M.InvalidateCalculated();
  EXPECT_TRUE(byCalc->NeedToRepaint);
  EXPECT_TRUE(byLabel->NeedToRepaint);
  EXPECT_FALSE(byStored->NeedToRepaint);
  EXPECT_TRUE(custom->NeedToRepaint);
  TMemTable::Getters().Clear();
}

// The composition blends opaque and transparent pixels itself and leaves
// rows of other alpha and translucent layers to the painter; every pixel
// must come out as the painter's source-over blend of the layer pictures
// onto white makes it, in the map view's own image format.
TEST_F(AlphaRenderDraw, LayerPicturesComposeAsThePainterBlendsThem) {
  struct TCase {
    const char *Name;
    quint8 Opacity;
    bool Flow; // lines whose alpha carries a flow phase
  };
  const TCase cases[] = {{"opaque", 255, false}, {"flow", 255, true}, {"translucent", 128, false}};
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Name);
    TAlphaRender m;
    m.LoadGroups(StandardGroups());
    m.InvertY = true;
    QImage target(203, 101, QImage::Format_ARGB32); // a width of no whole groups of pixels
    m.SetTarget(&target);
    m.SetScale(1);
    VGLayer *under = AddLayer(m, Full("Background", "Areas"), QStringLiteral("Области"));
    under->PenColor = 0x00C000;
    under->PenWidth = QStringLiteral("-5");
    AddLine(under, {{-90, -40}, {90, 40}});
    VGLayer *pipes = AddLayer(m, Full("Model", "Pipe"), QStringLiteral("Трубы"),
                              {QStringLiteral("ResFlow=Расход\r\nType=F")});
    pipes->PenColor = 0xFF0000;
    pipes->Opacity = c.Opacity;
    pipes->AnimateFlow = c.Flow;
    const int flow = pipes->Sem()->ColID(QStringLiteral("ResFlow"));
    for (int i = 0; i < 9; ++i) {
      const qint64 id = AddLine(pipes, {{-100.0 + i * 20, -50}, {-60.0 + i * 17, 50}});
      pipes->Sem()->Put(flow, id, QString::number(0.05 * (i + 1)), 0);
    }
    m.Generate();

    QImage expected(target.size(), QImage::Format_ARGB32);
    expected.fill(0xFFFFFFFFu);
    bool partial = false;
    {
      QPainter p(&expected);
      for (int i = 0; i < m.LayerCount(); ++i) {
        const TAlphaRender::TListRec &rec = m.Record(i);
        if (!rec.IsReady || !rec.Layer->Visible)
          continue;
        p.setOpacity(rec.Layer->Opacity / 255.0);
        p.drawImage(0, 0, rec.ReadyBitmap);
        for (int y = 0; y < rec.ReadyBitmap.height(); ++y)
          for (int x = 0; x < rec.ReadyBitmap.width(); ++x)
            partial = partial || (qAlpha(rec.ReadyBitmap.pixel(x, y)) % 255 != 0);
      }
    }
    EXPECT_EQ(partial, c.Flow); // the flow case does reach the painter's rows
    int drawn = 0;
    for (int y = 0; y < target.height(); ++y)
      for (int x = 0; x < target.width(); ++x)
        drawn += target.pixel(x, y) != 0xFFFFFFFFu;
    EXPECT_GT(drawn, 500);
    EXPECT_TRUE(target == expected);
    target.save(TestOutDir() + QStringLiteral("/compose_%1.png").arg(QLatin1String(c.Name)));
  }
}
