#pragma once
// TIntList: the program's list of 64-bit object ids. Each item pairs a signed
// 64-bit key with an 8-byte payload read as an integer (Tag), a double (Flt) or
// an object (Obj); the bits are stored unchanged. The list is kept in the order
// of adding, sorted by key (binary search) or hashed by key into 1024 fixed
// buckets, never sorted and hashed at once. Duplicate keys are allowed.
//
// Positions are 0-based; access outside 0..Count-1 raises the assertion
// "Выход за границы списка". Not thread-safe: one thread at a time.

#include "core/Object.h"

#include <QtGlobal>

#include <array>
#include <bit>
#include <memory>
#include <vector>

class QIODevice;
class QString;

class TIntList : public TObject {
public:
#pragma pack(push, 1)
  struct TItemRec {
    qint64 Key;
    qint32 kind; // reserved: 0 in items the list makes, carried unchanged
    qint64 Tag;  // the payload's bits
  };
#pragma pack(pop)
  static_assert(sizeof(TItemRec) == 20);

  static constexpr int kBucketCount = 1024;

  TIntList();
  TIntList(const TIntList &Other);
  TIntList &operator=(const TIntList &Other);
  ~TIntList() override;

  int Add(qint64 Key, qint64 Tag);
  int AddObj(qint64 Key, TObject *Obj) { return Add(Key, ObjBits(Obj)); }
  int AddFlt(qint64 Key, double Flt) { return Add(Key, std::bit_cast<qint64>(Flt)); }
  void AddList(const TIntList &List);
  void Clear();

  qint64 GetKey(int Index) const { // also remembers Index for the next lookup
    CheckIndex(Index);
    FPrevPos = Index;
    return FItems[size_t(Index)].Key;
  }
  void SetKey(int Index, qint64 Key);
  qint64 GetTag(int Index) const {
    CheckIndex(Index);
    return FItems[size_t(Index)].Tag;
  }
  void SetTag(int Index, qint64 Tag);
  double GetFlt(int Index) const { return std::bit_cast<double>(GetTag(Index)); }
  void SetFlt(int Index, double Flt) { SetTag(Index, std::bit_cast<qint64>(Flt)); }
  TObject *GetObj(int Index) const { return reinterpret_cast<TObject *>(static_cast<quintptr>(GetTag(Index))); }
  void SetObj(int Index, TObject *Obj) { SetTag(Index, ObjBits(Obj)); }
  const TItemRec &Item(int Index) const;
  void Del(int Index);

  // A position holding Key (any of several equal keys), -1 if none.
  int IndexOf(qint64 Key) const;
  // A position holding Key with this payload, -1 if none.
  int IndexOf(qint64 Key, qint64 Tag) const;
  // The highest position whose payload equals Tag, -1 if none.
  int IndexOfTag(qint64 Tag) const;
  TObject *ObjByKey(qint64 Key) const { return GetObj(IndexOf(Key)); }

  // Sorts by key without setting Sorted (nothing when Sorted is set already).
  void Sort();
  void SetCapacity(int Len);
  int Capacity() const { return static_cast<int>(FItems.size()); }

  // Stream block: count (4 bytes), the items (20 bytes each), Sorted and
  // KeyHashed (1 byte each), little-endian. LoadFromStream rejects a block that
  // claims more items than the stream holds and leaves the list as it was on
  // any failure (ERvError).
  void SaveToStream(QIODevice &Stream) const;
  void LoadFromStream(QIODevice &Stream);
  // Text file of "key payload" lines, sorted as text, Windows-1251, CR LF.
  void ExportText(const QString &FileName) const;

  bool Sorted() const { return FSorted; }
  void SetSorted(bool Value);
  bool KeyHashed() const { return FKeyHashed; }
  void SetKeyHashed(bool Value);
  int Count() const { return FCount; }
  // Resizes to exactly Value items (new ones all zero); the key range becomes
  // unknown; the buckets are not rebuilt (switch hashing off first).
  void SetCount(int Value);

protected:
  // Inline: the map's redraw reads a key and a tag per object.
  void CheckIndex(int Index) const {
    if (Index < 0 || Index >= FCount) [[unlikely]]
      IndexOutOfRange();
  }
  [[noreturn]] static void IndexOutOfRange();
  // Swaps two whole items; for lists that are neither sorted nor hashed.
  void SwapItems(int I, int J);

private:
  using TBuckets = std::array<std::vector<qint32>, kBucketCount>;
  static qint64 ObjBits(TObject *Obj) { return static_cast<qint64>(reinterpret_cast<quintptr>(Obj)); }
  static int Bucket(qint64 Key) { return static_cast<int>(Key & (kBucketCount - 1)); }
  int FirstNotLess(qint64 Key) const; // sorted lists: first position with key >= Key
  bool KeyRangeKnown() const { return FKeyMax >= FKeyMin; }
  void BuildBuckets();
  void RemoveFromBucket(qint64 Key, int Index);
  void Grow();

  std::vector<TItemRec> FItems; // capacity = size(); the first FCount are in use
  std::unique_ptr<TBuckets> FHashKey;
  bool FSorted = false;
  bool FKeyHashed = false;
  int FCount = 0;
  mutable int FPrevPos = 0;
  qint64 FKeyMin = 1;
  qint64 FKeyMax = 0;
};
