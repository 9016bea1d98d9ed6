// Files moved to the trash.

#include "EnvGuard.h"
#include "TestData.h"

#include "core/RecycleBin.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

TEST(RecycleBin, DeleteToRecycleBinRemovesTheFile) {
  // A data home that does not exist yet, as on a fresh account: the trash
  // must still go there, never into the current folder.
  const QString root = TestOutDir() + QStringLiteral("/trash-home");
  QDir(root).removeRecursively();
  TEnvGuard home("XDG_DATA_HOME", root);
  const QString path = TestOutDir() + QStringLiteral("/to-trash.txt");
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("x");
  f.close();
  DeleteToRecycleBin(path);
  EXPECT_FALSE(QFileInfo::exists(path));
  EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("/Trash/files/to-trash.txt")));
  DeleteToRecycleBin(path); // nothing left: reports nothing
}
