/*
 * Carries out the attribute table's selection and clipboard commands on a TSemViewCore. Each
 * command hands its work to V.Run as a lambda, so a return inside leaves only that lambda. Rules
 * that follow the selection mode read it from GetSelMode and pass row results to SetSel, while
 * others set the mask bit directly. Some commands walk the grid's rows through Index and RowID,
 * numbered from 1, and others walk the whole table through GetKey, numbered from 0; keep the two
 * apart when changing a loop.
 */
#include "app/SemSelection.h"

#include "app/SemViewCore.h"
#include "core/StringList.h"
#include "core/TextLines.h"
#include "core/AttributeTable.h"
#include "geo/VectorLayer.h"

namespace SemSelection {

namespace {
bool Selected(TMemTable &T, qint64 ID) { return T.IsMask(ID, TTag::kMaskSelected); }

// CurRow counts from 1 and i from 0. With CurRow = 3, "before" hits i = 0 and 1, the first two
// rows, and "after" hits from i = 2 on, so the current row belongs to the second group. Rows on
// the other side are passed as misses, so the mode can clear them.
void ByPosition(TSemViewCore &V, bool Before) {
  V.Run([&] {
    const int mode = V.GetSelMode();
    const int n = int(V.Index().size());
    for (int i = 0; i < n; ++i)
      V.SetSel(V.RowID(i + 1), Before ? i < V.CurRow - 1 : i >= V.CurRow - 1, mode);
  });
}

// An unset hook counts as a cancelled dialog.
bool Ask(TSemViewCore &V, QString &Value) {
  return V.Hooks.InputQuery && V.Hooks.InputQuery(QStringLiteral("Окно ввода"), QStringLiteral("Значение"), Value);
}

QString Lines(const QStringList &L) { return L.isEmpty() ? QString() : TextLines::Joined(L); }
} // namespace

void SelectAll(TSemViewCore &V) {
  V.Run([&] { V.Table()->SetAll(TTag::kMaskSelected); });
}

void SelectNone(TSemViewCore &V) {
  V.Run([&] { V.Table()->RemAll(TTag::kMaskSelected); });
}

void Invert(TSemViewCore &V) {
  V.Run([&] {
    TMemTable &t = *V.Table();
    // Walks the whole table, not only the grid's rows. Each new state depends on the row's own old
    // one, so a fixed 0 is passed instead of the current mode.
    for (int i = 0; i < t.Count(); ++i)
      V.SetSel(t.GetKey(i), !Selected(t, t.GetKey(i)), 0);
  });
}

void SelectBefore(TSemViewCore &V) { ByPosition(V, true); }
void SelectAfter(TSemViewCore &V) { ByPosition(V, false); }

void SelectChosen(TSemViewCore &V) {
  V.Run([&] {
    // A grid row without an object has id -1 and is skipped. The bit is only ever set here, so
    // rows outside the range keep theirs.
    for (int r = V.Range.Top; r <= V.Range.Bottom; ++r)
      if (V.RowID(r) != -1)
        V.Table()->SetMask(V.RowID(r), TTag::kMaskSelected);
  });
}

void SelectEqual(TSemViewCore &V) {
  V.Run([&] {
    const int col = V.TableCol(V.CurCol);
    if (col == 0)
      return;
    const int mode = V.GetSelMode();
    TMemTable &t = *V.Table();
    // The current cell's value is offered as the starting text, or an empty one when no row is
    // current.
    QString value = V.CurID() != -1 ? t.Get(col, V.CurID(), -1) : QString();
    if (!t.PKTableName(col).isEmpty() && V.HandlerOnGetList) {
      if (!V.InputCombo(t.PKTableName(col) + QLatin1Char('_') + t.PKTableField(col), value))
        return;
    } else if (!Ask(V, value)) {
      return;
    }
    // Both sides are trimmed the same way, or stray control characters in a cell would prevent a
    // match. An empty value is allowed and finds the empty cells.
    value = TextLines::TrimControls(value);
    for (int r = 1; r <= int(V.Index().size()); ++r)
      V.SetSel(V.RowID(r), TextLines::TrimControls(t.Get(col, V.RowID(r), -1)) == value, mode);
  });
}

void EqualBetweenColumns(TSemViewCore &V) {
  V.Run([&] {
    const int col = V.TableCol(V.CurCol);
    if (col == 0 || !V.Hooks.SelectFields)
      return;
    TMemTable &t = *V.Table();
    const QList<int> chosen = V.Hooks.SelectFields(t, {QStringLiteral("AllowChar"), QStringLiteral("OnlyOne")});
    if (chosen.isEmpty())
      return;
    const int mode = V.GetSelMode();
    for (int i = 0; i < t.Count(); ++i) {
      const qint64 id = t.GetKey(i);
      // Only the first chosen column is compared with the current one. Two empty cells count as
      // equal.
      if (TextLines::TrimControls(t.Get(chosen[0], id, -1)) == TextLines::TrimControls(t.Get(col, id, -1)))
        V.SetSel(id, true, mode);
    }
  });
}

void Containing(TSemViewCore &V) {
  V.Run([&] {
    const int col = V.TableCol(V.CurCol);
    if (col == 0)
      return;
    QString text;
    if (!Ask(V, text))
      return;
    text = TextLines::TrimControls(text);
    const int mode = V.GetSelMode();
    for (int r = 1; r <= int(V.Index().size()); ++r) {
      const qint64 id = V.RowID(r);
      // QString::contains answers true for an empty text, so without the first test an empty entry
      // would hit every row. The comparison is case-sensitive.
      V.SetSel(id, !text.isEmpty() && V.Table()->Get(col, id, -1).contains(text), mode);
    }
  });
}

void SpaceKey(TSemViewCore &V) {
  V.Run([&] {
    const qint64 id = V.CurID();
    if (id == -1)
      return;
    V.SetSel(id, !Selected(*V.Table(), id), 0);
    // Moving down lets repeated presses toggle one row after another; on the last row the cursor
    // stays.
    if (V.CurRow < int(V.Index().size()))
      ++V.CurRow;
  });
}

void Copy(TSemViewCore &V) {
  V.Run([&] {
    TMemTable &t = *V.Table();
    QStringList lines, cells;
    for (int c : V.ColList())
      cells.append(t.ColCapt(c));
    lines.append(cells.join(QLatin1Char('\t')));
    // Tested once for the table: with a selection only its rows are copied, without one every row
    // is.
    const bool sel = t.SelCount() > 0;
    for (int i = 0; i < t.Count(); ++i) {
      const qint64 id = t.GetKey(i);
      if (sel && !Selected(t, id))
        continue;
      cells.clear();
      // Only the first line of each cell is taken, since a line break inside a cell would split
      // the row in the copied text.
      for (int c : V.ColList())
        cells.append(TSemViewCore::FirstLine(V.DisplayText(c, id)));
      lines.append(cells.join(QLatin1Char('\t')));
    }
    if (V.Hooks.SetClipboard)
      V.Hooks.SetClipboard(Lines(lines));
  });
}

QStringList CopyGridRect(TSemViewCore &V) {
  QStringList lines;
  // The lines are filled by reference from inside the lambda, as the result has to be returned
  // after Run.
  V.Run([&] {
    for (int r = V.Range.Top; r <= V.Range.Bottom; ++r) {
      const qint64 id = V.RowID(r);
      if (id == -1)
        continue;
      QStringList cells;
      // The row-number column has no table column behind it: it adds nothing.
      for (int c = std::max(1, V.Range.Left); c <= V.Range.Right; ++c)
        if (V.TableCol(c) > 0)
          cells.append(V.DisplayText(V.TableCol(c), id));
      lines.append(cells.join(QLatin1Char('\t')));
    }
  });
  return lines;
}

QStringList CopyGridSel(TSemViewCore &V) {
  QStringList lines;
  V.Run([&] {
    for (int r = 1; r <= int(V.Index().size()); ++r) {
      const qint64 id = V.RowID(r);
      if (id == -1 || !Selected(*V.Table(), id))
        continue;
      QStringList cells;
      for (int c : V.ColList())
        cells.append(V.DisplayText(c, id));
      lines.append(cells.join(QLatin1Char('\t')));
    }
  });
  return lines;
}

void CopyButton(TSemViewCore &V) {
  // Both helpers call Run themselves, so the button does not wrap them again.
  const QStringList lines = V.Range.Multi() ? CopyGridRect(V) : CopyGridSel(V);
  if (V.Layer() && V.Hooks.SetClipboard)
    V.Hooks.SetClipboard(Lines(lines));
}

void Paste(TSemViewCore &V) {
  V.Run([&] {
    if (V.TableCol(V.CurCol) == 0 || !V.Hooks.GetClipboard || V.CurID() == -1)
      return;
    TStringList list;
    list.SetText(V.Hooks.GetClipboard());
    list.Insert(0, QString());
    // The clipboard is parsed into a table of its own, so its size is known before the first cell
    // is written.
    TMemTable block;
    block.LoadFromList(list, 0, list.Count());
    const int rows = block.Count();
    const int cols = block.ColCnt(false);
    // The current row counts as room: with 10 rows and CurRow = 8, three rows fit. Columns are
    // counted the same way.
    const int rowRoom = int(V.Index().size()) - V.CurRow + 1;
    const int colRoom = V.ColList().size() - V.CurCol + 1;
    for (int i = 0; i < rows && i < rowRoom; ++i)
      for (int j = 0; j < cols && j < colRoom; ++j)
        V.Table()->Put(V.TableCol(V.CurCol + j), V.RowID(V.CurRow + i), block.Get(j + 1, block.GetKey(i), -1), 0);
    const int lostLines = std::max(0, rows - rowRoom);
    // Cells are counted only in rows that were written, so dropped lines are not counted twice. A
    // block of 5 rows by 4 columns with room for 3 by 2 loses 2 lines and 2 * 3 = 6 cells.
    const int lostCells = std::max(0, cols - colRoom) * std::min(rows, rowRoom);
    // The block reaches the last grid row and the last shown column; the user
    // hears of what did not fit.
    if ((lostLines > 0 || lostCells > 0) && V.Hooks.InfoBox)
      V.Hooks.InfoBox(QStringLiteral("Не вставлено строк: %1, ячеек: %2").arg(lostLines).arg(lostCells));
  });
}

} // namespace SemSelection
