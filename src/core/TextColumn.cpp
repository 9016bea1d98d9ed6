#include "core/TextColumn.h"

#include "core/Errors.h"

#include <QHashFunctions>

#include <algorithm>
#include <cstring>

namespace {

// Below this much dead pool space a column is never compacted.
constexpr size_t MinGarbageToCompact = 1 << 16; // 16-bit units

QString Folded(QStringView Text) { return Text.toString().toUpper(); }

size_t FoldedHash(QStringView Text) { return qHash(Folded(Text)); }

} // namespace

uint32_t TTextColumn::LengthOf(uint32_t Cell) const {
  if (Cell == 0)
    return 0;
  return uint32_t(FPool[Cell]) | (uint32_t(FPool[Cell + 1]) << 16);
}

QStringView TTextColumn::View(int Pos) const {
  const uint32_t cell = FCells[size_t(Pos)];
  if (cell == 0)
    return {};
  return QStringView(FPool.data() + cell + 2, qsizetype(LengthOf(cell)));
}

uint32_t TTextColumn::Store(QStringView Text) {
  if (Text.isEmpty())
    return 0;
  const char16_t *src = Text.utf16();
  if (src >= FPool.data() && src < FPool.data() + FPool.size()) {
    // The text lies in this pool, which the growth below may move.
    const QString copy = Text.toString();
    return Store(copy);
  }
  const size_t len = size_t(Text.size());
  const size_t at = FPool.size();
  RV_ASSERT(at + len + 2 <= UINT32_MAX, QStringLiteral("Столбец таблицы слишком велик"));
  FPool.resize(at + len + 2);
  FPool[at] = char16_t(len & 0xFFFF);
  FPool[at + 1] = char16_t(len >> 16);
  std::memcpy(FPool.data() + at + 2, Text.utf16(), len * sizeof(char16_t));
  return uint32_t(at);
}

void TTextColumn::Release(uint32_t Cell) {
  if (Cell != 0)
    FGarbage += LengthOf(Cell) + 2;
}

void TTextColumn::Set(int Pos, QStringView Text) {
  uint32_t &cell = FCells[size_t(Pos)];
  const uint32_t oldLen = LengthOf(cell);
  const size_t len = size_t(Text.size());
  if (cell != 0 && len > 0 && len <= oldLen) {
    // Rewrite in place; the unused tail of the record becomes dead space.
    FPool[cell] = char16_t(len & 0xFFFF);
    FPool[cell + 1] = char16_t(len >> 16);
    std::memmove(FPool.data() + cell + 2, Text.utf16(), len * sizeof(char16_t));
    FGarbage += oldLen - len;
  } else {
    Release(cell);
    cell = 0; // Store may move the pool but never the cell vector
    const uint32_t fresh = Store(Text);
    FCells[size_t(Pos)] = fresh;
  }
  Changed();
  CompactIfWasteful();
}

void TTextColumn::Append(QStringView Text) {
  FCells.push_back(0);
  FCells.back() = Store(Text);
  Changed();
}

void TTextColumn::Delete(int Pos) {
  Release(FCells[size_t(Pos)]);
  FCells.erase(FCells.begin() + Pos);
  Changed();
  CompactIfWasteful();
}

void TTextColumn::MoveLastTo(int Pos) {
  const size_t last = FCells.size() - 1;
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
  for (size_t i = size_t(std::max(NewCount, 0)); i < FCells.size(); ++i)
    Release(FCells[i]);
  FCells.resize(size_t(std::max(NewCount, 0)), 0);
  Changed();
  CompactIfWasteful();
}

void TTextColumn::Clear() {
  FCells.clear();
  FCells.shrink_to_fit();
  FPool.assign(1, 0);
  FPool.shrink_to_fit();
  FGarbage = 0;
  FIndex.clear();
  FIndex.shrink_to_fit();
  Changed();
}

void TTextColumn::CompactIfWasteful() {
  if (FGarbage < MinGarbageToCompact || FGarbage * 2 < FPool.size())
    return;
  std::vector<char16_t> pool;
  pool.reserve(FPool.size() - FGarbage);
  pool.push_back(0);
  for (uint32_t &cell : FCells) {
    if (cell == 0)
      continue;
    const uint32_t len = LengthOf(cell);
    const auto from = FPool.begin() + cell;
    cell = uint32_t(pool.size());
    pool.insert(pool.end(), from, from + len + 2);
  }
  FPool.swap(pool);
  FGarbage = 0;
}

void TTextColumn::BuildIndex() const {
  if (FIndexValid)
    return;
  FIndex.clear();
  FIndex.reserve(FCells.size());
  for (size_t i = 0; i < FCells.size(); ++i)
    FIndex.push_back({FoldedHash(View(int(i))), int(i)});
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
