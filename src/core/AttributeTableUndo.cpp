// Attribute table: the words of undo entries and journal lines, carried out
// on undo, redo and the replay of a journal.

#include "core/AttributeTable.h"
#include "core/ProjectSeparators.h"

#include "core/Errors.h"
#include "core/TextLines.h"
#include "core/AttributeTablePrivate.h"
#include "core/Numbers.h"
#include "core/UndoHistory.h"

#include <functional>
#include <limits>
#include <optional>

using namespace TextLines;
using namespace AttributeTablePrivate;

namespace {
// A number cell of a command (a column, a line of a cell) read as hexadecimal.
// A value outside 0..Max fails with Failure instead of being narrowed to int, so
// that a damaged line neither wraps round into another column nor pads a cell
// without end.
int BoundedHexCell(const QString &Cell, int Max, const std::function<void(qint64)> &Failure) {
  const qint64 v = HexToInt64(Cell);
  if (v < 0 || v > Max)
    Failure(v);
  return int(v);
}

// Column numbers beyond the table fail in the operation with its own text.
constexpr int MaxColumn = std::numeric_limits<int>::max();
void NoSuchColumn(qint64) { throw ERvError(QStringLiteral("Номер столбца не найден")); }

// An object-reference value of a replayed journal line with the layer part of
// each reference turned from the crashed run's layer handle into the handle of
// the layer that took its place. A reference whose layer the translation does
// not hold stays as written, so that its check refuses it as stale.
QString TranslateRefs(const QString &Val, const TIntList &AddrTranslation) {
  QString r = Val;
  qsizetype start = 0;
  while (start <= r.size()) {
    qsizetype end = start;
    while (end < r.size() && r[end] != QLatin1Char('\r') && r[end] != QLatin1Char('\n'))
      ++end;
    qint64 layer = 0;
    if (end - start == ObjRefLength && TryHexToInt64(r.mid(start, 16).trimmed(), layer)) {
      const int at = AddrTranslation.IndexOf(layer);
      if (const TObject *live = at >= 0 ? AddrTranslation.GetObj(at) : nullptr)
        r.replace(start, 16, IntToHex16(qint64(live->Handle())));
    }
    start = end + 1;
  }
  return r;
}
} // namespace

QString TMemTable::Perform(const QString &Command, TIntList *AddrTranslation) {
  return RV_GUARD(
      const QStringList cells = Command.split(QLatin1Char('\t'));
      if (cells.size() < 2) return QString();
      const QString &word = cells[0];
      if (word == QLatin1String("AddCol")) {
        // The cells after the column number are the handles of the tables the
        // column was linked to; a replay names them by the crashed run's
        // handles, which its translation turns into the tables read again.
        if (cells.size() >= 3) {
          std::vector<TMemTable *> linked;
          for (qsizetype i = 3; i < cells.size(); ++i) {
            const qint64 handle = HexToInt64(cells[i]);
            TMemTable *table = nullptr;
            if (!AddrTranslation)
              table = TableOf(quint64(handle));
            else if (const int at = AddrTranslation->IndexOf(handle); at >= 0)
              table = dynamic_cast<TMemTable *>(AddrTranslation->GetObj(at));
            if (table)
              linked.push_back(table);
          }
          RestoreColumn(UnescapeCell(cells[1]), BoundedHexCell(cells[2], MaxColumn, NoSuchColumn), linked);
        }
        return QString();
      }
      const qint64 id = HexToInt64(cells[1]);
      const int n = int(cells.size());
      if ((n == 2 || n == 3) && word == QLatin1String("Del")) {
        // A journal line says the mode the row was removed in; an undo entry,
        // or a line of a build that wrote none, takes the table's own.
        std::optional<TRemoveModeScope> mode;
        if (n == 3)
          mode.emplace(*this, RemoveModeOf(cells[2]));
        DelRow(id, -1, -1, true);
      } else if (n == 2 && word == QLatin1String("Add")) {
        if (IndexOf(id) < 0) // the journal's word for a row the table added
          Add(id);
      } else if (n == 2 && word == QLatin1String("DelCol")) {
        DelCol(BoundedHexCell(cells[1], MaxColumn, NoSuchColumn));
      } else if (n == 3 && word == QLatin1String("New")) {
        if (IndexOf(id) < 0) {
          TIntList::Add(id, 0);
          SetMask(id, quint8(HexToInt64(cells[2]) & 0xFF));
          // Its inverse, so that redoing a row deletion removes the row again;
          // and the journal's word for a new row, or a replay would write the
          // row's restored values into a row it has deleted.
          if (CanUndo()) {
            if (History->Recording())
              Journal(QStringLiteral("Add\t") + IntToHex16(id));
            PushUndo(QStringLiteral("Del\t") + IntToHex16(id));
          }
        } else {
          // A map object's own undo made the row again first, with no marks:
          // the ones it had when it was deleted (its selection) come back here.
          SetMask(id, quint8(HexToInt64(cells[2]) & 0xFF));
        }
      } else if (n == 3 && word == QLatin1String("RemMask")) {
        RemMask(id, quint8(StrToInt(cells[2]) & 0xFF));
      } else if ((n == 4 || n == 5) && word == QLatin1String("Put")) {
        const int col = BoundedHexCell(cells[2], MaxColumn, NoSuchColumn);
        const int sub = n == 5 ? BoundedHexCell(cells[4], MaxSubLines, SubOutOfRange) : 0;
        QString val = UnescapeCell(cells[3]);
        // A replay hands over the layer handles of the run that wrote the line.
        if (AddrTranslation && col >= 1 && col <= ColCount() &&
            FColumns[size_t(col - 1)]->Attr.FldType == QLatin1String("OBJ"))
          val = TranslateRefs(val, *AddrTranslation);
        Put(col, id, val, sub);
      }
      return QString(););
}

void TMemTable::RestoreColumn(QString Definition, int Col, const std::vector<TMemTable *> &Linked) {
  // A journal may hand the definition over with its line breaks escaped.
  Definition.replace(ItemSep, QLatin1Char('\n'));
  const int at = std::clamp(Col, 1, ColCount() + 1);
  const int made = InsertColumn(at, Definition);
  if (made < 0)
    RV_ASSERT_FAIL(QStringLiteral("Столбец %1 уже существует").arg(ColName(-made)));
  // Linked before its values come back, so that the referenced tables again
  // refuse to lose the rows they name.
  const bool objects = FColumns[size_t(made - 1)]->Attr.FldType == QLatin1String("OBJ");
  for (TMemTable *table : Linked) {
    if (objects)
      AddRef(made, table);
    else
      AddPK(made, table);
  }
  if (CanUndo()) {
    Journal(QStringLiteral("AddCol\t") + EscapeCell(Definition) + QLatin1Char('\t') + IntToHex(at, 8) + LinkCells(made));
    PushUndo(QStringLiteral("DelCol\t") + IntToHex(at, 8));
  }
}
