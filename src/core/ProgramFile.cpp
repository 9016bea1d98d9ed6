/*
 * Ties the build's version to the running executable alone: other paths get no version, as text or
 * number.
 */
#include "core/ProgramFile.h"

#include <QCoreApplication>
#include <QFileInfo>

quint64 ProgramVersionNumber() {
  // Each part must stay below 65536 or its bits spill into the part above.
  return (quint64(RIVELO_VERSION_MAJOR) << 48) | (quint64(RIVELO_VERSION_MINOR) << 32) |
         (quint64(RIVELO_VERSION_PATCH) << 16) | quint64(RIVELO_VERSION_TWEAK);
}

QString ProgramFilePath() {
  if (QCoreApplication::instance())
    return QCoreApplication::applicationFilePath();
  return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

namespace {
bool IsProgramFile(const QString &FileName) {
  const QString self = QFileInfo(ProgramFilePath()).canonicalFilePath();
  // Canonical paths are empty for missing files, so without the empty test two unresolved paths
  // would count as equal.
  return !self.isEmpty() && QFileInfo(FileName).canonicalFilePath() == self;
}
} // namespace

QString FileVersionText(const QString &FileName) {
  if (!IsProgramFile(FileName))
    return QString();
  const quint64 v = ProgramVersionNumber();
  return QStringLiteral("%1.%2.%3.%4")
      .arg(v >> 48)
      .arg((v >> 32) & 0xFFFF)
      .arg((v >> 16) & 0xFFFF)
      .arg(v & 0xFFFF);
}

quint64 FileVersionNumber(const QString &FileName) {
  return IsProgramFile(FileName) ? ProgramVersionNumber() : 0;
}
