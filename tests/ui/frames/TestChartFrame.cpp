#include "ui/frames/ChartFrame.h"

#include "../UiTestKit.h"
#include "FramesTestKit.h"

#include "core/Errors.h"
#include "core/VORNMemTable.h"
#include "geo/VornGisLayer.h"
#include "ui/frames/OXU_FieldSelect.h"

#include <QChart>
#include <QChartView>
#include <QLineSeries>
#include <QListWidget>
#include <QPieSeries>

#include <gtest/gtest.h>

namespace {

TStringList Lines(const QStringList &L) {
  TStringList s;
  for (const QString &l : L) s.Add(l);
  return s;
}

const double Tol = 1e-9;  // exact decimal arithmetic

} // namespace

TEST(ChartFrame, DrawsSeriesPansZoomsAndHands) {
  TfrmChart f;
  f.resize(640, 400);
  f.SetTitle(QStringLiteral("Узел 5"));
  TStringList t = Lines({QStringLiteral("Time=Время\tResPress=Напор\tFlow=Расход"), QStringLiteral("6\t30\t1"),
                         QStringLiteral("7\t42\t2")});
  t.Add(QStringLiteral("8\t36\nC=255\nL=Start\t3"));
  const TStringList params = Lines({QStringLiteral("TimeStep=600"), QStringLiteral("StartDay=1"),
                                    QStringLiteral("StartSec=82800"), QStringLiteral("Type Flow=TPointSeries")});
  ASSERT_TRUE(f.InitChart(t, &params));
  ASSERT_EQ(f.Chart->chart()->series().size(), 2);
  auto *line = qobject_cast<QLineSeries *>(f.Chart->chart()->series().first());
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->pen().width(), 3);
  EXPECT_EQ(line->at(2), QPointF(4800, 36));
  EXPECT_NEAR(f.YRange().Min, -4, Tol);  // both series: 1 - 5 to 42 + 5
  EXPECT_NEAR(f.YRange().Max, 47, Tol);
  f.show();
  // A red point at 36, the axis labelled "0:00" at 3600 and "Start 3.00" at 4800.
  SaveGrab(f, QStringLiteral("ChartLineAndPoints"));

  const QPointF at = f.Chart->chart()->mapToPosition(QPointF(3600, 30), line);
  f.ChartMouseMove(f.Chart->mapFromScene(at));
  EXPECT_EQ(f.LastHint(), QStringLiteral("Напор 0:00\rX: 1:00\rY: 30.00"));
  f.ChartMouseDown(QPoint(100, 100));
  f.ChartMouseMove(QPoint(100, 120));  // dragged down: the values move up
  EXPECT_GT(f.YRange().Min, -4);
  f.ChartMouseUp();
  ASSERT_TRUE(f.InitChart(t, &params));

  const TAxisRange x = f.XRange();
  f.ChartMouseWheel(-120);
  EXPECT_NEAR(f.XRange().Max - f.XRange().Min, (x.Max - x.Min) * 1.1, 1e-6);
  EXPECT_NEAR(f.YRange().Min + f.YRange().Max, 43, 1e-6);  // about the centre
  f.ChartMouseWheel(120);
  EXPECT_NEAR(f.YRange().Max - f.YRange().Min, 51 * 1.1 * 0.9, 1e-6);

  TStringList shown;
  QString caption;
  f.ShowTab = [&](const TStringList &T, const QString &C) {
    shown = T;
    caption = C;
  };
  EXPECT_EQ(f.SourceDataItem->text(), QStringLiteral("Исходные данные"));
  f.SourceDataItem->trigger();
  EXPECT_EQ(caption, QStringLiteral("Данные Узел 5"));
  EXPECT_EQ(shown.Count(), t.Count());

  // Only the first column: a chart without series, and still a success.
  EXPECT_TRUE(f.InitChart(Lines({QStringLiteral("Time=Время"), QStringLiteral("1"), QStringLiteral("2")}), nullptr));
  EXPECT_TRUE(f.Chart->chart()->series().isEmpty());
}

TEST(ChartFrame, PieAndItsFailure) {
  TfrmChart f;
  f.resize(400, 300);
  ASSERT_TRUE(f.InitPie(Lines({QStringLiteral("Name=Имя\tV=Доля"), QStringLiteral("А\t1"), QStringLiteral("Б\t3")})));
  auto *pie = qobject_cast<QPieSeries *>(f.Chart->chart()->series().value(0));
  ASSERT_NE(pie, nullptr);
  EXPECT_EQ(pie->count(), 2);
  f.show();
  SaveGrab(f, QStringLiteral("ChartPie"));  // a flat pie, a quarter "А" and three quarters "Б"
  EXPECT_THROW(f.InitPie(Lines({QStringLiteral("A\tB\tC"), QStringLiteral("1\t2\t3")})), ERvError);
  EXPECT_EQ(pie, f.Chart->chart()->series().value(0));  // a failure leaves the chart
}

TEST(ChartFrame, FieldListFollowsObjFieldsAndAsksForNewCharts) {
  TPromptRecorder prompt;
  auto layer = std::make_unique<VGLayer>(QStringLiteral("Nodes=Узлы"), 1);
  TMemTable &sem = *layer->Sem();
  sem.AddCol(QStringLiteral("Name=Имя"));
  sem.AddCol(QStringLiteral("ResPress=Напор\rType=N"));
  sem.AddCol(QStringLiteral("ResFlow=Расход\rType=N"));
  TfrmChart f;
  f.InitChart(Lines({QStringLiteral("Time=Время\tResPress=Напор"), QStringLiteral("1\t2")}), nullptr);
  EXPECT_TRUE(f.FieldsListCheckBox->isHidden());
  QStringList asked;
  f.BuildGraph = [&](VGLayer *, const QString &Fields, qint64 ID) { asked << Fields + QString::number(ID); };
  f.ObjID = 9;
  f.SetObjLayer(layer.get());
  f.SetObjFields(QStringLiteral("ResFlow=Расход"));
  EXPECT_FALSE(f.FieldsListCheckBox->isHidden());
  ASSERT_EQ(f.FieldsListCheckBox->count(), 2);
  EXPECT_EQ(f.FieldsListCheckBox->item(0)->checkState(), Qt::Unchecked);
  EXPECT_EQ(f.FieldsListCheckBox->item(1)->checkState(), Qt::Checked);
  EXPECT_TRUE(asked.isEmpty());  // setting the ticks asks nothing
  f.FieldsListCheckBox->item(0)->setCheckState(Qt::Checked);
  ASSERT_EQ(asked.size(), 1);
  EXPECT_EQ(asked[0], QStringLiteral("ResPress=Напор\r\nResFlow=Расход9"));
  f.RefreshButtonClick();
  EXPECT_EQ(asked.value(1), QStringLiteral("ResFlow=Расход9"));
  OnModal<TfmFieldSelect>([](TfmFieldSelect &D) { D.reject(); });
  f.ChooseFieldsItemClick();
  EXPECT_EQ(asked.size(), 2);  // cancelled: no new chart
}
