#pragma once
// The program's secret store: data-link passwords and the address service's
// keys. They live in the desktop's secret service; where none answers (a
// machine without a desktop session), in a file of their own beside the
// settings file that only the user may read (0600), with a warning. Secrets
// never reach the settings file, a log line or a message.
//
// Thread-safe: the polling thread asks for passwords too.

#include "calc/SecretStore.h"

#include <QHash>
#include <QMutex>

#include <functional>

class TSettings;

class TProgramSecrets : public TSecretStore {
public:
  // FallbackFile: the file used where no desktop store answers; with
  // UseDesktopStore false it is used at once.
  explicit TProgramSecrets(const QString &FallbackFile, bool UseDesktopStore = true);

  std::optional<QString> Password(const QString &Key) const override;
  // An empty Password removes the key. Raises ERvError when the fallback file
  // cannot be written.
  void SetPassword(const QString &Key, const QString &Password) override;
  std::optional<QString> AskPassword(const QString &User, const QString &Server) override;

  // The dialog that asks for a password (set by the window); without it
  // nothing is asked.
  std::function<std::optional<QString>(const QString &User, const QString &Server)> Asker;

  // True once the store had to fall back to its file.
  bool UsesFile() const;
  // The warning to show once when the file serves; empty otherwise.
  QString FileWarning() const;

  // The file beside the settings file.
  static QString DefaultFallbackFile();

private:
  bool DesktopAvailable() const; // under FLock
  std::optional<QString> ReadDesktop(const QString &Key) const;
  bool WriteDesktop(const QString &Key, const QString &Value);
  void LoadFile() const;
  void SaveFile() const;

  QString FFile;
  mutable QMutex FLock;
  mutable int FDesktop = -1; // -1 not yet probed, 0 unavailable, 1 answers
  mutable bool FFileLoaded = false;
  mutable QHash<QString, QString> FFileValues;
  mutable QHash<QString, QString> FCache;
};

// Moves the keys kept as secrets (edDaDataKey, edDaDataSecret) out of the
// settings store into Secrets, so that the settings file never holds them.
void MoveSecretSettings(TSettings &Store, TSecretStore &Secrets);
