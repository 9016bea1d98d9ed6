#pragma once
// A network of the reference data imported into a new water or sewage model
// and saved as a project, for the window tests that open it as the user would.

#include "../../inp/InpTestKit.h"
#include "../../map/MapTestKit.h"

#include "app/ModelFile.h"
#include "inp/SectionTables.h"
#include "inp/SewageImport.h"
#include "inp/WaterImport.h"
#include "map/MapModel.h"
#include "map/LoadWarnings.h"

#include <QFile>
#include <QString>
#include <gtest/gtest.h>

// Writes the network Folder/Name as the project file Path.
inline void SaveImportedWaterProject(const QString &Folder, const QString &Name, const QString &Path) {
  using namespace MapTest;
  using namespace InpTest;
  TAlphaRender model;
  NewWaterModel(model);
  TMultyTable net;
  ReadText(net, FileBytes(OracleNet(Folder, Name)));
  TLoadWarnings warnings;
  ImportWaterModel(model, net, true, warnings);
  QFile f(Path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << Path.toStdString();
  f.write(ProjectBytes(Save(model)));
}

// Writes the generated sewer network Name (a file of the reference data's
// swmm/generated folder) imported into the sewage template as the project file Path.
inline void SaveImportedSewageProject(const char *Name, const QString &Path) {
  TAlphaRender built;
  ASSERT_EQ(MapTest::Load(built, MapTest::TemplateLines("Empty.vavIruzoz")), QString());
  TMultyTable in;
  in.ImportFromINP(TMultyTable::AnsiToLines(
      FileBytes(TestDataDir() + "/oracle/swmm/generated/" + QLatin1String(Name) + ".inp")));
  TLoadWarnings warnings;
  ImportSewageModel(built, in, warnings);
  WriteModelFile(built, Path);
}
