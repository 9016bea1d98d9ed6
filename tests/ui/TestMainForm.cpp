/*
 * Checks that a new main window's title is the program name plus the build's pointer width, and
 * that OrigCaption holds the same text.
 */
#include "ui/MainForm.h"

#include <gtest/gtest.h>

TEST(MainForm, CaptionCarriesBuildSuffix) {
  TMainForm form;
  const QString expected = QStringLiteral("Ривело") + (sizeof(void *) == 8 ? QStringLiteral(" (x64)") : QStringLiteral(" (x32)"));
  EXPECT_EQ(form.windowTitle(), expected);
  EXPECT_EQ(form.OrigCaption, expected);
}
