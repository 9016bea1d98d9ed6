#pragma once
// A main window whose settings, secrets and temporary files stay in a folder
// of the test's own, with the dialogs' answers recorded.

#include "../UiTestKit.h"

#include "app/PropTreeCore.h"
#include "core/SettingsStore.h"
#include "ui/main/MainActions.h"
#include "ui/main/MainForm.h"
#include "ui/frames/FrameTreePropEdit.h"
#include "ui/TreeGrid.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

// The line of the property tree whose value cell writes the column Field, as
// the tree lays it out; -1 when it shows none.
inline int PropertyTreeRow(const TPropTreeCore &Tree, const QString &Field) {
  for (int r = 0; r < 500; ++r)
    try {
      if (Tree.FieldOf(r, 1) == Field)
        return r;
    } catch (...) {
      break;
    }
  return -1;
}

// The line of the property tree's view whose value cell writes the column
// Field, -1 when none shows it; Row: that line's structure row.
inline int PropertyTreeLine(TfrmTreePropEdit &Tree, const QString &Field, int *Row = nullptr) {
  TfrmVTreeView *view = Tree.TreeView;
  for (int l = 0; l < int(view->View().size()); ++l) {
    TSubTree *node = nullptr;
    int pos = 0;
    if (view->GetNode(l, node, pos) && node && Tree.FieldOf(pos, 1) == Field) {
      if (Row)
        *Row = pos;
      return l;
    }
  }
  return -1;
}

class MainFormTest : public testing::Test {
protected:
  void SetUp() override {
    ProgramSettings->Clear();
    qputenv("XDG_CONFIG_HOME", Dir.filePath("config").toUtf8());
    qputenv("TEMP", Dir.filePath("tmp").toUtf8());
    QDir().mkpath(Dir.filePath("config"));
    Form = std::make_unique<TMainForm>(nullptr, std::make_unique<TProgramSecrets>(Dir.filePath("secrets"), false));
    // No start screen waits for an answer here; the tests that want one set their own.
    Form->StartScreen = nullptr;
  }
  void TearDown() override {
    Form.reset();
    ProgramSettings->Clear();
    qunsetenv("XDG_CONFIG_HOME");
    qunsetenv("TEMP");
  }
  // Starts the window again over the settings file text Ini.
  void Restart(const QByteArray &Ini) {
    Form.reset();
    QDir().mkpath(Dir.filePath("config/ui_tests"));
    QFile f(Dir.filePath("config/ui_tests/ui_tests.ini"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(Ini);
    f.close();
    Form = std::make_unique<TMainForm>(nullptr, std::make_unique<TProgramSecrets>(Dir.filePath("secrets"), false));
    // No start screen waits for an answer here; the tests that want one set their own.
    Form->StartScreen = nullptr;
  }
  // Triggers the window's command Name, which must exist and be enabled. A new
  // model names the host's methods that a test window lacks: those messages
  // are dropped.
  void TriggerCommand(const char *Name) {
    Form->Actions->UpdateAll();
    QAction *a = Form->Actions->Action(QString::fromLatin1(Name));
    ASSERT_NE(a, nullptr) << Name;
    ASSERT_TRUE(a->isEnabled()) << Name;
    a->trigger();
    if (QByteArray(Name).startsWith("New"))
      Prompts.Messages.clear();
  }
  // Serves events until the running calculation ends (or TimeoutMs passes).
  void WaitForRun(int TimeoutMs = 60000) {
    QElapsedTimer t;
    t.start();
    while (Form->CalcRunning() && t.elapsed() < TimeoutMs)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    ASSERT_FALSE(Form->CalcRunning());
  }
  QTemporaryDir Dir;
  TPromptRecorder Prompts;
  std::unique_ptr<TMainForm> Form;
};

