// Plug-flow segments of a heat-run pipe: transport, wall exchange, merging
// and heat loss.

#include "calc/HeatCalcSegments.h"

#include "core/FloatList.h"

#include <gtest/gtest.h>

#include <numbers>
#include <utility>
#include <vector>

using namespace HeatSegments;

namespace {

// The segment math runs in 32-bit floats: sums of a few hundred metres keep
// about six significant digits.
constexpr float Tol = 1e-3f;
constexpr float Pi = std::numbers::pi_v<float>;

TFloatList Segments(const std::vector<std::pair<float, float>> &Items) {
  TFloatList L;
  for (const auto &[Len, T] : Items)
    L.Insert(L.Count(), Len, T);
  return L;
}

void ExpectItems(const TFloatList &L, const std::vector<std::pair<float, float>> &Items) {
  ASSERT_EQ(L.Count(), static_cast<int>(Items.size()));
  for (int I = 0; I < L.Count(); ++I) {
    EXPECT_NEAR(L.GetKey(I), Items[static_cast<size_t>(I)].first, Tol) << "item " << I;
    EXPECT_NEAR(L.GetFlt(I), Items[static_cast<size_t>(I)].second, Tol) << "item " << I;
  }
}

} // namespace

TEST(HeatSegments, MeanIsLengthWeightedWithFallbacks) {
  TFloatList L = Segments({{30, 60}, {10, 80}});
  EXPECT_NEAR(MeanSegmentTemperature(&L), 65, Tol);
  TFloatList Zero = Segments({{0, 60}, {0, 80}});
  EXPECT_NEAR(MeanSegmentTemperature(&Zero), 140, Tol); // no length: the plain sum
  TFloatList Empty;
  EXPECT_EQ(MeanSegmentTemperature(&Empty), 0);
  EXPECT_EQ(MeanSegmentTemperature<TFloatList>(nullptr), 0);
}

TEST(HeatSegments, ShortInsertPushesOutOldWater) {
  TFloatList L = Segments({{100, 60}});
  L.Insert(0, 10, 80);
  EXPECT_NEAR(PipeOutletTemperature(L), 60, Tol);
  ExpectItems(L, {{10, 80}, {90, 60}});
}

TEST(HeatSegments, InsertLongerThanPipeFlushesIt) {
  const float D = 0.2f, W = 1.1f, Len = 100;
  TFloatList L = Segments({{100, 60}});
  L.Insert(0, 150, 80);
  CoolSegments(L, Len, D, W);
  // The new water meets a wall that held 60 degrees over the 100 m inside.
  const float Cw = D * Pi * 100 * W * 0.001f;
  const float Vw = Pi * D * D / 4 * 150;
  const float T0 = (60 * Cw + 80 * Vw) / (Cw + Vw);
  ExpectItems(L, {{150, T0}, {100, 60}}); // the old item lies beyond the pipe: unchanged
  EXPECT_NEAR(PipeOutletTemperature(L), (100 * 60 + 50 * T0) / 150, Tol);
  ExpectItems(L, {{100, T0}});
}

TEST(HeatSegments, ShortItemBehindInletMerges) {
  // W 0: no wall, so only the merge changes the list.
  struct TCase {
    std::vector<std::pair<float, float>> In, Out;
  };
  const TCase Cases[] = {
      {{{5, 90}, {1.5f, 80}, {3, 50}, {90.5f, 40}}, {{5, 90}, {4.5f, 60}, {90.5f, 40}}},
      {{{5, 90}, {2.5f, 80}, {3, 50}, {89.5f, 40}}, {{5, 90}, {2.5f, 80}, {3, 50}, {89.5f, 40}}},
      {{{5, 90}, {1.5f, 80}}, {{5, 90}, {1.5f, 80}}},
  };
  for (const TCase &C : Cases) {
    TFloatList L = Segments(C.In);
    CoolSegments(L, 100, 0.2f, 0);
    ExpectItems(L, C.Out);
  }
}

TEST(HeatSegments, WallTakesOldWaterTemperature) {
  // 10 m of 80 degrees enter a pipe whose first 10 m held 40 and 60 degrees.
  const float D = 0.1f, W = 2;
  TFloatList L = Segments({{10, 80}, {5, 40}, {5, 60}, {90, 50}});
  EXPECT_NEAR(SpanTemperature(L, 0, 10), 50, Tol);
  EXPECT_NEAR(SpanTemperature(L, 8, 12), 55, Tol); // 2 m at 60 and 2 m at 50
  EXPECT_EQ(SpanTemperature(L, 200, 300), 0);
  CoolSegments(L, 100, D, W);
  const float Cw = D * Pi * 10 * W * 0.001f, Vw = Pi * D * D / 4 * 10;
  EXPECT_NEAR(L.GetFlt(0), (50 * Cw + 80 * Vw) / (Cw + Vw), Tol);
}

TEST(HeatSegments, HeatLoss) {
  const float D = 0.2f, K = 2.2f * 0.2388458966275f * 3600, W = 1.1f;
  TFloatList Even = Segments({{100, 20}});
  EXPECT_EQ(SegmentHeatLoss(Even, D, K, W, 20), 0);
  EXPECT_EQ(Even.GetFlt(0), 20);
  TFloatList NoDiam = Segments({{100, 70}});
  EXPECT_EQ(SegmentHeatLoss(NoDiam, 0, K, W, 0), 0);
  EXPECT_EQ(NoDiam.GetFlt(0), 70);
  TFloatList Hot = Segments({{100, 70}});
  const float A = 100 * Pi * D, V = 100 * Pi * D * D / 4, Q = A * 70 * K;
  EXPECT_NEAR(SegmentHeatLoss(Hot, D, K, W, 0) / Q, 1, 1e-5);
  EXPECT_NEAR(Hot.GetFlt(0), 70 - Q / 1e6f / (V + W * A * 0.001f), Tol);
  EXPECT_LT(Hot.GetFlt(0), 70);
}

// A bare narrow pipe, or a long step, loses in one step more than the water
// and wall hold above the air: the water ends at the air's temperature,
// never colder, and a pipe without flow stays there step after step.
TEST(HeatSegments, HeatLossStopsAtAmbient) {
  const float W = 1.1f, Tamb = -10;
  struct TCase {
    float D, U;
    int Step;
  };
  for (const TCase &c : {TCase{0.025f, 20, 3600}, TCase{0.1f, 2.2f, 86400}}) {
    const float K = c.U * 0.2388458966275f * float(c.Step);
    const float A = 100 * Pi * c.D, V = 100 * Pi * c.D * c.D / 4;
    TFloatList L = Segments({{100, 70}});
    // All the water and wall hold above the air, in calories.
    EXPECT_NEAR(SegmentHeatLoss(L, c.D, K, W, Tamb) / (80 * 1e6f * (V + W * A * 0.001f)), 1, 1e-5) << c.D;
    EXPECT_NEAR(L.GetFlt(0), Tamb, Tol) << c.D;
    for (int I = 0; I < 50; ++I)
      SegmentHeatLoss(L, c.D, K, W, Tamb);
    EXPECT_NEAR(L.GetFlt(0), Tamb, Tol) << c.D;
  }
}

// A run keeps its segments in one store: a side that outgrows its room
// moves to the end of the store, and its neighbour stays as it was. The
// store's sides give, to the bit, what a list of their own gives, also when
// a side's step runs as one fused pass.
TEST(HeatSegments, StoreSidesMatchOwnLists) {
  const float D = 0.2f, W = 1.1f, Len = 100, K = 2.2f * 0.2388458966275f * 3600;
  THeatSegmentStore Store;
  THeatSegmentSlot Side = Store.Add(Len, 60), Neighbour = Store.Add(Len, 40), Fused = Store.Add(Len, 60);
  TFloatList Own = Segments({{Len, 60}});
  // Short deliveries at rising temperatures pile up items well past the
  // room a new side has; a long one then flushes most of them out.
  const std::vector<std::pair<float, float>> Deliveries = {{3, 70}, {4, 72}, {5, 75}, {3, 78},  {6, 80},
                                                           {4, 82}, {3, 85}, {5, 88}, {90, 90}, {2, 91},
                                                           {0, 93}, {130, 95}, {1, 96}};
  for (const auto &[Vol, T] : Deliveries) {
    // A view goes stale once another side's insert moves the store.
    const float FusedOut = [&, Vol = Vol, T = T] {
      THeatSegmentList OnePass(Store, Fused);
      return CarryThroughPipe(OnePass, Vol, T, Len, D, W);
    }();
    THeatSegmentList Mine(Store, Side);
    Mine.Insert(0, Vol, T);
    Own.Insert(0, Vol, T);
    CoolSegments(Mine, Len, D, W);
    CoolSegments(Own, Len, D, W);
    const float Out = PipeOutletTemperature(Own);
    EXPECT_EQ(PipeOutletTemperature(Mine), Out);
    EXPECT_EQ(FusedOut, Out) << Vol;
    float LossMine = 0, LossOwn = 0;
    EXPECT_EQ(MeanTemperatureAndHeatLoss(Mine, true, D, K, W, 0, LossMine),
              MeanTemperatureAndHeatLoss(Own, true, D, K, W, 0, LossOwn));
    EXPECT_EQ(LossMine, LossOwn);
    float LossFused = 0;
    THeatSegmentList OnePass(Store, Fused);
    MeanTemperatureAndHeatLoss(OnePass, true, D, K, W, 0, LossFused);
    EXPECT_EQ(LossFused, LossOwn);
    ASSERT_EQ(Mine.Count(), Own.Count());
    ASSERT_EQ(OnePass.Count(), Own.Count()) << Vol;
    for (int I = 0; I < Own.Count(); ++I) {
      EXPECT_EQ(Mine.GetKey(I), Own.GetKey(I)) << Vol << " item " << I;
      EXPECT_EQ(Mine.GetFlt(I), Own.GetFlt(I)) << Vol << " item " << I;
      EXPECT_EQ(OnePass.GetKey(I), Own.GetKey(I)) << Vol << " item " << I;
      EXPECT_EQ(OnePass.GetFlt(I), Own.GetFlt(I)) << Vol << " item " << I;
    }
  }
  EXPECT_GT(Side.Room, 4); // it did outgrow its first room
  ASSERT_EQ(Neighbour.Count, 1);
  EXPECT_EQ(Store.At(Neighbour)->Len, Len);
  EXPECT_EQ(Store.At(Neighbour)->Temp, 40);
}

// Water and wall hold their heat through a step: what a side held, plus what
// entered at the inlet, less what left at the outlet, is what it holds
// afterwards. The item reaching past the outlet is partly water on its way
// out, without a wall: merged with a short item inside, it would carry that
// item's wall heat out with it. Both ways of stepping a side are checked.
TEST(HeatSegments, StepKeepsTheHeatOfWaterAndWall) {
  struct TCase {
    const char *Name;
    float Len, D, W;
    std::vector<std::pair<float, float>> Start, Deliveries; // (length, temperature)
  };
  const TCase Cases[] = {
      {"short item behind the inlet, the next one reaching past the outlet", 2, 0.05f, 3, {{0.3f, 80}, {1.7f, 20}},
       {{0.6f, 60}}},
      {"short item behind the inlet, the next one inside", 10, 0.05f, 3, {{0.3f, 80}, {1.7f, 20}, {8, 40}},
       {{0.6f, 60}}},
      {"a run of deliveries into a short pipe", 7.2f, 0.28f, 2.3f, {{7.2f, 30}},
       {{1, 70}, {0.5f, 90}, {2, 40}, {0.2f, 85}, {3, 55}, {0.4f, 95}, {9, 65}, {0.1f, 20}, {1.5f, 75}}},
  };
  for (const TCase &C : Cases) {
    SCOPED_TRACE(C.Name);
    const double A = Pi * C.D * C.D / 4, Wall = Pi * C.D * C.W * 0.001;
    auto held = [&](auto &L) {
      double H = 0;
      for (int I = 0; I < L.Count(); ++I)
        H += L.GetKey(I) * L.GetFlt(I) * (A + Wall);
      return H;
    };
    THeatSegmentStore Store;
    THeatSegmentSlot Fused = Store.Add(C.Start[0].first, C.Start[0].second);
    TFloatList Own = Segments(C.Start);
    for (size_t I = 1; I < C.Start.size(); ++I)
      THeatSegmentList(Store, Fused).Insert(int(I), C.Start[I].first, C.Start[I].second);
    for (const auto &[In, T] : C.Deliveries) {
      THeatSegmentList OnePass(Store, Fused);
      const double Before = held(OnePass), Entered = In * A * T;
      const double Left = In * A * CarryThroughPipe(OnePass, In, T, C.Len, C.D, C.W);
      EXPECT_NEAR(held(OnePass), Before + Entered - Left, 1e-5 * (Before + Entered)) << In << " m at " << T;
      const double OwnBefore = held(Own);
      Own.Insert(0, In, T);
      CoolSegments(Own, C.Len, C.D, C.W);
      const double OwnLeft = In * A * PipeOutletTemperature(Own);
      EXPECT_NEAR(held(Own), OwnBefore + Entered - OwnLeft, 1e-5 * (OwnBefore + Entered)) << In << " m at " << T;
    }
  }
}
