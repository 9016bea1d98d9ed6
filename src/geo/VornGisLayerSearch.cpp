// Vector layer: the extent index, the layer extent and the searches.
//
// The index is four sorted float lists (MinX, MinY, MaxX, MaxY of every stored
// geometry; tag: the row position). An area search counts, per row, the
// conditions of overlap it passes, touching only the smaller side of each
// bound list, so it costs four bisections plus work on the smaller sides and
// on the candidates; the exact test runs on candidates only.

#include "geo/VornGisLayer.h"

#include "core/Errors.h"
#include "core/Numbers.h"
#include "core/OXU_IniFiles.h"
#include "core/VORNFloatList.h"
#include "core/VORNMemTable.h"

#include <cmath>
#include <limits>

namespace {

const double kInf = std::numeric_limits<double>::infinity();

// A NaN bound sorts to the far end, where a point-less geometry's bounds lie,
// so it widens no extent and meets no area.
double LowKey(double V) { return std::isnan(V) ? -kInf : V; }
double HighKey(double V) { return std::isnan(V) ? kInf : V; }

std::array<double, 4> Keys(const TFExtent &E) {
  return {LowKey(E.MinX), LowKey(E.MinY), HighKey(E.MaxX), HighKey(E.MaxY)};
}

// Position of the entry (Key, Pos) in an index list; a missing one means the
// index no longer matches the stored geometries.
int IndexEntry(TFloatList &List, double Key, int Pos) {
  const int at = List.IndexOf(Key, qint64(Pos));
  if (at < 0)
    throw ERvError(QStringLiteral("Поврежден индекс геометрии"));
  return at;
}

} // namespace

// ---------------------------------------------------------------------------
// Index upkeep

void VGLayer::BuildExtentIndex() {
  TIndex index;
  for (int k = 0; k < 4; ++k) {
    index[size_t(k)] = std::make_unique<TFloatList>();
    TFloatList &list = *index[size_t(k)];
    for (size_t i = 0; i < Geom.size(); ++i)
      if (Geom[i])
        list.AddObj(Keys(Geom[i]->Extent)[size_t(k)], qint64(i));
    list.SetSorted(true);
  }
  IndexG = std::move(index);
}

void VGLayer::IndexAdd(const TFExtent &E, int Pos) {
  const auto keys = Keys(E);
  for (int k = 0; k < 4; ++k)
    IndexG[size_t(k)]->AddObj(keys[size_t(k)], Pos);
}

void VGLayer::IndexReplace(const TFExtent &Old, const TFExtent &New, int Pos) {
  const auto oldKeys = Keys(Old), newKeys = Keys(New);
  for (int k = 0; k < 4; ++k) {
    TFloatList &list = *IndexG[size_t(k)];
    list.ReplaceObj(IndexEntry(list, oldKeys[size_t(k)], Pos), newKeys[size_t(k)], Pos);
  }
}

void VGLayer::IndexRemove(const TFExtent &E, int Pos) {
  const auto keys = Keys(E);
  for (int k = 0; k < 4; ++k) {
    TFloatList &list = *IndexG[size_t(k)];
    list.Del(IndexEntry(list, keys[size_t(k)], Pos), false);
  }
}

void VGLayer::IndexRetag(const TFExtent &E, int From, int To) {
  const auto keys = Keys(E);
  for (int k = 0; k < 4; ++k) {
    TFloatList &list = *IndexG[size_t(k)];
    list.SetTag(IndexEntry(list, keys[size_t(k)], From), To);
  }
}

void VGLayer::FastMode() {
  IndexG = {};
  if (CanUndo()) {
    Journal(QStringLiteral("FastMode"));
    // Undo and redo of a mass edit then skip the index upkeep as well.
    PushUndo(QStringLiteral("FastMode"));
  }
}

// ---------------------------------------------------------------------------
// Area search

int VGLayer::SearchExtent(const TFExtent &Area, TSearch &Found, const TIntList *Exc) {
  const int n = int(Geom.size());
  if (std::isnan(Area.MinX) || std::isnan(Area.MinY) || std::isnan(Area.MaxX) || std::isnan(Area.MaxY))
    return 0;
  // One wrapping counter per row: a row raised in every condition whose
  // passing side was touched, and lowered in none, equals the target.
  std::vector<quint8> counter(size_t(n), 0);
  quint8 target = 0;
  auto condition = [&](const TFloatList &List, int Split, bool PassAbove) {
    const int count = List.Count();
    const int passFrom = PassAbove ? Split : 0, passTo = PassAbove ? count : Split;
    const int failFrom = PassAbove ? 0 : Split, failTo = PassAbove ? Split : count;
    if (passTo - passFrom <= failTo - failFrom) {
      for (int i = passFrom; i < passTo; ++i)
        ++counter[size_t(List.GetTag(i))];
      ++target;
    } else {
      for (int i = failFrom; i < failTo; ++i)
        --counter[size_t(List.GetTag(i))];
    }
  };
  condition(*IndexG[2], IndexG[2]->InsertPosL(Area.MinX), true);  // MaxX >= AMinX
  condition(*IndexG[0], IndexG[0]->InsertPosR(Area.MaxX), false); // MinX <= AMaxX
  condition(*IndexG[3], IndexG[3]->InsertPosL(Area.MinY), true);  // MaxY >= AMinY
  condition(*IndexG[1], IndexG[1]->InsertPosR(Area.MaxY), false); // MinY <= AMaxY
  if (Exc)
    for (int i = 0; i < Exc->Count(); ++i) {
      if (Exc->GetObj(i) != this)
        continue;
      const int pos = SemObj->IndexOf(Exc->GetKey(i));
      if (pos >= 0 && pos < n)
        counter[size_t(pos)] = quint8(target - 1);
    }
  int added = 0;
  for (int i = 0; i < n; ++i) {
    if (counter[size_t(i)] != target || !Geom[size_t(i)] || !Geom[size_t(i)]->InExtent(Area))
      continue;
    Found.AddObj(SemObj->GetKey(i), this);
    ++added;
  }
  return added;
}

bool VGLayer::FindFirst(const TFExtent &Area, std::unique_ptr<TSearch> &SearchRec, const TIntList *Exc) {
  SearchRec.reset();
  if (Geom.empty())
    return false;
  if (!IndexG[0])
    BuildExtentIndex();
  if (SearchExtent(Area, TSearch::Create(SearchRec), Exc) == 0) {
    SearchRec.reset();
    return false;
  }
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
  TFExtent r = TFExtent::Empty();
  if (Geom.empty())
    return r;
  if (!IndexG[0])
    BuildExtentIndex();
  const int n = IndexG[0]->Count();
  if (n == 0)
    return r;
  // Point-less geometries hold infinite bounds at the far ends: skip them.
  auto fromLow = [n](const TFloatList &L) {
    double v = 0;
    for (int i = 0; i < n && (i == 0 || std::isinf(v)); ++i)
      v = L.GetKey(i);
    return v;
  };
  auto fromHigh = [n](const TFloatList &L) {
    double v = 0;
    for (int i = n - 1; i >= 0 && (i == n - 1 || std::isinf(v)); --i)
      v = L.GetKey(i);
    return v;
  };
  r.MinX = fromLow(*IndexG[0]);
  r.MinY = fromLow(*IndexG[1]);
  r.MaxX = fromHigh(*IndexG[2]);
  r.MaxY = fromHigh(*IndexG[3]);
  // A layer whose objects all lie nowhere (NoPlace) has no extent.
  if (std::isinf(r.MinX) || std::isinf(r.MinY) || std::isinf(r.MaxX) || std::isinf(r.MaxY))
    return TFExtent::Empty();
  return r;
}

// ---------------------------------------------------------------------------
// Nearest objects and distances

template <class TDist, class TSkip>
qint64 VGLayer::FindBest(const TGeometry &G, double Rad, double &MinDist, const TIntList *ExcList, TDist Dist,
                         TSkip Skip) {
  qint64 result = -1;
  std::unique_ptr<TSearch> found;
  if (!FindFirst(G.Extent.Expand(Rad), found, ExcList))
    return result;
  do {
    const qint64 id = found->ID();
    std::unique_ptr<TGeometry> copy = GetGeom(id, false);
    if (!copy)
      continue;
    const double d = Dist(*copy);
    if (Skip(d))
      continue;
    if (std::isnan(MinDist) || MinDist > d) {
      MinDist = d;
      result = id;
    }
  } while (found->Next());
  return result;
}

qint64 VGLayer::FindNearest(const TGeometry &G, double Rad, double &MinDist, const TIntList *ExcList) {
  MinDist = std::numeric_limits<double>::quiet_NaN();
  if (!(Rad > 0))
    return -1;
  return FindBest(
      G, Rad, MinDist, ExcList, [&](const TGeometry &Hit) { return G.MinDistance(Hit); },
      [Rad](double D) { return !(D < Rad); });
}

qint64 VGLayer::FindClosest(const TGeometry &G, double Rad, double &MinDist, const TIntList *ExcList) {
  MinDist = std::numeric_limits<double>::quiet_NaN();
  if (Rad < 0)
    return -1;
  return FindBest(
      G, Rad, MinDist, ExcList, [&](const TGeometry &Hit) { return G.MaxDistance(Hit); },
      [Rad](double D) { return D > Rad; });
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
