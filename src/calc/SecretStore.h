#pragma once
// Where the passwords of data links live: the main window's secret store,
// keyed by the server a link opens and its user, never by the link file: a
// project may bring a link file of its own naming any server, and a password
// kept for one server must never reach another. The store asks the user
// (with the typed text hidden, naming the server) and keeps the answer;
// nothing here ever writes a password into a status, log, warning or error
// text.
//
// Password is called from the polling thread as well: implementations are
// thread-safe.

#include "calc/DataLink.h"

#include <QString>

#include <optional>

class TSecretStore {
public:
  virtual ~TSecretStore() = default;
  // The stored password of the key; none when there is none.
  virtual std::optional<QString> Password(const QString &Key) const = 0;
  virtual void SetPassword(const QString &Key, const QString &Password) = 0;
  // Asks the user for User's password on the server Server (ServerText;
  // user-interface thread); none when the user declined.
  virtual std::optional<QString> AskPassword(const QString &User, const QString &Server) = 0;
};

// The store's key of a link's password: driver, host, port, database and user.
QString SecretKey(const TDataLink &Link);
// The server a link opens as the password prompt names it: host and port,
// database (or data source), driver, and the link file it came from.
QString ServerText(const TDataLink &Link);
