#pragma once
// Reading and writing the open project with the map model's reader and
// writer. Opening a project goes on from here in the project-file commands
// (autosave copies, journals); this is the part every way of opening shares.

#include <QString>
#include <QStringList>

class TAlphaRender;
class TAnsiList;

struct TModelLoad {
  QString Error;        // empty when the project was read
  QStringList Warnings; // problems the reader went on with, to show once
};

// Reads FileName into Model (cleared first); file columns are relative to
// the project's folder. Never raises: a failure is the answer's Error.
TModelLoad ReadModelFile(TAlphaRender &Model, const QString &FileName);
// The same for a project's lines read elsewhere (an autosave copy); file
// columns are relative to ProjectFile's folder.
TModelLoad ReadModelText(TAlphaRender &Model, TAnsiList &Text, const QString &ProjectFile);
// Writes Model to FileName whole (the old file stays when anything fails);
// raises ERvError.
void WriteModelFile(TAlphaRender &Model, const QString &FileName);
