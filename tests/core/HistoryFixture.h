#pragma once
// Leaves the program's single history empty, enabled and without a journal
// before and after each test that uses it.

#include "core/UndoHistory.h"

#include <QString>
#include <gtest/gtest.h>

class THistoryFixture : public ::testing::Test {
protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }
  static void Reset() {
    History->Clear();
    History->SetEnabled(true);
    History->SetCmndFile(QString());
  }
};
