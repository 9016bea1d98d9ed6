#pragma once
// TStringHash: texts to integers in a fixed number of buckets; every entry is
// kept (duplicates too) in the order added; keys compare exactly.
// THashedStringList: a string list whose IndexOf and IndexOfName are hash
// lookups; the tables are rebuilt lazily at the first lookup after a change.
// The attribute table keeps each column's values in one, a line per row.

#include "core/StringList.h"

#include <QString>

#include <memory>
#include <vector>

class TStringHash {
public:
  struct THashItem {
    QString Key;
    qint32 Value;
  };

  explicit TStringHash(quint32 Size); // Size >= 1
  virtual ~TStringHash() = default;

  void Add(const QString &Key, qint32 Value);
  void Clear();
  void Remove(const QString &Key);                  // the first item with Key
  bool Modify(const QString &Key, qint32 Value);    // the first item; false when none
  qint32 ValueOf(const QString &Key) const;         // the first item's value; -1 when none
  void ValueAll(const QString &Key, std::vector<qint64> &List) const; // all values, in order added

protected:
  // Rotate left by 2 bits and XOR each UTF-16 code unit.
  virtual quint32 HashKey(const QString &Key) const;

private:
  std::vector<THashItem> &BucketOf(const QString &Key) { return Buckets[HashKey(Key) % Buckets.size()]; }
  const std::vector<THashItem> &BucketOf(const QString &Key) const { return Buckets[HashKey(Key) % Buckets.size()]; }

  std::vector<std::vector<THashItem>> Buckets;
};

class THashedStringList : public TStringList {
public:
  THashedStringList() = default;
  THashedStringList(const THashedStringList &Other) : TStringList(Other) {}
  THashedStringList &operator=(const THashedStringList &Other);
  ~THashedStringList() override;

  // The lowest position whose line (or name) equals S, -1 when none; letter
  // case is ignored unless CaseSensitive is set.
  int IndexOf(const QString &S) const override;
  int IndexOfName(const QString &Name) const override;
  // Every position whose line equals S, lowest first.
  void IndexAll(const QString &S, std::vector<qint64> &List) const;

protected:
  void Changed() override;

private:
  QString HashText(const QString &S) const { return CaseSensitive() ? S : S.toUpper(); }
  void UpdateValueHash() const;
  void UpdateNameHash() const;

  mutable std::unique_ptr<TStringHash> FValueHash;
  mutable std::unique_ptr<TStringHash> FNameHash;
  mutable bool FValueHashValid = false;
  mutable bool FNameHashValid = false;
};
