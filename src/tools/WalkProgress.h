#pragma once
// Progress of a tool that walks the objects of a layer. Every show lets the
// progress window handle its events, which costs more than the work on one
// object, so a text is passed on only when it differs from the one shown
// last, and a new message of the same operation not sooner than kGapMs after
// the last show. The window's Cancel is noticed at those shows.

#include "core/Progress.h"

#include <QElapsedTimer>
#include <QString>

class TWalkProgress {
public:
  // Shows Msg with the operation Oper when either changed; true once Cancel
  // was pressed (at this show or earlier in the walk).
  bool Show(const QString &Msg, const QString &Oper) {
    if (Oper != FOper || !FClock.isValid() || (Msg != FMsg && FClock.elapsed() >= kGapMs)) {
      FMsg = Msg;
      FOper = Oper;
      FClock.start();
      if (Progress().Show(Msg, Oper))
        FCanceled = true;
    }
    return FCanceled || Progress().IsCanceled();
  }
  // Pos × 100 div Count, then "%".
  bool Percent(qint64 Pos, qint64 Count, const QString &Oper) {
    return Show(QString::number(Count > 0 ? Pos * 100 / Count : 0) + QLatin1Char('%'), Oper);
  }
  bool Canceled() const { return FCanceled; }

  static constexpr qint64 kGapMs = 40;

private:
  QString FMsg, FOper;
  QElapsedTimer FClock;
  bool FCanceled = false;
};
