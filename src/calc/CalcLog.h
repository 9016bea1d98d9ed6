#pragma once
// TCalcLog: the calculation log a run shares with the main window. The run's
// thread and the engine's messages append to it while the window may read
// it, so every access takes the log's own lock.

#include <QMutex>
#include <QString>
#include <QStringList>

#include <functional>

class TCalcLog {
public:
  // Rewrites each line as it is added (the engines' element ids to the
  // names the user sees); called on whichever thread adds, so it must only
  // read what no thread changes. Empty: lines are kept as they come.
  using TTranslate = std::function<QString(const QString &)>;
  void SetTranslation(TTranslate Translate);
  void Add(const QString &Line);
  void Clear();
  int Count() const;
  // A copy of the lines as they stand.
  QStringList Lines() const;

private:
  mutable QMutex FLock;
  QStringList FLines;
  TTranslate FTranslate;
};
