// The map model's view: pixels and map coordinates, fitting, scale text and
// measures in metres.

#include "MapTestKit.h"

#include "core/Prompt.h"
#include "geo/EarthProj.h"

#include <cmath>

using namespace MapTest;

namespace {

// Exact halves and quarters throughout: the view arithmetic is exact here.
constexpr double Exact = 1e-9;

class AlphaRenderView : public TModelFixture {
protected:
  void SetUp() override {
    TModelFixture::SetUp();
    M.LoadGroups(StandardGroups());
    M.InvertY = true;
  }
  void Target(int W, int H) {
    Image = QImage(W, H, QImage::Format_RGB32);
    M.SetTarget(&Image);
  }
  TAlphaRender M;
  QImage Image;
};

void ExpectExtent(const TFExtent &E, double MinX, double MinY, double MaxX, double MaxY, double Tol) {
  EXPECT_NEAR(E.MinX, MinX, Tol);
  EXPECT_NEAR(E.MinY, MinY, Tol);
  EXPECT_NEAR(E.MaxX, MaxX, Tol);
  EXPECT_NEAR(E.MaxY, MaxY, Tol);
}

} // namespace

TEST_F(AlphaRenderView, PixelsAndMapPointsInLocalMetres) {
  const QPoint corner(0, 0);
  EXPECT_EQ(M.ClientToGIS(corner).X, 0); // no target image yet
  M.Pan(10, 10);
  EXPECT_EQ(M.ViewPoint().X, 0);

  Target(200, 100);
  M.SetScale(2);
  M.SetViewPoint({1000, 500});
  ExpectExtent(M.GetViewPort(), 950, 475, 1050, 525, Exact);
  for (const TFPoint p : {M.ClientToGIS(corner), M.ClientToPos(corner)}) {
    EXPECT_NEAR(p.X, 950, Exact);
    EXPECT_NEAR(p.Y, 525, Exact);
  }
  EXPECT_EQ(M.GetMultX(), 2);
  EXPECT_EQ(M.GetMultY(), -2);
  M.Pan(10, 20); // the picture follows the pointer: right and down
  EXPECT_NEAR(M.ViewPoint().X, 1005, Exact);
  EXPECT_NEAR(M.ViewPoint().Y, 490, Exact);

  M.InvertY = false;
  EXPECT_NEAR(M.ClientToGIS(corner).Y, 490 - 25, Exact);
  M.ImageOrigin = QPoint(3, 4);
  EXPECT_EQ(M.GetImageRect(), QRect(3, 4, 200, 100));
}

TEST_F(AlphaRenderView, DegreesOfLatitudeAreDrawnTallerByTheCosine) {
  Target(200, 100);
  M.Projection = ProjectionCode(pkDegrees);
  M.SetScale(1000);
  M.SetViewPoint({30, 60}); // c = 0.5
  const TFExtent v = M.GetViewPort();
  EXPECT_NEAR(v.Height() / v.Width(), 100.0 / 200.0 * 0.5, Exact);
  // Pixel (200, 0) is the top right corner in both conversions of an unrotated view.
  const TFPoint a = M.ClientToGIS(QPoint(200, 0)), b = M.ClientToPos(QPoint(200, 0));
  EXPECT_NEAR(a.X, v.MaxX, Exact);
  EXPECT_NEAR(a.Y, v.MaxY, Exact);
  EXPECT_NEAR(b.X, a.X, Exact);
  EXPECT_NEAR(b.Y, a.Y, Exact);
}

TEST_F(AlphaRenderView, FullExtentFitsTheLayersOrLeavesTheViewAlone) {
  Target(200, 100);
  M.SetViewPoint({7, 7});
  AddLayer(M, Full("Model", "Option"), QStringLiteral("Параметры"));
  EXPECT_TRUE(M.FullExtent().IsEmpty());
  EXPECT_EQ(M.Scale(), 1);
  EXPECT_EQ(M.ViewPoint().X, 7);

  VGLayer *j = AddLayer(M, Full("Model", "Junction"), QStringLiteral("Узлы"));
  AddPoint(j, 0, 0);
  AddPoint(j, 400, 100);
  int scaleEvents = 0;
  M.OnSetScale = [&] { ++scaleEvents; };
  ExpectExtent(M.FullExtent(), 0, 0, 400, 100, Exact);
  EXPECT_NEAR(M.Scale(), 0.5, Exact); // min(200 / 400, 100 / 100)
  EXPECT_NEAR(M.ViewPoint().X, 200, Exact);
  EXPECT_EQ(scaleEvents, 0); // set directly
}

TEST_F(AlphaRenderView, FullExtentBeyondTheProjectionWarnsOnceAndStillFits) {
  TNullPrompt prompt;
  SetPrompt(&prompt);
  Target(100, 100);
  M.Projection = ProjectionCode(pkDegrees);
  VGLayer *j = AddLayer(M, Full("Model", "Junction"), QStringLiteral("Узлы"));
  AddPoint(j, 100, 10);
  AddPoint(j, 200, 60);
  M.FullExtent();
  SetPrompt(nullptr);
  EXPECT_EQ(prompt.Messages,
            QStringList{QStringLiteral("Некоторые объекты выходят за проекцию, их отображение искажено.")});
  EXPECT_NEAR(M.ViewPoint().X, 150, Exact);
  EXPECT_NEAR(M.Scale(), 1, Exact); // min(100 / 100, 100 / 50)
}

TEST_F(AlphaRenderView, FitBoundsKeepsAMarginUnlessExact) {
  Target(200, 100);
  int scaleEvents = 0;
  M.OnSetScale = [&] { ++scaleEvents; };
  M.FitBounds({0, 0, 100, 100}, true);
  EXPECT_NEAR(M.Scale(), 1, Exact);
  M.FitBounds({0, 0, 100, 100}, false);
  EXPECT_NEAR(M.Scale(), 0.9, Exact);
  EXPECT_EQ(scaleEvents, 2);
  M.FitBounds({10, 0, 10, 50}, false); // no width: re-centred only
  EXPECT_NEAR(M.Scale(), 0.9, Exact);
  EXPECT_EQ(M.ViewPoint().X, 10);
  EXPECT_EQ(M.ViewPoint().Y, 25);
  EXPECT_EQ(scaleEvents, 2);
}

TEST_F(AlphaRenderView, ScaleText) {
  const struct {
    double n; // map metres per metre of screen
    const char *text;
  } cases[] = {{2499.6, "1:2500"}, {7.25, "1:7.25"}, {10, "1:10.00"}, {10.5, "1:10"}, {11.5, "1:12"}};
  M.PixelsPerInch = 96;
  for (const auto &c : cases) {
    M.SetScale(96 / 0.0254 / c.n);
    EXPECT_EQ(M.GetScale(), QString::fromLatin1(c.text)) << c.n;
  }
  // Zoomed out far past any whole number of 64 bits, the scale stays a positive number.
  M.SetScale(96 / 0.0254 / 1e20);
  const QString far = M.GetScale();
  ASSERT_TRUE(far.startsWith(QLatin1String("1:"))) << far.toStdString();
  EXPECT_NEAR(far.mid(2).toDouble() / 1e20, 1, 1e-12) << far.toStdString(); // a few ulps of the division
}

TEST_F(AlphaRenderView, LengthsAndAreasInMetres) {
  // Reference lengths on the ellipsoid: a degree of longitude at 55 degrees
  // north is about 64.06 km, a degree of latitude there about 111.3 km; 0.5 %
  // covers the difference between these and the Gauss-Kruger plane.
  auto line = [](std::vector<TFPoint> Points) {
    auto g = std::make_unique<TGeometry>(3, nullptr, 0);
    g->SetPointCnt(0);
    g->SetPartCnt(0);
    g->AddPart(Points.data(), int(Points.size()));
    g->FillExtent();
    return g;
  };
  M.Projection = ProjectionCode(pkDegrees);
  // Across the border of zones 6 and 7 (36 degrees east): each segment in its own zone.
  auto across = line({{35.5, 55}, {35.9, 55}, {36.5, 55}});
  EXPECT_NEAR(M.Perim(*across), 64060, 64060 * 0.005);
  EXPECT_EQ(across->GetPoint(2).X, 36.5); // degrees are measured without changing the shape
  auto polar = line({{10, 81}, {11, 81}});
  EXPECT_TRUE(std::isnan(M.Perim(*polar)));

  M.Projection = ProjectionCode(pkMercator);
  double x1 = 37, y1 = 55, x2 = 37, y2 = 56;
  MercatorForward(x1, y1);
  MercatorForward(x2, y2);
  auto meridian = line({{x1, y1}, {x2, y2}});
  EXPECT_NEAR(M.Perim(*meridian), 111300, 111300 * 0.005); // not the Mercator distance of some 194 km

  M.Projection = ProjectionCode(pkDegrees);
  auto square = line({{37, 55}, {37.01, 55}, {37.01, 55.01}, {37, 55.01}, {37, 55}});
  square->ShapeType = 5;
  EXPECT_NEAR(M.Square(*square), 640.6 * 1113, 640.6 * 1113 * 0.01);

  M.Projection = 5; // local metres of a zone: no measure
  EXPECT_TRUE(std::isnan(M.Perim(*line({{0, 0}, {1, 0}}))));
  M.Projection = 0;
  EXPECT_EQ(M.Perim(*line({{0, 0}, {3, 4}})), 5);
}

// West of 6 degrees west the zones are numbered below 0; a measure taken in
// one of them keeps all its points there, as it does east of Greenwich.
TEST_F(AlphaRenderView, LengthsAreasAndScaleAcrossZoneBordersBothSidesOfGreenwich) {
  auto line = [](std::vector<TFPoint> Points, int ShapeType) {
    auto g = std::make_unique<TGeometry>(3, nullptr, 0);
    g->SetPointCnt(0);
    g->SetPartCnt(0);
    g->AddPart(Points.data(), int(Points.size()));
    g->ShapeType = ShapeType;
    g->FillExtent();
    return g;
  };
  M.Projection = ProjectionCode(pkDegrees);
  // A zone border and the reference measures at 55 degrees north: a degree of
  // longitude of about 64.06 km, a square of 0.01 degree of 640.6 by 1113 m.
  for (const double border : {36.0, 0.0, -6.0, -12.0, -174.0}) {
    auto across = line({{border - 0.5, 55}, {border - 0.1, 55}, {border + 0.5, 55}}, 3);
    EXPECT_NEAR(M.Perim(*across), 64060, 64060 * 0.005) << border;
    const double w = border - 0.005, e = border + 0.005;
    auto square = line({{w, 55}, {e, 55}, {e, 55.01}, {w, 55.01}, {w, 55}}, 5);
    EXPECT_NEAR(M.Square(*square), 640.6 * 1113, 640.6 * 1113 * 0.01) << border;
    M.SetViewPoint(TFPoint::Create(border - 0.5, 55)); // the degree east of it lies across the border
    EXPECT_NEAR(M.GetDegreeSize(), 64060, 64060 * 0.005) << border;
  }
}

TEST(AlphaRenderViewAspect, FitExtentToAPicturesProportions) {
  const TFExtent e{0, 0, 100, 100};
  ExpectExtent(TAlphaRender::FitExtentToAspect(QSize(200, 100), e), 0, 25, 100, 75, Exact);
  ExpectExtent(TAlphaRender::FitExtentToAspect(QSize(100, 200), e), 25, 0, 75, 100, Exact);
}
