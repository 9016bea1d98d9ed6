#pragma once
// Geocoding of a layer through the address service: the addresses of the
// objects without a point become points on the map, and the objects' places
// become addresses. Both walk the layer in table order on the user's thread,
// one request per object that is not done yet (a non-empty DaData or GeoAddr
// marks it done, so a stopped run continues where it stopped), with a pause
// before each request, the progress window and its Cancel. Each is one undo
// step, its new column included.

#include "geo/Geometry.h"

#include <QString>

#include <memory>

class TStringList;
class VGLayer;
struct TDaDataService;

// The pauses before each request, ms: the service limits how often it is asked.
constexpr int kCleanPauseMs = 120;
constexpr int kGeolocatePauseMs = 150;

// Asks the address column, then sends the address of every object without a
// point (quotes dropped, "\" as "/", "№", U+001E and commas as blanks, the
// region of the setting edRegion put before an address that lacks it) to the
// clean endpoint; the cleaned address goes into DaData and the object gets a
// point at the reply's coordinates (Gauss-Kruger in the longitude's zone).
// Answers the lines for the log: an address the service knows without
// coordinates ("Нет координат адреса: ") or with coordinates off the globe
// ("Неверные координаты адреса: "), both skipped, and the failure that stopped the run
// ("Нет данных по адресу: " with "Текст ошибки: "); lines that point at an
// object carry the layer. A failure inside raises an assertion naming the
// object's id.
std::unique_ptr<TStringList> GeocodeTable(VGLayer &Layer, const TDaDataService &Service);
// Writes into GeoAddr of every object with a shape (only the selected ones
// when any is selected) the first address the service finds near the centre
// of its shape. A failed request ends the run with its failure; what was
// written stays.
void ReverseGeocode(VGLayer &Layer, const TDaDataService &Service);

// A Gauss-Kruger map point (zone from the easting) to WGS 84 degrees, X the
// longitude and Y the latitude: the inverse of WgsToGaussKruger, datum shift
// included.
TFPoint GaussKrugerToWgs(const TFPoint &P);
// Waits Ms milliseconds in a local event loop, so that the progress window
// repaints and takes its Cancel; answers whether Cancel was pressed.
bool PauseFor(int Ms);
