#pragma once
// TNamedRecords: the named records of one settings layer of the model, listed
// by their column "NAME", with add, replace, restore, rename and delete. What
// a record holds is the owner's business: the list only asks it, through
// three events, to store the current state into a record, to restore one and
// to forget one.
//
// List row r is the record at table position r + 1: position 0 (the state
// kept with the project) is never listed. The layer is held by its registry
// handle, so a layer freed with its model simply reads as none.
//
// Questions go through Prompt(); failures of the table are raised to the
// caller. User-interface thread only.

#include <QString>
#include <QtGlobal>

#include <functional>

class VGLayer;

class TNamedRecords {
public:
  using TStateEvent = std::function<void(VGLayer *Layer, qint64 ID)>;

  // Store the current state into record ID; restore it; ID is about to go.
  // Each may be unset: a command that needs it then does nothing.
  TStateEvent SaveState, RestState, DelState;

  VGLayer *Layer() const;
  // Binds L (or none); not owned.
  void SetLayer(VGLayer *L);

  // Records listed: the table's rows less position 0, none while fewer than
  // two rows (the list is then hidden).
  int RowCount() const;
  bool Listed() const { return RowCount() > 0; }
  bool CanAdd() const { return Layer() != nullptr; }
  bool CanRemove() const { return Listed(); }
  bool CanReplace() const { return Listed(); }
  // The id of list row Row; -1 when no record stands there.
  qint64 RowID(int Row) const;
  // The NAME of list row Row; empty without a record or a NAME column.
  QString RowName(int Row) const;

  // "Добавление записи": a record under the entered name (empty accepted),
  // then SaveState into it. Answers the new id, -1 when nothing was added.
  qint64 Add();
  // "Удалить текущую запись?": on Yes, DelState, then the row goes, the later
  // ones keeping their order. True when it was deleted.
  bool Remove(int Row);
  // "Заменить текущую запись?": on Yes, SaveState into the record; the name stays.
  bool Replace(int Row);
  // RestState of the record.
  bool Restore(int Row);
  // "Окно ввода": the record's new name, one undo step "Переименование в
  // списке " plus the layer's caption.
  bool Rename(int Row);

private:
  int NameCol() const;
  quint64 FLayer = 0;
};
