// Correction of a line layer: one part per object, no duplicates, no short
// objects, ends that almost meet made to meet, ends near a line's middle
// splitting it.

#include "../core/HistoryFixture.h"
#include "ToolsTestKit.h"

#include "core/Prompt.h"
#include "tools/CorrectPipes.h"

#include <functional>
#include <iostream>
#include <random>

using namespace ToolsTest;

namespace {

class CorrectPipesTest : public THistoryFixture {
public:
  void SetUp() override {
    THistoryFixture::SetUp();
    L.Sem()->AddCol(QStringLiteral("Name"));
    L.SetCanUndo(true);
    L.Sem()->SetCanUndo(true);
  }
  qint64 Add(const QString &Name, const std::vector<std::vector<TFPoint>> &Parts) {
    TGeometry g(3, nullptr, 0);
    g.SetPointCnt(0);
    g.SetPartCnt(0);
    for (const auto &part : Parts)
      g.AddPart(part.data(), int(part.size()));
    const qint64 id = L.NewGeom(g);
    L.Sem()->Put(1, id, Name, 0);
    return id;
  }
  VGLayer L{QStringLiteral("Lines"), 3};
};

struct TCase {
  const char *Name;
  std::function<void(CorrectPipesTest &)> Fill;
  std::function<int(VGLayer &)> Run; // a step's count, or CorrectPipes' answer as 0/1
  int Count;
  QStringList Layer; // LayerText afterwards
};

int Whole(VGLayer &L) { return CorrectPipes(&L, 0.1, 0.01) ? 1 : 0; }

} // namespace

TEST_F(CorrectPipesTest, EdgeCases) {
  using T = CorrectPipesTest;
  const TCase cases[] = {
      {"ends 0.05 apart: the end visited second moves",
       [](T &t) {
         t.Add("a", {{{0, 0}, {10, 0}}});
         t.Add("b", {{{10.05, 0}, {20, 0}}});
       },
       [](VGLayer &L) { return FixLinks(L, 0.1); }, 1, {"a|0 0, 10 0", "b|10 0, 20 0|*"}},
      {"ends exactly NearDist apart stay",
       [](T &t) {
         t.Add("a", {{{-10, 0}, {0, 0}}});
         t.Add("b", {{{0.1, 0}, {10, 0}}});
       },
       [](VGLayer &L) { return FixLinks(L, 0.1); }, 0, {"a|-10 0, 0 0", "b|0.1 0, 10 0"}},
      {"an end near a middle splits the line there",
       [](T &t) {
         t.Add("main", {{{0, 0}, {10, 0}, {20, 0}}});
         t.Add("branch", {{{15, 0.05}, {15, 10}}});
       },
       [](VGLayer &L) { return FixConnections(L, 0.1); }, 1,
       {"branch|15 0, 15 10|*", "main|0 0, 10 0, 15 0|*", "main|15 0, 20 0|*"}},
      {"two copies: one goes, the other is selected",
       [](T &t) {
         t.Add("a", {{{0, 0}, {10, 0}}});
         t.Add("b", {{{0, 0}, {10, 0.001}}});
       },
       [](VGLayer &L) { return RemoveRepeats(L, 0.01); }, 1, {"a|0 0, 10 0|*"}},
      {"a short line goes, alone too",
       [](T &t) {
         t.Add("a", {{{0, 0}, {10, 0}}});
         t.Add("short", {{{50, 50}, {50.05, 50}}});
       },
       [](VGLayer &L) { return RemoveShortObjects(L, 0.1); }, 1, {"a|0 0, 10 0"}},
      {"three parts become three objects with the values",
       [](T &t) { t.Add("m", {{{0, 0}, {1, 0}}, {{5, 5}, {6, 5}}, {{9, 9}, {9, 8}}}); },
       [](VGLayer &L) { return SplitMultipartObjects(L); }, 1, {"m|0 0, 1 0|*", "m|5 5, 6 5|*", "m|9 9, 9 8|*"}},
      {"a clean layer: nothing changes",
       [](T &t) {
         t.Add("a", {{{0, 0}, {10, 0}}});
         t.Add("b", {{{10, 0}, {20, 5}}});
       },
       Whole, 1, {"a|0 0, 10 0", "b|10 0, 20 5"}},
      {"the whole correction on a traced sketch",
       [](T &t) {
         t.Add("a", {{{0, 0}, {10, 0}}, {{30, 0}, {40, 0}}}); // two parts
         t.Add("b", {{{10.04, 0.03}, {20, 0}}});             // end 0.05 off a's
         t.Add("b2", {{{10.04, 0.03}, {20, 0}}});            // b twice
         t.Add("c", {{{35, 0.06}, {35, 10}}});               // end near the middle of a's second part
         t.Add("dot", {{{70, 70}, {70.01, 70}}});            // too short
       },
       Whole, 1,
       {"a|0 0, 10 0|*", "a|30 0, 35 0|*", "a|35 0, 40 0|*", "b|10 0, 20 0|*", "c|35 0, 35 10|*"}},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Name);
    L.Clear(1);
    c.Fill(*this);
    EXPECT_EQ(c.Run(L), c.Count);
    EXPECT_EQ(LayerText(L), c.Layer);
  }
}

TEST_F(CorrectPipesTest, CancelInTheFirstStepStopsBeforeAnyDuplicateGoes) {
  Add("a", {{{0, 0}, {10, 0}}, {{20, 0}, {30, 0}}});
  Add("a2", {{{0, 0}, {10, 0}}});
  TFakeProgress progress;
  progress.CancelWhen = [](const QString &Oper, const QString &) {
    return Oper == QStringLiteral("Исправление кол-ва частей");
  };
  EXPECT_FALSE(CorrectPipes(&L, 0.1, 0.01));
  EXPECT_EQ(L.Sem()->Count(), 2);
  EXPECT_FALSE(CorrectPipes(nullptr, 0.1, 0.01));
}

// A split keeps the first end's tie on the piece that holds that end, and the
// values of every column; one undo takes the whole correction back.
TEST_F(CorrectPipesTest, SplitKeepsTiesAndUndoesAsOneStep) {
  VGLayer nodes(QStringLiteral("Nodes"), 1);
  const qint64 n0 = nodes.NewGeom(TGeometry(TFPoint{0, 0}));
  const qint64 main = Add("main", {{{0, 0}, {20, 0}}});
  L.SetMaster(main, true, &nodes, n0);
  Add("branch", {{{8, 0.05}, {8, 5}}});
  History->StartTransaction(QStringLiteral("Автоисправление линейного слоя"));
  EXPECT_TRUE(CorrectPipes(&L, 0.1, 0.01));
  History->StopTransaction(QStringLiteral("Автоисправление линейного слоя"));
  ASSERT_EQ(L.Sem()->Count(), 3);
  qint64 piece = -1;
  for (int i = 0; i < 3; ++i)
    if (L.Sem()->GetKey(i) != main && L.Sem()->Get(1, L.Sem()->GetKey(i), -1) == QStringLiteral("main"))
      piece = L.Sem()->GetKey(i);
  ASSERT_GE(piece, 0);
  EXPECT_EQ(L.MasterFID(piece), n0);
  EXPECT_EQ(L.MasterFLayer(main), nullptr);
  EXPECT_EQ(PointText(L, piece), QStringLiteral("0 0, 8 0"));
  EXPECT_EQ(PointText(L, main), QStringLiteral("8 0, 20 0"));
  History->Undo();
  EXPECT_EQ(L.Sem()->Count(), 2);
  EXPECT_EQ(PointText(L, main), QStringLiteral("0 0, 20 0"));
  EXPECT_EQ(L.MasterFID(main), n0);
}

// Dense traced drawings: short random lines crowded into a small square,
// where a split piece can be removed and split again by the next pass. Every
// run ends within a few passes; a run that leaves ends unsettled says so and
// leaves exactly those objects selected, and a run that answers true leaves
// nothing a further joining step would move.
TEST_F(CorrectPipesTest, DenseRandomDrawingsEndWithinFewPassesAndSayWhatIsLeft) {
  int stopped = 0;
  for (unsigned seed = 1; seed <= 20; ++seed) {
    VGLayer layer(QStringLiteral("Lines"), 3);
    layer.SetCanUndo(true);
    layer.Sem()->SetCanUndo(true);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> at(0, 2), step(-0.3, 0.3);
    std::uniform_int_distribution<int> vertices(2, 4);
    for (int k = 0; k < 40 + int(seed); ++k) {
      std::vector<TFPoint> pts{{at(rng), at(rng)}};
      for (int v = vertices(rng); v > 1; --v)
        pts.push_back({pts.back().X + step(rng), pts.back().Y + step(rng)});
      layer.NewGeom(TGeometry(3, nullptr, 0, pts.data(), int(pts.size())));
    }
    TFakeProgress progress;
    TNullPrompt answers;
    SetPrompt(&answers);
    History->StartTransaction(QStringLiteral("Автоисправление линейного слоя"));
    const bool settled = CorrectPipes(&layer, 0.1, 0.01);
    History->StopTransaction(QStringLiteral("Автоисправление линейного слоя"));
    SetPrompt(nullptr);
    // Each joining pass begins with the links step at 0 %.
    const int passes = int(progress.Shown.count(QStringLiteral("Исправление связей (0)|0%")));
    EXPECT_LE(passes, 12) << "seed " << seed;
    if (settled) {
      EXPECT_EQ(answers.Messages, QStringList()) << "seed " << seed;
      EXPECT_EQ(FixLinks(layer, 0.1), 0) << "seed " << seed;
      EXPECT_EQ(FixConnections(layer, 0.1), 0) << "seed " << seed;
      continue;
    }
    ++stopped;
    ASSERT_EQ(answers.Messages.size(), 1) << "seed " << seed;
    const int selected = layer.Sem()->SelCount();
    EXPECT_GT(selected, 0) << "seed " << seed;
    EXPECT_TRUE(answers.Messages[0].contains(QStringLiteral("(") + QString::number(selected) + QLatin1Char(')')))
        << answers.Messages[0].toStdString();
  }
  // Log only: how many drawings could not be settled.
  std::cout << stopped << " of 20 drawings left ends unsettled\n";
}
