// The editing commands over a water model: joins of selected junctions,
// pipes that close on themselves, repeated vertices, the topology checks,
// the skeleton, the diameter fill's messages, the commands that need a layer
// of the layer tree, the pipe import's report and the paste.

#include "../map/MapEditKit.h"
#include "../tools/ParamDialogKit.h"
#include "FailureText.h"
#include "ReportTabsKit.h"

#include "app/EditCommands.h"
#include "core/IdSet.h"
#include "geo/ColorLegend.h"
#include "geo/WidthLegend.h"

#include <tuple>

using namespace MapTest;
using ReportTest::TRecordedTabs;

namespace {

class EditCommands : public MapEditFixture {
protected:
  void SetUp() override {
    MapEditFixture::SetUp();
    Cmd.Hooks.TreeLayer = [this] { return Tree; };
    Cmd.Hooks.SyncLayerTree = [this] { ++Syncs; };
    Cmd.Hooks.Log = [this](const QString &Text, TObject *) { Logged << Text; };
  }
  qint64 J(double X, double Y) { return Node(C.JuncLayer, X, Y); }
  bool Sel(VGLayer *L, qint64 ID) { return L->Sem()->IsMask(ID, TTag::kMaskSelected); }

  TRecordedTabs Tabs;
  TEditCommands Cmd{C, Tabs.Tabs};
  VGLayerBase *Tree = nullptr;
  int Syncs = 0;
  QStringList Logged;
  TScriptedParamDialog Dialog;
};

} // namespace

TEST_F(EditCommands, SelectedJunctionsOfAChainLeaveOnePipeInOneStep) {
  std::vector<qint64> j;
  for (int i = 0; i < 5; ++i)
    j.push_back(J(i * 10, 0));
  for (int i = 0; i < 4; ++i)
    Put(C.PipeLayer, Pipe(j[i], j[i + 1]), "Length", QString::number(10 + i));
  for (int i = 1; i <= 3; ++i)
    C.JuncLayer->Sem()->SetMask(j[i], TTag::kMaskSelected);
  History->Clear();
  Cmd.EraseNodesActionExecute();
  ASSERT_EQ(Rows(C.PipeLayer), 1);
  const qint64 p = C.PipeLayer->Sem()->GetKey(0);
  EXPECT_EQ(Cell(C.PipeLayer, p, "Length"), QStringLiteral("46.00"));
  EXPECT_EQ(C.PipeLayer->MasterFID(p), j[0]);
  EXPECT_EQ(C.PipeLayer->MasterLID(p), j[4]);
  EXPECT_EQ(History->UndoComment(), QStringLiteral("Упрощение сети"));
  History->Undo();
  EXPECT_EQ(Rows(C.PipeLayer), 4);
  EXPECT_EQ(Rows(C.JuncLayer), 5);
  EXPECT_FALSE(History->CanUndo());
}

TEST_F(EditCommands, TheWholeNetworksSimplificationLeavesTheUsersSelectionAlone) {
  // Two chains: the first joined into one pipe, the second's pipe selected
  // by the user beforehand and kept apart by a demand.
  std::vector<qint64> j;
  for (int i = 0; i < 4; ++i)
    j.push_back(J(i * 10, 0));
  for (int i = 0; i < 3; ++i)
    Pipe(j[i], j[i + 1]);
  const qint64 a = J(0, 50), b = J(10, 50), c = J(20, 50);
  Put(C.JuncLayer, b, "Demand", QStringLiteral("5"));
  const qint64 mine = Pipe(a, b);
  Pipe(b, c);
  C.PipeLayer->Sem()->SetMask(mine, TTag::kMaskSelected);
  History->Clear();
  Cmd.NetworkSimplificationActionExecute();
  ASSERT_EQ(Rows(C.PipeLayer), 3);
  for (int i = 0; i < Rows(C.PipeLayer); ++i) {
    const qint64 p = C.PipeLayer->Sem()->GetKey(i);
    EXPECT_EQ(Sel(C.PipeLayer, p), p == mine) << p;
  }
  // One step, and Undo brings the chain back.
  EXPECT_EQ(History->UndoComment(), QStringLiteral("Упрощение сети"));
  History->Undo();
  EXPECT_EQ(Rows(C.PipeLayer), 5);
}

TEST_F(EditCommands, PipesClosingOnThemselvesGoAndRepeatedVerticesAreDropped) {
  const qint64 a = J(0, 0), b = J(10, 0);
  const qint64 loop = Pipe(a, a, {{5, 5}});
  const qint64 free = AddLine(C.PipeLayer, {{0, 10}, {10, 10}});
  const qint64 half = AddLine(C.PipeLayer, {{0, 0}, {10, 20}});
  C.PipeLayer->SetMaster(half, true, C.JuncLayer, a);
  const qint64 kept = Pipe(a, b, {{0, 0}, {5, 0}, {10, 0}}); // A, A, B, C, C
  const qint64 flat = AddLine(C.PipeLayer, {{3, 3}, {3, 3}});
  History->Clear();

  Cmd.EraseCycledPipesActionExecute();
  EXPECT_EQ(C.PipeLayer->Sem()->IndexOf(loop), -1);
  EXPECT_EQ(C.PipeLayer->Sem()->IndexOf(free), -1);
  EXPECT_EQ(C.PipeLayer->Sem()->IndexOf(flat), -1); // untied at both ends too
  EXPECT_GE(C.PipeLayer->Sem()->IndexOf(half), 0);
  EXPECT_EQ(History->UndoComment(), QStringLiteral("Удаление нулевых труб"));
  History->Undo();
  EXPECT_EQ(Rows(C.PipeLayer), 5);

  Cmd.PipeSimplActionExecute();
  EXPECT_EQ(Points(C.PipeLayer, kept), (std::vector<TFPoint>{{0, 0}, {5, 0}, {10, 0}}));
  EXPECT_TRUE(Sel(C.PipeLayer, kept));
  EXPECT_EQ(Points(C.PipeLayer, flat).size(), 2u); // a line keeps two vertices
  EXPECT_FALSE(Sel(C.PipeLayer, flat));
  EXPECT_EQ(C.PipeLayer->MasterLID(kept), b);

  TGeometry two(3, nullptr, 0);
  two.SetPointCnt(0);
  two.SetPartCnt(0);
  const TFPoint p1[] = {{0, 50}, {1, 50}}, p2[] = {{2, 50}, {3, 50}};
  two.AddPart(p1, 2);
  two.AddPart(p2, 2);
  C.PipeLayer->NewGeom(two);
  EXPECT_EQ(FailureOf([&] { Cmd.PipeSimplActionExecute(); }), QStringLiteral("Составная труба"));
}

TEST_F(EditCommands, TopologyChecksSelectUntiedAndRepeatedLinks) {
  const qint64 a = J(0, 0), b = J(10, 0), c = J(20, 0);
  const qint64 ab1 = Pipe(a, b), ab2 = Pipe(b, a), ab3 = Pipe(a, b), bc = Pipe(b, c);
  const qint64 pump = Link(C.PumpLayer, C.JuncLayer, b, C.JuncLayer, c);
  const qint64 loose = AddLine(C.PipeLayer, {{0, 10}, {20, 0}});
  C.PipeLayer->SetMaster(loose, false, C.JuncLayer, c);

  Cmd.FindDoublePipesActionExecute();
  EXPECT_FALSE(Sel(C.PipeLayer, ab1));
  EXPECT_TRUE(Sel(C.PipeLayer, ab2));
  EXPECT_TRUE(Sel(C.PipeLayer, ab3));
  EXPECT_FALSE(Sel(C.PipeLayer, bc));
  EXPECT_TRUE(Sel(C.PumpLayer, pump)); // the second link from b to c
  EXPECT_FALSE(Sel(C.PipeLayer, loose));

  C.PipeLayer->Sem()->RemAll(TTag::kMaskSelected);
  Cmd.TestPipesTopologyActionExecute();
  EXPECT_TRUE(Sel(C.PipeLayer, loose));
  EXPECT_EQ(C.PipeLayer->Sem()->SelCount(), 1);
}

// A check that finds nothing new to select leaves no undo step; one that
// selects leaves one, taken back by one Undo.
TEST_F(EditCommands, TopologyChecksThatFindNothingLeaveNoUndoStep) {
  const qint64 a = J(0, 0), b = J(10, 0);
  Pipe(a, b);
  History->Clear();
  Cmd.TestPipesTopologyActionExecute();
  Cmd.FindDoublePipesActionExecute();
  EXPECT_FALSE(History->CanUndo());

  const qint64 twin = Pipe(b, a);
  const qint64 loose = AddLine(C.PipeLayer, {{0, 10}, {20, 0}});
  for (const auto &[check, pipe, caption] :
       {std::tuple{&TEditCommands::TestPipesTopologyActionExecute, loose, "Проверка топологии труб"},
        std::tuple{&TEditCommands::FindDoublePipesActionExecute, twin, "FindDoublePipesAction"}}) {
    History->Clear();
    (Cmd.*check)();
    EXPECT_TRUE(Sel(C.PipeLayer, pipe));
    EXPECT_EQ(History->UndoComment(), QString::fromUtf8(caption));
    History->Undo();
    EXPECT_FALSE(Sel(C.PipeLayer, pipe));
    EXPECT_FALSE(History->CanUndo());
  }
}

// The clean-ups of pipes closing on themselves and of repeated vertices, and
// the joins of junctions, find nothing in a tidy network (nothing selected)
// and then leave no undo step that undoes nothing.
TEST_F(EditCommands, PipeCleanUpsThatFindNothingLeaveNoUndoStep) {
  const qint64 a = J(0, 0), b = J(10, 0);
  Pipe(a, b, {{5, 0}});
  for (const auto &command : {&TEditCommands::EraseCycledPipesActionExecute, &TEditCommands::PipeSimplActionExecute,
                              &TEditCommands::NetworkSimplificationActionExecute,
                              &TEditCommands::EraseNodesActionExecute}) {
    History->Clear();
    (Cmd.*command)();
    EXPECT_EQ(Rows(C.PipeLayer), 1);
    EXPECT_FALSE(History->CanUndo()) << History->UndoComment().toStdString();
  }
}

TEST_F(EditCommands, TheSkeletonIsSelectedInOneStep) {
  const qint64 a = J(0, 0), b = J(10, 0), c = J(5, 10), d = J(5, -10);
  const qint64 ring[] = {Pipe(a, b), Pipe(b, c), Pipe(c, a)};
  const qint64 spur = Pipe(b, d);
  History->Clear();
  Cmd.GeneralActionExecute();
  for (const qint64 p : ring)
    EXPECT_TRUE(Sel(C.PipeLayer, p));
  EXPECT_FALSE(Sel(C.PipeLayer, spur));
  EXPECT_EQ(History->UndoComment(), QStringLiteral("Отобразить скелет сети"));
}

// "Легенда": a legend for each rule of the current layer that reads a
// numeric column; pressed again it only shows the legends already there.
TEST_F(EditCommands, TheLegendShowsTheNumericRulesOfTheCurrentLayer) {
  VGLayer &pipes = *C.PipeLayer;
  const QString colour = QStringLiteral("Legend") + QChar(0x08) + QLatin1Char('C') + pipes.Name;
  const QString width = QStringLiteral("Legend") + QChar(0x08) + QLatin1Char('D') + pipes.Name;
  pipes.ColorField = QStringLiteral("Name"); // a text column: no colour legend
  ASSERT_TRUE(pipes.Gradient.Add(0, TBGR24{}));
  pipes.WidthField = QStringLiteral("Diameter");
  pipes.FWidthSize.Add(QStringLiteral("100=2"));
  Cmd.ShowLayerLegendActionExecute(); // no current layer: nothing
  EXPECT_EQ(M.GetLayer(width), nullptr);

  M.CurrentLayer = &pipes;
  Cmd.ShowLayerLegendActionExecute();
  EXPECT_EQ(M.GetLayer(colour), nullptr);
  VGLayer *w = M.GetLayer(width);
  ASSERT_NE(w, nullptr);
  EXPECT_NE(dynamic_cast<TVGDrawLegend *>(w), nullptr);
  EXPECT_EQ(w->Caption, pipes.Caption + QStringLiteral(" ширина"));
  EXPECT_TRUE(w->Visible);
  EXPECT_EQ(Syncs, 1);

  w->Visible = false;
  pipes.ColorField = QStringLiteral("Diameter");
  Cmd.ShowLayerLegendActionExecute();
  EXPECT_EQ(M.GetLayer(width), w);
  EXPECT_TRUE(w->Visible);
  VGLayer *c = M.GetLayer(colour);
  ASSERT_NE(c, nullptr);
  EXPECT_NE(dynamic_cast<TVGColorLegend *>(c), nullptr);
  EXPECT_EQ(c->Caption, pipes.Caption + QStringLiteral(" цвет"));
  EXPECT_EQ(Syncs, 2);

  // A colour legend has no legend of its own.
  M.CurrentLayer = c;
  Cmd.ShowLayerLegendActionExecute();
  EXPECT_EQ(Syncs, 2);
}

TEST_F(EditCommands, MessagesOfTheDiameterFillAndOfWaterModels) {
  const qint64 a = J(0, 0), b = J(10, 0), c = J(20, 0);
  Put(C.PipeLayer, Pipe(a, b), "Diameter", QStringLiteral("100"));
  Pipe(b, c);
  const qint64 e = J(50, 0), f = J(60, 0);
  const qint64 alone = Pipe(e, f);
  Cmd.FillDiamActionExecute();
  Put(C.PipeLayer, alone, "Diameter", QStringLiteral("50"));
  Cmd.FillDiamActionExecute();
  EXPECT_EQ(Answers.Messages, (QStringList{QStringLiteral("Осталось незаполненных диаметров: 1"),
                                           QStringLiteral("Все диаметры заполнены (0)")}));

  Answers.Messages.clear();
  History->Clear();
  Cmd.FillStartTempActionExecute();
  Cmd.EraseStartCondActionExecute();
  EXPECT_EQ(Answers.Messages, QStringList(2, QStringLiteral("Неприменимо для водоснабжения")));
  EXPECT_FALSE(History->CanUndo()); // nothing changed, no empty step

  Answers.Messages.clear();
  Cmd.MagnetFinalJuncsActionExecute(); // nothing chosen in the layer tree
  EXPECT_EQ(Answers.Messages, QStringList{QStringLiteral("Требуется выбрать векторный слой подложки")});
}

TEST_F(EditCommands, TheImportTellsSuccessOrOpensItsReport) {
  VGLayer *lines = AddLayer(M, Full("Background", "Lines"), QStringLiteral("Линии"));
  AddLine(lines, {{0, 0}, {10, 0}});
  M.CurrentLayer = lines;
  Dialog.Ok({});
  Cmd.ImportPipesActionExecute();
  EXPECT_EQ(Answers.Messages, QStringList{QStringLiteral("Импорт труб выполнен без ошибок.")});
  EXPECT_EQ(Rows(C.PipeLayer), 1);

  Dialog.Cancel();
  Cmd.ImportPipesActionExecute();
  const auto *tab = Tabs.Find(QStringLiteral("Импорт труб"));
  ASSERT_NE(tab, nullptr);
  EXPECT_EQ(tab->Lines, QStringList{QStringLiteral("Импорт труб отменен пользователем")});
}

TEST_F(EditCommands, APasteTellsItsErrorAndTheLayersLeftOut) {
  const qint64 l = AddLine(C.PipeLayer, {{0, 0}, {1, 1}});
  const QString geom = C.PipeLayer->ExportGeom(l);
  ASSERT_EQ(C.PipeLayer->DelGeom(l), QString());
  const QString pipe = Full("Model", "Pipe") + QChar(0x1A) + QStringLiteral("Addr=1\tName\r\n5\tP\t") + geom +
                       QStringLiteral("\r\n\r\n");
  const QString settings = Full("Settings", "SelList") + QStringLiteral("\tName\r\n1\tx\r\n\r\n");
  Cmd.PasteGeometryText(QStringLiteral("Rivelo layers\r\n") + settings + pipe + settings);
  EXPECT_EQ(Logged, QStringList{QStringLiteral("Не вставлены слои вне модели: ") + Full("Settings", "SelList")});
  EXPECT_EQ(Answers.Messages, QStringList());
  ASSERT_EQ(Rows(C.PipeLayer), 1);
  EXPECT_EQ(Cell(C.PipeLayer, C.PipeLayer->Sem()->GetKey(0), "Name"), QStringLiteral("P"));
  // A damaged text ends in a message, never in a failure.
  Cmd.PasteGeometryText(QString(pipe).replace(QStringLiteral("Addr=1"), QStringLiteral("Addr=zz")).prepend(QStringLiteral("Rivelo layers\r\n")));
  EXPECT_EQ(Answers.Messages.size(), 1);
}
