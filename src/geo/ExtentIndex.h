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
// every search visits.
//
// Not thread-safe; the layer's user-interface thread owns it.

#include "geo/OXU_Geom.h"

#include <QtGlobal>

#include <cstdint>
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
  static constexpr qint64 kCellLimit = qint64(1) << 30;

  void Refile(const std::vector<TItem> &Items);
  int LevelOf(const TFExtent &Box) const;
  qint64 CellOf(double V, double Origin, double Side) const;
  quint64 KeyOf(const TFExtent &Box, int Level) const;
  static quint64 PackKey(qint64 IX, qint64 IY);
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
