#include "ui/LogFrame.h"
#include "ui/MainForm.h"
#include "ui/frames/Query.h"
#include "ui/MessagePrompt.h"
#include "ui/OXU_Status.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>

namespace {

// RIVELO_SCREENSHOT=<file.png>: once started (and the project given on the
// command line drawn), the window is saved to that file and the program
// quits. The start test and the start benchmark run the program this way.
void QuitWhenDrawn(TMainForm &Form, const QString &Picture) {
  auto *poll = new QTimer(&Form);
  QObject::connect(poll, &QTimer::timeout, &Form, [&Form, poll, Picture] {
    if (!Form.MapDrawn())
      return;
    poll->stop();
    Form.grab().save(Picture, "PNG");
    // What the start test checks besides the picture.
    std::printf("%s\n%s", qUtf8Printable(Form.windowTitle()), qUtf8Printable(Form.frmLog->AsText()));
    std::fflush(stdout);
    Form.close();
  });
  poll->start(20);
}

// In that run no box waits for a user: what a box would say goes to the
// error output, and every question is answered Cancel.
class TUnattendedPrompt : public TNullPrompt {
public:
  void Message(TPromptKind Kind, const QString &Text) override {
    TNullPrompt::Message(Kind, Text);
    qWarning("%s", qUtf8Printable(Text));
  }
};

} // namespace

int main(int argc, char *argv[]) {
  QApplication app(argc, argv);
  QLocale::setDefault(QLocale::c());
  const QString picture = qEnvironmentVariable("RIVELO_SCREENSHOT");
  TMessagePrompt boxes;
  TUnattendedPrompt unattended;
  SetPrompt(picture.isEmpty() ? static_cast<TPrompt *>(&boxes) : &unattended);
  // The progress window lives before and after every other window.
  TOXU_StatusForm status;
  int code = 0;
  {
    TMainForm form;
    MakeQuery(&form);
    if (!picture.isEmpty())
      form.StartScreen = nullptr; // nobody would answer it
    form.showMaximized();
    if (!picture.isEmpty())
      QuitWhenDrawn(form, picture);
    code = app.exec();
  }
  SetPrompt(nullptr);
  return code;
}
