/*
 * Measures idle time by watching the input events of the whole application: each listed event
 * restarts the timer and raises the period, and State reads both together.
 */
#include "app/IdleClock.h"

#include <QCoreApplication>
#include <QEvent>

TInputIdleClock::TInputIdleClock(QObject *Parent) : QObject(Parent) {
  FSince.start();
  if (QCoreApplication *app = QCoreApplication::instance())
    app->installEventFilter(this);
}

TInputIdleClock::~TInputIdleClock() {
  if (QCoreApplication *app = QCoreApplication::instance())
    app->removeEventFilter(this);
}

// Integer division drops the fraction, so 1999 ms is still 1 second.
TIdleState TInputIdleClock::State() const { return {FSince.elapsed() / 1000, FPeriod}; }

bool TInputIdleClock::eventFilter(QObject *Watched, QEvent *Event) {
  switch (Event->type()) {
  case QEvent::KeyPress:
  case QEvent::KeyRelease:
  case QEvent::MouseButtonPress:
  case QEvent::MouseButtonRelease:
  case QEvent::MouseButtonDblClick:
  case QEvent::MouseMove:
  case QEvent::Wheel:
    ++FPeriod;
    FSince.restart();
    break;
  default:
    break;
  }
  // The base filter returns false, so input is observed and still reaches its receiver.
  return QObject::eventFilter(Watched, Event);
}
