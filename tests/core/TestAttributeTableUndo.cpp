#include "TableTestKit.h"
#include "TestData.h"

#include "core/Numbers.h"
#include "core/StringList.h"
#include "core/TextCodec.h"
#include "core/UndoTransaction.h"

#include <QFile>

namespace {

QString Hex(const TObject &O) { return IntToHex16(qint64(O.Handle())); }

QStringList UndoEntries() {
  const QString path = TestOutDir() + QStringLiteral("/table-undo-list.txt");
  History->UndoToFile(path);
  TStringList l;
  l.LoadFromFile(path);
  QStringList r;
  for (int i = 0; i < l.Count(); ++i)
    r.append(l[i]);
  return r;
}

// A journal set on the layer's table; the lines after the header.
class JournalledTable : public TableTest {
protected:
  void SetUp() override {
    TableTest::SetUp();
    FPath = TestOutDir() + QStringLiteral("/table-journal-") +
            QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
            QStringLiteral(".txt");
    ASSERT_TRUE(History->SetCmndFile(FPath));
    History->AddCmndObj(&Layer);
    History->EndOfHeader();
  }
  QByteArray JournalBytes() const {
    QFile f(FPath);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  // Journal commands addressed to the table, without the header and handles.
  QStringList TableCommands(const TStandInLayer *Of = nullptr) const {
    TStringList l;
    l.LoadFromFile(FPath);
    QStringList r;
    const QString prefix = Hex(Of ? Of->Sem : Layer.Sem) + QLatin1Char('\t');
    for (int i = 2; i < l.Count(); ++i)
      if (l[i].startsWith(prefix))
        r.append(l[i].mid(prefix.size()));
    return r;
  }
  TStandInLayer Layer{QStringLiteral("Слой")};
  QString FPath;
};

TEST_F(JournalledTable, PutWritesItsJournalLineThenItsUndoEntry) {
  TMemTable &t = Layer.Sem;
  AddColumns(t, {"A", "B"});
  t.Add(255);
  int changes = 0;
  t.OnChange = [&changes](TMemTable *, const QString &ID) { changes += ID == QLatin1String("255"); };
  History->Clear();

  ASSERT_TRUE(t.Put(2, 255, QStringLiteral("x\r\ny"), 0));
  const QString expected = Hex(Layer) + QLatin1Char('\t') + Hex(t) + QStringLiteral("\tСлой\r\n\r\n") + Hex(t) +
                           QStringLiteral("\tAdd\t00000000000000FF\r\n") + Hex(t) +
                           QStringLiteral("\tPut\t00000000000000FF\t00000002\tx") + QChar(0x1A) +
                           QStringLiteral("y\t00000000\r\n");
  EXPECT_EQ(JournalBytes(), StringToAnsi(expected));
  EXPECT_EQ(UndoEntries(), QStringList({QStringLiteral("Put\t00000000000000FF\t00000002\t")}));

  // The same text again: journalled and told, but nothing to undo.
  ASSERT_TRUE(t.Put(2, 255, QStringLiteral("x\r\ny"), 0));
  EXPECT_EQ(UndoEntries().size(), 1);
  EXPECT_EQ(TableCommands().size(), 3);
  EXPECT_EQ(changes, 2);

  History->Undo(); // writes the empty text back: the row keeps a stored text
  EXPECT_EQ(t.Get(2, 255, -1), QString());
  EXPECT_EQ(t.RowCnt(2), 1);
  EXPECT_EQ(t.RowCnt(1), 0);
}

TEST_F(JournalledTable, RowDeletionJournalsItsColumnRangeThenTheIdSetWord) {
  TMemTable &t = Layer.Sem;
  t.Add(0x2A);
  t.DelRow(0x2A, -1, -1, false); // no columns: the last index is -1
  AddColumns(t, {"A", "B"});
  t.Add(0x2B);
  t.DelRow(0x2B, -1, -1, true);
  EXPECT_EQ(TableCommands(), QStringList({QStringLiteral("Add\t000000000000002A"),
                                          QStringLiteral("DelRow\t000000000000002A\t00000000\tFFFFFFFF\t00"),
                                          QStringLiteral("Del\t000000000000002A\t01"), QStringLiteral("Add\t000000000000002B"),
                                          QStringLiteral("DelRow\t000000000000002B\t00000000\t00000001\t01"),
                                          QStringLiteral("Del\t000000000000002B\t01")}));
}

TEST_F(TableTest, UndoOfARowDeletionRestoresTheRowAndRedoRemovesItAgain) {
  TMemTable t(nullptr, true);
  AddColumns(t, {"A", "B\r\nType=N"});
  for (int i = 0; i < 3; ++i) {
    t.AddStr(1, QStringLiteral("a%1").arg(i));
    t.AddStr(2, QString::number(i));
  }
  const qint64 victim = t.GetKey(0);
  t.SetMask(victim, TTag::kMaskSelected | 0x01);
  ASSERT_EQ(t.SelCount(), 1);
  History->Clear();

  History->StartTransaction(QStringLiteral("Удаление объекта"));
  t.DelRow(victim, -1, -1, true);
  History->StopTransaction(QStringLiteral("Удаление объекта"));
  EXPECT_EQ(t.Count(), 2);
  EXPECT_EQ(t.SelCount(), 0);

  for (int round = 0; round < 2; ++round) {
    History->Undo();
    ASSERT_EQ(t.Count(), 3);
    EXPECT_EQ(t.IndexOf(victim), 2); // back at the end
    EXPECT_EQ(t.SelCount(), 1);
    EXPECT_TRUE(t.IsMask(victim, TTag::kMaskSelected | 0x01));
    EXPECT_EQ(t.Get(1, victim, -1), QStringLiteral("a0"));
    EXPECT_EQ(t.Get(2, victim, -1), QStringLiteral("0"));
    EXPECT_EQ(t.Get(1, t.GetKey(0), -1), QStringLiteral("a2"));

    History->Redo();
    EXPECT_EQ(t.Count(), 2);
    EXPECT_EQ(t.IndexOf(victim), -1);
    EXPECT_EQ(t.SelCount(), 0);
  }
}

TEST_F(TableTest, PerformCarriesOutTheTableWords) {
  TMemTable other;
  other.Name = QStringLiteral("Трубы");
  AddColumns(other, {"Node\r\nType=N"});
  TMemTable t(nullptr, true);
  AddColumns(t, {"A", "B", "C"});
  const qint64 id = t.Add(0x1F);
  const QString hex = IntToHex16(id);
  other.AddStr(1, QString::number(id));
  ASSERT_TRUE(other.AddPK(1, &t));

  t.Perform(QStringLiteral("Put\t") + hex + QStringLiteral("\t00000003\tabc"));
  EXPECT_EQ(t.Get(3, id, -1), QStringLiteral("abc"));
  t.Perform(QStringLiteral("Put\t") + hex + QStringLiteral("\t00000001\tabc\t00000002"));
  EXPECT_EQ(t.Get(1, id, -1), QStringLiteral("\r\nabc\r\n"));

  t.SetMask(id, TTag::kMaskSelected);
  t.Perform(QStringLiteral("New\t") + hex + QStringLiteral("\t0000000000000000"));
  EXPECT_EQ(t.Count(), 1); // already a row: left alone
  EXPECT_TRUE(t.IsMask(id, TTag::kMaskSelected));
  t.Perform(QStringLiteral("RemMask\t") + hex + QStringLiteral("\t32"));
  EXPECT_FALSE(t.IsMask(id, TTag::kMaskSelected));
  EXPECT_EQ(t.SelCount(), 0);

  EXPECT_EQ(FailureOf([&] { t.Perform(QStringLiteral("Del\t") + hex); }), QStringLiteral("Нарушение связи с таблицей Трубы"));
  EXPECT_EQ(t.Count(), 1);
  t.Perform(QStringLiteral("DelRow\t") + hex + QStringLiteral("\t00000000\t00000002\t01")); // ignored
  t.Perform(QStringLiteral("Add\t") + hex);                                                   // ignored
  t.Perform(QStringLiteral("Put"));
  EXPECT_EQ(t.Count(), 1);
  EXPECT_FALSE(FailureOf([&] { t.Perform(QStringLiteral("Put\tzz\t00000001\tx")); }).isEmpty());
}

// Numbers read from a damaged journal line: a line number past the bound would
// pad the cell to millions of lines, and a column past 32 bits would wrap round
// into column 1. Each is refused before anything changes.
TEST_F(TableTest, DamagedCommandCountsAreRefusedBeforeAnythingChanges) {
  TMemTable t(nullptr, true);
  AddColumns(t, {"A", "B"});
  const qint64 id = t.Add(5);
  t.Put(1, id, QStringLiteral("a"), 0);
  const QString put = QStringLiteral("Put\t") + IntToHex16(id) + QLatin1Char('\t');
  const struct {
    QString Command;
    QString Failure;
  } cases[] = {
      {put + QStringLiteral("00000001\tx\t00400000"), QStringLiteral("Номер строки ячейки вне допустимых пределов: 4194304")},
      {put + QStringLiteral("00000001\tx\t7FFFFFFF"), QStringLiteral("Номер строки ячейки вне допустимых пределов: 2147483647")},
      {put + QStringLiteral("00000001\tx\tFFFFFFFFFFFFFFFF"), QStringLiteral("Номер строки ячейки вне допустимых пределов: -1")},
      {put + QStringLiteral("100000001\tx"), QStringLiteral("Номер столбца не найден")},
      {put + QStringLiteral("100000001\tx\t00000001"), QStringLiteral("Номер столбца не найден")},
      {QStringLiteral("DelCol\t100000001"), QStringLiteral("Номер столбца не найден")},
      {QStringLiteral("AddCol\tC\t100000001"), QStringLiteral("Номер столбца не найден")},
  };
  for (const auto &c : cases) {
    History->Clear();
    EXPECT_EQ(FailureOf([&] { t.Perform(c.Command); }), c.Failure) << c.Command.toStdString();
    EXPECT_EQ(t.ColList(), QStringLiteral("A=A\r\nB=B\r\n"));
    EXPECT_EQ(t.Get(1, id, -1), QStringLiteral("a"));
    EXPECT_FALSE(History->CanUndo());
  }

  // The bound itself is a line that can be written; one more is refused.
  EXPECT_EQ(FailureOf([&] { t.Put(2, id, QStringLiteral("x"), TMemTable::MaxSubLines + 1); }),
            QStringLiteral("Номер строки ячейки вне допустимых пределов: 65536"));
  EXPECT_EQ(t.RowCnt(2), 0);
  EXPECT_TRUE(t.Put(2, id, QStringLiteral("x"), TMemTable::MaxSubLines));
  EXPECT_EQ(t.SubCnt(2, id), TMemTable::MaxSubLines);
  EXPECT_EQ(t.GetSub(2, id, TMemTable::MaxSubLines), QStringLiteral("x"));
}

TEST_F(JournalledTable, TabsInsideValuesSurviveUndoAndReplay) {
  TMemTable &t = Layer.Sem;
  AddColumns(t, {"A", "B"});
  const qint64 id = t.Add(t.NextID());
  const QString tabbed = QStringLiteral("a\tb") + QChar(0x1B) + QStringLiteral("T");
  t.Put(1, id, tabbed, 0);
  t.Put(1, id, QStringLiteral("c"), 0);
  History->Undo();
  EXPECT_EQ(t.Get(1, id, -1), tabbed);
  EXPECT_EQ(t.Get(2, id, -1), QString());

  // The journal replayed into a table with the same row gives the same value.
  TMemTable replay;
  AddColumns(replay, {"A", "B"});
  replay.Add(id);
  for (const QString &command : TableCommands())
    replay.Perform(command);
  EXPECT_EQ(replay.Get(1, id, -1), tabbed);
  EXPECT_EQ(replay.Get(2, id, -1), QString());
}

// A column a command adds is journalled before the values written into it
// and goes with the command's one Undo; a column of that name already there
// is reused and nothing more is recorded.
TEST_F(JournalledTable, ARecordedColumnIsJournalledAndUndoneWithTheCommand) {
  TMemTable &t = Layer.Sem;
  AddColumns(t, {"A"});
  const qint64 id = t.Add(t.NextID());
  TMemTable before;
  AddColumns(before, {"A"});
  before.Add(id);
  History->Clear();
  {
    TUndoTransaction step(QStringLiteral("Команда"));
    const int col = t.AddColRecorded(QStringLiteral("Dist=Расстояние\r\nType=F"));
    ASSERT_EQ(col, 2);
    t.Put(col, id, QStringLiteral("1.5\r\n2\r\n"), 0);
    EXPECT_EQ(t.AddColRecorded(QStringLiteral("dist")), 2);
  }
  EXPECT_EQ(t.ColList(), QStringLiteral("A=A\r\nDist=Расстояние\r\n"));
  EXPECT_EQ(t.GetType(2), QStringLiteral("F"));

  // The journal replayed, line breaks back as the replay gives them.
  for (QString command : TableCommands())
    before.Perform(command.replace(QChar(0x1A), QStringLiteral("\r\n")));
  EXPECT_EQ(before.ColList(), t.ColList());
  EXPECT_EQ(before.GetType(2), QStringLiteral("F"));
  EXPECT_EQ(before.Get(2, id, -1), QStringLiteral("1.5\r\n2\r\n"));

  History->Undo();
  EXPECT_EQ(t.ColList(), QStringLiteral("A=A\r\n"));
  EXPECT_FALSE(History->CanUndo());
  History->Redo();
  EXPECT_EQ(t.Get(2, id, -1), QStringLiteral("1.5\r\n2\r\n"));
}

TEST_F(JournalledTable, ColumnDeletionIsUndoneAtItsFormerNumber) {
  TMemTable &t = Layer.Sem;
  AddColumns(t, {"A", "B=Бэ\r\nType=N\r\nWidth=5\r\nIfEmpty=0", "C"});
  for (int i = 0; i < 3; ++i) {
    t.AddStr(1, QStringLiteral("a%1").arg(i));
    t.AddStr(2, i == 1 ? QString() : QString::number(i * 10));
    t.AddStr(3, QStringLiteral("c%1").arg(i));
  }
  TMemTable before;
  AddColumns(before, {"A", "B=Бэ\r\nType=N\r\nWidth=5\r\nIfEmpty=0", "C"});
  for (int i = 0; i < 3; ++i)
    before.Add(t.GetKey(i));
  History->Clear();

  t.DelCol(2);
  EXPECT_EQ(t.ColList(), QStringLiteral("A=A\r\nC=C\r\n"));
  EXPECT_EQ(History->UndoComment(), QStringLiteral("Удаление столбца Бэ"));
  t.Put(2, t.GetKey(0), QStringLiteral("c0*"), 0); // a later write to the column that moved up

  History->Undo(); // the later write
  History->Undo(); // the deletion
  EXPECT_EQ(t.ColList(), QStringLiteral("A=A\r\nB=Бэ\r\nC=C\r\n"));
  EXPECT_EQ(t.GetType(2), QStringLiteral("N"));
  EXPECT_EQ(t.GetWidth(2), 5);
  for (int i = 0; i < 3; ++i) {
    const qint64 id = t.GetKey(i);
    EXPECT_EQ(t.Get(2, id, -1), i == 1 ? QStringLiteral("0") : QString::number(i * 10));
    EXPECT_EQ(t.Get(3, id, -1), QStringLiteral("c%1").arg(i));
  }
  EXPECT_EQ(t.MaxValue(2), 20);

  History->Redo();
  EXPECT_EQ(t.ColList(), QStringLiteral("A=A\r\nC=C\r\n"));
  History->Undo();
  EXPECT_EQ(t.Get(2, t.GetKey(2), -1), QStringLiteral("20"));

  // The journal replayed into the table as it was before gives the same table.
  for (const QString &command : TableCommands())
    before.Perform(command);
  EXPECT_EQ(before.ColList(), t.ColList());
  for (int i = 0; i < 3; ++i)
    for (int col = 1; col <= 3; ++col)
      EXPECT_EQ(before.Get(col, t.GetKey(i), -1), t.Get(col, t.GetKey(i), -1)) << i << " " << col;
}

// A deleted linked column comes back linked: the referenced table again
// refuses to lose a row the column names, and new keys are checked again.
TEST_F(JournalledTable, AnUndoneColumnDeletionKeepsItsLink) {
  TMemTable nodes;
  nodes.Name = QStringLiteral("Узлы");
  for (qint64 id : {1, 2})
    nodes.Add(id);
  TMemTable &t = Layer.Sem;
  t.Name = QStringLiteral("Трубы");
  AddColumns(t, {"Node\r\nType=N"});
  t.AddStr(1, QStringLiteral("1"));
  ASSERT_TRUE(t.AddPK(1, &nodes));
  History->Clear();

  t.DelCol(1);
  EXPECT_EQ(nodes.CheckFK(1, nullptr), QString());
  History->Undo();
  EXPECT_EQ(t.PKTable(1), &nodes);
  EXPECT_EQ(t.Get(1, t.GetKey(0), -1), QStringLiteral("1"));
  EXPECT_EQ(nodes.CheckFK(1, nullptr), QStringLiteral("Нарушение связи с таблицей Трубы"));
  EXPECT_EQ(FailureOf([&] { t.Put(1, t.GetKey(0), QStringLiteral("3"), 0); }),
            QStringLiteral("Нарушение связи между таблицами (Put)"));
  History->Redo();
  History->Undo();
  EXPECT_EQ(t.PKTable(1), &nodes);
}

// The same for a column of object references and for the journal: after the
// deletion is undone, and after the journal of that session is replayed on a
// table that was linked as the saved project is, the referenced table again
// refuses to lose the rows the column names.
TEST_F(JournalledTable, AnUndoneOrReplayedColumnDeletionKeepsItsLinks) {
  TStandInLayer nodes{QStringLiteral("Узлы"), false}, reread{QStringLiteral("Узлы"), false};
  for (TStandInLayer *n : {&nodes, &reread})
    for (qint64 id : {1, 7})
      n->Sem.Add(id);
  auto ref = [](const TStandInLayer &N) { return Hex(N) + IntToHex16(7); };
  auto makeLinked = [&](TMemTable &T, TStandInLayer &N) {
    T.Name = QStringLiteral("Трубы");
    AddColumns(T, {"Node\r\nType=N", "Obj\r\nType=OBJ"});
    T.GetLayerSem = [](qint64 L) -> TMemTable * {
      auto *layer = ObjectByHandleAs<TStandInLayer>(quint64(L));
      return layer ? &layer->Sem : nullptr;
    };
    T.Translated = true;
    T.Add(5);
    T.Put(1, 5, QStringLiteral("1"), 0);
    T.Put(2, 5, ref(N), 0);
    ASSERT_TRUE(T.AddPK(1, &N.Sem));
    ASSERT_TRUE(T.AddRef(2, &N.Sem));
  };
  auto expectGuarded = [&](TStandInLayer &N, const char *When) {
    EXPECT_EQ(N.Sem.CheckFK(1, nullptr), QStringLiteral("Нарушение связи с таблицей Трубы")) << When;
    EXPECT_EQ(N.Sem.CheckFK(7, &N), QStringLiteral("Нарушение связи с таблицей Трубы")) << When;
  };
  TMemTable &t = Layer.Sem;
  makeLinked(t, nodes);
  History->Clear();
  t.DelCol(2);
  t.DelCol(1);
  History->Undo();
  History->Undo();
  expectGuarded(nodes, "undone");
  History->Redo();
  History->Redo();
  History->Undo();
  History->Undo();
  expectGuarded(nodes, "redone and undone");

  // A crash: the saved project is read again into new layers, linked, and the
  // journal replayed with the handles of the crashed run translated.
  const QStringList commands = TableCommands();
  TMemTable replay(nullptr, false);
  makeLinked(replay, reread);
  TIntList translation;
  translation.AddObj(qint64(nodes.Handle()), &reread);
  translation.AddObj(qint64(nodes.Sem.Handle()), &reread.Sem);
  translation.AddObj(qint64(t.Handle()), &replay);
  for (const QString &command : commands)
    replay.Perform(command, &translation);
  ASSERT_EQ(replay.ColCnt(false), 2);
  EXPECT_EQ(replay.Get(2, 5, -1), ref(reread));
  expectGuarded(reread, "replayed");
}

// A calculated column stores nothing, yet its deletion is recorded all the
// same: the columns after it move up one number, and the journal lines and
// undo entries written before and after name them by number.
TEST_F(JournalledTable, DeletingACalculatedColumnIsRecordedSoThatLaterNumbersStayRight) {
  TMemTable &t = Layer.Sem;
  const char *calc = "Calc=Расчёт\r\nMethod=NotRegistered";
  AddColumns(t, {"A", calc, "C"});
  TMemTable before;
  AddColumns(before, {"A", calc, "C"});
  const qint64 id = t.Add(t.NextID());
  before.Add(id);
  t.Put(1, id, QStringLiteral("a"), 0);
  t.Put(3, id, QStringLiteral("c0"), 0); // its undo entry names column 3

  t.DelCol(2);
  EXPECT_EQ(History->UndoComment(), QStringLiteral("Удаление столбца Расчёт"));
  EXPECT_EQ(TableCommands().filter(QStringLiteral("DelCol")), QStringList{QStringLiteral("DelCol\t00000002")});
  t.Put(2, id, QStringLiteral("c1"), 0); // C is column 2 now

  // The journal replayed onto the table as it was gives the same table.
  for (const QString &command : TableCommands())
    before.Perform(command);
  EXPECT_EQ(before.ColList(), QStringLiteral("A=A\r\nC=C\r\n"));
  EXPECT_EQ(before.Get(2, id, -1), QStringLiteral("c1"));

  History->Undo(); // the write after the deletion
  History->Undo(); // the deletion: the column is back at its number
  EXPECT_EQ(t.ColList(), QStringLiteral("A=A\r\nCalc=Расчёт\r\nC=C\r\n"));
  EXPECT_TRUE(t.IsVirtGet(2));
  EXPECT_EQ(t.GetMethod(2), QStringLiteral("NotRegistered"));
  EXPECT_EQ(t.Get(3, id, -1), QStringLiteral("c0"));
  History->Undo(); // the write before it reaches column C, not the one after it
  EXPECT_EQ(t.Get(3, id, -1), QString());
  EXPECT_EQ(t.Get(1, id, -1), QStringLiteral("a"));
}

TEST_F(TableTest, AddedRowsOfTheIdSetAreUndoneAndRedoneThroughTheTable) {
  TMemTable t(nullptr, true);
  AddColumns(t, {"A"});
  History->StartTransaction(QStringLiteral("Новая строка"));
  t.AddStr(1, QStringLiteral("v"));
  History->StopTransaction(QStringLiteral("Новая строка"));
  const qint64 id = t.GetKey(0);

  History->Undo();
  EXPECT_EQ(t.Count(), 0);
  EXPECT_EQ(t.RowCnt(1), 0);
  History->Redo();
  ASSERT_EQ(t.Count(), 1);
  EXPECT_EQ(t.GetKey(0), id);
  EXPECT_EQ(t.Get(1, id, -1), QStringLiteral("v"));
  History->Undo();
  EXPECT_EQ(t.Count(), 0);
}

// A new cell of a row made in a bulk step is journalled as Put journals it and
// leaves undo and redo of the row as Put leaves them; a cell of an older row
// is left to Put, which records its undo entry.
TEST_F(JournalledTable, PutNewJournalsAndUndoesAsPut) {
  TStandInLayer plain{QStringLiteral("Другой")};
  const auto run = [](TMemTable &T, const std::function<bool(TMemTable &)> &Write) {
    AddColumns(T, {"A", "B\r\nType=F"});
    T.Add(1);
    {
      const TFreshRowsScope fresh;
      EXPECT_FALSE(T.PutNew(2, 1, u"4"));
      T.Add(2);
      EXPECT_TRUE(Write(T));
    }
    QStringList seen{T.Get(2, 2, -1)};
    History->Undo();
    seen << QString::number(T.IndexOf(2)) << QString::number(T.RowCnt(2));
    History->Redo();
    seen << QString::number(T.IndexOf(2)) << T.Get(2, 2, -1) << QString::number(T.RowCnt(2));
    return seen;
  };
  History->Clear();
  const QStringList fast = run(Layer.Sem, [](TMemTable &T) { return T.PutNew(2, 2, u"1.5"); });
  EXPECT_EQ(TableCommands().mid(0, 3), QStringList({QStringLiteral("Add\t0000000000000001"), QStringLiteral("Add\t0000000000000002"),
                                          QStringLiteral("Put\t0000000000000002\t00000002\t1.5\t00000000")}));
  History->Clear();
  EXPECT_EQ(fast, run(plain.Sem, [](TMemTable &T) { return T.Put(2, 2, QStringLiteral("1.5"), 0); }));
}


// A session of undoable table commands, undos and redos, its journal then
// replayed onto the table as the saved project held it (as after a crash):
// the replayed table has the same columns, rows in the same order and texts.
// (The selection is not journalled.)
TEST_F(JournalledTable, EveryCommandSequenceReplaysToTheSameTable) {
  using TStep = std::function<void(TMemTable &)>;
  // One command of the user: one undo step.
  const auto cmd = [](const TStep &Do) {
    return TStep([=](TMemTable &T) {
      TUndoTransaction command(QStringLiteral("Команда"));
      Do(T);
    });
  };
  const TStep undo = [](TMemTable &) { History->Undo(); };
  const TStep redo = [](TMemTable &) { History->Redo(); };
  const auto put = [&](int Col, int Pos, const char *Val, int Sub = 0) {
    return cmd([=](TMemTable &T) { T.Put(Col, T.GetKey(Pos), QString::fromUtf8(Val), Sub); });
  };
  const auto delRow = [&](int Pos) { return cmd([=](TMemTable &T) { T.DelRow(T.GetKey(Pos), -1, -1, true); }); };
  const TStep addRow = cmd([](TMemTable &T) { T.AddStr(1, QStringLiteral("new")); });
  const struct {
    const char *Name;
    std::vector<TStep> Steps;
  } cases[] = {
      {"writes undone and redone", {put(1, 0, "x"), put(2, 1, "7"), put(1, 0, "y"), undo, undo, redo}},
      {"lines of a cell", {put(1, 2, "l2", 2), put(1, 2, "a\r\nb\r\nc"), cmd([](TMemTable &T) { T.DelSub(1, T.GetKey(2), 2); }), undo}},
      {"row deleted and undone", {delRow(0), undo}},
      {"row deleted, undone and redone", {delRow(1), undo, redo, undo, put(2, 2, "9")}},
      {"row added, undone and redone", {addRow, undo, redo, put(2, 3, "4")}},
      {"column deleted and undone", {cmd([](TMemTable &T) { T.DelCol(1); }), put(1, 0, "5"), undo, undo, put(1, 1, "z")}},
      {"column added and undone", {cmd([](TMemTable &T) { T.AddColRecorded(QStringLiteral("D\r\nType=F")); }), put(3, 0, "1.5"), undo, redo}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    const auto build = [](TMemTable &T) {
      AddColumns(T, {"A", "B\r\nType=N"});
      for (int i = 0; i < 3; ++i) {
        T.Add(10 + i);
        T.Put(1, 10 + i, QStringLiteral("a%1").arg(i), 0);
        T.Put(2, 10 + i, QString::number(i), 0);
      }
      T.SetMask(11, TTag::kMaskSelected);
    };
    TStandInLayer layer{QStringLiteral("Слой")};
    TMemTable &t = layer.Sem;
    build(t);
    ASSERT_TRUE(History->SetCmndFile(FPath));
    History->AddCmndObj(&layer);
    History->EndOfHeader();
    History->Clear();
    for (const TStep &step : c.Steps)
      step(t);

    TMemTable replay;
    build(replay);
    for (QString command : TableCommands(&layer))
      replay.Perform(command.replace(QChar(0x1A), QStringLiteral("\r\n")));
    EXPECT_EQ(replay.ColList(), t.ColList());
    ASSERT_EQ(replay.Count(), t.Count());
    for (int i = 0; i < t.Count(); ++i) {
      const qint64 id = t.GetKey(i);
      EXPECT_EQ(replay.GetKey(i), id) << i;
      for (int col = 1; col <= t.ColCnt(false); ++col)
        EXPECT_EQ(replay.Get(col, id, -1), t.Get(col, id, -1)) << i << " " << col;
    }
  }
}

} // namespace
