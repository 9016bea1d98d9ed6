// The selection commands, their mode and the deletion of the selected objects.

#include "../map/MapEditKit.h"
#include "ReportTabsKit.h"

#include "app/SelectionCommands.h"
#include "core/Errors.h"
#include "core/IdSet.h"

#include <QImage>

using namespace MapTest;
using ReportTest::TRecordedProgress;
using ReportTest::TRecordedTabs;

namespace {

// A star: J with pipes to A, B and C; A goes on to A2, B to B2; I stands
// alone. Every junction lies within x 0..30, y 0..30.
class SelectionCommands : public MapEditFixture {
protected:
  void SetUp() override {
    MapEditFixture::SetUp();
    J = Node(C.JuncLayer, 10, 10);
    A = Node(C.JuncLayer, 0, 10);
    B = Node(C.JuncLayer, 20, 10);
    Cn = Node(C.JuncLayer, 10, 20);
    A2 = Node(C.JuncLayer, 0, 0);
    B2 = Node(C.JuncLayer, 30, 10);
    I = Node(C.JuncLayer, 500, 500);
    PA = Pipe(J, A);
    PB = Pipe(J, B);
    PC = Pipe(J, Cn);
    PA2 = Pipe(A, A2);
    PB2 = Pipe(B, B2);
    S.OnModeChanged = [this](TSelMode Mo) { Modes.push_back(Mo); };
    S.Hooks.TreeLayer = [this] { return Tree; };
    S.Hooks.Log = [this](const QString &T, TObject *) { Log << T; };
    S.Hooks.RedrawTimer = [this](bool On) { Timer << On; };
    History->Clear();
  }
  void TearDown() override {
    SetProgress(nullptr);
    MapEditFixture::TearDown();
  }
  void Select(VGLayer *L, std::initializer_list<qint64> IDs) {
    for (qint64 id : IDs)
      L->Sem()->SetMask(id, TTag::kMaskSelected);
  }
  bool Sel(VGLayer *L, qint64 ID) { return L->Sem()->IsMask(ID, TTag::kMaskSelected); }
  // "1" per selected junction, in the order J A B C A2 B2 I.
  QString Juncs() {
    QString s;
    for (qint64 id : {J, A, B, Cn, A2, B2, I})
      s += Sel(C.JuncLayer, id) ? QLatin1Char('1') : QLatin1Char('0');
    return s;
  }

  TRecordedTabs Tabs;
  TSelectionCommands S{C, Tabs.Tabs};
  std::vector<TSelMode> Modes;
  QStringList Log;
  QList<bool> Timer;
  VGLayer *Tree = nullptr;
  qint64 J = 0, A = 0, B = 0, Cn = 0, A2 = 0, B2 = 0, I = 0, PA = 0, PB = 0, PC = 0, PA2 = 0, PB2 = 0;
};

TEST_F(SelectionCommands, TheModeCombinesEachResultWithTheSelectionThere) {
  // mode, selected before, hit -> selected after
  const struct {
    TSelMode Mode;
    bool Before, Hit, After;
  } cases[] = {
      {TSelMode::Eq, false, true, true},  {TSelMode::Eq, true, false, false},  {TSelMode::Eq, true, true, true},
      {TSelMode::Or, false, true, true},  {TSelMode::Or, true, false, true},   {TSelMode::Or, false, false, false},
      {TSelMode::And, true, true, true},  {TSelMode::And, false, true, false}, {TSelMode::And, true, false, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(int(c.Mode) * 100 + c.Before * 10 + c.Hit);
    C.JuncLayer->Sem()->RemMask(J, TTag::kMaskSelected);
    if (c.Before)
      Select(C.JuncLayer, {J});
    S.SetMode(c.Mode);
    S.CombineSelection(C.JuncLayer, J, c.Hit);
    EXPECT_EQ(Sel(C.JuncLayer, J), c.After);
  }
  EXPECT_EQ(Modes.size(), std::size(cases));
  EXPECT_FALSE(History->CanUndo()); // selections bypass the history
}

TEST_F(SelectionCommands, EndJunctionsAddWithOrAndTheModeReturnsToEquals) {
  Select(C.JuncLayer, {J});
  S.SetMode(TSelMode::Or);
  Answers.TextReply = QStringLiteral("1");
  S.SelectFinalJuncsActionExecute();
  EXPECT_EQ(Juncs(), "1001110"); // J kept, the dead ends C, A2, B2 added; I has no link
  EXPECT_EQ(Log, QStringList{QStringLiteral("Количество объектов: 3")});
  EXPECT_EQ(S.Mode(), TSelMode::Eq);

  Answers.TextReply = QStringLiteral("два");
  S.SetMode(TSelMode::Or);
  EXPECT_THROW(S.SelectFinalJuncsActionExecute(), ERvError);
  EXPECT_EQ(Juncs(), "1001110");
  EXPECT_EQ(S.Mode(), TSelMode::Eq);

  Answers.TextReply = QStringLiteral("0");
  S.SelectFinalJuncsActionExecute(); // "=": the lone junction alone
  EXPECT_EQ(Juncs(), "0000001");
}

TEST_F(SelectionCommands, OnScreenAndByAreaLeaveWhatTheyDoNotReach) {
  QImage target(100, 100, QImage::Format_RGB32);
  M.SetTarget(&target);
  M.SetViewPoint({1000, 1000}); // nothing of the layer in view
  Tree = C.JuncLayer;
  Select(C.JuncLayer, {J, I});
  S.SelectOnScreenActionExecute();
  EXPECT_EQ(Juncs(), "1000001");
  M.SetViewPoint({0, 0}); // -50 .. 50 at scale 1
  S.SelectOnScreenActionExecute();
  EXPECT_EQ(Juncs(), "1111110");

  // The first drawn area; with "=" the objects outside it keep their state.
  M.SetTarget(nullptr);
  C.JuncLayer->Sem()->RemMask(A, TTag::kMaskSelected);
  Select(C.JuncLayer, {I});
  TGeometry square(5, nullptr, 0);
  square.SetPointCnt(0);
  square.SetPartCnt(0);
  const TFPoint ring[] = {{-1, -1}, {5, -1}, {5, 15}, {-1, 15}, {-1, -1}};
  square.AddPart(ring, 5);
  C.SelLayer->NewGeom(square);
  M.CurrentLayer = C.JuncLayer;
  C.JuncLayer->Sem()->RemMask(A2, TTag::kMaskSelected);
  S.SelectByAreaActionExecute();
  EXPECT_EQ(Juncs(), "1111111");
  C.JuncLayer->Sem()->RemMask(A, TTag::kMaskSelected);
  C.JuncLayer->Sem()->RemMask(A2, TTag::kMaskSelected);
  S.SetMode(TSelMode::And);
  S.SelectByAreaActionExecute(); // hits only: "И" changes nothing
  EXPECT_EQ(Juncs(), "1011011");
  EXPECT_EQ(S.Mode(), TSelMode::Eq);

  // Selected areas: the district polygon selects the junctions inside it.
  C.DistrictLayer->Sem()->SetMask(C.DistrictLayer->NewGeom(square), TTag::kMaskSelected);
  C.DistrictLayer->Visible = true;
  S.SelectBySelectedActionExecute();
  EXPECT_EQ(Juncs(), "1111111");
}

TEST_F(SelectionCommands, TopologyWalksOnlyAlongTheSelectedLinksOfTheStart) {
  C.JuncLayer->CurrentID = J;
  Select(C.PipeLayer, {PA});
  Select(C.JuncLayer, {I});
  S.SelectByTopoActionExecute();
  EXPECT_EQ(Juncs(), "1100101"); // J, A, A2; I is on no link and keeps its state
  C.PipeLayer->Sem()->RemMask(PA, TTag::kMaskSelected);
  S.SelectByTopoActionExecute();
  EXPECT_EQ(Juncs(), "1111111"); // the whole connected part
  // A closed pipe is no way on.
  Put(C.PipeLayer, PB, "Status", QStringLiteral("1"));
  S.SelectByTopoActionExecute();
  EXPECT_EQ(Juncs(), "1101101");
  EXPECT_TRUE(C.JuncLayer->NeedToRepaint);
}

TEST_F(SelectionCommands, LinksAtJunctionsReferencesAndPointsAwayFromPipes) {
  S.SetMode(TSelMode::And);
  Select(C.JuncLayer, {A});
  S.SelectLinksFromJuncsActionExecute();
  EXPECT_EQ(S.Mode(), TSelMode::Eq);
  EXPECT_TRUE(Sel(C.PipeLayer, PA));
  EXPECT_TRUE(Sel(C.PipeLayer, PA2));
  EXPECT_FALSE(Sel(C.PipeLayer, PB));

  // References: a good one selects, a bad one is passed over.
  const qint64 d1 = Node(C.DevLayer, 1, 1), d2 = Node(C.DevLayer, 2, 2);
  Put(C.DevLayer, d1, "Ref", TAlphaRender::EncodeObj(C.JuncLayer, B2));
  Put(C.DevLayer, d2, "Ref", QStringLiteral("0123"));
  Tree = C.DevLayer;
  S.SelectRefsActionExecute();
  EXPECT_EQ(Juncs(), "0100010");

  // Junctions on pipes stay; the lone one is selected.
  Tree = C.JuncLayer;
  C.JuncLayer->Sem()->RemMask(A, TTag::kMaskSelected);
  C.JuncLayer->Sem()->RemMask(B2, TTag::kMaskSelected);
  S.SelectIntersectWithPipesActionExecute();
  EXPECT_EQ(Juncs(), "0000001");
}

TEST_F(SelectionCommands, InversionIsOneUndoStepAndBypassesNeedADiameter) {
  M.CurrentLayer = C.JuncLayer;
  Select(C.JuncLayer, {J, I});
  S.InvertLayerSelectionActionExecute();
  EXPECT_EQ(Juncs(), "0111110");
  EXPECT_EQ(History->UndoComment(), QStringLiteral("Инвертировать выделение слоя"));
  History->Undo();
  EXPECT_EQ(Juncs(), "1000001");
  // A layer without rows inverts nothing and leaves no step.
  History->Clear();
  M.CurrentLayer = C.TankLayer;
  ASSERT_EQ(C.TankLayer->Sem()->Count(), 0);
  S.InvertLayerSelectionActionExecute();
  EXPECT_FALSE(History->CanUndo());
  M.CurrentLayer = C.JuncLayer;

  S.SelectBypassExecute(); // no IntDiam: nothing
  EXPECT_EQ(Juncs(), "1000001");
  C.JuncLayer->Sem()->AddCol(QStringLiteral("IntDiam"));
  Put(C.JuncLayer, A, "IntDiam", QStringLiteral("100")); // two links
  Put(C.JuncLayer, Cn, "IntDiam", QStringLiteral("100")); // one link
  Put(C.JuncLayer, B, "IntDiam", QStringLiteral("x"));   // reads 0
  S.SelectBypassExecute();
  EXPECT_EQ(Juncs(), "1100001");
}

TEST_F(SelectionCommands, DeletionIsOneStepListsRefusalsAndKeepsWhatCancelLeft) {
  // The calibration row refers to PB: its deletion is refused.
  const qint64 cal = Node(C.CalLayer, 500, 500);
  Put(C.CalLayer, cal, "Ref", TAlphaRender::EncodeObj(C.PipeLayer, PB));
  C.CalLayer->Sem()->AddRef(C.CalLayer->Sem()->ColID(QStringLiteral("Ref")), C.PipeLayer->Sem());
  int handlerCalls = 0;
  C.PipeLayer->OnDel = [&](VGLayer *) { ++handlerCalls; };
  History->Clear();
  Select(C.PipeLayer, {PA, PB, PC});
  Answers.Reply = TAnswer::No;
  S.EraseSelectedObjects(C.PipeLayer);
  EXPECT_EQ(Answers.Questions, QStringList{QStringLiteral("Удалить объекты слоя Трубы: 3?")});
  EXPECT_EQ(Rows(C.PipeLayer), 5);
  EXPECT_FALSE(History->CanUndo());

  Answers.Reply = TAnswer::Yes;
  S.EraseSelectedObjects(C.PipeLayer);
  EXPECT_EQ(Rows(C.PipeLayer), 3);
  EXPECT_GE(C.PipeLayer->Sem()->IndexOf(PB), 0);
  EXPECT_EQ(handlerCalls, 1);
  EXPECT_EQ(Timer, (QList<bool>{false, true}));
  ASSERT_NE(Tabs.Find(QStringLiteral("Ошибки удаления")), nullptr);
  const auto &errors = *Tabs.Find(QStringLiteral("Ошибки удаления"));
  ASSERT_EQ(errors.Lines.size(), 1);
  EXPECT_TRUE(errors.Lines[0].startsWith(QStringLiteral("Нарушение связи с таблицей "))) << errors.Lines[0].toStdString();
  EXPECT_TRUE(errors.Lines[0].endsWith(QLatin1Char('=') + QString::number(PB)));
  EXPECT_EQ(errors.Objects[0], C.PipeLayer);
  EXPECT_EQ(History->UndoComment(), QStringLiteral("Удаление выделенных объектов"));
  History->Undo();
  EXPECT_EQ(Rows(C.PipeLayer), 5);
  EXPECT_EQ(C.PipeLayer->MasterLID(PA), A);

  // Cancel after the first object: the others stay selected, the layer usable.
  TRecordedProgress progress;
  int asked = 0;
  progress.Cancel = [&](const QString &Op, int Percent) { return Op == QStringLiteral("Удаление") && Percent >= 0 && ++asked == 2; };
  SetProgress(&progress);
  Timer.clear();
  C.PipeLayer->Sem()->RemAll(TTag::kMaskSelected);
  Select(C.PipeLayer, {PA, PA2, PB2});
  S.EraseSelectedObjects(C.PipeLayer);
  EXPECT_EQ(Rows(C.PipeLayer), 4);
  EXPECT_EQ(C.PipeLayer->Sem()->SelCount(), 2);
  EXPECT_EQ(Timer, (QList<bool>{false, true}));
  EXPECT_TRUE(progress.Hidden);
  std::unique_ptr<TSearch> found;
  EXPECT_TRUE(C.PipeLayer->FindFirst(TFExtent::Create({0, 10}, 1), found, nullptr));
}

} // namespace
