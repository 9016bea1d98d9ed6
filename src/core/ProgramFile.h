#pragma once
// The running program file: its path and its version number, which results
// files and project files carry so that a file of another version is told apart.

#include <QString>
#include <QtGlobal>

// major * 2^48 + minor * 2^32 + release * 2^16 + build. The program file's
// version comes from the build's project version; any other file has none.
quint64 ProgramVersionNumber();
// "%d.%d.%d.%d" of the file's version; empty for a file without one.
QString FileVersionText(const QString &FileName);
// The file version number, 0 for a file without a version.
quint64 FileVersionNumber(const QString &FileName);
// Full path of the running program file.
QString ProgramFilePath();
