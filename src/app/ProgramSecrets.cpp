/*
 * Stores passwords in the desktop's keychain or in a JSON file, with a memory cache in front of
 * both. Password and SetPassword hold FLock while DesktopAvailable picks the store, probing it at
 * most once. A failed desktop write switches the object to the file for the rest of its life.
 * MoveSecretSettings feeds old plain settings into such a store.
 */
#include "app/ProgramSecrets.h"

#include "app/SettingsKeys.h"
#include "core/Errors.h"
#include "core/SettingsStore.h"
#include "core/SaveFile.h"

#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>

#include <qt6keychain/keychain.h>

namespace {

// Entries are filed under this name; changing it would put those already stored out of reach.
const QString Service = QStringLiteral("Rivelo");

// Runs a job to its end with a local event loop, so that callers stay synchronous.
void RunJob(QKeychain::Job &Job) {
  // The jobs live on the callers' stacks, so they must not delete themselves.
  Job.setAutoDelete(false);
  QEventLoop loop;
  QObject::connect(&Job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
  Job.start();
  // The loop goes on delivering this thread's events while the caller holds FLock, which is not
  // recursive, so no handler run here may call back into the store.
  loop.exec();
}

} // namespace

TProgramSecrets::TProgramSecrets(const QString &FallbackFile, bool UseDesktopStore) : FFile(FallbackFile) {
  if (!UseDesktopStore)
    FDesktop = 0;
}

QString TProgramSecrets::DefaultFallbackFile() {
  return QFileInfo(SettingsIniPath()).absolutePath() + QStringLiteral("/Rivelo.secrets");
}

bool TProgramSecrets::DesktopAvailable() const {
  if (FDesktop < 0) {
    // A read of a key that need not exist tells whether a store answers.
    QKeychain::ReadPasswordJob job(Service);
    job.setKey(QStringLiteral("probe"));
    RunJob(job);
    // "Not found" is an answer too; any other error selects the file.
    FDesktop = (job.error() == QKeychain::NoError || job.error() == QKeychain::EntryNotFound) ? 1 : 0;
  }
  return FDesktop == 1;
}

std::optional<QString> TProgramSecrets::ReadDesktop(const QString &Key) const {
  QKeychain::ReadPasswordJob job(Service);
  job.setKey(Key);
  RunJob(job);
  if (job.error() != QKeychain::NoError)
    return std::nullopt;
  return job.textData();
}

bool TProgramSecrets::WriteDesktop(const QString &Key, const QString &Value) {
  if (Value.isEmpty()) {
    QKeychain::DeletePasswordJob job(Service);
    job.setKey(Key);
    RunJob(job);
    // Removing an entry that does not exist counts as done, so clearing an unknown key does not
    // switch to the file.
    return job.error() == QKeychain::NoError || job.error() == QKeychain::EntryNotFound;
  }
  QKeychain::WritePasswordJob job(Service);
  job.setKey(Key);
  job.setTextData(Value);
  RunJob(job);
  return job.error() == QKeychain::NoError;
}

void TProgramSecrets::LoadFile() const {
  if (FFileLoaded)
    return;
  // Set before opening, so a missing file is tried once and a later call cannot overwrite newer
  // values in memory.
  FFileLoaded = true;
  QFile f(FFile);
  if (!f.open(QIODevice::ReadOnly))
    return;
  const QJsonObject o = QJsonDocument::fromJson(f.readAll()).object();
  for (auto it = o.begin(); it != o.end(); ++it)
    FFileValues.insert(it.key(), it.value().toString());
}

void TProgramSecrets::SaveFile() const {
  QJsonObject o;
  for (auto it = FFileValues.cbegin(); it != FFileValues.cend(); ++it)
    o.insert(it.key(), it.value());
  // The whole map replaces the file, so LoadFile must have run first or the other keys would be
  // lost.
  const QByteArray bytes = QJsonDocument(o).toJson(QJsonDocument::Compact);
  SaveFileWhole(
      FFile, [&](QIODevice &Stream) { Stream.write(bytes); }, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

std::optional<QString> TProgramSecrets::Password(const QString &Key) const {
  QMutexLocker lock(&FLock);
  if (const auto it = FCache.constFind(Key); it != FCache.cend())
    return *it;
  std::optional<QString> v;
  if (DesktopAvailable()) {
    v = ReadDesktop(Key);
  } else {
    LoadFile();
    if (const auto it = FFileValues.constFind(Key); it != FFileValues.cend())
      v = *it;
  }
  // A missing password is not cached, so the next call asks the store again.
  if (v)
    FCache.insert(Key, *v);
  return v;
}

void TProgramSecrets::SetPassword(const QString &Key, const QString &Password) {
  QMutexLocker lock(&FLock);
  // Dropped first, so that the old password is not served if SaveFile raises.
  FCache.remove(Key);
  if (!DesktopAvailable() || !WriteDesktop(Key, Password)) {
    // Reads follow to the file as well, so the value written below is found there.
    FDesktop = 0;
    LoadFile();
    if (Password.isEmpty())
      FFileValues.remove(Key);
    else
      FFileValues.insert(Key, Password);
    SaveFile();
  }
  if (!Password.isEmpty())
    FCache.insert(Key, Password);
}

std::optional<QString> TProgramSecrets::AskPassword(const QString &User, const QString &Server) {
  return Asker ? Asker(User, Server) : std::nullopt;
}

bool TProgramSecrets::UsesFile() const {
  QMutexLocker lock(&FLock);
  return !DesktopAvailable();
}

QString TProgramSecrets::FileWarning() const {
  // UsesFile takes FLock itself, so it must not be held here; FFile is set only by the
  // constructor.
  if (!UsesFile())
    return QString();
  return QStringLiteral("Хранилище паролей рабочего стола недоступно: ключи и пароли хранятся в файле %1, "
                        "доступном только владельцу")
      .arg(FFile);
}

void MoveSecretSettings(TSettings &Store, TSecretStore &Secrets) {
  for (const TSettingKey &k : SettingKeys()) {
    if (!k.Secret)
      continue;
    const QString name = QLatin1String(k.Name);
    // An empty setting is not passed on, because SetPassword would take it as a removal of the
    // stored secret.
    const QString v = Store.Values(name);
    if (!v.isEmpty())
      Secrets.SetPassword(name, v);
    // Deleted only after SetPassword returned, so a failure there keeps the setting. The loop also
    // removes repeated lines of the same name.
    while (Store.IndexOfName(name) >= 0)
      Store.Delete(Store.IndexOfName(name));
  }
}
