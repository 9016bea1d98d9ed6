#pragma once
// File names and opening shared by the format readers and writers.

#include <QIODevice>
#include <QString>

class QFile;

// FName without its extension (the text after the last dot of the file name).
QString FileBase(const QString &FName);
// FName with its extension replaced by Ext (".dbf"); an existing file whose
// extension differs only in case is preferred, so that "A.SHP" finds "A.DBF".
QString SiblingFile(const QString &FName, const QString &Ext);
// Opens F or raises ERvError naming the file and the reason.
void OpenOrFail(QFile &F, QIODevice::OpenMode Mode);
