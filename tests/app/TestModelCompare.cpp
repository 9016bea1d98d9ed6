// The comparison of the open model with a project file: its own file is
// identical, a moved object is no difference, one message per changed object
// naming its first differing column in the file's order and its object by
// name, added and removed objects, the blinking result layer, and the undo history and command
// journal left as they were.

#include "../inp/InpTestKit.h"

#include "app/ModelCompare.h"
#include "app/ModelFile.h"
#include "core/Prompt.h"
#include "inp/WaterImport.h"

#include <QTemporaryDir>

using namespace InpTest;

namespace {

class ModelCompare : public TWaterModelFixture {
protected:
  void SetUp() override {
    TWaterModelFixture::SetUp();
    SetPrompt(&Said);
    ImportOracleNet(M, "small", "Net1");
    File = Dir.filePath(QStringLiteral("net1.darOdizo"));
    WriteModelFile(M, File);
    History->Clear();
  }
  void TearDown() override {
    SetPrompt(nullptr);
    TWaterModelFixture::TearDown();
  }
  VGLayer *L(const char *Name) { return M.GetLayer(Full("Model", Name)); }
  void Put(const char *Layer, qint64 ID, const char *Col, const QString &V) {
    TMemTable *s = L(Layer)->Sem();
    s->Put(s->ColID(QString::fromLatin1(Col)), ID, V, 0);
  }

  TNullPrompt Said;
  QTemporaryDir Dir;
  QString File;
  TAlphaRender M;
};

QStringList MessagesOf(const TModelDiff &D) {
  QStringList m;
  for (int i = 1; i < D.Messages.Count(); ++i)
    m << D.Messages[i].section(QLatin1Char('\t'), 0, 0);
  return m;
}

} // namespace

TEST_F(ModelCompare, ItsOwnFileIsIdenticalAndAMovedObjectIsNoDifference) {
  VGLayer *junc = L("Junction");
  const qint64 j = junc->Sem()->GetKey(0);
  std::unique_ptr<TGeometry> g = junc->GetGeom(j, false);
  g->SetPoint(0, TFPoint{g->GetPoint(0).X + 5, g->GetPoint(0).Y + 5});
  junc->SetGeom(j, *g);
  ASSERT_NE(junc->FirstPoint(j), TFPoint{}); // moved
  TCompareHooks hooks;
  int tables = 0;
  hooks.ShowTable = [&](const TStringList &, const QString &) { ++tables; };
  Said.FileReply = {File};
  ASSERT_TRUE(CompareModelsActionExecute(M, hooks));
  EXPECT_EQ(Said.Messages, QStringList{QStringLiteral("Модели идентичны")});
  EXPECT_EQ(tables, 0);
  EXPECT_EQ(M.GetLayer(Full("Result", "ModelDiff")), nullptr);
}

TEST_F(ModelCompare, ChangedAddedAndRemovedObjects) {
  TMemTable *j = L("Junction")->Sem();
  const qint64 changed = j->GetKey(1), removed = j->GetKey(2);
  const QString removedName = j->Get(j->ColID(QStringLiteral("Name")), removed, -1);
  Put("Junction", changed, "Elevation", QStringLiteral("999"));
  Put("Junction", changed, "Name", QStringLiteral("другой"));
  // A removed junction takes its pipes along.
  VGLayer *pipes = L("Pipe");
  TIntList slaves;
  L("Junction")->GetSlaveList(removed, &slaves, nullptr);
  for (int i = 0; i < slaves.Count(); ++i)
    pipes->DelGeom(slaves.GetKey(i));
  L("Junction")->DelGeom(removed);
  const qint64 added = L("Junction")->NewGeom(TGeometry(TFPoint{1, 1}));
  Put("Option", L("Option")->Sem()->GetKey(0), "Trials", QStringLiteral("7")); // no shape, no message

  const TModelDiff diff = CompareWithFile(M, File);
  EXPECT_EQ(diff.Messages[0], QStringLiteral("Msg=Сообщение\tObj=Объект\t$RefObj=Ссылка"));
  const QStringList m = MessagesOf(diff);
  // One message for the junction whose Name and Elevation differ: Name comes
  // first in the file's column order.
  EXPECT_EQ(m.count(QStringLiteral("Изменение семантики (Название)")), 1) << m.join('\n').toStdString();
  EXPECT_EQ(m.count(QStringLiteral("Изменение семантики (Отметка)")), 0);
  EXPECT_EQ(m.count(QStringLiteral("Добавлен элемент (Узлы)")), 1);
  EXPECT_EQ(m.count(QStringLiteral("Удален элемент (Узлы)")), 1);
  EXPECT_EQ(m.count(QStringLiteral("Удален элемент (Трубы)")), slaves.Count());
  EXPECT_EQ(diff.Count(), 3 + slaves.Count());
  // Each row names its object as the user knows it: a changed or added one by
  // its name in the open model (its number when it has none), a removed one
  // by its name in the file.
  QStringList objects;
  for (int i = 1; i < diff.Messages.Count(); ++i)
    objects << diff.Messages[i].section(QLatin1Char('\t'), 1, 1);
  EXPECT_EQ(objects[m.indexOf(QStringLiteral("Изменение семантики (Название)"))], QStringLiteral("Узлы: другой"));
  EXPECT_EQ(objects[m.indexOf(QStringLiteral("Добавлен элемент (Узлы)"))], QStringLiteral("Узлы: № %1").arg(added));
  EXPECT_EQ(objects[m.indexOf(QStringLiteral("Удален элемент (Узлы)"))], QStringLiteral("Узлы: ") + removedName);
  EXPECT_FALSE(removedName.isEmpty());
  // Each message points at its object's copy in the result layer.
  ASSERT_EQ(diff.Layer->Sem()->Count(), diff.Count());
  const QString ref = diff.Messages[diff.Messages.Count() - 1].section(QLatin1Char('\t'), 2);
  EXPECT_EQ(ref, TAlphaRender::EncodeObj(diff.Layer.get(), diff.Layer->Sem()->GetKey(diff.Count() - 1)));
}

TEST_F(ModelCompare, TheResultLayerBlinksAndTheHistoryAndJournalStayAsTheyWere) {
  Put("Junction", L("Junction")->Sem()->GetKey(0), "Elevation", QStringLiteral("1"));
  const QString journal = Dir.filePath(QStringLiteral("compare.Log"));
  ASSERT_TRUE(History->SetCmndFile(journal));
  for (int i = 0; i < M.LayerCount(); ++i)
    History->AddCmndObj(M.Record(i).Layer);
  History->EndOfHeader();
  const QStringList journalBefore = MapTest::FileLines(journal);
  const QString undo = History->UndoComment();
  const bool canUndo = History->CanUndo(), canRedo = History->CanRedo();

  TCompareHooks hooks;
  QString caption;
  int rows = 0, synced = 0;
  hooks.ShowTable = [&](const TStringList &Table, const QString &Caption) {
    caption = Caption;
    rows = Table.Count();
  };
  hooks.SyncLayerTree = [&] { ++synced; };
  Said.FileReply = {File};
  ASSERT_TRUE(CompareModelsActionExecute(M, hooks));
  EXPECT_EQ(caption, QStringLiteral("Сравнение моделей"));
  EXPECT_EQ(rows, 2);
  EXPECT_EQ(synced, 1);
  VGLayer *result = M.GetLayer(Full("Result", "ModelDiff"));
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->Caption, QStringLiteral("Разница моделей"));
  EXPECT_EQ(result->Animation, QStringLiteral("Blink"));
  EXPECT_EQ(result->PenWidth, QStringLiteral("-5"));
  EXPECT_TRUE(result->Visible);
  EXPECT_FALSE(result->Selectable);
  EXPECT_EQ(result->Sem()->Count(), 1);
  // A second comparison replaces the result of the first.
  ASSERT_TRUE(CompareModelsActionExecute(M, hooks));
  int layers = 0;
  for (int i = 0; i < M.LayerCount(); ++i)
    layers += M.Record(i).Layer->Name == Full("Result", "ModelDiff");
  EXPECT_EQ(layers, 1);

  EXPECT_EQ(History->UndoComment(), undo);
  EXPECT_EQ(History->CanUndo(), canUndo);
  EXPECT_EQ(History->CanRedo(), canRedo);
  EXPECT_EQ(MapTest::FileLines(journal), journalBefore);
  ASSERT_TRUE(History->SetCmndFile(QString()));

  // A file the reader refuses says so; nothing is compared.
  QFile bad(Dir.filePath(QStringLiteral("bad.darOdizo")));
  ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
  bad.write("not a project");
  bad.close();
  EXPECT_FALSE(FailureOf([&] { CompareWithFile(M, bad.fileName()); }).isEmpty());
  EXPECT_FALSE(FailureOf([&] { CompareWithFile(M, Dir.filePath(QStringLiteral("none.darOdizo"))); }).isEmpty());
}
