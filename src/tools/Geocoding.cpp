#include "tools/Geocoding.h"

#include "core/Errors.h"
#include "core/Numbers.h"
#include "core/SettingsStore.h"
#include "core/Progress.h"
#include "core/StringList.h"
#include "core/TextLines.h"
#include "core/AttributeTable.h"
#include "geo/EarthProj.h"
#include "geo/VectorLayer.h"
#include "tools/AddressService.h"
#include "tools/DemandLines.h"
#include "tools/FieldChoice.h"
#include "tools/UndoStep.h"
#include "tools/WalkProgress.h"

#include <QEventLoop>
#include <QTimer>

#include <cmath>
#include <limits>

namespace {

// The address as the clean endpoint takes it.
QString RequestAddress(QString S) {
  S.remove(QLatin1Char('"'));
  S.replace(QLatin1Char('\\'), QLatin1Char('/'));
  S.replace(QChar(0x2116), QLatin1Char(' ')); // №
  S.replace(QChar(0x1E), QLatin1Char(' '));
  S.replace(QLatin1Char(','), QLatin1Char(' '));
  return TextLines::TrimControls(S);
}

// Gives object ID the point P, recorded for undo. A row beyond the layer's
// geometries takes its first geometry unrecorded, so it first gets an empty
// one: the point is then recorded against it and Undo leaves no point.
void PlacePoint(VGLayer &Layer, qint64 ID, const TFPoint &P) {
  if (Layer.GeomPointCnt(ID, true) < 0)
    Layer.SetGeom(ID, TGeometry(0, nullptr, 0));
  Layer.SetGeom(ID, TGeometry(P));
}

QString PointingLine(const QString &Text, qint64 ID) { return Text + QLatin1Char('=') + QString::number(ID); }

} // namespace

bool PauseFor(int Ms) {
  if (Ms > 0) {
    QEventLoop loop;
    QTimer::singleShot(Ms, &loop, &QEventLoop::quit);
    loop.exec();
  }
  return Progress().IsCanceled();
}

TFPoint GaussKrugerToWgs(const TFPoint &P) {
  double lat = 0, lon = 0;
  int zone = -1; // from the easting
  GaussKrugerInverse(P.X, P.Y, lat, lon, zone);
  // The inverse projection gives SK-42 degrees; the WGS 84 point is the one
  // whose datum shift lands there. The shift changes by well under a
  // millionth of itself over its own size, so a few steps settle it.
  double wLat = lat, wLon = lon;
  for (int i = 0; i < 10; ++i) {
    const double h = ShiftHeight(wLat, wLon, 0);
    const double dLat = lat - WgsToSk42Lat(wLat, wLon, h), dLon = lon - WgsToSk42Lon(wLat, wLon, h);
    wLat += dLat;
    wLon += dLon;
    if (!(std::abs(dLat) > 1e-12 || std::abs(dLon) > 1e-12))
      break;
  }
  return {wLon, wLat};
}

std::unique_ptr<TStringList> GeocodeTable(VGLayer &Layer, const TDaDataService &Service) {
  auto lines = std::make_unique<TStringList>();
  TMemTable &sem = *Layer.Sem();
  // Asked before anything changes, so that Cancel leaves no undo step.
  const QStringList chosen = ChooseFields(sem, {QStringLiteral("OnlyOne"), QStringLiteral("AllowChar")});
  const int addrCol = chosen.isEmpty() ? 0 : sem.ColID(chosen.first());
  if (addrCol <= 0)
    return lines;
  qint64 current = -1;
  try {
    TUndoStep step(QStringLiteral("Геокодирование"));
    THideProgress hide;
    const int dadataCol = sem.AddColRecorded(QStringLiteral("DaData"));
    const QString region = ProgramSettings->Values(QStringLiteral("edRegion"));
    TWalkProgress progress;
    const int count = sem.Count();
    for (int pos = 0; pos < count; ++pos) {
      if (progress.Percent(pos, count, QStringLiteral("Сопоставление")))
        break;
      current = sem.GetKey(pos);
      if (!sem.Get(dadataCol, current, -1).isEmpty())
        continue;
      QString address = RequestAddress(sem.Get(addrCol, current, -1));
      if (address.isEmpty() || Layer.GeomPointCnt(current, true) > 0)
        continue;
      if (PauseFor(kCleanPauseMs))
        break;
      if (region.isEmpty() || !address.contains(region))
        address = region + QLatin1Char(' ') + address;
      QString error;
      const QString reply = CleanAddress(address, error, Service);
      if (reply.isEmpty()) {
        // Cancel is the user's own stop, not a failure to report.
        if (!Progress().IsCanceled()) {
          lines->AddObject(PointingLine(QStringLiteral("Нет данных по адресу: ") + address, current), &Layer);
          lines->Add(QStringLiteral("Текст ошибки: ") + error);
        }
        break;
      }
      sem.Put(dadataCol, current, JsonValue(reply, QStringLiteral("result")), 0);
      const double nan = std::numeric_limits<double>::quiet_NaN();
      const QString lonText = JsonValue(reply, QStringLiteral("geo_lon")), latText = JsonValue(reply, QStringLiteral("geo_lat"));
      const double lon = StrToFloatDefault(lonText, nan);
      const double lat = StrToFloatDefault(latText, nan);
      if (std::isnan(lon) || std::isnan(lat)) {
        sem.Put(dadataCol, current, QString(), 0);
        lines->AddObject(PointingLine(QStringLiteral("Нет координат адреса: ") + address, current), &Layer);
        continue;
      }
      // The reply is outside input: a place off the globe is listed and
      // skipped like an address without coordinates, and the run goes on.
      TFPoint p{nan, nan};
      if (std::abs(lat) <= 90 && std::abs(lon) <= 180)
        WgsToGaussKruger(lat, lon, p.X, p.Y, GaussKrugerZone(lon));
      if (!std::isfinite(p.X) || !std::isfinite(p.Y)) {
        sem.Put(dadataCol, current, QString(), 0);
        lines->AddObject(PointingLine(QStringLiteral("Неверные координаты адреса: %1 (широта %2, долгота %3)")
                                          .arg(address, latText, lonText),
                                      current),
                         &Layer);
        continue;
      }
      PlacePoint(Layer, current, p);
    }
  } catch (const std::exception &e) {
    RaiseAssertion(QString::number(current) + QStringLiteral(": ") + FailureText(e), __FILE__, __LINE__);
  }
  return lines;
}

void ReverseGeocode(VGLayer &Layer, const TDaDataService &Service) {
  TMemTable &sem = *Layer.Sem();
  TUndoStep step(QStringLiteral("Адреса слоя"));
  THideProgress hide;
  const int geoCol = sem.AddColRecorded(QStringLiteral("GeoAddr"));
  const bool onlySelected = sem.SelCount() > 0;
  TWalkProgress progress;
  const int count = sem.Count();
  for (int pos = 0; pos < count; ++pos) {
    if (progress.Percent(pos, count, QStringLiteral("Сопоставление")))
      return;
    const qint64 id = sem.GetKey(pos);
    if (!sem.Get(geoCol, id, -1).isEmpty() || (onlySelected && !sem.IsMask(id, TTag::kMaskSelected)))
      continue;
    std::unique_ptr<TGeometry> g = Layer.GetGeom(id, true);
    if (!g || g->PointCnt() == 0)
      continue;
    const TFPoint place = GaussKrugerToWgs(g->MassCenter());
    if (PauseFor(kGeolocatePauseMs))
      return;
    const QString reply = GeolocateAddress(place, Service);
    if (reply.isEmpty())
      return;
    sem.Put(geoCol, id, XmlValue(reply, QStringLiteral("value")), 0);
  }
}
