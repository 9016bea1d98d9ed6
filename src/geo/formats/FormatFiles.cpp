/*
 * Derives base and sibling file names from the suffix and opens files, raising an error on
 * failure.
 */
#include "geo/formats/FormatFiles.h"

#include "core/Errors.h"

#include <QFile>
#include <QFileInfo>

QString FileBase(const QString &FName) {
  const QFileInfo fi(FName);
  return fi.suffix().isEmpty() ? FName : FName.left(FName.size() - fi.suffix().size() - 1);
}

QString SiblingFile(const QString &FName, const QString &Ext) {
  const QString base = FileBase(FName);
  // Ext as given wins over its lower and upper case forms; if none exists, the fallback keeps Ext
  // unchanged.
  for (const QString &e : {Ext, Ext.toLower(), Ext.toUpper()})
    if (QFile::exists(base + e))
      return base + e;
  return base + Ext;
}

void OpenOrFail(QFile &F, QIODevice::OpenMode Mode) {
  if (!F.open(Mode))
    throw ERvError(QStringLiteral("Не удалось открыть файл %1: %2").arg(F.fileName(), F.errorString()));
}
