// Opening layer files into a model: unique names, the classes by extension,
// conversion into the model's projection and the errors passed on.

#include "MapTestKit.h"

#include "geo/EarthProj.h"
#include "geo/formats/ImportLayer.h"
#include "geo/formats/pic/VORNGisLayerPic.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>

using namespace MapTest;

namespace {

class OpenLayer : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(Load(M, TemplateLines("Empty.darOdizo")), QString());
    M.RefreshLayerList = [this](TAlphaRender *) { ++Refreshed; };
    M.LogHandler = [this](const QString &Msg) { Logged.append(Msg); };
    ASSERT_TRUE(Dir.isValid());
  }
  QString Write(const QString &Name, const QByteArray &Data) {
    QFile f(Dir.filePath(Name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(Data);
    return f.fileName();
  }

  TAlphaRender M;
  QTemporaryDir Dir;
  int Refreshed = 0;
  QStringList Logged;
};

TEST_F(OpenLayer, TheSameShapefileGetsNumberedNames) {
  const QString shp = TestDataDir() + QStringLiteral("/oracle/gis/generated/wells_gk7_cp1251.shp");
  QStringList names;
  for (int i = 0; i < 3; ++i) {
    VGLayerBase *l = M.OpenLayer(shp);
    ASSERT_NE(l, nullptr) << i;
    EXPECT_EQ(l->Caption, shp);
    names.append(l->Name);
  }
  EXPECT_EQ(names, (QStringList{shp, shp + QStringLiteral(" (1)"), shp + QStringLiteral(" (2)")}));
  EXPECT_NE(M.GetLayer(shp + QStringLiteral(" (2)")), nullptr);
  EXPECT_EQ(Refreshed, 3);
  EXPECT_TRUE(Logged.isEmpty());
}

TEST_F(OpenLayer, HeightTileNamesGiveTheCornerWithItsSigns) {
  const QByteArray zeros(kHgtTileBytes, '\0');
  M.Projection = ProjectionCode(pkGaussKruger, 7);
  QString error;
  auto *l = dynamic_cast<VGLayer *>(M.OpenLayer(Write(QStringLiteral("N55E037.hgt"), zeros), &error));
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(error, QString());
  EXPECT_EQ(l->Caption, QStringLiteral("Высоты 37 55"));
  EXPECT_EQ(l->Projection, M.Projection);
  double e = 0, n = 0;
  WgsToGaussKruger(56, 37, e, n, 7); // the first node is the north-west corner
  const TFPoint p = l->FirstPoint(l->Sem()->GetKey(0));
  EXPECT_NEAR(p.X, e, 200);
  EXPECT_NEAR(p.Y, n, 200);

  // South and west count negative (a model in degrees keeps them as read).
  M.Projection = ProjectionCode(pkDegrees);
  l = dynamic_cast<VGLayer *>(M.OpenLayer(Write(QStringLiteral("s12w045.HGT"), zeros)));
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->Caption, QStringLiteral("Высоты -45 -12"));
  EXPECT_EQ(l->FirstPoint(l->Sem()->GetKey(0)), (TFPoint{-45, -11}));
}

TEST_F(OpenLayer, KmlArrivesInTheModelsGaussKrugerCoordinates) {
  M.Projection = ProjectionCode(pkGaussKruger, 7);
  const QString kml = Write(QStringLiteral("w.kml"),
                            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kml xmlns=\"http://www.opengis.net/kml/2.2\">"
                            "<Folder><Document><Placemark><name>A</name><Point><coordinates>37.61,55.75,140"
                            "</coordinates></Point></Placemark></Document></Folder></kml>\n");
  auto *l = dynamic_cast<VGLayer *>(M.OpenLayer(kml));
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->Name, kml);
  EXPECT_EQ(l->Projection, M.Projection);
  double e = 0, n = 0;
  WgsToGaussKruger(55.75, 37.61, e, n, 7);
  const TFPoint p = l->FirstPoint(l->Sem()->GetKey(0));
  EXPECT_NEAR(p.X, e, 200);
  EXPECT_NEAR(p.Y, n, 200);
}

TEST_F(OpenLayer, PicturesOpenOnlyAsJpeg) {
  QImage img(8, 4, QImage::Format_RGB32);
  img.fill(Qt::red);
  ASSERT_TRUE(img.save(Dir.filePath(QStringLiteral("a.jpg")), "JPG"));
  ASSERT_TRUE(img.save(Dir.filePath(QStringLiteral("a.png")), "PNG"));
  ASSERT_TRUE(QFile::copy(Dir.filePath(QStringLiteral("a.jpg")), Dir.filePath(QStringLiteral("b.jpeg"))));
  EXPECT_NE(dynamic_cast<VGLayerPic *>(M.OpenLayer(Dir.filePath(QStringLiteral("a.jpg")))), nullptr);
  EXPECT_EQ(M.OpenLayer(Dir.filePath(QStringLiteral("a.png"))), nullptr);
  EXPECT_EQ(M.OpenLayer(Dir.filePath(QStringLiteral("b.jpeg"))), nullptr);
  EXPECT_EQ(M.OpenLayer(QString()), nullptr);
  EXPECT_EQ(Refreshed, 3); // not for the empty name
}

TEST_F(OpenLayer, FailuresAndPartReadsReachTheCallerAndTheLog) {
  QString error;
  EXPECT_EQ(M.OpenLayer(Dir.filePath(QStringLiteral("missing.shp")), &error), nullptr);
  EXPECT_FALSE(error.isEmpty());
  ASSERT_EQ(Logged.size(), 1);
  EXPECT_TRUE(Logged[0].contains(error));

  // A MIF whose data ends early still gives a layer, with the reason.
  Write(QStringLiteral("p.mid"), "");
  const QString mif = Write(QStringLiteral("p.mif"), "Version 300\r\nCharset \"WindowsCyrillic\"\r\nColumns 1\r\n  Name Char(10)\r\n");
  VGLayerBase *l = M.OpenLayer(mif, &error);
  EXPECT_NE(l, nullptr);
  EXPECT_EQ(error, QStringLiteral("EOF before data"));
  EXPECT_EQ(Logged.size(), 2);

  const QString empty = Dir.filePath(QStringLiteral("sheets")) + QLatin1Char('/');
  ASSERT_TRUE(QDir().mkpath(empty));
  EXPECT_EQ(M.OpenLayer(empty, &error), nullptr);
  EXPECT_EQ(error, QStringLiteral("Пустой набор изображений"));
}

} // namespace
