// The built program runs a real network end to end, opened on the command
// line with "Расчет" run to its end, and its heads match the reference
// engine's: Net2 brought into the water template and saved as a project, and
// the sample project res/samples/Net2.darOdizo, which scripts/run.sh shows
// where there is no display.

#include "StartKit.h"
#include "TestData.h"

#include "../map/MapTestKit.h"
#include "OracleReference.h"
#include "app/MainContext.h"
#include "app/ModelFile.h"
#include "app/ResultsFiles.h"
#include "core/TempFolder.h"
#include "inp/SectionTables.h"
#include "inp/WaterImport.h"
#include "map/LoadWarnings.h"

#include <QFileInfo>
#include <QColor>
#include <QImage>
#include <QStandardPaths>
#include <QtEndian>

#include <cmath>

namespace {

struct TRunCase {
  const char *Name;
  // Writes the project into Home, reads it into Model and answers its path.
  QString (*Make)(const QTemporaryDir &Home, TAlphaRender &Model);
  // The project's theme colours the pipes by their calculated flow.
  bool FlowTheme;
};

QString ImportedNet2(const QTemporaryDir &Home, TAlphaRender &Model) {
  const QString project = Home.filePath("Net2.darOdizo");
  EXPECT_EQ(MapTest::Load(Model, MapTest::TemplateLines("Empty.darOdizo")), QString());
  TMultyTable in;
  in.ImportFromINP(TMultyTable::AnsiToLines(FileBytes(OracleDataDir() + "/epanet/small/Net2.inp")));
  TLoadWarnings warnings;
  ImportWaterModel(Model, in, true, warnings);
  WriteModelFile(Model, project);
  return project;
}

QString SampleNet2(const QTemporaryDir &Home, TAlphaRender &Model) {
  const QString project = Home.filePath("Net2.darOdizo");
  EXPECT_TRUE(QFile::copy(TestDataDir() + "/../../res/samples/Net2.darOdizo", project));
  EXPECT_EQ(ReadModelFile(Model, project).Error, QString());
  return project;
}

void PrintTo(const TRunCase &Case, std::ostream *Os) { *Os << Case.Name; }

const TRunCase RunCases[] = {{"ImportedNet2", ImportedNet2, false}, {"SampleNet2", SampleNet2, true}};

class StartRun : public ::testing::TestWithParam<TRunCase> {};

TEST_P(StartRun, RunsToItsEndInTheProgramAsTheReferenceDoes) {
  ASSERT_FALSE(QStandardPaths::findExecutable("xvfb-run").isEmpty()) << "xvfb is missing (scripts/deps.sh)";
  QTemporaryDir home;
  TAlphaRender model;
  const QString project = GetParam().Make(home, model);
  ASSERT_FALSE(HasFailure());

  const QString picture = TestOutDir() + "/" + GetParam().Name + ".png";
  QFile::remove(picture);
  const StartTest::TRun r = StartTest::Start(home, {project}, picture, {"RIVELO_RUN=1"});
  ASSERT_EQ(r.Code, 0) << r.Err.toStdString();
  QStringList lines = r.Out.split("\n");
  if (!lines.isEmpty() && lines.last().isEmpty())
    lines.removeLast();
  ASSERT_GE(lines.size(), 3) << r.Out.toStdString();
  EXPECT_EQ(lines[lines.size() - 2], "Расчет закончен");
  EXPECT_EQ(lines.last(), "56"); // records of the file, read again at the end
  EXPECT_TRUE(r.Out.contains("Время расчета ")) << r.Out.toStdString();
  const QImage shot(picture);
  ASSERT_FALSE(shot.isNull());
  if (GetParam().FlowTheme) {
    // The trunk mains carry 600 GPM and more at the start, which the theme
    // draws in its last colour: the run's flows reached the map.
    int top = 0;
    for (int y = 0; y < shot.height(); ++y)
      for (int x = 0; x < shot.width(); ++x)
        top += shot.pixelColor(x, y) == QColor(224, 0, 0);
    EXPECT_GT(top, 100);
  }

  // The program's results, read as the window reads them.
  const QString folder = home.filePath("tmp") + "/Rivelo/";
  EXPECT_TRUE(FileBytes(ProjectTempFile(folder, project, ".TempINP")).contains("[Junctions]"));
  TMainContext c;
  TResultsFiles results(c);
  results.Render = &model;
  c.ResFile = std::make_unique<QFile>(ProjectTempFile(folder, project, ".ResWater"));
  ASSERT_TRUE(c.ResFile->open(QIODevice::ReadOnly));
  results.ProgramVersion = qFromLittleEndian<quint64>(c.ResFile->peek(8).constData());
  ASSERT_TRUE(results.ReadWaterResultsHeader(c.ResFile.get()));
  EXPECT_EQ(c.RunDataCount, 56);
  EXPECT_EQ(c.ReportStep, 3600);

  const Oracle::TReference ref = Oracle::LoadReference(TestDataDir() + "/oracle/epanet/ref", "Net2");
  TMemTable *junctions = model.GetLayer(MapTest::Full("Model", "Junction"))->Sem();
  const int name = junctions->ColID("Name");
  int compared = 0;
  for (const auto &[t, at] : ref.Times) {
    if (t % 3600 != 0 || t / 3600 >= c.RunDataCount)
      continue;
    c.TimePosition = qint32(t / 3600);
    const double tol = Oracle::ToleranceAt(at, false).Head;
    for (const auto &[id, node] : at.Nodes) {
      qint64 row = -1;
      if (!junctions->Find(name, QString::fromStdString(id), row))
        continue;
      EXPECT_NEAR(results.ReadWaterNodeValue(row, 1), node.Head, tol + 1e-3 * std::fabs(node.Head)) << id << " at " << t;
      ++compared;
    }
  }
  EXPECT_GT(compared, 100);
}

INSTANTIATE_TEST_SUITE_P(Projects, StartRun, ::testing::ValuesIn(RunCases),
                         [](const auto &Info) { return std::string(Info.param.Name); });

} // namespace
