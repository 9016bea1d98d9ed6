#include "core/SaveFile.h"

#include "core/Errors.h"
#include "core/StringList.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

QString SystemCause(int Err) {
  return Err != 0 ? QString::fromLocal8Bit(std::strerror(Err)) : QStringLiteral("причина не сообщена системой");
}

// A save file that keeps the system's cause of its first failed write: the
// device itself reports a failed write as "Unknown error". Opened unbuffered,
// so that a write fails where it is made, with errno still telling why.
class TCauseSaveFile : public QSaveFile {
public:
  using QSaveFile::QSaveFile;
  bool Failed() const { return !FCause.isEmpty(); }
  const QString &Cause() const { return FCause; }

protected:
  qint64 writeData(const char *Data, qint64 Len) override {
    errno = 0;
    const qint64 n = QSaveFile::writeData(Data, Len);
    if (n != Len && FCause.isEmpty()) {
      FCause = SystemCause(errno);
      setErrorString(FCause);
    }
    return n;
  }

private:
  QString FCause;
};

[[noreturn]] void WriteFailed(const QString &FileName, const QString &Cause) {
  throw ERvError(QStringLiteral("Ошибка записи файла %1: %2").arg(FileName, Cause));
}

// Makes the rename itself durable: a folder's entries reach the disk only
// when the folder is flushed.
void FlushFolder(const QString &FileName) {
#ifdef Q_OS_UNIX
  const QByteArray folder = QFile::encodeName(QFileInfo(FileName).absolutePath());
  const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0)
    return; // a folder we may not open for reading is flushed by the system in its time
  const int r = ::fsync(fd);
  const int err = errno;
  ::close(fd);
  // Some file systems cannot flush a folder (EINVAL); nothing more to do there.
  if (r != 0 && err != EINVAL)
    WriteFailed(FileName, SystemCause(err));
#else
  Q_UNUSED(FileName);
#endif
}

} // namespace

void SaveFileWhole(const QString &FileName, const std::function<void(QIODevice &Stream)> &Write,
                   QFileDevice::Permissions Permissions) {
  TCauseSaveFile f(FileName);
  errno = 0;
  if (!f.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
    throw ERvError(QStringLiteral("Не удается создать файл %1: %2").arg(FileName, SystemCause(errno)));
  if (Permissions && !f.setPermissions(Permissions))
    throw ERvError(QStringLiteral("Не удается создать файл %1: %2").arg(FileName, f.errorString()));
  try {
    Write(f);
  } catch (const std::exception &) {
    if (f.Failed())
      WriteFailed(FileName, f.Cause());
    throw;
  }
  // A writer that did not look at what write answered still saves nothing.
  if (f.Failed())
    WriteFailed(FileName, f.Cause());
  errno = 0;
  if (!f.commit())
    WriteFailed(FileName, errno != 0 ? SystemCause(errno) : f.errorString());
  FlushFolder(FileName);
}

void SaveStringsBuffered(const TStringList &List, const QString &FileName) { List.SaveToFile(FileName); }
