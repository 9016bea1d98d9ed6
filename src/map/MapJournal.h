#pragma once
// The command journal of the open project: where it lies, the identity line
// that starts it, and starting it for the model's layers. Replay is
// TAlphaRender::ApplyScript.
//
// The journal lies in the per-user private temporary folder (made and checked
// by the caller) under the project key with the extension ".Log". Its first
// line names the project it belongs to: "RiveloJournal", TAB, the project key,
// TAB, the project file's size in bytes, TAB, its modification time in
// milliseconds since 1970 (UTC). Replay refuses a journal whose first line is
// missing or names another project or another state of the project file.

#include <QString>
#include <QStringList>

class TAlphaRender;

// The identity line of ProjectFile as it is now (size and time 0 when the
// file does not exist, e.g. an unnamed model).
QString JournalIdentityLine(const QString &ProjectFile);
// Why Script may not be replayed on ProjectFile as it is now: its identity
// line is missing, names another project or another state of the file; empty
// when it may.
QString JournalRefusal(const QStringList &Script, const QString &ProjectFile);
// Whether Script holds a command after its header.
bool JournalHasCommands(const QStringList &Script);
// PrivateFolder / project key ".Log".
QString JournalFileName(const QString &PrivateFolder, const QString &ProjectFile);
// Sets the journal file of the single history to JournalFileName (the file is
// created anew, never through a symbolic link), writes the identity line and
// registers the map model itself (under TAlphaRender::JournalModelName) and
// every vector layer of the groups "Model" and "Table", then ends the header. False with the reason in Error when the file cannot be made;
// the history is then left without journal.
bool StartJournal(TAlphaRender &Render, const QString &PrivateFolder, const QString &ProjectFile,
                  QString *Error = nullptr);
// The lines of a journal left behind for ProjectFile (Windows-1251, CR LF),
// for ApplyScript. False when there is none, or it cannot be read, or it is no
// regular file of a private folder (a link is never followed); the reason in
// Error. A last line without its line break, cut short when the program or
// the machine stopped, is left out, and Error then says so.
bool ReadJournal(const QString &PrivateFolder, const QString &ProjectFile, QStringList &Lines,
                 QString *Error = nullptr);
