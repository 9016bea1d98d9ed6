#include "TestData.h"

#include <QDir>

QString TestDataDir() { return QStringLiteral(RIVELO_TEST_DATA); }

QString OracleDataDir() { return QDir::cleanPath(QStringLiteral(RIVELO_ORACLE_DATA)); }

QString TestOutDir() {
  const QString dir = QStringLiteral(RIVELO_TEST_OUT);
  QDir().mkpath(dir);
  return dir;
}
