#include "core/Prompt.h"

#include <QCoreApplication>
#include <QThread>

#include <atomic>

void TNullPrompt::Message(TPromptKind, const QString &Text) { Messages.append(Text); }

TAnswer TNullPrompt::Ask(const QString &Text, TButtons) {
  Questions.append(Text);
  return Reply;
}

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
