#pragma once
// Saving a file whole. The content goes into a temporary file beside the
// target, which replaces the target only when every byte reached the disk;
// then the folder itself is flushed, so that the new name survives a power
// cut. Every file the program writes as a whole goes through here.

#include <QFileDevice>
#include <QString>

#include <functional>

class TStringList;

// Write fills the stream; a failure inside it replaces nothing. Raises
// ERvError "Не удается создать файл <name>: <cause>" or "Ошибка записи файла
// <name>: <cause>", the cause being the system's own text (a full disk says
// so); the old file then stays as it was. Permissions, when given, are set
// before the first byte is written (a private file is never readable by
// others, not even for a moment).
void SaveFileWhole(const QString &FileName, const std::function<void(QIODevice &Stream)> &Write,
                   QFileDevice::Permissions Permissions = {});

// Writes the lines in Windows-1251 with CR LF, whole as above: on failure
// ERvError is raised and the previous file stays whole.
void SaveStringsBuffered(const TStringList &List, const QString &FileName);
