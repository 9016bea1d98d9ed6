/*
 * Starts the built program twice, bare and with a project path, each time in a fresh home folder,
 * and checks its exit code, the caption, layer list and temporary folder it prints, and the
 * picture it saves.
 */
#include "StartKit.h"
#include "TestData.h"

#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using StartTest::Start;
using StartTest::TRun;

// Taken from the pointer size of the test's own build, so the captions match only when test and
// program have the same width.
const QString Suffix = sizeof(void *) == 8 ? QStringLiteral(" (x64)") : QStringLiteral(" (x32)");

TEST(Start, TheProgramStartsAndOpensTheProjectGivenOnTheCommandLine) {
  ASSERT_FALSE(QStandardPaths::findExecutable("xvfb-run").isEmpty()) << "xvfb is missing (scripts/deps.sh)";
  const QString project = QFileInfo(TestDataDir() + "/map_water_project.darOdizo").absoluteFilePath();
  struct Case {
    const char *Name;
    QStringList Args;
    QString Caption;
    QString Layers; // a pattern of the layer tree's line
  };
  const Case cases[] = {
      {"bare", {}, "Ривело" + Suffix, "^Слои: $"},
      {"project", {project}, project + " - Ривело" + Suffix, "^Слои: .*Узлы, Резервуары, Баки, Трубы, "},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Name);
    QTemporaryDir home;
    const QString picture = TestOutDir() + "/" + c.Name + ".png";
    // A picture left by an earlier run would satisfy the image checks even if this run saved none.
    QFile::remove(picture);
    const TRun r = Start(home, c.Args, picture);
    ASSERT_EQ(r.Code, 0) << r.Err.toStdString();
    const QStringList lines = r.Out.split("\n");
    ASSERT_GE(lines.size(), 2) << r.Out.toStdString();
    EXPECT_EQ(lines[0], c.Caption);
    EXPECT_TRUE(QRegularExpression(c.Layers).match(lines[1]).hasMatch()) << lines[1].toStdString();
    EXPECT_TRUE(r.Out.contains("Каталог временных файлов: " + home.filePath("tmp") + "/Rivelo/\r\n"))
        << r.Out.toStdString();
    const QImage shot(picture);
    EXPECT_FALSE(shot.isNull()) << picture.toStdString();
    EXPECT_GT(shot.width(), 200);
  }
}

} // namespace
