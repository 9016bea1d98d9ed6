/*
 * Keeps key and value records in one vector and, while the list is flagged sorted, places them by
 * binary search on the key. An edit first finds the spot and shifts the records, then has
 * CheckOrder compare the neighbouring keys there. FInOrder carries knowledge from one edit to the
 * next: while it is true the check stays local, otherwise it covers the whole list. Lookups and
 * interpolation rest on the same searches, so they need that order too.
 */
#include "core/FloatList.h"

#include "core/Errors.h"
#include "core/Numbers.h"
#include "core/Prompt.h"
#include "core/StringList.h"
#include "core/VSort.h"

#include <QIODevice>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

static_assert(std::endian::native == std::endian::little, "records are written as they lie in memory");

namespace {
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();
} // namespace

void TFloatList::IndexFailed() { RV_ASSERT_FAIL(QStringLiteral("Выход за пределы списка")); }

void TFloatList::CheckOrder(int From, int To) {
  if (!FSorted)
    return;
  const int n = Count();
  int first = 0, last = n - 2; // pairs (i, i + 1)
  // After an edit at position 5 only the pairs (4, 5) and (5, 6) can have changed, so first is 4
  // and last is 5. A move between 2 and 6 widens this to pairs 1 through 6.
  if (FInOrder && To >= 0) {
    first = std::max(0, From - 1);
    last = std::min(n - 2, To);
  }
  const QString text = QStringLiteral("Ошибка данных в сортированном списке");
  bool inOrder = true;
  for (int i = first; i <= last; ++i) {
    if (FItems[i].Key > FItems[i + 1].Key) {
      inOrder = false;
      FInOrder = false;
      // A worker thread must not open a window: the failure goes to its caller.
      if (!OnUiThread())
        throw ERvError(text);
      Prompt().Message(TPromptKind::Error, text);
    }
  }
  // A partial pass proves nothing about the other pairs, so only a pass over the whole list may
  // set the flag back to true.
  if (first == 0 && last == n - 2)
    FInOrder = inOrder;
}

void TFloatList::Clear() {
  FItems.clear();
  FInOrder = true;
}

// With keys 1, 2, 2, 3 a search for 2 answers 1 here and 3 in InsertPosR. The ends are settled
// first so that the loop starts with a true bracket; a NaN key goes to 0.
int TFloatList::InsertPosL(double Key) const {
  const int n = Count();
  if (!FSorted)
    return n;
  if (n == 0 || !(Key > FItems[0].Key))
    return 0;
  if (Key > FItems[n - 1].Key)
    return n;
  int lo = 0, hi = n - 1; // key[lo] < Key <= key[hi]
  while (hi - lo > 1) {
    const int mid = lo + (hi - lo) / 2;
    if (FItems[mid].Key < Key)
      lo = mid;
    else
      hi = mid;
  }
  return hi;
}

int TFloatList::InsertPosR(double Key) const {
  const int n = Count();
  if (!FSorted)
    return n;
  if (n == 0 || !(Key >= FItems[0].Key))
    return 0;
  if (Key >= FItems[n - 1].Key)
    return n;
  int lo = 0, hi = n - 1; // key[lo] <= Key < key[hi]
  while (hi - lo > 1) {
    const int mid = lo + (hi - lo) / 2;
    if (FItems[mid].Key <= Key)
      lo = mid;
    else
      hi = mid;
  }
  return hi;
}

int TFloatList::InsertAt(double Key, qint64 Tag) {
  const int pos = InsertPosL(Key);
  if (FItems.size() == FItems.capacity())
    FItems.reserve(FItems.empty() ? 4 : FItems.size() + FItems.size() / 2);
  FItems.insert(FItems.begin() + pos, TRecord{Key, Tag});
  return pos;
}

int TFloatList::AddObj(double Key, qint64 Tag) {
  const int pos = InsertAt(Key, Tag);
  CheckOrder(pos, pos);
  return pos;
}

int TFloatList::Insert(int Pos, double Key, double Flt) {
  if (FSorted)
    throw ERvError(QStringLiteral("Попытка указания позиции для вставки в упорядоченный список"));
  if (Pos < 0 || Pos > Count())
    RV_ASSERT_FAIL(QStringLiteral("Выход за пределы списка"));
  const int before = Count();
  FItems.insert(FItems.begin() + Pos, TRecord{Key, std::bit_cast<qint64>(Flt)});
  return before;
}

int TFloatList::MoveTo(int Pos, double Key, qint64 Tag) {
  int target = Pos;
  if (FSorted) {
    target = InsertPosL(Key);
    // The search still counted the old record, so a target beyond Pos drops by one. With keys 1,
    // 3, 5, 7 and position 0 rekeyed to 6, the search gives 3, the target becomes 2, records 1 and
    // 2 slide down, and the keys end as 3, 5, 6, 7.
    if (target > Pos)
      --target;
    if (target > Pos)
      std::memmove(&FItems[Pos], &FItems[Pos + 1], sizeof(TRecord) * size_t(target - Pos));
    else if (target < Pos)
      std::memmove(&FItems[target + 1], &FItems[target], sizeof(TRecord) * size_t(Pos - target));
  }
  FItems[target] = TRecord{Key, Tag};
  return target;
}

int TFloatList::ReplaceObj(int Pos, double Key, qint64 Ref) {
  CheckIndex(Pos);
  const int at = MoveTo(Pos, Key, Ref);
  CheckOrder(std::min(at, Pos), std::max(at, Pos));
  return at;
}

void TFloatList::Del(int Pos, bool CanChange) {
  CheckIndex(Pos);
  if (!FSorted && CanChange) {
    FItems[Pos] = FItems.back();
    FItems.pop_back();
  } else {
    FItems.erase(FItems.begin() + Pos);
  }
  CheckOrder(Pos, Pos);
}

void TFloatList::SetKey(int Pos, double Key) {
  CheckIndex(Pos);
  const int at = MoveTo(Pos, Key, FItems[Pos].Tag);
  CheckOrder(std::min(at, Pos), std::max(at, Pos));
}

// Orders the records but leaves FSorted alone, so afterwards Add still appends and lookups still
// scan item by item.
void TFloatList::Sort() {
  const int n = Count();
  if (FSorted || n < 2)
    return;
  auto key = [this](int i) { return FItems[i].Key; };
  QuickSortPositionsScan(
      n, [this](int a, int b) { std::swap(FItems[a], FItems[b]); },
      [&](int &I, int &J, int P) {
        // Infinite and NaN pivots are not compared: they go to an end.
        const double pk = key(P);
        if (pk == kInf) {
          I = P;
        } else if (pk == -kInf || std::isnan(pk)) {
          J = P;
        } else {
          while (I < n && pk > key(I))
            ++I;
          while (J > 0 && key(J) > pk)
            --J;
        }
      });
}

void TFloatList::SetSorted(bool Value) {
  if (Value == FSorted)
    return;
  // Sort returns at once for a list already flagged sorted, so it must run before the flag is set.
  if (Value)
    Sort();
  FSorted = Value;
  // Makes the check below look at every pair, since edits to an unsorted list are not checked.
  FInOrder = false;
  CheckOrder();
}

int TFloatList::IndexOf(double Key) const {
  if (FSorted) {
    const int p = InsertPosR(Key) - 1;
    return p >= 0 && FItems[p].Key == Key ? p : -1;
  }
  for (int i = 0; i < Count(); ++i)
    if (FItems[i].Key == Key)
      return i;
  return -1;
}

int TFloatList::IndexOf(double Key, qint64 Tag) const {
  if (FSorted) {
    // Equal keys lie together, so the walk starts at the last of them and stops at the first
    // different key; among duplicates the highest position wins.
    for (int p = InsertPosR(Key) - 1; p >= 0 && FItems[p].Key == Key; --p)
      if (FItems[p].Tag == Tag)
        return p;
    return -1;
  }
  // Lists whose values are their own positions are answered at once.
  if (Tag >= 0 && Tag < Count() && FItems[Tag].Key == Key && FItems[Tag].Tag == Tag)
    return static_cast<int>(Tag);
  for (int i = 0; i < Count(); ++i)
    if (FItems[i].Key == Key && FItems[i].Tag == Tag)
      return i;
  return -1;
}

int TFloatList::IndexOfFlt(double Key, double Flt) const {
  // Values are compared as doubles, not as bits: 0.0 matches -0.0, and a NaN is never found.
  auto value = [this](int i) { return std::bit_cast<double>(FItems[i].Tag); };
  if (FSorted) {
    for (int p = InsertPosR(Key) - 1; p >= 0 && FItems[p].Key == Key; --p)
      if (value(p) == Flt)
        return p;
    return -1;
  }
  for (int i = 0; i < Count(); ++i)
    if (FItems[i].Key == Key && value(i) == Flt)
      return i;
  return -1;
}

int TFloatList::IndexOfTag(qint64 Val) const {
  for (int i = 0; i < Count(); ++i)
    if (FItems[i].Tag == Val)
      return i;
  return -1;
}

int TFloatList::MaxKeyPos() const {
  if (FItems.empty())
    return -1;
  if (FSorted)
    return Count() - 1;
  int best = 0;
  for (int i = 1; i < Count(); ++i)
    if (FItems[i].Key > FItems[best].Key)
      best = i;
  return best;
}

double TFloatList::LineInterpol(double Key) const {
  if (!FSorted || FItems.empty())
    return kNaN;
  auto value = [this](int i) { return std::bit_cast<double>(FItems[i].Tag); };
  const int n = Count();
  if (!(Key > FItems[0].Key)) // a NaN key gives the first value too
    return value(0);
  if (Key >= FItems[n - 1].Key)
    return value(n - 1);
  // Now key[l] <= Key < key[r], so the divisor below is positive; the test there fails only if the
  // right key is NaN, which CheckOrder does not report. Points (0, 10) and (10, 30) with Key 2.5
  // give 10 + 20 / 10 * 2.5 = 15.
  const int r = InsertPosR(Key);
  const int l = r - 1;
  const double kl = FItems[l].Key, kr = FItems[r].Key;
  if (kl <= Key && Key <= kr && kl < kr)
    return value(l) + (value(r) - value(l)) / (kr - kl) * (Key - kl);
  return kNaN;
}

// Pearson's coefficient from running sums: pairs (1, 2), (2, 4), (3, 6) give a = 6, b = 24, c =
// 12, d = 144 and the answer 1. An empty list leaves oneKey true and answers 0.
double TFloatList::Correlation() const {
  const double n = Count();
  double sk = 0, sv = 0, skk = 0, svv = 0, skv = 0;
  // Keys or values all of one number have no correlation; the sums of
  // squares below cancel for them only up to rounding, which would make a
  // coefficient of anything, even beyond 1.
  bool oneKey = true, oneVal = true;
  for (const TRecord &r : FItems) {
    const double k = r.Key, v = std::bit_cast<double>(r.Tag);
    oneKey = oneKey && k == FItems.front().Key;
    oneVal = oneVal && v == std::bit_cast<double>(FItems.front().Tag);
    sk += k;
    sv += v;
    skk += k * k;
    svv += v * v;
    skv += k * v;
  }
  const double a = n * skk - sk * sk;
  const double b = n * svv - sv * sv;
  const double c = n * skv - sk * sv;
  const double d = a * b;
  if (oneKey || oneVal || d == 0)
    return 0;
  return d > 0 ? c / std::sqrt(d) : -c / std::sqrt(-d);
}

// Root of the mean squared difference between key and value: records (2, 1) and (8, 1) differ by 1
// and 7, so the answer is the root of 50 / 2, which is 5.
double TFloatList::AVGSQR() const {
  if (FItems.empty())
    return 0;
  double s = 0;
  for (const TRecord &r : FItems) {
    const double d = r.Key - std::bit_cast<double>(r.Tag);
    s += d * d;
  }
  return std::sqrt(s / Count());
}

double TFloatList::AVGKey() const {
  if (FItems.empty())
    return kNaN;
  double s = 0;
  for (const TRecord &r : FItems)
    s += r.Key;
  return s / Count();
}

double TFloatList::AVGVal() const {
  if (FItems.empty())
    return kNaN;
  double s = 0;
  for (const TRecord &r : FItems)
    s += std::bit_cast<double>(r.Tag);
  return s / Count();
}

// For integer values: Index 3 turns tags 2, 3, 4, 5 into 2, 3, 3, 4. On stored doubles it would
// alter the bit pattern.
void TFloatList::DecTagAbove(qint64 Index) {
  for (TRecord &r : FItems)
    if (r.Tag > Index)
      --r.Tag;
}

void TFloatList::Reverce() {
  // Reversed keys no longer ascend, so the flag must go or the binary searches would run on them.
  FSorted = false;
  std::reverse(FItems.begin(), FItems.end());
}

void TFloatList::SaveToStream(QIODevice &Stream) const {
  const qint64 len = qint64(sizeof(TRecord)) * Count();
  if (len > 0 && Stream.write(reinterpret_cast<const char *>(FItems.data()), len) != len)
    throw ERvError(QStringLiteral("Ошибка записи: %1").arg(Stream.errorString()));
}

// Records are appended as they come, even to a list flagged sorted, so their keys must already
// continue its order.
void TFloatList::ReadFromStream(QIODevice &Stream, int Count) {
  if (Count <= 0)
    return;
  const QString shortText = QStringLiteral("Ошибка чтения. Конец файла?");
  const qint64 len = qint64(sizeof(TRecord)) * Count;
  // Tested before the allocation, so a Count beyond the end of the stream claims no memory. A
  // sequential stream is caught by the read below.
  if (!Stream.isSequential() && Stream.size() - Stream.pos() < len)
    throw ERvError(shortText);
  std::vector<TRecord> records(static_cast<size_t>(Count));
  if (Stream.read(reinterpret_cast<char *>(records.data()), len) != len)
    throw ERvError(shortText);
  FItems.insert(FItems.end(), records.begin(), records.end());
  FInOrder = false; // not checked here; the next check looks at every pair
}

void TFloatList::ExportToFile(const QString &FName) const {
  TStringList lines;
  lines.Add(QStringLiteral("Key\tValue"));
  for (const TRecord &r : FItems)
    lines.Add(FloatToStr(r.Key) + QLatin1Char('\t') + FloatToStr(std::bit_cast<double>(r.Tag)));
  lines.SaveToFile(FName);
}

void TFloatList::ImportFile(const QString &FName) {
  TStringList lines;
  lines.LoadFromFile(FName);
  Clear();
  for (int i = 1; i < lines.Count(); ++i) {
    const QString line = lines[i];
    const qsizetype tab = line.indexOf(QLatin1Char('\t'));
    if (tab >= 0)
      InsertAt(StrToFloat(line.left(tab)), std::bit_cast<qint64>(StrToFloat(line.mid(tab + 1))));
  }
  CheckOrder();
}

void TFloatList::ExportAsList(TStringList &List) const {
  for (const TRecord &r : FItems)
    List.Add(FloatToFixed(r.Key, 9) + QLatin1Char('\t') + FloatToFixed(std::bit_cast<double>(r.Tag), 9));
}

// Both numbers pass through single precision, so 0.1 does not come back exactly. The record (2, 3)
// becomes 4000000040400000.
QString TFloatList::ExportAsStr() const {
  QString out;
  out.reserve(Count() * 16);
  for (const TRecord &r : FItems) {
    out += IntToHex(std::bit_cast<quint32>(static_cast<float>(r.Key)), 8);
    out += IntToHex(std::bit_cast<quint32>(static_cast<float>(std::bit_cast<double>(r.Tag))), 8);
  }
  return out;
}

void TFloatList::ImportStr(const QString &S) {
  Clear();
  auto single = [](const QString &hex) {
    return static_cast<double>(std::bit_cast<float>(static_cast<quint32>(HexToInt64(hex))));
  };
  // A tail shorter than 16 digits is ignored: 40 digits give two records.
  for (qsizetype i = 0; i + 16 <= S.size(); i += 16)
    InsertAt(single(S.mid(i, 8)), std::bit_cast<qint64>(single(S.mid(i + 8, 8))));
  CheckOrder();
}
