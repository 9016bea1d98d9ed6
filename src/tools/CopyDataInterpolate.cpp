// Inverse-distance weighting: the mean itself, the sampling of a layer
// around a point, and the fills of empty cells, missing heights and a
// picture of the view.

#include "tools/CopyData.h"

#include "core/IdSearch.h"
#include "core/Numbers.h"
#include "core/Prompt.h"
#include "core/AttributeTable.h"
#include "geo/VectorLayer.h"
#include "geo/formats/pic/PictureLayer.h"
#include "map/MapModel.h"
#include "tools/WalkProgress.h"

#include <QImage>

#include <cmath>
#include <limits>

namespace {

// Stands for "no value" throughout; it compares unequal even to itself, so callers must test with
// std::isnan.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kExactHit = 1e-10; // map units: a sample this close is the value itself

} // namespace

// Samples 10 and 20 at distances 1 and 2 get weights 1 and 0.25: (10 + 5) / 1.25 = 12.
double InverseDistanceMean(std::span<const TFPoint> Points, std::span<const double> Values, const TFPoint &P) {
  if (Points.size() != Values.size() || Points.empty())
    return kNaN;
  std::vector<double> dist(Points.size());
  double dmin = kNaN;
  for (size_t i = 0; i < Points.size(); ++i) {
    dist[i] = Points[i] - P;
    // Returning here also keeps a zero distance out of the division below.
    if (dist[i] < kExactHit)
      return Values[i];
    // NaN marks that no minimum is known yet; any comparison with it is false, hence the separate
    // test.
    if (std::isnan(dmin) || dist[i] < dmin)
      dmin = dist[i];
  }
  // Reached with NaN only when every distance was NaN.
  if (std::isnan(dmin))
    return kNaN;
  // Weights 1/d² scaled by dmin², so that they stay near 1.
  double sum = 0, weights = 0;
  for (size_t i = 0; i < Points.size(); ++i) {
    // The nearest sample has r = 1 and the others less or equal, so with finite distances the sum
    // of weights is at least 1 and cannot vanish.
    const double r = dmin / dist[i];
    sum += r * r * Values[i];
    weights += r * r;
  }
  return sum / weights;
}

// The search box only picks the objects; the weight comes from the first vertex, which may lie
// outside the box when another part of the shape meets it.
double InterpolateAtPoint(VGLayer &Layer, const TFPoint &P, int Col, double Radius) {
  std::vector<TFPoint> points;
  std::vector<double> values;
  std::unique_ptr<TSearch> found;
  if (Layer.FindFirst(TFExtent::Create(P, Radius), found, nullptr))
    do {
      // FindFirst already stands on the first hit, so it is read before Next is called.
      const qint64 id = found->ID();
      const QString text = Layer.Sem()->Get(Col, id, -1);
      if (text.isEmpty())
        continue;
      // Value and point are added as a pair, because InverseDistanceMean answers NaN for lists of
      // different length. With no samples both stay empty, which also gives NaN.
      values.push_back(StrToFloat(text));
      points.push_back(Layer.FirstPoint(id));
    } while (found->Next());
  return InverseDistanceMean(points, values, P);
}

int InterpolateBetweenLayers(TAlphaRender &Render, const TStringList &Params) {
  VGLayer *src = Render.GetLayer(Params.Values(QStringLiteral("SrcLayer")));
  VGLayer *dst = Render.GetLayer(Params.Values(QStringLiteral("DstLayer")));
  if (!src || !dst)
    return -1;
  const int srcCol = src->Sem()->ColID(Params.Values(QStringLiteral("SrcField")));
  const int dstCol = dst->Sem()->ColID(Params.Values(QStringLiteral("DstField")));
  // One layer may serve as both source and target as long as the columns differ; otherwise values
  // filled in earlier would become samples for later cells.
  if (srcCol == 0 || dstCol == 0 || (src == dst && srcCol == dstCol))
    return -1;
  const double limRad = StrToFloat(Params.Values(QStringLiteral("LimRad")));
  TMemTable &sem = *dst->Sem();
  THideProgress hide;
  TWalkProgress walk;
  walk.Show(QString(), QStringLiteral("Интерполяция"));
  int result = 0;
  for (int i = 0; i < sem.Count(); ++i) {
    // Cells filled before the cancel stay filled, and the count so far is returned.
    if (walk.Percent(i, sem.Count(), QStringLiteral("Интерполяция")))
      return result;
    const qint64 id = sem.GetKey(i);
    if (!sem.Get(dstCol, id, -1).isEmpty())
      continue;
    // Counted before the geometry is looked at, so an object without a shape or without samples
    // nearby is included.
    ++result;
    std::unique_ptr<TGeometry> g = dst->GetGeom(id, true);
    if (!g || g->PointCnt() == 0)
      continue;
    const double v = InterpolateAtPoint(*src, g->MassCenter(), srcCol, limRad);
    if (!std::isnan(v))
      sem.Put(dstCol, id, FloatToFixed(v, 8), 0);
  }
  return result;
}

void InterpolateHeights(VGLayer *Layer) {
  if (!Layer)
    return;
  TMemTable &sem = *Layer->Sem();
  const int col = sem.ColID(QStringLiteral("Elevation"));
  if (col == 0)
    return;
  int empty = 0;
  // Counting first spares the user the radius question when there is nothing to fill.
  for (int i = 0; i < sem.Count(); ++i)
    empty += sem.Get(col, sem.GetKey(i), -1).isEmpty();
  if (empty == 0) {
    Prompt().Message(TPromptKind::Information, QStringLiteral("Слой Узлов не нуждается в интерполяции высот"));
    return;
  }
  // Cancel leaves the default in place, and the fill goes on with it.
  QString answer = QStringLiteral("100");
  Prompt().AskText(QStringLiteral("Окно ввода"), QStringLiteral("Радиус (м)"), answer);
  if (answer.isEmpty())
    return;
  const double radius = StrToFloat(answer);
  THideProgress hide;
  TWalkProgress walk;
  walk.Show(QString(), QStringLiteral("Интерполяция"));
  // Everything is read before anything is written, so that a height found in
  // this run serves no other junction in it.
  std::vector<std::pair<qint64, double>> found;
  int left = 0;
  for (int i = 0; i < sem.Count(); ++i) {
    // Nothing has been written yet at this point, so a cancel leaves all heights as they were.
    if (walk.Percent(i, sem.Count(), QStringLiteral("Интерполяция")))
      return;
    const qint64 id = sem.GetKey(i);
    if (!sem.Get(col, id, -1).isEmpty())
      continue;
    // The point count is tested first because FirstPoint needs a vertex. The junction is never its
    // own sample: its height is empty and InterpolateAtPoint skips empty values.
    const double v = Layer->GeomPointCnt(id, true) > 0 ? InterpolateAtPoint(*Layer, Layer->FirstPoint(id), col, radius)
                                                         : kNaN;
    if (std::isnan(v))
      ++left;
    else
      found.emplace_back(id, v);
  }
  for (const auto &[id, v] : found)
    sem.Put(col, id, FloatToFixed(v, 2), 0);
  if (left > 0)
    Prompt().Message(TPromptKind::Information,
                     QStringLiteral("Слой Узлов все еще содержит пустые высоты (") + QString::number(left) + QLatin1Char(')'));
}

void InterpolatePicture(TAlphaRender &Render, int Width, int Height) {
  // The cast also gives null when there is no current layer.
  auto *layer = dynamic_cast<VGLayer *>(Render.CurrentLayer);
  if (!layer || Width <= 0 || Height <= 0)
    return;
  const int col = layer->Sem()->ColID(layer->ColorField);
  if (layer->ColorField.isEmpty() || col == 0)
    return;
  QString answer;
  // Unlike in InterpolateHeights, Cancel ends the run here.
  if (!Prompt().AskText(QStringLiteral("Окно ввода"), QStringLiteral("Радиус поиска"), answer) || answer.isEmpty())
    return;
  const double radius = StrToFloat(answer);

  // Pixels without a value stay transparent, so the map shows through them.
  auto image = std::make_unique<QImage>(Width, Height, QImage::Format_ARGB32);
  // A new QImage holds undefined pixels, so it must be cleared before part of it is shown.
  image->fill(Qt::transparent);
  auto *pic = new VGLayerPic();
  pic->Name = QStringLiteral("Result") + QChar(0x08) + QStringLiteral("BG");
  pic->Caption = QStringLiteral("Интерполяция");
  pic->Opacity = 128;
  pic->Visible = true;
  pic->SetExtent(Render.GetViewPort());
  // The image is moved into the layer, so painting goes on through the returned pointer. Both pic
  // and canvas are used until the end and must outlive the loop.
  QImage *canvas = pic->SetPic(std::move(image));
  // Added before any row is painted so that Generate can show the picture growing.
  Render.Add(pic);
  THideProgress hide;
  TWalkProgress walk;
  walk.Show(QString(), QStringLiteral("Построение"));
  for (int y = 0; y < Height; ++y) {
    // A cancelled picture stays on the map with the rows painted so far.
    if (walk.Percent(y, Height, QStringLiteral("Построение")))
      break;
    // The picture grows on the map row by row.
    pic->NeedToRepaint = true;
    Render.Generate();
    // Fetched anew for each row, after Generate: scanLine detaches the image if its data is
    // shared, which would make an older pointer stale. ARGB32 stores one QRgb per pixel.
    auto *line = reinterpret_cast<QRgb *>(canvas->scanLine(y));
    for (int x = 0; x < Width; ++x) {
      // Pixel positions are converted with the current view while the extent was set before the
      // loop, so the view must not move during the run.
      const double v = InterpolateAtPoint(*layer, Render.ClientToGIS(QPoint(x, y)), col, radius);
      // rgb() gives full alpha, so a pixel with a value becomes opaque within the image.
      if (!std::isnan(v))
        line[x] = layer->Gradient.AtPos(v).ToQColor().rgb();
    }
  }
  // The last row was painted after the last Generate, so one more repaint is needed to show it.
  pic->NeedToRepaint = true;
}
