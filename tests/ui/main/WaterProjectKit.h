#pragma once
// A network of the reference data imported into a new water model and saved
// as a project, for the window tests that open it as the user would.

#include "../../inp/InpTestKit.h"
#include "../../map/MapTestKit.h"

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
