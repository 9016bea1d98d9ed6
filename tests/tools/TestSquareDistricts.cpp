// A grid of square districts over the junctions.

#include "PipeNetworkFixture.h"

#include "FailureText.h"
#include "core/UndoTransaction.h"
#include "tools/SquareDistricts.h"

using namespace MapTest;
using namespace ToolsTest;

namespace {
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
    TUndoTransaction step(QStringLiteral("Районы"));
    BuildSquareDistricts(M);
  }
  EXPECT_EQ(Ask.Questions.last(), QStringLiteral("Очистить слой районов?"));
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
