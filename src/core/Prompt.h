#pragma once
// Questions and messages to the user from code below the widgets: the user
// interface installs a TPrompt that shows message boxes; until then (and in
// tests) TNullPrompt records what was said and answers a preset reply.
// Only the user-interface thread may ask: OnUiThread() tells whether the
// calling thread is that one.

#include <QString>
#include <QStringList>

enum class TPromptKind { Error, Warning, Information };
enum class TAnswer { Ok, Cancel, Yes, No };
enum class TButtons { Ok, OkCancel, YesNo, YesNoCancel, YesCancel };

class TPrompt {
public:
  virtual ~TPrompt() = default;
  // A message box with an OK button.
  virtual void Message(TPromptKind Kind, const QString &Text) = 0;
  // A question; answers the button pressed (Cancel when the box was closed).
  virtual TAnswer Ask(const QString &Text, TButtons Buttons) = 0;
  // A line of text: Caption, PromptText and the starting Text; false on Cancel
  // (Text then unchanged). A prompt that cannot ask answers Cancel.
  virtual bool AskText(const QString &Caption, const QString &PromptText, QString &Text);
  // Files to open (Filter in "caption|*.ext;*.ext|..." pairs); empty on Cancel.
  virtual QStringList ChooseOpenFiles(const QString &Title, const QString &Filter, bool Multi);
  // A file to save to, the dialog starting at Start (a folder or a file);
  // empty on Cancel.
  virtual QString ChooseSaveFile(const QString &Title, const QString &Filter, const QString &Start = QString());
  // A folder, starting at Start; empty on Cancel.
  virtual QString ChooseFolder(const QString &Caption, const QString &Start);
};

// Records messages and questions; answers Reply to every question whose box
// offers it, and Cancel (the box closed) to the others.
class TNullPrompt : public TPrompt {
public:
  void Message(TPromptKind Kind, const QString &Text) override;
  TAnswer Ask(const QString &Text, TButtons Buttons) override;
  // Answers TextReply, or Cancel when TextCancel is set.
  bool AskText(const QString &Caption, const QString &PromptText, QString &Text) override;
  QStringList ChooseOpenFiles(const QString &Title, const QString &Filter, bool Multi) override;
  QString ChooseSaveFile(const QString &Title, const QString &Filter, const QString &Start = QString()) override;
  QString SaveStart; // where the last save dialog started
  QString ChooseFolder(const QString &Caption, const QString &Start) override;

  TAnswer Reply = TAnswer::Cancel;
  QString TextReply;
  bool TextCancel = false;
  QStringList FileReply; // the chosen files; the first one for a save or a folder
  QStringList Messages;  // texts of Message calls, in order
  QStringList Questions; // texts of Ask calls, in order
  QList<TButtons> AskButtons; // the buttons of each Ask call, in order
};

// The installed prompt; a TNullPrompt when none is installed.
TPrompt &Prompt();
// Installs the prompt (not owned; nullptr restores the null one).
void SetPrompt(TPrompt *Value);
// True on the thread of the application object (or when there is none yet).
bool OnUiThread();
