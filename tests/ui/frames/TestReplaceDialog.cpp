/*
 * Checks, through handlers that OnModal runs inside the blocking calls, what the replace dialog
 * writes back to its caller's strings and what the info window shows.
 */
#include "ui/frames/ReplaceDialog.h"

#include "../UiTestKit.h"
#include "FramesTestKit.h"

#include <QLineEdit>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

TEST(ReplaceDialogs, EmptySearchWithOkAnswersTrueAndCancelKeepsValues) {
  QString s = QStringLiteral("old"), r = QStringLiteral("keep");
  OnModal<TfmReplace>([](TfmReplace &D) {
    EXPECT_EQ(D.size(), QSize(490, 143));
    D.edReplace->setText(QStringLiteral("x"));
    SaveGrab(D, QStringLiteral("Replace"));
    D.accept();
  });
  EXPECT_TRUE(AskReplace(s, r));
  // The handler leaves edSearch alone, yet s loses "old": the box does not open with the caller's
  // text, and OK accepts an empty search.
  EXPECT_EQ(s, QString());
  EXPECT_EQ(r, QStringLiteral("x"));
  OnModal<TfmReplace>([](TfmReplace &D) {
    D.edSearch->setText(QStringLiteral("y"));
    D.reject();
  });
  EXPECT_FALSE(AskReplace(s, r));
  EXPECT_EQ(r, QStringLiteral("x"));
}

TEST(ReplaceDialogs, InfoTextIsReadOnlyAndWhole) {
  OnModal<TShowInfoForm>([](TShowInfoForm &D) {
    EXPECT_EQ(D.Memo->toPlainText(), QStringLiteral("a\nb"));
    EXPECT_TRUE(D.Memo->isReadOnly());
    SaveGrab(D, QStringLiteral("ShowInfo"));
    D.accept();
  });
  ShowInfoText(QStringLiteral("a\nb"));
}
