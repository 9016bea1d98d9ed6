/*
 * Finds the fixture and output folders from paths fixed at compile time and does the file work
 * that tests share. WriteTestFile goes through TestOutDir, so its file lands in the running test's
 * own folder.
 */
#include "TestData.h"

#include <QDir>
#include <QFile>
#include <QLibrary>
#include <QTemporaryDir>
#include <gtest/gtest.h>

QString TestDataDir() { return QStringLiteral(RIVELO_TEST_DATA); }

QString OracleDataDir() { return QDir::cleanPath(QStringLiteral(RIVELO_ORACLE_DATA)); }

QString TestOutDir() {
  // ctest runs every test in a process of its own, many at once: each test
  // gets a folder of its own so that files of the same name never collide.
  QString dir = QStringLiteral(RIVELO_TEST_OUT);
  // Outside a running test there is no test info, and the common output folder itself is used.
  if (const ::testing::TestInfo *t = ::testing::UnitTest::GetInstance()->current_test_info()) {
    QString name = QString::fromUtf8(t->test_suite_name()) + QLatin1Char('.') + QString::fromUtf8(t->name());
    // Names of parameterized tests hold slashes, as in Suite/Case.Name/0, which would make nested
    // folders.
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    dir += QLatin1Char('/') + name;
  }
  QDir().mkpath(dir);
  return dir;
}

QString WriteTestFile(const QString &Name, const QByteArray &Bytes) {
  const QString path = TestOutDir() + QLatin1Char('/') + Name;
  QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
  QFile f(path);
  if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
    f.write(Bytes);
  return path;
}

QByteArray FileBytes(const QString &Path) {
  QFile f(Path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

bool LoadTestLibrary(QLibrary &Lib, QString Path, bool PrivateCopy, const QString &CopyName,
                     std::unique_ptr<QTemporaryDir> &Dir, QString &Error) {
  if (PrivateCopy) {
    // The folder is removed together with Dir, so the caller keeps Dir for as long as the library
    // is in use.
    Dir = std::make_unique<QTemporaryDir>();
    const QString copy = Dir->filePath(CopyName);
    if (!QFile::copy(Path, copy)) {
      Error = QStringLiteral("copy failed");
      return false;
    }
    Path = copy;
  }
  Lib.setFileName(Path);
  if (!Lib.load()) {
    Error = Lib.errorString();
    return false;
  }
  return true;
}
