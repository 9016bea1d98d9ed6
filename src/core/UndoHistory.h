#pragma once
// THistory: the program's single undo/redo history and its command journal.
//
// Editing code pushes undo entries (a command text and the object that carries
// it out) inside transactions named after the user's action; Undo and Redo take
// a whole transaction. Carrying out an entry calls the object's Perform, which
// pushes the inverse entry; while undoing it lands on the redo list and vice
// versa. The history keeps objects by handle, so an entry whose object is gone
// fails with a message instead of touching freed memory.
//
// The command journal: while a journal file is set, AddCmnd appends the forward
// commands of registered layers and tables line by line (Windows-1251, CR LF,
// flushed at once), after a header naming the registered layers.

#include "core/TabCells.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class QFile;
class TIntList;
class TObject;

// An object whose changes the history can carry out: Perform runs one command
// of the object's own vocabulary and pushes the inverse with History->AddUndo.
// The history passes no translation list; journal replay passes one that maps
// recorded object handles to the live objects of the reloaded project.
class IPerform {
public:
  virtual ~IPerform() = default;
  virtual QString Perform(const QString &Command, TIntList *AddrTranslation = nullptr) = 0;
};

// What the journal needs of an object it registers: the table that records
// beside it (null: none) and the name by which the replay finds it again.
// The vector layer class implements it, and the map model for its own edits.
class IJournalLayer {
public:
  virtual ~IJournalLayer() = default;
  virtual TObject *JournalSem() = 0;
  virtual QString JournalName() const = 0;
};

class THistory : public VWTabStr {
public:
  THistory();
  ~THistory();
  THistory(const THistory &) = delete;
  THistory &operator=(const THistory &) = delete;

  // Command optionally followed by U+0000 and a comment (shown only). Obj is
  // not owned; it is remembered by its handle.
  void AddUndo(TObject *Obj, const QString &Command);
  // A run entry: Command followed, when carried out, by TAB and a count in
  // 16 hexadecimal digits, 1 at first, which GrowUndoRun raises by one. One
  // entry then stands for a run of like changes (objects made one after
  // another). Answers the entry's place, -1 when nothing was recorded.
  qsizetype AddUndoRun(TObject *Obj, const QString &Command);
  // Raises the count of the run entry at Place when it is still Obj's run
  // and the history is recording new edits; answers whether it did.
  bool GrowUndoRun(qsizetype Place, const TObject *Obj);
  void StartTransaction(const QString &Comment);
  void StopTransaction(const QString &Comment);
  // Takes back the opening bracket of Comment when nothing was recorded
  // after it, so that an action that changed nothing leaves no undo step;
  // false (nothing done) when something was recorded.
  bool DropEmptyTransaction(const QString &Comment);
  // Carry out the last entry, or the whole transaction it closes. A failure
  // leaves the entries done so far done and reaches the caller.
  void Undo();
  void Redo();
  void Rollback(); // Undo, then RedoClear
  void Clear();
  void RedoClear();
  bool CanUndo() const { return !FUndoList.empty(); }
  // Undo or Redo is carrying out entries: a change made now in reply to
  // another (a handler of a layer's change) would be recorded twice.
  bool Performing() const { return FInUndo || FInRedo; }
  bool CanRedo() const { return !FRedoList.empty(); }
  QString UndoComment() const;
  QString RedoComment() const;
  // Entry texts, first first, line breaks escaped, Windows-1251.
  void UndoToFile(const QString &FName) const;
  void RedoToFile(const QString &FName) const;

  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool Value) { FEnabled = Value; }

  // ---- rows made in one bulk step ----
  // While a scope is open (TFreshRowsScope), a table or layer that records the
  // undo entry creating a row notes the row as fresh (TTag::NoteFresh). The
  // entry that takes such a row away again takes its cells and ties along and
  // hands them to redo, so writes to a fresh row need no undo entries of their
  // own. The journal is not affected. The answer is the open scope's serial
  // (never reused), or 0 when no scope is open or the history is carrying out
  // entries or is switched off.
  quint64 FreshScope() const { return FFreshDepth > 0 && FEnabled && !FInUndo && !FInRedo ? FFreshSerial : 0; }
  void OpenFreshScope();
  void CloseFreshScope();

  // ---- command journal ----
  // Appends "handle TAB command" when recording is on, Obj is registered and a
  // journal is set; written whether or not undo is enabled. Raises ERvError
  // when the write fails.
  void AddCmnd(TObject *Obj, const QString &Command);
  // A journal is set and recording is on: callers may skip building a
  // command line nobody writes.
  bool Recording() const { return FCanRecCmnd > 0 && FCmndFile != nullptr; }
  void StopCmndRec() { --FCanRecCmnd; }
  void StartCmndRec() { ++FCanRecCmnd; }
  // Closes and deletes the current journal, then creates FileName empty ("" =
  // no journal), readable by its owner only and never through a symbolic
  // link. Answers false (and leaves no journal set) when that fails.
  bool SetCmndFile(const QString &FileName);
  QString CmndFileName() const { return FCmndFileName; }
  // Registers an IJournalLayer (a vector layer, the map model) and its table
  // and writes the header line "object TAB table TAB name" (table 0 when it
  // has none); anything else is ignored.
  void AddCmndObj(TObject *Obj);
  // A header line of the caller's own (the journal's identity), kept with the
  // header when the journal is truncated; ignored without a journal.
  void AddCmndHeaderLine(const QString &Line);
  void EndOfHeader();
  void ClearCmndObj();
  // Truncates the journal to its header lines.
  void ClearCmndList();

private:
  struct TEntry {
    QString Text;
    quint64 Handle = 0; // 0 for a transaction bracket
    qint64 Run = 0;     // the count of a run entry, 0 for any other
    QString Command() const;
  };
  void Step(std::vector<TEntry> &From, bool &Flag, const QString &Deeper, const QString &Shallower);
  static QString Comment(const std::vector<TEntry> &List);
  static void ListToFile(const std::vector<TEntry> &List, const QString &FName);
  void WriteJournalLine(const QString &Line);
  bool IsRegistered(quint64 Handle) const;

  std::vector<TEntry> FUndoList, FRedoList;
  bool FInUndo = false;
  bool FInRedo = false;
  bool FEnabled = true;
  int FFreshDepth = 0;
  quint64 FFreshSerial = 0;
  int FCanRecCmnd = 1;
  QStringList FHeader;
  std::vector<quint64> FCmndObj;
  QString FCmndFileName;
  std::unique_ptr<QFile> FCmndFile;
};

// The program's single history; it exists for the whole run.
extern THistory *const History;

// Keeps a fresh-rows scope of the history open while it lives; an inner
// scope continues the outer one.
class TFreshRowsScope {
public:
  TFreshRowsScope() { History->OpenFreshScope(); }
  ~TFreshRowsScope() { History->CloseFreshScope(); }
  TFreshRowsScope(const TFreshRowsScope &) = delete;
  TFreshRowsScope &operator=(const TFreshRowsScope &) = delete;
};
