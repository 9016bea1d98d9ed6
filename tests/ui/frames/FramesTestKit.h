#pragma once
// Helpers of the frame tests: acting on a modal dialog from inside its loop.

#include <QApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

// Runs Act on the modal dialog once it is up (from inside its event loop).
template <class TDialog> void OnModal(std::function<void(TDialog &)> Act) {
  QTimer::singleShot(0, [Act] {
    auto *d = qobject_cast<TDialog *>(QApplication::activeModalWidget());
    ASSERT_NE(d, nullptr);
    Act(*d);
  });
}

