/*
 * Keeps id and payload pairs in one packed array and finds them by key. Three things must follow
 * that array: the sort order, the hash buckets, which hold positions, and a key range that, while
 * known, may be wider than the keys present but not narrower. Sorting moves items without updating
 * buckets, so the sorted and hashed modes exclude each other. Lookups by key try cheap guesses
 * first, then the search that suits the mode. Loading fills a separate array and replaces the list
 * only once the whole block has been read.
 */
#include "core/IdList.h"

#include "core/Errors.h"
#include "core/StringList.h"
#include "core/VSort.h"

#include <QIODevice>
#include <QString>

#include <algorithm>
#include <cstring>
#include <utility>

static_assert(std::endian::native == std::endian::little, "the stream block is written as it lies in memory");

namespace {
const char *const kOutOfRange = "Выход за границы списка";
const char *const kSortedHashed = "Сортированный список не может быть хэширован";
} // namespace

TIntList::TIntList() = default;

// Copies only the items in use, so the copy has no spare capacity; payloads are copied as bits, so
// objects held in them are shared, not cloned.
TIntList::TIntList(const TIntList &Other)
    : TObject(Other), FItems(Other.FItems.begin(), Other.FItems.begin() + Other.FCount), FSorted(Other.FSorted),
      FKeyHashed(Other.FKeyHashed), FCount(Other.FCount), FKeyMin(Other.FKeyMin), FKeyMax(Other.FKeyMax) {
  if (Other.FHashKey)
    FHashKey = std::make_unique<TBuckets>(*Other.FHashKey);
}

TIntList &TIntList::operator=(const TIntList &Other) {
  if (this != &Other) {
    // The items and buckets are allocated in this copy, so a failure there leaves the list as it
    // was; the old storage is freed with it.
    TIntList copy(Other);
    FItems.swap(copy.FItems);
    FHashKey.swap(copy.FHashKey);
    FSorted = copy.FSorted;
    FKeyHashed = copy.FKeyHashed;
    FCount = copy.FCount;
    FPrevPos = 0;
    FKeyMin = copy.FKeyMin;
    FKeyMax = copy.FKeyMax;
  }
  return *this;
}

TIntList::~TIntList() = default;

void TIntList::IndexOutOfRange() { RV_ASSERT_FAIL(QString::fromUtf8(kOutOfRange)); }

void TIntList::Grow() {
  // Grows by half: 4, 6, 9, 13. At a count of 1 the half is 0, so FCount + 1 below forces room for
  // one more.
  const int cap = FCount == 0 ? 4 : FCount + FCount / 2;
  FItems.resize(static_cast<size_t>(std::max<int>(cap, FCount + 1)));
}

void TIntList::SetCapacity(int Len) {
  if (Len > Capacity())
    FItems.resize(static_cast<size_t>(Len));
}

// Binary search: for keys 10, 20, 20, 30 it gives 1 for 20, 3 for 25 and 4, the count, for 40.
int TIntList::FirstNotLess(qint64 Key) const {
  int lo = 0, hi = FCount;
  while (lo < hi) {
    const int mid = lo + (hi - lo) / 2;
    if (FItems[mid].Key < Key)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

int TIntList::Add(qint64 Key, qint64 Tag) {
  // In a sorted list a new item lands before those with an equal key.
  const int pos = FSorted ? FirstNotLess(Key) : FCount;
  if (FCount == Capacity())
    Grow();
  if (pos < FCount)
    std::memmove(&FItems[pos + 1], &FItems[pos], sizeof(TItemRec) * static_cast<size_t>(FCount - pos));
  ++FCount;
  FPrevPos = pos;
  FItems[pos] = TItemRec{Key, 0, Tag};
  if (FKeyHashed) // never sorted, so pos is the end and no position moved
    (*FHashKey)[Bucket(Key)].push_back(pos);
  if (KeyRangeKnown()) {
    FKeyMin = std::min(FKeyMin, Key);
    FKeyMax = std::max(FKeyMax, Key);
  } else {
    // The range is unknown after Clear or SetCount; SetCount may have left items in the list, so
    // the range is rebuilt from all of them.
    FKeyMin = FKeyMax = Key;
    for (int i = 0; i < FCount; ++i) {
      const qint64 k = FItems[i].Key; // a copy: the packed field may be misaligned
      FKeyMin = std::min(FKeyMin, k);
      FKeyMax = std::max(FKeyMax, k);
    }
  }
  return pos;
}

void TIntList::AddList(const TIntList &List) {
  for (int i = 0; i < List.FCount; ++i)
    Add(List.FItems[i].Key, List.FItems[i].Tag);
}

void TIntList::Clear() {
  FItems.clear();
  FItems.shrink_to_fit();
  FCount = 0;
  if (FHashKey)
    for (auto &bucket : *FHashKey)
      bucket.clear();
  FPrevPos = 0;
  FKeyMin = 1;
  FKeyMax = 0;
}

void TIntList::SetTag(int Index, qint64 Tag) {
  CheckIndex(Index);
  FItems[Index].Tag = Tag;
}

void TIntList::SwapItems(int I, int J) {
  CheckIndex(I);
  CheckIndex(J);
  RV_ASSERT(!FSorted && !FKeyHashed, QString::fromUtf8(kSortedHashed));
  std::swap(FItems[I], FItems[J]);
}

const TIntList::TItemRec &TIntList::Item(int Index) const {
  CheckIndex(Index);
  return FItems[Index];
}

// Key must be the one the item was filed under, since it picks the bucket.
void TIntList::RemoveFromBucket(qint64 Key, int Index) {
  auto &bucket = (*FHashKey)[Bucket(Key)];
  auto it = std::find(bucket.begin(), bucket.end(), Index);
  if (it != bucket.end())
    bucket.erase(it);
}

void TIntList::SetKey(int Index, qint64 Key) {
  CheckIndex(Index);
  // A copy, because the moves below overwrite the item's slot.
  TItemRec item = FItems[Index];
  if (FKeyHashed)
    RemoveFromBucket(item.Key, Index);
  int target = Index;
  if (FSorted) {
    target = FirstNotLess(Key);
    // The search still counted the item at its old place. With 10, 20, 30, 40 and the first key
    // set to 35 it gives 3, less one is 2, and the list becomes 20, 30, 35, 40.
    if (target > Index)
      --target;
    if (target > Index)
      std::memmove(&FItems[Index], &FItems[Index + 1], sizeof(TItemRec) * static_cast<size_t>(target - Index));
    else if (target < Index)
      std::memmove(&FItems[target + 1], &FItems[target], sizeof(TItemRec) * static_cast<size_t>(Index - target));
  }
  item.Key = Key;
  FItems[target] = item;
  // The position goes to the bucket's end, so among equal keys a bucket need not be in list order.
  if (FKeyHashed)
    (*FHashKey)[Bucket(Key)].push_back(target);
  // The old key gone keeps the range true; the new one widens it.
  if (KeyRangeKnown()) {
    FKeyMin = std::min(FKeyMin, Key);
    FKeyMax = std::max(FKeyMax, Key);
  }
}

void TIntList::Del(int Index) {
  CheckIndex(Index);
  if (FKeyHashed) {
    RemoveFromBucket(FItems[Index].Key, Index);
    // No bucket records a position past the last one, so removing the last
    // item (as an id set does when it deletes) renumbers nothing.
    if (Index < FCount - 1)
      for (auto &bucket : *FHashKey)
        for (qint32 &p : bucket)
          if (p > Index)
            --p;
  }
  // The key range stays: it only tells which keys cannot be present, and a
  // removal keeps it true. Forgetting it here would make the next Add walk
  // the whole list, as every join of two pipes into a new one would.
  if (Index < FCount - 1)
    std::memmove(&FItems[Index], &FItems[Index + 1], sizeof(TItemRec) * static_cast<size_t>(FCount - 1 - Index));
  --FCount;
}

int TIntList::IndexOf(qint64 Key) const {
  if (FCount == 0)
    return -1;
  // FPrevPos may be stale after other changes, so it counts only if the key there matches.
  if (FPrevPos < FCount && FItems[FPrevPos].Key == Key)
    return FPrevPos;
  if (KeyRangeKnown() && (Key < FKeyMin || Key > FKeyMax))
    return -1;
  if (Key >= 0 && Key < FCount && FItems[Key].Key == Key)
    return static_cast<int>(Key);
  // Rows appended with ids drawn one after another sit at their id less the
  // first one: found at once, without walking a bucket.
  if (const qint64 at = Key - FItems[0].Key; at > 0 && at < FCount && FItems[at].Key == Key)
    return static_cast<int>(at);
  if (FSorted) {
    const int p = FirstNotLess(Key);
    return p < FCount && FItems[p].Key == Key ? p : -1;
  }
  if (FKeyHashed) {
    for (const qint32 p : (*FHashKey)[Bucket(Key)]) {
      // A position past the end means the buckets no longer match the items.
      if (p >= FCount)
        RV_ASSERT_FAIL(QStringLiteral("Хэш поврежден"));
      if (FItems[p].Key == Key)
        return p;
    }
    return -1;
  }
  for (int i = 0; i < FCount; ++i)
    if (FItems[i].Key == Key)
      return i;
  return -1;
}

int TIntList::IndexOf(qint64 Key, qint64 Tag) const {
  if (FPrevPos < FCount && FItems[FPrevPos].Key == Key && FItems[FPrevPos].Tag == Tag)
    return FPrevPos;
  if (KeyRangeKnown() && (Key < FKeyMin || Key > FKeyMax))
    return -1;
  if (FSorted) {
    // Equal keys lie side by side in a sorted list, so only their run is searched.
    for (int p = FirstNotLess(Key); p < FCount && FItems[p].Key == Key; ++p)
      if (FItems[p].Tag == Tag)
        return p;
    return -1;
  }
  // Buckets are not used here, so a hashed list is walked like a plain one.
  for (int i = 0; i < FCount; ++i)
    if (FItems[i].Key == Key && FItems[i].Tag == Tag)
      return i;
  return -1;
}

int TIntList::IndexOfTag(qint64 Tag) const {
  for (int i = FCount - 1; i >= 0; --i)
    if (FItems[i].Tag == Tag)
      return i;
  return -1;
}

void TIntList::Sort() {
  if (FKeyHashed)
    RV_ASSERT_FAIL(QString::fromUtf8(kSortedHashed));
  if (FSorted || FCount < 2)
    return;
  QuickSortPositions(
      FCount, [this](int a, int b) { return FItems[a].Key < FItems[b].Key; },
      [this](int a, int b) { std::swap(FItems[a], FItems[b]); });
}

void TIntList::SetSorted(bool Value) {
  if (Value == FSorted)
    return;
  if (Value) {
    if (FKeyHashed)
      RV_ASSERT_FAIL(QString::fromUtf8(kSortedHashed));
    // Sort returns at once when FSorted is set, so the flag may be set only afterwards.
    Sort();
  }
  FSorted = Value;
}

void TIntList::BuildBuckets() {
  if (!FHashKey)
    FHashKey = std::make_unique<TBuckets>();
  for (auto &bucket : *FHashKey)
    bucket.clear();
  // The bucket is the key's low ten bits: 1500 goes to 476 and -1 to 1023.
  for (int i = 0; i < FCount; ++i)
    (*FHashKey)[Bucket(FItems[i].Key)].push_back(i);
}

void TIntList::SetKeyHashed(bool Value) {
  if (Value) {
    if (FSorted)
      RV_ASSERT_FAIL(QString::fromUtf8(kSortedHashed));
    BuildBuckets();
  } else {
    FHashKey.reset();
  }
  FKeyHashed = Value;
}

void TIntList::SetCount(int Value) {
  if (Value < 0)
    RV_ASSERT_FAIL(QString::fromUtf8(kOutOfRange));
  FItems.resize(static_cast<size_t>(Value));
  // Spare slots can still hold deleted items, so they are zeroed by hand: with 5 of 9 slots used,
  // SetCount(7) clears slots 5 and 6.
  if (Value > FCount)
    std::memset(&FItems[FCount], 0, sizeof(TItemRec) * static_cast<size_t>(Value - FCount));
  FCount = Value;
  FKeyMin = 1;
  FKeyMax = 0;
}

namespace {

void WriteAll(QIODevice &Stream, const void *Data, qint64 Len) {
  if (Len > 0 && Stream.write(static_cast<const char *>(Data), Len) != Len)
    throw ERvError(QStringLiteral("Ошибка записи: %1").arg(Stream.errorString()));
}

void ReadAll(QIODevice &Stream, void *Data, qint64 Len) {
  if (Len > 0 && Stream.read(static_cast<char *>(Data), Len) != Len)
    throw ERvError(QStringLiteral("Ошибка чтения. Конец файла?"));
}

} // namespace

void TIntList::SaveToStream(QIODevice &Stream) const {
  const qint32 count = FCount;
  WriteAll(Stream, &count, 4);
  // Spare slots stay out; three items make a block of 4 + 60 + 2 = 66 bytes.
  WriteAll(Stream, FItems.data(), qint64(sizeof(TItemRec)) * FCount);
  const char flags[2] = {char(FSorted ? 1 : 0), char(FKeyHashed ? 1 : 0)};
  WriteAll(Stream, flags, 2);
}

void TIntList::LoadFromStream(QIODevice &Stream) {
  qint32 count = 0;
  ReadAll(Stream, &count, 4);
  // Worked out in 64 bits, as a large count times 20 would overflow an int; the 2 is for the
  // flags.
  const qint64 need = qint64(sizeof(TItemRec)) * count + 2;
  if (count < 0 || (!Stream.isSequential() && need > Stream.size() - Stream.pos()))
    throw ERvError(QStringLiteral("Ошибка чтения списка: указано элементов %1, а данных в потоке на %2")
                       .arg(count)
                       .arg(Stream.isSequential() ? 0 : (Stream.size() - Stream.pos()) / qint64(sizeof(TItemRec))));
  std::vector<TItemRec> items;
  // A sequential stream cannot tell its length: grow with what actually arrives.
  constexpr int kChunk = 65536;
  for (int done = 0; done < count;) {
    // 150000 items are read as 65536, 65536 and 18928.
    const int n = std::min(kChunk, count - done);
    items.resize(static_cast<size_t>(done + n));
    ReadAll(Stream, &items[done], qint64(sizeof(TItemRec)) * n);
    done += n;
  }
  char flags[2];
  ReadAll(Stream, flags, 2);
  // Checked before the list is touched, so a refused block changes nothing.
  if (flags[0] && flags[1])
    throw ERvError(QString::fromUtf8(kSortedHashed));

  // SetSorted does nothing when the flag already has the wanted value; cleared here, it makes the
  // items be sorted below whatever order they came in.
  FSorted = false;
  SetKeyHashed(false);
  Clear();
  FItems = std::move(items);
  FCount = count;
  SetSorted(flags[0] != 0);
  SetKeyHashed(flags[1] != 0);
}

void TIntList::ExportText(const QString &FileName) const {
  TStringList lines;
  lines.SetDuplicates(TStringList::dupAccept);
  lines.SetSorted(true);
  // Payloads print as integers, so a double shows as its bits and an object as its address.
  for (int i = 0; i < FCount; ++i)
    lines.Add(QStringLiteral("%1 %2").arg(FItems[i].Key).arg(FItems[i].Tag));
  lines.SaveToFile(FileName);
}
