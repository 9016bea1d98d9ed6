// The device series frame over a store whose cache is written by hand.
#include "ui/frames/MeasuredChartFrame.h"

#include "../../calc/DeviceTestKit.h"
#include "../UiTestKit.h"

#include <QCategoryAxis>
#include <QChartView>
#include <QClipboard>
#include <QCoreApplication>
#include <QGraphicsTextItem>
#include <QDateTimeAxis>
#include <QGuiApplication>
#include <QLineSeries>
#include <QScatterSeries>

using namespace CalcTest;

namespace {

// Device 0 holds 23:50 and 23:55 of 11 March 2024 (an even day number) and
// 00:10 of the next day; device 1 holds nothing.
class SCADAFrame : public ::testing::Test {
protected:
  void SetUp() override {
    AddDeviceColumns(Table);
    AddDevice(Table, 100, {{"UDL", "absent.udl"}});
    AddDevice(Table, 101, {{"UDL", "absent.udl"}});
    const QString mask = Dir.filePath(QStringLiteral("p"));
    WriteCache(mask + ".SCADA100", {{At(0, 23, 50), 4}, {At(0, 23, 55), 6}, {At(1, 0, 10), 5}});
    WriteCache(mask + ".SCADA101", {});
    DM.Init(&Table, mask);
    Frame.resize(600, 300);
    Frame.show();
  }
  // The texts the chart's scene shows as axis labels, left to right, without
  // the invisible blanks that keep repeated labels apart.
  QStringList DrawnBottomLabels() {
    QCoreApplication::processEvents();
    Frame.grab();
    std::vector<std::pair<qreal, QString>> found;
    const qreal plotBottom = Frame.Chart->chart()->mapToScene(Frame.Chart->chart()->plotArea().bottomLeft()).y();
    for (QGraphicsItem *item : Frame.Chart->scene()->items())
      if (auto *text = dynamic_cast<QGraphicsTextItem *>(item); text && text->isVisible() &&
                                                                 text->sceneBoundingRect().top() >= plotBottom)
        found.emplace_back(text->sceneBoundingRect().center().x(), text->toPlainText().remove(QChar(0x200B)));
    std::sort(found.begin(), found.end(), [](auto &A, auto &B) { return A.first < B.first; });
    QStringList texts;
    for (auto &f : found) texts << f.second;
    texts.removeAll(Frame.LabelAxis->titleText());  // the axis's title under its labels
    return texts;
  }
  static double At(int DayOffset, int H, int M) {
    return double(QDate(1899, 12, 30).daysTo(QDate(2024, 3, 11)) + DayOffset) + (H * 60 + M) / 1440.0;
  }
  TPromptRecorder Prompt;
  QTemporaryDir Dir;
  TMemTable Table;
  TDataManager DM;
  TfrmSCADA Frame;
};

} // namespace

TEST_F(SCADAFrame, DaysTakeTheirShadeAndTheCopyListsEveryPoint) {
  Frame.Init(&DM, 0, At(0, 0, 0), At(2, 0, 0));
  ASSERT_EQ(Frame.Series1->count(), 3);
  EXPECT_EQ(Frame.Points().Labels[2], "2024.03.12 00:10");
  EXPECT_EQ(Frame.Marks->count(), 1);       // the odd day
  EXPECT_EQ(Frame.LightMarks->count(), 2);  // the even day, lighter
  EXPECT_NE(Frame.Marks->color(), Frame.LightMarks->color());
  EXPECT_EQ(Frame.Marks->markerShape(), QScatterSeries::MarkerShapeRotatedRectangle);
  EXPECT_EQ(Frame.TimeAxis->format(), "h:mm");
  // The time axis shows the moments' wall-clock time.
  EXPECT_EQ(QDateTime::fromMSecsSinceEpoch(qint64(Frame.Series1->at(2).x())).time(), QTime(0, 10));
  // Every point labels the bottom; the first of each day carries its date.
  EXPECT_EQ(DrawnBottomLabels(), (QStringList{"2024.03.11 23:50", "23:55", "2024.03.12 00:10"}));
  SaveGrab(Frame, "Midnight");  // 23:50 to 0:10: a line 4, 6, 5 with two light diamonds and one darker, three labels
  Frame.miCopyAsTable->trigger();
  const QStringList lines = QGuiApplication::clipboard()->text().split("\r\n", Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 3);
  EXPECT_TRUE(lines[1].endsWith("\t6"));

  // The interval limits what is shown; an empty one copies an empty text.
  Frame.Init(&DM, 0, At(0, 23, 52), At(1, 0, 0));
  EXPECT_EQ(Frame.Series1->count(), 1);
  Frame.Init(&DM, 1, At(0, 0, 0), At(2, 0, 0));
  EXPECT_EQ(Frame.Series1->count(), 0);
  EXPECT_EQ(Frame.Marks->count() + Frame.LightMarks->count(), 0);
  EXPECT_TRUE(Frame.LabelAxis->categoriesLabels().isEmpty());
  Frame.miCopyAsTableClick();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "");
  // A negative device number changes nothing.
  Frame.Init(&DM, -1, At(0, 0, 0), At(2, 0, 0));
  EXPECT_EQ(Frame.Dev, 1);
}

TEST_F(SCADAFrame, TheHintShowsThePointLeftOfTheMouseWithin15Pixels) {
  Frame.Init(&DM, 0, At(0, 0, 0), At(2, 0, 0));
  const QPoint p = Frame.ToPixel(At(0, 23, 55), 6).toPoint();
  struct Case { QPoint Offset; bool Shown; };
  const Case cases[] = {{{3, 10}, true}, {{3, -10}, true}, {{3, 20}, false}, {{-3, 0}, false}};
  for (const Case &c : cases) {
    Frame.ChartMouseMove(p + c.Offset);
    EXPECT_EQ(Frame.LastHint(), c.Shown ? "11.03.2024 23:55:00\n6.00" : "") << c.Offset.x() << ' ' << c.Offset.y();
  }
}
