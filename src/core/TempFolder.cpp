#include "core/TempFolder.h"

#include "core/FileLock.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QStandardPaths>
#include <QtEndian>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

const QString ProgramFolder = QStringLiteral("Rivelo/");

QString WithSlash(QString S) {
  if (!S.endsWith(QLatin1Char('/')) && !S.endsWith(QLatin1Char('\\')))
    S += QLatin1Char('/');
  return S;
}

// Makes Folder (with every missing level; the last one 0700) and answers why
// it may not serve, empty when it may.
QString Prepare(const QString &Folder) {
#ifdef Q_OS_UNIX
  const QByteArray path = QFile::encodeName(QDir::cleanPath(Folder));
  QDir().mkpath(QFileInfo(QDir::cleanPath(Folder)).absolutePath());
  // Made 0700 from the start: never a moment in which others may enter.
  if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
    return QStringLiteral("не удается создать каталог");
  const QString refusal = TempFolderRefusal(Folder);
  if (!refusal.isEmpty())
    return refusal;
  // A folder of ours left readable by others is closed.
  if (::chmod(path.constData(), 0700) != 0)
    return QStringLiteral("не удается закрыть доступ к каталогу");
  return QString();
#else
  return QDir().mkpath(Folder) ? QString() : QStringLiteral("не удается создать каталог");
#endif
}

} // namespace

TTempFolderSources TTempFolderSources::FromEnvironment(const QString &TempDirEdit) {
  TTempFolderSources s;
  s.TempDirEdit = TempDirEdit;
  s.Temp = qEnvironmentVariable("TEMP");
  s.TmpDir = qEnvironmentVariable("TMPDIR");
  s.CacheDir = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
  return s;
}

QString TempFolderCandidate(const TTempFolderSources &Sources) {
  for (const QString &v : {Sources.TempDirEdit.trimmed(), Sources.Temp, Sources.TmpDir, Sources.CacheDir})
    if (!v.isEmpty())
      return WithSlash(v) + ProgramFolder;
  return QString();
}

#ifdef Q_OS_UNIX
namespace {
// Why a level above the private folder would let another user swap what lies
// below it: it must belong to us or to the superuser, and no one else may
// write into it unless it is sticky (as /tmp is: there others may add entries
// but not rename or delete ours). Every level of the path as given and of the
// path its links lead to is checked, so that nothing can change after the
// check: no re-check is needed before the files are used.
QString AncestorRefusal(const QString &Folder) {
  const QString given = QDir::cleanPath(QFileInfo(QDir::cleanPath(Folder)).absolutePath());
  const QString real = QFileInfo(given).canonicalFilePath();
  QStringList levels;
  for (const QString &start : {given, real}) {
    if (start.isEmpty())
      continue;
    for (QString d = start;; d = QFileInfo(d).path()) {
      if (!levels.contains(d))
        levels << d;
      if (d == QLatin1String("/") || QFileInfo(d).path() == d)
        break;
    }
  }
  const uid_t me = ::geteuid();
  for (const QString &d : levels) {
    struct stat st {};
    if (::stat(QFile::encodeName(d).constData(), &st) != 0)
      return QStringLiteral("каталог %1 недоступен").arg(d);
    if (st.st_uid != me && st.st_uid != 0)
      return QStringLiteral("каталог %1 принадлежит другому пользователю").arg(d);
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) && !(st.st_mode & S_ISVTX))
      return QStringLiteral("каталог %1 доступен для записи другим пользователям").arg(d);
  }
  return QString();
}
} // namespace
#endif

QString TempFolderRefusal(const QString &Folder) {
#ifdef Q_OS_UNIX
  const QString above = AncestorRefusal(Folder);
  if (!above.isEmpty())
    return above;
  struct stat st {};
  if (::lstat(QFile::encodeName(QDir::cleanPath(Folder)).constData(), &st) != 0)
    return QStringLiteral("каталог недоступен");
  if (S_ISLNK(st.st_mode))
    return QStringLiteral("каталог является символической ссылкой");
  if (!S_ISDIR(st.st_mode))
    return QStringLiteral("это не каталог");
  if (st.st_uid != ::geteuid())
    return QStringLiteral("каталог принадлежит другому пользователю");
  if (st.st_mode & (S_IWGRP | S_IWOTH))
    return QStringLiteral("каталог доступен для записи другим пользователям");
  return QString();
#else
  return QFileInfo(Folder).isDir() ? QString() : QStringLiteral("это не каталог");
#endif
}

bool ReadPrivateFile(const QString &FileName, QByteArray &Data, QString *Error) {
  Data.clear();
  const auto fail = [&](const QString &Why) {
    if (Error)
      *Error = Why + QStringLiteral(": ") + FileName;
    return false;
  };
  const QString folderRefusal = TempFolderRefusal(QFileInfo(FileName).absolutePath());
  if (!folderRefusal.isEmpty())
    return fail(folderRefusal);
  QFile f;
#ifdef Q_OS_UNIX
  const int fd = ::open(QFile::encodeName(FileName).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0)
    return fail(errno == ELOOP ? QStringLiteral("файл является символической ссылкой")
                               : QStringLiteral("не удается открыть файл"));
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
    ::close(fd);
    return fail(QStringLiteral("это не обычный файл пользователя"));
  }
  if (!f.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    return fail(QStringLiteral("не удается открыть файл"));
  }
#else
  if (QFileInfo(FileName).isSymLink() || !QFileInfo(FileName).isFile())
    return fail(QStringLiteral("это не обычный файл пользователя"));
  f.setFileName(FileName);
  if (!f.open(QIODevice::ReadOnly))
    return fail(QStringLiteral("не удается открыть файл"));
#endif
  Data = f.readAll();
  if (f.error() != QFileDevice::NoError) {
    Data.clear();
    return fail(QStringLiteral("ошибка чтения файла"));
  }
  if (Error)
    Error->clear();
  return true;
}

QString MakePrivateTempFolder(const TTempFolderSources &Sources, QStringList &Log) {
  QStringList candidates;
  const QString first = TempFolderCandidate(Sources);
  if (!first.isEmpty())
    candidates << first;
  if (!Sources.CacheDir.isEmpty())
    candidates << WithSlash(Sources.CacheDir) + ProgramFolder;
  for (const QString &c : candidates) {
    const QString why = Prepare(c);
    if (why.isEmpty())
      return c;
    Log << QStringLiteral("Каталог временных файлов %1 отклонен: %2").arg(c, why);
  }
  // The last resort: a fresh folder that only this user can enter.
  QByteArray pattern = QFile::encodeName(QDir::tempPath() + QStringLiteral("/Rivelo-XXXXXX"));
#ifdef Q_OS_UNIX
  if (::mkdtemp(pattern.data()) != nullptr)
    return WithSlash(QFile::decodeName(pattern));
#endif
  Log << QStringLiteral("Не удается создать личный каталог временных файлов в %1").arg(QDir::tempPath());
  return WithSlash(QDir::tempPath());
}

namespace {

// Deletes the files of Folder ending with Ext for which Stale answers true.
template <class F> void RemoveStale(const QString &Folder, const QString &Ext, F Stale) {
  const QDir dir(Folder);
  const QStringList names =
      dir.entryList({QLatin1Char('*') + Ext}, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  for (const QString &n : names) {
    const QFileInfo fi(dir.filePath(n));
    if (Stale(fi))
      RemoveUnlockedFile(fi.filePath());
  }
}

bool HasVersion(const QString &FileName, quint64 Version) {
  QFile f(FileName);
  if (!f.open(QIODevice::ReadOnly))
    return false;
  const QByteArray head = f.read(8);
  return head.size() == 8 && qFromLittleEndian<quint64>(head.constData()) == Version;
}

} // namespace

void CleanTempFolder(const QString &Folder, quint64 Version, const QDateTime &Now) {
  const QDateTime limit = Now.addDays(-30);
  for (const char *ext : {".Log", ".autosave"})
    RemoveStale(Folder, QLatin1String(ext), [&](const QFileInfo &F) { return F.lastModified() < limit; });
  for (const char *ext : {".ResWater", ".ResSewage", ".ResHeat"})
    RemoveStale(Folder, QLatin1String(ext), [&](const QFileInfo &F) { return !HasVersion(F.filePath(), Version); });
}

QString ProjectKey(const QString &ProjectFile) {
  const QString path = ProjectFile.isEmpty() ? QString() : QDir::cleanPath(QFileInfo(ProjectFile).absoluteFilePath());
  return QString::fromLatin1(QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Md5).toHex());
}

QString ProjectTempFile(const QString &Folder, const QString &ProjectFile, const QString &Extension) {
  return WithSlash(Folder) + ProjectKey(ProjectFile) + Extension;
}
