// The reference book's dialog: names, inspector, new entries, the chart and
// how it closes.
#include "ui/frames/ReferenceBookDialog.h"

#include "../../app/PropTreeKit.h"
#include "../UiTestKit.h"
#include "FramesTestKit.h"

#include "core/TreeModel.h"
#include "ui/TreeGrid.h"

#include <QAreaSeries>
#include <QHeaderView>
#include <QLineEdit>
#include <QLineSeries>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>

using namespace PropTreeTest;

namespace {

// A model with one pattern table of two entries: e1 carries four multipliers on separate lines, e2
// only a name. The tests lean on that difference, as the chart has four points for one and none
// for the other.
class Guide : public TModelFixture {
protected:
  void SetUp() override {
    TModelFixture::SetUp();
    M.LoadGroups(StandardGroups());
    table = AddLayer(M, Full("Table", "Pattern"), QStringLiteral("Профили"),
                     {QStringLiteral("Name=Название"), QStringLiteral("Data=Множители\r\nGroup=Value")});
    e1 = T().Add(T().NextID());
    e2 = T().Add(T().NextID());
    // Columns count from 1 in the order given to AddLayer: 1 is Name, 2 is Data.
    T().Put(1, e1, QStringLiteral("Суточный"), 0);
    T().Put(2, e1, QStringLiteral("1\r\n0.5\r\n2\r\n1.5"), 0);
    T().Put(1, e2, QStringLiteral("Ночной"), 0);
  }
  TMemTable &T() { return *table->Sem(); }

  TAlphaRender M;
  VGLayer *table = nullptr;
  qint64 e1 = 0, e2 = 0;
  TPromptRecorder Recorder;
};

TEST_F(Guide, ShowsNamesInspectorAndChart) {
  TGuideForm f(&M, &T(), e1);
  f.show();
  EXPECT_EQ(f.windowTitle(), QStringLiteral("Справочник"));
  EXPECT_EQ(f.NamesGrid->width(), 201);
  EXPECT_EQ(f.NamesGrid->rowHeight(0), 16);
  EXPECT_EQ(f.NamesGrid->rowCount(), 2);
  EXPECT_EQ(f.NamesGrid->horizontalHeaderItem(0)->text(), QStringLiteral("Название"));
  EXPECT_EQ(f.NamesGrid->item(1, 0)->text(), QStringLiteral("Ночной"));
  EXPECT_EQ(f.NamesGrid->currentRow(), 0);
  EXPECT_EQ(f.Inspector->View().size(), 2u);
  EXPECT_EQ(f.SeriesLine->count(), 4);
  // Points are numbered from 0 and each line of Data gives a y, so the fourth line, 1.5, lands at
  // (3, 1.5).
  EXPECT_EQ(f.SeriesLine->at(3), QPointF(3, 1.5));
  EXPECT_EQ(f.Series->brush().color(), QColor(Qt::gray));
  SaveGrab(f, "guide");
  // A multi-line value is read-only and its group's button opens the table.
  f.Inspector->SetActiveCell(1, 1);
  auto *ed = qobject_cast<QLineEdit *>(f.Inspector->EditControl);
  ASSERT_NE(ed, nullptr);
  EXPECT_TRUE(ed->isReadOnly());
  EXPECT_EQ(ed->text(), QStringLiteral("1..."));
  int opened = 0;
  f.EditColumns = [&](std::vector<TGroupColumn> &Cols, bool) {
    ++opened;
    Cols[0].Data = QStringList{QStringLiteral("7")};
    return true;
  };
  auto *dots = ed->findChild<QToolButton *>();
  ASSERT_NE(dots, nullptr);
  dots->click();
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(T().Get(2, e1, -1), QStringLiteral("7"));
  EXPECT_EQ(f.SeriesLine->count(), 1);
  // Choosing the other entry changes inspector and chart.
  f.NamesGrid->setCurrentCell(1, 0);
  EXPECT_EQ(f.Core.ID, e2);
  EXPECT_EQ(f.SeriesLine->count(), 0);
}

TEST_F(Guide, EmptyTableAndNewEntry) {
  VGLayer *curves = AddLayer(M, Full("Table", "Curve"), QStringLiteral("Кривые"), {QStringLiteral("Name")});
  TGuideForm f(&M, curves->Sem(), 0);
  f.show();
  // An empty table still shows one row with a notice, so the number of entries must be read from
  // the table and not from the grid.
  ASSERT_EQ(f.NamesGrid->rowCount(), 1);
  EXPECT_EQ(f.NamesGrid->item(0, 0)->text(), QStringLiteral("<<< Список пуст >>>"));
  EXPECT_EQ(f.Inspector->View().size(), 0u);
  f.btnAdd->click();
  ASSERT_EQ(curves->Sem()->Count(), 1);
  EXPECT_EQ(f.NamesGrid->item(0, 0)->text(), QStringLiteral("Новая запись"));
  EXPECT_EQ(f.Core.ID, curves->Sem()->GetKey(0));
  // This table has the Name column alone, hence one inspector row.
  EXPECT_EQ(f.Inspector->View().size(), 1u);
}

TEST_F(Guide, DoubleClickReturnsTheEntryClosingReturnsNothing) {
  qint64 id = 12345; // not in the table: the first entry is selected
  OnModal<TGuideForm>([this](TGuideForm &F) {
    EXPECT_EQ(F.Core.ID, e1);
    F.NamesGrid->setCurrentCell(1, 0);
    F.NamesGridDblClick();
  });
  EXPECT_TRUE(SelectFromGuide(&M, &T(), id));
  EXPECT_EQ(id, e2);
  OnModal<TGuideForm>([](TGuideForm &F) {
    F.NamesGrid->setCurrentCell(0, 0);
    F.close();
  });
  // id comes in as e2 and the handler moves to e1 before closing, so the unchanged id shows that a
  // mere selection is not written back.
  EXPECT_FALSE(SelectFromGuide(&M, &T(), id));
  EXPECT_EQ(id, e2);
}

} // namespace
