#include "calc/EngineLibrary.h"

#include "core/Errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

// Copies Source into the new file Dest, failing when Dest already exists:
// the private folder is ours alone, so a file already there is not ours.
bool CopyExclusive(const QString &Source, const QString &Dest) {
  QFile in(Source);
  if (!in.open(QIODevice::ReadOnly))
    return false;
  QFile out(Dest);
  if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
    return false;
  while (!in.atEnd()) {
    const QByteArray chunk = in.read(1 << 20);
    if (chunk.isEmpty() || out.write(chunk) != chunk.size()) {
      out.close();
      out.remove();
      return false;
    }
  }
  if (!out.flush()) {
    out.close();
    out.remove();
    return false;
  }
  out.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  return true;
}

QString DefaultCopyBase() {
  QString base;
  // Without a session runtime folder Qt would invent one under /tmp; the
  // user's cache folder is the better home then.
  if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
    base = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (base.isEmpty())
    base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
  if (base.isEmpty())
    base = QDir::tempPath();
  QDir().mkpath(base);
  return base;
}

} // namespace

namespace EngineLibrary {

QString PrivateCopy(const QString &LibPath, const QString &CopyBase, std::unique_ptr<QTemporaryDir> &Dir) {
  const QString path = QFileInfo(LibPath).absoluteFilePath();
  const QString base = CopyBase.isEmpty() ? DefaultCopyBase() : CopyBase;
  Dir = std::make_unique<QTemporaryDir>(QDir(base).filePath(QStringLiteral("E64-XXXXXX")));
  const QString copy = Dir->isValid() ? Dir->filePath(QFileInfo(path).fileName()) : QString();
  if (copy.isEmpty() || !CopyExclusive(path, copy))
    throw ERvError(QStringLiteral("DLL not found: ") + path);
  return copy;
}

std::unique_ptr<QLibrary> Load(const QString &Path) {
  const QString path = QFileInfo(Path).absoluteFilePath();
  auto lib = std::make_unique<QLibrary>(path);
  lib->setLoadHints(QLibrary::ResolveAllSymbolsHint);
  if (!lib->load())
    throw ERvError(lib->errorString() + QLatin1Char(' ') + path);
  return lib;
}

void *Resolve(QLibrary &Lib, const char *Name) {
  void *entry = reinterpret_cast<void *>(Lib.resolve(Name));
  if (!entry)
    throw ERvError(QStringLiteral("Не найдена процедура DLL (") + QLatin1String(Name) + QLatin1Char(')'));
  return entry;
}

} // namespace EngineLibrary
