// The object search, query and menu search windows over a model in memory.
#include "ui/frames/MenuSearchForm.h"
#include "ui/frames/QueryDialog.h"
#include "ui/frames/SearchDialog.h"

#include "../../map/MapTestKit.h"
#include "../UiTestKit.h"
#include "FramesTestKit.h"

#include "core/IdSet.h"

#include <QAction>
#include <QButtonGroup>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QTest>

using namespace MapTest;

namespace {

// Three pipes, Труба 0 to Труба 2, with D of 100, 200 and 300, so a threshold of 150 splits them
// into one and two. Table columns count from 1: Name is 1, D is 2.
class SearchDialogs : public TModelFixture {
protected:
  void SetUp() override {
    TModelFixture::SetUp();
    M.LoadGroups(StandardGroups());
    pipes = AddLayer(M, Full("Model", "Pipe"), QStringLiteral("Трубы"),
                     {QStringLiteral("Name"), QStringLiteral("D=Диаметр\rType=F")});
    for (int i = 0; i < 3; ++i) {
      ids[i] = AddPoint(pipes, i, 0);
      pipes->Sem()->Put(1, ids[i], QStringLiteral("Труба %1").arg(i), 0);
      pipes->Sem()->Put(2, ids[i], QString::number(100 * (i + 1)), 0);
    }
  }
  TAlphaRender M;
  VGLayer *pipes = nullptr;
  qint64 ids[3] = {};
};

} // namespace

// The timer handler searches only once the text has been still for a while. The test calls it by
// hand and moves FLastSearchMoment back by 600 instead of waiting.
TEST_F(SearchDialogs, SearchFormFindsAfterTheTextRestsAndPicks) {
  TSearchForm f(&M);
  f.show();
  f.Search->setText(QStringLiteral("труба 1"));
  f.TimerTimer(); // the text has not rested yet
  EXPECT_EQ(f.FLastSearch, QString());
  f.FLastSearchMoment -= 600;
  f.TimerTimer();
  // The search ignores case: труба 1 finds Труба 1, and no other pipe.
  ASSERT_EQ(f.Grid->rowCount(), 1);
  EXPECT_EQ(f.Grid->item(0, 0)->text(), QStringLiteral("Труба 1"));
  EXPECT_EQ(f.Grid->item(0, 1)->text(), QStringLiteral("Трубы"));
  EXPECT_EQ(f.StatusBar->currentMessage(), QStringLiteral("Записей: 1"));
  EXPECT_TRUE(f.Grid->isColumnHidden(2));
  SaveGrab(f, QStringLiteral("search_form"));
  f.SelectOnMapButtonClick();
  EXPECT_TRUE(pipes->Sem()->IsMask(ids[1], TTag::kMaskSelected));
  // No hits: one empty row, and a pick takes nothing.
  f.Search->setText(QStringLiteral("нет такого"));
  f.FLastSearchMoment -= 600;
  f.TimerTimer();
  ASSERT_EQ(f.Grid->rowCount(), 1);
  EXPECT_EQ(f.Grid->item(0, 0)->text(), QString());
  // Return on the empty row must not accept the dialog: the result stays Rejected and FLayer null,
  // so the caller gets no object that does not exist.
  QTest::keyClick(f.Search, Qt::Key_Return);
  EXPECT_EQ(f.result(), int(QDialog::Rejected));
  EXPECT_EQ(f.FLayer, nullptr);

  OnModal<TSearchForm>([](TSearchForm &d) {
    d.Search->setText(QStringLiteral("Труба 2"));
    d.FLastSearchMoment -= 600;
    d.TimerTimer();
    d.GridDblClick();
  });
  VGLayer *layer = nullptr;
  qint64 id = 0;
  ASSERT_TRUE(ShowSearchForm(&M, layer, id));
  EXPECT_EQ(layer, pipes);
  EXPECT_EQ(id, ids[2]);
}

TEST_F(SearchDialogs, QueryWindowListsLayersAndSelects) {
  TPromptRecorder prompt;
  M.CurrentLayer = pipes;
  ShowQuery(&M);
  // fmQuery() returns a reference to the shared window pointer. That is why the test sets it to
  // null after the delete; otherwise it would go on pointing at a destroyed window in the tests
  // that follow.
  TfmQuery &q = *fmQuery();
  ASSERT_EQ(q.lbLayers->count(), 1);
  EXPECT_EQ(q.lbLayers->currentItem()->text(), QStringLiteral("Трубы"));
  ASSERT_EQ(q.lbFields->count(), 2);
  q.lbFields->setCurrentRow(1);
  q.rgSign->button(0)->setChecked(true);
  q.edValue->setText(QStringLiteral("150"));
  q.btnSelect->click();
  // Button 0 is the greater-than sign: 200 and 300 pass 150, 100 does not.
  EXPECT_EQ(q.lblRes->text(), QStringLiteral("Найдено: 2, выделено: 2"));
  q.edValue->setText(QStringLiteral("сто"));
  q.btnSelectAnd->click();
  // D is a number column, so the word сто brings one message that quotes it.
  ASSERT_EQ(prompt.Messages.size(), 1);
  EXPECT_TRUE(prompt.Messages[0].contains(QStringLiteral("\"сто\"")));
  SaveGrab(q, QStringLiteral("query"));
  q.close();
  delete fmQuery();
  fmQuery() = nullptr;
}

TEST_F(SearchDialogs, QueryFieldsFollowAKeyboardMoveThroughTheLayers) {
  VGLayer *nodes = AddLayer(M, Full("Model", "Junction"), QStringLiteral("Узлы"),
                            {QStringLiteral("Name"), QStringLiteral("Note=Примечание"), QStringLiteral("Elev=Отметка\rType=F")});
  const qint64 low = AddPoint(nodes, 0, 1), high = AddPoint(nodes, 1, 1);
  nodes->Sem()->Put(3, low, QStringLiteral("5"), 0);
  nodes->Sem()->Put(3, high, QStringLiteral("50"), 0);
  M.CurrentLayer = pipes;
  ShowQuery(&M);
  TfmQuery &q = *fmQuery();
  ASSERT_EQ(q.lbLayers->count(), 2);
  const int from = q.lbLayers->currentRow();
  ASSERT_EQ(q.lbLayers->currentItem()->text(), QStringLiteral("Трубы"));
  q.lbLayers->setFocus();
  // The order of the layers in the list is not assumed: from the top row the key goes down, from
  // the lower one up, and with two layers either way reaches Узлы.
  QTest::keyClick(q.lbLayers, from == 0 ? Qt::Key_Down : Qt::Key_Up);
  ASSERT_EQ(q.lbLayers->currentItem()->text(), QStringLiteral("Узлы"));
  QStringList fields;
  for (int i = 0; i < q.lbFields->count(); ++i)
    fields << q.lbFields->item(i)->text();
  EXPECT_EQ(fields, (QStringList{QStringLiteral("Name"), QStringLiteral("Примечание"), QStringLiteral("Отметка")}));
  SaveGrab(q, QStringLiteral("query_keyboard_move"));
  // The chosen column is the junctions' own: "Отметка" > 10 takes one of them.
  q.lbFields->setCurrentRow(2);
  q.rgSign->button(0)->setChecked(true);
  q.edValue->setText(QStringLiteral("10"));
  q.btnSelect->click();
  EXPECT_EQ(q.lblRes->text(), QStringLiteral("Найдено: 1, выделено: 1"));
  EXPECT_TRUE(nodes->Sem()->IsMask(high, TTag::kMaskSelected));
  // The window opened on the pipes; nothing selected there shows that the query followed the move
  // to the other layer.
  EXPECT_EQ(pipes->Sem()->SelCount(), 0);
  q.close();
  delete fmQuery();
  fmQuery() = nullptr;
}

// The search matches part of a command's text whatever its case and leaves out disabled commands.
// The update handler given to calc sets its enabled state from loaded, so both commands match
// МОДЕЛ but only the first is listed until loaded turns true.
TEST(MenuSearchForm, ListsEnabledCommandsAndRunsTheChosenOne) {
  QMenuBar bar;
  QMenu *file = bar.addMenu(QStringLiteral("&Файл"));
  QAction *open = file->addAction(QStringLiteral("&Открыть модель"));
  QAction *calc = file->addAction(QStringLiteral("Расчет модели"));
  bool loaded = false;
  TfmMenuSearch::SetActionUpdate(calc, [&](QAction *A) { A->setEnabled(loaded); });
  int opened = 0;
  QObject::connect(open, &QAction::triggered, [&] { ++opened; });

  TfmMenuSearch f;
  f.SetMenu(&bar);
  f.show();
  EXPECT_EQ(f.height(), 62);
  f.edMask->setText(QStringLiteral("МОДЕЛ"));
  ASSERT_EQ(f.StringGrid->rowCount(), 1);
  EXPECT_EQ(f.StringGrid->item(0, 0)->text(), QStringLiteral("&Открыть модель"));
  EXPECT_GT(f.height(), 62);
  loaded = true;
  // Setting the same text again would emit no change signal, so the handler is called directly to
  // rebuild the list.
  f.edMaskChange();
  EXPECT_EQ(f.StringGrid->rowCount(), 2);
  f.RunRow(0);
  EXPECT_EQ(opened, 1);
  SaveGrab(f, QStringLiteral("menu_search"));
  f.edMask->setText(QStringLiteral("печать"));
  EXPECT_EQ(f.StringGrid->item(0, 0)->text(), QStringLiteral("Соответствий не найдено"));
  // Row 0 now holds the notice and row 5 does not exist; neither may run a command, so opened
  // stays 1.
  f.RunRow(0);
  f.RunRow(5);
  EXPECT_EQ(opened, 1);
  // A mask of blanks counts as empty and folds the window back to its height without a list.
  f.edMask->setText(QStringLiteral("  "));
  EXPECT_EQ(f.height(), 62);
}
