// The picture layer: opening picture files, placement texts in settings,
// drawing into the view, and a bitmap handed over by its painter.

#include "geo/LayerKinds.h"
#include "geo/formats/pic/PictureLayer.h"

#include "TestData.h"
#include "core/Errors.h"
#include "core/StringList.h"
#include "core/SettingsStore.h"
#include "core/LargeCanvas.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// A picture whose upper half is red and lower half blue, saved as PNG.
QString TwoBandPicture(int W, int H) {
  QImage image(W, H, QImage::Format_RGB32);
  QPainter p(&image);
  p.fillRect(0, 0, W, H / 2, Qt::red);
  p.fillRect(0, H / 2, W, H - H / 2, Qt::blue);
  p.end();
  const QString path = TestOutDir() + QStringLiteral("/bands.png");
  EXPECT_TRUE(image.save(path));
  return path;
}

struct TCanvas {
  QImage Image{100, 100, QImage::Format_BGR888};
  TLgCanvas Canvas{Image};
  TCanvas(bool InvertY) {
    Image.fill(Qt::white);
    Canvas.InvertY = InvertY;
  }
  QColor At(int X, int Y) const { return Image.pixelColor(X, Y); }
};

// Points the settings file at a fresh folder for the life of the object.
struct TSettingsHome {
  QByteArray Old = qgetenv("APPDATA");
  TSettingsHome() {
    const QString base = TestOutDir() + QStringLiteral("/appdata");
    QDir(base).removeRecursively();
    QDir().mkpath(base);
    qputenv("APPDATA", base.toUtf8());
  }
  ~TSettingsHome() { qputenv("APPDATA", Old); }
};

} // namespace

TEST(VGLayerPic, OpenPlacesThePictureAtItsPixelSize) {
  VGLayerPic pic;
  const QString path = TwoBandPicture(200, 100);
  EXPECT_EQ(pic.Open(path), QString());
  EXPECT_EQ(pic.Extent(), (TFExtent{0, 0, 200, 100}));
  EXPECT_EQ(pic.PicSize(), QSize(200, 100));
  EXPECT_EQ(pic.Name, path);
  EXPECT_TRUE(pic.Visible);
  EXPECT_THROW(pic.Open(TestOutDir() + QStringLiteral("/none.png")), ERvError);
}

TEST(VGLayerPic, SampleOpensAtTheSizeGdalReports) {
  const QString path = OracleDataDir() + QStringLiteral("/gis/raster/test.png");
  QProcess gdal;
  gdal.start(QStringLiteral("gdalinfo"), {path});
  ASSERT_TRUE(gdal.waitForFinished(30000));
  const QRegularExpressionMatch m =
      QRegularExpression(QStringLiteral("Size is (\\d+), (\\d+)")).match(QString::fromUtf8(gdal.readAllStandardOutput()));
  ASSERT_TRUE(m.hasMatch());
  VGLayerPic pic;
  pic.Open(path);
  EXPECT_EQ(pic.PicSize(), QSize(m.captured(1).toInt(), m.captured(2).toInt()));
}

TEST(VGLayerPic, SetExtentWritesTwoDecimalTextsToTheSettingsFile) {
  const TSettingsHome home;
  VGLayerPic pic;
  pic.Name = QStringLiteral("plan.png");
  pic.SetExtent({1.5, 2, 3.25, 4});
  EXPECT_EQ(QStringList({pic.MinX, pic.MinY, pic.MaxX, pic.MaxY}),
            QStringList({"1.50", "2.00", "3.25", "4.00"}));
  EXPECT_EQ(FileBytes(SettingsIniPath()),
            QByteArray("[plan.png]\r\nMinX=1.50\r\nMinY=2.00\r\nMaxX=3.25\r\nMaxY=4.00\r\n"));
}

TEST(VGLayerPic, DrawsNorthUpOnEitherRowDirection) {
  VGLayerPic pic;
  pic.Open(TwoBandPicture(40, 40));
  for (bool invert : {true, false}) {
    TCanvas c(invert);
    pic.NeedToRepaint = true;
    EXPECT_EQ(pic.Repaint({0, 0, 40, 40}, &c.Canvas, nullptr), 1);
    EXPECT_FALSE(pic.NeedToRepaint);
    EXPECT_TRUE(pic.NeedToRebuild);
    // Canvas rows grow downward with InvertY; without it they grow with map Y.
    EXPECT_EQ(c.At(50, invert ? 10 : 90), QColor(Qt::red)) << invert;
    EXPECT_EQ(c.At(50, invert ? 90 : 10), QColor(Qt::blue)) << invert;
  }
}

TEST(VGLayerPic, ViewsAndScalesThatDrawNothing) {
  VGLayerPic pic;
  pic.Open(TwoBandPicture(40, 40));
  TCanvas c(true);
  // A view that misses the picture: nothing drawn, the flag still cleared.
  pic.NeedToRepaint = true;
  EXPECT_EQ(pic.Repaint({100, 100, 140, 140}, &c.Canvas, nullptr), -1);
  EXPECT_FALSE(pic.NeedToRepaint);
  EXPECT_EQ(c.At(50, 50), QColor(Qt::white));
  // A scale range that excludes the canvas's scale leaves the flags alone.
  pic.MinScale = QStringLiteral("10");
  pic.MaxScale = QStringLiteral("20");
  pic.NeedToRepaint = true;
  EXPECT_EQ(pic.Repaint({0, 0, 40, 40}, &c.Canvas, nullptr), -1);
  EXPECT_TRUE(pic.NeedToRepaint);
  // lo >= hi: the range is ignored, at any scale.
  pic.MinScale = QStringLiteral("10");
  pic.MaxScale = QStringLiteral("5");
  for (double scale : {0.01, 7.0, 1000.0}) {
    c.Canvas.Scale = scale;
    EXPECT_EQ(pic.Repaint({0, 0, 40, 40}, &c.Canvas, nullptr), 1) << scale;
  }
  // A placement without width or height draws nothing instead of dividing by zero.
  pic.MinScale.clear();
  TCanvas blank(true);
  for (const TFExtent &e : {TFExtent{5, 5, 5, 30}, TFExtent{5, 5, 30, 5}, TFExtent{0, 0, 0, 0}}) {
    pic.ImportSettings(TStringList());
    TStringList place;
    place.Add(QStringLiteral("MinX=") + QString::number(e.MinX));
    place.Add(QStringLiteral("MinY=") + QString::number(e.MinY));
    place.Add(QStringLiteral("MaxX=") + QString::number(e.MaxX));
    place.Add(QStringLiteral("MaxY=") + QString::number(e.MaxY));
    pic.ImportSettings(place);
    ASSERT_EQ(pic.Extent(), e);
    EXPECT_EQ(pic.Repaint({0, 0, 40, 40}, &blank.Canvas, nullptr), -1);
  }
  EXPECT_EQ(blank.At(20, 80), QColor(Qt::white));
}

TEST(VGLayerPic, HandedOverBitmapShowsWhatItsPainterDrewLast) {
  VGLayerPic pic;
  QImage *bitmap = pic.SetPic(std::make_unique<QImage>(10, 10, QImage::Format_BGR888));
  bitmap->fill(Qt::green);
  pic.ImportSettings(TStringList());
  EXPECT_EQ(pic.Extent(), (TFExtent{0, 0, 10, 10}));
  TCanvas c(true);
  pic.Repaint({0, 0, 10, 10}, &c.Canvas, nullptr);
  EXPECT_EQ(c.At(50, 50), QColor(Qt::green));
  bitmap->fill(Qt::yellow); // no call to the layer
  pic.Repaint({0, 0, 10, 10}, &c.Canvas, nullptr);
  EXPECT_EQ(c.At(50, 50), QColor(Qt::yellow));
}

TEST(VGLayerPic, SettingsLinesRoundTrip) {
  VGLayerPic pic;
  const QString path = TwoBandPicture(200, 100);
  pic.Open(path);
  TStringList out;
  pic.ExportSettings(out);
  EXPECT_EQ(out.Text(), QStringLiteral("Filename=%1\r\nOpacity=255\r\nVisible=-1\r\nMinScale=\r\nMaxScale=\r\n"
                                       "MinX=\r\nMinY=\r\nMaxX=\r\nMaxY=\r\n")
                            .arg(path));
  // Empty texts read back as the whole picture at the origin.
  VGLayerPic back;
  back.Open(path);
  TStringList in;
  in.Add(QStringLiteral("Opacity=128"));
  in.Add(QStringLiteral("Visible=0"));
  in.Add(QStringLiteral("MinX=10"));
  back.ImportSettings(in);
  EXPECT_EQ(back.Extent(), (TFExtent{10, 0, 200, 100}));
  EXPECT_EQ(back.Opacity, 128);
  EXPECT_FALSE(back.Visible);
  // Opacity beyond the byte is clamped, not wrapped; non-numbers raise.
  for (const auto &[text, value] : {std::pair{"300", 255}, std::pair{"-5", 0}}) {
    TStringList o;
    o.Add(QStringLiteral("Opacity=") + QLatin1String(text));
    back.ImportSettings(o);
    EXPECT_EQ(back.Opacity, value) << text;
  }
  TStringList bad;
  bad.Add(QStringLiteral("Opacity=half"));
  EXPECT_THROW(back.ImportSettings(bad), ERvError);
}

TEST(VGLayerPic, RegistryMakesPictureLayers) {
  EXPECT_NE(dynamic_cast<VGLayerPic *>(LayerKinds().Create(QStringLiteral("VGLayerPic")).get()), nullptr);
}
