// Lengths in 3D on demand and after a change of geometry, the projection of
// the model and its global offset.

#include "../map/MapEditKit.h"
#include "../tools/ParamDialogKit.h"
#include "FailureText.h"

#include "app/LengthCommands.h"
#include "core/UndoTransaction.h"
#include "core/IdSet.h"
#include "geo/formats/wmts/TileServerLayer.h"

using namespace MapTest;

namespace {

// Runs the length, projection and offset commands on a small pipe network, with dialogs and
// questions answered by script. Changes of geometry reach the commands through the model's
// OnChgLayer, and the AutoLen hook decides whether they rewrite the length. The other hooks record
// what was offered or invalidated and return the values a test has set, so those must be assigned
// before the command runs. Most expected numbers come from a pipe of plan length 30, and undo is
// checked step by step, so the order of edits matters.
class LengthCommands : public MapEditFixture {
protected:
  void SetUp() override {
    MapEditFixture::SetUp();
    // AddCol returns the column's number, kept for writing cells directly.
    RLength = C.PipeLayer->Sem()->AddCol(QStringLiteral("RLength=Обр. длина\x1AType=F"));
    // The hook reads the member at each call, so a test turns the toggle by plain assignment.
    Cmd.Hooks.AutoLen = [this] { return AutoLen; };
    Cmd.Hooks.ChooseProjection = [this](int Code) {
      Offered.push_back(Code);
      return Chosen;
    };
    Cmd.Hooks.InvalidateStatus = [this] { ++Invalidated; };
    M.OnChgLayer = [this](VGLayer *L, const QString &ID) { Cmd.LayerChanged(L, ID); };
  }
  void TearDown() override {
    // The handler uses Cmd, a member of this class that is destroyed before the base part. It is
    // detached first so that no change during the base teardown can call it.
    M.OnChgLayer = nullptr;
    MapEditFixture::TearDown();
  }
  // A straight pipe of plan length 30, its middle vertex at (15, Y),
  // between junctions at the given elevations.
  qint64 Sloped(double Y, const char *ZFrom, const char *ZTo) {
    // C++ does not fix the order in which the two Node calls run, so a test must not rely on which
    // junction gets the lower id.
    return Pipe(Node(C.JuncLayer, 0, Y, QLatin1String(ZFrom)), Node(C.JuncLayer, 30, Y, QLatin1String(ZTo)), {{15, Y}});
  }

  TLengthCommands Cmd{C};
  bool AutoLen = false;
  int Chosen = 0, Invalidated = 0, RLength = 0;
  std::vector<int> Offered;
  TScriptedParamDialog Dialog;
};

} // namespace

TEST_F(LengthCommands, TheLengthRisesWithTheElevationsOfBothEnds) {
  // A rise of 40 over a plan length of 30 gives sqrt(30² + 40²) = 50, uphill or downhill. With one
  // elevation missing the plan length stays; reading the blank as 0 would give about 58.3.
  const struct {
    const char *From, *To;
    double Length;
  } cases[] = {{"10", "50", 50}, {"", "50", 30}, {"10", "", 30}, {"50", "10", 50}};
  double y = 0;
  for (const auto &c : cases) {
    const qint64 p = Sloped(y += 100, c.From, c.To);
    EXPECT_DOUBLE_EQ(Cmd.PipeLength3D(C.PipeLayer, p), c.Length) << c.From << " " << c.To;
  }
  // Ends tied to no node, or to a layer without Elevation: the plan length.
  const qint64 loose = AddLine(C.PipeLayer, {{0, 0}, {3, 4}});
  EXPECT_DOUBLE_EQ(Cmd.PipeLength3D(C.PipeLayer, loose), 5);
}

TEST_F(LengthCommands, OnDemandTheSelectedLinksOrAll) {
  std::vector<qint64> pipes;
  for (int i = 0; i < 6; ++i)
    pipes.push_back(Sloped(i * 10, "10", "50"));
  C.PipeLayer->Sem()->SetMask(pipes[1], TTag::kMaskSelected);
  C.PipeLayer->Sem()->SetMask(pipes[4], TTag::kMaskSelected);
  // Any changes made before the answer would show in the cells checked below.
  Answers.Reply = TAnswer::No;
  Cmd.RecalcLenActionExecute();
  EXPECT_EQ(Answers.Questions, QStringList{QStringLiteral("Пересчитать длину выделенных объектов: 2?")});
  EXPECT_EQ(Answers.AskButtons, QList<TButtons>{TButtons::YesCancel});
  EXPECT_EQ(Cell(C.PipeLayer, pipes[1], "Length"), QString());

  Answers.Reply = TAnswer::Yes;
  Cmd.RecalcLenActionExecute();
  for (size_t i = 0; i < pipes.size(); ++i) {
    // Only the two selected pipes are measured; the rest must stay empty.
    const bool chosen = i == 1 || i == 4;
    EXPECT_EQ(Cell(C.PipeLayer, pipes[i], "Length"), chosen ? QStringLiteral("50.00") : QString()) << i;
    // On demand RLength is filled even where it was empty, unlike the automatic recalculation
    // tested below.
    EXPECT_EQ(Cell(C.PipeLayer, pipes[i], "RLength"), chosen ? QStringLiteral("50.00") : QString()) << i;
  }
  EXPECT_EQ(History->UndoComment(), QStringLiteral("Пересчет длины"));

  C.PipeLayer->Sem()->RemAll(TTag::kMaskSelected);
  Cmd.RecalcLenActionExecute();
  // Without a selection the command takes all six, including the two already measured.
  EXPECT_EQ(Answers.Questions.last(), QStringLiteral("Пересчитать длину объектов без выделения: 6?"));
  EXPECT_EQ(Cell(C.PipeLayer, pipes[0], "Length"), QStringLiteral("50.00"));
}

TEST_F(LengthCommands, WithTheToggleDownAMovedVertexRewritesTheLength) {
  // No elevations here, so the lengths below are plan lengths alone. The two pipes differ only in
  // RLength: one has a value, the other is blank.
  const qint64 filled = Sloped(0, "", ""), empty = Sloped(100, "", "");
  C.PipeLayer->Sem()->Put(RLength, filled, QStringLiteral("1"), 0);
  // The pump layer gets a Length column of its own, to show that a bent pump is not measured even
  // when there is a place for the result.
  const int pumpLength = C.PumpLayer->Sem()->AddCol(QStringLiteral("Length=Длина"));
  const qint64 pump =
      Link(C.PumpLayer, C.JuncLayer, Node(C.JuncLayer, 0, 200), C.JuncLayer, Node(C.JuncLayer, 30, 200), {{15, 200}});
  // The middle vertex 20 up: two legs of 25.
  const auto bend = [&](VGLayer *L, qint64 ID) {
    // Each bend is one undo step, closed when the lambda returns; the recalculated length belongs
    // to the same step.
    TUndoTransaction step(QStringLiteral("Перемещение"));
    std::unique_ptr<TGeometry> g = L->GetGeom(ID, false);
    g->SetPoint(1, {15, g->GetPoint(1).Y + 20});
    L->SetGeom(ID, *g);
  };
  // Drops the steps of the setup, so that the undo calls below count only the moves.
  History->Clear();
  bend(C.PipeLayer, filled); // the toggle is up
  EXPECT_EQ(Cell(C.PipeLayer, filled, "Length"), QString());
  // The status is invalidated even while the toggle is up.
  EXPECT_GT(Invalidated, 0);
  // Puts the vertex back at height 0. Otherwise the next bend would raise it to 40 and the length
  // would be about 85.44, not 50.
  History->Undo();

  AutoLen = true;
  bend(C.PipeLayer, filled);
  bend(C.PipeLayer, empty);
  bend(C.PumpLayer, pump);
  EXPECT_EQ(Cell(C.PipeLayer, filled, "Length"), QStringLiteral("50.00"));
  EXPECT_EQ(Cell(C.PipeLayer, filled, "RLength"), QStringLiteral("50.00"));
  EXPECT_EQ(Cell(C.PipeLayer, empty, "Length"), QStringLiteral("50.00"));
  // The automatic recalculation replaces an RLength that has a value and leaves a blank one blank.
  EXPECT_EQ(Cell(C.PipeLayer, empty, "RLength"), QString());
  EXPECT_EQ(C.PumpLayer->Sem()->Get(pumpLength, pump, -1), QString());
  {
    // A moved junction drags the pipe's end: the pipe is measured again.
    TUndoTransaction step(QStringLiteral("Перемещение узла"));
    // The vertex is at (15, 120) and the ends at (0, 100) and (30, 100). Whichever end moves to
    // (60, 100), the other leg stays 25, so the expected sum does not depend on which end
    // MasterLID names.
    C.JuncLayer->SetGeom(C.PipeLayer->MasterLID(empty), TGeometry(TFPoint{60, 100}));
  }
  EXPECT_EQ(Cell(C.PipeLayer, empty, "Length"), QStringLiteral("74.24")); // 25 + sqrt(45² + 20²)

  History->Undo(); // the junction
  EXPECT_EQ(Cell(C.PipeLayer, empty, "Length"), QStringLiteral("50.00"));
  History->Undo(); // the pump
  History->Undo(); // the vertex of the empty one: its length goes back with it
  EXPECT_EQ(Cell(C.PipeLayer, empty, "Length"), QString());
  History->Undo();
  EXPECT_EQ(Cell(C.PipeLayer, filled, "Length"), QString());
  // The value typed before the move returns, not a blank or a measured one.
  EXPECT_EQ(Cell(C.PipeLayer, filled, "RLength"), QStringLiteral("1"));
  History->Redo();
  EXPECT_EQ(Cell(C.PipeLayer, filled, "Length"), QStringLiteral("50.00"));
  EXPECT_EQ(Cell(C.PipeLayer, filled, "RLength"), QStringLiteral("50.00"));
}

TEST_F(LengthCommands, AProjectionThatCannotBeConvertedChangesNothing) {
  const TFPoint at{7500000, 6200000}; // Gauss-Kruger, zone 7
  const qint64 j = Node(C.JuncLayer, at.X, at.Y);
  // A non-zero offset shows whether a refused change leaves it alone and a completed one resets
  // it.
  M.GlobalOfsX = QStringLiteral("7");

  Chosen = 0;
  Cmd.ChooseProjectionActionExecute();
  EXPECT_EQ(Answers.Questions, QStringList()); // the same projection asks nothing
  // The dialog is offered the model's current code.
  EXPECT_EQ(Offered, std::vector<int>{0});

  Chosen = 0x200 + 7; // from local metres nothing converts
  Answers.Reply = TAnswer::Yes;
  Cmd.ChooseProjectionActionExecute();
  EXPECT_EQ(Answers.Questions, QStringList{QStringLiteral("Выполнить преобразование слоев?")});
  EXPECT_EQ(Answers.Messages, QStringList{QStringLiteral("Преобразование не реализовано: ") + C.JuncLayer->Caption});
  // The refusal is complete: model, layer and offset all keep their values.
  EXPECT_EQ(M.Projection, 0);
  EXPECT_EQ(C.JuncLayer->Projection, 0);
  EXPECT_EQ(M.GlobalOfsX, QStringLiteral("7"));

  Answers.Reply = TAnswer::No; // no conversion: the codes and offsets still change
  Cmd.ChooseProjectionActionExecute();
  EXPECT_EQ(M.Projection, 0x207);
  EXPECT_EQ(C.JuncLayer->Projection, 0x207);
  EXPECT_EQ(C.PipeLayer->Projection, 0x207);
  EXPECT_EQ(M.GlobalOfsX, QStringLiteral("0"));
  // Only the codes changed; the coordinates are the same numbers.
  EXPECT_EQ(Points(C.JuncLayer, j), std::vector<TFPoint>{at});

  Chosen = 0x100; // to degrees: converted
  Answers.Reply = TAnswer::Yes;
  Cmd.ChooseProjectionActionExecute();
  EXPECT_EQ(M.Projection, 0x100);
  EXPECT_EQ(C.JuncLayer->Projection, 0x100);
  const TFPoint p = Points(C.JuncLayer, j)[0];
  // An X of 7500000 is zone 7 with the usual 500000 shift, so the point lies on the central
  // meridian; 6200000 m north is roughly 56° of latitude. The tolerance of a degree checks zone
  // and axis order, not precision.
  EXPECT_NEAR(p.X, 39, 1) << p.X; // zone 7 lies about 39° east
  EXPECT_NEAR(p.Y, 56, 1) << p.Y;
  EXPECT_EQ(History->UndoComment(), QStringLiteral("Выбор проекции"));
  History->Undo();
  // Compared exactly: undo must give back the original coordinates, not nearly equal ones.
  EXPECT_EQ(Points(C.JuncLayer, j), std::vector<TFPoint>{at});
  EXPECT_EQ(C.JuncLayer->Projection, 0x207);
}

TEST_F(LengthCommands, TheOffsetIsStoredAsTypedAndTileLayersReadIt) {
  auto *tiles = new VGLayerWMTS();
  ASSERT_TRUE(M.Add(tiles));
  M.GlobalOfsX = QStringLiteral("1");
  // Cleared so that the repaint flag checked below can come only from the command.
  C.JuncLayer->NeedToRepaint = false;
  // The answer is queued before the command, which opens the dialog. X has a decimal comma on
  // purpose.
  Dialog.Ok({QStringLiteral("OfsX=12,5"), QStringLiteral("OfsY=-3")});
  Cmd.ChgGlobalOfsActionExecute();
  const TParamRequest &r = Dialog.Asked.at(0);
  EXPECT_EQ(r.Caption, QStringLiteral("Изменить смещение ВСЕХ векторных слоев"));
  EXPECT_EQ(r.Presets.Values(QStringLiteral("OfsX")), QStringLiteral("1"));
  EXPECT_EQ(r.Struct[1], QStringLiteral("OfsX\tДобавка X\tF"));
  EXPECT_EQ(M.GlobalOfsX, QStringLiteral("12,5"));
  EXPECT_EQ(M.GlobalOfsY, QStringLiteral("-3"));
  // The model keeps the typed text with its comma, while the tile layer holds the parsed number
  // 12.5.
  EXPECT_DOUBLE_EQ(tiles->OfsX, 12.5);
  EXPECT_DOUBLE_EQ(tiles->OfsY, -3);
  EXPECT_TRUE(C.JuncLayer->NeedToRepaint);
  Dialog.Cancel();
  Cmd.ChgGlobalOfsActionExecute();
  EXPECT_EQ(M.GlobalOfsX, QStringLiteral("12,5"));
  // One Undo gives back the offsets, the tiles' included.
  EXPECT_EQ(History->UndoComment(), QStringLiteral("Изменить смещение ВСЕХ векторных слоев"));
  History->Undo();
  EXPECT_EQ(M.GlobalOfsX, QStringLiteral("1"));
  // Y had never been set, so it returns to blank rather than "0".
  EXPECT_EQ(M.GlobalOfsY, QString());
  EXPECT_DOUBLE_EQ(tiles->OfsX, 1);
  // One undo empties the history, so the cancelled dialog recorded no step.
  EXPECT_FALSE(History->CanUndo());
}
