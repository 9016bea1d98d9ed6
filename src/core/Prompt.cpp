/*
 * Prompt() reads one atomic pointer on each call and falls back to a static TNullPrompt, so
 * SetPrompt takes effect from the next call. The base class answers its optional dialogs as
 * cancelled, so a prompt has to implement only Message and Ask. The null prompt replies from
 * preset fields and logs into plain lists without a lock.
 */
#include "core/Prompt.h"

#include <QCoreApplication>
#include <QThread>

#include <atomic>

void TNullPrompt::Message(TPromptKind, const QString &Text) { Messages.append(Text); }

namespace {
// The answers a box with these buttons can give; closing it gives Cancel.
bool Offers(TButtons Buttons, TAnswer Answer) {
  switch (Buttons) {
  case TButtons::Ok:
    return Answer == TAnswer::Ok;
  case TButtons::OkCancel:
    return Answer == TAnswer::Ok || Answer == TAnswer::Cancel;
  case TButtons::YesNo:
    return Answer == TAnswer::Yes || Answer == TAnswer::No;
  case TButtons::YesNoCancel:
    // The box offers three of the four answers, so excluding Ok is enough; a new TAnswer value
    // would pass here.
    return Answer != TAnswer::Ok;
  case TButtons::YesCancel:
    return Answer == TAnswer::Yes || Answer == TAnswer::Cancel;
  }
  return false;
}
} // namespace

TAnswer TNullPrompt::Ask(const QString &Text, TButtons Buttons) {
  Questions.append(Text);
  AskButtons.append(Buttons);
  // A reply no button of the box could give is a box closed unanswered, so
  // a caller waiting for an answer its box never offers is caught.
  return Offers(Buttons, Reply) ? Reply : TAnswer::Cancel;
}

bool TPrompt::AskText(const QString &, const QString &, QString &) { return false; }
QStringList TPrompt::ChooseOpenFiles(const QString &, const QString &, bool) { return {}; }
QString TPrompt::ChooseSaveFile(const QString &, const QString &, const QString &) { return {}; }
QString TPrompt::ChooseFolder(const QString &, const QString &) { return {}; }

bool TNullPrompt::AskText(const QString &Caption, const QString &PromptText, QString &Text) {
  // Logged before the cancel test, while Text still holds the starting value. AskButtons gets no
  // entry, so its indexes stop matching Questions after this call.
  Questions.append(Caption + QLatin1Char('|') + PromptText + QLatin1Char('|') + Text);
  if (TextCancel)
    return false;
  Text = TextReply;
  return true;
}

QStringList TNullPrompt::ChooseOpenFiles(const QString &, const QString &, bool Multi) {
  return Multi ? FileReply : FileReply.mid(0, 1);
}

QString TNullPrompt::ChooseSaveFile(const QString &, const QString &, const QString &Start) {
  SaveStart = Start;
  // For an empty FileReply, value(0) gives an empty string, which callers read as Cancel.
  return FileReply.value(0);
}

QString TNullPrompt::ChooseFolder(const QString &, const QString &) { return FileReply.value(0); }

namespace {
TNullPrompt NullPrompt;
std::atomic<TPrompt *> Installed{nullptr};
} // namespace

TPrompt &Prompt() {
  TPrompt *p = Installed.load();
  return p ? *p : NullPrompt;
}

void SetPrompt(TPrompt *Value) { Installed.store(Value); }

bool OnUiThread() {
  const QCoreApplication *app = QCoreApplication::instance();
  return !app || QThread::currentThread() == app->thread();
}
