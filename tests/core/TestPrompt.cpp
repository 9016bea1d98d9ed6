// The stand-in prompt of the tests answers only what its box could answer.

#include "core/Prompt.h"

#include <gtest/gtest.h>

// A reply the box has no button for comes back as Cancel, even from a box without a Cancel button:
// YesNo answered with Ok gives Cancel.
TEST(NullPrompt, AnswersOnlyWithTheButtonsOfTheBox) {
  const struct {
    TButtons Buttons;
    TAnswer Reply, Want;
  } cases[] = {
      {TButtons::OkCancel, TAnswer::Ok, TAnswer::Ok},          {TButtons::OkCancel, TAnswer::Yes, TAnswer::Cancel},
      {TButtons::YesNo, TAnswer::Yes, TAnswer::Yes},           {TButtons::YesNo, TAnswer::No, TAnswer::No},
      {TButtons::YesNo, TAnswer::Ok, TAnswer::Cancel},         {TButtons::YesNoCancel, TAnswer::No, TAnswer::No},
      {TButtons::YesNoCancel, TAnswer::Ok, TAnswer::Cancel},   {TButtons::Ok, TAnswer::Yes, TAnswer::Cancel},
  };
  for (const auto &c : cases) {
    // A fresh prompt for each case, so that Questions holds exactly the one text asked here and
    // nothing from the case before.
    TNullPrompt p;
    p.Reply = c.Reply;
    EXPECT_EQ(p.Ask(QStringLiteral("?"), c.Buttons), c.Want) << int(c.Buttons) << " " << int(c.Reply);
    EXPECT_EQ(p.Questions, QStringList{QStringLiteral("?")});
  }
}
