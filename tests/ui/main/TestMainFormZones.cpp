// The network tools in the window, end to end on Net3 brought into the water
// template: valves at every pipe end, the valve states "Open" and "Close" and
// two flow meters. The localisation of a failed pipe, the zone search, the
// selection mode buttons and the deletion from the table editor.
#include "MainFormTestKit.h"

#include "../../map/MapTestKit.h"
#include "app/ModelFile.h"
#include "app/SelectionCommands.h"
#include "app/SemValues.h"
#include "app/SemViewCore.h"
#include "core/IdSet.h"
#include "core/UndoHistory.h"
#include "inp/SectionTables.h"
#include "inp/WaterImport.h"
#include "map/MapModel.h"
#include "map/LoadWarnings.h"
#include "ui/frames/LogFrame.h"
#include "ui/main/MainActions.h"
#include "ui/map/MapFrame.h"
#include "ui/frames/FrameLayerList.h"
#include "ui/frames/SemView.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

namespace {

using MapTest::Full;

qint64 Named(VGLayer *L, const char *Name) {
  qint64 id = -1;
  L->Sem()->Find(L->Sem()->ColID(QStringLiteral("Name")), QLatin1String(Name), id);
  return id;
}

class MainFormZones : public MainFormTest {
protected:
  // Net3 in the water template, saved as a project and opened in the window.
  void OpenNet3() {
    TAlphaRender m;
    ASSERT_EQ(MapTest::Load(m, MapTest::TemplateLines("Empty.darOdizo")), QString());
    TMultyTable in;
    in.ImportFromINP(TMultyTable::AnsiToLines(FileBytes(OracleDataDir() + "/epanet/small/Net3.inp")));
    TLoadWarnings warnings;
    ImportWaterModel(m, in, true, warnings);
    // The template's pipes carry their valves, all open here.
    VGLayer *pipes = m.GetLayer(Full("Model", "Pipe"));
    TMemTable &t = *pipes->Sem();
    const int sv = t.ColID(QStringLiteral("SValve")), fv = t.ColID(QStringLiteral("FValve"));
    ASSERT_GE(sv, 0);
    ASSERT_GE(fv, 0);
    for (int r = 0; r < t.Count(); ++r) {
      t.Put(sv, t.GetKey(r), QStringLiteral("1"), 0);
      t.Put(fv, t.GetKey(r), QStringLiteral("1"), 0);
    }
    VGLayer *dev = m.GetLayer(Full("Model", "Device"));
    for (const char *pipe : {"238", "273"}) {
      const qint64 d = MapTest::AddPoint(dev, 0, 0);
      dev->Sem()->Put(dev->Sem()->ColID(QStringLiteral("Ref")), d, TAlphaRender::EncodeObj(pipes, Named(pipes, pipe)), 0);
      dev->Sem()->Put(dev->Sem()->ColID(QStringLiteral("Field")), d, QStringLiteral("ResFlow=Расход"), 0);
    }
    const QString project = Dir.filePath(QStringLiteral("Net3.darOdizo"));
    WriteModelFile(m, project);
    Form->resize(1200, 800);
    Form->show();
    ASSERT_EQ(Form->LoadModelFile(project, true), QString());
    Prompts.Messages.clear();
    Prompts.Questions.clear();
    Pipes = Form->Render()->GetLayer(Full("Model", "Pipe"));
    Junctions = Form->Render()->GetLayer(Full("Model", "Junction"));
    ASSERT_TRUE(Pipes && Junctions);
    // The template keeps its network layers hidden while they are empty.
    for (const char *name : {"Junction", "Reservoir", "Tank", "Pipe", "Pump"})
      Form->Render()->GetLayer(Full("Model", name))->Visible = true;
  }
  QAction *Action(const char *Name) { return Form->Actions->Action(QLatin1String(Name)); }
  void Trigger(const char *Name) {
    Form->Actions->UpdateAll();
    ASSERT_TRUE(Action(Name)->isEnabled()) << Name;
    Action(Name)->trigger();
  }
  // The lines of the result tab of that caption; empty when none is open.
  QString TabText(const QString &Caption) {
    for (int i = 1; i < Form->pcCenter->count(); ++i)
      if (Form->pcCenter->tabText(i).trimmed() == Caption)
        if (auto *log = Form->pcCenter->widget(i)->findChild<TfrmLog *>())
          return log->AsText();
    return QString();
  }
  // Lets the map draw what changed.
  void Draw() {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 1500)
      QApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  QString Cell(VGLayer *L, qint64 ID, const char *Col) { return L->Sem()->Get(L->Sem()->ColID(QLatin1String(Col)), ID, -1); }

  VGLayer *Pipes = nullptr, *Junctions = nullptr;
};

} // namespace

TEST_F(MainFormZones, ABurstPipeIsIsolatedAndOneUndoOpensItsValveAgain) {
  OpenNet3();
  const qint64 failed = Named(Pipes, "241"), beyond = Named(Pipes, "243");
  Form->Render()->CurrentLayer = Pipes;
  Pipes->CurrentID = failed;
  Trigger("LocalBreakAction");
  EXPECT_EQ(Prompts.Messages, QStringList());
  EXPECT_EQ(TabText(QStringLiteral("Требуемые оперции")),
            QStringLiteral(" перекрыть в начале=%1\r\n").arg(failed));
  const QString dry = TabText(QStringLiteral("Отключенные трубы"));
  EXPECT_TRUE(dry.contains(QStringLiteral("Труба осталась без воды=%1\r\n").arg(beyond))) << dry.toStdString();
  EXPECT_EQ(dry.count(QStringLiteral("\r\n")), 23); // the pipe and the 22 links beyond it, tank 2's included
  EXPECT_EQ(Cell(Pipes, failed, "SValve"), QStringLiteral("2"));
  EXPECT_TRUE(Pipes->Sem()->IsMask(beyond, TTag::kMaskSelected));

  Form->pcCenter->setCurrentIndex(0);
  Form->Render()->FullExtent();
  Form->Render()->Rebuild();
  Draw();

  SaveGrab(*Form, QStringLiteral("local_break")); // the dry branch drawn selected

  Trigger("UndoAction");
  EXPECT_EQ(Cell(Pipes, failed, "SValve"), QStringLiteral("1"));
  for (int r = 0; r < Pipes->Sem()->Count(); ++r) {
    ASSERT_EQ(Cell(Pipes, Pipes->Sem()->GetKey(r), "SValve"), QStringLiteral("1"));
    ASSERT_EQ(Cell(Pipes, Pipes->Sem()->GetKey(r), "FValve"), QStringLiteral("1"));
  }
}

TEST_F(MainFormZones, ZonesOfTheTwoMetersAreNamedAndFilled) {
  OpenNet3();
  Prompts.Reply = TAnswer::No; // no night norms yet
  Trigger("FindZonesAction");
  EXPECT_EQ(Prompts.Messages, QStringList());
  VGLayer *zones = Form->Render()->GetLayer(Full("Model", "DemZone"));
  ASSERT_EQ(zones->Sem()->Count(), 2);
  EXPECT_EQ(Cell(zones, 1, "Name"), QStringLiteral("Зона №1"));
  EXPECT_EQ(Cell(zones, 2, "Name"), QStringLiteral("Зона №2"));
  // The larger part, behind pipe 238, is zone 1; behind 273, zone 2.
  EXPECT_EQ(Cell(Junctions, Named(Junctions, "206"), "DemZone"), QStringLiteral("1"));
  EXPECT_EQ(Cell(Junctions, Named(Junctions, "239"), "DemZone"), QStringLiteral("2"));
  EXPECT_EQ(Cell(Junctions, Named(Junctions, "207"), "DemZone"), QString());
  Trigger("UndoAction");
  EXPECT_EQ(zones->Sem()->Count(), 0);
  EXPECT_EQ(Cell(Junctions, Named(Junctions, "206"), "DemZone"), QString());
}

TEST_F(MainFormZones, OrAddsTheDeadEndsAndEqualsIsDownAgain) {
  OpenNet3();
  const qint64 kept = Named(Junctions, "10");
  Junctions->Sem()->SetMask(kept, TTag::kMaskSelected);
  Form->SelOrButton->click();
  EXPECT_EQ(Form->Selection->Mode(), TSelMode::Or);
  Prompts.TextReply = QStringLiteral("1");
  Trigger("SelectFinalJuncsAction");
  EXPECT_TRUE(Form->SelEqButton->isChecked());
  EXPECT_EQ(Form->Selection->Mode(), TSelMode::Eq);
  EXPECT_TRUE(Junctions->Sem()->IsMask(kept, TTag::kMaskSelected));
  // 219 ends pipe 251 and nothing more; 217 joins three pipes.
  EXPECT_TRUE(Junctions->Sem()->IsMask(Named(Junctions, "219"), TTag::kMaskSelected));
  EXPECT_FALSE(Junctions->Sem()->IsMask(Named(Junctions, "217"), TTag::kMaskSelected));
}

TEST_F(MainFormZones, TheTableEditorDeletesSelectedRowsThroughTheSameRoutine) {
  OpenNet3();
  const qint64 a = Named(Pipes, "241"), b = Named(Pipes, "243");
  Pipes->Sem()->SetMask(a, TTag::kMaskSelected);
  Pipes->Sem()->SetMask(b, TTag::kMaskSelected);
  const int before = Pipes->Sem()->Count();
  ASSERT_TRUE(Form->frmLayerList->EraseSelected);
  TfmSemView *editor = nullptr;
  ASSERT_TRUE(Form->frmLayerList->SelectLayer(Pipes, -1));
  editor = Form->frmLayerList->miLayerSemanticClick();
  ASSERT_NE(editor, nullptr);
  Prompts.Reply = TAnswer::Yes;
  SemValues::EraseSelectedRows(editor->Core);
  EXPECT_EQ(Prompts.Questions, QStringList{QStringLiteral("Удалить объекты слоя Трубы: 2?")});
  EXPECT_EQ(Pipes->Sem()->Count(), before - 2);
  EXPECT_EQ(History->UndoComment(), QStringLiteral("Удаление выделенных объектов"));
  editor->close();
}
