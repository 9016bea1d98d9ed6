#include "geo/ExtentIndex.h"

#include "core/Errors.h"

#include <algorithm>
#include <cmath>

namespace {

// A box with a side that is no finite number (a shape without points has
// infinite ones) is not filed.
bool Unfiled(const TFExtent &E) {
  return !std::isfinite(E.MinX) || !std::isfinite(E.MinY) || !std::isfinite(E.MaxX) || !std::isfinite(E.MaxY);
}

[[noreturn]] void Damaged() { throw ERvError(QStringLiteral("Поврежден индекс геометрии")); }

} // namespace

void TExtentIndex::NoCell(double V) {
  throw ERvError(QStringLiteral("Координата %1 не имеет ячейки в индексе геометрии").arg(V));
}

// ---------------------------------------------------------------------------
// Cell table

int *TExtentIndex::TCells::Find(quint64 Key) {
  return const_cast<int *>(std::as_const(*this).Find(Key));
}

int &TExtentIndex::TCells::Insert(quint64 Key) {
  if (int *head = Find(Key))
    return *head;
  if (size_t(Used + 1) * 2 > Keys.size())
    Grow();
  const size_t mask = Keys.size() - 1;
  size_t i = Mix(Key) & mask;
  while (Keys[i] != kEmptyKey)
    i = (i + 1) & mask;
  Keys[i] = Key;
  Heads[i] = -1;
  ++Used;
  return Heads[i];
}

void TExtentIndex::TCells::Grow() {
  // Emptied cells are dropped here, so a table under churn stays the size of
  // its occupied cells.
  int live = 0;
  for (int h : Heads)
    live += h >= 0;
  size_t capacity = 16;
  while (capacity < size_t(live + 1) * 4)
    capacity *= 2;
  std::vector<quint64> keys(capacity, kEmptyKey);
  std::vector<int> heads(capacity, -1);
  const size_t mask = capacity - 1;
  for (size_t j = 0; j < Keys.size(); ++j) {
    if (Keys[j] == kEmptyKey || Heads[j] < 0)
      continue;
    size_t i = Mix(Keys[j]) & mask;
    while (keys[i] != kEmptyKey)
      i = (i + 1) & mask;
    keys[i] = Keys[j];
    heads[i] = Heads[j];
  }
  Keys = std::move(keys);
  Heads = std::move(heads);
  Used = live;
}

// ---------------------------------------------------------------------------
// Filing

TExtentIndex::TExtentIndex(const std::vector<TItem> &Items) { Refile(Items); }

void TExtentIndex::Refile(const std::vector<TItem> &Items) {
  TFExtent all = TFExtent::Empty();
  int n = 0;
  for (const TItem &item : Items)
    if (!Unfiled(item.Box)) {
      all = n == 0 ? item.Box : all.Join(item.Box);
      ++n;
    }
  FBase = 1;
  FOrigin = TFPoint{0, 0};
  if (n > 0) {
    // About four boxes to a cell of the finest level when they are spread
    // evenly; a layer along one line counts a thousandth of its length across.
    // Half sizes and roots taken one by one: boxes near ±DBL_MAX span more
    // than a double holds.
    const double hw = all.MaxX * 0.5 - all.MinX * 0.5, hh = all.MaxY * 0.5 - all.MinY * 0.5;
    const double half = std::max(hw, hh);
    if (half > 0) {
      const double thin = half * 1e-3;
      FBase = 4 * (std::sqrt(std::max(hw, thin)) * std::sqrt(std::max(hh, thin)) / std::sqrt(double(n)));
      FBase = std::clamp(std::max(FBase, half / double(kCellLimit / 8)), kMinBase, kMaxBase);
    }
    FOrigin = CenterOf(all);
  }
  FCount = 0;
  FFiledAtBase = n;
  FEntries.clear();
  FFree.clear();
  FLevels.clear();
  FHuge = -1;
  FUnion = TFExtent::Empty();
  FUnionKnown = true;
  FEntries.reserve(size_t(n));
  // Filed cell by cell, in the order a search walks the cells (by column,
  // then up it), so that the entries of neighbouring cells lie side by side
  // in memory and a search reads a few runs instead of scattered entries.
  // One key per box: level, column, row, each column and row clipped to 29
  // bits about the origin (only the order of filing hangs on it).
  auto bits = [](qint64 Cell) { return quint64(std::clamp<qint64>(Cell + (1 << 28), 0, (1 << 29) - 1)); };
  std::vector<std::pair<quint64, int>> order;
  order.reserve(size_t(n));
  for (size_t i = 0; i < Items.size(); ++i) {
    const TFExtent &box = Items[i].Box;
    if (Unfiled(box))
      continue;
    const int level = std::min(LevelOf(box), kMaxLevel + 1);
    const double side = std::ldexp(FBase, std::min(level, kMaxLevel));
    const TFPoint c = CenterOf(box);
    order.emplace_back(quint64(level) << 58 | bits(CellOf(c.X, FOrigin.X, side)) << 29 |
                           bits(CellOf(c.Y, FOrigin.Y, side)),
                       int(i));
  }
  std::sort(order.begin(), order.end());
  for (const auto &[key, i] : order)
    Add(Items[size_t(i)].Box, Items[size_t(i)].Pos);
}

std::vector<TExtentIndex::TItem> TExtentIndex::Items() const {
  std::vector<TItem> items;
  items.reserve(size_t(FCount));
  for (const TEntry &e : FEntries)
    if (e.Pos >= 0)
      items.push_back({e.Box, e.Pos});
  return items;
}

int TExtentIndex::LevelOf(const TFExtent &Box) const {
  const double side = std::max(Box.Width(), Box.Height());
  if (!(side > FBase))
    return 0;
  const double ratio = side / FBase;
  if (!std::isfinite(ratio))
    return kMaxLevel + 1;
  int e = 0;
  const double m = std::frexp(ratio, &e); // ratio = m * 2^e, 0.5 <= m < 1
  return m == 0.5 ? e - 1 : e;
}

quint64 TExtentIndex::KeyOf(const TFExtent &Box, int Level) const {
  const double side = FLevels[size_t(Level)].Side;
  const TFPoint c = CenterOf(Box);
  return PackKey(CellOf(c.X, FOrigin.X, side), CellOf(c.Y, FOrigin.Y, side));
}

int &TExtentIndex::HeadOf(const TFExtent &Box, int &Level, bool Create) {
  Level = LevelOf(Box);
  if (Level > kMaxLevel)
    return FHuge;
  if (size_t(Level) >= FLevels.size()) {
    if (!Create)
      Damaged();
    const size_t from = FLevels.size();
    FLevels.resize(size_t(Level) + 1);
    for (size_t k = from; k < FLevels.size(); ++k)
      FLevels[k].Side = std::ldexp(FBase, int(k));
  }
  TCells &cells = FLevels[size_t(Level)].Cells;
  const quint64 key = KeyOf(Box, Level);
  if (Create)
    return cells.Insert(key);
  int *head = cells.Find(key);
  if (!head)
    Damaged();
  return *head;
}

int TExtentIndex::TakeSlot() {
  if (!FFree.empty()) {
    const int slot = FFree.back();
    FFree.pop_back();
    return slot;
  }
  FEntries.push_back({});
  return int(FEntries.size()) - 1;
}

void TExtentIndex::Add(const TFExtent &Box, int Pos) {
  if (Unfiled(Box))
    return;
  // A layer that grew well past the boxes its cells were sized for gets
  // cells sized anew; the cost is spread over the growth.
  if (FCount >= 4 * std::max(FFiledAtBase, 256)) {
    std::vector<TItem> items = Items();
    items.push_back({Box, Pos});
    Refile(items);
    return;
  }
  int level = 0;
  int &head = HeadOf(Box, level, true);
  const int slot = TakeSlot();
  FEntries[size_t(slot)] = {Box, Pos, head};
  head = slot;
  if (level <= kMaxLevel)
    ++FLevels[size_t(level)].Count;
  ++FCount;
  if (FUnionKnown)
    FUnion = FCount == 1 ? Box : FUnion.Join(Box);
}

int TExtentIndex::Unlink(const TFExtent &Box, int Pos) {
  int level = 0;
  int *link = &HeadOf(Box, level, false);
  while (*link >= 0) {
    TEntry &e = FEntries[size_t(*link)];
    if (e.Pos == Pos) {
      const int slot = *link;
      *link = e.Next;
      if (level <= kMaxLevel)
        --FLevels[size_t(level)].Count;
      return slot;
    }
    link = &e.Next;
  }
  Damaged();
}

void TExtentIndex::Forget(const TFExtent &Box) {
  // Only a box on the border of the union can shrink it.
  if (FUnionKnown && (Box.MinX <= FUnion.MinX || Box.MinY <= FUnion.MinY || Box.MaxX >= FUnion.MaxX ||
                      Box.MaxY >= FUnion.MaxY))
    FUnionKnown = false;
}

void TExtentIndex::Remove(const TFExtent &Box, int Pos) {
  if (Unfiled(Box))
    return;
  const int slot = Unlink(Box, Pos);
  FEntries[size_t(slot)].Pos = -1;
  FFree.push_back(slot);
  --FCount;
  Forget(Box);
}

void TExtentIndex::Replace(const TFExtent &Old, const TFExtent &New, int Pos) {
  Remove(Old, Pos);
  Add(New, Pos);
}

void TExtentIndex::Retag(const TFExtent &Box, int From, int To) {
  if (Unfiled(Box))
    return;
  int level = 0;
  for (int i = HeadOf(Box, level, false); i >= 0; i = FEntries[size_t(i)].Next)
    if (FEntries[size_t(i)].Pos == From) {
      FEntries[size_t(i)].Pos = To;
      return;
    }
  Damaged();
}

void TExtentIndex::DecTagAbove(int Pos) {
  for (TEntry &e : FEntries)
    if (e.Pos > Pos)
      --e.Pos;
}

// ---------------------------------------------------------------------------
// Searches

void TExtentIndex::Search(const TFExtent &Area, std::vector<int> &Hits) const {
  Visit(Area, [&Hits](const TFExtent &, int Pos) { Hits.push_back(Pos); });
}

TFExtent TExtentIndex::Extent() const {
  if (!FUnionKnown) {
    FUnion = TFExtent::Empty();
    bool first = true;
    for (const TEntry &e : FEntries)
      if (e.Pos >= 0) {
        FUnion = first ? e.Box : FUnion.Join(e.Box);
        first = false;
      }
    FUnionKnown = true;
  }
  return FUnion;
}
