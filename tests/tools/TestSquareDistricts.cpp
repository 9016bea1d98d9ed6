// A grid of square districts over the junctions.

#include "PipeNetworkFixture.h"

#include "FailureText.h"
#include "core/UndoTransaction.h"
#include "tools/SquareDistricts.h"

using namespace MapTest;
using namespace ToolsTest;

namespace {
// Builds a grid of square districts over a few junctions and checks the count, names, corners,
// questions and undo steps. BuildSquareDistricts first asks whether to clear the layer, then takes
// the anchor and size from the dialog, so both answers are prepared before each call that gets
// that far. The expected counts follow one rule: along each axis, the distance from the anchor to
// the farthest junction plus one size, divided by the size and rounded up.
class SquareDistrictTest : public TPipeNetworkFixture {};
} // namespace

TEST_F(SquareDistrictTest, SquareDistrictsCoverTheJunctionsFromTheAnchor) {
  VGLayer *d = AddLayer(M, Full("Model", "District"), QStringLiteral("Районы"), {QStringLiteral("Name")});
  d->SetCanUndo(true);
  d->Sem()->SetCanUndo(true);
  const qint64 old = d->NewGeom(Line({{0, 0}, {0, 1}, {1, 1}, {1, 0}}, 5));
  d->Sem()->Put(1, old, QStringLiteral("старый"), 0);
  Node(0, 0);
  Node(250, 120);
  History->Clear();

  Ask.Reply = TAnswer::No;
  BuildSquareDistricts(M);
  EXPECT_EQ(d->Sem()->Count(), 1);

  Ask.Reply = TAnswer::Yes;
  Dialog.Ok({QStringLiteral("StartX=0"), QStringLiteral("StartY=0"), QStringLiteral("Size=100")});
  {
    // The transaction joins the clearing and the new squares into one undo step, which the two
    // Undo calls below rely on.
    TUndoTransaction step(QStringLiteral("Районы"));
    BuildSquareDistricts(M);
  }
  EXPECT_EQ(Ask.Questions.last(), QStringLiteral("Очистить слой районов?"));
  // Across, (250 + 100) / 100 = 3.5 gives 4 squares; up, (120 + 100) / 100 = 2.2 gives 3.
  ASSERT_EQ(d->Sem()->Count(), 12);
  QStringList names;
  for (int i = 0; i < 12; ++i)
    names.append(d->Sem()->Get(1, d->Sem()->GetKey(i), -1));
  EXPECT_EQ(names.first(), QStringLiteral("X0 Y0"));
  EXPECT_EQ(names.last(), QStringLiteral("X3 Y2"));
  EXPECT_EQ(PointText(*d, d->Sem()->GetKey(11)), QStringLiteral("300 200, 300 300, 400 300, 400 200"));

  // Yes and then Cancel leaves the layer empty; one undo gives the old districts back.
  Dialog.Cancel();
  {
    TUndoTransaction step(QStringLiteral("Районы"));
    BuildSquareDistricts(M);
  }
  EXPECT_EQ(d->Sem()->Count(), 0);
  History->Undo();
  EXPECT_EQ(d->Sem()->Count(), 12);
  History->Undo();
  ASSERT_EQ(d->Sem()->Count(), 1);
  EXPECT_EQ(d->Sem()->Get(1, old, -1), QStringLiteral("старый"));

  Dialog.Ok({QStringLiteral("StartX=0"), QStringLiteral("StartY=0"), QStringLiteral("Size=0")});
  EXPECT_EQ(FailureOf([&] { BuildSquareDistricts(M); }), QStringLiteral("Размер района должен быть больше нуля"));
}

// The number of squares is known before any is made: a large grid is made
// only after the user agreed to its count, one that cannot fit is refused.
TEST_F(SquareDistrictTest, ALargeGridIsAskedForAndAHugeOneRefused) {
  class TScripted : public TNullPrompt {
  public:
    TAnswer Ask(const QString &Text, TButtons Buttons) override {
      // Called for its recording of the text and buttons; its own answer is dropped in favour of
      // the next scripted one, or Cancel when none is left.
      TNullPrompt::Ask(Text, Buttons);
      return Replies.isEmpty() ? TAnswer::Cancel : Replies.takeFirst();
    }
    QList<TAnswer> Replies;
  } scripted;
  SetPrompt(&scripted);
  VGLayer *d = AddLayer(M, Full("Model", "District"), QStringLiteral("Районы"), {QStringLiteral("Name")});
  Node(0, 0);
  Node(100, 100);
  // 100.9 / 0.9 rounded up is 113 squares a side.
  scripted.Replies = {TAnswer::Yes, TAnswer::Cancel};
  Dialog.Ok({QStringLiteral("StartX=0"), QStringLiteral("StartY=0"), QStringLiteral("Size=0.9")});
  BuildSquareDistricts(M);
  EXPECT_EQ(scripted.Questions.last(), QStringLiteral("Будет создано районов: 12769. Продолжить?"));
  EXPECT_EQ(scripted.AskButtons.last(), TButtons::YesCancel);
  EXPECT_EQ(d->Sem()->Count(), 0);

  scripted.Questions.clear();
  scripted.Replies = {TAnswer::Yes};
  Dialog.Ok({QStringLiteral("StartX=0"), QStringLiteral("StartY=0"), QStringLiteral("Size=0.003")});
  EXPECT_EQ(FailureOf([&] { BuildSquareDistricts(M); }),
            QStringLiteral("Слишком много районов: 1111222225. Столько не поместится в памяти; увеличьте размер района."));
  // 100.003 / 0.003 rounds up to 33335 a side, whose square is the number in the message. The
  // refusal comes in place of the question about the count.
  EXPECT_EQ(scripted.Questions, QStringList{QStringLiteral("Очистить слой районов?")});
  EXPECT_EQ(d->Sem()->Count(), 0);

  // Under the bound nothing more is asked.
  scripted.Questions.clear();
  scripted.Replies = {TAnswer::Yes};
  Dialog.Ok({QStringLiteral("StartX=0"), QStringLiteral("StartY=0"), QStringLiteral("Size=10")});
  BuildSquareDistricts(M);
  EXPECT_EQ(scripted.Questions.size(), 1);
  EXPECT_EQ(d->Sem()->Count(), 121);
  // scripted is a local object, so it must be uninstalled before it goes out of scope.
  SetPrompt(nullptr);
}
