/*
 * Checks two result panes on their own: the log, which turns lines into rows and hands a
 * double-clicked object to PosBackground, and the table, which sorts by heading and hands chart
 * data to ShowChart.
 */
#include "../../map/MapTestKit.h"


#include "ui/frames/LogFrame.h"
#include "ui/frames/ReportTableFrame.h"

#include <QHeaderView>
#include <QTableView>
#include <gtest/gtest.h>

namespace {

using namespace MapTest;

TEST(LogFrame, ShowsOneRowWhenEmptyAndPassesAPointingLineToItsOwner) {
  TfrmLog frame;
  frame.Init(nullptr);
  // The empty log still has one row, but it does not add to the count later: two Add calls give
  // two rows, not three.
  EXPECT_EQ(frame.ListBox->model()->rowCount(), 1);
  EXPECT_EQ(frame.AsText(), QString());

  TAlphaRender m;
  m.LoadGroups(StandardGroups());
  VGLayer *j = AddLayer(m, Full("Model", "Junction"), "Узлы", {"Name=Название"});
  const qint64 id = AddPoint(j, 1, 1);
  j->Sem()->Put(j->Sem()->ColID("Name"), id, "J1", 0);
  frame.SetModel(&m);
  frame.Add("Расчет закончен", nullptr);
  frame.Add("Узел=" + QString::number(id), j);
  EXPECT_EQ(frame.ListBox->model()->rowCount(), 2);
  // The line carries the object's id after the equals sign; the row shows the object's Name, then
  // the part before the sign.
  EXPECT_EQ(frame.ListBox->model()->index(1, 0).data().toString(), "J1: Узел");

  VGLayer *centred = nullptr;
  qint64 centredId = 0;
  frame.PosBackground = [&](VGLayer *L, qint64 ID) {
    centred = L;
    centredId = ID;
    return true;
  };
  frame.ListBox->setCurrentIndex(frame.ListBox->model()->index(0, 0));
  frame.ListBoxDblClick();
  EXPECT_EQ(centred, nullptr);
  frame.ListBox->setCurrentIndex(frame.ListBox->model()->index(1, 0));
  frame.ListBoxDblClick();
  EXPECT_EQ(centred, j);
  EXPECT_EQ(centredId, id);
}

TEST(TabFrame, HeadingClicksSortAndTheChartMenuAsksTheOwner) {
  TfrmTab frame;
  TStringList table;
  table.Add("Name=Название\tVol=Объем" + QString(QChar(0x1A)) + "F");
  table.Add("a\t10");
  table.Add("b\t9");
  frame.Init(table);
  QAbstractItemModel *model = frame.StringGrid->model();
  EXPECT_EQ(model->columnCount(), 2);
  EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(), "Объем");
  frame.StringGridFixedCellClick(1);
  // Sorted as numbers, 9 comes before 10; as text, 10 would come first. A second click on the same
  // heading reverses the order.
  EXPECT_EQ(model->index(0, 1).data().toString(), "9");
  frame.StringGridFixedCellClick(1);
  EXPECT_EQ(model->index(0, 1).data().toString(), "10");

  QString caption;
  int bars = -1;
  frame.ShowChart = [&](const TStringList &Chart, const QString &C, const TStringList &) {
    caption = C;
    // The first line of Chart is not a data row, so rows a and b give 3 - 1 = 2 bars.
    bars = Chart.Count() - 1;
  };
  frame.StringGrid->setCurrentIndex(model->index(0, 1));
  frame.BuildChart(false);
  EXPECT_EQ(caption, "График Объем");
  EXPECT_EQ(bars, 2);
}

} // namespace
