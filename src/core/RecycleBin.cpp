#include "core/RecycleBin.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

void DeleteToRecycleBin(const QString &Path) {
  // Qt puts the trash into the current folder when the user's data folder
  // does not exist yet (a fresh account): make it first.
  QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
  QFile::moveToTrash(Path);
}
