#pragma once
// The property tree's commands on the shown object and its structure table:
// renaming a field, moving a structure line up, remembering and applying the
// template (the structure's Saved column), deleting the shown object and the
// double-click on a line. Questions and messages go through Prompt().
//
// Rows are structure row positions (the tree positions' data words); the
// commands work on what the core shows since its last InitStruct.

#include <QtGlobal>

#include <functional>

class TAlphaRender;
class TMemTable;
class TPropTreeCore;

class TPropTreeCommands {
public:
  explicit TPropTreeCommands(TPropTreeCore &Core) : C(Core) {}

  // The reference-book dialog: true with ID set to the chosen entry.
  using TSelectFromGuide = std::function<bool(TAlphaRender *Render, TMemTable *Table, qint64 &ID)>;

  // Asks for a new caption of the line's column (a new column name without
  // a structure table); true when renamed. "Столбец не найден: *" + name +
  // "*" for a Field that names no column.
  bool Rename(int Row);
  // Exchanges structure rows Row - 1 and Row, ids included; true when they
  // moved (the tree is then to be laid out again). The first two rows stay,
  // and so does a row whose parent stands right above it.
  bool MoveUp(int Row);
  // Saved := the shown object's value of each row's field; TIME, DATE and
  // "D" values in the form that applying reads back to the same value.
  void SaveTemplate();
  // Writes every row's Saved value into its field, one undo step each.
  void UseTemplate();
  // Asks, then erases the shown object; true when it went (the layer is
  // then forgotten), a refusal is shown as the map view gives it.
  bool DeleteShown();
  // The double-click on a line: the time chart of a number field, the
  // reference book of a reference-table key, or the map centred on the
  // object a reference or a model key names.
  void DblClick(int Row, const TSelectFromGuide &Guide);

private:
  TPropTreeCore &C;
};
