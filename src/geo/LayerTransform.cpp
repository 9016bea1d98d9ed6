#include "geo/LayerTransform.h"

#include "core/Errors.h"
#include "core/UndoTransaction.h"
#include "core/AttributeTable.h"
#include "geo/EarthProj.h"
#include "geo/VectorLayer.h"

#include <cmath>

void TransformLayer(VGLayer &Layer, double Angle, double MultX, double MultY, double AddX, double AddY,
                    bool KeepEnds) {
  TUndoTransaction transaction(QStringLiteral("Преобразование ") + Layer.Caption);
  Layer.FastMode();
  const double c = std::cos(Angle), s = std::sin(Angle);
  TMemTable &sem = *Layer.Sem();
  for (int row = 0; row < sem.Count(); ++row) {
    const qint64 id = sem.GetKey(row);
    std::unique_ptr<TGeometry> g = Layer.GetGeom(id, false);
    if (!g)
      throw ERvError(QStringLiteral("Попытка получения несуществующей геометрии"));
    const int last = g->PointCnt() - 1;
    for (int j = 0; j <= last; ++j) {
      if (KeepEnds && (j == 0 || j == last))
        continue;
      const TFPoint p = g->GetPoint(j);
      g->SetPoint(j, {(c * p.X - s * p.Y) * MultX + AddX, (c * p.Y + s * p.X) * MultY + AddY});
    }
    Layer.SetGeom(id, *g);
  }
  Layer.FastMode();
}

namespace {

// The pairs of projection kinds ConvertPoint knows.
bool SupportedKinds(int FromKind, int ToKind) {
  return (FromKind == pkDegrees && (ToKind == pkGaussKruger || ToKind == pkMercator)) ||
         (FromKind == pkGaussKruger && ToKind == pkDegrees) ||
         (FromKind == pkMercator && (ToKind == pkDegrees || ToKind == pkGaussKruger));
}

// Converts one point between projection kinds; false for a pair that is not
// supported. Zone carries the Gauss-Kruger zone of a layer whose code leaves
// it open: decided at the first point, kept for the rest.
bool ConvertPoint(int FromKind, int ToCode, TFPoint &P, int &Zone) {
  auto toGaussKruger = [&](double Lon, double Lat) {
    int zone = ProjectionZone(ToCode);
    if (zone >= 60)
      zone = GaussKrugerZone(Lon);
    WgsToGaussKruger(Lat, Lon, P.X, P.Y, zone);
  };
  const int toKind = ProjectionKind(ToCode);
  if (FromKind == pkDegrees && toKind == pkGaussKruger) {
    toGaussKruger(P.X, P.Y);
  } else if (FromKind == pkDegrees && toKind == pkMercator) {
    MercatorForward(P.X, P.Y);
  } else if (FromKind == pkGaussKruger && toKind == pkDegrees) {
    double lat = 0, lon = 0;
    GaussKrugerInverse(P.X, P.Y, lat, lon, Zone);
    P = {lon, lat};
  } else if (FromKind == pkMercator && toKind == pkDegrees) {
    MercatorInverse(P.X, P.Y);
  } else if (FromKind == pkMercator && toKind == pkGaussKruger) {
    MercatorInverse(P.X, P.Y);
    toGaussKruger(P.X, P.Y);
  } else {
    return false;
  }
  return true;
}

} // namespace

bool ReprojectionSupported(int FromCode, int ToCode) {
  return SupportedKinds(ProjectionKind(FromCode), ProjectionKind(ToCode));
}

bool ReprojectLayer(VGLayer &Layer, int FromCode, int ToCode, const TFPoint &Offset) {
  // FastMode inside the transaction, so that its undo word is part of the step.
  TUndoTransaction transaction(QStringLiteral("SystemTransform2"));
  Layer.FastMode();
  int zone = ProjectionZone(FromCode) < 60 ? ProjectionZone(FromCode) : -1;
  TMemTable &sem = *Layer.Sem();
  for (int row = 0; row < sem.Count(); ++row) {
    const qint64 id = sem.GetKey(row);
    std::unique_ptr<TGeometry> g = Layer.GetGeom(id, true);
    if (!g)
      continue;
    const int last = g->PointCnt() - 1;
    // Tied ends stay on their point objects, which their own layer converts.
    const bool tiedFirst = Layer.MasterFLayer(id) != nullptr;
    const bool tiedLast = Layer.MasterLLayer(id) != nullptr;
    for (int k = 0; k <= last; ++k) {
      if ((k == 0 && tiedFirst) || (k == last && tiedLast))
        continue;
      const TFPoint at = g->GetPoint(k);
      TFPoint p{at.X + Offset.X, at.Y + Offset.Y};
      if (!ConvertPoint(ProjectionKind(FromCode), ToCode, p, zone))
        return false;
      g->SetPoint(k, p);
    }
    Layer.SetGeom(id, *g);
  }
  // The undo of the conversion drops the index too, and gives back the code.
  Layer.FastMode();
  Layer.SetProjection(ToCode);
  return true;
}
