#include "app/ContextHelp.h"
#include "app/StatusLine.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(StatusLine, ThePanelUnderThePointerAndItsHint) {
  struct Case {
    int X, Panel;
  };
  // Panels 100, 25, 150, 300 and 50 pixels wide: right edges 100, 125, 275, 575, 625.
  const Case cases[] = {{0, 0}, {99, 0}, {100, 1}, {124, 1}, {125, 2}, {574, 3}, {575, 4}, {624, 4}, {5000, 4}};
  for (const Case &c : cases)
    EXPECT_EQ(TStatusLine::PanelAt(c.X), c.Panel) << c.X;
  EXPECT_EQ(TStatusLine::Hint(TStatusLine::PanelAt(5000), true), "Координата под указателем");
  EXPECT_EQ(TStatusLine::Hint(1, true), "Расчет актуален");
  EXPECT_EQ(TStatusLine::Hint(1, false), "Требуется пересчет модели");
  EXPECT_EQ(TStatusLine::Hint(7, true), QString());
}

// The measured data's panel grows to its text into the room the bar has
// beyond the others, the coordinates keeping theirs; the hints follow.
TEST(StatusLine, TheMeasuredDataPanelGrowsIntoSpareRoom) {
  struct Case {
    int Width, DataNeed, CoordNeed, Data, Last;
  };
  const Case cases[] = {
      {1400, 200, 120, 300, 825},  // fits: the design widths, the rest to the coordinates
      {1400, 500, 120, 500, 625},  // grows by what it needs
      {1400, 2000, 120, 1005, 120}, // as far as the coordinates let it
      {600, 500, 40, 300, 50},     // a bar narrower than the panels: nothing to spare
  };
  for (const Case &c : cases) {
    const auto w = TStatusLine::LaidOut(c.Width, c.DataNeed, c.CoordNeed);
    EXPECT_EQ(w[3], c.Data) << c.Width << ' ' << c.DataNeed;
    EXPECT_EQ(w[4], c.Last) << c.Width << ' ' << c.DataNeed;
    EXPECT_EQ(w[0] + w[1] + w[2], 275);
  }
  const auto grown = TStatusLine::LaidOut(1400, 500, 120);
  EXPECT_EQ(TStatusLine::PanelAt(770, grown), 3);
  EXPECT_EQ(TStatusLine::PanelAt(775, grown), 4);
}

TEST(StatusLine, ScaleAndCoordinates) {
  EXPECT_EQ(TStatusLine::ScaleText("1:2000"), "M=1:2000");
  EXPECT_EQ(TStatusLine::CoordText(0, 1.5, -20), "X: 1.5; Y: -20");
  EXPECT_EQ(TStatusLine::CoordText(256 + 7, 37.25, 55.75), "Lon: 37.25; Lat: 55.75");
  EXPECT_EQ(TStatusLine::CoordText(512, 0.1, 2), "X: 0.1; Y: 2");
  // The coordinate setting's decimals; degrees keep six at least.
  EXPECT_EQ(TStatusLine::CoordText(0, 4417563.123456789012, -20, 2), "X: 4417563.12; Y: -20.00");
  EXPECT_EQ(TStatusLine::CoordText(256 + 7, 37.123456789, 55.75, 2), "Lon: 37.123457; Lat: 55.750000");
}

TEST(ContextHelp, TheTopicOfAButtonFallsBackToTheWindow) {
  const QStringList parts = TContextHelp::TopicParts({"MainForm", "pnlTop", "sbOpen"}, "LoadProjectAction");
  EXPECT_EQ(parts, QStringList({"MainForm", "LoadProjectAction"}));
  QString miss;
  const QString dir = "/prog";
  EXPECT_EQ(TContextHelp::FindPage(parts, dir, false, {"MainForm LoadProjectAction.html"}, miss),
            "/prog/Help/MainForm LoadProjectAction.html");
  EXPECT_EQ(miss, QString());
  EXPECT_EQ(TContextHelp::FindPage(parts, dir, false, {"MainForm.html"}, miss), "/prog/Help/MainForm.html");
  EXPECT_EQ(miss, "/prog/Help/MainForm LoadProjectAction.html");
  EXPECT_EQ(TContextHelp::FindPage(parts, dir, false, {}, miss), QString());
  EXPECT_EQ(TContextHelp::MissLine(miss), "Не найден файл помощи: /prog/Help/MainForm LoadProjectAction.html");
  EXPECT_EQ(TContextHelp::TopicParts({"MainForm", "0"}, QString()), QStringList({"MainForm", "0"}));
}

TEST(ContextHelp, InDebugModeAPagePresentInTheFolderIsTaken) {
  QTemporaryDir dir;
  QDir(dir.path()).mkpath("Help");
  QFile f(dir.filePath("Help/MainForm.html"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.close();
  QString miss;
  EXPECT_EQ(TContextHelp::FindPage({"MainForm", "X"}, dir.path(), true, {}, miss), dir.filePath("Help/MainForm.html"));
}

} // namespace
