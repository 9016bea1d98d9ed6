// The run command of the main window on a real water project: its button and
// menu item, "STOP!" and the unavailable commands while it runs, and what the
// window shows at its end.

#include "MainFormTestKit.h"

#include "../map/MapTestKit.h"
#include "app/CalcControl.h"
#include "app/ModelFile.h"
#include "core/OXU_Settings.h"
#include "inp/OXU_MultyTable.h"
#include "inp/WaterImport.h"
#include "map/AlphaRenderer.h"
#include "map/LoadWarnings.h"
#include "ui/LogFrame.h"
#include "ui/MainActions.h"
#include "ui/MainForm.h"
#include "ui/ResultTabs.h"
#include "ui/StatusPanels.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Adds a project file to the main window fixture. The file is built in a separate renderer, so the
// window under test meets the model only by loading it.
class MainFormCalcTest : public MainFormTest {
protected:
  // Net1 brought into the water template and saved as a project.
  QString Net1Project() {
    // The template has to be loaded first, as the network is imported into that model. The checks
    // here are EXPECT because a method that returns a value cannot use ASSERT.
    TAlphaRender m;
    EXPECT_EQ(MapTest::Load(m, MapTest::TemplateLines("Empty.darOdizo")), QString());
    TMultyTable in;
    in.ImportFromINP(TMultyTable::AnsiToLines(FileBytes(OracleDataDir() + "/epanet/small/Net1.inp")));
    TLoadWarnings warnings;
    ImportWaterModel(m, in, true, warnings);
    const QString path = Dir.filePath("Net1.darOdizo");
    WriteModelFile(m, path);
    return path;
  }
};

TEST_F(MainFormCalcTest, TheRunCommandRunsTheProjectAndShowsItsEnd) {
  QAction *run = Form->Actions->Action("RunOfflineAction");
  ASSERT_NE(run, nullptr);
  EXPECT_EQ(run->text(), "Расчет");
  EXPECT_EQ(run->toolTip(), "Обычный расчет");
  EXPECT_EQ(Form->findChild<QToolButton *>("sbRun")->defaultAction(), run);
  QAction *item = nullptr;
  // The menu item is a different action from the run action, with its own text, so it is looked up
  // by that text and stays null if no menu has it.
  for (QAction *a : Form->menuBar()->findChildren<QAction *>())
    if (a->text() == "Обычный расчет")
      item = a;
  ASSERT_NE(item, nullptr);
  // No model, no run.
  Form->Actions->UpdateAll();
  EXPECT_FALSE(run->isEnabled());
  EXPECT_FALSE(item->isEnabled());

  ASSERT_EQ(Form->LoadModelFile(Net1Project(), true), QString());
  Form->Actions->UpdateAll();
  ASSERT_TRUE(run->isEnabled());
  EXPECT_TRUE(item->isEnabled());
  // Started through the menu item, while the changes are then read from the toolbar's action: both
  // must drive the same run.
  item->trigger();
  ASSERT_TRUE(Form->CalcRunning()) << Prompts.Messages.join('\n').toStdString();
  EXPECT_EQ(run->text(), "STOP!");
  QAction *load = Form->Actions->Action("LoadProjectAction");
  EXPECT_FALSE(load->isEnabled());
  // LoadModelFile answers an error text, empty on success. A direct call is refused too, so the
  // rule does not rest on the disabled action alone.
  EXPECT_EQ(Form->LoadModelFile(Dir.filePath("Net1.darOdizo"), true), "Идет расчет");

  QElapsedTimer t;
  t.start();
  // The window needs its events processed to notice the end of the run. The loop gives up after 60
  // seconds, and the check after it turns that into a failure instead of a hang.
  while (Form->CalcRunning() && t.elapsed() < 60000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  ASSERT_FALSE(Form->CalcRunning());
  EXPECT_EQ(run->text(), "Расчет");
  Form->Actions->UpdateAll();
  EXPECT_TRUE(load->isEnabled());
  EXPECT_EQ(Form->StatusBar->Text(2), "Расчет закончен");
  EXPECT_EQ(Form->Context.RunDataCount, 25);
  EXPECT_TRUE(Form->frmLog->AsText().contains("Время расчета "));
  bool tab = false;
  // The log's tab is found by its caption, trimmed of padding, so its position does not matter.
  for (int i = 0; i < Form->pcCenter->count(); ++i)
    tab = tab || Form->pcCenter->tabText(i).trimmed() == "Журнал расчета";
  EXPECT_TRUE(tab);
  EXPECT_EQ(Form->pcCenter->currentIndex(), 0); // the map stays in front
}

} // namespace
