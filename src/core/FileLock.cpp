#include "core/FileLock.h"

#include <QFile>

#ifdef Q_OS_UNIX
#include <sys/file.h>
#endif

TFileLock::~TFileLock() { Unlock(); }

bool TFileLock::TryLock(QFileDevice &File) {
  Unlock();
#ifdef Q_OS_UNIX
  const int fd = File.handle();
  if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0)
    return false;
  FHandle = fd;
  return true;
#else
  // Elsewhere the system refuses to delete an open file by itself.
  FHandle = File.handle();
  return FHandle >= 0;
#endif
}

void TFileLock::Unlock() {
#ifdef Q_OS_UNIX
  if (FHandle >= 0)
    ::flock(FHandle, LOCK_UN);
#endif
  FHandle = -1;
}

bool RemoveUnlockedFile(const QString &FileName) {
  QFile f(FileName);
  if (!f.open(QIODevice::ReadOnly))
    return QFile::remove(FileName);
  TFileLock lock;
  if (!lock.TryLock(f))
    return false;
  // Unlinked while the lock is held, so no writer can take the file between
  // the check and the deletion.
  return QFile::remove(FileName);
}
