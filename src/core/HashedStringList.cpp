/*
 * Finds strings by hashing instead of walking the list. A lookup first brings its table up to
 * date, then searches the one bucket its text falls in, comparing whole keys there. Changed only
 * marks both tables stale, so a run of edits costs one rebuild per table. Lookups are const but
 * may write the mutable tables.
 */
#include "core/HashedStringList.h"

#include "core/Errors.h"

TStringHash::TStringHash(quint32 Size) : Buckets(Size) {
  // BucketOf takes the hash modulo the bucket count, so zero buckets would mean a division by
  // zero.
  RV_ASSERT(Size >= 1, QStringLiteral("Число корзин должно быть больше нуля"));
}

quint32 TStringHash::HashKey(const QString &Key) const {
  quint32 h = 0;
  // "AB" gives 65, then (65 * 4) ^ 66 = 326, which falls in bucket 70 of 256.
  for (const QChar c : Key)
    h = ((h << 2) | (h >> 30)) ^ c.unicode();
  return h;
}

void TStringHash::Add(const QString &Key, qint32 Value) { BucketOf(Key).push_back(THashItem{Key, Value}); }

void TStringHash::Clear() {
  for (auto &bucket : Buckets)
    bucket.clear();
}

void TStringHash::Remove(const QString &Key) {
  auto &bucket = BucketOf(Key);
  for (auto it = bucket.begin(); it != bucket.end(); ++it)
    if (it->Key == Key) {
      // The iterator is invalid after erase, hence the return; a later duplicate now becomes the
      // first match.
      bucket.erase(it);
      return;
    }
}

bool TStringHash::Modify(const QString &Key, qint32 Value) {
  for (THashItem &item : BucketOf(Key))
    if (item.Key == Key) {
      item.Value = Value;
      return true;
    }
  return false;
}

qint32 TStringHash::ValueOf(const QString &Key) const {
  for (const THashItem &item : BucketOf(Key))
    if (item.Key == Key)
      return item.Value;
  return -1;
}

void TStringHash::ValueAll(const QString &Key, std::vector<qint64> &List) const {
  List.clear();
  for (const THashItem &item : BucketOf(Key))
    if (item.Key == Key)
      List.push_back(item.Value);
}

THashedStringList &THashedStringList::operator=(const THashedStringList &Other) {
  TStringList::operator=(Other);
  return *this;
}

THashedStringList::~THashedStringList() = default;

void THashedStringList::Changed() {
  TStringList::Changed();
  FValueHashValid = false;
  FNameHashValid = false;
}

void THashedStringList::UpdateValueHash() const {
  if (FValueHashValid)
    return;
  if (!FValueHash)
    FValueHash = std::make_unique<TStringHash>(256);
  else
    FValueHash->Clear();
  // Positions go in ascending, so the first match ValueOf meets is the lowest line.
  for (int i = 0; i < Count(); ++i)
    FValueHash->Add(HashText(Get(i)), i);
  FValueHashValid = true;
}

void THashedStringList::UpdateNameHash() const {
  if (FNameHashValid)
    return;
  if (!FNameHash)
    FNameHash = std::make_unique<TStringHash>(256);
  else
    FNameHash->Clear();
  for (int i = 0; i < Count(); ++i) {
    const QString s = Get(i);
    const qsizetype p = s.indexOf(NameValueSeparator());
    // A line without the separator is left out; one that starts with it is filed under the empty
    // name.
    if (p >= 0)
      FNameHash->Add(HashText(s.left(p)), i);
  }
  FNameHashValid = true;
}

int THashedStringList::IndexOf(const QString &S) const {
  UpdateValueHash();
  return FValueHash->ValueOf(HashText(S));
}

int THashedStringList::IndexOfName(const QString &Name) const {
  UpdateNameHash();
  return FNameHash->ValueOf(HashText(Name));
}

void THashedStringList::IndexAll(const QString &S, std::vector<qint64> &List) const {
  UpdateValueHash();
  FValueHash->ValueAll(HashText(S), List);
}
