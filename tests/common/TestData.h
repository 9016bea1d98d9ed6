#pragma once

#include <QString>

#include <memory>

class QLibrary;
class QTemporaryDir;

// Folder of the small fixtures beside the tests (tests/data).
QString TestDataDir();
// Folder of the real sample files (tests/data/oracle).
QString OracleDataDir();
// Folder under the build tree where tests leave images and files for a person
// to look at, one per running test (build/tests/out/<Suite.Test>); made on
// first use.
QString TestOutDir();
// Writes Bytes as the file Name in TestOutDir() (replacing one left read-only
// by an earlier run) and answers its path.
QString WriteTestFile(const QString &Name, const QByteArray &Bytes);
// The bytes of a file; "<missing>" when it cannot be read, so that a missing
// file never equals the bytes a test expects.
QByteArray FileBytes(const QString &Path);

// Loads the library at Path into Lib, from a copy named CopyName in a fresh
// folder kept in Dir when PrivateCopy is set, as the program loads engines.
// On failure answers false with the reason in Error.
bool LoadTestLibrary(QLibrary &Lib, QString Path, bool PrivateCopy, const QString &CopyName,
                     std::unique_ptr<QTemporaryDir> &Dir, QString &Error);
