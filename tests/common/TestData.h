#pragma once

#include <QString>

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
