// Map model: the view onto the map, conversions between image pixels and map
// coordinates, fitting, and measures in metres.

#include "map/MapModel.h"
#include "map/MapModelPrivate.h"

#include "core/Errors.h"
#include "core/Numbers.h"
#include "core/Prompt.h"
#include "geo/EarthProj.h"
#include "geo/LayerBase.h"

#include <cmath>
#include <numbers>

int TAlphaRender::TargetWidth() const { return FTargetImage ? FTargetImage->width() : 0; }

int TAlphaRender::TargetHeight() const { return FTargetImage ? FTargetImage->height() : 0; }

double TAlphaRender::DegreeFactor() const {
  // A degree of latitude is drawn 1/c times as tall as a degree of longitude is wide.
  if (ProjectionKind(Projection) != pkDegrees)
    return 1;
  // Y / 90 * pi / 2 is the latitude in radians: at latitude 60 the factor is 0.5. It follows the
  // view centre, so moving the view north or south changes it.
  return std::cos(FViewPoint.Y / 90 * std::numbers::pi / 2);
}

void TAlphaRender::SetScale(double Value) {
  // Stored before the callback runs, so an OnSetScale handler reads the new scale.
  FScale = Value;
  if (OnSetScale)
    OnSetScale();
}

void TAlphaRender::ZoomTo(double Mult) { SetScale(FScale * Mult); }

void TAlphaRender::Pan(int XOfs, int YOfs) {
  if (!FTargetImage)
    return;
  // Pixels become map units: at FScale 2 and FMultX 1 an offset of 100 moves the view point by 50.
  FViewPoint.X += XOfs / FScale / FMultX;
  const double dy = YOfs / FScale / FMultY;
  FViewPoint.Y += InvertY ? -dy : dy;
}

TFExtent TAlphaRender::GetViewPort() const {
  // Without a target image both halves are 0 and the extent shrinks to the view point itself.
  const double halfW = TargetWidth() / 2.0, halfH = TargetHeight() / 2.0;
  const double c = DegreeFactor();
  const double dx = halfW / (FScale * FMultX);
  const double dy = halfH / (FScale * FMultY / c);
  return {FViewPoint.X - dx, FViewPoint.Y - dy, FViewPoint.X + dx, FViewPoint.Y + dy};
}

TFPoint TAlphaRender::ClientToGIS(QPoint Pos) const {
  if (!FTargetImage)
    return {0, 0};
  const double c = DegreeFactor();
  // Pixels count from the middle of the image, which shows FViewPoint.
  double u = (Pos.x() - TargetWidth() / 2.0) / (FScale * FMultX);
  double v = (Pos.y() - TargetHeight() / 2.0) / (FScale * FMultY / c);
  if (FAngle != 0) {
    const double cu = u * std::cos(FAngle) - v * std::sin(FAngle);
    const double cv = u * std::sin(FAngle) + v * std::cos(FAngle);
    u = cu;
    v = cv;
  }
  return {FViewPoint.X + u, InvertY ? FViewPoint.Y - v : FViewPoint.Y + v};
}

TFPoint TAlphaRender::ClientToPos(QPoint Pos) const {
  if (!FTargetImage)
    return {0, 0};
  double dx = Pos.x() - TargetWidth() / 2.0;
  double dy = Pos.y() - TargetHeight() / 2.0;
  if (FAngle != 0) {
    const double cx = dx * std::cos(FAngle) - dy * std::sin(FAngle);
    const double cy = dx * std::sin(FAngle) + dy * std::cos(FAngle);
    dx = cx;
    dy = cy;
  }
  const double y = dy / FScale * FMultY * DegreeFactor();
  return {FViewPoint.X + dx / FScale * FMultX, InvertY ? FViewPoint.Y - y : FViewPoint.Y + y};
}

double TAlphaRender::GetMultX() const { return FScale * FMultX; }

double TAlphaRender::GetMultY() const { return InvertY ? -FScale * FMultY : FScale * FMultY; }

QRect TAlphaRender::GetImageRect() const {
  RV_ASSERT(FTargetImage, QStringLiteral("Не задано изображение карты"));
  return QRect(ImageOrigin, FTargetImage->size());
}

TFExtent TAlphaRender::ProjectionBounds() const {
  // Codes 0 to 255 are answered before ProjectionKind is asked, so they get the plain coordinate
  // limit whatever kind it would report.
  if (Projection >= 0 && Projection <= 255)
    return {-kMaxCoordinate, -kMaxCoordinate, kMaxCoordinate, kMaxCoordinate};
  if (ProjectionKind(Projection) == pkDegrees)
    return {-180, -90, 180, 90};
  return {-1e8, -1e8, 1e8, 1e8};
}

TFExtent TAlphaRender::FullExtent() {
  TFExtent result = TFExtent::Empty();
  for (const TListRec &rec : FRenderList)
    result = result.IsEmpty() ? rec.Layer->Extent() : result.Join(rec.Layer->Extent());
  // Set directly, not through SetScale, so OnSetScale does not fire here. When the joined extent
  // is empty, the scale stays 1 and the view point does not move.
  FScale = 1;
  if (result.IsEmpty())
    return result;
  const TFExtent bounds = ProjectionBounds();
  if (result.MaxX > bounds.MaxX || result.MinX < bounds.MinX || result.MaxY > bounds.MaxY ||
      result.MinY < bounds.MinY)
    Prompt().Message(TPromptKind::Information,
                     QStringLiteral("Некоторые объекты выходят за проекцию, их отображение искажено."));
  FViewPoint = result.Center();
  // A single point or a straight horizontal or vertical line has no area to fit: the view is
  // centred on it at scale 1.
  if (result.MinX >= result.MaxX || result.MinY >= result.MaxY)
    return result;
  // The tighter direction decides: 400 by 200 map units in an 800 by 600 image give min(2, 3) = 2.
  // Without a target image the result is 0, which the next check turns back into 1.
  FScale = std::min(TargetWidth() / result.Width(), TargetHeight() / result.Height());
  if (FScale < 1e-10)
    FScale = 1;
  return result;
}

void TAlphaRender::FitBounds(const TFExtent &Extent, bool Exact) {
  RV_ASSERT(FTargetImage, QStringLiteral("Не задано изображение карты"));
  // Centred before the scale is set, so an OnSetScale handler sees both new values. An extent
  // without width or height moves the centre and keeps the scale.
  FViewPoint = Extent.Center();
  double s = 0;
  if (Extent.Width() > 1e-30 && Extent.Height() > 1e-30)
    s = std::min(TargetHeight() / Extent.Height(), TargetWidth() / Extent.Width()) * (Exact ? 1 : 0.9);
  if (s != 0)
    SetScale(s);
}

QString TAlphaRender::GetScale() const {
  // At FScale 1, 96 pixels per inch and units of one metre this is 96 / 0.0254 = 3779.5, written
  // 1:3780; at FScale 1000 it is written 1:3.78.
  const double n = GetDegreeSize() * PixelsPerInch / FScale / 0.0254; // map metres per metre of screen
  // A view zoomed out far beyond any whole number of 64 bits is written from the double itself.
  if (n > 10)
    return QStringLiteral("1:") + (n < 9e18 ? QString::number(RoundToInt64(n)) : FloatToFixed(n, 0));
  return QStringLiteral("1:") + FloatToFixed(n, 2);
}

double TAlphaRender::GetDegreeSize() const {
  if (ProjectionKind(Projection) != pkDegrees)
    return 1;
  // Both points are projected in the zone of the view centre, even when the second lies past its
  // edge, because eastings from two zones cannot be subtracted.
  const int zone = GaussKrugerZone(FViewPoint.X);
  double e1 = 0, n1 = 0, e2 = 0, n2 = 0;
  WgsToGaussKruger(FViewPoint.Y, FViewPoint.X, e1, n1, zone);
  WgsToGaussKruger(FViewPoint.Y, FViewPoint.X + 1, e2, n2, zone);
  return e2 - e1;
}

double TAlphaRender::Perim(TGeometry &G) const {
  const int kind = ProjectionKind(Projection);
  if (Projection == 0 || kind == pkGaussKruger)
    return G.Perim();
  if (kind == pkMercator) {
    // G itself is converted, so the caller's shape comes back in Gauss-Kruger metres; pass a copy
    // when the original is still needed.
    GeomMercatorToDegrees(G);
    GeomDegreesToGaussKruger(G, GaussKrugerZoneFromLon);
    return G.Perim();
  }
  if (kind != pkDegrees)
    return std::nan("");
  G.FillExtent();
  const TFExtent &e = G.Extent;
  if (std::abs(e.MinX) > 180 || std::abs(e.MaxX) > 180 || std::abs(e.MinY) > 80 || std::abs(e.MaxY) > 80)
    return std::nan("");
  // Every segment is measured in the Gauss-Kruger zone of its own middle.
  double sum = 0;
  for (int part = 0; part < G.PartCnt(); ++part) {
    const int first = G.GetPart(part);
    const int size = G.GetPartSize(part);
    // Segments stay inside one part, so no gap between parts is counted. A ring's closing side
    // counts only when its last point repeats the first.
    for (int i = first; i + 1 < first + size; ++i) {
      const TFPoint a = G.GetPoint(i), b = G.GetPoint(i + 1);
      const int zone = GaussKrugerZone((a.X + b.X) / 2);
      TFPoint pa, pb;
      WgsToGaussKruger(a.Y, a.X, pa.X, pa.Y, zone);
      WgsToGaussKruger(b.Y, b.X, pb.X, pb.Y, zone);
      sum += pa - pb;
    }
  }
  return sum;
}

double TAlphaRender::Square(TGeometry &G) const {
  const int kind = ProjectionKind(Projection);
  if (Projection == 0 || kind == pkGaussKruger)
    return G.Square();
  if (kind == pkDegrees) {
    // An area needs the whole shape in one plane, so the zone of the mass centre serves all
    // points, unlike in Perim. G is converted in place here too.
    GeomDegreesToGaussKruger(G, GaussKrugerZone(G.MassCenter().X));
    return G.Square();
  }
  if (kind == pkMercator) {
    // Measured as Perim measures Mercator shapes: through degrees in Gauss-Kruger metres.
    GeomMercatorToDegrees(G);
    GeomDegreesToGaussKruger(G, GaussKrugerZoneFromLon);
    return G.Square();
  }
  return std::nan("");
}

// Cuts the extent down to the aspect of Size round its centre, keeping one side and never widening
// the other: 100 by 100 becomes 100 by 50 for an 800 by 400 image, and 50 by 100 for a 400 by 800
// one.
TFExtent TAlphaRender::FitExtentToAspect(QSize Size, const TFExtent &Extent) {
  const double w = Extent.Width(), h = Extent.Height();
  const TFPoint c = Extent.Center();
  if (double(Size.width()) / Size.height() > w / h) {
    const double nh = w / Size.width() * Size.height();
    return {Extent.MinX, c.Y - nh / 2, Extent.MaxX, c.Y + nh / 2};
  }
  const double nw = h * Size.width() / Size.height();
  return {c.X - nw / 2, Extent.MinY, c.X + nw / 2, Extent.MaxY};
}
