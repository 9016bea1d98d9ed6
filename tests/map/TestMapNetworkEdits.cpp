// Splitting, dividing and connecting pipes and selecting by topology on a
// model made from the empty water template.

#include "MapEditKit.h"

#include "core/Numbers.h"

#include <cmath>

using namespace MapTest;

namespace {

// Builds small networks of junctions, pipes and pumps, runs one edit or selection through Net,
// then reads back rows, end links, points and cell text. The inherited fixture supplies the model,
// its layers, the undo history and the recorded prompt messages that the tests share.
// InsertNodeIntoPipe is handed its pipe, ConnectPipes works from a point alone, while DividePipe
// and SelectTopology start from the current object of the current layer, so that must be set
// first. Tests that check undo clear the history after building the network, so that only the edit
// itself can be undone.
class NetworkEdits : public MapEditFixture {};

TEST_F(NetworkEdits, SplitByNewJunctionGivesTiedPiecesWithOwnLengthsAndInterpolatedElevation) {
  const qint64 a = Node(C.JuncLayer, 0, 0, QStringLiteral("10"));
  const qint64 b = Node(C.JuncLayer, 100, 0, QStringLiteral("20"));
  const qint64 pipe = Pipe(a, b);
  Put(C.PipeLayer, pipe, "Diameter", QStringLiteral("150"));
  Put(C.PipeLayer, pipe, "Length", QStringLiteral("999"));

  // The point lies 3 units off the pipe. It is passed by reference and comes back moved onto the
  // line, at (25, 0).
  TFPoint p{25, 3};
  qint64 id = pipe;
  ASSERT_TRUE(Net.InsertNodeIntoPipe(p, id, nullptr, 0));
  EXPECT_EQ(p, (TFPoint{25, 0}));
  // The ID goes in as the pipe and comes out as the new junction, so the pipe's own ID has to be
  // kept in a separate variable.
  const qint64 j = id;
  EXPECT_EQ(C.JuncLayer->FirstPoint(j), (TFPoint{25, 0}));
  // Interpolated by the distance along the pipe: 10 + (20 - 10) * 25 / 100 = 12.5, written with
  // two decimals.
  EXPECT_EQ(Cell(C.JuncLayer, j, "Elevation"), QStringLiteral("12.50"));
  EXPECT_TRUE(Defaulted.contains(C.JuncLayer->Name + QStringLiteral("#") + QString::number(j)));

  const std::vector<qint64> pieces = NewIDs(C.PipeLayer, {pipe});
  ASSERT_EQ(pieces.size(), 1u);
  const qint64 first = pieces[0];
  // The new row is the piece before the junction, and the old ID keeps the piece after it.
  // DividePipe shares them out the other way round.
  EXPECT_EQ(C.PipeLayer->MasterFID(first), a);
  EXPECT_EQ(C.PipeLayer->MasterLID(first), j);
  EXPECT_EQ(C.PipeLayer->MasterFID(pipe), j);
  EXPECT_EQ(C.PipeLayer->MasterLID(pipe), b);
  // Both lengths are measured from the geometry, so the 999 typed in earlier survives in neither
  // piece, while the diameter is copied to the new one.
  EXPECT_EQ(Cell(C.PipeLayer, first, "Length"), QStringLiteral("25.00"));
  EXPECT_EQ(Cell(C.PipeLayer, pipe, "Length"), QStringLiteral("75.00"));
  EXPECT_EQ(Cell(C.PipeLayer, first, "Diameter"), QStringLiteral("150"));
}

TEST_F(NetworkEdits, SplitKeepsGoingWithoutElevationWhenItIsNoNumber) {
  const qint64 a = Node(C.JuncLayer, 0, 0, QStringLiteral("10"));
  const qint64 b = Node(C.JuncLayer, 100, 0);
  C.JuncLayer->Sem()->SetType(C.JuncLayer->Sem()->ColID(QStringLiteral("Elevation")), QStringLiteral("C"));
  // One end has a number and the other has text, so there is nothing to interpolate between. The
  // split must still succeed and leave the new cell empty.
  Put(C.JuncLayer, b, "Elevation", QStringLiteral("abc"));
  qint64 id = Pipe(a, b);
  TFPoint p{50, 0};
  ASSERT_TRUE(Net.InsertNodeIntoPipe(p, id, nullptr, 0));
  EXPECT_EQ(Cell(C.JuncLayer, id, "Elevation"), QString());
}

TEST_F(NetworkEdits, SplitFarFromThePipeChangesNothing) {
  const qint64 pipe = Pipe(Node(C.JuncLayer, 0, 0), Node(C.JuncLayer, 100, 0));
  History->Clear();
  // A point 5.5 units away is refused, where 3 units was accepted above. The ID must stay that of
  // the pipe, since a caller reads it as the junction only on success.
  TFPoint p{50, 5.5};
  qint64 id = pipe;
  EXPECT_FALSE(Net.InsertNodeIntoPipe(p, id, nullptr, 0));
  EXPECT_EQ(id, pipe);
  EXPECT_EQ(Rows(C.PipeLayer), 1);
  EXPECT_EQ(Rows(C.JuncLayer), 2);
  EXPECT_FALSE(History->CanUndo());
}

TEST_F(NetworkEdits, DividingIsOneUndoStepWithLengthsAndElevation) {
  const qint64 a = Node(C.JuncLayer, 0, 0, QStringLiteral("10"));
  const qint64 b = Node(C.JuncLayer, 100, 0, QStringLiteral("20"));
  const qint64 pipe = Pipe(a, b);
  Put(C.PipeLayer, pipe, "Diameter", QStringLiteral("200"));
  History->Clear();
  M.CurrentLayer = C.PipeLayer;
  C.PipeLayer->CurrentID = pipe;

  // The return value is the new second piece. The old ID keeps the first one, so its last node is
  // the new junction.
  const qint64 second = Net.DividePipe(TFPoint{40, 2});
  ASSERT_GE(second, 0);
  const qint64 j = C.PipeLayer->MasterLID(pipe);
  EXPECT_EQ(C.JuncLayer->FirstPoint(j), (TFPoint{40, 2})); // the click itself
  EXPECT_EQ(C.PipeLayer->MasterFID(pipe), a);
  EXPECT_EQ(C.PipeLayer->MasterFID(second), j);
  EXPECT_EQ(C.PipeLayer->MasterLID(second), b);
  // The junction stays at the click instead of being moved onto the line, so the pieces are
  // slanted: hypot(40, 2) gives 40.05 and hypot(60, 2) gives 60.03, together slightly more than
  // the old 100.
  EXPECT_EQ(Cell(C.PipeLayer, pipe, "Length"), FloatToFixed(std::hypot(40, 2), 2));
  EXPECT_EQ(Cell(C.PipeLayer, second, "Length"), FloatToFixed(std::hypot(60, 2), 2));
  EXPECT_EQ(Cell(C.PipeLayer, second, "Diameter"), QStringLiteral("200"));
  EXPECT_EQ(Cell(C.JuncLayer, j, "Elevation"), QStringLiteral("14.00"));

  EXPECT_EQ(History->UndoComment(), QStringLiteral("Деление трубы"));
  // A single undo has to take back the junction, the second piece, the changed shape and the end
  // link together.
  History->Undo();
  EXPECT_EQ(Rows(C.PipeLayer), 1);
  EXPECT_EQ(Rows(C.JuncLayer), 2);
  EXPECT_EQ(Points(C.PipeLayer, pipe), (std::vector<TFPoint>{{0, 0}, {100, 0}}));
  EXPECT_EQ(C.PipeLayer->MasterLID(pipe), b);
}

TEST_F(NetworkEdits, ADividedPumpTakesTheOldValuesWhereItsDefaultsLeftCellsEmpty) {
  const qint64 a = Node(C.JuncLayer, 0, 0);
  const qint64 b = Node(C.JuncLayer, 10, 0);
  const qint64 pump = Link(C.PumpLayer, C.JuncLayer, a, C.JuncLayer, b);
  Put(C.PumpLayer, pump, "Head", QStringLiteral("30"));
  Put(C.PumpLayer, pump, "Speed", QStringLiteral("1.5"));
  // Stands in for the defaults given to new objects. The column check lets it be called for layers
  // that have no Speed.
  C.FillDefaults = [](VGLayer *L, qint64 ID) {
    if (L->Sem()->ColID(QStringLiteral("Speed")) > 0)
      L->Sem()->Put(L->Sem()->ColID(QStringLiteral("Speed")), ID, QStringLiteral("1"), 0);
  };
  M.CurrentLayer = C.PumpLayer;
  C.PumpLayer->CurrentID = pump;
  const qint64 second = Net.DividePipe(TFPoint{5, 0});
  ASSERT_GE(second, 0);
  EXPECT_EQ(Rows(C.PumpLayer), 2);
  EXPECT_EQ(Rows(C.PipeLayer), 0);
  // The defaults leave Head empty, so the old pump's 30 is copied. Speed was already filled with
  // 1, and the old 1.5 must not replace it.
  EXPECT_EQ(Cell(C.PumpLayer, second, "Head"), QStringLiteral("30"));
  EXPECT_EQ(Cell(C.PumpLayer, second, "Speed"), QStringLiteral("1"));
  EXPECT_EQ(C.PumpLayer->MasterLID(second), b);
}

TEST_F(NetworkEdits, ConnectingAnXCrossingMakesOneJunctionAndFourPipesAsOneStep) {
  const qint64 pa = Pipe(Node(C.JuncLayer, 0, 0), Node(C.JuncLayer, 100, 0));
  const qint64 pb = Pipe(Node(C.JuncLayer, 50, -50), Node(C.JuncLayer, 50, 50));
  History->Clear();

  // The click is one unit off in both directions, yet the junction must land on the computed
  // crossing at (50, 0). An empty string means success.
  EXPECT_EQ(Net.ConnectPipes(TFPoint{51, 1}), QString());
  ASSERT_EQ(Rows(C.JuncLayer), 5);
  ASSERT_EQ(Rows(C.PipeLayer), 4);
  const std::vector<qint64> junc = NewIDs(C.JuncLayer, {});
  // With no IDs excluded the list holds all five junctions. The last is taken as the new one, and
  // its position is checked next.
  const qint64 j = junc.back();
  EXPECT_EQ(C.JuncLayer->FirstPoint(j), (TFPoint{50, 0}));
  for (int i = 0; i < 4; ++i) {
    const qint64 id = C.PipeLayer->Sem()->GetKey(i);
    EXPECT_TRUE(C.PipeLayer->MasterFID(id) == j || C.PipeLayer->MasterLID(id) == j) << id;
  }
  EXPECT_EQ(History->UndoComment(), QStringLiteral("Соединить трубы"));
  History->Undo();
  EXPECT_EQ(Rows(C.PipeLayer), 2);
  EXPECT_EQ(Rows(C.JuncLayer), 4);
  EXPECT_EQ(Points(C.PipeLayer, pa), (std::vector<TFPoint>{{0, 0}, {100, 0}}));
  EXPECT_EQ(Points(C.PipeLayer, pb), (std::vector<TFPoint>{{50, -50}, {50, 50}}));
}

TEST_F(NetworkEdits, ConnectingAnEndOnAPipeMovesItsNodeAndSplitsTheOther) {
  const qint64 through = Pipe(Node(C.JuncLayer, 0, 0), Node(C.JuncLayer, 100, 0));
  // This end stops 2 units short of the other pipe. It is moved to (50, 0) and reused as the
  // splitting node, so there are still four junctions, and only the through pipe gains a piece.
  const qint64 end = Node(C.JuncLayer, 50, 2);
  Pipe(Node(C.JuncLayer, 50, 60), end);

  EXPECT_EQ(Net.ConnectPipes(TFPoint{50, 1}), QString());
  EXPECT_EQ(Rows(C.JuncLayer), 4); // no new junction
  EXPECT_EQ(Rows(C.PipeLayer), 3);
  EXPECT_EQ(C.JuncLayer->FirstPoint(end), (TFPoint{50, 0}));
  EXPECT_EQ(C.PipeLayer->MasterFID(through), end);
}

TEST_F(NetworkEdits, ConnectingRefusesWithoutASingleCrossing) {
  // Each case is a set of pipes given by their end points, the click, and the text expected both
  // as the return value and as the only message shown.
  struct Case {
    const char *Name;
    std::vector<std::pair<TFPoint, TFPoint>> Pipes;
    TFPoint At;
    QString Text;
  };
  const std::vector<Case> cases = {
      {"one pipe", {{{0, 0}, {100, 0}}}, {50, 0}, QStringLiteral("Требуется пересечение двух труб")},
      {"three pipes", {{{0, 0}, {100, 0}}, {{50, -50}, {50, 50}}, {{0, -50}, {100, 50}}}, {50, 0},
       QStringLiteral("Требуется пересечение двух труб")},
      {"two ends", {{{0, 0}, {50, 0}}, {{51, 1}, {100, 50}}}, {50, 0},
       QStringLiteral("Выбранное место содержит более одного узла")},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Name);
    // The cases share one model, so pipes, junctions and messages left by the previous case would
    // spoil the counts.
    C.PipeLayer->Clear(1);
    C.JuncLayer->Clear(1);
    Answers.Messages.clear();
    for (const auto &[f, t] : c.Pipes)
      Pipe(Node(C.JuncLayer, f.X, f.Y), Node(C.JuncLayer, t.X, t.Y));
    const int pipes = Rows(C.PipeLayer);
    const int nodes = Rows(C.JuncLayer);
    EXPECT_EQ(Net.ConnectPipes(c.At), c.Text);
    EXPECT_EQ(Answers.Messages, QStringList{c.Text});
    EXPECT_EQ(Rows(C.PipeLayer), pipes);
    EXPECT_EQ(Rows(C.JuncLayer), nodes);
  }
}

// j0 -p1- j1 -p2- j2 -p3- j3 =pump= j4 -p4- j5, and p5 alone.
class Topology : public NetworkEdits {
protected:
  // The chain's nodes stand 10 units apart at y = 0, and P5 gets two nodes of its own at y = 50,
  // touching nothing else.
  void SetUp() override {
    NetworkEdits::SetUp();
    for (int i = 0; i < 6; ++i)
      J.push_back(Node(C.JuncLayer, 10.0 * i, 0));
    P1 = Pipe(J[0], J[1]);
    P2 = Pipe(J[1], J[2]);
    P3 = Pipe(J[2], J[3]);
    Link(C.PumpLayer, C.JuncLayer, J[3], C.JuncLayer, J[4]);
    P4 = Pipe(J[4], J[5]);
    P5 = Pipe(Node(C.JuncLayer, 0, 50), Node(C.JuncLayer, 10, 50));
    M.CurrentLayer = C.PipeLayer;
    History->Clear();
  }
  // Lists IDs in table row order, so the expected lists must follow the order in which the objects
  // were created.
  QList<qint64> Selected(VGLayer *L) {
    QList<qint64> out;
    for (int i = 0; i < L->Sem()->Count(); ++i)
      if (L->Sem()->IsMask(L->Sem()->GetKey(i), TTag::kMaskSelected))
        out.append(L->Sem()->GetKey(i));
    return out;
  }
  std::vector<qint64> J;
  qint64 P1 = 0, P2 = 0, P3 = 0, P4 = 0, P5 = 0;
};

TEST_F(Topology, SpreadsThroughPipesAndStopsAtAPump) {
  C.PipeLayer->CurrentID = P2;
  // The result counts pipes only: three, although four junctions are selected too. J[3] is
  // included as the end of P3, but J[4] lies beyond the pump.
  EXPECT_EQ(Net.SelectTopology(), 3);
  EXPECT_EQ(Selected(C.PipeLayer), (QList<qint64>{P1, P2, P3}));
  EXPECT_EQ(Selected(C.JuncLayer), (QList<qint64>{J[0], J[1], J[2], J[3]}));
  EXPECT_FALSE(History->CanUndo());
}

TEST_F(Topology, AClosedPipeIsLeftOutAndAnIsolatedPipeSelectsNothing) {
  Put(C.PipeLayer, P2, "Status", QStringLiteral("1"));
  C.PipeLayer->CurrentID = P1;
  EXPECT_EQ(Net.SelectTopology(), 0); // p1's only neighbour is closed
  // P3 is bounded by the closed P2 on one side and the pump on the other. With no other pipe to
  // reach, even the starting pipe stays unselected.
  C.PipeLayer->CurrentID = P3;
  EXPECT_EQ(Net.SelectTopology(), 0);
  C.PipeLayer->CurrentID = P5;
  EXPECT_EQ(Net.SelectTopology(), 0);
  EXPECT_TRUE(Selected(C.PipeLayer).isEmpty());
  EXPECT_TRUE(Selected(C.JuncLayer).isEmpty());
}

} // namespace
