#pragma once
// The data behind a table frame: a report's table text read into an attribute
// table, the columns shown (those whose names do not begin with "$"), the
// order of the rows after sorting by a heading, the object a row refers to
// (its hidden "$RefObj" reference) and the two-column table of a column chart.

#include "core/StringList.h"
#include "core/AttributeTable.h"

#include <memory>
#include <vector>

class TTabTable {
public:
  // Reads table text (header line, then rows, cells separated by TAB; a bare
  // type letter in a header cell becomes "Type=" and the letter). A failure
  // raises EAssertionFailed carrying its message.
  void Init(const TStringList &Table);

  TMemTable &Sem() { return *FSem; }
  int ColumnCount() const { return FShown; }
  int RowCount() const { return FSem ? FSem->Count() : 0; }
  // Caption of shown column GridCol.
  QString Heading(int GridCol) const;
  // Position in the table of displayed row Row (0-based): the sort order's
  // when it has that many entries, else Row itself.
  int RowPosition(int Row) const;
  QString Cell(int Row, int GridCol) const;

  // A click on the heading of GridCol: sorts ascending, or descending when
  // that heading was the last one clicked ascending. A value that does not
  // read as a number stops the sort (ERvError); order and direction stay.
  void SortBy(int GridCol);
  // The direction the next click on GridCol sorts in (true: descending).
  bool NextDescending(int GridCol) const { return FColRev.at(size_t(GridCol)); }

  // The table in list form, rows in the table's own order, hidden columns too.
  QString AsText() const;

  // The object reference of displayed row Row: layer key and id of its
  // "$RefObj" cell. False without that column or a valid reference.
  bool RowReference(int Row, qint64 &LayerKey, qint64 &ID) const;

  // The chart of shown column GridCol against the first column: header
  // "Name=Название" TAB "Value=Значение", one line per row in display order,
  // Options "Type Value=TBarSeries". NoZero skips rows whose value is zero,
  // empty or not a number; otherwise such a value ends it with false (no
  // chart). Caption: "График " and the column's caption.
  bool ChartTable(int GridCol, bool NoZero, TStringList &Chart, QString &Caption, TStringList &Options) const;

private:
  std::unique_ptr<TMemTable> FSem;
  int FShown = 0;
  std::vector<bool> FColRev;
};
