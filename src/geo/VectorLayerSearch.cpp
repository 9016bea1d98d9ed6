// Vector layer: the extent index, the layer extent and the searches.
//
// The index (geo/ExtentIndex.h) hands out the rows whose boxes meet an area,
// at a cost that follows what it finds; the exact test, the exclusions and
// the row order are settled here on those candidates only.

#include "geo/VectorLayer.h"

#include "core/Errors.h"
#include "core/Numbers.h"
#include "core/HashedStringList.h"
#include "core/AttributeTable.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_set>

// ---------------------------------------------------------------------------
// Index upkeep

void VGLayer::BuildExtentIndex() {
  std::vector<TExtentIndex::TItem> items;
  items.reserve(Geom.size());
  for (size_t i = 0; i < Geom.size(); ++i)
    if (Geom[i])
      items.push_back({Geom[i]->Extent, int(i)});
  IndexG = std::make_unique<TExtentIndex>(items);
}

void VGLayer::IndexAdd(const TFExtent &E, int Pos) { IndexG->Add(E, Pos); }

void VGLayer::IndexReplace(const TFExtent &Old, const TFExtent &New, int Pos) { IndexG->Replace(Old, New, Pos); }

void VGLayer::IndexRemove(const TFExtent &E, int Pos) { IndexG->Remove(E, Pos); }

void VGLayer::IndexRetag(const TFExtent &E, int From, int To) { IndexG->Retag(E, From, To); }

void VGLayer::FastMode() {
  IndexG.reset();
  if (CanUndo()) {
    Journal(QStringLiteral("FastMode"));
    // Undo and redo of a mass edit then skip the index upkeep as well.
    PushUndo(QStringLiteral("FastMode"));
  }
}

// ---------------------------------------------------------------------------
// Area search

namespace {

// Puts row positions in order: a sort, or for a good part of the layer's N
// rows one pass over a mark per row.
void InRowOrderOf(std::vector<int> &Rows, int N) {
  if (Rows.size() <= size_t(N) / 16) {
    std::sort(Rows.begin(), Rows.end());
    return;
  }
  std::vector<bool> mark(size_t(N), false);
  for (int pos : Rows)
    mark[size_t(pos)] = true;
  Rows.clear();
  for (int i = 0; i < N; ++i)
    if (mark[size_t(i)])
      Rows.push_back(i);
}

// The test that leaves out the excluded objects of layer Self among about
// Candidates of them; empty when nothing is excluded.
std::function<bool(qint64)> SkipOf(const TExclusion &Exc, const TObject *Self, size_t Candidates) {
  std::function<bool(qint64)> skip = Exc.Test();
  if (const TIntList *list = Exc.List(); list && list->Count() > 0) {
    const qint64 self = qint64(reinterpret_cast<quintptr>(Self));
    if (list->KeyHashed() || list->Count() <= 16 || Candidates < 4) {
      skip = [list, self](qint64 ID) { return list->IndexOf(ID, self) >= 0; };
    } else {
      auto ids = std::make_shared<std::unordered_set<qint64>>();
      for (int i = 0; i < list->Count(); ++i)
        if (list->GetObj(i) == Self)
          ids->insert(list->GetKey(i));
      skip = [ids](qint64 ID) { return ids->count(ID) > 0; };
    }
  }
  return skip;
}

} // namespace

void VGLayer::SearchExtent(const TFExtent &Area, const TExclusion &Exc, std::vector<int> &Rows, bool InRowOrder) {
  Rows.clear();
  if (Geom.empty())
    return;
  if (!IndexG)
    BuildExtentIndex();
  const int n = int(Geom.size());
  const TFExtent all = IndexG->Extent();
  if (!all.IsEmpty() && Area.MinX <= all.MinX && Area.MinY <= all.MinY && Area.MaxX >= all.MaxX &&
      Area.MaxY >= all.MaxY) {
    // The whole layer lies in the area (a view of all of it): every filed box
    // meets it, in row order already.
    for (int i = 0; i < n; ++i)
      if (const TGeometry *g = Geom[size_t(i)].get(); g && std::isfinite(g->Extent.MinX) &&
                                                      std::isfinite(g->Extent.MaxX))
        Rows.push_back(i);
  } else {
    IndexG->Search(Area, Rows);
  }
  if (InRowOrder && !std::is_sorted(Rows.begin(), Rows.end()))
    InRowOrderOf(Rows, n);
  const std::function<bool(qint64)> skip = SkipOf(Exc, this, Rows.size());
  if (!skip)
    return;
  size_t kept = 0;
  for (int pos : Rows)
    if (!skip(Geom[size_t(pos)]->ID()))
      Rows[kept++] = pos;
  Rows.resize(kept);
}

void VGLayer::SearchShapes(const TFExtent &Area, const TExclusion &Exc, std::vector<int> &Rows) {
  SearchExtent(Area, Exc, Rows, true);
  size_t kept = 0;
  for (int pos : Rows)
    if (Geom[size_t(pos)]->InExtent(Area))
      Rows[kept++] = pos;
  Rows.resize(kept);
}

bool VGLayer::FindFirst(const TFExtent &Area, std::unique_ptr<TSearch> &SearchRec, const TExclusion &Exc) {
  SearchRec.reset();
  std::vector<int> rows;
  SearchShapes(Area, Exc, rows);
  if (rows.empty())
    return false;
  TSearch &found = TSearch::Create(SearchRec);
  found.SetCapacity(int(rows.size()));
  for (int pos : rows)
    found.AddObj(Geom[size_t(pos)]->ID(), this);
  return true;
}

bool VGLayer::First(std::unique_ptr<TSearch> &SearchRec) {
  if (SemObj->Count() == 0)
    for (int col = 1; col <= SemObj->ColCnt(false); ++col)
      if (SemObj->RowCnt(col) > 0)
        throw ERvError(QStringLiteral("Попытка использования поиска в табличном слое"));
  TSearch &found = TSearch::Create(SearchRec);
  for (int i = 0; i < SemObj->Count(); ++i)
    found.AddObj(SemObj->GetKey(i), this);
  return found.Count() > 0;
}

TFExtent VGLayer::Extent() {
  if (Geom.empty())
    return TFExtent::Empty();
  if (!IndexG)
    BuildExtentIndex();
  return IndexG->Extent();
}

// ---------------------------------------------------------------------------
// Nearest objects and distances

namespace {

// The distance between two boxes (0 when they meet): no shape in the one is
// nearer than that to a shape in the other.
double BoxDistance(const TFExtent &A, const TFExtent &B) {
  const double dx = std::max({0.0, A.MinX - B.MaxX, B.MinX - A.MaxX});
  const double dy = std::max({0.0, A.MinY - B.MaxY, B.MinY - A.MaxY});
  return std::sqrt(dx * dx + dy * dy);
}

} // namespace

template <class TDist, class TSkip>
qint64 VGLayer::FindBest(const TGeometry &G, double Rad, double &MinDist, const TExclusion &ExcList, TDist Dist,
                         TSkip Skip) {
  // Candidates by their boxes alone (a shape outside the window lies farther
  // than Rad from G, so the measure passes it over anyway), measured nearest
  // box first until the boxes lie beyond the best distance found; equal
  // distances go to the first row, as a walk in row order would give them.
  // Measured on the stored shapes in place: a copy per candidate would cost
  // more than the measure.
  // The boxes come with the index entries, so a candidate's shape is reached
  // only when it is measured; excluded objects are passed over there too.
  if (Geom.empty())
    return -1;
  if (!IndexG)
    BuildExtentIndex();
  std::vector<std::pair<double, int>> order;
  size_t met = 0;
  IndexG->Visit(G.Extent.Expand(Rad), [&](const TFExtent &Box, int Pos) {
    ++met;
    const double box = BoxDistance(G.Extent, Box);
    if (!(box > Rad))
      order.emplace_back(box, Pos);
  });
  std::sort(order.begin(), order.end());
  const std::function<bool(qint64)> excluded = SkipOf(ExcList, this, met);
  int bestRow = -1;
  for (const auto &[box, pos] : order) {
    // A shape lies no nearer than its box, except that a point inside a
    // polygon measures a negative distance, and only from a box that holds it
    // (box distance 0): a negative best still leaves those boxes to measure.
    if (bestRow >= 0 && box > std::max(MinDist, 0.0))
      break;
    const TGeometry &hit = *Geom[size_t(pos)];
    if (excluded && excluded(hit.ID()))
      continue;
    const double d = Dist(hit);
    if (Skip(d))
      continue;
    if (bestRow < 0 || d < MinDist || (d == MinDist && pos < bestRow)) {
      MinDist = d;
      bestRow = pos;
    }
  }
  return bestRow < 0 ? -1 : Geom[size_t(bestRow)]->ID();
}

qint64 VGLayer::FindNearest(const TGeometry &G, double Rad, double &MinDist, const TExclusion &ExcList) {
  MinDist = std::numeric_limits<double>::quiet_NaN();
  if (!(Rad > 0))
    return -1;
  return FindBest(
      G, Rad, MinDist, ExcList, [&](const TGeometry &Hit) { return G.MinDistance(Hit); },
      [Rad](double D) { return !(D < Rad); });
}

qint64 VGLayer::FindClosest(const TGeometry &G, double Rad, double &MinDist, const TExclusion &ExcList) {
  MinDist = std::numeric_limits<double>::quiet_NaN();
  if (Rad < 0)
    return -1;
  return FindBest(
      G, Rad, MinDist, ExcList, [&](const TGeometry &Hit) { return G.MaxDistance(Hit); },
      [Rad](double D) { return !(D <= Rad); });
}

double VGLayer::Distance2Shape(TFPoint &Point, qint64 &ID) const {
  std::unique_ptr<TGeometry> copy = GetGeom(ID, false);
  if (!copy)
    throw ERvError(QStringLiteral("Попытка получения несуществующей геометрии"));
  if (copy->PointCnt() < 2)
    return copy->GetPoint(0) - Point;
  // The step from one part to the next is no segment of the shape.
  std::vector<bool> partStart(size_t(copy->PointCnt()), false);
  for (int p = 1; p < copy->PartCnt(); ++p)
    if (copy->GetPart(p) < copy->PointCnt())
      partStart[size_t(copy->GetPart(p))] = true;
  double best = -1;
  TFPoint nearest;
  for (int j = 0; j + 1 < copy->PointCnt(); ++j) {
    if (partStart[size_t(j) + 1])
      continue;
    const TFPoint p = TFLine{copy->GetPoint(j), copy->GetPoint(j + 1)}.Projection(Point);
    const double d = p - Point;
    if (best < 0 || d < best) {
      best = d;
      nearest = p;
      ID = j;
    }
  }
  if (best >= 0)
    Point = nearest;
  return best;
}

// ---------------------------------------------------------------------------
// Objects on the ends of other objects

void VGLayer::ConnectedAt(const TFPoint &P, const std::function<void(qint64 ID)> &Hit) {
  std::unique_ptr<TSearch> found;
  if (!FindFirst(TFExtent{P.X, P.Y, P.X, P.Y}, found, nullptr))
    return;
  do
    Hit(found->ID());
  while (found->Next());
}

QString VGLayer::ConnectedList(VGLayer *Layer, const THashedStringList &IDList, const THashedStringList *Exclude,
                               const THashedStringList *Include) {
  RV_ASSERT(Layer, QStringLiteral("Слой не задан"));
  TStringList result;
  result.SetSorted(true);
  auto hit = [&](qint64 ID) {
    const QString text = QString::number(ID);
    if ((Exclude && Exclude->IndexOf(text) >= 0) || (Include && Include->IndexOf(text) < 0))
      return;
    result.Add(text);
  };
  for (int i = 0; i < IDList.Count(); ++i) {
    const TGeometry &g = Layer->Stored(StrToInt64(IDList.Get(i).trimmed()));
    ConnectedAt(g.FirstPoint(), hit);
    if (g.PointCnt() > 1)
      ConnectedAt(g.LastPoint(), hit);
  }
  return result.Text();
}

void VGLayer::ConnectedTo(const TIntList &Src, TIntList &Dst, const TIntList *Exc) {
  const qint64 self = qint64(reinterpret_cast<quintptr>(static_cast<TObject *>(this)));
  auto hit = [&](qint64 ID) {
    if ((Exc && Exc->IndexOf(ID, self) >= 0) || Dst.IndexOf(ID, self) >= 0)
      return;
    Dst.AddObj(ID, this);
  };
  for (int i = 0; i < Src.Count(); ++i) {
    auto *layer = dynamic_cast<VGLayer *>(Src.GetObj(i));
    RV_ASSERT(layer, QStringLiteral("Слой не задан"));
    const TGeometry &g = layer->Stored(Src.GetKey(i));
    ConnectedAt(g.FirstPoint(), hit);
    if (g.PointCnt() > 1)
      ConnectedAt(g.LastPoint(), hit);
  }
}
