#pragma once

#include <QString>

// Folder of the small fixtures beside the tests (tests/data).
QString TestDataDir();
// Folder of the real sample files (shared/oracle-data).
QString OracleDataDir();
// Folder under the build tree where tests leave images and files for a person
// to look at, one per running test (build/tests/out/<Suite.Test>); made on
// first use.
QString TestOutDir();
