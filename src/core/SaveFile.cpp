#include "core/SaveFile.h"

#include "core/Errors.h"
#include "core/StringList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstdio>
#include <cstring>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#else
#include <filesystem>
#include <system_error>
#endif

namespace {

QString SystemCause(int Err) {
  return Err != 0 ? QString::fromLocal8Bit(std::strerror(Err)) : QStringLiteral("причина не сообщена системой");
}

// A file that keeps the system's cause of its first failed write: the device
// itself reports a failed write as "Unknown error". The cause is taken where
// the bytes go to the system, with errno still telling why.
template <class TBase> class TCauseDevice : public TBase {
public:
  using TBase::TBase;
  bool Failed() const { return !FCause.isEmpty(); }
  const QString &Cause() const { return FCause; }

protected:
  qint64 writeData(const char *Data, qint64 Len) override {
    errno = 0;
    const qint64 n = TBase::writeData(Data, Len);
    if (n != Len && FCause.isEmpty()) {
      FCause = SystemCause(errno);
      this->setErrorString(FCause);
    }
    return n;
  }

private:
  QString FCause;
};

// Opened unbuffered, so that a write fails where it is made.
using TCauseSaveFile = TCauseDevice<QSaveFile>;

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

// Puts From in the place of To in one step (an existing To is replaced);
// answers the system's cause when that fails, "" when done.
QString ReplaceFile(const QString &From, const QString &To) {
#ifdef Q_OS_UNIX
  errno = 0;
  if (::rename(QFile::encodeName(From).constData(), QFile::encodeName(To).constData()) == 0)
    return QString();
  return SystemCause(errno);
#else
  std::error_code ec;
  std::filesystem::rename(std::filesystem::path(From.toStdWString()), std::filesystem::path(To.toStdWString()), ec);
  return ec ? QString::fromLocal8Bit(ec.message()) : QString();
#endif
}

// The bytes of F reach the disk before F is closed.
QString SyncToDisk(QFile &F) {
#ifdef Q_OS_UNIX
  errno = 0;
  if (::fsync(F.handle()) != 0 && errno != EINVAL)
    return SystemCause(errno);
#else
  Q_UNUSED(F);
#endif
  return QString();
}

const char kSetListHead[] = "RiveloFileSet";
const QString kTempSuffix = QStringLiteral(".rvtmp");
const QString kListSuffix = QStringLiteral(".rvset");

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

// ---------------------------------------------------------------------------
// Sets of files replaced together

struct TFileSetSave::TPart {
  QString Target, Temp;
  std::unique_ptr<TCauseDevice<QFile>> File;
  qint64 Size = 0;
  bool Renamed = false;
};

TFileSetSave::TFileSetSave() = default;

TFileSetSave::~TFileSetSave() {
  // Once the list is saved the temporary files are the set itself: they stay
  // for CompleteFileSets.
  if (FListSaved)
    return;
  for (const auto &p : FParts) {
    p->File->close();
    QFile::remove(p->Temp);
  }
}

QIODevice &TFileSetSave::Add(const QString &FileName) {
  const QFileInfo target(FileName);
  const QString folder = target.absolutePath();
  if (FParts.empty()) {
    // A set a stop left half replaced here is finished first: its list may
    // name the temporary files made below.
    CompleteFileSets(folder);
    FFolder = folder;
  } else if (folder != FFolder) {
    throw ERvError(QStringLiteral("Не удается создать файл %1: файлы набора должны лежать в одной папке").arg(FileName));
  }
  if (target.isDir())
    throw ERvError(QStringLiteral("Не удается создать файл %1: это папка").arg(FileName));
  auto part = std::make_unique<TPart>();
  part->Target = target.absoluteFilePath();
  part->Temp = part->Target + kTempSuffix;
  // What a stop before its list left of an earlier save of this file.
  QFile::remove(part->Temp);
  part->File = std::make_unique<TCauseDevice<QFile>>(part->Temp);
  errno = 0;
  // NewOnly: never through a link planted under the temporary name.
  if (!part->File->open(QIODevice::ReadWrite | QIODevice::NewOnly))
    throw ERvError(QStringLiteral("Не удается создать файл %1: %2").arg(FileName, SystemCause(errno)));
  if (target.exists())
    part->File->setPermissions(QFile::permissions(part->Target));
  FParts.push_back(std::move(part));
  return *FParts.back()->File;
}

void TFileSetSave::Commit() {
  if (FParts.empty() || FListSaved)
    return;
  for (const auto &p : FParts) {
    TCauseDevice<QFile> &f = *p->File;
    errno = 0;
    const bool flushed = f.flush();
    if (f.Failed())
      WriteFailed(p->Target, f.Cause());
    if (!flushed)
      WriteFailed(p->Target, SystemCause(errno));
    if (const QString cause = SyncToDisk(f); !cause.isEmpty())
      WriteFailed(p->Target, cause);
    p->Size = f.size();
    f.close();
  }
  const QString list = FParts.front()->Target + kListSuffix;
  SaveFileWhole(list, [&](QIODevice &Stream) {
    QByteArray text = QByteArray(kSetListHead) + '\n';
    for (const auto &p : FParts)
      text += QFileInfo(p->Target).fileName().toUtf8() + '\t' + QByteArray::number(p->Size) + '\n';
    Stream.write(text);
  });
  FListSaved = true;
  for (const auto &p : FParts) {
    if (const QString cause = ReplaceFile(p->Temp, p->Target); !cause.isEmpty())
      WriteFailed(p->Target, cause);
    p->Renamed = true;
  }
  FlushFolder(list);
  QFile::remove(list);
}

void CompleteFileSets(const QString &Folder) {
  const QDir dir(Folder);
  const QStringList lists = dir.entryList({QLatin1Char('*') + kListSuffix}, QDir::Files | QDir::Hidden | QDir::System);
  for (const QString &name : lists) {
    const QString list = dir.filePath(name);
    QFile f(list);
    if (QFileInfo(list).isSymLink() || !f.open(QIODevice::ReadOnly))
      continue;
    const QList<QByteArray> lines = f.readAll().split('\n');
    f.close();
    if (lines.isEmpty() || lines.front() != kSetListHead)
      continue; // not a list of this program
    for (qsizetype i = 1; i < lines.size(); ++i) {
      const QList<QByteArray> cells = lines[i].split('\t');
      if (cells.size() != 2)
        continue;
      const QString file = QString::fromUtf8(cells[0]);
      bool ok = false;
      const qint64 size = cells[1].toLongLong(&ok);
      // Only a name of this folder, and only the temporary file the list
      // was saved for.
      if (!ok || file.isEmpty() || file.contains(QLatin1Char('/')) || file.contains(QLatin1Char('\\')) ||
          file == QLatin1String(".."))
        continue;
      const QFileInfo temp(dir.filePath(file + kTempSuffix));
      if (!temp.isFile() || temp.isSymLink() || temp.size() != size)
        continue;
      if (const QString cause = ReplaceFile(temp.filePath(), dir.filePath(file)); !cause.isEmpty())
        WriteFailed(dir.filePath(file), cause);
    }
    FlushFolder(list);
    QFile::remove(list);
  }
}

void SaveStringsTogether(const std::vector<std::pair<QString, const TStringList *>> &Files,
                         const std::function<void(size_t Index)> &Starting) {
  TFileSetSave set;
  std::vector<QIODevice *> streams;
  for (const auto &f : Files)
    streams.push_back(&set.Add(f.first));
  for (size_t i = 0; i < Files.size(); ++i) {
    if (Starting)
      Starting(i);
    Files[i].second->SaveToStream(*streams[i]);
  }
  set.Commit();
}
