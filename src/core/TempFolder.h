#pragma once
// The program's per-user temporary folder and its clean-up.
//
// Per-project files there are named by the project key (autosave copies, undo
// journals, results files), so whoever can write into the folder can plant or
// read them: the folder must be private. It is made 0700; a folder that is a
// symbolic link, belongs to another user or is writable by others is refused
// with a log line, and a private folder in the user's cache folder (or, failing
// that, a fresh private folder) is used instead.
//
// Results files of a running copy of the program are held by an advisory lock
// (TFileLock); the clean-up leaves locked files alone, since on this system an
// open file can be unlinked under its writer.

#include <QDateTime>
#include <QString>
#include <QStringList>

// Where the folder comes from, in order: the setting TempDirEdit (trimmed),
// else the environment's TEMP, else TMPDIR, else the user's cache folder.
struct TTempFolderSources {
  QString TempDirEdit;
  QString Temp;
  QString TmpDir;
  QString CacheDir;
  // The sources of this process: the setting as given, the environment and
  // the system's per-user cache folder.
  static TTempFolderSources FromEnvironment(const QString &TempDirEdit);
};

// The base folder chosen from Sources, followed by "/Rivelo/" (one separator,
// whatever the value ends with); empty when every source is empty.
QString TempFolderCandidate(const TTempFolderSources &Sources);

// Makes the private temporary folder and answers its path, ending with "/".
// Log receives one line per refused folder, saying why. Never empty: the last
// resort is a fresh private folder made by the system.
QString MakePrivateTempFolder(const TTempFolderSources &Sources, QStringList &Log);

// Why Folder may not serve as the private temporary folder (it exists); empty
// when it may: it is a real folder of this user that no one else may write,
// and every folder above it belongs to this user or the superuser and is not
// writable by others unless sticky (so no one else can swap a level later).
QString TempFolderRefusal(const QString &Folder);

// The project key: the MD5 digest (32 lower-case hexadecimal digits) of the
// project's absolute, cleaned path exactly as spelt, so "/p/Net.darOdizo" and
// "/p/net.darOdizo" never share copies, journals or results. An empty name (an
// unnamed model) has a key of its own.
QString ProjectKey(const QString &ProjectFile);

// The one name of every per-project file of the private folder: Folder (with or
// without a trailing separator) + ProjectKey + Extension, e.g. ".autosave",
// ".Log", ".ResWater", ".TempINP", ".TempResWater", ".NextResWater".
QString ProjectTempFile(const QString &Folder, const QString &ProjectFile, const QString &Extension);

// Reads a per-project file of the private folder (an autosave copy, a journal)
// that is to be read back into the model: only when its folder is private
// (TempFolderRefusal says nothing), only a regular file of this user, never
// through a symbolic link (nor blocking on a pipe planted under its name).
// False with the reason and the name in Error otherwise; Data is then empty.
bool ReadPrivateFile(const QString &FileName, QByteArray &Data, QString *Error = nullptr);

// Deletes stale files of Folder (ending with "/"): ".Log" and ".autosave"
// files last written more than 30 days before Now, and ".ResWater",
// ".ResSewage" and ".ResHeat" files whose first 8 bytes (little-endian) are
// not Version (shorter or unreadable ones too). Locked files and files that
// cannot be deleted stay; nothing is reported.
void CleanTempFolder(const QString &Folder, quint64 Version, const QDateTime &Now);
