// The drawing tools' model edits: the pipe with its end nodes, abandoning a
// drawing, the selection area.

#include "MapEditKit.h"

#include <QTemporaryDir>

using namespace MapTest;

namespace {

class Drawing : public MapEditFixture {
protected:
  // Works on C and Net of the base fixture, which are constructed before this member and outlive
  // it.
  TMapDrawing D{C, Net};
};

TEST_F(Drawing, PipeFromEmptyMapToAReservoirIsOneUndoStep) {
  const qint64 resr = Node(C.ResrLayer, 100, 0);
  // Creating the reservoir is an undo step too. It is cleared so that the single Undo below must
  // leave nothing more to undo.
  History->Clear();
  ASSERT_TRUE(D.BeginPipe(TFPoint{0, 0}, nullptr, 0));
  // The first click on empty map creates the start junction at once, before the pipe exists.
  EXPECT_EQ(Rows(C.JuncLayer), 1);
  D.MoveTo(TFPoint{40, 10});
  EXPECT_EQ(D.ClickPipe(TFPoint{50, 10}, nullptr, 0), -1); // a bend
  // ClickPipe returns -1 while the drawing goes on and the new pipe's id once it ends on a node.
  // The click at (99, 1) ends at the reservoir's own point (100, 0), and the MoveTo position adds
  // no vertex.
  const qint64 pipe = D.ClickPipe(TFPoint{99, 1}, C.ResrLayer, resr);
  ASSERT_GE(pipe, 0);
  EXPECT_FALSE(D.PipeInProgress());
  const qint64 junc = C.JuncLayer->Sem()->GetKey(0);
  EXPECT_EQ(C.PipeLayer->MasterFID(pipe), junc);
  EXPECT_EQ(C.PipeLayer->MasterLLayer(pipe), C.ResrLayer);
  EXPECT_EQ(Points(C.PipeLayer, pipe), (std::vector<TFPoint>{{0, 0}, {50, 10}, {100, 0}}));
  EXPECT_EQ(Defaulted, (QStringList{C.JuncLayer->Name + QStringLiteral("#") + QString::number(junc),
                                    C.PipeLayer->Name + QStringLiteral("#") + QString::number(pipe)}));
  EXPECT_EQ(Shown.last(), C.PipeLayer->Name + QStringLiteral("#") + QString::number(pipe));

  EXPECT_EQ(History->UndoComment(), QStringLiteral("создание объекта"));
  History->Undo();
  EXPECT_EQ(Rows(C.PipeLayer), 0);
  EXPECT_EQ(Rows(C.JuncLayer), 0);
  EXPECT_FALSE(History->CanUndo());
}

TEST_F(Drawing, APipeBackToItsStartNodeIsRefusedAndADoubleClickThereEndsAtANewJunction) {
  const qint64 start = Node(C.JuncLayer, 0, 0);
  ASSERT_TRUE(D.BeginPipe(TFPoint{1, 1}, C.JuncLayer, start));
  D.ClickPipe(TFPoint{50, 0}, nullptr, 0);
  EXPECT_EQ(D.ClickPipe(TFPoint{0, 0}, C.JuncLayer, start), -1);
  EXPECT_TRUE(D.PipeInProgress());
  EXPECT_EQ(Rows(C.PipeLayer), 0);

  D.ClickPipe(TFPoint{50, 50}, nullptr, 0); // first click of the double click
  // The preceding click already added (50, 50), so FinishPipe must not repeat it. The start node
  // passed as the hit is not accepted as the end, and a second junction is made instead.
  const qint64 pipe = D.FinishPipe(TFPoint{50, 50}, C.JuncLayer, start);
  ASSERT_GE(pipe, 0);
  EXPECT_NE(C.PipeLayer->MasterLID(pipe), start);
  EXPECT_EQ(Points(C.PipeLayer, pipe), (std::vector<TFPoint>{{0, 0}, {50, 0}, {50, 50}}));
  EXPECT_EQ(Rows(C.JuncLayer), 2);
}

TEST_F(Drawing, ADoubleClickOnTheStartNodeKeepsTheLastBend) {
  // The first click of the double click falls on the start node and adds
  // nothing, so the double click has no duplicate point to drop.
  const qint64 start = Node(C.JuncLayer, 0, 0);
  ASSERT_TRUE(D.BeginPipe(TFPoint{0, 0}, C.JuncLayer, start));
  D.ClickPipe(TFPoint{50, 0}, nullptr, 0);
  D.ClickPipe(TFPoint{50, 40}, nullptr, 0);
  D.MoveTo(TFPoint{1, 1});
  EXPECT_EQ(D.ClickPipe(TFPoint{1, 1}, C.JuncLayer, start), -1);
  const qint64 pipe = D.FinishPipe(TFPoint{1, 1}, C.JuncLayer, start);
  ASSERT_GE(pipe, 0);
  // The refused click added no point, so (50, 40) has to survive. The pipe ends at the double
  // click's own position (1, 1), not at the start node.
  EXPECT_EQ(Points(C.PipeLayer, pipe), (std::vector<TFPoint>{{0, 0}, {50, 0}, {50, 40}, {1, 1}}));
}

// The click at (30, 2) falls on the pipe at (30, 0), 30% of the way along, so the elevation is
// interpolated as 0 + 0.3 * 10 = 3.00.
TEST_F(Drawing, AFirstClickOnAPipeSplitsIt) {
  const qint64 pipe = Pipe(Node(C.JuncLayer, 0, 0, QStringLiteral("0")), Node(C.JuncLayer, 100, 0, QStringLiteral("10")));
  ASSERT_TRUE(D.BeginPipe(TFPoint{30, 2}, C.PipeLayer, pipe));
  EXPECT_EQ(Rows(C.PipeLayer), 2);
  // The original id keeps the part that begins at the new junction; the other part is the added
  // row.
  const qint64 j = C.PipeLayer->MasterFID(pipe);
  EXPECT_EQ(C.JuncLayer->FirstPoint(j), (TFPoint{30, 0}));
  EXPECT_EQ(Cell(C.JuncLayer, j, "Elevation"), QStringLiteral("3.00"));
  EXPECT_EQ(C.NewObj->MasterFID(TMapDrawing::kPipeObj), j);
}

TEST_F(Drawing, AbandoningClosesTheStepAndResumesTheJournal) {
  QTemporaryDir dir;
  ASSERT_TRUE(History->SetCmndFile(dir.filePath(QStringLiteral("j.Log"))));
  History->AddCmndObj(C.JuncLayer);
  History->EndOfHeader();
  History->Clear();

  ASSERT_TRUE(D.BeginPipe(TFPoint{0, 0}, nullptr, 0));
  // The journal is paused for as long as the pipe is being drawn, so leaving the drawing by any
  // path has to resume it.
  EXPECT_FALSE(History->Recording());
  D.ClickPipe(TFPoint{10, 0}, nullptr, 0);
  D.Abandon();
  EXPECT_TRUE(History->Recording());
  EXPECT_FALSE(D.PipeInProgress());
  EXPECT_EQ(Rows(C.NewObj), 0);
  // The bracket is closed: the next edit is a step of its own.
  Node(C.JuncLayer, 5, 5);
  History->Undo();
  // One row remains because abandoning does not take back the start junction; it stays as a step
  // of its own, undone next.
  EXPECT_EQ(Rows(C.JuncLayer), 1);
  EXPECT_EQ(History->UndoComment(), QStringLiteral("создание объекта"));
  History->Undo();
  EXPECT_EQ(Rows(C.JuncLayer), 0);
  History->SetCmndFile(QString());
}

// The fourth click at (2, 2) is close enough to the first point to close the area, and the ring
// repeats (0, 0) rather than the clicked position. Without Shift a new area replaces the earlier
// ones. Selecting leaves no undo step.
TEST_F(Drawing, AnAreaClosesNearItsFirstPointAndShiftKeepsTheEarlierOnes) {
  VGLayer *sel = C.SelLayer;
  ASSERT_NE(sel, nullptr);
  const auto draw = [&](bool Shift) {
    D.ClickArea(TFPoint{0, 0}, Shift);
    D.ClickArea(TFPoint{100, 0}, Shift);
    D.ClickArea(TFPoint{100, 100}, Shift);
    return D.ClickArea(TFPoint{2, 2}, Shift);
  };
  ASSERT_TRUE(draw(false));
  ASSERT_EQ(Rows(sel), 1);
  const qint64 first = sel->Sem()->GetKey(0);
  EXPECT_EQ(sel->GetGeom(first, false)->ShapeType, 5);
  EXPECT_EQ(Points(sel, first), (std::vector<TFPoint>{{0, 0}, {100, 0}, {100, 100}, {0, 0}}));
  ASSERT_TRUE(draw(true));
  EXPECT_EQ(Rows(sel), 2);
  ASSERT_TRUE(draw(false));
  EXPECT_EQ(Rows(sel), 1);
  EXPECT_FALSE(History->CanUndo());
}

TEST_F(Drawing, BracketsSpanningEventsCloseOnEveryPathAndCanLeaveNoEmptyStep) {
  {
    TOpenTransaction t;
    t.Open(QStringLiteral("перемещение"));
    t.CloseOrDrop(); // nothing moved
  }
  EXPECT_FALSE(History->CanUndo());
  {
    TOpenTransaction t;
    t.Open(QStringLiteral("перемещение"));
    Node(C.JuncLayer, 1, 1);
    t.CloseOrDrop();
  }
  EXPECT_EQ(History->UndoComment(), QStringLiteral("перемещение"));
  {
    TOpenTransaction t;
    t.Open(QStringLiteral("создание объекта"));
    Node(C.JuncLayer, 2, 2);
  } // left open: the guard closes it
  EXPECT_EQ(History->UndoComment(), QStringLiteral("создание объекта"));
  // Two steps exist, one for each node, so two undos must empty both the layer and the history.
  History->Undo();
  History->Undo();
  EXPECT_EQ(Rows(C.JuncLayer), 0);
  EXPECT_FALSE(History->CanUndo());
}

} // namespace
