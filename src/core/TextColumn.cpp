/*
 * Keeps one text per row as a 32-bit cell that points to a length-prefixed record in a list of
 * character blocks. Changes write new records or overwrite old ones and count what falls out of
 * use in FGarbage; once that is large, the live records are copied into fresh blocks. Changes also
 * keep FBreakCnt in step and drop the look-up index, which the next look-up rebuilds from hashes
 * of the case-folded texts.
 */
#include "core/TextColumn.h"

#include "core/Errors.h"
#include "core/TextLines.h"

#include <QHashFunctions>

#include <algorithm>
#include <cstring>

namespace {

// Below this much dead pool space a column is never compacted.
constexpr size_t MinGarbageToCompact = 1 << 16; // 16-bit units

// The index and the look-ups must fold alike, or texts differing only in case would hash apart.
QString Folded(QStringView Text) { return Text.toString().toUpper(); }

size_t FoldedHash(QStringView Text) { return qHash(Folded(Text)); }

} // namespace

uint32_t TTextColumn::LengthOf(uint32_t Cell) const {
  if (Cell == 0)
    return 0;
  const char16_t *r = Record(Cell);
  return uint32_t(r[0]) | (uint32_t(r[1]) << 16);
}

QStringView TTextColumn::View(int Pos) const {
  const uint32_t cell = FCells[size_t(Pos)];
  if (cell == 0)
    return {};
  return QStringView(Record(cell) + 2, qsizetype(LengthOf(cell)));
}

// Appends a record to the last block, or to a new one when it does not fit, and answers its cell.
// In a fresh column "abc" needs 5 units: a block of 256 is made and the cell is 1 << 20 | 0 =
// 0x100000; the next record starts at offset 5 and gets 0x100005. Block numbers start at 1, so no
// record yields 0, the cell of the empty text.
uint32_t TTextColumn::Store(QStringView Text) {
  if (Text.isEmpty())
    return 0;
  const size_t need = size_t(Text.size()) + 2;
  if (FBlocks.empty() || FBlocks.back().Capacity - FBlocks.back().Size < need) {
    RV_ASSERT(FBlocks.size() < MaxBlocks, QStringLiteral("Столбец таблицы слишком велик"));
    // Capacities double up to 2^20 units, the most that 20 offset bits address; a longer record
    // gets a block of exactly its size, where its offset is 0.
    const size_t grown = FBlocks.empty() ? FirstBlock : std::min(FBlocks.back().Capacity * 2, LargestBlock);
    TBlock block;
    block.Capacity = std::max(grown, need);
    block.Data.reset(new char16_t[block.Capacity]);
    FBlocks.push_back(std::move(block));
  }
  TBlock &block = FBlocks.back();
  char16_t *r = block.Data.get() + block.Size;
  r[0] = char16_t(Text.size() & 0xFFFF);
  r[1] = char16_t(size_t(Text.size()) >> 16);
  std::memcpy(r + 2, Text.utf16(), size_t(Text.size()) * sizeof(char16_t));
  const uint32_t cell = (uint32_t(FBlocks.size()) << OffsetBits) | uint32_t(block.Size);
  block.Size += need;
  FUsed += need;
  return cell;
}

// Only counts the record and its two length units as dead; the characters stay until compaction.
void TTextColumn::Release(uint32_t Cell) {
  if (Cell != 0)
    FGarbage += LengthOf(Cell) + 2;
}

bool TTextColumn::BrokenAt(size_t Pos) const { return TextLines::HasBreak(View(int(Pos))); }

void TTextColumn::Set(int Pos, QStringView Text) {
  // Must come first: BrokenAt reads the old text, which the steps below may overwrite.
  FBreakCnt += int(TextLines::HasBreak(Text)) - int(BrokenAt(size_t(Pos)));
  uint32_t &cell = FCells[size_t(Pos)];
  const uint32_t oldLen = LengthOf(cell);
  const size_t len = size_t(Text.size());
  if (cell != 0 && len > 0 && len <= oldLen) {
    // Rewrite in place; the unused tail of the record becomes dead space.
    char16_t *r = const_cast<char16_t *>(Record(cell));
    r[0] = char16_t(len & 0xFFFF);
    r[1] = char16_t(len >> 16);
    // memmove, because Text may be a view into this very record.
    std::memmove(r + 2, Text.utf16(), len * sizeof(char16_t));
    // Shortening 10 characters to 4 adds 6 here; releasing the record later adds 4 + 2, so all 12
    // units end up counted.
    FGarbage += oldLen - len;
  } else {
    Release(cell);
    cell = Store(Text); // blocks never move, so Text may lie in this column
  }
  Changed();
  CompactIfWasteful();
}

void TTextColumn::Append(QStringView Text) {
  FBreakCnt += int(TextLines::HasBreak(Text));
  FCells.push_back(0);
  FCells.back() = Store(Text);
  Changed();
}

void TTextColumn::Delete(int Pos) {
  FBreakCnt -= int(BrokenAt(size_t(Pos)));
  Release(FCells[size_t(Pos)]);
  FCells.erase(FCells.begin() + Pos);
  Changed();
  CompactIfWasteful();
}

// Copies the last cell, not its characters: the moved record stays live and only the replaced one
// is released.
void TTextColumn::MoveLastTo(int Pos) {
  const size_t last = FCells.size() - 1;
  FBreakCnt -= int(BrokenAt(size_t(Pos)));
  if (size_t(Pos) != last) {
    Release(FCells[size_t(Pos)]);
    FCells[size_t(Pos)] = FCells[last];
  } else {
    Release(FCells[last]);
  }
  FCells.pop_back();
  Changed();
  CompactIfWasteful();
}

void TTextColumn::Resize(int NewCount) {
  // Runs only when shrinking; a negative count is taken as 0.
  for (size_t i = size_t(std::max(NewCount, 0)); i < FCells.size(); ++i) {
    FBreakCnt -= int(BrokenAt(i));
    Release(FCells[i]);
  }
  FCells.resize(size_t(std::max(NewCount, 0)), 0);
  Changed();
  CompactIfWasteful();
}

void TTextColumn::Clear() {
  FCells.clear();
  FCells.shrink_to_fit();
  FBlocks.clear();
  FUsed = 0;
  FGarbage = 0;
  FBreakCnt = 0;
  FIndex.clear();
  FIndex.shrink_to_fit();
  Changed();
}

// Both limits must be met: with 200000 units used, 90000 dead ones are left alone and 100000
// trigger the copy. Positions keep their order. The old blocks, swapped into fresh, are freed on
// return.
void TTextColumn::CompactIfWasteful() {
  if (FGarbage < MinGarbageToCompact || FGarbage * 2 < FUsed)
    return;
  TTextColumn fresh;
  fresh.FCells.reserve(FCells.size());
  for (size_t i = 0; i < FCells.size(); ++i)
    fresh.FCells.push_back(fresh.Store(View(int(i))));
  FCells.swap(fresh.FCells);
  FBlocks.swap(fresh.FBlocks);
  FUsed = fresh.FUsed;
  FGarbage = 0;
}

void TTextColumn::BuildIndex() const {
  if (FIndexValid)
    return;
  FIndex.clear();
  FIndex.reserve(FCells.size());
  for (size_t i = 0; i < FCells.size(); ++i)
    FIndex.push_back({FoldedHash(View(int(i))), int(i)});
  // Position breaks ties, so entries of equal hash stand lowest position first; IndexOf and
  // IndexAll take their order from this.
  std::sort(FIndex.begin(), FIndex.end(), [](const TKey &a, const TKey &b) {
    return a.Hash != b.Hash ? a.Hash < b.Hash : a.Pos < b.Pos;
  });
  FIndexValid = true;
}

int TTextColumn::IndexOf(QStringView Text) const {
  BuildIndex();
  const QString key = Folded(Text);
  const size_t hash = qHash(key);
  auto it = std::lower_bound(FIndex.begin(), FIndex.end(), hash,
                             [](const TKey &k, size_t h) { return k.Hash < h; });
  // Different texts can share a hash, so each candidate is compared as text too.
  for (; it != FIndex.end() && it->Hash == hash; ++it)
    if (Folded(View(it->Pos)) == key)
      return it->Pos;
  return -1;
}

std::vector<int> TTextColumn::IndexAll(QStringView Text) const {
  BuildIndex();
  const QString key = Folded(Text);
  const size_t hash = qHash(key);
  std::vector<int> found;
  auto it = std::lower_bound(FIndex.begin(), FIndex.end(), hash,
                             [](const TKey &k, size_t h) { return k.Hash < h; });
  for (; it != FIndex.end() && it->Hash == hash; ++it)
    if (Folded(View(it->Pos)) == key)
      found.push_back(it->Pos);
  return found;
}
