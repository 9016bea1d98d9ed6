#include "TestData.h"

#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QString Suffix = sizeof(void *) == 8 ? QStringLiteral(" (x64)") : QStringLiteral(" (x32)");

struct TRun {
  int Code = -1;
  QString Out, Err;
};

// Runs the program under xvfb-run with Args; it saves Picture once drawn and
// quits, printing its caption and its main log.
TRun Start(const QTemporaryDir &Home, const QStringList &Args, const QString &Picture) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("XDG_CONFIG_HOME", Home.filePath("config"));
  env.insert("XDG_CACHE_HOME", Home.filePath("cache"));
  env.insert("TEMP", Home.filePath("tmp"));
  env.insert("RIVELO_SCREENSHOT", Picture);
  env.remove("QT_QPA_PLATFORM"); // a real X server this time
  p.setProcessEnvironment(env);
  QDir().mkpath(Home.filePath("config"));
  p.start(QStringLiteral("xvfb-run"), QStringList{"-a", RIVELO_PROGRAM} + Args);
  TRun r;
  if (!p.waitForFinished(60000)) {
    p.kill();
    p.waitForFinished();
    r.Err = "the program did not quit";
    return r;
  }
  r.Code = p.exitCode();
  r.Out = QString::fromUtf8(p.readAllStandardOutput());
  r.Err = QString::fromUtf8(p.readAllStandardError());
  return r;
}

TEST(Start, TheProgramStartsAndOpensTheProjectGivenOnTheCommandLine) {
  ASSERT_FALSE(QStandardPaths::findExecutable("xvfb-run").isEmpty()) << "xvfb is missing (scripts/deps.sh)";
  const QString project = QFileInfo(TestDataDir() + "/map_water_project.darOdizo").absoluteFilePath();
  struct Case {
    const char *Name;
    QStringList Args;
    QString Caption;
  };
  const Case cases[] = {
      {"bare", {}, "Ривело" + Suffix},
      {"project", {project}, project + " - Ривело" + Suffix},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Name);
    QTemporaryDir home;
    const QString picture = TestOutDir() + "/" + c.Name + ".png";
    QFile::remove(picture);
    const TRun r = Start(home, c.Args, picture);
    ASSERT_EQ(r.Code, 0) << r.Err.toStdString();
    const QStringList lines = r.Out.split("\n");
    ASSERT_GE(lines.size(), 2) << r.Out.toStdString();
    EXPECT_EQ(lines[0], c.Caption);
    EXPECT_TRUE(r.Out.contains("Каталог временных файлов: " + home.filePath("tmp") + "/Rivelo/\r\n"))
        << r.Out.toStdString();
    const QImage shot(picture);
    EXPECT_FALSE(shot.isNull()) << picture.toStdString();
    EXPECT_GT(shot.width(), 200);
  }
}

} // namespace
