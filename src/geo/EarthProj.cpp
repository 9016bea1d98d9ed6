/*
 * Converts coordinates between degrees, ellipsoidal Mercator metres and zoned Gauss-Kruger metres,
 * for single points, whole geometries and viewport boxes. The way from WGS 84 to Gauss-Kruger
 * first computes the datum shift in arc seconds, subtracts it from latitude and longitude, and
 * then evaluates the projection series; the inverse series stops at SK-42 degrees. Terms that
 * several formulas need are gathered once in small structs and passed along. Mind the axes:
 * geometries hold easting or longitude in X, while GaussKrugerForward returns the northing in X.
 */
#include "geo/EarthProj.h"

#include "core/Numbers.h"

#include <cmath>

namespace {

constexpr double Pi = 3.14159265358979323846;

// Mercator on WGS 84.
constexpr double MercA = 6378137;                     // semi-major axis, m
constexpr double MercE2 = 0.006694380004260925;       // e squared as the maps use it
constexpr double MercMetresPerDegree = 111319.49079327357; // on the equator, m
constexpr double MercMaxLat = 89.5;                   // degrees
constexpr double DegPerRad = 57.29577951308232;

// Gauss-Kruger on the Krasovsky ellipsoid.
constexpr double KrasA = 6378245;            // semi-major axis, m
constexpr double GkArc = 6367558.4968;       // meridian-arc factor, m
constexpr double GkDegPerRad = 57.29577951;  // as the longitude terms use it

// Abridged Molodensky shift WGS 84 -> SK-42.
constexpr double ShA = 6378191;                   // mean semi-major axis, m
constexpr double ShE2 = 0.00669390080655363;      // mean e squared
constexpr double ShA1mE2 = 6335496.022120747;     // a (1 - e squared), m
constexpr double ShDa = -108;                     // WGS 84 minus Krasovsky, m
constexpr double ShDe2 = 9.583671753731274e-07;   // WGS 84 minus Krasovsky
constexpr double ShDx = 23.92, ShDy = -141.27, ShDz = -80.9; // origin shift, m
constexpr double Rho = 206264.8062;               // arc seconds per radian

double Sqr(double v) { return v * v; }

} // namespace

// ---------------------------------------------------------------------------
// Mercator

void MercatorForward(double &X, double &Y) {
  const double e = std::sqrt(MercE2);
  // At a pole the logarithm below would run to infinity, hence the clamp. NaN fails both
  // comparisons and passes through.
  const double lat = Y > MercMaxLat ? MercMaxLat : (Y < -MercMaxLat ? -MercMaxLat : Y);
  const double phi = lat * Pi / 180;
  const double es = e * std::sin(phi);
  // The tangent alone would be the spherical formula; the power term corrects for the ellipsoid.
  // At the equator t is 1, so Y becomes 0.
  const double t = std::tan((Pi / 2 - phi) / 2) / std::pow((1 - es) / (1 + es), e / 2);
  Y = -MercA * std::log(t);
  X = X * MercMetresPerDegree;
}

void MercatorInverse(double &X, double &Y) {
  const double e = std::sqrt(MercE2);
  const double t = std::exp(-Y / MercA);
  double phi = Pi / 2 - 2 * std::atan(t);
  // The latitude has no closed form here, so the spherical value is refined by repeated correction
  // until a step is at most 1e-9 radians, about 6 mm on the ground. After 15 rounds the last
  // estimate is taken as it stands.
  for (int i = 0; i < 15; ++i) {
    const double es = e * std::sin(phi);
    const double d = Pi / 2 - 2 * std::atan(t * std::pow((1 - es) / (1 + es), e / 2)) - phi;
    phi += d;
    if (std::fabs(d) <= 1e-9)
      break;
  }
  Y = phi * DegPerRad;
  X = X * DegPerRad / MercA;
}

void GeomMercatorToDegrees(TGeometry &G) {
  for (int i = 0; i < G.PointCnt(); ++i) {
    TFPoint p = G.GetPoint(i);
    MercatorInverse(p.X, p.Y);
    G.SetPoint(i, p);
  }
  // The cached extent still describes the metres until it is rebuilt from the new points.
  G.FillExtent();
}

// ---------------------------------------------------------------------------
// Gauss-Kruger (series of GOST R 51794-2001)

// Zones are counted down to the west of Greenwich too: rounding toward minus
// infinity keeps a western longitude in the zone whose central meridian is
// nearest, and keeps the easting's millions equal to the zone, so that the
// inverse finds the same zone again.
int GaussKrugerZone(double Lon) { return FloorToInt32((Lon + 6) / 6); }

void GaussKrugerInverse(double E, double N, double &Lat, double &Lon, int &Zone) {
  // Passing -1 therefore asks for the zone: an easting of 7400000 gives 7, and the caller gets it
  // back through the reference.
  if (Zone < 0 || Zone > 59)
    Zone = FloorToInt32(E * double(1e-6f)); // the factor is single precision on purpose
  const double b0 = N / GkArc;
  const double s0 = Sqr(std::sin(b0));
  // b is the latitude at which the central meridian has this northing; the corrections below start
  // from it.
  const double b = b0 + std::sin(2 * b0) * (0.00252588685 - 0.0000149186 * s0 + 0.00000011904 * s0 * s0);
  // For zone 7 the subtracted value is 7500000, the zone prefix and the 500 km false easting
  // together. What remains is the signed distance from the central meridian, scaled by the radius
  // at latitude b.
  const double z = (E - (10.0 * Zone + 5) * 100000) / (KrasA * std::cos(b));
  const double z2 = z * z;
  const double s = Sqr(std::sin(b));
  const double s2 = s * s, s3 = s2 * s;
  // Holds only even powers of z, so points equally far east and west of the meridian get the same
  // latitude.
  const double dB =
      z2 * std::sin(2 * b) *
      (0.251684631 - 0.003369263 * s + 0.000011276 * s2 -
       z2 * (0.10500614 - 0.04559916 * s + 0.00228901 * s2 - 0.00002987 * s3 -
             z2 * (0.042858 - 0.025318 * s + 0.014346 * s2 - 0.001264 * s3 -
                   z2 * (0.01672 - 0.0063 * s + 0.01188 * s2 - 0.00328 * s3))));
  // Odd in z, so the sign of the offset carries over to the longitude difference.
  const double dl =
      z * (1 - 0.0033467108 * s - 0.0000056002 * s2 - 0.0000000187 * s3 -
           z2 * (0.16778975 + 0.16273586 * s - 0.0005249 * s2 - 0.00000846 * s3 -
                 z2 * (0.0420025 + 0.1487407 * s + 0.005942 * s2 - 0.000015 * s3 -
                       z2 * (0.01225 + 0.09477 * s + 0.03282 * s2 + 0.00034 * s3 -
                             z2 * (0.0038 + 0.0524 * s + 0.0482 * s2 + 0.0032 * s3)))));
  Lat = (b - dB) * 180 / Pi;
  // The central meridian of zone 7 is 6 * 6.5 = 39 degrees, to which dl is added in radians.
  Lon = (6 * (Zone - 0.5) / GkDegPerRad + dl) * 180 / Pi;
}

namespace {

// Inputs shared by the northing and easting series: l is the longitude offset from the central
// meridian in radians and l2 its square, b the latitude in radians, and s, s2, s3 the powers of
// its squared sine.
struct TGkTerms {
  int zone;
  double l, l2, b, s, s2, s3;
};

TGkTerms GkTerms(double Lat, double Lon, int Zone) {
  // A western zone is negative and is kept as given: a length or an area
  // measured in one zone must not get a point of the next zone's plane.
  if (Zone == GaussKrugerZoneFromLon)
    Zone = GaussKrugerZone(Lon);
  TGkTerms t;
  t.zone = Zone;
  // Longitude 37.5 in zone 7 lies 1.5 degrees west of meridian 39, so l is negative. Zone 0 has
  // its meridian at -3.
  t.l = (Lon - (6.0 * Zone - 3)) / GkDegPerRad;
  t.l2 = t.l * t.l;
  t.b = Lat * Pi / 180;
  t.s = Sqr(std::sin(t.b));
  t.s2 = t.s * t.s;
  t.s3 = t.s2 * t.s;
  return t;
}

} // namespace

namespace {

// Meridian arc from the equator minus a series in l2. At latitude 0 both parts vanish, so the
// northing there is 0.
double ForwardX(const TGkTerms &t) {
  const double l2 = t.l2, s = t.s, s2 = t.s2, s3 = t.s3;
  return GkArc * t.b -
         std::sin(2 * t.b) *
             (16002.89 + 66.9607 * s + 0.3515 * s2 -
              l2 * (1594561.25 + 5336.535 * s + 26.79 * s2 + 0.149 * s3 +
                    l2 * (672483.4 - 811219.9 * s + 5420 * s2 - 10.6 * s3 +
                          l2 * (278194 - 830174 * s + 572434 * s2 - 16010 * s3 +
                                l2 * (109500 - 574700 * s + 863700 * s2 - 398600 * s3)))));
}

// On the central meridian l is 0 and only the prefix and false easting remain: 7500000 for zone 7,
// -500000 for zone -1.
double ForwardY(const TGkTerms &t) {
  const double l2 = t.l2, s = t.s, s2 = t.s2, s3 = t.s3;
  return t.zone * 1000000.0 + 500000 +
         t.l * std::cos(t.b) *
             (6378245 + 21346.1415 * s + 107.159 * s2 + 0.5977 * s3 +
              l2 * (1070204.16 - 2136826.66 * s + 17.98 * s2 - 11.99 * s3 +
                    l2 * (270806 - 1523417 * s + 1327645 * s2 - 21701 * s3 +
                          l2 * (79690 - 866190 * s + 1730360 * s2 - 945460 * s3))));
}

} // namespace

double GaussKrugerForwardX(double Lat, double Lon, double H, int Zone) { return ForwardX(GkTerms(Lat, Lon, Zone)); }

double GaussKrugerForwardY(double Lat, double Lon, double H, int Zone) { return ForwardY(GkTerms(Lat, Lon, Zone)); }

void GaussKrugerForward(double Lat, double Lon, double H, double &X, double &Y, int Zone) {
  const TGkTerms t = GkTerms(Lat, Lon, Zone);
  X = ForwardX(t);
  Y = ForwardY(t);
}

// ---------------------------------------------------------------------------
// Datum shift WGS 84 -> SK-42

namespace {

// Sines and cosines of the point, with the ellipsoid's radii of curvature there: M along the
// meridian, N across it.
struct TShiftTerms {
  double sinB, cosB, sinL, cosL, M, N;
};

TShiftTerms ShiftTerms(double Lat, double Lon) {
  TShiftTerms t;
  const double B = Lat * Pi / 180, L = Lon * Pi / 180;
  t.sinB = std::sin(B);
  t.cosB = std::cos(B);
  t.sinL = std::sin(L);
  t.cosL = std::cos(L);
  const double w = 1 - ShE2 * t.sinB * t.sinB;
  t.M = ShA1mE2 / std::pow(w, 1.5);
  t.N = ShA / std::sqrt(w);
  return t;
}

} // namespace

namespace {

double LatSeconds(const TShiftTerms &t, double H) {
  const double sc = t.sinB * t.cosB;
  // Dividing metres by M + H gives radians along the meridian, and Rho turns those into arc
  // seconds.
  return Rho / (t.M + H) *
         (t.N / ShA * ShE2 * sc * ShDa + (Sqr(t.N) / Sqr(ShA) + 1) * t.N * sc * ShDe2 / 2 -
          (ShDx * t.cosL + ShDy * t.sinL) * t.sinB + ShDz * t.cosB);
}

double LonSeconds(const TShiftTerms &t, double H) {
  // The divisor shrinks with cosB, so the longitude shift grows without bound toward the poles.
  return Rho / ((t.N + H) * t.cosB) * (-ShDx * t.sinL + ShDy * t.cosL);
}

double Height(const TShiftTerms &t, double H) {
  return H + (-ShA / t.N * ShDa + t.N * Sqr(t.sinB) * ShDe2 / 2 + (ShDx * t.cosL + ShDy * t.sinL) * t.cosB +
              ShDz * t.sinB);
}

} // namespace

double ShiftLatSeconds(double Lat, double Lon, double H) { return LatSeconds(ShiftTerms(Lat, Lon), H); }

double ShiftLonSeconds(double Lat, double Lon, double H) { return LonSeconds(ShiftTerms(Lat, Lon), H); }

double ShiftHeight(double Lat, double Lon, double H) { return Height(ShiftTerms(Lat, Lon), H); }

double WgsToSk42Lat(double Lat, double Lon, double H) { return Lat - ShiftLatSeconds(Lat, Lon, H) / 3600; }

double WgsToSk42Lon(double Lat, double Lon, double H) { return Lon - ShiftLonSeconds(Lat, Lon, H) / 3600; }

void WgsToGaussKruger(double Lat, double Lon, double &E, double &N, int Zone) {
  const TShiftTerms t = ShiftTerms(Lat, Lon);
  // Has to come before the two angle shifts, because both use this H in their divisors.
  const double H = Height(t, 0);
  // N goes before E, since the northing is the first output.
  GaussKrugerForward(Lat - LatSeconds(t, H) / 3600, Lon - LonSeconds(t, H) / 3600, H, N, E, Zone);
}

void GeomDegreesToGaussKruger(TGeometry &G, int Zone) {
  // G.Extent must be up to date and in degrees here. Fixing the zone before the loop keeps a shape
  // that crosses a zone border in one plane: an extent from 41 to 44 has its centre at 42.5, so
  // all its points go to zone 8.
  if (Zone == GaussKrugerZoneFromLon)
    Zone = GaussKrugerZone((G.Extent.MinX + G.Extent.MaxX) / 2);
  for (int i = 0; i < G.PointCnt(); ++i) {
    const TFPoint p = G.GetPoint(i);
    TFPoint q;
    WgsToGaussKruger(p.Y, p.X, q.X, q.Y, Zone);
    G.SetPoint(i, q);
  }
  G.FillExtent();
}

// ---------------------------------------------------------------------------
// Viewport reprojection

bool ReprojectExtent(const TFExtent &Src, int FromCode, int ToCode, TFExtent &Dst, double &Angle) {
  Dst = Src;
  Angle = 0;
  // Only the kinds are compared, so two Gauss-Kruger codes with different zones also count as
  // equal and the box stays unchanged.
  const int from = ProjectionKind(FromCode), to = ProjectionKind(ToCode);
  if (from == to)
    return true;
  if (from == pkGaussKruger && to == pkDegrees) {
    const double midX = (Src.MinX + Src.MaxX) / 2, midY = (Src.MinY + Src.MaxY) / 2;
    int zone = ProjectionZone(FromCode);
    double lat, lon;
    if (zone >= 60) {
      // The value -1 makes the inverse read the zone from midX and write it back, so that all four
      // sides below use the same one.
      zone = -1;
      GaussKrugerInverse(midX, midY, lat, lon, zone); // only to learn the zone
    }
    double left, right, bottom, top;
    // Each of the four calls contributes one side; its other output is overwritten or left unused.
    GaussKrugerInverse(Src.MinX, midY, lat, left, zone);
    GaussKrugerInverse(Src.MaxX, midY, lat, right, zone);
    GaussKrugerInverse(midX, Src.MinY, bottom, lon, zone);
    GaussKrugerInverse(midX, Src.MaxY, top, lon, zone);
    Dst = {left, bottom, right, top};
    const double midLon = (Dst.MinX + Dst.MaxX) / 2;
    double aE, aN, bE, bN;
    // Projects the lower and upper ends of the middle meridian back to the grid. The direction
    // between them is the turn: 10 m of easting over 1000 m of northing gives about 0.01 radians.
    WgsToGaussKruger(Dst.MinY, midLon, aE, aN, zone);
    WgsToGaussKruger(Dst.MaxY, midLon, bE, bN, zone);
    Angle = std::atan2(bE - aE, bN - aN);
    return true;
  }
  if (from == pkMercator && to == pkDegrees) {
    Dst = Src;
    // In Mercator, longitude depends on X alone and latitude on Y alone, so two corners determine
    // the whole box.
    MercatorInverse(Dst.MinX, Dst.MinY);
    MercatorInverse(Dst.MaxX, Dst.MaxY);
    return true;
  }
  return false;
}
