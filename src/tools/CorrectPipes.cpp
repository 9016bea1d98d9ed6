#include "tools/CorrectPipes.h"

#include "core/IdSearch.h"
#include "core/Numbers.h"
#include "core/Prompt.h"
#include "core/AttributeTable.h"
#include "geo/VectorLayer.h"
#include "tools/WalkProgress.h"

#include <cstdint>
#include <unordered_set>
#include <vector>

namespace {

constexpr quint8 kSelected = 0x20;
// Passes in a row that may leave as many unsettled objects as the best pass
// before the joining stops. On dense drawings a split can make a short piece
// that the tidying removes and the next pass splits again, for ever; the
// number of unsettled objects then stops falling.
constexpr int kStalePasses = 3;

// The objects present when a step starts, in row order.
std::vector<qint64> Snapshot(const VGLayer &Layer) {
  std::vector<qint64> ids(size_t(Layer.Sem()->Count()));
  for (size_t i = 0; i < ids.size(); ++i)
    ids[i] = Layer.Sem()->GetKey(int(i));
  return ids;
}

// The objects other than Self whose shapes meet the square of half-side Rad
// around P, in row order.
std::vector<qint64> Near(VGLayer &Layer, const TFPoint &P, double Rad, qint64 Self) {
  std::vector<qint64> ids;
  std::unique_ptr<TSearch> found;
  if (Layer.FindFirst(TFExtent::Create(P, Rad), found, [Self](qint64 ID) { return ID == Self; }))
    do
      ids.push_back(found->ID());
    while (found->Next());
  return ids;
}

TGeometry Piece(int ShapeType, const std::vector<TFPoint> &Points) {
  return TGeometry(ShapeType, nullptr, 0, Points.data(), int(Points.size()));
}

std::vector<TFPoint> PointsOf(const TGeometry &G, int From, int Count) {
  std::vector<TFPoint> pts;
  pts.reserve(size_t(Count) + 1);
  for (int j = 0; j < Count; ++j)
    pts.push_back(G.GetPoint(From + j));
  return pts;
}

// Moves the tie of one end of From (when tied) to the same end of To.
void MoveTie(VGLayer &Layer, qint64 From, qint64 To, bool Start) {
  VGLayer *master = Start ? Layer.MasterFLayer(From) : Layer.MasterLLayer(From);
  if (!master)
    return;
  const qint64 masterID = Start ? Layer.MasterFID(From) : Layer.MasterLID(From);
  Layer.RemoveMaster(From, Start);
  Layer.SetMaster(To, Start, master, masterID);
}

int SplitMultipartObjectsWith(VGLayer &Layer, TWalkProgress &Walk) {
  const std::vector<qint64> ids = Snapshot(Layer);
  int count = 0;
  for (size_t i = 0; i < ids.size(); ++i) {
    if (Walk.Percent(qint64(i), qint64(ids.size()), QStringLiteral("Исправление кол-ва частей")))
      break;
    const qint64 id = ids[i];
    std::unique_ptr<TGeometry> g = Layer.GetGeom(id, true);
    if (!g || g->PartCnt() < 2)
      continue;
    std::vector<std::vector<TFPoint>> parts;
    for (int k = 0; k < g->PartCnt(); ++k)
      parts.push_back(PointsOf(*g, g->GetPart(k), g->GetPartSize(k)));
    qint64 last = id;
    for (size_t k = 1; k < parts.size(); ++k) {
      last = Layer.NewGeom(Piece(g->ShapeType, parts[k]));
      Layer.Sem()->CopyRow(id, last);
      Layer.AddMask(last, kSelected);
    }
    // The last vertex now belongs to the last part.
    MoveTie(Layer, id, last, false);
    Layer.SetGeom(id, Piece(g->ShapeType, parts[0]));
    Layer.AddMask(id, kSelected);
    ++count;
  }
  return count;
}

int RemoveRepeatsWith(VGLayer &Layer, double ExactDist, TWalkProgress &Walk) {
  const std::vector<qint64> ids = Snapshot(Layer);
  std::unordered_set<qint64> gone;
  int count = 0;
  for (size_t i = 0; i < ids.size(); ++i) {
    const qint64 id = ids[i];
    if (gone.count(id))
      continue;
    if (Walk.Percent(qint64(i), qint64(ids.size()),
                         QStringLiteral("Удаление повторов (") + QString::number(count) + QLatin1Char(')')))
      break;
    std::unique_ptr<TGeometry> a = Layer.GetGeom(id, true);
    if (!a || a->PointCnt() == 0)
      continue;
    for (const qint64 other : Near(Layer, a->FirstPoint(), ExactDist, id)) {
      if (gone.count(other))
        continue;
      std::unique_ptr<TGeometry> b = Layer.GetGeom(other, true);
      if (!b || !(a->MaxDistance(*b) < ExactDist))
        continue;
      ++count;
      Layer.AddMask(id, kSelected);
      // A deletion a foreign key refuses leaves the object; it is not visited again.
      (void)Layer.DelGeom(other);
      gone.insert(other);
    }
  }
  return count;
}

int RemoveShortObjectsWith(VGLayer &Layer, double NearDist, TWalkProgress &Walk) {
  const std::vector<qint64> ids = Snapshot(Layer);
  int count = 0;
  for (size_t i = 0; i < ids.size(); ++i) {
    if (Walk.Percent(qint64(i), qint64(ids.size()), QStringLiteral("Удаление коротких объектов")))
      break;
    std::unique_ptr<TGeometry> g = Layer.GetGeom(ids[i], true);
    // A point object has no length: it is no short line.
    if (!g || g->ShapeType == 1 || !(g->Perim() < NearDist))
      continue;
    if (Layer.DelGeom(ids[i]).isEmpty())
      ++count;
  }
  return count;
}

int FixLinksWith(VGLayer &Layer, double NearDist, TWalkProgress &Walk) {
  const std::vector<qint64> ids = Snapshot(Layer);
  int moved = 0;
  auto snap = [&](const TFPoint &P, qint64 Self) {
    for (const qint64 other : Near(Layer, P, NearDist, Self)) {
      std::unique_ptr<TGeometry> o = Layer.GetGeom(other, true);
      if (!o || o->PointCnt() == 0)
        continue;
      bool changed = false;
      for (const int v : {0, o->PointCnt() - 1}) {
        const double d = P - o->GetPoint(v);
        if (d > 0 && d < NearDist) {
          o->SetPoint(v, P);
          ++moved;
          changed = true;
        }
      }
      if (changed) {
        Layer.SetGeom(other, *o);
        Layer.AddMask(other, kSelected);
      }
    }
  };
  for (size_t i = 0; i < ids.size(); ++i) {
    const qint64 id = ids[i];
    const int percent = RoundToInt32(double(i) / double(ids.size()) * 100);
    if (Walk.Show(QString::number(percent) + QLatin1Char('%'),
                      QStringLiteral("Исправление связей (") + QString::number(moved) + QLatin1Char(')')))
      break;
    std::unique_ptr<TGeometry> s = Layer.GetGeom(id, true);
    if (!s || s->PointCnt() == 0)
      continue;
    const TFPoint last = s->LastPoint();
    snap(s->FirstPoint(), id);
    snap(last, id);
  }
  return moved;
}

int FixConnectionsWith(VGLayer &Layer, double NearDist, TWalkProgress &Walk) {
  const std::vector<qint64> ids = Snapshot(Layer);
  int moved = 0;
  for (size_t i = 0; i < ids.size(); ++i) {
    const qint64 id = ids[i];
    if (Walk.Show(FloatToFixed(double(i) / double(ids.size()) * 100, 2) + QLatin1Char('%'),
                      QStringLiteral("Исправление соединений (") + QString::number(moved) + QLatin1Char(')')))
      break;
    std::unique_ptr<TGeometry> s = Layer.GetGeom(id, true);
    if (!s || s->PointCnt() == 0)
      continue;
    bool changed = false;
    std::vector<int> ends{0};
    if (s->PointCnt() > 1)
      ends.push_back(s->PointCnt() - 1);
    for (const int e : ends) {
      const TFPoint p = s->GetPoint(e);
      for (const qint64 other : Near(Layer, p, NearDist, id)) {
        std::unique_ptr<TGeometry> o = Layer.GetGeom(other, true);
        if (!o || o->PointCnt() < 2 || !(p - o->FirstPoint() > NearDist) || !(p - o->LastPoint() > NearDist))
          continue;
        TFPoint q = p;
        qint64 segment = other;
        if (!(Layer.Distance2Shape(q, segment) < NearDist))
          continue;
        SplitAtPoint(Layer, other, q, int(segment));
        s->SetPoint(e, q);
        ++moved;
        changed = true;
      }
    }
    if (changed) {
      Layer.SetGeom(id, *s);
      Layer.AddMask(id, kSelected);
    }
  }
  return moved;
}

// Whether a joining step would still move the end P of Self: another line's
// end lies near it without meeting it, or the middle of another line does.
bool EndUnsettled(VGLayer &Layer, const TFPoint &P, qint64 Self, double NearDist) {
  for (const qint64 other : Near(Layer, P, NearDist, Self)) {
    std::unique_ptr<TGeometry> o = Layer.GetGeom(other, true);
    if (!o || o->PointCnt() == 0)
      continue;
    const double first = P - o->FirstPoint(), last = P - o->LastPoint();
    if ((first > 0 && first < NearDist) || (last > 0 && last < NearDist))
      return true;
    if (o->PointCnt() < 2 || !(first > NearDist) || !(last > NearDist))
      continue;
    TFPoint q = P;
    qint64 segment = other;
    if (Layer.Distance2Shape(q, segment) < NearDist)
      return true;
  }
  return false;
}

// The objects with an end that a joining step would still move, in row order.
std::vector<qint64> Unsettled(VGLayer &Layer, double NearDist) {
  std::vector<qint64> left;
  for (const qint64 id : Snapshot(Layer)) {
    std::unique_ptr<TGeometry> g = Layer.GetGeom(id, true);
    if (g && g->PointCnt() > 0 &&
        (EndUnsettled(Layer, g->FirstPoint(), id, NearDist) || EndUnsettled(Layer, g->LastPoint(), id, NearDist)))
      left.push_back(id);
  }
  return left;
}

// The selection becomes the objects left unsettled, and the user is told.
void ReportUnsettled(VGLayer &Layer, const std::vector<qint64> &Left, int Passes) {
  for (const qint64 id : Snapshot(Layer))
    Layer.RemMask(id, kSelected);
  for (const qint64 id : Left)
    Layer.AddMask(id, kSelected);
  Prompt().Message(TPromptKind::Warning,
                   QStringLiteral("Автоисправление остановлено после ") + QString::number(Passes) +
                       QStringLiteral(" проходов: концы объектов (") + QString::number(Left.size()) +
                       QStringLiteral(") не удалось согласовать, исправления повторяются. Эти объекты выделены."));
}

} // namespace

int SplitMultipartObjects(VGLayer &Layer) {
  TWalkProgress walk;
  return SplitMultipartObjectsWith(Layer, walk);
}

int RemoveRepeats(VGLayer &Layer, double ExactDist) {
  TWalkProgress walk;
  return RemoveRepeatsWith(Layer, ExactDist, walk);
}

int RemoveShortObjects(VGLayer &Layer, double NearDist) {
  TWalkProgress walk;
  return RemoveShortObjectsWith(Layer, NearDist, walk);
}

int FixLinks(VGLayer &Layer, double NearDist) {
  TWalkProgress walk;
  return FixLinksWith(Layer, NearDist, walk);
}

int FixConnections(VGLayer &Layer, double NearDist) {
  TWalkProgress walk;
  return FixConnectionsWith(Layer, NearDist, walk);
}

qint64 SplitAtPoint(VGLayer &Layer, qint64 ID, const TFPoint &P, int A) {
  std::unique_ptr<TGeometry> g = Layer.GetGeom(ID, false);
  const int n = g->PointCnt();
  std::vector<TFPoint> first = PointsOf(*g, 0, A + 1);
  first.push_back(P);
  std::vector<TFPoint> second{P};
  const std::vector<TFPoint> rest = PointsOf(*g, A + 1, n - A - 1);
  second.insert(second.end(), rest.begin(), rest.end());

  const qint64 piece = Layer.NewGeom(Piece(g->ShapeType, first));
  Layer.Sem()->CopyRow(ID, piece);
  // The first vertex now belongs to the new piece.
  MoveTie(Layer, ID, piece, true);
  Layer.AddMask(piece, kSelected);
  Layer.SetGeom(ID, Piece(g->ShapeType, second));
  Layer.AddMask(ID, kSelected);
  return piece;
}

bool CorrectPipes(VGLayer *Layer, double NearDist, double ExactDist) {
  if (!Layer)
    return false;
  TWalkProgress walk;
  auto canceled = [&] { return walk.Canceled() || Progress().IsCanceled(); };
  SplitMultipartObjectsWith(*Layer, walk);
  if (canceled())
    return false;
  RemoveRepeatsWith(*Layer, ExactDist, walk);
  if (canceled())
    return false;
  RemoveShortObjectsWith(*Layer, NearDist, walk);
  if (canceled())
    return false;
  // After a joining step that moved ends, the moves may have made duplicates
  // and short pieces: those go before the next step.
  auto tidy = [&] {
    RemoveRepeatsWith(*Layer, ExactDist, walk);
    if (canceled())
      return false;
    RemoveShortObjectsWith(*Layer, NearDist, walk);
    return !canceled();
  };
  // Every pass must leave fewer unsettled objects than the best pass before
  // it within a few passes, so the loop ends: the count cannot fall for ever.
  size_t best = SIZE_MAX;
  int stale = 0;
  for (int pass = 1;; ++pass) {
    const int links = FixLinksWith(*Layer, NearDist, walk);
    if (canceled() || (links > 0 && !tidy()))
      return false;
    const int connections = FixConnectionsWith(*Layer, NearDist, walk);
    if (canceled() || (connections > 0 && !tidy()))
      return false;
    if (links == 0 && connections == 0)
      break;
    const std::vector<qint64> left = Unsettled(*Layer, NearDist);
    if (left.empty())
      break;
    if (left.size() < best) {
      best = left.size();
      stale = 0;
    } else if (++stale >= kStalePasses) {
      ReportUnsettled(*Layer, left, pass);
      Layer->NeedToRepaint = true;
      return false;
    }
  }
  Layer->NeedToRepaint = true;
  return true;
}
