/*
 * Four independent tools over the map's layers, keeping no state between calls. The outline tool
 * works in three passes: grow lines by absorbing neighbouring strokes, delete what was absorbed,
 * then turn the remaining lines into polygons. The later passes rely on the earlier ones, since
 * the set and list filled while growing decide what is skipped and what is deleted. The junction
 * tool walks one layer and looks up targets in another. The last two work on the map view, one
 * through a parameter dialog, the other by cutting text into blocks and handing each to the model.
 */
#include "tools/GeometryTools.h"

#include "core/Errors.h"
#include "core/IdSearch.h"
#include "core/Numbers.h"
#include "core/Progress.h"
#include "core/Prompt.h"
#include "core/TextLines.h"
#include "core/UndoTransaction.h"
#include "core/IdList.h"
#include "core/AttributeTable.h"
#include "geo/VectorLayer.h"
#include "map/MapModel.h"
#include "tools/CorrectPipes.h"
#include "tools/ParamDialog.h"
#include "tools/WalkProgress.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>
#include <vector>

namespace {

constexpr quint8 kSelected = 0x20;
constexpr int kPolygon = 5;
// Stroke ends closer than this (map units) belong to one outline.
constexpr double kStrokeGap = 0.1;

// Takes a snapshot of the ids, so a caller may delete rows while walking without positions
// shifting under its loop.
std::vector<qint64> RowIDs(const TMemTable &Sem) {
  std::vector<qint64> ids;
  ids.reserve(size_t(Sem.Count()));
  for (int i = 0; i < Sem.Count(); ++i)
    ids.push_back(Sem.GetKey(i));
  return ids;
}

// Absorbs into G every single-part stroke whose end lies within the gap of
// an end of G, searching again around the grown line until nothing more
// joins. Answers whether anything joined.
bool AbsorbStrokes(VGLayer &Layer, qint64 Self, TGeometry &G, std::unordered_set<qint64> &Absorbed,
                   std::vector<qint64> &Order) {
  bool any = false;
  // Each join can widen G's extent, so a stroke out of reach in one round may be found in the
  // next. The loop ends with the first round that joins nothing.
  for (bool grown = true; grown;) {
    grown = false;
    std::unique_ptr<TSearch> found;
    // The window reaches the gap beyond G's box: a stroke may end just outside it.
    const TExclusion skip([&](qint64 ID) { return ID == Self || Absorbed.count(ID) > 0; });
    if (!Layer.FindFirst(G.Extent.Expand(kStrokeGap), found, skip))
      break;
    std::vector<qint64> near;
    do
      near.push_back(found->ID());
    while (found->Next());
    for (const qint64 id : near) {
      if (Absorbed.count(id))
        continue;
      std::unique_ptr<TGeometry> h = Layer.GetGeom(id, true);
      // The distance test is written as a negated "less than" so that a NaN distance is rejected
      // too. Join stands last because it changes G.
      if (!h || h->PartCnt() > 1 || !(G.MinDistance(*h) < kStrokeGap) || !G.Join(*h, kStrokeGap))
        continue;
      // The set answers membership quickly for the search and the caller's walk; the vector keeps
      // the same ids for the deletion pass.
      Absorbed.insert(id);
      Order.push_back(id);
      grown = any = true;
    }
  }
  return any;
}

} // namespace

// ---------------------------------------------------------------------------
// Houses from strokes

void HousesFromLines(VGLayer *Layer) {
  if (!Layer)
    return;
  // Must come before the ids are read: the walk then sees the separate parts, while anything still
  // multi-part is passed over.
  SplitMultipartObjects(*Layer);
  THideProgress hide;
  TWalkProgress walk;
  Progress().Show(QString(), QStringLiteral("Осталось"), true);
  std::unordered_set<qint64> absorbed;
  std::vector<qint64> order;
  const std::vector<qint64> ids = RowIDs(*Layer->Sem());
  const int n = int(ids.size());
  for (int i = n - 1; i >= 0; --i) {
    if (walk.Percent(i, n, QStringLiteral("Осталось")))
      return;
    const qint64 id = ids[size_t(i)];
    // A stroke already taken by another line is due for deletion; growing it here would lose
    // whatever it absorbed.
    if (absorbed.count(id))
      continue;
    std::unique_ptr<TGeometry> g = Layer->GetGeom(id, true);
    if (!g || g->PartCnt() > 1)
      continue;
    if (AbsorbStrokes(*Layer, id, *g, absorbed, order))
      Layer->SetGeom(id, *g);
  }
  Layer->FastMode();

  Progress().Show(QString(), QStringLiteral("Удаление"), true);
  std::sort(order.begin(), order.end());
  for (size_t i = 0; i < order.size(); ++i) {
    if (walk.Percent(qint64(i), qint64(order.size()), QStringLiteral("Удаление")))
      return;
    Layer->DelGeom(order[i]);
  }

  Progress().Show(QString(), QStringLiteral("Замыкание"), true);
  // Read afresh, because the deletion pass has removed rows that the first list still names.
  const std::vector<qint64> left = RowIDs(*Layer->Sem());
  for (size_t i = 0; i < left.size(); ++i) {
    if (walk.Percent(qint64(i), qint64(left.size()), QStringLiteral("Замыкание")))
      return;
    std::unique_ptr<TGeometry> g = Layer->GetGeom(left[i], true);
    if (!g || g->ShapeType == kPolygon)
      continue;
    // Two points enclose no area, so such a line is removed rather than closed.
    if (g->PointCnt() <= 2) {
      Layer->DelGeom(left[i]);
      continue;
    }
    std::vector<TFPoint> ring;
    for (int k = 0; k < g->PointCnt(); ++k)
      ring.push_back(g->GetPoint(k));
    // A ring ends on its first vertex: A, B, C becomes A, B, C, A, while a line already ending on
    // A gets no second copy.
    if (ring.front() != ring.back())
      ring.push_back(ring.front());
    Layer->SetGeom(left[i], TGeometry(kPolygon, nullptr, 0, ring.data(), int(ring.size())));
  }
  Layer->NeedToRepaint = true;
}

// ---------------------------------------------------------------------------
// Dead-end junctions onto another layer

void MagnetFinalJunctions(VGLayer *Target, VGLayer *Junctions) {
  if (!Target || !Junctions)
    return;
  QString answer = QStringLiteral("2.5");
  if (!Prompt().AskText(QStringLiteral("Окно ввода"), QStringLiteral("Расстояние"), answer))
    return;
  const double d = StrToFloat(answer.trimmed());
  THideProgress hide;
  TWalkProgress walk;
  const std::vector<qint64> ids = RowIDs(*Junctions->Sem());
  const int n = int(ids.size());
  for (int i = 0; i < n; ++i) {
    if (walk.Percent(i, n, QStringLiteral("Обработка")))
      return;
    const qint64 id = ids[size_t(i)];
    TIntList links;
    Junctions->GetSlaveList(id, &links, nullptr);
    // A link layer that is no vector layer gives null here, and the junction is then skipped like
    // one with several links.
    auto *link = links.Count() == 1 ? dynamic_cast<VGLayer *>(links.GetObj(0)) : nullptr;
    std::unique_ptr<TGeometry> g = link ? Junctions->GetGeom(id, true) : nullptr;
    if (!g || g->PointCnt() != 1)
      continue;
    // A junction is no target of its own.
    const TExclusion self([&](qint64 ID) { return Target == Junctions && ID == id; });
    double dist = 0;
    const qint64 hit = Target->FindNearest(*g, d, dist, self);
    // A distance equal to the limit still counts: with 2.5 typed, 2.5 moves the junction and 2.6
    // does not. A negative distance leaves it in place.
    if (hit < 0 || std::isnan(dist) || dist < 0 || dist > d)
      continue;
    const qint64 l = links.GetKey(0);
    // Layer and id are compared together, since the same id may occur in another layer. If the
    // start is not tied to this junction, the link's last point is used.
    const bool first = link->MasterFLayer(l) == Junctions && link->MasterFID(l) == id;
    const TGeometry end(first ? link->FirstPoint(l) : link->LastPoint(l));
    TFPoint onto;
    // The target was chosen by distance from the junction, but the landing point is the one
    // nearest to the link's end.
    Target->GetGeom(hit, false)->MinDistance(end, &onto);
    g->SetPoint(0, onto);
    Junctions->AddMask(id, kSelected);
    Junctions->SetGeom(id, *g);
  }
  Junctions->NeedToRepaint = true;
}

// ---------------------------------------------------------------------------
// Coordinates of the view

void GoToCoordinates(TAlphaRender &Render) {
  // The flag changes only the captions; the keys stay X and Y, so presets and answers are read the
  // same way in both cases.
  const bool degrees = (Render.Projection & 0x100) != 0;
  TParamRequest r;
  r.Caption = QStringLiteral("Координаты карты");
  r.Struct.Add(QStringLiteral("Name\tCaption\tType"));
  r.Struct.Add(degrees ? QStringLiteral("X\tДолгота\tF") : QStringLiteral("X\tX\tF"));
  r.Struct.Add(degrees ? QStringLiteral("Y\tШирота\tF") : QStringLiteral("Y\tY\tF"));
  const TFPoint at = Render.ViewPoint();
  // Accepting the dialog unchanged centres the view on these rounded values, not on the exact
  // point it had.
  r.Presets.Add(QStringLiteral("X=") + FloatToFixed(at.X, 5));
  r.Presets.Add(QStringLiteral("Y=") + FloatToFixed(at.Y, 5));
  TStringList values;
  if (!AskParams(r, values))
    return;
  const double x = StrToFloat(values.Values(QStringLiteral("X")).trimmed());
  const double y = StrToFloat(values.Values(QStringLiteral("Y")).trimmed());
  Render.SetViewPoint({x, y});
}

// ---------------------------------------------------------------------------
// Paste

QString PasteGeometry(TAlphaRender &Render, const QString &Text, QStringList *Skipped) {
  const QList<QStringView> lines = TextLines::Split(Text);
  if (lines.isEmpty() || TextLines::TrimControls(lines[0]) != QLatin1String("Rivelo layers"))
    return QString();
  // Objects of a later block tie to nodes of an earlier one: one pair of
  // translations for the whole paste.
  TIntList layers, ids;
  ids.SetKeyHashed(true);
  QStringList block, skipped;
  qsizetype blockStart = 0; // the index of the block's first line in Text
  TOpenTransaction step;
  step.Open(QStringLiteral("Вставить геометрию"));
  QString error;
  // The first error ends the loop, so later blocks are not attempted.
  for (qsizetype i = 1; i < lines.size() && error.isEmpty(); ++i) {
    QStringView line = lines[i];
    // Trimming drops everything up to the space character, so a line holding only tabs or spaces
    // also closes a block.
    while (!line.isEmpty() && line.front().unicode() <= u' ')
      line = line.mid(1);
    while (!line.isEmpty() && line.back().unicode() <= u' ')
      line.chop(1);
    if (!line.isEmpty()) {
      if (block.isEmpty())
        blockStart = i;
      // The lines stay in Text, which outlives the block: a copy of every
      // line of a large paste would only be thrown away after it.
      block.append(QString::fromRawData(line.data(), line.size()));
      continue;
    }
    // The text comes from outside: whatever it holds ends in a message.
    if (!block.isEmpty())
      try {
        error = Render.AddObjects(block, layers, ids, &skipped, int(blockStart) + 1);
      } catch (const std::exception &e) {
        // Turning the exception into text lets control reach the closing of the undo step below.
        error = FailureText(e);
      }
    block.clear();
  }
  step.CloseOrDrop();
  if (Skipped)
    for (const QString &s : skipped)
      if (!Skipped->contains(s))
        Skipped->append(s);
  return error;
}
