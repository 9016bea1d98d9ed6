// The named lists of a settings layer: add, rename, delete, replace and
// restore through the owner's events, and what a saved project keeps of them.

#include "../core/HistoryFixture.h"
#include "ProjectTestKit.h"

#include "app/NamedRecords.h"
#include "core/Prompt.h"
#include "core/AttributeTable.h"
#include "core/UndoHistory.h"
#include "geo/VectorLayer.h"

#include <QTemporaryDir>

using namespace ProjectTest;

namespace {

// Runs add, rename, delete, replace and restore on the named rows of a settings layer, and saves
// and reloads them. The layer comes from a loaded project template and already holds one row,
// which is kept out of the list, so list row 0 is table row 1. Questions are answered by the
// prompt stub P, whose reply has to be set before the command that asks. The owner's callbacks
// only append what they were given to Saved and Restored, which lets a test check that a command
// reached its owner and for which row.
class NamedRecords : public THistoryFixture {
protected:
  void SetUp() override {
    THistoryFixture::SetUp();
    SetPrompt(&P);
    ASSERT_EQ(Load(M, TemplateLines("Empty.darOdizo")), QString());
    Views = M.GetLayer(QStringLiteral("Settings") + Sep + QStringLiteral("MapView"));
    ASSERT_NE(Views, nullptr);
    // The project set-up keeps the order of the records after a deleted one.
    Views->Sem()->SetFastRemove(false);
    ASSERT_EQ(Views->Sem()->Count(), 1); // row 0, the view kept with the project
    R.SetLayer(Views);
    R.SaveState = [this](VGLayer *L, qint64 ID) { Saved << std::pair(L, ID); };
    R.RestState = [this](VGLayer *L, qint64 ID) { Restored << std::pair(L, ID); };
  }
  void TearDown() override {
    SetPrompt(nullptr);
    THistoryFixture::TearDown();
  }
  // Adds a record named Name, as "+" with that answer.
  qint64 Added(const QString &Name) {
    // Both fields are set on each call because tests leave P in the cancelling state or with
    // another text.
    P.TextCancel = false;
    P.TextReply = Name;
    return R.Add();
  }
  QStringList Names() const {
    QStringList n;
    for (int r = 0; r < R.RowCount(); ++r)
      n << R.RowName(r);
    return n;
  }

  TNullPrompt P;
  TAlphaRender M;
  VGLayer *Views = nullptr;
  TNamedRecords R;
  QList<std::pair<VGLayer *, qint64>> Saved, Restored;
};

TEST_F(NamedRecords, OneRowListsNothingAndPlusAddsTheFirstRecordUnlessCancelled) {
  EXPECT_FALSE(R.Listed());
  EXPECT_TRUE(R.CanAdd());
  EXPECT_FALSE(R.CanRemove());
  EXPECT_FALSE(R.CanReplace());

  // A cancelled question must leave no trace: the result is -1, the table keeps its single row and
  // the owner is not asked to save anything.
  P.TextCancel = true;
  EXPECT_EQ(R.Add(), -1);
  EXPECT_EQ(Views->Sem()->Count(), 1);
  EXPECT_TRUE(Saved.isEmpty());
  EXPECT_EQ(P.Questions, QStringList{"Добавление записи|Название|"});

  const qint64 id = Added(QStringLiteral("Центр"));
  ASSERT_GT(id, 0);
  EXPECT_TRUE(R.Listed());
  EXPECT_EQ(Names(), QStringList{"Центр"});
  EXPECT_EQ(R.RowID(0), id);
  EXPECT_EQ(Saved, (QList<std::pair<VGLayer *, qint64>>{{Views, id}}));
  // An empty name is a name too.
  Added(QString());
  EXPECT_EQ(Names(), (QStringList{"Центр", ""}));
  EXPECT_TRUE(R.CanRemove() && R.CanReplace());
}

TEST_F(NamedRecords, DeletingRowZeroShiftsTheNextUpAndTellsTheOwnerFirst) {
  const qint64 a = Added("A"), b = Added("B");
  Added("C");
  QList<int> rowsAtDelState;
  // The row count is taken inside the callback, since after Remove returns it could no longer show
  // whether the owner was told before or after the deletion. Four rows are the project's own view
  // plus A, B and C.
  R.DelState = [&](VGLayer *L, qint64 ID) {
    EXPECT_EQ(ID, a);
    rowsAtDelState << L->Sem()->Count();
  };
  P.Reply = TAnswer::No;
  EXPECT_FALSE(R.Remove(0));
  EXPECT_EQ(Names(), (QStringList{"A", "B", "C"}));
  EXPECT_TRUE(rowsAtDelState.isEmpty());

  P.Reply = TAnswer::Yes;
  ASSERT_TRUE(R.Remove(0));
  EXPECT_EQ(P.Questions.last(), "Удалить текущую запись?");
  EXPECT_EQ(rowsAtDelState, QList<int>{4}); // the row was still there
  EXPECT_EQ(Names(), (QStringList{"B", "C"}));
  EXPECT_EQ(R.RowID(0), b);
  EXPECT_EQ(Views->Sem()->GetKey(0), 0); // the project's own view stays first
  EXPECT_FALSE(R.Remove(5));             // no record there
}

TEST_F(NamedRecords, RenameIsOneUndoStepAndReplaceKeepsTheName) {
  const qint64 id = Added("Старое");
  // Dropping the undo steps left by the add makes the later CanUndo check meaningful: after one
  // Undo nothing may remain, so the rename was exactly one step.
  History->Clear();
  P.TextReply = "Новое";
  P.TextCancel = true;
  EXPECT_FALSE(R.Rename(0));
  EXPECT_EQ(P.Questions.last(), "Окно ввода|Название|Старое");
  EXPECT_EQ(R.RowName(0), "Старое");

  P.TextCancel = false;
  ASSERT_TRUE(R.Rename(0));
  EXPECT_EQ(R.RowName(0), "Новое");
  EXPECT_EQ(History->UndoComment(), "Переименование в списке " + Views->Caption);
  History->Undo();
  EXPECT_EQ(R.RowName(0), "Старое");
  EXPECT_FALSE(History->CanUndo());

  // The add at the start already recorded a save, so the list is emptied to see only what Replace
  // causes.
  Saved.clear();
  P.Reply = TAnswer::No;
  EXPECT_FALSE(R.Replace(0));
  EXPECT_TRUE(Saved.isEmpty());
  P.Reply = TAnswer::Yes;
  EXPECT_TRUE(R.Replace(0));
  EXPECT_EQ(P.Questions.last(), "Заменить текущую запись?");
  EXPECT_EQ(Saved, (QList<std::pair<VGLayer *, qint64>>{{Views, id}}));
  EXPECT_EQ(R.RowName(0), "Старое");
}

TEST_F(NamedRecords, CommandsWithoutTheirEventOrLayerDoNothing) {
  Added("A");
  EXPECT_TRUE(R.Restore(0));
  EXPECT_EQ(Restored.size(), 1);
  EXPECT_FALSE(R.Restore(1)); // past the last record

  R.RestState = nullptr;
  R.SaveState = nullptr;
  EXPECT_FALSE(R.Restore(0));
  // With no SaveState there is nobody to fill a new record, so Add gives -1 and the table stays at
  // two rows: the project's view and A.
  EXPECT_EQ(Added("B"), -1);
  P.Reply = TAnswer::Yes;
  EXPECT_FALSE(R.Replace(0));
  EXPECT_EQ(Views->Sem()->Count(), 2);

  R.SetLayer(nullptr);
  EXPECT_FALSE(R.CanAdd());
  EXPECT_EQ(R.RowCount(), 0);
  EXPECT_EQ(R.RowName(0), QString());
}

TEST_F(NamedRecords, ATableWithoutNameGetsNoRecordAndAFreedLayerReadsAsNone) {
  // The table has a Value column but no Name. Its row 0 stands for the project's own record, so a
  // count of 1 afterwards shows that the failed add left no half-made row behind.
  auto *table = new VGLayer(QStringLiteral("Settings") + Sep + QStringLiteral("Bare=Голая"), -1);
  table->Sem()->AddCol(QStringLiteral("Value"));
  table->Sem()->Add(0);
  ASSERT_TRUE(M.Add(table));
  R.SetLayer(table);
  P.TextReply = "A";
  EXPECT_ANY_THROW(R.Add());
  EXPECT_EQ(table->Sem()->Count(), 1);
  EXPECT_TRUE(Saved.isEmpty());

  // Clearing the model destroys the layer while R still refers to it; R has to report no layer
  // instead of a dangling pointer.
  M.Clear();
  EXPECT_EQ(R.Layer(), nullptr);
  EXPECT_FALSE(R.CanAdd());
}

TEST_F(NamedRecords, RecordsAndTheirOrderSurviveAProjectSaveAndLoad) {
  Added("Первый");
  Added("Второй");
  Added("Третий");
  P.Reply = TAnswer::Yes;
  // Deleting the first record before the save checks that the file holds the shifted order, not
  // the order of adding.
  ASSERT_TRUE(R.Remove(0));
  QTemporaryDir dir;
  const QString path = dir.filePath("views.darOdizo");
  M.SaveTabBase(path, nullptr);

  TAnsiList text;
  text.LoadFromFile(path);
  TAlphaRender back;
  ASSERT_EQ(back.ImportTabBase(text, QString()), QString());
  TNamedRecords read;
  read.SetLayer(back.GetLayer(QStringLiteral("Settings") + Sep + QStringLiteral("MapView")));
  ASSERT_EQ(read.RowCount(), 2);
  EXPECT_EQ(read.RowName(0), "Второй");
  EXPECT_EQ(read.RowName(1), "Третий");
}

} // namespace
