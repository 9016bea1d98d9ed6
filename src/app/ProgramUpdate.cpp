#include "app/ProgramUpdate.h"

#include "app/SettingsKeys.h"
#include "app/UpdateListing.h"
#include "app/UpdateTransport.h"
#include "core/Errors.h"
#include "core/SettingsStore.h"
#include "core/Progress.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

const QString UpdateDescPath = QStringLiteral("Rivelo/update.ver");

namespace {

// The publisher's Ed25519 key; its private half never leaves the publisher.
const QByteArray PublisherKey = QByteArrayLiteral("-----BEGIN PUBLIC KEY-----\n"
                                                  "MCowBQYDK2VwAyEA016eV15/UGr/ZCTagLWHpno+rev7nQ50NnxU79PyT7s=\n"
                                                  "-----END PUBLIC KEY-----\n");

const QString ListingName = QStringLiteral("update.list");
const QString SignatureName = QStringLiteral("update.list.sig");
// The number of the last listing installed, in the program folder: every
// user of the folder then refuses an older listing, whoever installed.
const QString SequenceName = QStringLiteral("update.sequence");
const QString Operation = QStringLiteral("Поиск обновлений");

constexpr int CodeConnection = -1000;
constexpr int CodeDescription = -2000;
constexpr int CodeCancelNewer = -3000;
constexpr int CodeCancelMissing = -4000;
constexpr int CodeBadBody = -5000;
constexpr int CodeListing = -6000;
constexpr int CodeMissingFailed = -7000;
constexpr int CodeNewerFailed = -8000;
// -2k would read as 0 ("nothing to do") for the first entry.
constexpr int CodeFirstSize = -9000;

constexpr qint64 MaxTextBytes = 4 * 1024 * 1024; // listing and description, bytes
constexpr qint64 SignatureBytes = 64;            // Ed25519
// A server copy counts as newer only past this margin of the 14-digit numbers.
constexpr qint64 NewerMargin = 60;

const char *const ModifyFormat = "yyyyMMddHHmmss";

// A fetched file, written and flushed beside its target under a temporary name.
struct TStaged {
  QString Name;
  std::unique_ptr<QTemporaryFile> File;
};

// What the run will do once every entry has passed.
struct TPlan {
  QStringList Deletes;   // names the server lists with size 0
  QStringList OldCopies; // "_old" copies of names that passed
  std::vector<TStaged> Staged;
  bool Empty() const { return Deletes.isEmpty() && OldCopies.isEmpty() && Staged.empty(); }
};

// The server part of "https://" + Value + "/": a host with an optional port;
// an https:// prefix is allowed, any other scheme is not. Empty when refused.
QString ServerHost(QString Value) {
  Value = Value.trimmed();
  const QString https = QStringLiteral("https://");
  if (Value.startsWith(https, Qt::CaseInsensitive))
    Value = Value.mid(https.size());
  if (Value.endsWith(QLatin1Char('/')))
    Value.chop(1);
  for (const QChar c : Value)
    if (!(c.isLetterOrNumber() || c == QLatin1Char('.') || c == QLatin1Char('-') || c == QLatin1Char(':') ||
          c == QLatin1Char('[') || c == QLatin1Char(']')))
      return QString();
  return Value;
}

void AddLog(QStringList *Log, const QString &Line) {
  if (Log)
    Log->append(Line);
}

// True when Name, joined to Dir, stays a file of Dir itself, also through a
// symbolic link that already sits there.
bool InsideFolder(const QString &Dir, const QString &Name) {
  const QFileInfo f(Dir + QLatin1Char('/') + Name);
  if (!f.exists() && !f.isSymLink())
    return true;
  const QString target = f.canonicalFilePath();
  return !target.isEmpty() && QFileInfo(target).absolutePath() == QFileInfo(Dir).canonicalFilePath();
}

QDateTime ModifyTime(const QString &Text, const QString &Name) {
  UpdateNumber(Text, QStringLiteral("время файла ") + Name);
  // Built from its fields in UTC, so no local clock change can void it.
  const QDateTime t(QDate::fromString(Text.left(8), QStringLiteral("yyyyMMdd")),
                    QTime::fromString(Text.mid(8), QStringLiteral("HHmmss")), Qt::UTC);
  if (Text.size() != 14 || !t.isValid())
    throw ERvError(QStringLiteral("Неверное время файла %1 в описании обновления: %2").arg(Name, Text));
  return t;
}

[[noreturn]] void WriteFailed(const QString &Name, const QString &Cause) {
  throw ERvError(QStringLiteral("Ошибка записи файла %1: %2").arg(Name, Cause));
}

// Writes Body beside Target under a temporary name, with Target's mode (0644
// for a new file) and the modification time Modify, flushed to the disk.
std::unique_ptr<QTemporaryFile> Stage(const QString &Target, const QByteArray &Body, const QDateTime &Modify) {
  const QFileInfo target(Target);
  auto f = std::make_unique<QTemporaryFile>(target.absolutePath() + QStringLiteral("/.") + target.fileName() +
                                            QStringLiteral(".XXXXXX"));
  if (!f->open())
    WriteFailed(Target, f->errorString());
  if (f->write(Body) != Body.size() || !f->flush())
    WriteFailed(Target, f->errorString());
  if (!f->setFileTime(Modify, QFileDevice::FileModificationTime))
    WriteFailed(Target, f->errorString());
#ifdef Q_OS_UNIX
  struct stat old {};
  const mode_t mode = ::stat(QFile::encodeName(Target).constData(), &old) == 0 ? (old.st_mode & 07777) : 0644;
  if (::fchmod(f->handle(), mode) != 0 || ::fsync(f->handle()) != 0)
    WriteFailed(Target, QString::fromLocal8Bit(std::strerror(errno)));
#else
  if (target.exists())
    f->setPermissions(QFile::permissions(Target));
#endif
  f->close();
  return f;
}

// Keeps the old file under Backup without ever leaving Target missing: a
// hard link when the file system has them, else a copy.
void KeepOld(const QString &Target, const QString &Backup) {
  QFile::remove(Backup);
#ifdef Q_OS_UNIX
  if (::link(QFile::encodeName(Target).constData(), QFile::encodeName(Backup).constData()) == 0)
    return;
#endif
  QFile::copy(Target, Backup); // a backup that cannot be made is no reason to refuse the update
}

void Install(const QString &Target, QTemporaryFile &Staged) {
  const QString from = Staged.fileName();
  // rename() replaces the target in one step; QFile::rename would refuse.
  if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(Target).constData()) != 0)
    WriteFailed(Target, QString::fromLocal8Bit(std::strerror(errno)));
  Staged.setAutoRemove(false);
}

void FlushFolder(const QString &Dir) {
#ifdef Q_OS_UNIX
  const int fd = ::open(QFile::encodeName(Dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
#else
  Q_UNUSED(Dir);
#endif
}

// One call of the update: the listing checked, then every entry in order.
class TUpdateRun {
public:
  TUpdateRun(const QString &Dir, TSettings &Settings, const QList<QSslCertificate> &Authorities, QStringList *Log)
      : FDir(Dir), FSettings(Settings), FNet(Authorities), FLog(Log) {}

  int Run(const QString &DescPath, const QByteArray &PublicKey);

private:
  int Fetch(const QString &Name, qint64 Size, const TUpdateEntry &E, int FailCode, TPlan &Plan);
  int Apply(TPlan &Plan);
  qint64 InstalledSequence() const;
  void KeepSequence(qint64 Sequence);
  QString Local(const QString &Name) const { return FDir + QLatin1Char('/') + Name; }

  QString FDir;
  TSettings &FSettings;
  TUpdateTransport FNet;
  QStringList *FLog;
  QString FBase; // "https://host/folder/"
};

int TUpdateRun::Run(const QString &DescPath, const QByteArray &PublicKey) {
  const QString title = FSettings.Values(QStringLiteral("Title"));
  Progress().SetTitle(title.isEmpty() ? QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName() : title);
  Progress().Show(QStringLiteral("cоединение..."), Operation);
  const qsizetype slash = DescPath.lastIndexOf(QLatin1Char('/'));
  const QString folder = DescPath.left(slash + 1);
  const QString descName = DescPath.mid(slash + 1);
  QString server = FSettings.Values(QStringLiteral("UpdateServer"));
  if (server.isEmpty())
    server = QString::fromUtf8(FindSettingKey(QStringLiteral("UpdateServer"))->DefaultText);
  const QString host = ServerHost(server);
  FBase = QStringLiteral("https://") + host + QLatin1Char('/') + folder;
  const QUrl base(FBase, QUrl::StrictMode);
  if (host.isEmpty() || !base.isValid() || base.host().isEmpty()) {
    AddLog(FLog, QStringLiteral("Ошибка соединения с сервером обновлений"));
    return CodeConnection;
  }

  Progress().Show(QStringLiteral("получение списка"), Operation);
  const TUpdateReply listing = FNet.Get(QUrl(FBase + ListingName), MaxTextBytes);
  if (listing.Failure == TUpdateReply::TFailure::Connection) {
    AddLog(FLog, QStringLiteral("Ошибка соединения с сервером обновлений"));
    return CodeConnection;
  }
  const TUpdateReply signature = listing.Ok() ? FNet.Get(QUrl(FBase + SignatureName), SignatureBytes) : listing;
  if (!signature.Ok() || !UpdateSignatureValid(listing.Body, signature.Body, PublicKey)) {
    AddLog(FLog, QStringLiteral("Ошибка получения списка файлов"));
    return CodeListing;
  }
  const TUpdateReply desc = FNet.Get(QUrl(FBase + descName), MaxTextBytes);
  if (!desc.Ok()) {
    AddLog(FLog, QStringLiteral("Ошибка получения файла описания"));
    return CodeDescription;
  }
  const QHash<QString, qint64> sizes = ParseUpdateDescription(desc.Body);
  const QList<TUpdateEntry> entries = ParseUpdateListing(listing.Body);
  // A listing signed long ago is still validly signed: replayed, it would
  // take files back to what they were. Only the newest one counts.
  const qint64 sequence = ListingSequence(entries);
  const qint64 installed = InstalledSequence();
  if (sequence < installed) {
    AddLog(FLog, QStringLiteral("Список файлов обновления старше установленного (%1 < %2): обновление отклонено")
                     .arg(sequence)
                     .arg(installed));
    return CodeListing;
  }

  TPlan plan;
  const int n = int(entries.size());
  for (int k = 0; k < n; ++k) {
    const TUpdateEntry &e = entries[k];
    // The listing and its signature never describe themselves, nor does it
    // name the number of the installed one.
    if (e.Type != QLatin1String("file") || e.Name == descName || e.Name == ListingName || e.Name == SignatureName ||
        e.Name.compare(SequenceName, Qt::CaseInsensitive) == 0)
      continue;
    const qint64 size = UpdateNumber(e.Size, QStringLiteral("размер файла ") + e.Name);
    if (size < 0)
      throw ERvError(QStringLiteral("Неверный размер файла %1 в описании обновления: %2").arg(e.Name, e.Size));
    if (!SafeUpdateName(e.Name) || !InsideFolder(FDir, e.Name))
      return -(2 * k + 1);
    const QFileInfo local(Local(e.Name));
    if (size == 0) {
      if (local.isFile())
        plan.Deletes.append(e.Name);
      continue;
    }
    const auto described = sizes.constFind(e.Name.toLower());
    if (described == sizes.constEnd())
      return -(2 * k + 1);
    if (*described != size) {
      AddLog(FLog, QStringLiteral("Ошибка размера файла: ") + e.Name);
      return k == 0 ? CodeFirstSize : -2 * k;
    }
    if (QFileInfo::exists(Local(e.Name) + QStringLiteral("_old")))
      plan.OldCopies.append(e.Name + QStringLiteral("_old"));

    const QString oper = QStringLiteral("Загрузка ") + QString::number(k + 1) + QLatin1Char('/') + QString::number(n);
    int failCode = 0;
    if (!local.exists()) {
      if (Progress().Show(e.Name, oper) || Progress().IsCanceled())
        return CodeCancelMissing;
      failCode = CodeMissingFailed;
    } else {
      const qint64 t = local.lastModified().toUTC().toString(QLatin1String(ModifyFormat)).toLongLong();
      const qint64 modify = UpdateNumber(e.Modify, QStringLiteral("время файла ") + e.Name);
      if (t + NewerMargin >= modify)
        continue;
      AddLog(FLog, e.Name + QLatin1Char(':'));
      AddLog(FLog, QStringLiteral("Local size = %1, FTP size = %2").arg(local.size()).arg(size));
      AddLog(FLog, QStringLiteral("Local time = %1, FTP time = %2").arg(t).arg(modify));
      AddLog(FLog, QString());
      if (Progress().Show(e.Name, oper) || Progress().IsCanceled())
        return CodeCancelNewer;
      failCode = CodeNewerFailed;
    }
    const int r = Fetch(e.Name, size, e, failCode, plan);
    if (r != 0)
      return r;
  }
  const int applied = Apply(plan);
  if (sequence > installed)
    KeepSequence(sequence);
  return applied;
}

qint64 TUpdateRun::InstalledSequence() const {
  QFile f(Local(SequenceName));
  if (!f.open(QIODevice::ReadOnly))
    return 0;
  bool ok = false;
  const qint64 n = f.read(32).trimmed().toLongLong(&ok);
  return ok && n > 0 ? n : 0;
}

void TUpdateRun::KeepSequence(qint64 Sequence) {
  QSaveFile f(Local(SequenceName));
  if (!f.open(QIODevice::WriteOnly) || f.write(QByteArray::number(Sequence) + '\n') < 0 || !f.commit())
    WriteFailed(Local(SequenceName), f.errorString());
}

int TUpdateRun::Fetch(const QString &Name, qint64 Size, const TUpdateEntry &E, int FailCode, TPlan &Plan) {
  const QDateTime modify = ModifyTime(E.Modify, Name);
  const TUpdateReply r = FNet.Get(QUrl(FBase + Name), Size);
  if (r.Failure == TUpdateReply::TFailure::TooLong)
    return CodeBadBody;
  if (!r.Ok())
    return FailCode;
  if (r.Body.size() != Size ||
      QCryptographicHash::hash(r.Body, QCryptographicHash::Sha256).toHex() != E.Sha256.toLatin1())
    return CodeBadBody;
  Plan.Staged.push_back({Name, Stage(Local(Name), r.Body, modify)});
  return 0;
}

int TUpdateRun::Apply(TPlan &Plan) {
  if (Plan.Empty())
    return 0;
  for (const QString &old : Plan.OldCopies)
    QFile::remove(Local(old));
  QString backupDir;
  if (!Plan.Staged.empty() && FSettings.GetBool(QStringLiteral("UndoUpdatesCheck"), false)) {
    backupDir = Local(QDateTime::currentDateTime().toString(QStringLiteral("ddMMyyyyHHmmss")) +
                      QStringLiteral(".backup"));
    if (!QDir().mkpath(backupDir))
      backupDir.clear(); // then the "_old" copies keep the old files
  }
  for (const TStaged &s : Plan.Staged)
    if (QFileInfo::exists(Local(s.Name)))
      KeepOld(Local(s.Name), backupDir.isEmpty() ? Local(s.Name) + QStringLiteral("_old")
                                                 : backupDir + QLatin1Char('/') + s.Name);
  int count = 0;
  for (TStaged &s : Plan.Staged) {
    Install(Local(s.Name), *s.File);
    ++count;
  }
  for (const QString &name : Plan.Deletes)
    if (QFile::remove(Local(name)))
      ++count;
  FlushFolder(FDir);
  return count;
}

} // namespace

TProgramUpdate::TProgramUpdate() : FPublicKey(PublisherKey) {}

TProgramUpdate::TProgramUpdate(QByteArray PublicKey, QList<QSslCertificate> Authorities)
    : FPublicKey(std::move(PublicKey)), FAuthorities(std::move(Authorities)) {}

int TProgramUpdate::Run(const QString &DescPath, QStringList *Log) {
  const QString dir = QFileInfo(ProgramDir.isEmpty() ? QCoreApplication::applicationDirPath() : ProgramDir)
                          .absoluteFilePath();
  THideProgress hide;
  TUpdateRun run(dir, Settings ? *Settings : *ProgramSettings, FAuthorities, Log);
  return run.Run(DescPath, FPublicKey);
}

int UpdateFromServer(const QString &DescPath, QStringList *Log) { return TProgramUpdate().Run(DescPath, Log); }
