#pragma once
// Scope guards over the single history, so that every undo transaction and
// every suspension of the command journal is paired on every path, also when
// an edit fails half-way.
//
// TUndoTransaction: one edit inside one scope.
// TJournalPause: journal writing suspended inside one scope.
// TOpenTransaction and TOpenJournalPause: a bracket that outlives one call
// (a drawing that spans several mouse events): Open and Close may be called
// any number of times, the bracket is opened and closed at most once each, and
// the destructor closes what is still open.

#include "core/UndoHistory.h"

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

class TJournalPause {
public:
  TJournalPause() { History->StopCmndRec(); }
  ~TJournalPause() { History->StartCmndRec(); }
  TJournalPause(const TJournalPause &) = delete;
  TJournalPause &operator=(const TJournalPause &) = delete;
};

class TOpenTransaction {
public:
  TOpenTransaction() = default;
  ~TOpenTransaction() { Close(); }
  TOpenTransaction(const TOpenTransaction &) = delete;
  TOpenTransaction &operator=(const TOpenTransaction &) = delete;

  // Opens the transaction Caption unless one is open already.
  void Open(const QString &Caption) {
    if (FOpen)
      return;
    History->StartTransaction(Caption);
    FCaption = Caption;
    FOpen = true;
  }
  void Close() {
    if (!FOpen)
      return;
    FOpen = false;
    History->StopTransaction(FCaption);
  }
  // Closes, leaving no undo step when nothing was recorded inside.
  void CloseOrDrop() {
    if (!FOpen)
      return;
    FOpen = false;
    if (!History->DropEmptyTransaction(FCaption))
      History->StopTransaction(FCaption);
  }
  bool IsOpen() const { return FOpen; }
  const QString &Caption() const { return FCaption; }
  // The caption the bracket closes with, when an edit inside renamed what
  // the opening caption named.
  void SetCaption(const QString &Caption) { FCaption = Caption; }

private:
  QString FCaption;
  bool FOpen = false;
};

class TOpenJournalPause {
public:
  TOpenJournalPause() = default;
  ~TOpenJournalPause() { Resume(); }
  TOpenJournalPause(const TOpenJournalPause &) = delete;
  TOpenJournalPause &operator=(const TOpenJournalPause &) = delete;

  void Suspend() {
    if (FPaused)
      return;
    History->StopCmndRec();
    FPaused = true;
  }
  void Resume() {
    if (!FPaused)
      return;
    FPaused = false;
    History->StartCmndRec();
  }
  bool IsPaused() const { return FPaused; }

private:
  bool FPaused = false;
};
