#pragma once
// Helpers of the frame tests: acting on a modal dialog from inside its loop.

#include <QApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

// Runs Act on the modal dialog once it is up (from inside its event loop).
// A busy machine may run the loop's first timers before the dialog counts as
// the modal one, so the dialog is looked for every 10 ms, for 10 s at most.
template <class TDialog> void OnModal(std::function<void(TDialog &)> Act) {
  auto *timer = new QTimer;
  timer->setInterval(10);
  auto tries = std::make_shared<int>(0);
  QObject::connect(timer, &QTimer::timeout, [timer, tries, Act] {
    auto *d = qobject_cast<TDialog *>(QApplication::activeModalWidget());
    if (!d && ++*tries < 1000)
      return;
    timer->stop();
    timer->deleteLater();
    if (!d) {
      // Whatever else is up is closed, so a missing dialog fails instead of hanging.
      ADD_FAILURE() << "the expected modal dialog never opened";
      if (QWidget *w = QApplication::activeModalWidget())
        w->close();
      return;
    }
    Act(*d);
  });
  timer->start();
}
