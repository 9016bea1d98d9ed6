#pragma once
// Where the passwords of data links live: the main window's secret store,
// keyed by the canonical path of the data-link file. The store asks the
// user (with the typed text hidden) and keeps the answer; nothing here ever
// writes a password into a status, log, warning or error text.
//
// Password is called from the polling thread as well: implementations are
// thread-safe.

#include <QFileInfo>
#include <QString>

#include <optional>

class TSecretStore {
public:
  virtual ~TSecretStore() = default;
  // The stored password of the key; none when there is none.
  virtual std::optional<QString> Password(const QString &Key) const = 0;
  virtual void SetPassword(const QString &Key, const QString &Password) = 0;
  // Asks the user for User's password of the data link Link (user-interface
  // thread); none when the user declined.
  virtual std::optional<QString> AskPassword(const QString &User, const QString &Link) = 0;
};

// The store's key of a data-link file: its canonical path.
inline QString SecretKey(const QString &FileName) { return QFileInfo(FileName).canonicalFilePath(); }
