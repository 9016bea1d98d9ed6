// Device placement and the graph commands: distance along the network, the
// dead ends beyond a link, devices moved onto their objects, references
// dropped and the flow-meter division.

#include "../map/MapEditKit.h"
#include "FailureText.h"
#include "ReportTabsKit.h"

#include "app/GraphCommands.h"
#include "app/SelectionCommands.h"
#include "core/Errors.h"
#include "core/IdSet.h"

#include <QRegularExpression>

using namespace MapTest;
using ReportTest::TRecordedTabs;

namespace {

// a (0,0) - b (30,0) - c (30,40) - d (60,40), and c - e (30,80) closed;
// f - g an island.
class GraphCommands : public MapEditFixture {
protected:
  void SetUp() override {
    MapEditFixture::SetUp();
    A = Node(C.JuncLayer, 0, 0);
    B = Node(C.JuncLayer, 30, 0);
    Cc = Node(C.JuncLayer, 30, 40);
    D = Node(C.JuncLayer, 60, 40);
    E = Node(C.JuncLayer, 30, 80);
    F = Node(C.JuncLayer, 500, 0);
    G = Node(C.JuncLayer, 510, 0);
    AB = Pipe(A, B);
    BC = Pipe(B, Cc);
    CD = Pipe(Cc, D);
    CE = Pipe(Cc, E);
    Pipe(F, G);
    Put(C.PipeLayer, CE, "Status", QStringLiteral("1"));
    History->Clear();
  }
  QString Dist(qint64 J) { return Cell(C.JuncLayer, J, "GraphDist"); }
  bool Sel(qint64 J) { return C.JuncLayer->Sem()->IsMask(J, TTag::kMaskSelected); }

  TRecordedTabs Tabs;
  TSelectionCommands S{C, Tabs.Tabs};
  TGraphCommands Cmd{C, Tabs.Tabs, S};
  qint64 A = 0, B = 0, Cc = 0, D = 0, E = 0, F = 0, G = 0, AB = 0, BC = 0, CD = 0, CE = 0;
};

TEST_F(GraphCommands, DistanceAlongTheNetworkIgnoresStatesAndIslands) {
  M.CurrentLayer = C.PipeLayer;
  EXPECT_EQ(FailureOf([&] { Cmd.GraphDistanceActionExecute(); }), QStringLiteral("Выребрите слой улов"));
  EXPECT_FALSE(History->CanUndo());

  M.CurrentLayer = C.JuncLayer;
  C.JuncLayer->CurrentID = A;
  Cmd.GraphDistanceActionExecute();
  const QStringList want = {"0.00", "30.00", "70.00", "100.00", "110.00", "", ""};
  QStringList got;
  for (qint64 j : {A, B, Cc, D, E, F, G})
    got << Dist(j);
  EXPECT_EQ(got, want);
  EXPECT_EQ(History->UndoComment(), QStringLiteral("Расстояние в графе"));

  // Again from d: the column is reused; one undo step brings back the last.
  const int cols = C.JuncLayer->Sem()->ColCnt(false);
  C.JuncLayer->CurrentID = D;
  Cmd.GraphDistanceActionExecute();
  EXPECT_EQ(C.JuncLayer->Sem()->ColCnt(false), cols);
  EXPECT_EQ(Dist(A), QStringLiteral("100.00"));
  History->Undo();
  EXPECT_EQ(Dist(A), QStringLiteral("0.00"));
}

// A current junction tied to no link is no node of the graph: the command
// fails with the graph's message and leaves no undo step that undoes nothing.
TEST_F(GraphCommands, DistanceFromAJunctionOffTheNetworkLeavesNoUndoStep) {
  const qint64 lone = Node(C.JuncLayer, 900, 900);
  History->Clear();
  M.CurrentLayer = C.JuncLayer;
  C.JuncLayer->CurrentID = lone;
  EXPECT_EQ(FailureOf([&] { Cmd.GraphDistanceActionExecute(); }), QStringLiteral("Элемент не найден."));
  EXPECT_FALSE(History->CanUndo());
}

TEST_F(GraphCommands, DeadEndsBeyondTheCurrentLinkSkipClosedPipes) {
  M.CurrentLayer = C.PipeLayer;
  C.PipeLayer->CurrentID = BC;
  C.JuncLayer->Sem()->SetMask(A, TTag::kMaskSelected);
  S.SetMode(TSelMode::Or);
  Cmd.SelectFinalDirActionExecute();
  EXPECT_TRUE(Sel(A)); // behind the link: not touched
  EXPECT_TRUE(Sel(D));
  EXPECT_FALSE(Sel(E)); // behind a closed pipe
  EXPECT_FALSE(Sel(Cc));
  EXPECT_EQ(S.Mode(), TSelMode::Eq);

  // A link ending in a dead end selects that end.
  C.JuncLayer->Sem()->RemAll(TTag::kMaskSelected);
  C.PipeLayer->CurrentID = AB;
  Put(C.PipeLayer, CD, "Status", QStringLiteral("1"));
  C.PipeLayer->CurrentID = CD;
  Cmd.SelectFinalDirActionExecute();
  EXPECT_FALSE(Sel(D)); // a closed link leads nowhere
  Put(C.PipeLayer, CD, "Status", QString());
  Cmd.SelectFinalDirActionExecute();
  EXPECT_TRUE(Sel(D));
  EXPECT_FALSE(Sel(A));
}

TEST_F(GraphCommands, DevicesMoveOntoTheirObjectsAndReferencesGo) {
  // A pipe whose longest segment runs from (0, 100) to (40, 100).
  const qint64 h = Node(C.JuncLayer, 0, 90), k = Node(C.JuncLayer, 50, 100);
  const qint64 bent = Pipe(h, k, {{0, 100}, {40, 100}});
  const qint64 onPipe = Node(C.DevLayer, 7, 7), onJunction = Node(C.DevLayer, 8, 8), loose = Node(C.DevLayer, 9, 9);
  Put(C.DevLayer, onPipe, "Ref", TAlphaRender::EncodeObj(C.PipeLayer, bent));
  Put(C.DevLayer, onJunction, "Ref", TAlphaRender::EncodeObj(C.JuncLayer, D));
  const qint64 label = Node(C.LablLayer, 1, 1);
  C.LablLayer->Sem()->AddCol(QStringLiteral("Ref"));
  Put(C.LablLayer, label, "Ref", TAlphaRender::EncodeObj(C.JuncLayer, A));
  History->Clear();

  Cmd.AllignDevicesActionExecute();
  EXPECT_EQ(C.DevLayer->FirstPoint(onPipe), (TFPoint{20, 100}));
  EXPECT_EQ(C.DevLayer->FirstPoint(onJunction), (TFPoint{60, 40}));
  EXPECT_EQ(C.DevLayer->FirstPoint(loose), (TFPoint{9, 9}));
  EXPECT_EQ(History->UndoComment(), QStringLiteral("Перемещение датчиков"));
  History->Undo();
  EXPECT_EQ(C.DevLayer->FirstPoint(onPipe), (TFPoint{7, 7}));

  Cmd.DetachLabelsDevicesActionExecute();
  EXPECT_EQ(Cell(C.LablLayer, label, "Ref"), QString());
  EXPECT_EQ(Cell(C.DevLayer, onPipe, "Ref"), QString());
  EXPECT_EQ(History->UndoComment(), QStringLiteral("Убрать привязку меток и датчиков"));
  History->Undo();
  EXPECT_EQ(Cell(C.LablLayer, label, "Ref"), TAlphaRender::EncodeObj(C.JuncLayer, A));
  EXPECT_EQ(Cell(C.DevLayer, onJunction, "Ref"), TAlphaRender::EncodeObj(C.JuncLayer, D));
}

// Devices and labels without references: moving and detaching change
// nothing and leave no undo step that undoes nothing.
TEST_F(GraphCommands, DevicesWithoutReferencesLeaveNoUndoStep) {
  Node(C.DevLayer, 7, 7);
  C.LablLayer->Sem()->AddCol(QStringLiteral("Ref"));
  Node(C.LablLayer, 1, 1);
  for (const auto &command : {&TGraphCommands::AllignDevicesActionExecute, &TGraphCommands::DetachLabelsDevicesActionExecute}) {
    History->Clear();
    (Cmd.*command)();
    EXPECT_FALSE(History->CanUndo()) << History->UndoComment().toStdString();
  }
}

TEST_F(GraphCommands, FlowMeterDivisionAndPlacementTabs) {
  Answers.TextCancel = true;
  Cmd.FlowDevActionExecute();
  EXPECT_TRUE(Tabs.Shown.empty());
  Answers.TextCancel = false;
  Answers.TextReply = QStringLiteral("два");
  EXPECT_FALSE(FailureOf([&] { Cmd.FlowDevActionExecute(); }).isEmpty());
  // A tree has no ring to cut: an empty division.
  Answers.TextReply = QStringLiteral("3");
  Cmd.FlowDevActionExecute();
  ASSERT_NE(Tabs.Find(QStringLiteral("Деление графа")), nullptr);
  EXPECT_TRUE(Tabs.Find(QStringLiteral("Деление графа"))->Lines.isEmpty());

  Answers.TextReply = QStringLiteral("2");
  Cmd.PlacePressDevices(true);
  ASSERT_EQ(Tabs.Shown.size(), 2u);
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^Расстановка датчиков \\d+\\.\\d\\d$")).match(Tabs.Shown[1].Caption).hasMatch())
      << Tabs.Shown[1].Caption.toStdString();
  EXPECT_EQ(Tabs.Shown[1].Kind, QStringLiteral("table"));

  TAlphaRender none;
  TMapContext bare(none);
  TGraphCommands nothing(bare, Tabs.Tabs, S);
  EXPECT_EQ(FailureOf([&] { nothing.FlowDevActionExecute(); }), QStringLiteral("Ошибка запуска расчета"));
}

} // namespace
