#pragma once
// The prompt of the running program: message boxes and the open-file dialog
// over the active window.

#include "core/Prompt.h"

class TMessagePrompt : public TPrompt {
public:
  void Message(TPromptKind Kind, const QString &Text) override;
  TAnswer Ask(const QString &Text, TButtons Buttons) override;
  QStringList ChooseOpenFiles(const QString &Title, const QString &Filter, bool Multi) override;
  bool AskText(const QString &Caption, const QString &PromptText, QString &Text) override;
};

// A filter of "caption|*.a;*.b|..." pairs as a file dialog's name filters,
// "caption (*.a *.b);;...": a caption that already ends in its patterns in
// parentheses keeps only the patterns added.
QString DialogFilter(const QString &Filter);
