#pragma once
// The file questions of the export and import commands, through Prompt().

#include <QString>
#include <QStringList>

// The save question with Filter ("caption|*.ext|..."); a name without a
// suffix gets Extension (".epanet"). The dialog asks before it returns an
// existing file; a name that exists only once the extension is added is
// asked about here. Empty on Cancel or a No.
// Start: the folder (or file) the dialog opens at.
QString ChooseNewFile(const QString &Filter, const QString &Extension, const QString &Start = QString());
// Asks once before files that exist are replaced, listing them; true when
// none exists or the answer is Yes.
bool AskReplaceFiles(const QStringList &Files);
// The lines of a text file: by its byte-order mark, else Windows-1251. A
// file that cannot be read raises ERvError naming it.
QStringList ReadTextLines(const QString &FileName);
// The characters of Lines that Windows-1251 lacks, each once, in order of
// first use, and the number (from 1) of the first line holding each.
struct TUnencodable {
  QString Chars;
  QList<int> FirstLines;
};
TUnencodable FindUnencodable(const QStringList &Lines);
// The warning telling what FindUnencodable found in FileName; empty when nothing.
QString UnencodableWarning(const TUnencodable &Found, const QString &FileName);
