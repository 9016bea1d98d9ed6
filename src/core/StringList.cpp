/*
 * Implements a list of text lines, each with an optional object pointer, which also serves as a
 * name=value table and as the content of a text file. Methods that change lines work on FItems and
 * then call Changed. While FSorted is set, Add finds the place by binary search, and Put and
 * Insert are refused because they could break the order Find depends on. Objects are deleted by
 * the list only when FOwnsObjects is set. Loading decodes the bytes and hands them to SetText;
 * saving encodes line by line in SaveToStream, and SaveToFile wraps that in SaveFileWhole.
 */
#include "core/StringList.h"

#include "core/Errors.h"
#include "core/SaveFile.h"
#include "core/TextCodec.h"
#include "core/VSort.h"

#include <QFile>
#include <QIODevice>

// A line without "=" is taken whole as the name, whereas Names answers "" for it. The character is
// fixed here and does not follow a list's FNameValueSeparator.
QString NamePart(const QString &S) {
  const qsizetype p = S.indexOf(QLatin1Char('='));
  return p >= 0 ? S.left(p) : S;
}

// Same split as NamePart but without a copy: the view points into S and is valid only while S
// lives unchanged.
QStringView NamePartView(const QString &S) {
  const qsizetype p = S.indexOf(QLatin1Char('='));
  return QStringView(S).left(p >= 0 ? p : S.size());
}

// The copy shares the object pointers, and FOwnsObjects is deliberately absent from the list: two
// owning lists would delete the same objects twice.
TStringList::TStringList(const TStringList &Other)
    : TObject(Other), FItems(Other.FItems), FSorted(Other.FSorted), FCaseSensitive(Other.FCaseSensitive),
      FDuplicates(Other.FDuplicates), FNameValueSeparator(Other.FNameValueSeparator) {}

TStringList &TStringList::operator=(const TStringList &Other) {
  // Without this test a self-assignment would clear the very lines it is about to copy.
  if (this != &Other) {
    // Clearing first lets an owning list delete its old objects before their pointers are
    // overwritten.
    Clear();
    FItems = Other.FItems;
    FSorted = Other.FSorted;
    FCaseSensitive = Other.FCaseSensitive;
    FDuplicates = Other.FDuplicates;
    FNameValueSeparator = Other.FNameValueSeparator;
    Changed();
  }
  return *this;
}

TStringList::~TStringList() {
  if (FOwnsObjects)
    for (const TItem &item : FItems)
      delete item.Obj;
}

void TStringList::CheckIndex(int Index) const {
  if (Index < 0 || Index >= Count())
    RV_ASSERT_FAIL(QStringLiteral("Выход за границы списка"));
}

void TStringList::FreeObject(TObject *Obj) {
  if (FOwnsObjects)
    delete Obj;
}

QString TStringList::Get(int Index) const {
  CheckIndex(Index);
  return FItems[Index].S;
}

void TStringList::Put(int Index, const QString &S) {
  CheckIndex(Index);
  // Replacing a line in place could put it out of order, and the binary search in Find would then
  // miss lines.
  if (FSorted)
    RV_ASSERT_FAIL(QStringLiteral("Операция недопустима для сортированного списка"));
  FItems[Index].S = S;
  Changed();
}

TObject *TStringList::GetObject(int Index) const {
  CheckIndex(Index);
  return FItems[Index].Obj;
}

void TStringList::PutObject(int Index, TObject *Obj) {
  CheckIndex(Index);
  // Storing the same pointer again must not free it, or the line would keep a deleted object.
  if (FItems[Index].Obj != Obj)
    FreeObject(FItems[Index].Obj);
  FItems[Index].Obj = Obj;
  Changed();
}

int TStringList::Add(const QString &S) { return AddObject(S, nullptr); }

int TStringList::AddObject(const QString &S, TObject *Obj) {
  int index = Count();
  // In an unsorted list Find is not called and index stays at Count(), which appends. In a sorted
  // one Find sets index to the insertion place even when it answers false. Duplicates are
  // therefore only looked for in sorted lists.
  if (FSorted && Find(S, index)) {
    // The position of the existing line is returned and Obj is not stored, so it stays with the
    // caller.
    if (FDuplicates == dupIgnore)
      return index;
    if (FDuplicates == dupError)
      throw ERvError(QStringLiteral("Список не допускает дубликатов"));
  }
  InsertItem(index, S, Obj);
  return index;
}

void TStringList::AddStrings(const TStringList &Other) {
  for (const TItem &item : Other.FItems)
    AddObject(item.S, item.Obj);
}

void TStringList::Insert(int Index, const QString &S) { InsertObject(Index, S, nullptr); }

void TStringList::InsertObject(int Index, const QString &S, TObject *Obj) {
  if (FSorted)
    RV_ASSERT_FAIL(QStringLiteral("Операция недопустима для сортированного списка"));
  // Index may equal Count(), which appends.
  if (Index < 0 || Index > Count())
    RV_ASSERT_FAIL(QStringLiteral("Выход за границы списка"));
  InsertItem(Index, S, Obj);
}

void TStringList::InsertItem(int Index, const QString &S, TObject *Obj) {
  FItems.insert(Index, TItem{S, Obj});
  Changed();
}

void TStringList::Delete(int Index) {
  CheckIndex(Index);
  TObject *obj = FItems[Index].Obj;
  // The line goes before its object, so the list holds no pointer to an object that is being
  // destroyed.
  FItems.removeAt(Index);
  FreeObject(obj);
  Changed();
}

void TStringList::Clear() {
  if (FItems.isEmpty())
    return;
  // The lines are moved out first, so the list is already empty while the destructors of its
  // objects run.
  QList<TItem> old;
  old.swap(FItems);
  if (FOwnsObjects)
    for (const TItem &item : old)
      delete item.Obj;
  Changed();
}

void TStringList::Exchange(int Index1, int Index2) {
  CheckIndex(Index1);
  CheckIndex(Index2);
  FItems.swapItemsAt(Index1, Index2);
  Changed();
}

void TStringList::Move(int CurIndex, int NewIndex) {
  if (CurIndex == NewIndex)
    return;
  CheckIndex(CurIndex);
  CheckIndex(NewIndex);
  FItems.move(CurIndex, NewIndex);
  Changed();
}

// The single comparison behind searching, name lookup and sorting, so one case setting governs
// them all. It compares character codes, not the alphabet of a locale.
int TStringList::CompareStrings(const QString &S1, const QString &S2) const {
  return QString::compare(S1, S2, FCaseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive);
}

int TStringList::IndexOf(const QString &S) const {
  if (FSorted) {
    int index = 0;
    return Find(S, index) ? index : -1;
  }
  for (int i = 0; i < Count(); ++i)
    if (CompareStrings(FItems[i].S, S) == 0)
      return i;
  return -1;
}

// Scans from the start even in a sorted list, because the order is that of whole lines and not of
// names: "a-b=1" sorts before "a=1". Lines without a separator are skipped.
int TStringList::IndexOfName(const QString &Name) const {
  for (int i = 0; i < Count(); ++i) {
    const QString &s = FItems[i].S;
    const qsizetype p = s.indexOf(FNameValueSeparator);
    if (p >= 0 && CompareStrings(s.left(p), Name) == 0)
      return i;
  }
  return -1;
}

int TStringList::IndexOfObject(const TObject *Obj) const {
  for (int i = 0; i < Count(); ++i)
    if (FItems[i].Obj == Obj)
      return i;
  return -1;
}

// When nothing matches, Index is still set, to the place where S would keep the order; AddObject
// inserts there.
bool TStringList::Find(const QString &S, int &Index) const {
  // Finds the first of equal lines so that duplicates stay together.
  int lo = 0, hi = Count() - 1;
  bool found = false;
  while (lo <= hi) {
    const int mid = lo + (hi - lo) / 2;
    const int c = CompareStrings(FItems[mid].S, S);
    if (c < 0) {
      lo = mid + 1;
    } else {
      // A match does not stop the search; it continues to the left. In a, b, b, c a search for b
      // hits position 1, then sees a at 0 and ends with Index 1, the first b.
      hi = mid - 1;
      if (c == 0)
        found = true;
    }
  }
  Index = lo;
  return found;
}

QString TStringList::Names(int Index) const {
  const QString s = Get(Index);
  const qsizetype p = s.indexOf(FNameValueSeparator);
  return p >= 0 ? s.left(p) : QString();
}

// Only the first separator splits, so "k=a=b" has the value "a=b".
QString TStringList::ValueFromIndex(int Index) const {
  const QString s = Get(Index);
  const qsizetype p = s.indexOf(FNameValueSeparator);
  return p >= 0 ? s.mid(p + 1) : QString();
}

QString TStringList::Values(const QString &Name) const {
  const int i = IndexOfName(Name);
  return i >= 0 ? ValueFromIndex(i) : QString();
}

void TStringList::SetValue(const QString &Name, const QString &Value) {
  const int i = IndexOfName(Name);
  if (Value.isEmpty()) {
    if (i >= 0)
      Delete(i);
    return;
  }
  const QString line = Name + FNameValueSeparator + Value;
  if (i < 0) {
    Add(line);
  } else if (FSorted) {
    // Put is refused in a sorted list, and the new value may belong elsewhere in the order, so the
    // line is removed and added again. The new line carries no object; Put in the other branch
    // keeps the one already there.
    Delete(i);
    Add(line);
  } else {
    Put(i, line);
  }
}

// Every line, the last included, ends with CR LF, so the length is known beforehand: "a" and "bc"
// need 3 + 4 = 7 characters.
QString TStringList::Text() const {
  qsizetype len = 0;
  for (const TItem &item : FItems)
    len += item.S.size() + 2;
  QString out;
  out.reserve(len);
  for (const TItem &item : FItems) {
    out += item.S;
    out += QLatin1String("\r\n");
  }
  return out;
}

// CR, LF and CR LF each end one line, so "a", CR LF, LF, "b" gives "a", "" and "b". The new lines
// carry no objects.
void TStringList::SetText(const QString &S) {
  QList<TItem> lines;
  const QChar *p = S.constData();
  const qsizetype n = S.size();
  qsizetype start = 0;
  for (qsizetype i = 0; i < n; ++i) {
    if (p[i] == QLatin1Char('\r') || p[i] == QLatin1Char('\n')) {
      lines.append(TItem{S.mid(start, i - start), nullptr});
      if (p[i] == QLatin1Char('\r') && i + 1 < n && p[i + 1] == QLatin1Char('\n'))
        ++i;
      start = i + 1;
    }
  }
  // Text after the last break forms a line, but a final break adds no empty one; this way the
  // output of Text() reads back with the same number of lines.
  if (start < n)
    lines.append(TItem{S.mid(start), nullptr});
  BeginUpdate();
  Clear();
  if (FSorted) {
    // Going through Add sorts the lines and applies FDuplicates, so with dupIgnore the list may
    // end up shorter than the text.
    for (const TItem &item : lines)
      Add(item.S);
  } else {
    FItems = std::move(lines);
  }
  EndUpdate();
  // EndUpdate only lowers the counter, so Changed has to be called here.
  Changed();
}

void TStringList::LoadFromStream(QIODevice &Stream) { SetText(DecodeText(Stream.readAll())); }

void TStringList::SaveToStream(QIODevice &Stream) const {
  // Written in blocks so that large files never exist twice in memory.
  constexpr qsizetype kBlock = 40960;
  QByteArray block;
  // A block is sent only after a line has taken it to kBlock or beyond; the spare bytes hold the
  // usual overshoot without growing the buffer.
  block.reserve(kBlock + 256);
  auto flush = [&] {
    // A short write counts as a failure too, since part of the text would be missing.
    if (Stream.write(block) != block.size())
      throw ERvError(QStringLiteral("Ошибка записи: %1").arg(Stream.errorString()));
    block.clear();
  };
  // Text whose bytes begin like a byte-order mark is written whole, in the
  // form that reads back as it was written.
  if (!FItems.empty() && BeginsLikeBom(StringToAnsi(FItems.front().S.left(3)))) {
    block = EncodeText(Text());
    flush();
    return;
  }
  for (const TItem &item : FItems) {
    AppendAnsi(block, item.S);
    block += "\r\n";
    if (block.size() >= kBlock)
      flush();
  }
  flush();
}

void TStringList::LoadFromFile(const QString &FileName) {
  QFile f(FileName);
  if (!f.open(QIODevice::ReadOnly))
    throw ERvError(QStringLiteral("Не удается открыть файл %1").arg(FileName));
  LoadFromStream(f);
}

void TStringList::SaveToFile(const QString &FileName) const {
  // An exception from SaveToStream passes through SaveFileWhole, which then leaves the existing
  // file in place.
  SaveFileWhole(FileName, [this](QIODevice &Stream) { SaveToStream(Stream); });
}

void TStringList::SetSorted(bool Value) {
  if (Value == FSorted)
    return;
  // The sort must run before FSorted is set, because Sort returns at once on a list already marked
  // sorted.
  if (Value)
    Sort();
  FSorted = Value;
}

void TStringList::Sort() {
  if (FSorted || Count() < 2)
    return;
  CustomSort([](const TStringList &List, int A, int B) {
    return List.CompareStrings(List.FItems[A].S, List.FItems[B].S);
  });
}

// Compare receives positions, not texts, and sees the list in its half-sorted state, so it must
// read the lines afresh on each call and must not change the list.
void TStringList::CustomSort(const TCompare &Compare) {
  const int n = Count();
  if (n < 2)
    return;
  // Both scans ask Compare(line, pivot), never the other way round, so that a
  // callback whose answers are not mirror images still sorts as it always did.
  QuickSortPositionsScan(
      n,
      [this](int I, int J) {
        if (I != J)
          FItems.swapItemsAt(I, J);
      },
      [&](int &I, int &J, int P) {
        while (I < n && Compare(*this, I, P) < 0)
          ++I;
        while (J > 0 && Compare(*this, J, P) > 0)
          --J;
      });
  Changed();
}

void TStringList::SetCaseSensitive(bool Value) {
  if (Value == FCaseSensitive)
    return;
  FCaseSensitive = Value;
  if (FSorted) {
    // The flag is dropped so that SetSorted does not return early and really sorts again. The
    // order depends on the case setting: "a", "B" is right when case is ignored, but with case "B"
    // (U+0042) comes before "a" (U+0061).
    FSorted = false;
    SetSorted(true);
  }
  Changed();
}

// Existing lines are not rewritten, only split differently from now on: after a change to ":", the
// line "a=1" has no name.
void TStringList::SetNameValueSeparator(QChar Value) {
  FNameValueSeparator = Value;
  Changed();
}

void TStringList::EndUpdate() {
  // The guard keeps an unmatched call from taking the counter below zero.
  if (FUpdateCount > 0)
    --FUpdateCount;
}
