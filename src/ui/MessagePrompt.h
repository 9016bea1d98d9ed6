#pragma once
// The prompt of the running program: message boxes over the active window.

#include "core/Prompt.h"

class TMessagePrompt : public TPrompt {
public:
  void Message(TPromptKind Kind, const QString &Text) override;
  TAnswer Ask(const QString &Text, TButtons Buttons) override;
};
