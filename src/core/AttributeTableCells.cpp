// Attribute table: reading and writing cells, the lines of a cell, adding and
// deleting rows, and the lookups of a value.

#include "core/AttributeTable.h"

#include "core/Errors.h"
#include "core/TextLines.h"
#include "core/AttributeTablePrivate.h"
#include "core/Numbers.h"
#include "core/TextColumn.h"
#include "core/UndoHistory.h"

#include <QVarLengthArray>

#include <cmath>
#include <limits>

using namespace TextLines;
using namespace AttributeTablePrivate;

namespace {
// The numbers of a value for a real (Real) or whole column, each line read
// once for both the write's check and the column's range. Only lines the
// check and the range read alike qualify: no blank or other space at either
// end, a whole number as plain decimal digits of at most nine; anything else
// (and a value whose lines are all empty) answers false, and the write takes
// the general path, which also gives its failures.
// One line of such a value; an empty line reads as no number.
bool ReadPlainLine(QStringView Line, bool Real, QVarLengthArray<double, 4> &Out) {
  const auto plainEnd = [](QChar C) { return C.unicode() > u' ' && C.unicode() < 0x7F; };
  if (Line.isEmpty())
    return true;
  if (!plainEnd(Line.front()) || !plainEnd(Line.back()))
    return false;
  if (!Real) {
    const qsizetype from = Line.front() == QLatin1Char('-') ? 1 : 0;
    if (Line.size() - from < 1 || Line.size() - from > 9)
      return false;
    qint32 whole = 0;
    for (qsizetype i = from; i < Line.size(); ++i) {
      if (Line[i] < QLatin1Char('0') || Line[i] > QLatin1Char('9'))
        return false;
      whole = whole * 10 + (Line[i].unicode() - u'0');
    }
    // Nine digits at most: exact as a double, the number the float reader
    // gives (a negative zero included).
    const double v = double(whole);
    Out.append(from ? -v : v);
    return true;
  }
  double v = 0;
  if (!TryStrToFloat(Line, v))
    return false;
  Out.append(v);
  return true;
}

bool ReadPlainNumbers(QStringView Val, bool Real, QVarLengthArray<double, 4> &Out) {
  return EachLine(Val, [&](QStringView Line) { return ReadPlainLine(Line, Real, Out); }) && !Out.isEmpty();
}

// The place of the first CR or LF, -1 without one.
qsizetype FirstBreak(QStringView Text) {
  for (qsizetype i = 0; i < Text.size(); ++i)
    if (Text[i] == QLatin1Char('\r') || Text[i] == QLatin1Char('\n'))
      return i;
  return -1;
}

// The text a cell keeps of Val: a text of one line and a final break is that
// line. Several tells whether more lines remain.
QStringView CellText(QStringView Val, bool &Several) {
  Several = false;
  if (const qsizetype at = FirstBreak(Val); at >= 0) {
    const bool crlf = Val[at] == QLatin1Char('\r') && at + 1 < Val.size() && Val[at + 1] == QLatin1Char('\n');
    if (at + (crlf ? 2 : 1) >= Val.size())
      return Val.left(at);
    Several = true;
  }
  return Val;
}

// The id of a changed row as the change event hands it on. The cells of a row
// are mostly written one after another, so the text of the last id is kept;
// the caller gets a shared copy, which a later id does not change.
QString ChangedIdText(qint64 ID) {
  thread_local qint64 last = std::numeric_limits<qint64>::min();
  thread_local QString text;
  if (ID != last) {
    text = QString::number(ID);
    last = ID;
  }
  return text;
}
} // namespace

QString TMemTable::Get(int Col, qint64 ID, int DecDig) {
  return RV_GUARD(
      if (Col == 0) return QString();
      if (Col < 1 || Col > ColCount())
        RV_ASSERT_FAIL(QStringLiteral("Индекс столбца за пределами границ (Get): ") + QString::number(Col));
      const TColumn &c = *FColumns[size_t(Col - 1)];
      QString text;
      if (c.Attr.GetCallback) {
        text = c.Attr.GetCallback(this, LineName(c.Line), ID, DecDig);
      } else if (c.Values) {
        const int pos = IndexOf(ID);
        if (pos < 0)
          RV_ASSERT_FAIL(QStringLiteral("Указанный идентификатор не найден (%1)").arg(ID));
        if (pos < c.Values->Count())
          text = c.Values->Get(pos);
      }
      return c.Attr.IfEmpty.isEmpty() ? text : WithIfEmpty(text, c.Attr.IfEmpty););
}

QStringView TMemTable::StoredView(int Col, int Pos) const {
  if (Col < 1 || Col > ColCount())
    return {};
  const TTextColumn *values = FColumns[size_t(Col - 1)]->Values.get();
  return values && Pos >= 0 && Pos < values->Count() ? values->View(Pos) : QStringView();
}

bool TMemTable::Put(int Col, qint64 ID, const QString &Val, int Sub) { return PutCell(Col, ID, Val, &Val, Sub); }

bool TMemTable::PutView(int Col, qint64 ID, QStringView Val, int Sub) { return PutCell(Col, ID, Val, nullptr, Sub); }

bool TMemTable::PutCell(int Col, qint64 ID, QStringView Val, const QString *Whole, int Sub) {
  return RV_GUARD(
      TColumn &c = ColumnOrFail(Col);
      const int pos = RowPosOrFail(ID);
      if (Sub < 0) Sub = 0;
      if (Sub > MaxSubLines) SubOutOfRange(Sub);
      QStringView val = Val;
      // The value as a string, for the few steps that keep or hand on one:
      // the caller's own when it is the whole of it.
      const auto text = [&] { return Whole && val.size() == Whole->size() ? *Whole : val.toString(); };
      if (c.Values) {
        // More lines make the column one of several lines.
        bool several = false;
        val = CellText(val, several);
        if (several)
          c.Attr.MultyRow = true;
        // Numbers are read once where the check and the range read them alike.
        QVarLengthArray<double, 4> read;
        if ((c.Attr.Real || c.Attr.Whole) && !c.Attr.ObjRef && !c.Attr.PKTable &&
            ReadPlainNumbers(val, c.Attr.Real, read)) {
          WidenRange(c, read, pos, Sub);
        } else {
          CheckPutLines(Col, c, val);
          if (c.Attr.Numeric && !UpdateRange(c, val, pos, Sub))
            return false;
        }
        if (c.Values->Count() < pos) {
          c.Attr.EmptyCnt += pos - c.Values->Count();
          c.Values->Resize(pos);
        }
        if (CanUndo() && History->Recording())
          Journal(PutCommand(ID, Col, text()) + QLatin1Char('\t') + IntToHex(Sub, 8));
        StoreCell(Col, c, ID, pos, val, Sub);
        if (Col == FGrCol)
          RegroupRow(ID, text());
      }
      if (c.Attr.PutCallback) c.Attr.PutCallback(this, LineName(c.Line), ID, text());
      if (OnChange) OnChange(this, ChangedIdText(ID));
      return true;);
}

bool TMemTable::PutNew(int Col, qint64 ID, QStringView Text) {
  const int pos = Col >= 1 && Col <= ColCount() ? IndexOf(ID) : -1;
  return pos >= 0 && PutNewAt(Col, ID, pos, Text);
}

bool TMemTable::PutNewAt(int Col, qint64 ID, int Pos, QStringView Text, bool Unbroken) {
  if (Col < 1 || Col > ColCount() || Pos < 0 || Pos >= Count() || GetKey(Pos) != ID)
    return false;
  TColumn &c = *FColumns[size_t(Col - 1)];
  const TColAttr &a = c.Attr;
  if (!c.Values || c.Values->Count() > Pos || a.PutCallback || a.PKTable || a.ObjRef || Col == FGrCol || OnChange ||
      (CanUndo() && !IsFresh(Pos)))
    return false;
  bool several = false;
  const QStringView val = Unbroken ? Text : CellText(Text, several);
  // A number column takes the numbers Put reads alike for its check and
  // range; any other value of one goes through Put for its outcome.
  QVarLengthArray<double, 4> read;
  if (a.Real || a.Whole) {
    const bool plain = Unbroken ? ReadPlainLine(val, a.Real, read) && !read.isEmpty()
                                : ReadPlainNumbers(val, a.Real, read);
    if (!plain)
      return false;
  } else if (a.Numeric) {
    return false;
  }
  if (several)
    c.Attr.MultyRow = true;
  if (!read.isEmpty())
    WidenRange(c, read, Pos, 0);
  if (CanUndo() && History->Recording())
    Journal(PutCommand(ID, Col, val.toString()) + QLatin1Char('\t') + IntToHex(0, 8));
  c.Attr.EmptyCnt += Pos - c.Values->Count() + int(val.isEmpty());
  if (c.Values->Count() < Pos)
    c.Values->Resize(Pos);
  if (Unbroken || !several)
    c.Values->AppendUnbroken(val);
  else
    c.Values->Append(val);
  return true;
}

void TMemTable::CheckPutLines(int Col, TColumn &C, QStringView Val) {
  const bool isInt = C.Attr.Whole;
  const bool isReal = C.Attr.Real;
  const bool isObj = C.Attr.ObjRef;
  TMemTable *pk = C.Attr.PKTable ? TableOf(C.Attr.PKTable) : nullptr;
  if ((!isInt && !isReal && !isObj && !pk) || Val.isEmpty())
    return;
  const bool single = !HasBreak(Val); // the common case, read without copies
  const QList<QStringView> lines = single ? QList<QStringView>() : Split(Val);
  for (qsizetype n = 0; n < (single ? 1 : lines.size()); ++n) {
    const QStringView view = single ? QStringView(Val) : lines[n];
    if (view.isEmpty())
      continue;
    // Read in place; a line that fails is copied only for its message.
    qint32 whole = 0;
    if (isInt && !TryStrToInt(view, whole))
      StrToInt(view.toString());
    if (isReal) {
      double v = 0;
      if (!TryStrToFloat(view, v))
        throw ERvError(QStringLiteral("Попытка присвоить \"%1\" вещественному столбцу \"%2\"")
                           .arg(view.toString(), ColCapt(Col)));
    }
    if (isObj && view.size() == ObjRefLength && GetLayerSem && Translated) {
      const QString line = view.toString();
      qint64 layer = 0, id = 0;
      TMemTable *table = nullptr;
      if (TryHexToInt64(line.left(16).trimmed(), layer) && TryHexToInt64(line.mid(16).trimmed(), id))
        table = GetLayerSem(layer);
      if (!table || table->IndexOf(id) < 0)
        throw ERvError(QStringLiteral("Нарушение ссылки между таблицами (Put)"));
    }
    qint64 key = 0;
    if (pk && !TryStrToInt64(view, key))
      key = StrToInt64(view.toString());
    if (pk && pk->IndexOf(key) < 0)
      throw ERvError(QStringLiteral("Нарушение связи между таблицами (Put)"));
  }
}

bool TMemTable::UpdateRange(TColumn &C, QStringView Val, int Pos, int Sub) {
  const QStringView trimmed = Val.trimmed();
  QVarLengthArray<double, 4> read;
  if (!trimmed.isEmpty() && trimmed.compare(QLatin1String("NAN"), Qt::CaseInsensitive) != 0) {
    double v = 0;
    if (!HasBreak(Val)) {
      if (!TryStrToFloat(trimmed, v))
        return false;
      read.append(v);
    } else {
      for (QStringView line : Split(Val)) {
        if (line.isEmpty())
          continue;
        if (!TryStrToFloat(line.trimmed(), v))
          return false;
        read.append(v);
      }
    }
  }
  WidenRange(C, read, Pos, Sub);
  return true;
}

void TMemTable::WidenRange(TColumn &C, const QVarLengthArray<double, 4> &Read, int Pos, int Sub) {
  TColAttr &a = C.Attr;
  // Overwriting a value at either end of the range may shrink it.
  if (Sub == 0 && Pos < C.Values->Count() && !C.Values->IsEmptyAt(Pos)) {
    const QString old = C.Values->Get(Pos);
    for (QStringView line : Split(old)) {
      double f = 0;
      if (line.isEmpty() || !TryStrToFloat(line.trimmed(), f))
        continue;
      if (f <= a.MinValue + 1e-8 || f >= a.MaxValue - 1e-8) {
        a.NeedRecalc = true;
        break;
      }
    }
  }
  for (double v : Read) {
    if (std::isnan(a.MinValue) || v < a.MinValue)
      a.MinValue = v;
    if (std::isnan(a.MaxValue) || v > a.MaxValue)
      a.MaxValue = v;
  }
}

void TMemTable::StoreCell(int Col, TColumn &C, qint64 ID, int Pos, QStringView Val, int Sub) {
  TTextColumn &values = *C.Values;
  // A fresh row goes with all its cells when its creation is undone. A cell
  // that comes to refer to another row is recorded all the same: its undo
  // clears the reference before the row it names is taken away.
  const bool record =
      CanUndo() && (!IsFresh(Pos) || ((C.Attr.PKTable != 0 || C.Attr.ObjRef) && !Val.isEmpty()));
  if (Pos == values.Count()) {
    if (record)
      PushUndo(PutCommand(ID, Col, QString()));
    QStringView text = Val;
    QString joined;
    if (Sub >= 2) {
      QStringList lines;
      for (QStringView l : Split(Val))
        lines.append(l.toString());
      while (lines.size() < Sub)
        lines.prepend(QString());
      joined = Joined(lines);
      text = joined;
    }
    values.Append(text);
    if (text.isEmpty())
      ++C.Attr.EmptyCnt;
    return;
  }
  const QString old = values.Get(Pos);
  if (Val != old && record)
    PushUndo(PutCommand(ID, Col, old));
  QStringView text = Val;
  QString joined;
  if (Sub > 0) {
    QStringList lines;
    for (QStringView l : Split(old))
      lines.append(l.toString());
    while (lines.size() < Sub)
      lines.append(QString());
    lines[Sub - 1] = Val.toString();
    joined = lines.size() == 1 ? lines[0] : Joined(lines);
    text = joined;
  }
  values.Set(Pos, text);
  C.Attr.EmptyCnt += int(text.isEmpty()) - int(old.isEmpty());
}

bool TMemTable::AddStr(int Col, const QString &Val) {
  return RV_GUARD(
      const TColumn &c = ColumnOrFail(Col);
      const int pos = c.Values ? c.Values->Count() : Count();
      if (pos == Count()) Add(NextID());
      return Put(Col, GetKey(pos), Val, 0););
}

void TMemTable::FillColumn(int Col, int From, const std::vector<QStringView> &Texts) {
  RV_GUARD(
      TColumn &c = ColumnOrFail(Col);
      if (From < 0 || qint64(From) + qint64(Texts.size()) > Count())
        RV_ASSERT_FAIL(QStringLiteral("Указанный идентификатор не найден"));
      const TColAttr &a = c.Attr;
      bool plain = c.Values && c.Values->Count() <= From && !CanUndo() && !a.PutCallback && !a.PKTable &&
                   !a.Numeric && !a.Whole && !a.Real && !a.ObjRef && Col != FGrCol && !OnChange;
      for (size_t i = 0; plain && i < Texts.size(); ++i)
        plain = !HasBreak(Texts[i]);
      if (!plain) {
        for (size_t i = 0; i < Texts.size(); ++i)
          Put(Col, GetKey(From + int(i)), Texts[i].toString(), 0);
        return;
      }
      if (Texts.empty()) return;
      c.Attr.EmptyCnt += From - c.Values->Count(); // the rows before stay without text
      c.Values->Resize(From);
      for (QStringView text : Texts) {
        c.Values->AppendUnbroken(text);
        c.Attr.EmptyCnt += int(text.isEmpty());
      });
}

int TMemTable::DelRow(qint64 ID, int StartCol, int FinalCol, bool WithCheckFK) {
  return RV_GUARD(
      if (WithCheckFK) {
        const QString violation = CheckFK(ID, nullptr);
        if (!violation.isEmpty())
          throw ERvError(violation);
      }
      const int p = RowPosOrFail(ID);
      IRowOwner *owner = dynamic_cast<IRowOwner *>(FParent);
      if (owner && !owner->FollowsRowsOf(this)) owner = nullptr;
      if (owner) {
        const QString refused = owner->RowLeaving(ID, p);
        if (!refused.isEmpty())
          throw ERvError(refused);
      }
      if (StartCol < 0) StartCol = 0;
      if (FinalCol < 0) FinalCol = ColCount() - 1;
      // Column indexes are 32-bit cells: a table without columns writes its
      // last index -1 as FFFFFFFF.
      if (CanUndo())
        Journal(QStringLiteral("DelRow\t%1\t%2\t%3\t%4")
                    .arg(IntToHex16(ID), IntToHex(quint32(StartCol), 8), IntToHex(quint32(FinalCol), 8),
                         WithCheckFK ? QStringLiteral("01") : QStringLiteral("00")));
      // Every column moves its values with the ids, whatever the range, so that
      // position i of every column stays the row at position i.
      const int rows = Count();
      for (int i = 0; i < ColCount(); ++i) {
        TColumn &c = *FColumns[size_t(i)];
        if (!c.Values || p >= c.Values->Count())
          continue;
        TTextColumn &values = *c.Values;
        if (CanUndo())
          PushUndo(PutCommand(ID, i + 1, values.Get(p)));
        const bool wasEmpty = values.IsEmptyAt(p);
        if (!FastRemove()) {
          values.Delete(p);
          c.Attr.EmptyCnt -= int(wasEmpty);
        } else if (values.Count() < rows) {
          // The last row, which takes this position, has no text here.
          values.Set(p, QString());
          c.Attr.EmptyCnt += 1 - int(wasEmpty);
        } else {
          values.MoveLastTo(p);
          c.Attr.EmptyCnt -= int(wasEmpty);
        }
      }
      Del(ID);
      if (owner) owner->RowLeft(p, FastRemove() ? Count() : -1);
      return p;);
}

bool TMemTable::Find(int Col, const QString &Value, qint64 &ID) {
  return RV_GUARD(
      const TColumn &c = Column(Col, "Find");
      const int pos = c.Values ? c.Values->IndexOf(Value) : -1;
      ID = pos < 0 ? -1 : GetKey(pos);
      return pos >= 0;);
}

int TMemTable::FindAll(int Col, const QString &Value, TIntList *L) {
  return RV_GUARD(
      const TColumn &c = Column(Col, "FindAll");
      if (!c.Values) return 0;
      const std::vector<int> found = c.Values->IndexAll(Value);
      if (L) {
        L->Clear();
        for (int pos : found)
          L->Add(GetKey(pos), 0);
      }
      return int(found.size()););
}

// ---------------------------------------------------------------- lines of a cell

int TMemTable::SubCnt(int Col, qint64 ID) {
  return RV_GUARD(Column(Col, "SubCnt"); return int(SplitCRLF(Get(Col, ID, -1)).size()););
}

QString TMemTable::GetSub(int Col, qint64 ID, int Sub) {
  return RV_GUARD(
      QString text = Get(Col, ID, -1);
      if (Sub == 0) return text;
      const QList<QStringView> lines = Split(text);
      return Sub > 0 && Sub <= lines.size() ? lines[Sub - 1].toString() : QString(););
}

bool TMemTable::IsSubCell(int Col, qint64 ID) {
  return RV_GUARD(Column(Col, "IsSubCell"); return Get(Col, ID, -1).contains(QLatin1Char('\r')););
}

int TMemTable::MaxSubCnt(qint64 ID) {
  return RV_GUARD(
      int most = 0;
      for (int col = 1; col <= ColCount(); ++col)
        most = std::max(most, int(Split(Get(col, ID, -1)).size()));
      return most;);
}

int TMemTable::SubFind(int Col, qint64 ID, const QString &Str) {
  return RV_GUARD(
      Column(Col, "SubFind");
      const QString text = Get(Col, ID, -1);
      const QList<QStringView> lines = Split(text);
      for (qsizetype i = 0; i < lines.size(); ++i)
        if (lines[i].compare(Str, Qt::CaseInsensitive) == 0)
          return int(i) + 1;
      return 0;);
}

bool TMemTable::DelSub(int Col, qint64 ID, int Sub) {
  return RV_GUARD(
      const TColumn &c = Column(Col, "DelSub");
      if (Sub <= 0 || !c.Values) return false;
      const int pos = IndexOf(ID);
      if (pos < 0)
        RV_ASSERT_FAIL(QStringLiteral("Указанный идентификатор не найден (%1)").arg(ID));
      const QString text = CellOrEmpty(c, pos);
      QList<QStringView> lines = Split(text);
      if (lines.size() < Sub) return false;
      lines.removeAt(Sub - 1);
      return Put(Col, ID, Joined(lines), 0););
}
