#pragma once
// Saving a file whole. The content goes into a temporary file beside the
// target, which replaces the target only when every byte reached the disk;
// then the folder itself is flushed, so that the new name survives a power
// cut. Every file the program writes as a whole goes through here.

#include <QFileDevice>
#include <QString>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QFile;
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

// A set of files replaced together: a shapefile's ".shp", ".shx", ".dbf" and
// ".cpg", a MIF/MID pair. A reader must never meet some of them new and the
// others old. Each file is written into a temporary file beside its target
// (the target's name + ".rvtmp"); once every one is whole on disk, a list of
// the set is saved beside them (the first target's name + ".rvset"), and from
// then on the new set counts as written: the temporary files are renamed over
// their targets one after another and the list goes last. A failure before
// the list leaves every target as it was and the temporary files are
// removed. A stop between two renames (the program killed, the power gone, a
// rename refused) leaves the list behind; CompleteFileSets finishes the
// renames, and the next set saved in that folder and the program's readers
// of layer files run it first.
class TFileSetSave {
public:
  TFileSetSave();
  ~TFileSetSave();
  TFileSetSave(const TFileSetSave &) = delete;
  TFileSetSave &operator=(const TFileSetSave &) = delete;

  // The stream of FileName's temporary file, open for reading and writing
  // (a writer may go back to fill in a header); owned by the set. Every file
  // of a set lies in the folder of the first. Raises ERvError "Не удается
  // создать файл <name>: <cause>".
  QIODevice &Add(const QString &FileName);
  // Replaces the targets by what was written, as above. Raises ERvError
  // "Ошибка записи файла <name>: <cause>".
  void Commit();

private:
  struct TPart;
  std::vector<std::unique_ptr<TPart>> FParts;
  QString FFolder;
  bool FListSaved = false;
};

// Each list into its file (Windows-1251, CR LF), the files replaced together
// as one set (TFileSetSave). Starting, when given, hears the index of each
// file before it is written.
void SaveStringsTogether(const std::vector<std::pair<QString, const TStringList *>> &Files,
                         const std::function<void(size_t Index)> &Starting = {});

// Finishes in Folder every replacement of a file set that stopped half way
// (its list is still there): the temporary files the list names, of the
// sizes it gives, are renamed over their targets, then the list is removed.
// Raises ERvError naming the file a rename refused (the list then stays).
void CompleteFileSets(const QString &Folder);
