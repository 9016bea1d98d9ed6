#pragma once
// One undo step for one command, closed on every path; a command that ended
// without changing anything (refused, cancelled, failed before its first
// edit) leaves no step behind, so that Undo never takes back nothing.

#include "core/UndoTransaction.h"

class TUndoStep {
public:
  explicit TUndoStep(const QString &Caption) { FStep.Open(Caption); }
  ~TUndoStep() { FStep.CloseOrDrop(); }
  TUndoStep(const TUndoStep &) = delete;
  TUndoStep &operator=(const TUndoStep &) = delete;

private:
  TOpenTransaction FStep;
};
