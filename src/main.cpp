#include "ui/frames/LogFrame.h"
#include "ui/main/MainActions.h"
#include "ui/main/MainForm.h"
#include "ui/frames/FrameLayerList.h"
#include "ui/frames/QueryDialog.h"
#include "ui/MessagePrompt.h"
#include "ui/ProgressWindow.h"
#include "ui/main/QtClipboard.h"
#include "ui/main/StatusPanels.h"
#include "core/LooseThreads.h"
#include "map/MapModel.h"

#include <QAction>
#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace {

// The layers the tree on "Слои" lists, group by group.
QString LayerTreeLine(TMainForm &Form) {
  QStringList captions;
  TLayerTree &tree = Form.frmLayerList->Tree;
  TSubTree &root = tree.Root();
  for (int g = 0; g < root.Count(); ++g)
    if (TSubTree *group = root.GeTSubTree(g))
      for (int i = 0; i < group->Count(); ++i)
        captions << tree.NodeText({group, i});
  return QStringLiteral("Слои: ") + captions.join(QStringLiteral(", "));
}

// RIVELO_SCREENSHOT=<file.png>: once started (and the project given on the
// command line drawn), the window is saved to that file and the program
// quits, printing its caption, the layers of its layer tree and its main
// log. The start test and the start benchmark run the program this way.
// With RIVELO_RUN=1 as well, the command "Расчет" runs first, and the
// picture is taken at its end; the run's status text and its number of
// records follow the main log.
void QuitWhenDrawn(TMainForm &Form, const QString &Picture, bool Run) {
  auto *poll = new QTimer(&Form);
  auto started = std::make_shared<bool>(false);
  QObject::connect(poll, &QTimer::timeout, &Form, [&Form, poll, Picture, Run, started] {
    if (!Form.MapDrawn() || Form.CalcRunning())
      return;
    if (Run && !*started) {
      *started = true;
      if (QAction *a = Form.Actions->Action(QStringLiteral("RunOfflineAction")))
        a->trigger();
      return;
    }
    poll->stop();
    // The run's end flags the layers its results colour, and the map's
    // timer redraws them at its next tick, which may come after this one:
    // the picture of a run is taken after that redraw, made here.
    if (Run)
      Form.Render()->Generate();
    Form.grab().save(Picture, "PNG");
    // What the start test checks besides the picture.
    std::printf("%s\n%s\n%s", qUtf8Printable(Form.windowTitle()), qUtf8Printable(LayerTreeLine(Form)),
                qUtf8Printable(Form.frmLog->AsText()));
    if (Run)
      std::printf("\n%s\n%d\n", qUtf8Printable(Form.StatusBar->Text(2)), int(Form.Context.RunDataCount));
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
  // OK, Cancel, Yes, No and the file and input dialogs in Russian.
  if (!InstallQtRussian())
    qWarning("Перевод Qt на русский язык не найден: стандартные окна остаются на английском");
  const QString picture = qEnvironmentVariable("RIVELO_SCREENSHOT");
  TMessagePrompt boxes;
  TUnattendedPrompt unattended;
  SetPrompt(picture.isEmpty() ? static_cast<TPrompt *>(&boxes) : &unattended);
  TQtClipboard clipboard;
  SetClipboard(&clipboard);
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
      QuitWhenDrawn(form, picture, qEnvironmentVariable("RIVELO_RUN") == QLatin1String("1"));
    code = app.exec();
  }
  SetClipboard(nullptr);
  SetPrompt(nullptr);
  // A measured-data connect still waiting on a silent server must not see
  // the static destructors.
  return EndProcess(code);
}
