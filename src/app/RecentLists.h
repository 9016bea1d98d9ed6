#pragma once
// The two recent lists of the main window, kept in the settings store: the
// names of recently used commands ("RecentList", joined by "|"; the first
// seRecentCnt stand out in the strip) and the ten recent project files
// ("RecentFile0" newest to "RecentFile9").

#include <QString>
#include <QStringList>

class TSettings;

class TRecentLists {
public:
  static constexpr int MaxFiles = 10;

  explicit TRecentLists(TSettings &Store) : FStore(Store) {}

  // The command names in order.
  QStringList Commands() const;
  // Records the use of command Name: a name past the highlighted ones moves
  // to the last highlighted place, a new one is appended, one already
  // highlighted stays. A command started from the strip itself
  // (FromRecentPage) changes nothing. Answers whether the list was stored.
  bool RecentAdd(const QString &Name, bool FromRecentPage);

  // The recent project files, newest first.
  QStringList Files() const;
  // FileName becomes the newest; the list keeps ten distinct files.
  void AddRecentFile(const QString &FileName);
  // Removes the ten recent file keys from the store.
  void ClearFiles();

private:
  TSettings &FStore;
};
