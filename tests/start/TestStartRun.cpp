// The built program runs a real network end to end: Net2 brought into the
// water template and saved as a project, the program started with it, and
// "Расчет" run to its end.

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
#include <QImage>
#include <QStandardPaths>
#include <QtEndian>

#include <cmath>

namespace {

TEST(StartRun, Net2RunsToItsEndInTheProgram) {
  ASSERT_FALSE(QStandardPaths::findExecutable("xvfb-run").isEmpty()) << "xvfb is missing (scripts/deps.sh)";
  QTemporaryDir home;
  const QString project = home.filePath("Net2.darOdizo");
  TAlphaRender model;
  ASSERT_EQ(MapTest::Load(model, MapTest::TemplateLines("Empty.darOdizo")), QString());
  TMultyTable in;
  in.ImportFromINP(TMultyTable::AnsiToLines(FileBytes(OracleDataDir() + "/epanet/small/Net2.inp")));
  TLoadWarnings warnings;
  ImportWaterModel(model, in, true, warnings);
  WriteModelFile(model, project);

  const QString picture = TestOutDir() + "/Net2.png";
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
  EXPECT_FALSE(QImage(picture).isNull());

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

} // namespace
