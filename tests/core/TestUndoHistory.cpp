/*
 * Exercises the undo and redo lists and the command journal through the shared History object.
 * Small test objects change a number and record the opposite command; undoing sends that command
 * to their Perform, which records its own inverse in turn, and so the redo list is filled. Most
 * tests compare both the number and the text of the lists, where START and STOP lines bracket a
 * transaction. The journal tests read the file back byte by byte, since handles and line endings
 * are part of its format.
 */
#include "HistoryFixture.h"
#include "TestData.h"

#include "core/Errors.h"
#include "core/Numbers.h"
#include "core/Object.h"
#include "core/StringList.h"
#include "core/IdSet.h"
#include "core/UndoHistory.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Keeps a number; "add" TAB n and "sub" TAB n change it and push the exact inverse.
class TCounter : public TObject, public IPerform {
public:
  // Carries out "add" or "sub" and records the opposite. While History is undoing, that record
  // goes to the redo list, and while it is redoing, to the undo list, so the same code serves both
  // directions.
  QString Perform(const QString &Command, TIntList *) override {
    Seen.append(Command);
    const int n = History->StrCell(Command, 1).toInt();
    const bool add = History->StrCell(Command, 0) == QLatin1String("add");
    Value += add ? n : -n;
    History->AddUndo(this, (add ? QStringLiteral("sub\t") : QStringLiteral("add\t")) + QString::number(n));
    return QString();
  }
  // Changes the value as an edit does and records the inverse.
  void Edit(int n, const QString &comment = QString()) {
    Value += n;
    QString cmd = QStringLiteral("sub\t") + QString::number(n);
    // A zero character separates the command from its comment. The test is for null, not empty, so
    // only a call without a comment leaves the separator out.
    if (!comment.isNull())
      cmd += QChar(0) + comment;
    History->AddUndo(this, cmd);
  }
  int Value = 0;
  QStringList Seen;
};

// Has no IPerform, so its entries can be recorded but not carried out.
class TNoPerform : public TObject {};

// Carries out each command inside a transaction of its own, as compound
// edits of tables and layers do.
class TCompound : public TCounter {
public:
  QString Perform(const QString &Command, TIntList *List) override {
    // These brackets are opened while an undo or redo is already running, so History has to nest
    // them in the list it is filling.
    History->StartTransaction(QStringLiteral("внутр"));
    TCounter::Perform(Command, List);
    History->StopTransaction(QStringLiteral("внутр"));
    return QString();
  }
};

// Offers what the journal reads of a vector layer.
class TStandInLayer : public TObject, public IJournalLayer {
public:
  explicit TStandInLayer(const QString &name) : FName(name) {}
  TObject *JournalSem() override { return &Sem; }
  QString JournalName() const override { return FName; }
  // A second object with a handle of its own; registering the layer lets commands for either one
  // into the journal.
  TTag Sem;

private:
  QString FName;
};


// Writes the chosen list to a file named after the running test and reads it back, so tests do not
// overwrite each other's lists. The oldest entry comes first.
QString ListText(bool undo) {
  const QString path = TestOutDir() + QStringLiteral("/history-list-") +
                       QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name());
  undo ? History->UndoToFile(path) : History->RedoToFile(path);
  TStringList l;
  l.LoadFromFile(path);
  return l.Text();
}

QString Hex(const TObject &o) { return IntToHex16(static_cast<qint64>(o.Handle())); }

using HistoryTest = THistoryFixture;

} // namespace

TEST(TabStr, CellsOfATabbedLine) {
  // Cells are counted as tabs plus one: an empty line has one cell, and an ending tab opens a
  // further empty one.
  EXPECT_EQ(VWTabStr::StrCellCnt(QString()), 1);
  EXPECT_EQ(VWTabStr::StrCellCnt(QStringLiteral("a\tb\t")), 3);
  const QString line = QStringLiteral("a\tb");
  EXPECT_EQ(VWTabStr::StrCell(line, 0), QStringLiteral("a"));
  // A negative number gives the first cell, while one past the end raises.
  EXPECT_EQ(VWTabStr::StrCell(line, -3), QStringLiteral("a"));
  EXPECT_EQ(VWTabStr::StrCell(line, 1), QStringLiteral("b"));
  EXPECT_EQ(VWTabStr::StrCell(QStringLiteral("a\t\tc"), 1), QString());
  try {
    VWTabStr::StrCell(line, 2);
    ADD_FAILURE();
  } catch (const ERvError &e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Ячейка за границами табулированной строки"));
  }
  // Character 0x1A stands for a line break inside a cell and is turned back into one here; the
  // journal writes breaks that way to keep each command on one line.
  EXPECT_EQ(VWTabStr::TextCell(QStringLiteral("x\ta") + QChar(0x1A) + QStringLiteral("b"), 1), QStringLiteral("a\nb"));
}

TEST_F(HistoryTest, TransactionIsUndoneAndRedoneAsOneStep) {
  TCounter c;
  c.Edit(1); // outside any transaction
  History->StartTransaction(QStringLiteral("Три правки"));
  c.Edit(10);
  c.Edit(20);
  c.Edit(30);
  History->StopTransaction(QStringLiteral("Три правки"));
  // Kept to show later that undo followed by redo rebuilds the undo list exactly, brackets and
  // comment included.
  const QString before = ListText(true);
  EXPECT_EQ(c.Value, 61);
  EXPECT_EQ(History->UndoComment(), QStringLiteral("Три правки"));

  History->Undo();
  EXPECT_EQ(c.Value, 1);
  // Inverses run newest first: 61 - 30 - 20 - 10 leaves the 1 from the edit outside the
  // transaction.
  EXPECT_EQ(c.Seen, QStringList({QStringLiteral("sub\t30"), QStringLiteral("sub\t20"), QStringLiteral("sub\t10")}));
  // The redo list is filled in the order of undoing, so STOP comes first and START last. Redo
  // reads it from the end and so meets START, 10, 20, 30, STOP.
  EXPECT_EQ(ListText(false), QStringLiteral("STOP Три правки\r\nadd\t30\r\nadd\t20\r\nadd\t10\r\nSTARTТри правки\r\n"));
  EXPECT_EQ(History->RedoComment(), QStringLiteral("Три правки"));
  EXPECT_EQ(History->UndoComment(), QStringLiteral("без комментария"));

  History->Redo();
  EXPECT_EQ(c.Value, 61);
  EXPECT_FALSE(History->CanRedo());
  EXPECT_EQ(ListText(true), before);

  History->Undo();
  History->Undo(); // the single entry alone
  EXPECT_EQ(c.Value, 0);
  EXPECT_FALSE(History->CanUndo());
  EXPECT_EQ(History->UndoComment(), QStringLiteral("нет действий"));
  History->Undo(); // nothing left: nothing happens
  EXPECT_EQ(c.Value, 0);
}

TEST_F(HistoryTest, TransactionsOpenedWhileUndoingNestInTheRedoList) {
  TCounter c;
  TCompound inner;
  History->StartTransaction(QStringLiteral("внеш"));
  c.Edit(1);
  History->StartTransaction(QStringLiteral("вложен"));
  inner.Edit(5);
  History->StopTransaction(QStringLiteral("вложен"));
  History->StopTransaction(QStringLiteral("внеш"));

  // One step takes back both levels, 6 to 0, and the undo of 5 opens another transaction inside.
  // Redo must count the brackets: stopping at the first STOP it meets would leave entries behind
  // and CanRedo true.
  History->Undo();
  EXPECT_EQ(c.Value + inner.Value, 0);
  EXPECT_FALSE(History->CanUndo());
  // The brackets of the Perform come out in redo order (STOP first).
  EXPECT_EQ(ListText(false), QStringLiteral("STOP внеш\r\nSTOP вложен\r\nSTOP внутр\r\nadd\t5\r\nSTARTвнутр\r\n"
                                            "STARTвложен\r\nadd\t1\r\nSTARTвнеш\r\n"));
  History->Redo(); // the whole outer transaction, inner ones included
  EXPECT_EQ(c.Value + inner.Value, 6);
  EXPECT_FALSE(History->CanRedo());
  History->Undo();
  EXPECT_EQ(c.Value + inner.Value, 0);
  EXPECT_FALSE(History->CanUndo());
}

TEST_F(HistoryTest, NewEditEndsTheRedoChainButRedoDoesNot) {
  TCounter c;
  c.Edit(1);
  c.Edit(2);
  History->Undo();
  History->Undo();
  // Only the edit of 1 is redone, so the edit of 2 is still waiting. A new edit then drops it, as
  // it no longer fits the state.
  History->Redo(); // its inverse lands on the undo list without clearing redo
  EXPECT_TRUE(History->CanRedo());
  c.Edit(5);
  EXPECT_FALSE(History->CanRedo());

  c.Edit(7);
  // The value goes from 13 back to 6, but unlike Undo this leaves nothing to redo.
  History->Rollback();
  EXPECT_EQ(c.Value, 6);
  EXPECT_FALSE(History->CanRedo());
}

TEST_F(HistoryTest, CommentIsShownButNotPassedToPerform) {
  TCounter c;
  c.Edit(4, QStringLiteral("Сдвиг узла"));
  EXPECT_EQ(History->UndoComment(), QStringLiteral("Сдвиг узла"));
  History->Undo();
  // The zero character and the comment are cut off before the command reaches Perform.
  EXPECT_EQ(c.Seen, QStringList{QStringLiteral("sub\t4")});
}

TEST_F(HistoryTest, DisabledHistoryRecordsNothing) {
  TCounter c;
  c.Edit(1);
  History->SetEnabled(false);
  c.Edit(2);
  History->StartTransaction(QStringLiteral("x"));
  History->Undo();
  // Both edits took effect, 1 + 2 = 3, and Undo did nothing. The list below holds just the entry
  // made before switching off, with no START for "x".
  EXPECT_EQ(c.Value, 3);
  History->SetEnabled(true);
  EXPECT_EQ(ListText(true), QStringLiteral("sub\t1\r\n"));
}

TEST_F(HistoryTest, EntryWithoutPerformOrWithoutItsObjectFailsAndIsGone) {
  TCounter c;
  TNoPerform plain;
  c.Edit(1);
  History->AddUndo(&plain, QStringLiteral("whatever"));
  try {
    History->Undo();
    ADD_FAILURE();
  } catch (const ERvError &e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Откат не реализован в классе ") + plain.ClassName());
    EXPECT_TRUE(e.Message().endsWith(QStringLiteral("TNoPerform")));
  }
  // The failing entry has left the list although it was not carried out; otherwise each further
  // Undo would stop at it again.
  EXPECT_EQ(ListText(true), QStringLiteral("sub\t1\r\n"));

  auto gone = std::make_unique<TCounter>();
  gone->Edit(3);
  // The entry outlives its object. Undoing it raises, and it too is dropped, so the next Undo
  // reaches the edit of 1.
  gone.reset();
  EXPECT_THROW(History->Undo(), ERvError);
  History->Undo(); // the rest is still undoable
  EXPECT_EQ(c.Value, 0);
}

TEST_F(HistoryTest, FailureInsideATransactionKeepsWhatWasDone) {
  TCounter c;
  TNoPerform plain;
  History->StartTransaction(QStringLiteral("t"));
  c.Edit(1);
  History->AddUndo(&plain, QStringLiteral("x"));
  c.Edit(2);
  History->StopTransaction(QStringLiteral("t"));
  // Undo runs from the end: 2 is taken back, then the entry of plain raises. The edit of 1 stays
  // on the undo list with its START, and the redo list holds STOP and the 2, so each list has one
  // half of the transaction.
  EXPECT_THROW(History->Undo(), ERvError);
  EXPECT_EQ(c.Value, 1); // the entry after the failing one was undone
  EXPECT_EQ(ListText(true), QStringLiteral("STARTt\r\nsub\t1\r\n"));
  EXPECT_EQ(ListText(false), QStringLiteral("STOP t\r\nadd\t2\r\n"));
  c.Edit(5); // the history is usable again: not stuck in undo
  EXPECT_FALSE(History->CanRedo());
}

TEST_F(HistoryTest, JournalHeaderLinesAndTruncation) {
  const QString path = TestOutDir() + QStringLiteral("/journal.log");
  TStandInLayer layer(QStringLiteral("Model\bУзел"));
  TStandInLayer other(QStringLiteral("Model\bPipe"));
  TCounter stranger;
  ASSERT_TRUE(History->SetCmndFile(path));
  History->AddCmndObj(&layer);
  History->AddCmndObj(&stranger); // not a layer: ignored
  History->EndOfHeader();
  // One line for each registered layer: its handle, the handle of its Sem object and its name,
  // then an empty line that ends the header. The name is written in Windows-1251, hence the byte
  // escapes.
  const QByteArray header = (Hex(layer) + QLatin1Char('\t') + Hex(layer.Sem) + QLatin1Char('\t')).toLatin1() +
                            "Model\b\xD3\xE7\xE5\xEB\r\n\r\n";
  EXPECT_EQ(FileBytes(path), header);

  // The break inside the command becomes 0x1A and the one at its end is dropped. In the expected
  // text the literal is split before b, because b is a hex digit and would be read as part of the
  // escape.
  History->AddCmnd(&layer.Sem, QStringLiteral("Put\ta\r\nb\r\n"));
  // Flushed at once: another reader sees the line while the journal is open.
  EXPECT_EQ(FileBytes(path), header + (Hex(layer.Sem) + QStringLiteral("\tPut\ta\x1A" "b")).toLatin1() + "\r\n");

  const QByteArray withLine = FileBytes(path);
  History->AddCmnd(&other, QStringLiteral("x"));    // not registered
  History->AddCmnd(&stranger, QStringLiteral("x")); // not registered
  History->StopCmndRec();
  History->AddCmnd(&layer, QStringLiteral("x"));
  History->StartCmndRec();
  History->SetEnabled(false); // undo off: the journal still grows
  History->AddCmnd(&layer, QStringLiteral("NewGeom"));
  History->SetEnabled(true);
  EXPECT_EQ(FileBytes(path), withLine + (Hex(layer) + QStringLiteral("\tNewGeom\r\n")).toLatin1());

  // Cuts the file back to its header but keeps the registrations, so the next command for the
  // layer is written right after it.
  History->ClearCmndList();
  EXPECT_EQ(FileBytes(path), header);
  History->AddCmnd(&layer, QStringLiteral("after"));
  EXPECT_EQ(FileBytes(path), header + (Hex(layer) + QStringLiteral("\tafter\r\n")).toLatin1());

  // An empty name ends journalling: the call succeeds and the file is deleted.
  ASSERT_TRUE(History->SetCmndFile(QString()));
  EXPECT_FALSE(QFileInfo::exists(path));
  History->AddCmnd(&layer, QStringLiteral("nowhere")); // no journal: nothing, no failure
  EXPECT_FALSE(QFileInfo::exists(path));
}

TEST_F(HistoryTest, NewJournalForgetsRegistrationsAndBadNameLeavesNone) {
  const QString first = TestOutDir() + QStringLiteral("/journal-a.log");
  const QString second = TestOutDir() + QStringLiteral("/journal-b.log");
  TStandInLayer layer(QStringLiteral("L"));
  ASSERT_TRUE(History->SetCmndFile(first));
  History->AddCmndObj(&layer);
  ASSERT_TRUE(History->SetCmndFile(second));
  EXPECT_FALSE(QFileInfo::exists(first));
  History->AddCmnd(&layer, QStringLiteral("x")); // registration went with the old journal
  // The layer was registered with the first journal only, so its command is ignored and the second
  // file stays empty.
  EXPECT_EQ(FileBytes(second), QByteArray());

  // The old journal is given up before the new one is opened, so after a failure there is no
  // journal, no file name, and the second file is gone as well.
  EXPECT_FALSE(History->SetCmndFile(TestOutDir() + QStringLiteral("/no/such/folder/j.log")));
  EXPECT_TRUE(History->CmndFileName().isEmpty());
  EXPECT_FALSE(QFileInfo::exists(second));
}
