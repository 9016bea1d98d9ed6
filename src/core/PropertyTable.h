#pragma once
// TPropTable: the parameter table behind the property dialog. Callers
// describe their parameters as table text (a header line naming the columns,
// then one TAB-separated line per parameter): Name and Caption are required;
// Type, List, Level and Value are optional, other columns are carried along.
// Every value is kept and answered as text; nothing is checked.
//
// Type codes: F, N and C are typed in a text field; L (choices from the
// caller's list source when given, else from the List cell) and LCB (always
// the List cell) choose among "key=caption" lines and store the key; RGB is
// a colour "$BBGGRR"; G a colour scale's hexadecimal text; anything else
// makes a read-only row. Inside a List cell the choices are separated by
// U+001A.
//
// Rows are addressed by their table position (0 first). User-interface thread only.

#include "core/StringList.h"

#include <QString>

#include <functional>
#include <memory>

class TMemTable;
class TSubTree;

class TPropTable {
public:
  // The caller's list source: the choices of the row at a table position, one per line.
  using TListSource = std::function<QString(int Row)>;

  TPropTable();
  ~TPropTable();
  TPropTable(const TPropTable &) = delete;
  TPropTable &operator=(const TPropTable &) = delete;

  // Replaces the table with Struct and places its rows into Root (emptied
  // first) by their levels; each position's data word is the row's table
  // position. Raises "Не найдены обязательные столбцы" without Name or Caption.
  void Init(const TStringList &Struct, TSubTree &Root);

  int RowCount() const;
  // Name of the row at a table position; "" outside the table.
  QString KeyName(int Row) const;
  QString Caption(int Row) const;
  QString Type(int Row) const; // upper case
  QString ListCell(int Row) const;
  QString Value(int Row) const;
  void SetValueAt(int Row, const QString &Val);
  // Table position of the first row of that name (letter case ignored), -1 if none.
  int RowOf(const QString &Name) const;

  QString GetValue(const QString &Name) const;
  void SetValue(const QString &Name, const QString &Val);
  // SetValue for every name=value line.
  void SetValues(const TStringList &List);
  // List emptied, then one name=value line per row in table order.
  void GetValues(TStringList &List) const;
  // Those lines, each followed by CR LF.
  QString GetResult() const;

  bool IsListRow(int Row) const;
  // The choices the row shows ("key=caption" lines): L from Source when given,
  // otherwise (and LCB always) from the List cell.
  TStringList ShownChoices(int Row, const TListSource &Source) const;
  // The choices a chosen item is stored from: the List cell, or Source when
  // that cell is empty.
  TStringList StoreChoices(int Row, const TListSource &Source) const;
  // The text of a cell: column 0 the caption ("> " before it on the active
  // row); column 1 empty for RGB rows, the caption of the stored key for list
  // rows ("" when the key is no choice), else the value.
  QString CellText(int Row, int Col, bool Active, const TListSource &Source) const;

  TMemTable &Table() { return *MemTable; }

private:
  qint64 IdOf(int Row) const;
  QString Cell(int Col, int Row) const;

  std::unique_ptr<TMemTable> MemTable;
  int ColName = 0;
  int ColCapt = 0;
  int ColLevel = 0;
  int ColType = 0;
  int ColList = 0;
  int ColValue = 0;
};

// The "key=caption" lines of a choice text, whose lines may be separated by
// CR, LF or U+001A.
TStringList ChoiceLines(const QString &Text);
