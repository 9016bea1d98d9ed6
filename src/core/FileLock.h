#pragma once
// Advisory whole-file locks between copies of the program. A results writer
// holds an exclusive lock on its file for as long as it writes; the clean-up of
// the temporary folder deletes a file only while it holds the lock itself, so a
// file another copy is writing is never unlinked under it. The lock belongs to
// the open file description (flock), so two handles in one process exclude
// each other as two processes do.

#include <QString>

class QFileDevice;

class TFileLock {
public:
  TFileLock() = default;
  // Releases the lock (the file itself stays open with its owner).
  ~TFileLock();
  TFileLock(const TFileLock &) = delete;
  TFileLock &operator=(const TFileLock &) = delete;

  // Takes the exclusive lock of the open File without waiting (not owned; it
  // must stay open while locked). False when another handle holds it.
  bool TryLock(QFileDevice &File);
  void Unlock();
  bool Locked() const { return FHandle >= 0; }

private:
  int FHandle = -1;
};

// Deletes FileName unless another handle holds its lock; false when the file
// stays (locked, missing or not deletable).
bool RemoveUnlockedFile(const QString &FileName);
