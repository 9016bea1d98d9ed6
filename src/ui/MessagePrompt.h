#pragma once
// The prompt of the running program: message boxes, the line-of-text box and
// the file and folder dialogs over the active window.

#include "core/Prompt.h"

class QTranslator;

class TMessagePrompt : public TPrompt {
public:
  void Message(TPromptKind Kind, const QString &Text) override;
  TAnswer Ask(const QString &Text, TButtons Buttons) override;
  bool AskText(const QString &Caption, const QString &PromptText, QString &Text) override;
  QStringList ChooseOpenFiles(const QString &Title, const QString &Filter, bool Multi) override;
  QString ChooseSaveFile(const QString &Title, const QString &Filter, const QString &Start = QString()) override;
  QString ChooseFolder(const QString &Caption, const QString &Start) override;
};

// A filter of "caption|*.a;*.b|..." pairs as a file dialog's name filters,
// "caption (*.a *.b);;...": a caption that already ends in its patterns in
// parentheses keeps only the patterns added.
QString DialogFilter(const QString &Filter);

// Loads Qt's own Russian texts (the buttons of message boxes, the file and
// input dialogs, the context menus of edit boxes) into the application and
// answers the translator (owned by the application); null when the
// translation is not installed (Debian: qt6-translations-l10n), the English
// texts then stay.
QTranslator *InstallQtRussian();
