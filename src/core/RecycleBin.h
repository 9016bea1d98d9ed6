#pragma once
// Files the program gives up on its own (an autosave copy not taken, the
// project's old backup) go to the trash rather than being deleted outright,
// so that the user can still fetch them back.

#include <QString>

// Moves a file or folder to the trash; reports nothing.
void DeleteToRecycleBin(const QString &Path);
