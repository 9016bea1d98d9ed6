#pragma once
// TCalcLog: the calculation log a run shares with the main window. The run's
// thread and the engine's messages append to it while the window may read
// it, so every access takes the log's own lock.

#include <QMutex>
#include <QString>
#include <QStringList>

class TCalcLog {
public:
  void Add(const QString &Line);
  void Clear();
  int Count() const;
  // A copy of the lines as they stand.
  QStringList Lines() const;

private:
  mutable QMutex FLock;
  QStringList FLines;
};
