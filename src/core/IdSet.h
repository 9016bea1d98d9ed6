#pragma once
// TTag: the set of object ids of one attribute table (and so of one map layer).
// Each id carries an 8-bit mask; bit kMaskSelected marks a selected object and
// the set counts them (SelCount). New ids come from a counter the set owns or
// shares with other sets (all layers of a model share one). With CanUndo set,
// Add and Del record themselves in the undo history and the command journal.
//
// A hashed TIntList underneath: key = id, payload = mask. Walk the rows with
// Count/GetKey/GetTag; remove by id with Del.

#include "core/IdList.h"
#include "core/UndoHistory.h"

class TTag : public TIntList, public IPerform {
public:
  static constexpr quint8 kMaskSelected = 0x20;

  TTag();
  // A copy draws from the same shared counter, or from a counter of its own
  // (starting where the original's stands) when the original had its own.
  TTag(const TTag &Other);
  TTag &operator=(const TTag &Other);

  // A free id from the counter in use (not added); the counter is left one past it.
  qint64 NextID();
  // Draw ids from *Ptr from now on (not owned; must outlive the set).
  void SetNextIDPtr(qint64 *Ptr) { FNextPtr = Ptr ? Ptr : &FNextID; }

  // Adds a row for ID with mask 0 and answers ID; an id already present raises
  // ERvError "Попытка добавления существующего ключа".
  qint64 Add(qint64 ID);
  // The same, answering the row's position.
  int OldAdd(qint64 ID);
  // Removes the row of ID ("Указанный идентификатор не найден" when absent).
  // With FastRemove the last row takes the freed position, so exactly one
  // other row moves; otherwise all later rows move down one. The journal line
  // "Del" TAB id TAB mode says which (RemoveModeCell), so that a replay puts
  // the rows in the order the user had.
  void Del(qint64 ID);

  // Every bit of Mask set in the id's mask (true for Mask 0). The mask
  // operations raise "Выход индекса за границу" for an absent id and record
  // nothing in the history.
  bool IsMask(qint64 ID, quint8 Mask) const;
  quint8 SetMask(qint64 ID, quint8 Mask); // answers the previous mask
  quint8 RemMask(qint64 ID, quint8 Mask); // answers the previous mask
  void SetAll(quint8 Mask);
  void RemAll(quint8 Mask);

  // Carries out "SetMask" TAB id (hex) TAB mask (decimal), pushing its inverse;
  // other commands are ignored. Answers "".
  QString Perform(const QString &Command, TIntList *AddrTranslation = nullptr) override;

  // Rows made in the history's open fresh-rows scope (see THistory): Pos
  // holds a row whose creation entry was recorded in that scope, and no row
  // has left or moved since. NoteFresh is called right after the creation
  // entry of the row at Pos was recorded; positions must run on without a
  // gap, otherwise only the rows from Pos on count. ForgetFresh drops the
  // note (rows moved or went).
  bool IsFresh(int Pos) const;
  void NoteFresh(int Pos);
  void ForgetFresh() { FFreshScope = 0; }

  int SelCount() const { return FSelectedCnt; }
  bool CanUndo() const { return FCanUndo; }
  void SetCanUndo(bool Value) { FCanUndo = Value; }
  bool FastRemove() const { return FFastRemove; }
  void SetFastRemove(bool Value) { FFastRemove = Value; }
  // The mode of the next removal as a journal cell: "01" with FastRemove,
  // "00" without. RemoveModeOf reads it back; another text raises ERvError
  // "Недопустимый режим удаления".
  QString RemoveModeCell() const;
  static bool RemoveModeOf(const QString &Cell);

private:
  int AddRow(qint64 ID);
  int PosOf(qint64 ID) const; // position of an id, or "Выход индекса за границу"
  void ReplaceMask(int Pos, quint8 Mask);

  int FSelectedCnt = 0;
  qint64 FNextID = 0;
  qint64 *FNextPtr = &FNextID;
  bool FFastRemove = true;
  bool FCanUndo = false;
  quint64 FFreshScope = 0;
  int FFreshFrom = 0;
  int FFreshTo = 0;
};

// A set's FastRemove for the time of one replayed removal, the mode before
// back afterwards: the removal runs as it was recorded, and the set keeps the
// mode the program gave it.
class TRemoveModeScope {
public:
  TRemoveModeScope(TTag &Set, bool FastRemove) : FSet(Set), FWas(Set.FastRemove()) { Set.SetFastRemove(FastRemove); }
  ~TRemoveModeScope() { FSet.SetFastRemove(FWas); }
  TRemoveModeScope(const TRemoveModeScope &) = delete;
  TRemoveModeScope &operator=(const TRemoveModeScope &) = delete;

private:
  TTag &FSet;
  bool FWas;
};
