/*
 * Keeps ids in a hashed list and, in step with it, a count of selected rows, the next id to try
 * and a note of freshly made rows. With undo on, adding and deleting record their history entries
 * before the list changes. Mask edits run through ReplaceMask or the two bulk loops, which keep
 * the selected count right. The fresh note is held as a range of positions, so Del and an insert
 * between rows drop it.
 */
#include "core/IdSet.h"

#include "core/Errors.h"
#include "core/Numbers.h"

namespace {
QString Hex16(qint64 V) { return IntToHex16(V); }
const QChar kTab(QLatin1Char('\t'));
} // namespace

TTag::TTag() { SetKeyHashed(true); }

// A pointer to the original's own counter is turned to this object's counter; copied as it stands,
// it would dangle once the original is gone. The fresh note is not copied and starts empty.
TTag::TTag(const TTag &Other)
    : TIntList(Other), IPerform(Other), FSelectedCnt(Other.FSelectedCnt), FNextID(*Other.FNextPtr),
      FNextPtr(Other.FNextPtr == &Other.FNextID ? &FNextID : Other.FNextPtr), FFastRemove(Other.FFastRemove),
      FCanUndo(Other.FCanUndo) {}

TTag &TTag::operator=(const TTag &Other) {
  if (this != &Other) {
    TIntList::operator=(Other);
    FSelectedCnt = Other.FSelectedCnt;
    FNextID = *Other.FNextPtr;
    FNextPtr = Other.FNextPtr == &Other.FNextID ? &FNextID : Other.FNextPtr;
    FFastRemove = Other.FFastRemove;
    FCanUndo = Other.FCanUndo;
    // The note held positions of the rows just replaced.
    ForgetFresh();
  }
  return *this;
}

qint64 TTag::NextID() {
  qint64 id = 0;
  // Ids already present are skipped: a counter at 7 with 7 and 8 taken answers 9 and is left at
  // 10.
  do
    id = (*FNextPtr)++;
  while (IndexOf(id) >= 0);
  return id;
}

int TTag::AddRow(qint64 ID) {
  if (IndexOf(ID) >= 0)
    throw ERvError(QStringLiteral("Попытка добавления существующего ключа"));
  if (FCanUndo) {
    if (History->Recording())
      History->AddCmnd(this, QStringLiteral("Add") + kTab + Hex16(ID));
    History->AddUndo(this, QStringLiteral("Del") + kTab + Hex16(ID));
  }
  const int pos = TIntList::Add(ID, 0);
  // Adding 12 while the counter stands at 5 moves it to 13; adding 3 leaves it at 5.
  if (ID >= *FNextPtr)
    *FNextPtr = ID + 1;
  if (pos != Count() - 1)
    ForgetFresh(); // a sorted list put the row between others: positions moved
  else if (FCanUndo)
    NoteFresh(pos);
  return pos;
}

bool TTag::IsFresh(int Pos) const {
  const quint64 scope = FFreshScope;
  return scope != 0 && Pos >= FFreshFrom && Pos < FFreshTo && scope == History->FreshScope();
}

void TTag::NoteFresh(int Pos) {
  const quint64 scope = History->FreshScope();
  if (scope == 0)
    return;
  // Only a gapless run grows: the range [5, 7) becomes [5, 8) for row 7, while row 9 starts over
  // as [9, 10).
  if (scope == FFreshScope && Pos == FFreshTo) {
    ++FFreshTo;
    return;
  }
  FFreshScope = scope;
  FFreshFrom = Pos;
  FFreshTo = Pos + 1;
}

qint64 TTag::Add(qint64 ID) {
  AddRow(ID);
  return ID;
}

int TTag::OldAdd(qint64 ID) { return AddRow(ID); }

void TTag::Del(qint64 ID) {
  const int pos = IndexOf(ID);
  if (pos < 0)
    throw ERvError(QStringLiteral("Указанный идентификатор не найден"));
  // Read before the row goes: the undo entry carries the mask, and its selected bit decides the
  // count.
  const qint64 mask = GetTag(pos);
  ForgetFresh();
  if (FCanUndo) {
    History->AddCmnd(this, QStringLiteral("Del") + kTab + Hex16(ID) + kTab + RemoveModeCell());
    History->AddUndo(this, QStringLiteral("New") + kTab + Hex16(ID) + kTab + Hex16(mask));
  }
  if (mask & kMaskSelected)
    --FSelectedCnt;
  // Rows A B C D without B become A D C with FFastRemove, and A C D without it.
  const int last = Count() - 1;
  if (pos == last || !FFastRemove) {
    TIntList::Del(pos);
    return;
  }
  const qint64 lastID = GetKey(last);
  const qint64 lastMask = GetTag(last);
  // The last row leaves before its id is written into the freed position, so the hashed list never
  // holds that id twice.
  TIntList::Del(last);
  SetKey(pos, lastID);
  SetTag(pos, lastMask);
}

QString TTag::RemoveModeCell() const { return FFastRemove ? QStringLiteral("01") : QStringLiteral("00"); }

bool TTag::RemoveModeOf(const QString &Cell) {
  if (Cell == QLatin1String("01"))
    return true;
  if (Cell == QLatin1String("00"))
    return false;
  throw ERvError(QStringLiteral("Недопустимый режим удаления: ") + Cell);
}

int TTag::PosOf(qint64 ID) const {
  const int pos = IndexOf(ID);
  if (pos < 0)
    throw ERvError(QStringLiteral("Выход индекса за границу"));
  return pos;
}

bool TTag::IsMask(qint64 ID, quint8 Mask) const { return (GetTag(PosOf(ID)) & Mask) == Mask; }

void TTag::ReplaceMask(int Pos, quint8 Mask) {
  const bool was = GetTag(Pos) & kMaskSelected;
  const bool now = Mask & kMaskSelected;
  // Adds 1 when the selected bit appears, -1 when it goes and 0 otherwise: 0x01 to 0x21 counts one
  // more.
  FSelectedCnt += int(now) - int(was);
  SetTag(Pos, Mask);
}

quint8 TTag::SetMask(qint64 ID, quint8 Mask) {
  const int pos = PosOf(ID);
  const auto old = static_cast<quint8>(GetTag(pos));
  ReplaceMask(pos, old | Mask);
  return old;
}

quint8 TTag::RemMask(qint64 ID, quint8 Mask) {
  const int pos = PosOf(ID);
  const auto old = static_cast<quint8>(GetTag(pos));
  ReplaceMask(pos, old & ~Mask);
  return old;
}

void TTag::SetAll(quint8 Mask) {
  for (int i = 0; i < Count(); ++i)
    SetTag(i, (GetTag(i) | Mask) & 0xFF);
  if (Mask & kMaskSelected)
    FSelectedCnt = Count();
}

void TTag::RemAll(quint8 Mask) {
  // 255 - Mask is the complement within a byte: 0x20 gives 0xDF, which clears that bit and keeps
  // the other seven.
  for (int i = 0; i < Count(); ++i)
    SetTag(i, GetTag(i) & (255 - Mask));
  if (Mask & kMaskSelected)
    FSelectedCnt = 0;
}

QString TTag::Perform(const QString &Command, TIntList *) {
  if (History->StrCellCnt(Command) != 3 || History->StrCell(Command, 0) != QLatin1String("SetMask"))
    return QString();
  const qint64 id = HexToInt64(History->StrCell(Command, 1));
  const qint32 mask = StrToInt(History->StrCell(Command, 2));
  // Looked up before the undo entry is pushed, so an absent id raises and leaves no entry behind.
  const int pos = PosOf(id);
  const auto old = static_cast<quint8>(GetTag(pos));
  // The inverse has the same form as the command, with the old mask in decimal, so Perform can
  // carry it out as well.
  History->AddUndo(this, QStringLiteral("SetMask") + kTab + Hex16(id) + kTab + QString::number(old));
  ReplaceMask(pos, static_cast<quint8>(mask));
  return QString();
}
