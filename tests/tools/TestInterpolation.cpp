// Inverse-distance weighting between layers, of missing heights and of a
// picture of the view.

#include "../map/MapTestKit.h"
#include "FailureText.h"
#include "ToolsTestKit.h"

#include "geo/formats/pic/PictureLayer.h"
#include "tools/CopyData.h"

#include <cmath>

using namespace MapTest;
using namespace ToolsTest;

namespace {

// Checks inverse-distance weighting from the bare formula upwards: the mean of given samples, the
// value at one point of a layer, the filling of empty cells from another layer or the same one,
// and a picture of the current view. The fixture holds a source layer of heights and a junction
// layer to be filled. Values are stored as text, so tests compare the written format as well as
// the number. Prompts and messages go through the guard, whose reply must be set before the call
// that asks.
class InterpolationTest : public TModelFixture {
protected:
  void SetUp() override {
    TModelFixture::SetUp();
    M.LoadGroups(StandardGroups());
    Src = AddLayer(M, Full("Background", "Heights"), QStringLiteral("Отметки"), {QStringLiteral("Z")});
    Dst = AddLayer(M, Full("Model", "Junction"), QStringLiteral("Узлы"),
                   {QStringLiteral("Elevation"), QStringLiteral("Z")});
  }
  // Column 1 is Z in the source layer but Elevation in the junction layer, so the default
  // addresses the height in both.
  qint64 Put(VGLayer *L, double X, double Y, const QString &Z, int Col = 1) {
    const qint64 id = AddPoint(L, X, Y);
    L->Sem()->Put(Col, id, Z, 0);
    return id;
  }
  QString Z(VGLayer *L, qint64 ID, int Col = 1) { return L->Sem()->Get(Col, ID, -1); }
  // Builds the settings as name=value lines. The target is always Dst; the radius defaults to 5
  // and can be passed empty to test a missing number.
  TStringList Params(const QString &SrcLayer, const QString &SrcField, const QString &DstField,
                     const QString &LimRad = QStringLiteral("5")) {
    TStringList p;
    for (const QString &l : {"SrcLayer=" + SrcLayer, "DstLayer=" + Dst->Name, "SrcField=" + SrcField,
                             "DstField=" + DstField, "LimRad=" + LimRad})
      p.Add(l);
    return p;
  }

  TAlphaRender M;
  VGLayer *Src = nullptr, *Dst = nullptr;
  TPromptGuard Ask;
};

} // namespace

TEST(InverseDistance, MeanOfTheSamples) {
  const double nan = std::nan("");
  const struct {
    const char *Name;
    std::vector<TFPoint> Points;
    std::vector<double> Values;
    double Expected;
  } cases[] = {
      {"a hit closer than 1e-10 takes its value", {{3, 0}, {5e-11, 0}, {0, 0}}, {1, 7, 9}, 7},
      {"1 m and 2 m with 10 and 40: weights 1 and 0.25", {{1, 0}, {0, -2}}, {10, 40}, 16},
      {"one sample", {{30, 40}}, {5}, 5},
      {"no samples", {}, {}, nan},
      {"lengths differ", {{1, 0}}, {1, 2}, nan},
  };
  for (const auto &c : cases) {
    const double v = InverseDistanceMean(c.Points, c.Values, TFPoint{0, 0});
    // NaN never equals itself, so the cases without a result need their own check.
    if (std::isnan(c.Expected))
      EXPECT_TRUE(std::isnan(v)) << c.Name;
    else
      EXPECT_DOUBLE_EQ(v, c.Expected) << c.Name;
  }
}

TEST_F(InterpolationTest, SamplesInTheSquareWindowCornersIncluded) {
  Put(Src, 0.9, 0.9, "4"); // 1.27 from the point, inside the square of half-side 1
  Put(Src, 0, 0.5, "");    // empty cells are no samples
  EXPECT_DOUBLE_EQ(InterpolateAtPoint(*Src, {0, 0}, 1, 1), 4);
  // With a half-side of 0.5 the sample at 0.9 drops out and only the empty cell remains, which
  // gives NaN and not zero.
  EXPECT_TRUE(std::isnan(InterpolateAtPoint(*Src, {0, 0}, 1, 0.5)));
  // Text that is not a number is an error once it falls inside the window; it is not skipped as an
  // empty cell is.
  Put(Src, -0.5, 0, "x");
  EXPECT_FALSE(FailureOf([&] { InterpolateAtPoint(*Src, {0, 0}, 1, 1); }).isEmpty());
}

TEST_F(InterpolationTest, BetweenLayersFillsOnlyEmptyCells) {
  Put(Src, 0, 0, "10");
  Put(Src, 0, 3, "40");
  const qint64 near = Put(Dst, 0, 1, ""), full = Put(Dst, 0, 2, "5"), far = Put(Dst, 100, 100, "");
  EXPECT_EQ(InterpolateBetweenLayers(M, Params(Src->Name, "Z", "Elevation")), 2); // far is counted, stays empty
  // The samples are 1 and 2 away, so the weights are 1 and 0.25 and the result is 16, written with
  // eight decimals.
  EXPECT_EQ(Z(Dst, near), QStringLiteral("16.00000000"));
  EXPECT_EQ(Z(Dst, full), QStringLiteral("5"));
  EXPECT_EQ(Z(Dst, far), QString());
  // Taking a field as its own source, or naming a field that does not exist, returns -1. An empty
  // radius raises an error instead.
  EXPECT_EQ(InterpolateBetweenLayers(M, Params(Dst->Name, "Elevation", "Elevation")), -1);
  EXPECT_EQ(InterpolateBetweenLayers(M, Params(Src->Name, "Nothing", "Elevation")), -1);
  EXPECT_FALSE(FailureOf([&] { InterpolateBetweenLayers(M, Params(Src->Name, "Z", "Elevation", "")); }).isEmpty());
  // With the last empty cell filled there is nothing left to count, so the result is 0 and not -1.
  Dst->Sem()->Put(1, far, QStringLiteral("1"), 0);
  EXPECT_EQ(InterpolateBetweenLayers(M, Params(Src->Name, "Z", "Elevation")), 0);
}

TEST_F(InterpolationTest, HeightsFromTheNeighboursOfTheSameLayer) {
  // Seen from (1, 0), where c is added below, both points are exactly 100 away in X and in Y.
  // Equal distances make the result the plain mean, 15.
  const qint64 a = Put(Dst, -99, -100, "10"), b = Put(Dst, 101, -100, "20");
  InterpolateHeights(Dst);
  EXPECT_EQ(Ask.Messages, QStringList{"Слой Узлов не нуждается в интерполяции высот"});
  EXPECT_TRUE(Ask.Questions.isEmpty());

  // c takes the mean of a and b, in its window's corners; d's only
  // neighbour is c, empty when the run started, so d stays empty; e is
  // alone. Cancel keeps the radius 100.
  const qint64 c = Put(Dst, 1, 0, ""), d = Put(Dst, 1, 100, ""), e = Put(Dst, 500, 500, "");
  Ask.Messages.clear();
  Ask.TextCancel = true;
  InterpolateHeights(Dst);
  EXPECT_EQ(Z(Dst, c), QStringLiteral("15.00"));
  EXPECT_EQ(Z(Dst, d), QString());
  EXPECT_EQ(Z(Dst, e), QString());
  EXPECT_EQ(Ask.Messages, QStringList{"Слой Узлов все еще содержит пустые высоты (2)"});
  // c now has its height and serves as a sample for d, exactly 100 away, while a and b are 200
  // away in Y.
  InterpolateHeights(Dst); // a second run reaches further
  EXPECT_EQ(Z(Dst, d), QStringLiteral("15.00"));
  (void)a;
  (void)b;

  Ask.TextCancel = false;
  Ask.TextReply = QString(); // an empty answer ends the fill
  InterpolateHeights(Dst);
  EXPECT_EQ(Z(Dst, e), QString());
  InterpolateHeights(nullptr);
}

TEST_F(InterpolationTest, EachPictureAddsALayerOfItsOwn) {
  Put(Src, 0, 0, "10");
  Src->ColorField = QStringLiteral("Z");
  Src->Gradient.Add(0, TBGR24::Create(0x0000FF));
  Src->Gradient.Add(20, TBGR24::Create(0xFF0000));
  M.CurrentLayer = Src;
  M.SetScale(1); // one pixel a map unit
  M.SetViewPoint({0, 0});
  Ask.TextReply = QStringLiteral("3");
  InterpolatePicture(M, 20, 10);
  InterpolatePicture(M, 20, 10);
  std::vector<VGLayerPic *> pictures;
  // Both pictures carry the same layer name, so they are collected by type and name over all
  // layers; the second run must not replace the first.
  for (int i = 0; i < M.LayerCount(); ++i)
    if (auto *p = dynamic_cast<VGLayerPic *>(M.Record(i).Layer);
        p && p->Name == Full("Result", "BG"))
      pictures.push_back(p);
  ASSERT_EQ(pictures.size(), 2u);
  EXPECT_EQ(pictures[0]->Caption, QStringLiteral("Интерполяция"));
  EXPECT_EQ(pictures[0]->Opacity, 128);
  EXPECT_EQ(pictures[0]->PicSize(), QSize(20, 10));

  // Without a colour field no picture is made, and the count stays at two.
  Src->ColorField.clear();
  InterpolatePicture(M, 20, 10);
  int count = 0;
  for (int i = 0; i < M.LayerCount(); ++i)
    count += M.Record(i).Layer->Name == Full("Result", "BG");
  EXPECT_EQ(count, 2);
}
