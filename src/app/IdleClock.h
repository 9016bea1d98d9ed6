#pragma once
// The user's idle time: whole seconds since the last key, mouse button, mouse
// move or wheel event that the application's event filter saw. Each such
// event starts a new idle period; the autosave writes once per period.

#include <QElapsedTimer>
#include <QObject>

#include <functional>

struct TIdleState {
  qint64 Seconds = 0;  // whole seconds since the last input
  quint64 Period = 0;  // serial of the idle period, raised by every input
};

// What the autosave reads; tests put a clock of their own in its place.
using TIdleClock = std::function<TIdleState()>;

// Watches the application's input. Installed on the application object for
// its whole life; the idle time starts when it is made.
class TInputIdleClock : public QObject {
public:
  explicit TInputIdleClock(QObject *Parent = nullptr);
  ~TInputIdleClock() override;
  TIdleState State() const;

protected:
  bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
  QElapsedTimer FSince;
  quint64 FPeriod = 0;
};
