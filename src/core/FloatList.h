#pragma once
// TFloatList: (double key, 8-byte value) records kept in the order of adding
// or sorted by key, with lookup, linear interpolation, simple statistics and
// text forms. The value is read as a double (Flt) or a 64-bit integer (Tag).
// Streams carry the raw 16-byte records (the measured-data cache files).
//
// A sorted list is checked after every change that could break its order;
// each out-of-order pair is reported as "Ошибка данных в сортированном
// списке": through the prompt on the user-interface thread, as an ERvError on
// any other thread. Positions outside 0..Count-1 raise the assertion
// "Выход за пределы списка". Not thread-safe: one thread per list.

#include "core/Object.h"

#include <QtGlobal>

#include <algorithm>
#include <bit>
#include <vector>

class QIODevice;
class QString;
class TStringList;

class TFloatList : public TObject {
public:
#pragma pack(push, 1)
  struct TRecord {
    double Key;
    qint64 Tag; // the value's bits
  };
#pragma pack(pop)
  static_assert(sizeof(TRecord) == 16);

  void Clear(); // keeps Sorted
  // Room for N items without growing.
  void Reserve(int N) { FItems.reserve(static_cast<size_t>(std::max(N, 0))); }

  // Insert at InsertPosL(Key); answer the position.
  int Add(double Key, double Flt) { return AddObj(Key, std::bit_cast<qint64>(Flt)); }
  int AddObj(double Key, qint64 Tag);
  // Inserts at Pos (0..Count); refused in a sorted list. Answers the count before.
  int Insert(int Pos, double Key, double Flt);
  // Replace the item at Pos (moving it in a sorted list); answer its final position.
  int Replace(int Pos, double Key, double Flt) { return ReplaceObj(Pos, Key, std::bit_cast<qint64>(Flt)); }
  int ReplaceObj(int Pos, double Key, qint64 Ref);
  // Unsorted with CanChange: the last item fills the gap; otherwise later items move down.
  void Del(int Pos, bool CanChange);

  // Inline: the heat run reads and writes pipe segments item by item.
  double GetKey(int Pos) const {
    CheckIndex(Pos);
    return FItems[static_cast<size_t>(Pos)].Key;
  }
  void SetKey(int Pos, double Key); // keeps the value; moves the item in a sorted list
  double GetFlt(int Pos) const { return std::bit_cast<double>(GetTag(Pos)); }
  void SetFlt(int Pos, double Flt) { SetTag(Pos, std::bit_cast<qint64>(Flt)); }
  qint64 GetTag(int Pos) const {
    CheckIndex(Pos);
    return FItems[static_cast<size_t>(Pos)].Tag;
  }
  void SetTag(int Pos, qint64 Tag) {
    CheckIndex(Pos);
    FItems[static_cast<size_t>(Pos)].Tag = Tag;
  }

  // Sorted: first position with key >= Key (L) or > Key (R); unsorted: Count.
  int InsertPosL(double Key) const;
  int InsertPosR(double Key) const;
  void Sort();
  int IndexOf(double Key) const;               // sorted: the last equal key; unsorted: the first
  int IndexOf(double Key, qint64 Tag) const;   // key and integer value
  int IndexOfFlt(double Key, double Flt) const; // key and double value
  int IndexOfTag(qint64 Val) const;            // first position with this integer value
  int MaxKeyPos() const;
  // Sorted lists only (else NaN); no extrapolation beyond the end keys.
  double LineInterpol(double Key) const;
  double Correlation() const;
  double AVGSQR() const;
  double AVGKey() const;
  double AVGVal() const;
  void DecTagAbove(qint64 Index);
  void Reverce();

  // Raw records, no count. ReadFromStream appends Count records; a short
  // stream raises "Ошибка чтения. Конец файла?" and leaves the list as it was.
  void SaveToStream(QIODevice &Stream) const;
  void ReadFromStream(QIODevice &Stream, int Count);
  // "Key" TAB "Value" then one line per item.
  void ExportToFile(const QString &FName) const;
  void ImportFile(const QString &FName);
  void ExportAsList(TStringList &List) const;
  // 16 hex digits per item: key and value as single-precision bit patterns.
  QString ExportAsStr() const;
  void ImportStr(const QString &S);

  int Count() const { return static_cast<int>(FItems.size()); }
  // The items in place, Count() of them (for prefetching; null when none).
  const TRecord *Items() const { return FItems.empty() ? nullptr : FItems.data(); }
  bool Sorted() const { return FSorted; }
  void SetSorted(bool Value);

private:
  void CheckIndex(int Pos) const {
    if (Pos < 0 || Pos >= Count())
      IndexFailed();
  }
  [[noreturn]] static void IndexFailed();
  int InsertAt(double Key, qint64 Tag);       // at InsertPosL, without the order check
  int MoveTo(int Pos, double Key, qint64 Tag); // rewrites an item, keeping a sorted list in order
  // Reports every out-of-order pair. A list known to be in order can only
  // have broken around positions From..To, so only those pairs are looked at.
  void CheckOrder(int From = 0, int To = -1);

  std::vector<TRecord> FItems;
  bool FSorted = false;
  bool FInOrder = true; // false after raw records arrived unchecked
};
