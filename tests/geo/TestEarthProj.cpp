#include "geo/EarthProj.h"

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

struct TLonLat {
  double Lon, Lat;
};

// Runs cs2cs over "x y" lines and answers the first two numbers of every
// output line.
std::vector<TFPoint> Cs2cs(const QStringList &args, const std::vector<TFPoint> &input) {
  const QString exe = QStandardPaths::findExecutable(QStringLiteral("cs2cs"));
  if (exe.isEmpty()) {
    ADD_FAILURE() << "cs2cs not found: the test command installs it (proj-bin)";
    return {};
  }
  QProcess proc;
  proc.start(exe, QStringList{QStringLiteral("-f"), QStringLiteral("%.10f")} + args);
  QByteArray text;
  for (const TFPoint &p : input)
    text += QByteArray::number(p.X, 'f', 12) + ' ' + QByteArray::number(p.Y, 'f', 12) + " 0\n";
  proc.write(text);
  proc.closeWriteChannel();
  if (!proc.waitForFinished(30000) || proc.exitCode() != 0) {
    ADD_FAILURE() << "cs2cs failed: " << proc.readAllStandardError().toStdString();
    return {};
  }
  std::vector<TFPoint> out;
  for (const QByteArray &line : proc.readAllStandardOutput().split('\n')) {
    const QList<QByteArray> f = line.simplified().split(' ');
    if (f.size() >= 2)
      out.push_back({f[0].toDouble(), f[1].toDouble()});
  }
  EXPECT_EQ(out.size(), input.size());
  return out;
}

QStringList GkArgs(int zone) {
  return QStringLiteral("+proj=tmerc +lat_0=0 +lon_0=%1 +k=1 +x_0=%2 +y_0=0 +ellps=krass +units=m")
      .arg(6 * zone - 3)
      .arg(zone * 1000000 + 500000)
      .split(' ');
}

} // namespace

TEST(EarthProj, GaussKrugerExampleAndRoundTrip) {
  EXPECT_EQ(GaussKrugerZone(37.62), 7);
  double N, E;
  GaussKrugerForward(55.75, 37.62, 0, N, E, 7);
  EXPECT_NEAR(N, 6181699.09, 0.01);
  EXPECT_NEAR(E, 7413344.62, 0.01);
  EXPECT_EQ(GaussKrugerForwardX(55.75, 37.62, 123, 7), N); // the height is not used
  double N2, E2;
  GaussKrugerForward(55.75, 37.62, 0, N2, E2, GaussKrugerZoneFromLon);
  EXPECT_EQ(E2, E);

  double lat, lon;
  int zone = 7;
  GaussKrugerInverse(E, N, lat, lon, zone);
  EXPECT_NEAR(lat, 55.75, 1e-8);
  EXPECT_NEAR(lon, 37.62, 1e-8);

  // Zone 255 is taken from the millions of the easting and given back.
  zone = GaussKrugerAnyZone;
  GaussKrugerInverse(E, N, lat, lon, zone);
  EXPECT_EQ(zone, 7);
  EXPECT_NEAR(lon, 37.62, 1e-8);
  GaussKrugerInverse(E, N, lat, lon, zone); // a second call keeps it
  EXPECT_EQ(zone, 7);
  // Zones 0 .. 59 are used as given, 60 and above are taken from the easting.
  zone = 0;
  GaussKrugerInverse(E - 7000000, N, lat, lon, zone);
  EXPECT_EQ(zone, 0);
  EXPECT_NEAR(lon, 37.62 - 42, 1e-8);
  zone = 60;
  GaussKrugerInverse(E, N, lat, lon, zone);
  EXPECT_EQ(zone, 7);
}

// A layer taken to Gauss-Kruger with the zone left to the coordinates and
// back finds its zone again from the easting, west of Greenwich as well.
TEST(EarthProj, GaussKrugerZoneFoundAgainFromTheEasting) {
  for (const double lon : {37.62, 0.5, -3.0, -6.5, -20.0, -171.7, 179.0}) {
    const int zone = GaussKrugerZone(lon);
    double e = 0, n = 0;
    WgsToGaussKruger(50, lon, e, n, zone);
    double lat = 0, back = 0;
    int found = GaussKrugerAnyZone;
    GaussKrugerInverse(e, n, lat, back, found);
    EXPECT_EQ(found, zone) << lon;
    // SK-42 degrees: the datum shift stays, some seconds of arc.
    EXPECT_NEAR(back, lon, 0.01) << lon;
    EXPECT_NEAR(lat, 50, 0.01) << lon;
    // The zone is the one whose central meridian is nearest.
    EXPECT_LE(std::fabs(lon - (6.0 * zone - 3)), 3) << lon;
  }
}

// A zone handed in is the plane every point goes to, also where zones are
// negative (west of 6 degrees west): points on both sides of a zone border,
// each converted in the one zone, against PROJ's transverse Mercator about
// that zone's central meridian with its false easting.
TEST(EarthProj, AGivenZoneWestOfGreenwichHoldsForEveryPoint) {
  const struct {
    int Zone;
    std::vector<TFPoint> LonLat;
  } cases[] = {
      {-1, {{-12.1, 50}, {-11.9, 50}}}, // the border of zones -2 and -1
      {-2, {{-12.1, 50}, {-11.9, 50}}},
      {-29, {{-174.2, 60}, {-173.8, 60}}}, // the border of zones -29 and -28
      {0, {{-6.1, 50}, {-5.9, 50}}},
      {2, {{11.9, 50}, {12.1, 50}}}, // east of Greenwich for comparison
  };
  for (const auto &c : cases) {
    const std::vector<TFPoint> proj = Cs2cs(QStringLiteral("+proj=longlat +datum=WGS84 +to").split(' ') +
                                                GkArgs(c.Zone) +
                                                QStringList{QStringLiteral("+towgs84=23.92,-141.27,-80.9,0,0,0,0")},
                                            c.LonLat);
    ASSERT_EQ(proj.size(), c.LonLat.size());
    for (size_t i = 0; i < proj.size(); ++i) {
      double E = 0, N = 0;
      WgsToGaussKruger(c.LonLat[i].Y, c.LonLat[i].X, E, N, c.Zone);
      EXPECT_LT(std::hypot(E - proj[i].X, N - proj[i].Y), 0.02) << "zone " << c.Zone << " lon " << c.LonLat[i].X;
    }
  }
  // A line across the border at 12 degrees west, its centre in zone -1: both
  // ends in that zone.
  TGeometry g(3, nullptr, 0);
  g.SetPoint(0, TFPoint::Create(-12.1, 50));
  g.SetPoint(1, TFPoint::Create(-11.8, 50));
  g.FillExtent();
  GeomDegreesToGaussKruger(g, GaussKrugerZoneFromLon);
  for (int i = 0; i < 2; ++i) {
    double E = 0, N = 0;
    WgsToGaussKruger(50, i == 0 ? -12.1 : -11.8, E, N, -1);
    EXPECT_EQ(g.GetPoint(i), TFPoint::Create(E, N)) << i;
  }
}

TEST(EarthProj, Mercator) {
  double x = 180, y = 90;
  MercatorForward(x, y);
  EXPECT_NEAR(x, 20037508.34, 0.01);
  double x2 = 0, y2 = 89.5;
  MercatorForward(x2, y2);
  EXPECT_EQ(y, y2); // clamped at 89.5
  double south = 0, southY = -95;
  MercatorForward(south, southY);
  EXPECT_NEAR(southY, -y2, 1e-6);

  double lon = 37.62, lat = 55.75;
  MercatorForward(lon, lat);
  MercatorInverse(lon, lat);
  EXPECT_NEAR(lon, 37.62, 1e-12);
  EXPECT_NEAR(lat, 55.75, 1e-9);

  // A NaN northing never converges; the iteration still ends.
  double nx = 1, ny = NaN;
  MercatorInverse(nx, ny);
  EXPECT_TRUE(std::isnan(ny));

  TGeometry g(TFPoint::Create(x2, y2));
  GeomMercatorToDegrees(g);
  EXPECT_NEAR(g.GetPoint(0).Y, 89.5, 1e-9);
  EXPECT_NEAR(g.Extent.MaxY, 89.5, 1e-9);
}

TEST(EarthProj, DatumShiftAndGeometries) {
  // The shift moves a Moscow point by some 130 m on the ground.
  double E, N, e0, n0;
  WgsToGaussKruger(55.75, 37.62, E, N, 7);
  GaussKrugerForward(55.75, 37.62, 0, n0, e0, 7);
  const double moved = std::hypot(E - e0, N - n0);
  EXPECT_GT(moved, 50);
  EXPECT_LT(moved, 200);
  EXPECT_DOUBLE_EQ(WgsToSk42Lat(55.75, 37.62, 10), 55.75 - ShiftLatSeconds(55.75, 37.62, 10) / 3600);
  EXPECT_DOUBLE_EQ(WgsToSk42Lon(55.75, 37.62, 10), 37.62 - ShiftLonSeconds(55.75, 37.62, 10) / 3600);

  // A line across the 36th meridian gets one zone, taken from its centre (36.05: zone 7).
  auto g = std::make_unique<TGeometry>(3, nullptr, 0);
  g->SetPoint(0, TFPoint::Create(35.9, 55));
  g->SetPoint(1, TFPoint::Create(36.2, 55));
  g->FillExtent();
  GeomDegreesToGaussKruger(*g, GaussKrugerZoneFromLon);
  EXPECT_EQ(int(g->GetPoint(0).X / 1000000), 7);
  EXPECT_EQ(int(g->GetPoint(1).X / 1000000), 7);
  double e1, n1;
  WgsToGaussKruger(55, 35.9, e1, n1, 7);
  EXPECT_EQ(g->GetPoint(0), TFPoint::Create(e1, n1));
  EXPECT_EQ(g->Extent.MinX, e1);
}

TEST(EarthProj, ReprojectExtent) {
  const TFExtent gk{7400000, 6170000, 7420000, 6190000};
  struct Case {
    int from, to;
    bool ok, unchanged;
  } cases[] = {
      {ProjectionCode(pkGaussKruger, GaussKrugerAnyZone), ProjectionCode(pkDegrees), true, false},
      {ProjectionCode(pkGaussKruger, 7), ProjectionCode(pkDegrees), true, false},
      {ProjectionCode(pkLocal), ProjectionCode(pkDegrees), false, true},
      {ProjectionCode(pkGaussKruger, 7), ProjectionCode(pkGaussKruger, 8), true, true},
      {ProjectionCode(pkDegrees), ProjectionCode(pkGaussKruger, 7), false, true},
  };
  for (const Case &c : cases) {
    TFExtent dst{1, 2, 3, 4};
    double angle = 99;
    EXPECT_EQ(ReprojectExtent(gk, c.from, c.to, dst, angle), c.ok) << c.from << "->" << c.to;
    EXPECT_EQ(dst == gk, c.unchanged) << c.from << "->" << c.to;
    if (c.unchanged) {
      EXPECT_EQ(angle, 0);
    }
  }

  TFExtent deg;
  double angle;
  ASSERT_TRUE(ReprojectExtent(gk, ProjectionCode(pkGaussKruger, GaussKrugerAnyZone), ProjectionCode(pkDegrees),
                              deg, angle));
  double lat, lon;
  int zone = 7;
  GaussKrugerInverse(gk.MinX, (gk.MinY + gk.MaxY) / 2, lat, lon, zone);
  EXPECT_EQ(deg.MinX, lon);
  EXPECT_GT(deg.MaxY, deg.MinY);
  EXPECT_NEAR(deg.Center().X, 37.6, 0.1);
  // West of the central meridian (39) a meridian runs north toward it, that is
  // toward increasing easting, by |(L - L0) sin B| = 1.43 sin 55.8 = 1.18 degrees.
  EXPECT_NEAR(angle * 180 / M_PI, 1.18, 0.01);

  double mx = 180, my = 55.75;
  MercatorForward(mx, my);
  const TFExtent merc{0, 0, mx, my};
  ASSERT_TRUE(ReprojectExtent(merc, ProjectionCode(pkMercator), ProjectionCode(pkDegrees), deg, angle));
  EXPECT_NEAR(deg.MaxX, 180, 1e-6);
  EXPECT_NEAR(deg.MaxY, 55.75, 1e-9);
  EXPECT_EQ(angle, 0);
}

// Cross-check against PROJ over a grid across the zones of the country
// (latitudes 42 to 70, the whole width of six zones from 4 to 26).
//
// Forward (WGS 84 degrees to Gauss-Kruger metres): PROJ applies the
// three-parameter Helmert shift exactly and the extended transverse Mercator;
// ours is the abridged Molodensky shift with the same numbers and the
// GOST series. The abridged formulas drop terms of second order in the 165 m
// shift and in the axis and flattening differences (a few millimetres: the
// grid's worst is 4.3 mm), the series is good to well under a millimetre
// within a zone. 2 cm bounds that with room across the country and stays four
// orders of magnitude below the shift itself (about 130 m), so a sign or unit
// error in any shift term cannot pass.
// Inverse (Gauss-Kruger metres to SK-42 degrees, no datum shift): against
// PROJ's inverse on the Krasovsky ellipsoid; the series' truncation at the
// zone edges at high latitude reaches 1e-8 degrees, 3e-8 (3 mm) bounds it.
// Mercator: the e squared used differs from WGS 84's by 1.4e-11, worth
// 0.1 mm at high latitudes; 1 mm bounds it.
TEST(EarthProj, AgreesWithProj) {
  constexpr double ForwardTolerance = 0.02;  // metres
  constexpr double InverseTolerance = 3e-8;  // degrees
  constexpr double MercatorTolerance = 1e-3; // metres
  double worstForward = 0, worstInverse = 0, worstMercator = 0;
  for (int zone : {4, 7, 10, 14, 20, 26}) {
    std::vector<TFPoint> lonLat;
    for (double lat = 42; lat <= 70; lat += 4)
      for (double dl = -2.9; dl <= 2.95; dl += 0.725)
        lonLat.push_back(TFPoint::Create(6 * zone - 3 + dl, lat));

    const std::vector<TFPoint> proj = Cs2cs(
        QStringLiteral("+proj=longlat +datum=WGS84 +to").split(' ') + GkArgs(zone) +
            QStringList{QStringLiteral("+towgs84=23.92,-141.27,-80.9,0,0,0,0")},
        lonLat);
    ASSERT_EQ(proj.size(), lonLat.size());
    for (size_t i = 0; i < lonLat.size(); ++i) {
      double E, N;
      WgsToGaussKruger(lonLat[i].Y, lonLat[i].X, E, N, zone);
      const double d = std::hypot(E - proj[i].X, N - proj[i].Y);
      worstForward = std::max(worstForward, d);
      EXPECT_LT(d, ForwardTolerance) << "zone " << zone << " lon " << lonLat[i].X << " lat " << lonLat[i].Y;
    }

    // Inverse: from the grid points (taken as SK-42 positions) back to degrees.
    const std::vector<TFPoint> krass = Cs2cs(
        QStringLiteral("+proj=longlat +ellps=krass +to").split(' ') + GkArgs(zone), lonLat);
    ASSERT_EQ(krass.size(), lonLat.size());
    for (size_t i = 0; i < krass.size(); ++i) {
      double lat, lon;
      int z = GaussKrugerAnyZone;
      GaussKrugerInverse(krass[i].X, krass[i].Y, lat, lon, z);
      EXPECT_EQ(z, zone);
      const double d = std::max(std::fabs(lat - lonLat[i].Y), std::fabs(lon - lonLat[i].X));
      worstInverse = std::max(worstInverse, d);
      EXPECT_LT(d, InverseTolerance) << "zone " << zone << " lon " << lonLat[i].X << " lat " << lonLat[i].Y;
    }
  }

  std::vector<TFPoint> mercIn;
  for (double lat = -85; lat <= 85; lat += 17)
    for (double lon = -175; lon <= 175; lon += 50)
      mercIn.push_back(TFPoint::Create(lon, lat));
  const std::vector<TFPoint> merc = Cs2cs(
      QStringLiteral("+proj=longlat +datum=WGS84 +to +proj=merc +lon_0=0 +k=1 +x_0=0 +y_0=0 +datum=WGS84").split(' '),
      mercIn);
  ASSERT_EQ(merc.size(), mercIn.size());
  for (size_t i = 0; i < merc.size(); ++i) {
    double x = mercIn[i].X, y = mercIn[i].Y;
    MercatorForward(x, y);
    const double d = std::hypot(x - merc[i].X, y - merc[i].Y);
    worstMercator = std::max(worstMercator, d);
    EXPECT_LT(d, MercatorTolerance) << "lon " << mercIn[i].X << " lat " << mercIn[i].Y;
  }
  std::printf("worst deviation from PROJ: forward %.4f m, inverse %.2e deg, Mercator %.2e m\n", worstForward,
              worstInverse, worstMercator);
}
