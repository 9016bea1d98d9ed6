/*
 * Guards the line list and its translator with one lock, held for the whole of each call.
 */
#include "calc/CalcLog.h"

#include <QMutexLocker>

void TCalcLog::SetTranslation(TTranslate Translate) {
  QMutexLocker lock(&FLock);
  FTranslate = std::move(Translate);
}

void TCalcLog::Add(const QString &Line) {
  QMutexLocker lock(&FLock);
  // Runs under the non-recursive lock, so a translator that calls this log would deadlock.
  FLines.append(FTranslate ? FTranslate(Line) : Line);
}

void TCalcLog::Clear() {
  QMutexLocker lock(&FLock);
  FLines.clear();
}

int TCalcLog::Count() const {
  QMutexLocker lock(&FLock);
  return int(FLines.size());
}

QStringList TCalcLog::Lines() const {
  QMutexLocker lock(&FLock);
  return FLines;
}
