// The road of a new user, once for a water and once for a sewer network:
// import, run, then the property tree, the attribute table, a chart, the
// profile and the comparison with the saved project, each left as a picture
// for a person; what a user reads on the comparison tab is checked here.

#include "MainFormTestKit.h"

#include "../../map/MapTestKit.h"
#include "app/MainContext.h"
#include "app/ObjectCallbacks.h"
#include "geo/VectorLayer.h"
#include "map/MapModel.h"
#include "ui/frames/FrameLayerList.h"
#include "ui/frames/FrameTreePropEdit.h"
#include "ui/frames/ProfileReport.h"
#include "ui/frames/ReportTableFrame.h"
#include "ui/frames/SemView.h"
#include "ui/frames/TimeBar.h"
#include "ui/main/MainActions.h"

#include <QAction>
#include <QCoreApplication>
#include <QHeaderView>
#include <QSlider>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>

namespace {

class FirstHourRoad : public MainFormTest {
protected:
  void SetUp() override {
    MainFormTest::SetUp();
    Form->Project().ProgramDir = TestDataDir() + "/../../res/templates";
    Form->resize(1280, 860);
    Form->show();
  }
  void Trigger(const char *Name) { TriggerCommand(Name); }
  // Imports File into a new model of the kind, saves it as Project and runs it.
  void ImportAndRun(const char *New, const char *Import, const QString &File, const QString &Project) {
    ASSERT_NO_FATAL_FAILURE(Trigger(New));
    Prompts.FileReply = {File};
    Prompts.Reply = TAnswer::Yes;
    ASSERT_NO_FATAL_FAILURE(Trigger(Import));
    Shot("1_imported");
    Form->Project().Hooks.ChooseSaveFile = [Project](const QString &, const QString &) { return Project; };
    ASSERT_NO_FATAL_FAILURE(Trigger("RunOfflineAction"));
    ASSERT_TRUE(Form->CalcRunning()) << Prompts.Messages.join('\n').toStdString();
    ASSERT_NO_FATAL_FAILURE(WaitForRun(120000));
    ASSERT_GT(Form->Context.RunDataCount, 1);
  }
  VGLayer *Layer(const char *Name) { return Form->Render()->GetLayer(MapTest::Full("Model", Name)); }
  qint64 Named(VGLayer *L, const char *Name) {
    qint64 id = -1;
    EXPECT_TRUE(L->Sem()->Find(L->Sem()->ColID(QStringLiteral("Name")), QString::fromLatin1(Name), id)) << Name;
    return id;
  }
  void Shot(const char *Name) {
    QCoreApplication::processEvents();
    SaveGrab(*Form, QString::fromLatin1(Name));
  }
  // The attribute table of Name's layer, pictured and closed.
  void Table(const char *Name, const char *Shot) {
    ASSERT_TRUE(Form->frmLayerList->SelectLayer(Layer(Name), -1));
    TfmSemView *t = Form->frmLayerList->miLayerSemanticClick();
    ASSERT_NE(t, nullptr);
    QCoreApplication::processEvents();
    SaveGrab(*t, QString::fromLatin1(Shot));
    t->close();
  }
  // One object's results as a user reaches them: the tree at Record, the
  // attribute table of TableLayer and the chart of Field, each pictured.
  void ObjectResults(VGLayer *L, const char *Name, int Record, const char *TableLayer, const char *Field) {
    Form->TimeBar->tbTimeBar->setValue(Record);
    Form->ShowObjectProperties(L, Named(L, Name));
    Shot("2_run_tree");
    ASSERT_NO_FATAL_FAILURE(Table(TableLayer, "3_table"));
    Form->ObjectCallbacks->BuildObjectChart(L, QString::fromLatin1(Field), Named(L, Name));
    Shot("4_chart");
  }
};

} // namespace

TEST_F(FirstHourRoad, WaterNet3FromImportToComparison) {
  const QString project = Dir.filePath(QStringLiteral("net3.darOdizo"));
  ASSERT_NO_FATAL_FAILURE(ImportAndRun("NewWaterAction", "ImportWaterAction",
                                       TestDataDir() + "/oracle/epanet/small/Net3.inp", project));
  VGLayer *junc = Layer("Junction"), *pipes = Layer("Pipe");
  ASSERT_NO_FATAL_FAILURE(ObjectResults(junc, "101", 10, "Pipe", "ResPress"));

  // A junction renamed, another moved up and a pipe removed since the save.
  TMemTable &j = *junc->Sem();
  j.Put(j.ColID(QStringLiteral("Name")), Named(junc, "105"), QStringLiteral("105a"), 0);
  j.Put(j.ColID(QStringLiteral("Elevation")), Named(junc, "111"), QStringLiteral("99"), 0);
  pipes->DelGeom(Named(pipes, "329"));
  Prompts.Messages.clear();
  Prompts.FileReply = {project};
  ASSERT_NO_FATAL_FAILURE(Trigger("CompareModelsAction"));
  ASSERT_EQ(Prompts.Messages, QStringList());
  TfrmTab *tab = Form->pcCenter->currentWidget()->findChild<TfrmTab *>();
  ASSERT_NE(tab, nullptr);
  EXPECT_EQ(Form->pcCenter->tabText(Form->pcCenter->currentIndex()).trimmed(), QStringLiteral("Сравнение моделей"));
  Shot("5_comparison");
  // Every row says which object it is about, by the name the user gave it,
  // and every column is as wide as its longest text.
  QTableView *grid = tab->StringGrid;
  QAbstractItemModel *rows = grid->model();
  ASSERT_EQ(rows->columnCount(), 2);
  EXPECT_EQ(rows->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Объект"));
  QStringList objects;
  for (int r = 0; r < rows->rowCount(); ++r)
    objects << rows->index(r, 1).data().toString();
  for (const QString &o : {QStringLiteral("Узлы: 105a"), QStringLiteral("Узлы: 111"), QStringLiteral("Трубы: 329")})
    EXPECT_TRUE(objects.contains(o)) << o.toStdString() << " not in " << objects.join(" | ").toStdString();
  for (int c = 0; c < 2; ++c) {
    int widest = 0;
    for (int r = 0; r < rows->rowCount(); ++r)
      widest = std::max(widest, grid->fontMetrics().horizontalAdvance(rows->index(r, c).data().toString()));
    EXPECT_GE(grid->columnWidth(c), widest) << "column " << c;
  }
}

TEST_F(FirstHourRoad, SewerFromImportToProfile) {
  ASSERT_NO_FATAL_FAILURE(ImportAndRun("NewSWMMAction", "ImportSewageAction",
                                       TestDataDir() + "/oracle/swmm/generated/sewer10_dyn_fixed.inp",
                                       Dir.filePath(QStringLiteral("sewer.vavIruzoz"))));
  VGLayer *junc = Layer("Junction");
  ASSERT_NO_FATAL_FAILURE(ObjectResults(junc, "19", 114, "Junction", "ResDepth"));
  junc->AddMask(Named(junc, "14"), TTag::kMaskSelected);
  junc->AddMask(Named(junc, "19"), TTag::kMaskSelected);
  ASSERT_NO_FATAL_FAILURE(Trigger("BuildSewageProfileAction"));
  ASSERT_NE(Form->pcCenter->currentWidget()->findChild<TProfileReportFrame *>(), nullptr);
  Shot("5_profile_morning");
  // Closed, the property panel leaves the time bar under the map.
  Form->frmTreePropEdit->CloseButton->click();
  Form->TimeBar->tbTimeBar->setValue(48);
  Shot("6_profile_night_panel_closed");
  EXPECT_TRUE(Form->TimeBar->isVisible());
}
