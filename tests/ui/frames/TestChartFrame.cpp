#include "ui/frames/ChartFrame.h"

#include "../UiTestKit.h"
#include "FramesTestKit.h"

#include "core/Errors.h"
#include "core/AttributeTable.h"
#include "geo/VectorLayer.h"
#include "ui/frames/FieldSelectDialog.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QCoreApplication>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QLegend>
#include <QLegendMarker>
#include <QChartView>
#include <QLineSeries>
#include <QListWidget>
#include <QPieSeries>

#include <gtest/gtest.h>

#include <cmath>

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
  // Asked from the event loop, never inside the list's own signal.
  EXPECT_TRUE(asked.isEmpty());
  QCoreApplication::processEvents();
  ASSERT_EQ(asked.size(), 1);
  EXPECT_EQ(asked[0], QStringLiteral("ResPress=Напор\r\nResFlow=Расход9"));
  f.RefreshButtonClick();
  QCoreApplication::processEvents();
  EXPECT_EQ(asked.value(1), QStringLiteral("ResFlow=Расход9"));
  OnModal<TfmFieldSelect>([](TfmFieldSelect &D) { D.reject(); });
  f.ChooseFieldsItemClick();
  QCoreApplication::processEvents();
  EXPECT_EQ(asked.size(), 2);  // cancelled: no new chart
  // A frame gone before the event loop asks nothing.
  auto gone = std::make_unique<TfrmChart>();
  gone->BuildGraph = f.BuildGraph;
  gone->SetObjLayer(layer.get());
  gone->FieldsListCheckBox->item(1)->setCheckState(Qt::Checked);
  gone.reset();
  QCoreApplication::processEvents();
  EXPECT_EQ(asked.size(), 2);
}

// Two series over a day in hourly reports: each in its own colour, the time
// axis labelled at whole hours, as many as fit without cutting a label.
TEST(ChartFrame, TwoSeriesOverADayHaveTheirOwnColoursAndWholeHourLabels) {
  TStringList t = Lines({QStringLiteral("Time=Время\tResHead=Напор\tResPress=Давление")});
  for (int h = 0; h <= 24; ++h)
    t.Add(QStringLiteral("%1\t%2\t%3").arg(h).arg(50 + 10 * std::sin(h / 4.0)).arg(20 + 5 * std::cos(h / 3.0)));
  const TStringList params = Lines({QStringLiteral("TimeStep=3600"), QStringLiteral("StartDay=45000"),
                                    QStringLiteral("StartSec=0")});
  for (const int width : {1400, 560}) {
    SCOPED_TRACE(width);
    TfrmChart f;
    f.resize(width, 420);
    f.show();
    ASSERT_TRUE(f.InitChart(t, &params));
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    const QList<QAbstractSeries *> series = f.Chart->chart()->series();
    ASSERT_EQ(series.size(), 2);
    const QColor first = qobject_cast<QLineSeries *>(series[0])->pen().color();
    const QColor second = qobject_cast<QLineSeries *>(series[1])->pen().color();
    EXPECT_NE(first, second);
    // The legend's markers show the series' colours.
    const QList<QLegendMarker *> markers = f.Chart->chart()->legend()->markers();
    ASSERT_EQ(markers.size(), 2);
    EXPECT_EQ(markers[0]->brush().color(), first);
    EXPECT_EQ(markers[1]->brush().color(), second);
    // Both colours are drawn.
    const QImage shot = f.Chart->grab().toImage();
    shot.save(TestOutDir() + QStringLiteral("/chart_two_series_%1.png").arg(width));
    const auto pixelsOf = [&shot](const QColor &C) {
      int n = 0;
      for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
          n += shot.pixelColor(x, y) == C;
      return n;
    };
    EXPECT_GT(pixelsOf(first), 200);
    EXPECT_GT(pixelsOf(second), 200);
    // The axis says "0:00", "k:00", "2k:00", ... and the scene draws those texts whole.
    auto *axis = qobject_cast<QCategoryAxis *>(f.Chart->chart()->axes(Qt::Horizontal).first());
    ASSERT_NE(axis, nullptr);
    const QStringList labels = axis->categoriesLabels();
    ASSERT_GE(labels.size(), 3);
    const int stride = labels[1].section(':', 0, 0).toInt();
    // A time of day comes again after midnight (the axis tells it apart by
    // zero-width spaces only).
    for (int i = 0; i < labels.size(); ++i)
      EXPECT_EQ(QString(labels[i]).remove(QChar(0x200B)), QStringLiteral("%1:00").arg(i * stride % 24));
    QStringList drawn;
    for (QGraphicsItem *item : f.Chart->scene()->items())
      if (auto *text = dynamic_cast<QGraphicsTextItem *>(item); text && text->isVisible() &&
                                                                   text->toPlainText().contains(':'))
        drawn << text->toPlainText();
    drawn.sort();
    QStringList expected = labels;
    expected.sort();
    EXPECT_EQ(drawn, expected);
    if (width == 1400) {
      EXPECT_EQ(stride, 1) << "every hour fits a wide chart";
    }
  }
}

TEST(ChartFrame, BarsOfRepeatedNamesAllStandOnTheAxis) {
  // A report's first column may name two rows alike: each row is a bar of
  // its own, under its own place on the axis.
  const TStringList t = Lines({QStringLiteral("Name=Название\tValue=Значение"), QStringLiteral("Насос\t3"),
                               QStringLiteral("Насос\t5"), QStringLiteral("Узел\t2"), QStringLiteral("Насос\t4")});
  const TStringList params = Lines({QStringLiteral("Type Value=TBarSeries")});
  TfrmChart f;
  f.resize(640, 400);
  ASSERT_TRUE(f.InitChart(t, &params));
  auto *bars = qobject_cast<QBarSeries *>(f.Chart->chart()->series().value(0));
  ASSERT_NE(bars, nullptr);
  ASSERT_EQ(bars->barSets().value(0)->count(), 4);
  auto *axis = qobject_cast<QBarCategoryAxis *>(f.Chart->chart()->axes(Qt::Horizontal).first());
  ASSERT_NE(axis, nullptr);
  QStringList names = axis->categories();
  for (QString &n : names) n.remove(QChar(0x200B));
  EXPECT_EQ(names, (QStringList{"Насос", "Насос", "Узел", "Насос"}));
}
