// Rotation, stretch and shift of one layer or of a whole model.

#include "PipeNetworkFixture.h"

#include "tools/AffineTransforms.h"

using namespace MapTest;
using namespace ToolsTest;

namespace {
class AffineTransformTest : public TPipeNetworkFixture {};
} // namespace

TEST_F(AffineTransformTest, RotationTurnsCounterClockwiseAndSkipSideKeepsTheEnds) {
  // The turn is about the origin: (1, 0) goes to (0, 1) and (3, 0) to (0, 3).
  const qint64 line = AddLine(Pipes, {{1, 0}, {2, 0}, {3, 0}});
  Dialog.Ok({QStringLiteral("Rotate=90")});
  TransformSelectedLayer(Pipes);
  ASSERT_EQ(Dialog.Asked.size(), 1u);
  EXPECT_EQ(Dialog.Asked[0].Caption, QStringLiteral("Преобразование"));
  // Fetches the geometry on each call, so it shows the points after the latest transform.
  auto at = [&](int I) { return Pipes->GetGeom(line, false)->GetPoint(I); };
  const double eps = 1e-12; // a quarter turn through sine and cosine of pi/2
  EXPECT_NEAR(at(0).X, 0, eps);
  EXPECT_NEAR(at(0).Y, 1, eps);
  EXPECT_NEAR(at(2).Y, 3, eps);

  // The second turn starts from the turned line, so only the middle point moves, from (0, 2) to
  // (-2, 0).
  Dialog.Ok({QStringLiteral("Rotate=90"), QStringLiteral("SkipSide=1")});
  TransformSelectedLayer(Pipes);
  EXPECT_NEAR(at(0).Y, 1, eps); // the ends stay
  EXPECT_NEAR(at(2).Y, 3, eps);
  EXPECT_NEAR(at(1).X, -2, eps); // the middle turns on
  EXPECT_NEAR(at(1).Y, 0, eps);

  Dialog.Cancel();
  TransformSelectedLayer(Pipes);
  EXPECT_NEAR(at(1).X, -2, eps);
  // Without a layer nothing is asked: the three requests counted are the two answered and the
  // cancelled one.
  TransformSelectedLayer(nullptr);
  EXPECT_EQ(Dialog.Asked.size(), 3u);
}

TEST_F(AffineTransformTest, ModelTransformMovesNodesWholeAndLinksBetweenThem) {
  const qint64 a = Node(0, 0), b = Node(10, 0);
  // The middle point belongs to no junction, so it shows that the pipe is shifted whole and not
  // just pulled along by its ends.
  const qint64 p = AddLine(Pipes, {{0, 0}, {5, 5}, {10, 0}});
  Pipes->SetMaster(p, true, Nodes, a);
  Pipes->SetMaster(p, false, Nodes, b);
  VGLayer *back = AddLayer(M, Full("Background", "Plan"), QStringLiteral("План"));
  const qint64 q = AddLine(back, {{0, 0}, {1, 1}});
  Dialog.Ok({QStringLiteral("AddX=100")});
  TransformModel(M);
  EXPECT_EQ(PointText(*Nodes, b), QStringLiteral("110 0"));
  EXPECT_EQ(PointText(*Pipes, p), QStringLiteral("100 0, 105 5, 110 0"));
  EXPECT_EQ(PointText(*back, q), QStringLiteral("100 0, 101 1"));
  EXPECT_EQ(History->UndoComment(), QStringLiteral("Преобразование модели"));

  M.ModelType = QStringLiteral("Sewage");
  // Another model type neither asks nor moves anything.
  TransformModel(M); // only its undo step
  EXPECT_EQ(Dialog.Asked.size(), 1u);
  EXPECT_EQ(PointText(*Nodes, b), QStringLiteral("110 0"));
  // Takes back the empty step just added, not the shift before it, so the junction stays at 110.
  History->Undo();
  EXPECT_EQ(PointText(*Nodes, b), QStringLiteral("110 0"));
}
