#pragma once
// Conversions between the coordinate systems a map or a layer can be in.
//
// A projection code is kind * 256 + zone: kind 0 local metres, 1 degrees on
// WGS 84 (X longitude, Y latitude), 2 Gauss-Kruger on the SK-42 datum
// (Krasovsky ellipsoid, 6-degree zones, the zone number in the millions of
// the easting), 3 Mercator on the WGS 84 ellipsoid. The zone counts only for
// kind 2; a zone above 59 (255 is written) means "take it from the
// coordinates". All routines are stateless; NaN or infinite input gives NaN
// or infinite output.

#include "geo/Geometry.h"

#include <limits>

enum TProjectionKind : int {
  pkLocal = 0,
  pkDegrees = 1,
  pkGaussKruger = 2,
  pkMercator = 3,
};

// The zone value written for "zone from the coordinates".
constexpr int GaussKrugerAnyZone = 255;
// The zone handed to the forward conversions for "the zone of the point's own
// longitude". Zones west of Greenwich are counted below 1 (0, -1, ...), so no
// negative number can say this; a NaN or far-off longitude gets this value as
// its zone too, and converts to NaN either way.
constexpr int GaussKrugerZoneFromLon = std::numeric_limits<int>::min();

constexpr int ProjectionCode(int Kind, int Zone = 0) { return Kind * 256 + Zone; }
constexpr int ProjectionKind(int Code) { return Code / 256; }
constexpr int ProjectionZone(int Code) { return Code % 256; }

// Mercator (ellipsoidal, WGS 84), degrees <-> metres, in place: X longitude
// or easting, Y latitude or northing. Latitudes are clamped to +-89.5.
void MercatorForward(double &X, double &Y);
void MercatorInverse(double &X, double &Y);
// Every point of G (read through ties, written to its own points) from
// Mercator metres to degrees, then its extent is refreshed.
void GeomMercatorToDegrees(TGeometry &G);

// The 6-degree zone of a longitude: Floor((Lon + 6) / 6), so 0 for -6 to 0
// degrees and negative further west.
int GaussKrugerZone(double Lon);
// Gauss-Kruger easting (with zone prefix) and northing to SK-42 degrees. A
// Zone outside 0 .. 59 is first taken from the millions of E and written
// back. There is no datum shift back to WGS 84.
void GaussKrugerInverse(double E, double N, double &Lat, double &Lon, int &Zone);
// SK-42 degrees to the northing (X) and the easting with zone prefix (Y) in
// Zone, whatever its sign; GaussKrugerZoneFromLon takes the zone from Lon. H
// is accepted and not used.
double GaussKrugerForwardX(double Lat, double Lon, double H, int Zone);
double GaussKrugerForwardY(double Lat, double Lon, double H, int Zone);
void GaussKrugerForward(double Lat, double Lon, double H, double &X, double &Y, int Zone);

// Terms of the WGS 84 -> SK-42 datum shift (abridged Molodensky): latitude and
// longitude shifts in arc seconds, and the height on the target datum.
double ShiftLatSeconds(double Lat, double Lon, double H);
double ShiftLonSeconds(double Lat, double Lon, double H);
double ShiftHeight(double Lat, double Lon, double H);
double WgsToSk42Lat(double Lat, double Lon, double H);
double WgsToSk42Lon(double Lat, double Lon, double H);

// WGS 84 degrees to Gauss-Kruger easting E and northing N in Zone.
void WgsToGaussKruger(double Lat, double Lon, double &E, double &N, int Zone);
// Every point of G (X longitude, Y latitude, read through ties) to (E, N), all
// in one zone: Zone, or with GaussKrugerZoneFromLon the zone of the centre of
// G's cached extent.
void GeomDegreesToGaussKruger(TGeometry &G, int Zone);

// Reprojects a viewport box. Same kinds: Dst = Src. Gauss-Kruger -> degrees:
// through the middles of the four sides, with Angle the turn (radians) of
// the meridian through the centre against grid north, positive toward
// increasing easting. Mercator -> degrees: both corners, Angle 0. Any other
// pair answers false with Dst = Src.
bool ReprojectExtent(const TFExtent &Src, int FromCode, int ToCode, TFExtent &Dst, double &Angle);
