// The idle clock: every key, mouse or wheel event starts a new idle period.

#include "app/IdleClock.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <gtest/gtest.h>

namespace {

TEST(IdleClock, InputStartsANewPeriodAndOtherEventsDoNot) {
  TInputIdleClock clock;
  QObject target;
  const TIdleState start = clock.State();
  EXPECT_EQ(start.Seconds, 0);
  QEvent timer(QEvent::Timer);
  QCoreApplication::sendEvent(&target, &timer);
  EXPECT_EQ(clock.State().Period, start.Period);
  QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
  QCoreApplication::sendEvent(&target, &key);
  EXPECT_EQ(clock.State().Period, start.Period + 1);
  EXPECT_EQ(clock.State().Seconds, 0);
}

} // namespace
