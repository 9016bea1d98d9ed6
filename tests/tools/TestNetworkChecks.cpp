// Model algorithms: diameters from neighbours, transforms, square districts
// and the network self-tests.

#include "../map/MapTestKit.h"
#include "ParamDialogKit.h"
#include "ToolsTestKit.h"

#include "FailureText.h"
#include "core/UndoTransaction.h"
#include "tools/NetworkChecks.h"

#include <cmath>

using namespace MapTest;
using namespace ToolsTest;

namespace {

class AlgTest : public TModelFixture {
protected:
  void SetUp() override {
    TModelFixture::SetUp();
    M.LoadGroups(StandardGroups());
    M.ModelType = QStringLiteral("Water");
    Nodes = AddLayer(M, Full("Model", "Junction"), QStringLiteral("Узлы"));
    Pipes = AddLayer(M, Full("Model", "Pipe"), QStringLiteral("Трубы"), {QStringLiteral("Diameter")});
    for (VGLayer *l : {Nodes, Pipes}) {
      l->SetCanUndo(true);
      l->Sem()->SetCanUndo(true);
    }
  }
  qint64 Node(double X, double Y) { return AddPoint(Nodes, X, Y); }
  qint64 Pipe(qint64 From, qint64 To, const QString &Diameter = QString()) {
    const qint64 id = AddLine(Pipes, {Nodes->FirstPoint(From), Nodes->FirstPoint(To)});
    Pipes->SetMaster(id, true, Nodes, From);
    Pipes->SetMaster(id, false, Nodes, To);
    Pipes->Sem()->Put(1, id, Diameter, 0);
    return id;
  }
  QString D(qint64 ID) { return Pipes->Sem()->Get(1, ID, -1); }
  QStringList Lines(const TStringList &L) {
    QStringList r;
    for (int i = 0; i < L.Count(); ++i)
      r.append(L[i]);
    return r;
  }

  TAlphaRender M;
  VGLayer *Nodes = nullptr, *Pipes = nullptr;
  TScriptedParamDialog Dialog;
  TPromptGuard Ask;
};

} // namespace

TEST_F(AlgTest, DiametersComeFromTheNeighboursRingByRing) {
  std::vector<qint64> j;
  for (int i = 0; i < 12; ++i)
    j.push_back(Node(i * 10, 0));
  const qint64 p01 = Pipe(j[0], j[1], "150"), p12 = Pipe(j[1], j[2]), p23 = Pipe(j[2], j[3], "100");
  const qint64 p45 = Pipe(j[4], j[5], "200"), p56 = Pipe(j[5], j[6], "0"), p67 = Pipe(j[6], j[7]);
  const qint64 nan = Pipe(j[8], j[9], "NAN"), alone = Pipe(j[10], j[11]);
  TFakeProgress progress;
  EXPECT_EQ(FillDiameters(M), -1); // the isolated pipe stays empty
  EXPECT_EQ(D(p12), "100");         // the smaller of 150 and 100
  EXPECT_EQ(D(p56), "200");
  EXPECT_EQ(D(p67), "200"); // in the second pass
  EXPECT_EQ(D(nan), "NAN");
  EXPECT_EQ(D(alone), "");
  EXPECT_EQ(D(p01), "150");
  EXPECT_EQ(D(p23), "100");
  EXPECT_EQ(D(p45), "200");
  EXPECT_TRUE(progress.Shown.filter(QStringLiteral("Шаг 2|")).size() > 0);
  EXPECT_TRUE(progress.Shown.filter(QStringLiteral("Шаг 4|")).isEmpty());
  EXPECT_TRUE(Pipes->Sem()->IsMask(p67, TTag::kMaskSelected));
  EXPECT_FALSE(Pipes->Sem()->IsMask(p45, TTag::kMaskSelected));
  EXPECT_EQ(History->UndoComment(), QStringLiteral("Заполнение диаметров"));
  History->Undo();
  EXPECT_EQ(D(p67), "");
  EXPECT_EQ(D(p56), "0");
  Pipes->Sem()->Put(1, alone, QStringLiteral("50"), 0);
  EXPECT_EQ(FillDiameters(M), 3);
}

TEST_F(AlgTest, RotationTurnsCounterClockwiseAndSkipSideKeepsTheEnds) {
  const qint64 line = AddLine(Pipes, {{1, 0}, {2, 0}, {3, 0}});
  Dialog.Ok({QStringLiteral("Rotate=90")});
  TransformSelectedLayer(Pipes);
  ASSERT_EQ(Dialog.Asked.size(), 1u);
  EXPECT_EQ(Dialog.Asked[0].Caption, QStringLiteral("Преобразование"));
  auto at = [&](int I) { return Pipes->GetGeom(line, false)->GetPoint(I); };
  const double eps = 1e-12; // a quarter turn through sine and cosine of pi/2
  EXPECT_NEAR(at(0).X, 0, eps);
  EXPECT_NEAR(at(0).Y, 1, eps);
  EXPECT_NEAR(at(2).Y, 3, eps);

  Dialog.Ok({QStringLiteral("Rotate=90"), QStringLiteral("SkipSide=1")});
  TransformSelectedLayer(Pipes);
  EXPECT_NEAR(at(0).Y, 1, eps); // the ends stay
  EXPECT_NEAR(at(2).Y, 3, eps);
  EXPECT_NEAR(at(1).X, -2, eps); // the middle turns on
  EXPECT_NEAR(at(1).Y, 0, eps);

  Dialog.Cancel();
  TransformSelectedLayer(Pipes);
  EXPECT_NEAR(at(1).X, -2, eps);
  TransformSelectedLayer(nullptr);
  EXPECT_EQ(Dialog.Asked.size(), 3u);
}

TEST_F(AlgTest, ModelTransformMovesNodesWholeAndLinksBetweenThem) {
  const qint64 a = Node(0, 0), b = Node(10, 0);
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
  TransformModel(M); // only its undo step
  EXPECT_EQ(Dialog.Asked.size(), 1u);
  EXPECT_EQ(PointText(*Nodes, b), QStringLiteral("110 0"));
  History->Undo();
  EXPECT_EQ(PointText(*Nodes, b), QStringLiteral("110 0"));
}

TEST_F(AlgTest, SquareDistrictsCoverTheJunctionsFromTheAnchor) {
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

TEST_F(AlgTest, SelfTestsReportAndSelectWhatTheyFind) {
  // Dead ends 0.5 apart on different pipes, and the two ends of one short pipe.
  const qint64 a = Node(0, 0), b = Node(100, 0), c = Node(100.5, 0), e = Node(200, 0);
  Pipe(a, b);
  Pipe(c, e);
  const qint64 f = Node(300, 0), g = Node(300.5, 0);
  const qint64 shortPipe = Pipe(f, g);
  std::unique_ptr<TStringList> r = FindSuspiciousPoints(M);
  const QString sb = QString::number(b), sc = QString::number(c);
  EXPECT_EQ(Lines(*r), (QStringList{"Подозрительная точка=" + sb, "Близкая точка=" + sc, "Подозрительная точка=" + sc,
                                    "Близкая точка=" + sb}));
  EXPECT_EQ(r->GetObject(0), Nodes);
  EXPECT_TRUE(Nodes->Sem()->IsMask(b, TTag::kMaskSelected));
  EXPECT_FALSE(Nodes->Sem()->IsMask(f, TTag::kMaskSelected));

  EXPECT_EQ(Lines(*FindShortLinks(Pipes)), QStringList{"Короткое звено " + QString::number(shortPipe) + "=" +
                                                       QString::number(shortPipe)});

  // Twins between the same two junctions, one reversed: both reported (twice each,
  // once from either end), a pipe hanging at one of them not.
  const qint64 h = Node(0, 50), k = Node(50, 50), dangling = Node(0, 80);
  const qint64 t1 = Pipe(h, k), t2 = Pipe(k, h);
  Pipe(h, dangling);
  const QString s1 = QString::number(t1), s2 = QString::number(t2);
  EXPECT_EQ(Lines(*FindRepeatedLinks(Pipes)),
            (QStringList{"Повтор звена " + s2 + "=" + s2, "Повтор звена " + s2 + "=" + s2,
                         "Повтор звена " + s1 + "=" + s1, "Повтор звена " + s1 + "=" + s1}));

  const qint64 loop = AddLine(Pipes, {{0, 0}, {10, 10}, {10, 0}, {0, 10}});
  EXPECT_EQ(Lines(*FindLoops(Pipes)), QStringList{"Петля на объекте=" + QString::number(loop)});
  EXPECT_TRUE(FindLoops(nullptr)->Count() == 0);
}
