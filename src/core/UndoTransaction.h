#pragma once
// Opens an undo transaction of the single history and closes it when the scope
// ends, on every path, so that a failing edit never leaves the history inside
// a transaction.

#include "core/VORNUndo.h"

#include <QString>

class TUndoTransaction {
public:
  explicit TUndoTransaction(const QString &Caption) : FCaption(Caption) { History->StartTransaction(FCaption); }
  ~TUndoTransaction() { History->StopTransaction(FCaption); }
  TUndoTransaction(const TUndoTransaction &) = delete;
  TUndoTransaction &operator=(const TUndoTransaction &) = delete;

private:
  QString FCaption;
};
