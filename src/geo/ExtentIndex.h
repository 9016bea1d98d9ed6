#pragma once
// TExtentIndex: the extent index of a vector layer, a search whose cost
// follows what it finds rather than the size of the layer.
//
// A hierarchy of square grids: level k has cells of side Base × 2^k. A box is
// filed once, in the cell of the smallest level whose side is not below the
// box's larger side, at the cell that holds the box's centre; so a box never
// reaches more than half a cell beyond its cell, and an area search visits,
// per level, the cells of the area grown by half a cell (or, when those are
// more, the occupied cells of that level). Cells are hashed, so only occupied
// cells cost memory. Base follows the spread and count of the boxes at the
// first filing and is chosen anew whenever the count has grown fourfold.
//
// Entries are tagged with a position (the layer's row position). A box with a
// side that is no finite number (NaN, or the infinite box of a shape without
// points) is not filed: it meets no area and widens no extent. Boxes too
// large for the top level (outside any sensible map) are kept in a list that
// every search visits. Coordinates up to the largest doubles are filed: the
// base, the origin and every side stay finite and above zero, centres are
// taken by halves, so no cell is computed from a NaN.
//
// Not thread-safe; the layer's user-interface thread owns it.

#include "geo/Geometry.h"

#include <QtGlobal>

#include <cmath>
#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

class TExtentIndex {
public:
  // Boxes and their positions to file at once (Base is chosen from them).
  struct TItem {
    TFExtent Box;
    int Pos;
  };
  explicit TExtentIndex(const std::vector<TItem> &Items);

  // Upkeep. Remove, Replace and Retag need the box the entry was filed with
  // and raise "Поврежден индекс геометрии" when no entry of that position is
  // there (the index no longer matches the layer).
  void Add(const TFExtent &Box, int Pos);
  void Remove(const TFExtent &Box, int Pos);
  void Replace(const TFExtent &Old, const TFExtent &New, int Pos);
  void Retag(const TFExtent &Box, int From, int To);
  // Every position above Pos moves down by one (a row before them left).
  void DecTagAbove(int Pos);

  // Appends to Hits the position of every entry whose box meets Area (sides
  // touching count), each once, in no particular order. An area with a NaN
  // side meets nothing.
  void Search(const TFExtent &Area, std::vector<int> &Hits) const;
  // The same walk, calling Hit(Box, Pos) with the box each entry was filed
  // with, so that a caller ranking candidates by their boxes need not look
  // the boxes up again.
  template <class F> void Visit(const TFExtent &Area, F &&Hit) const;
  // The union of the filed boxes; empty (NaN sides) when none is filed.
  TFExtent Extent() const;
  int Count() const { return FCount; }

private:
  struct TEntry {
    TFExtent Box;
    int Pos;  // -1: a free slot
    int Next; // next entry of the same cell, -1 at the end
  };
  // Open-addressed hash of occupied cells: key -> first entry. Cells that
  // emptied keep their slot (head -1) until the table grows.
  struct TCells {
    std::vector<quint64> Keys;
    std::vector<int> Heads;
    int Used = 0; // slots taken, emptied cells included
    int *Find(quint64 Key);
    const int *Find(quint64 Key) const;
    int &Insert(quint64 Key);
    void Grow();
  };
  struct TLevel {
    double Side = 0;
    int Count = 0; // entries filed at this level
    TCells Cells;
  };
  static constexpr int kMaxLevel = 48;
  static constexpr quint64 kEmptyKey = ~quint64(0);
  static constexpr qint64 kCellLimit = qint64(1) << 30;
  // Bounds of the base: the top level's side stays a finite number, and the
  // base never rounds to zero for boxes of denormal size.
  static constexpr double kMaxBase = std::numeric_limits<double>::max() / double(quint64(1) << (kMaxLevel + 1));
  static constexpr double kMinBase = std::numeric_limits<double>::min();

  void Refile(const std::vector<TItem> &Items);
  int LevelOf(const TFExtent &Box) const;
  qint64 CellOf(double V, double Origin, double Side) const;
  // The centre of a box, by halves so that it stays finite near ±DBL_MAX.
  static TFPoint CenterOf(const TFExtent &Box) {
    return {Box.MinX * 0.5 + Box.MaxX * 0.5, Box.MinY * 0.5 + Box.MaxY * 0.5};
  }
  [[noreturn]] static void NoCell(double V);
  quint64 KeyOf(const TFExtent &Box, int Level) const;
  static quint64 PackKey(qint64 IX, qint64 IY);
  static quint64 Mix(quint64 X);
  int &HeadOf(const TFExtent &Box, int &Level, bool Create);
  int TakeSlot();
  // Unlinks the entry of Pos from the chain of Box's cell; its slot index.
  int Unlink(const TFExtent &Box, int Pos);
  void Forget(const TFExtent &Box);
  std::vector<TItem> Items() const;

  double FBase = 1;
  TFPoint FOrigin;
  int FCount = 0;
  int FFiledAtBase = 0;
  std::vector<TEntry> FEntries;
  std::vector<int> FFree;
  std::vector<TLevel> FLevels;
  int FHuge = -1; // chain of boxes above the top level
  mutable TFExtent FUnion = TFExtent::Empty();
  mutable bool FUnionKnown = true;
};

template <class F> void TExtentIndex::Visit(const TFExtent &Area, F &&Hit) const {
  if (std::isnan(Area.MinX) || std::isnan(Area.MinY) || std::isnan(Area.MaxX) || std::isnan(Area.MaxY) ||
      FCount == 0)
    return;
  auto chain = [&](int Head) {
    for (int i = Head; i >= 0; i = FEntries[size_t(i)].Next) {
      const TEntry &e = FEntries[size_t(i)];
      if (e.Box.MinX <= Area.MaxX && Area.MinX <= e.Box.MaxX && e.Box.MinY <= Area.MaxY && Area.MinY <= e.Box.MaxY)
        Hit(e.Box, e.Pos);
    }
  };
  for (const TLevel &level : FLevels) {
    if (level.Count == 0)
      continue;
    // A box reaches at most half a side beyond its cell (a hair more for
    // the rounding of its centre).
    const double reach = level.Side * 0.5000001;
    const qint64 x0 = CellOf(Area.MinX - reach, FOrigin.X, level.Side);
    const qint64 x1 = CellOf(Area.MaxX + reach, FOrigin.X, level.Side);
    const qint64 y0 = CellOf(Area.MinY - reach, FOrigin.Y, level.Side);
    const qint64 y1 = CellOf(Area.MaxY + reach, FOrigin.Y, level.Side);
    const double cells = double(x1 - x0 + 1) * double(y1 - y0 + 1);
    if (cells <= double(level.Cells.Used)) {
      for (qint64 x = x0; x <= x1; ++x)
        for (qint64 y = y0; y <= y1; ++y)
          if (const int *head = level.Cells.Find(PackKey(x, y)))
            chain(*head);
    } else {
      // A wide area: walking the occupied cells costs less than asking for
      // every cell of the area.
      const quint64 bx0 = PackKey(x0, 0) >> 32, bx1 = PackKey(x1, 0) >> 32;
      const quint64 by0 = PackKey(0, y0) & 0xffffffffull, by1 = PackKey(0, y1) & 0xffffffffull;
      for (size_t j = 0; j < level.Cells.Keys.size(); ++j) {
        const quint64 key = level.Cells.Keys[j];
        if (key == kEmptyKey || level.Cells.Heads[j] < 0)
          continue;
        const quint64 kx = key >> 32, ky = key & 0xffffffffull;
        if (kx >= bx0 && kx <= bx1 && ky >= by0 && ky <= by1)
          chain(level.Cells.Heads[j]);
      }
    }
  }
  chain(FHuge);
}

// Inline: the walk above runs these once per cell and candidate.

inline quint64 TExtentIndex::Mix(quint64 X) {
  X ^= X >> 30;
  X *= 0xbf58476d1ce4e5b9ull;
  X ^= X >> 27;
  X *= 0x94d049bb133111ebull;
  return X ^ (X >> 31);
}

inline const int *TExtentIndex::TCells::Find(quint64 Key) const {
  if (Keys.empty())
    return nullptr;
  const size_t mask = Keys.size() - 1;
  for (size_t i = Mix(Key) & mask;; i = (i + 1) & mask) {
    if (Keys[i] == Key)
      return &Heads[i];
    if (Keys[i] == kEmptyKey)
      return nullptr;
  }
}

inline qint64 TExtentIndex::CellOf(double V, double Origin, double Side) const {
  // Clamped, so that a far box shares the border cell instead of overflowing;
  // searches clamp the same way and still reach it. With Origin and Side
  // finite only a NaN coordinate gives no number, and it has no cell.
  const double t = std::floor((V - Origin) / Side);
  if (std::isnan(t)) [[unlikely]]
    NoCell(V);
  return qint64(std::clamp(t, -double(kCellLimit), double(kCellLimit)));
}

inline quint64 TExtentIndex::PackKey(qint64 IX, qint64 IY) {
  return (quint64(IX + (qint64(1) << 31)) << 32) | quint64(IY + (qint64(1) << 31));
}
