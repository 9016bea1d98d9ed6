#pragma once
// TGuideCore: the reference-book editor without its widgets. A reference
// table (rows are named entries such as patterns and curves) is listed by
// its "Name" column (its first column without one); the selected entry's
// columns are shown and edited one per line, written straight into the
// table; its "Data" lines, or its "X" and "Y" lines, make the chart.
//
// Ownership: the table and the map model are the caller's. User-interface
// thread only.

#include "app/PropTreeCore.h"

#include <QPointF>
#include <QString>

#include <vector>

class TAlphaRender;
class TMemTable;

class TGuideCore {
public:
  TGuideCore(TAlphaRender *Render, TMemTable *Sem, qint64 ID);

  TAlphaRender *Render;
  TMemTable *Sem;
  qint64 ID;        // the selected entry; the starting id until one is selected
  int colName = 1;  // the column that names the entries
  TIntList IDLookup; // ids behind the entries of the open list editor

  // Rows of the names grid: the table's rows + 1, at least 2.
  int GridRowCount() const;
  // The grid row to select first: the starting id's row + 1, the first
  // entry when the id is not there; 0 for an empty table.
  int FirstGridRow() const;
  // Text of names grid row k: the heading, an entry's name, or the note of
  // an empty table.
  QString GridText(int Row) const;
  // Selects the entry of grid row k; false (nothing changed) outside the entries.
  bool SelectGridRow(int Row);
  // Inspector lines: one per column, hidden ones included.
  int LineCount() const;
  QString LineText(int Line, int Col) const;
  // The editor of line q's value: a list over a foreign key (entries in row
  // order), else an edit box, read-only with "..." for several lines, with a
  // group button for a column of a group.
  TEditorChoice ChooseEditor(int Line);
  // Writes an edit box's text (every exit writes; a read-only box not).
  void WriteEdit(int Line, bool ReadOnly, const QString &Text);
  // Writes the id of a chosen list entry; nothing without one.
  void WriteList(int Line, int Index);
  // Adds "Новая запись" (named when there is a "Name" column); answers its grid row.
  int AddEntry();
  // The columns of line q's group, edited in the dialog; each changed one is
  // written in one "Изменение группы". True when the dialog reported a change.
  bool EditGroup(int Line, const TPropTreeCore::TEditColumns &Dialog);
  // The chart's points: each Data line at its position, or X and Y lines in
  // pairs. A line that is no number fails (the points before are given back
  // through Points); an X list shorter than Y fails with the list range.
  void ChartPoints(std::vector<QPointF> &Points) const;
};
