#pragma once
// Data-link files: a measurement database named by one OLE DB init string in
// a UTF-16 text file with a byte-order mark, or a SQLite database file named
// directly. The provider is mapped onto one
// of a fixed list of Qt SQL drivers; any other provider is refused, so no
// provider text of a file ever reaches a driver. A password in the file is
// noted but never kept, shown or logged.

#include <QString>

struct TDataLink {
  QString Name;      // the name as the device table gives it
  QString FileName;  // absolute path of the data-link file
  QString Driver;    // "QPSQL", "QODBC" or "QSQLITE"
  QString Database;  // database name, data source name or SQLite file (absolute)
  QString Host;      // server, empty for SQLite
  int Port = -1;
  QString User;
  bool HasPassword = false;
};

// Reads and checks the data-link file Name (relative names against
// ProjectDir). Raises ERvError with a Russian text that names neither the
// init string nor a password: missing or unreadable file, no init string,
// a provider not in the list, a driver not installed, a missing property.
TDataLink ReadDataLink(const QString &Name, const QString &ProjectDir);
// The password a data-link file carries in the clear (files made on
// Windows), read afresh for one connection and never kept; empty for none.
QString ReadDataLinkPassword(const QString &FileName);

// Value as an ODBC connection string carries it whatever it holds: in braces,
// a closing brace doubled; empty stays empty.
QString OdbcQuotedValue(const QString &Value);
