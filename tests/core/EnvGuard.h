#pragma once
// An environment variable set or cleared for the life of the object, for
// tests of routines that choose folders by the environment.

#include <QByteArray>
#include <QString>
#include <QtGlobal>

class TEnvGuard {
public:
  // A null Value clears the variable; any other (even empty) sets it.
  TEnvGuard(const char *name, const QString &value) : FName(name), FOld(qgetenv(name)), FHad(qEnvironmentVariableIsSet(name)) {
    if (value.isNull())
      qunsetenv(name);
    else
      qputenv(name, value.toUtf8());
  }
  ~TEnvGuard() {
    if (FHad)
      qputenv(FName, FOld);
    else
      qunsetenv(FName);
  }
  TEnvGuard(const TEnvGuard &) = delete;
  TEnvGuard &operator=(const TEnvGuard &) = delete;

private:
  const char *FName;
  QByteArray FOld;
  bool FHad;
};
