/*
 * Edits and totals one column of the attribute table for the column that is current in the grid.
 * The commands run inside V.Run, which first brings the row order up to the table and turns an
 * exception into closing the window. Inside it a command maps CurCol to a table column, where 0
 * means there is nothing to work on, asks its question through V.Hooks, and only then opens a
 * TUndoTransaction and writes. Rows are walked as table positions and turned into keys with
 * GetKey, so the grid's sorting has no effect on the result.
 */
#include "app/SemValues.h"

#include "app/SemViewCore.h"
#include "core/Errors.h"
#include "core/Numbers.h"
#include "core/TextLines.h"
#include "core/UndoTransaction.h"
#include "core/TextReplace.h"
#include "core/AttributeTable.h"

namespace SemValues {

namespace {
const QString kCaptionWord = QStringLiteral("Замена строк");

// Compares in upper case only, so the caller passes the type through toUpper first.
bool IsWholeType(const QString &Type) {
  return Type == QLatin1String("N") || Type == QLatin1String("TIME") || Type == QLatin1String("DATE");
}

// Fails unless the column's own type takes the value, before anything is
// written (the replacement writes through a text column).
void CheckForType(TMemTable &T, int Col, const QString &Value) {
  // An empty value clears cells and suits any type, so it must not reach SemNumber.
  if (Value.isEmpty() || !T.IsNum(Col))
    return;
  const double v = SemNumber(Value);
  const QString type = T.GetType(Col).toUpper();
  // An integer column takes back only a whole number written as such: 12.0,
  // 1e3 or a number beyond 32 bits would leave the column a text column.
  qint32 whole = 0;
  // The two tests differ: "12.0" is refused for N because it is not written as an integer, but
  // passes for DATE since 12 equals its rounding. "12.5" fails for TIME and DATE too.
  if ((type == QLatin1String("N") && !TryStrToInt(Value, whole)) || (IsWholeType(type) && v != RoundHalfEven(v)))
    throw ERvError(QStringLiteral("'%1' не является целым числом").arg(Value));
}

// The order matters: the values index capt and start in Arithmetic.
enum class TArith { Multiply, Add, Round };

// Common body of Multiply, Add and Round: one question, then one pass over the working rows. A bad
// answer raises before the transaction opens, so nothing has been written by then.
void Arithmetic(TSemViewCore &V, TArith Op) {
  V.Run([&] {
    const int col = V.TableCol(V.CurCol);
    TMemTable *t = V.Table();
    if (col == 0 || !t->IsNum(col) || t->Count() == 0)
      return;
    const QString capt[] = {QStringLiteral("Домножить столбец "), QStringLiteral("Увеличить столбец "),
                            QStringLiteral("Округлить столбец ")};
    const QString start[] = {QStringLiteral("1.0"), QStringLiteral("1.0"), QStringLiteral("2")};
    const QString prompt = t->SelCount() > 0 ? QStringLiteral("Выделенные строки (%1)").arg(t->SelCount())
                                             : QStringLiteral("Все строки (%1)").arg(t->Count());
    QString answer = start[int(Op)];
    if (!V.Hooks.InputQuery || !V.Hooks.InputQuery(capt[int(Op)] + t->ColCapt(col), prompt, answer) ||
        answer.isEmpty())
      return;
    double operand = 0;
    qint32 decimals = 0;
    // Rounding takes a count of decimals, the other two a real operand, so just one of operand and
    // decimals is filled.
    if (Op == TArith::Round) {
      if (!TryStrToInt(TextLines::TrimControls(answer), decimals))
        throw ERvError(QStringLiteral("'%1' не является целым числом").arg(answer));
      // Fixed notation carries at most 18 significant digits.
      if (decimals < 0 || decimals > 18)
        throw ERvError(QStringLiteral("Число знаков должно быть от 0 до 18: %1").arg(decimals));
    } else {
      operand = SemNumber(answer);
    }
    const QList<int> rows = WorkingRows(V);
    TUndoTransaction tr(Op == TArith::Multiply ? QStringLiteral("Домножение строк")
                        : Op == TArith::Add    ? QStringLiteral("Увеличить столбец")
                                               : QStringLiteral("Округление строк"));
    for (int pos : rows) {
      const qint64 id = t->GetKey(pos);
      const QString v = t->Get(col, id, 8);
      // Empty cells stay empty; SemNumber would raise on them and end the command halfway.
      if (v.isEmpty())
        continue;
      const double x = SemNumber(v);
      // For a cell of 2.5 and an answer of 2, multiplying stores 5 and adding stores 4.5, both
      // formatted with 8 decimals. Rounding 3.14159 with the answer 2 stores 3.14.
      t->Put(col, id,
             Op == TArith::Multiply ? FloatToFixed(x * operand, 8)
             : Op == TArith::Add    ? FloatToFixed(x + operand, 8)
                                    : FloatToFixed(x, decimals),
             0);
    }
  });
}
} // namespace

// With four rows and positions 1 and 3 selected this gives {1, 3}; with no selection {0, 1, 2, 3}.
// These are positions, not keys, and hold only while no row is added or removed.
QList<int> WorkingRows(TSemViewCore &V) {
  TMemTable *t = V.Table();
  QList<int> r;
  const bool sel = t->SelCount() > 0;
  for (int i = 0; i < t->Count(); ++i)
    if (!sel || t->IsMask(t->GetKey(i), TTag::kMaskSelected))
      r.append(i);
  return r;
}

// Writes one value into the selected rows only: unlike the users of WorkingRows it does not fall
// back to all rows, so without a selection no cell changes.
void ReplaceSelected(TSemViewCore &V) {
  V.Run([&] {
    const int col = V.TableCol(V.CurCol);
    if (col == 0)
      return;
    TMemTable *t = V.Table();
    QString value;
    // A column that refers to another table is answered from the opener's list, asked for under
    // the key table_field; otherwise the user types the value.
    if (!t->PKTableName(col).isEmpty() && V.HandlerOnGetList) {
      if (!V.InputCombo(t->PKTableName(col) + QLatin1Char('_') + t->PKTableField(col), value))
        return;
    } else if (!V.Hooks.InputQuery ||
               !V.Hooks.InputQuery(QStringLiteral("Замена в столбце ") + t->ColCapt(col),
                                   QStringLiteral("Заменить строки (%1), значение:").arg(t->SelCount()), value)) {
      return;
    }
    value = TextLines::TrimControls(value);
    CheckForType(*t, col, value);
    const QString type = t->GetType(col);
    try {
      // The transaction lives inside the try block, so it has ended before the column's type is
      // put back, both after success and in the handler.
      TUndoTransaction tr(kCaptionWord);
      t->SetType(col, QStringLiteral("C"));
      for (int i = 0; i < t->Count(); ++i)
        if (t->IsMask(t->GetKey(i), TTag::kMaskSelected))
          t->Put(col, t->GetKey(i), value, 0);
    } catch (...) {
      // A write refused by a link or a putter must not leave the column a
      // text column: the values written so far passed the type's check.
      t->SetType(col, type);
      // Passed on so that V.Run still takes the error path.
      throw;
    }
    t->SetType(col, type);
  });
}

void Multiply(TSemViewCore &V) { Arithmetic(V, TArith::Multiply); }
void Add(TSemViewCore &V) { Arithmetic(V, TArith::Add); }
void Round(TSemViewCore &V) { Arithmetic(V, TArith::Round); }

// Only reads, so it needs no undo step. Empty cells are skipped: "1.5", "" and "2" give 3.5.
void Sum(TSemViewCore &V) {
  V.Run([&] {
    const int col = V.TableCol(V.CurCol);
    if (col == 0)
      return;
    TMemTable *t = V.Table();
    if (!t->IsNum(col)) {
      if (V.Hooks.ErrorBox)
        V.Hooks.ErrorBox(QStringLiteral("Текстовый столбец не может быть просуммирован (") + t->ColCapt(col) + ')');
      return;
    }
    double sum = 0;
    for (int pos : WorkingRows(V)) {
      const QString v = t->Get(col, t->GetKey(pos), 8);
      if (!v.isEmpty())
        sum += SemNumber(v);
    }
    const QString head = t->SelCount() > 0 ? QStringLiteral("Сумма ВЫДЕЛЕННЫХ строк в столбце ")
                                           : QStringLiteral("Сумма ВСЕХ строк в столбце ");
    if (V.Hooks.ShowInfoText)
      V.Hooks.ShowInfoText(head + t->ColCapt(col) + QStringLiteral(": ") + FloatToFixed(sum, 8));
  });
}

// The layer is tested first because the column list outlives it: after CloseOnError TableCol may
// still answer a column while Table() is null.
bool CheckStrType(TSemViewCore &V) {
  const int col = V.Layer() ? V.TableCol(V.CurCol) : 0;
  return col > 0 && V.Table()->GetType(col) == QLatin1String("C");
}

void ReplaceSubstring(TSemViewCore &V) {
  V.Run([&] {
    const int col = V.TableCol(V.CurCol);
    if (col == 0)
      return;
    if (!CheckStrType(V)) {
      if (V.Hooks.ErrorBox)
        V.Hooks.ErrorBox(QStringLiteral("Требуется текстовое поле"));
      return;
    }
    QString search, replace;
    if (!V.Hooks.AskReplace || !V.Hooks.AskReplace(search, replace))
      return;
    TMemTable *t = V.Table();
    TUndoTransaction tr(kCaptionWord);
    int changed = 0;
    for (int pos : WorkingRows(V)) {
      const qint64 id = t->GetKey(pos);
      const QString v = t->Get(col, id, -1);
      // An empty search text leaves each value as it is, which ends in the "not found" message.
      const QString r = search.isEmpty() ? v : ReplaceAll(v, search, replace);
      // Unchanged rows are not written. The count is of rows, not of occurrences.
      if (r != v) {
        t->Put(col, id, r, 0);
        ++changed;
      }
    }
    if (V.Hooks.InfoBox)
      V.Hooks.InfoBox(changed == 0 ? QStringLiteral("Подстрока не найдена") : QStringLiteral("Изменено: %1").arg(changed));
  });
}

// Appends the chosen columns to the current one, without a separator. If the current and all
// chosen columns are numeric the values are added instead: 2 and 3 give 5, but one text column
// among them makes it "23".
void JoinColumns(TSemViewCore &V) {
  V.Run([&] {
    const int col = V.TableCol(V.CurCol);
    if (col == 0 || !V.Hooks.SelectFields)
      return;
    TMemTable *t = V.Table();
    const QList<int> chosen = V.Hooks.SelectFields(*t, {QStringLiteral("AllowChar")});
    if (chosen.isEmpty())
      return;
    TUndoTransaction tr(QStringLiteral("Склеить столбцы"));
    bool numeric = t->IsNum(col);
    for (int c : chosen)
      numeric = numeric && t->IsNum(c);
    for (int pos : WorkingRows(V)) {
      const qint64 id = t->GetKey(pos);
      QString v = t->Get(col, id, -1);
      for (int c : chosen) {
        const QString w = t->Get(c, id, -1);
        // In the numeric case a value that does not read as a number counts as 0. The cell is
        // written after the loop, so choosing the current column itself adds its old value once
        // more.
        v = numeric ? FloatToStr(StrToFloatDefault(v, 0) + StrToFloatDefault(w, 0)) : v + w;
      }
      t->Put(col, id, v, 0);
    }
  });
}

// Goes through all table rows whatever the selection. "", "a", "", "b", "" becomes "", "a", "a",
// "b", "b": blanks before the first value have nothing to copy and stay empty.
void FillFromPrevious(TSemViewCore &V) {
  V.Run([&] {
    const int col = V.TableCol(V.CurCol);
    if (col == 0)
      return;
    TMemTable *t = V.Table();
    TUndoTransaction tr(QStringLiteral("Заполнить пустые"));
    QString last;
    for (int i = 0; i < t->Count(); ++i) {
      const qint64 id = t->GetKey(i);
      const QString v = TextLines::TrimControls(t->Get(col, id, -1));
      if (!v.isEmpty())
        last = v;
      else
        t->Put(col, id, last, 0);
    }
  });
}

// The number is the row's place in the table, not a running count of blanks: in "a", "", "b", ""
// the blanks become 2 and 4. The selection plays no part.
void FillWithNumbers(TSemViewCore &V) {
  V.Run([&] {
    const int col = V.TableCol(V.CurCol);
    if (col == 0)
      return;
    TMemTable *t = V.Table();
    TUndoTransaction tr(QStringLiteral("Заполнить пустые"));
    for (int i = 0; i < t->Count(); ++i) {
      const qint64 id = t->GetKey(i);
      if (TextLines::TrimControls(t->Get(col, id, -1)).isEmpty())
        t->Put(col, id, QString::number(i + 1), 0);
    }
  });
}

// Takes out spaces inside the text as well as around it, in all rows: "1 234" becomes "1234".
// U+00A0 is the no-break space, often found between digit groups.
void RemoveSpaces(TSemViewCore &V) {
  V.Run([&] {
    const int col = V.TableCol(V.CurCol);
    if (col == 0)
      return;
    TMemTable *t = V.Table();
    TUndoTransaction tr(QStringLiteral("Убрать пробелы"));
    for (int i = 0; i < t->Count(); ++i) {
      const qint64 id = t->GetKey(i);
      QString v = t->Get(col, id, -1);
      v.remove(QLatin1Char(' ')).remove(QChar(0x00A0));
      t->Put(col, id, v, 0);
    }
  });
}

void EraseSelectedRows(TSemViewCore &V) {
  V.Run([&] {
    if (!V.EraseSelected)
      return;
    // The rows changed whatever the handler managed to do.
    try {
      // The handler does the erasing. ReInit must follow on both paths, as the row order still
      // lists the old positions; on failure it has to run before the rethrow, because V.Run then
      // drops the layer that ReInit needs.
      V.EraseSelected(V.Layer());
    } catch (...) {
      V.ReInit();
      throw;
    }
    V.ReInit();
  });
}

} // namespace SemValues
