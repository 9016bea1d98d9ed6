/*
 * Records edits as text commands tied to object handles, replays them to undo or redo, and keeps a
 * journal file of commands. The undo and redo lists are stacks: Step pops from one, and what
 * Perform records through AddUndo meanwhile lands on the other, steered by FInUndo and FInRedo.
 * Entries with handle 0 are the START and STOP brackets that make several commands one step. The
 * journal is separate: SetCmndFile opens it, AddCmndObj registers layers and writes their header
 * lines, and AddCmnd then writes commands of registered objects.
 */
#include "core/UndoHistory.h"

#include "core/Errors.h"
#include "core/Numbers.h"
#include "core/Object.h"
#include "core/StringList.h"
#include "core/TextCodec.h"
#include "core/LineBreakEscapes.h"

#include <QFile>

#include <algorithm>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

THistory TheHistory;

const QString kStart = QStringLiteral("START");
// The blank pads STOP to the five characters of START, so Comment can cut off either with mid(5).
const QString kStop = QStringLiteral("STOP ");

// Clears a flag when leaving a scope, also through a failure.
class TFlagGuard {
public:
  explicit TFlagGuard(bool &Flag) : FFlag(Flag) { FFlag = true; }
  ~TFlagGuard() { FFlag = false; }

private:
  bool &FFlag;
};

} // namespace

THistory *const History = &TheHistory;

THistory::THistory() = default;
THistory::~THistory() = default;

// Entries made while undoing go to the redo list, all others to the undo list. A null Obj gives
// handle 0, the mark of a bracket.
void THistory::AddUndo(TObject *Obj, const QString &Command) {
  if (!FEnabled)
    return;
  TEntry entry{Command, Obj ? Obj->Handle() : 0};
  if (FInUndo) {
    FRedoList.push_back(std::move(entry));
    return;
  }
  if (!FInRedo)
    FRedoList.clear(); // a new edit ends the redo chain
  FUndoList.push_back(std::move(entry));
}

// Records Command as a run of one, which GrowUndoRun can lengthen through the answered index. -1
// means there is nothing to grow: recording is off, Obj is null, or the entry went to the redo
// list.
qsizetype THistory::AddUndoRun(TObject *Obj, const QString &Command) {
  if (!FEnabled || !Obj)
    return -1;
  AddUndo(Obj, Command);
  std::vector<TEntry> &list = FInUndo ? FRedoList : FUndoList;
  list.back().Run = 1;
  return FInUndo ? -1 : qsizetype(list.size()) - 1;
}

bool THistory::GrowUndoRun(qsizetype Place, const TObject *Obj) {
  if (!FEnabled || FInUndo || FInRedo || !Obj || Place < 0 || Place >= qsizetype(FUndoList.size()))
    return false;
  TEntry &entry = FUndoList[size_t(Place)];
  // The index may by now belong to another entry, so it must still name a run of the same object.
  if (entry.Run <= 0 || entry.Handle != Obj->Handle())
    return false;
  ++entry.Run;
  return true;
}

QString THistory::TEntry::Command() const {
  // The run length is joined on only when the command is read, so growing a run changes just a
  // counter.
  return Run > 0 ? Text + QLatin1Char('\t') + IntToHex16(Run) : Text;
}

void THistory::StartTransaction(const QString &Comment) {
  // While undoing, a Perform that opens its own transaction must leave
  // brackets in the order the redo list uses.
  AddUndo(nullptr, (FInUndo ? kStop : kStart) + Comment);
}

void THistory::StopTransaction(const QString &Comment) { AddUndo(nullptr, (FInUndo ? kStart : kStop) + Comment); }

// Looks only at the top entry: anything recorded since the opening lies above it and makes the
// answer false.
bool THistory::DropEmptyTransaction(const QString &Comment) {
  std::vector<TEntry> &list = FInUndo ? FRedoList : FUndoList;
  const QString opening = (FInUndo ? kStop : kStart) + Comment;
  if (list.empty() || list.back().Handle != 0 || list.back().Text != opening)
    return false;
  list.pop_back();
  return true;
}

// Deeper is the bracket met first when reading From backwards: STOP for undo, START for redo. With
// START, A, B, STOP an undo pops STOP (depth 1), B, A and START (depth 0), then ends; the redo
// list gets STOP first and START last, ready to be read back the same way. A command outside
// brackets runs alone, as depth stays 0.
void THistory::Step(std::vector<TEntry> &From, bool &Flag, const QString &Deeper, const QString &Shallower) {
  if (!FEnabled)
    return;
  TFlagGuard guard(Flag);
  int depth = 0;
  do {
    if (From.empty())
      break;
    // Taken off the list before Perform runs, since Perform may itself record entries.
    const TEntry entry = std::move(From.back());
    From.pop_back();
    if (entry.Handle == 0) {
      if (entry.Text.startsWith(Deeper))
        ++depth;
      else if (entry.Text.startsWith(Shallower))
        --depth;
      // The bracket goes to the other list unchanged, so the group stays one step there. The
      // continue still tests depth, which lets the last bracket end the loop.
      AddUndo(nullptr, entry.Text);
      continue;
    }
    TObject *obj = ObjectByHandle(entry.Handle);
    if (!obj)
      throw ERvError(QStringLiteral("Откат невозможен: объект изменения уже удален"));
    auto *performer = dynamic_cast<IPerform *>(obj);
    if (!performer)
      throw ERvError(QStringLiteral("Откат не реализован в классе ") + obj->ClassName());
    const QString command = entry.Command();
    // What follows a zero character is the comment that UndoComment and RedoComment answer; the
    // performer gets only the part before it.
    const qsizetype zero = command.indexOf(QChar(0));
    performer->Perform(zero < 0 ? command : command.left(zero), nullptr);
  } while (depth > 0);
}

void THistory::Undo() { Step(FUndoList, FInUndo, kStop, kStart); }

void THistory::Redo() { Step(FRedoList, FInRedo, kStart, kStop); }

void THistory::Rollback() {
  // Undo puts the undone step on the redo list; clearing that list makes the rollback final.
  Undo();
  RedoClear();
}

void THistory::Clear() {
  FUndoList.clear();
  FRedoList.clear();
  FInUndo = false;
  FInRedo = false;
}

void THistory::RedoClear() { FRedoList.clear(); }

// Only the outermost scope raises the serial, so nested scopes share one number.
void THistory::OpenFreshScope() {
  if (FFreshDepth++ == 0)
    ++FFreshSerial;
}

void THistory::CloseFreshScope() {
  // A close without an open is ignored, so the depth never falls below 0.
  if (FFreshDepth > 0)
    --FFreshDepth;
}

// Describes the top entry: "STOP Move" gives "Move", and a command gives what follows its zero
// character.
QString THistory::Comment(const std::vector<TEntry> &List) {
  if (List.empty())
    return QStringLiteral("нет действий");
  const TEntry &last = List.back();
  if (last.Handle == 0)
    return last.Text.mid(5);
  const qsizetype zero = last.Text.indexOf(QChar(0));
  if (zero >= 0)
    return last.Text.mid(zero + 1);
  return QStringLiteral("без комментария");
}

QString THistory::UndoComment() const { return Comment(FUndoList); }

QString THistory::RedoComment() const { return Comment(FRedoList); }

// Writes commands and brackets oldest first, without their handles.
void THistory::ListToFile(const std::vector<TEntry> &List, const QString &FName) {
  TStringList lines;
  for (const TEntry &e : List)
    lines.Add(EscapeLineBreaks(e.Command()));
  lines.SaveToFile(FName);
}

void THistory::UndoToFile(const QString &FName) const { ListToFile(FUndoList, FName); }

void THistory::RedoToFile(const QString &FName) const { ListToFile(FRedoList, FName); }

// ---- command journal ----

void THistory::WriteJournalLine(const QString &Line) {
  if (!FCmndFile)
    return;
  const QByteArray bytes = StringToAnsi(Line) + "\r\n";
  // Flushing after each line hands it to the system at once instead of leaving it in the file's
  // buffer.
  if (FCmndFile->write(bytes) != bytes.size() || !FCmndFile->flush())
    throw ERvError(QStringLiteral("Ошибка записи журнала команд %1: %2").arg(FCmndFileName, FCmndFile->errorString()));
}

bool THistory::IsRegistered(quint64 Handle) const {
  return std::find(FCmndObj.begin(), FCmndObj.end(), Handle) != FCmndObj.end();
}

void THistory::AddCmnd(TObject *Obj, const QString &Command) {
  // Recording needs a positive FCanRecCmnd, an open journal and a registered object; other calls
  // are passed over silently.
  if (FCanRecCmnd <= 0 || !FCmndFile || !Obj || !IsRegistered(Obj->Handle()))
    return;
  WriteJournalLine(IntToHex16(static_cast<qint64>(Obj->Handle())) + QLatin1Char('\t') + EscapeLineBreaks(Command));
}

// Closes and deletes the journal in use, then starts a new one, emptying a file that already has
// that name. An empty name just ends the journal. If the old file cannot be deleted, its state is
// still cleared, but the answer is false and no new journal is opened.
bool THistory::SetCmndFile(const QString &FileName) {
  bool ok = true;
  if (FCmndFile || !FCmndFileName.isEmpty()) {
    // Closed before the removal, since Windows generally refuses to delete an open file.
    FCmndFile.reset();
    if (QFile::exists(FCmndFileName) && !QFile::remove(FCmndFileName))
      ok = false;
    FCmndFileName.clear();
    ClearCmndObj();
  }
  if (!ok || FileName.isEmpty())
    return ok;
  auto file = std::make_unique<QFile>(FileName);
#ifdef Q_OS_UNIX
  // The journal may lie in a folder others can write to: never write through
  // a link planted under its name, and keep it the user's own.
  const int fd = ::open(QFile::encodeName(FileName).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC,
                        0600);
  if (fd < 0)
    return false;
  // Once this succeeds the QFile closes fd itself; until then fd is closed by hand.
  if (!file->open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    return false;
  }
#else
  if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate))
    return false;
#endif
  FCmndFile = std::move(file);
  FCmndFileName = FileName;
  return true;
}

void THistory::AddCmndObj(TObject *Obj) {
  auto *layer = dynamic_cast<IJournalLayer *>(Obj);
  if (!layer || !FCmndFile)
    return;
  TObject *sem = layer->JournalSem();
  // Both handles are registered, so AddCmnd accepts commands of the layer and of the object
  // JournalSem answers.
  FCmndObj.push_back(Obj->Handle());
  if (sem)
    FCmndObj.push_back(sem->Handle());
  const QString line = IntToHex16(static_cast<qint64>(Obj->Handle())) + QLatin1Char('\t') +
                       IntToHex16(sem ? static_cast<qint64>(sem->Handle()) : 0) + QLatin1Char('\t') +
                       layer->JournalName();
  // Kept so that ClearCmndList can write the header again.
  FHeader.append(line);
  WriteJournalLine(line);
}

void THistory::AddCmndHeaderLine(const QString &Line) {
  if (!FCmndFile)
    return;
  FHeader.append(Line);
  WriteJournalLine(Line);
}

void THistory::EndOfHeader() {
  // The blank line is stored too, so a rewritten journal has it in the same place.
  FHeader.append(QString());
  WriteJournalLine(QString());
}

void THistory::ClearCmndObj() {
  FCmndObj.clear();
  FHeader.clear();
}

// Empties the file and writes the stored header back. Registrations stay, so recording goes on
// without calling AddCmndObj again.
void THistory::ClearCmndList() {
  if (!FCmndFile)
    return;
  if (!FCmndFile->resize(0) || !FCmndFile->seek(0))
    throw ERvError(QStringLiteral("Ошибка записи журнала команд %1: %2").arg(FCmndFileName, FCmndFile->errorString()));
  for (const QString &line : FHeader)
    WriteJournalLine(line);
}
