#pragma once
// The value list of one stored column of an attribute table: one text per row
// position, kept in a shared character pool instead of one heap string per
// cell, so that a table of a few hundred thousand rows and a dozen columns
// stays within tens of megabytes. Look-ups by whole value ignore letter case
// (both sides upper-cased) and go through an index that is built on the first
// look-up after a change.

#include <QString>
#include <QStringView>

#include <cstdint>
#include <memory>
#include <vector>

class TTextColumn {
public:
  int Count() const { return int(FCells.size()); }

  // The text at a position as a view into the pool; valid until the next change.
  QStringView View(int Pos) const;
  QString Get(int Pos) const { return View(Pos).toString(); }
  bool IsEmptyAt(int Pos) const { return FCells[size_t(Pos)] == 0; }
  // Number of texts holding a line break (CR or LF): a search for one line
  // of a multi-line text need not look at the column while it is 0.
  int BreakCount() const { return FBreakCnt; }

  void Set(int Pos, QStringView Text);
  void Append(QStringView Text);
  // The same for a text the caller knows to hold no line break.
  void AppendUnbroken(QStringView Text) {
    FCells.push_back(0);
    FCells.back() = Store(Text);
    Changed();
  }
  // Removes the text at Pos; the later texts move down one.
  void Delete(int Pos);
  // Puts the last text at Pos and removes the last entry.
  void MoveLastTo(int Pos);
  // Pads with empty texts or cuts the tail.
  void Resize(int NewCount);
  void Clear();

  // Lowest position whose text equals Text without regard to case, -1 if none.
  int IndexOf(QStringView Text) const;
  // Every such position, lowest first.
  std::vector<int> IndexAll(QStringView Text) const;

private:
  // A cell is 0 for the empty text, else the place of its record: the block
  // number + 1 in the high bits, the offset in the block in the low ones. A
  // record is the length in two 16-bit units (low, high), then the characters.
  // Blocks are never moved or grown, so storing a text never copies the others;
  // a text longer than a block gets a block of its own.
  static constexpr int OffsetBits = 20;
  static constexpr uint32_t OffsetMask = (1u << OffsetBits) - 1;
  static constexpr size_t MaxBlocks = (size_t(1) << (32 - OffsetBits)) - 1;
  static constexpr size_t FirstBlock = 256;            // 16-bit units
  static constexpr size_t LargestBlock = OffsetMask + 1; // 16-bit units

  struct TBlock {
    std::unique_ptr<char16_t[]> Data;
    size_t Size = 0; // units in use
    size_t Capacity = 0;
  };
  std::vector<uint32_t> FCells;
  std::vector<TBlock> FBlocks;
  size_t FUsed = 0;    // pool units in records
  size_t FGarbage = 0; // pool units no cell refers to
  int FBreakCnt = 0;    // cells whose text holds a line break

  struct TKey {
    size_t Hash;
    int Pos;
  };
  mutable std::vector<TKey> FIndex;
  mutable bool FIndexValid = false;

  const char16_t *Record(uint32_t Cell) const {
    return FBlocks[(Cell >> OffsetBits) - 1].Data.get() + (Cell & OffsetMask);
  }
  uint32_t Store(QStringView Text);
  void Release(uint32_t Cell);
  uint32_t LengthOf(uint32_t Cell) const;
  void Changed() { FIndexValid = false; }
  bool BrokenAt(size_t Pos) const;
  void CompactIfWasteful();
  void BuildIndex() const;
};
