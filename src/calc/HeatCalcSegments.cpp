#include "calc/HeatCalcSegments.h"

#include "core/VORNFloatList.h"

#include <algorithm>
#include <numbers>
#include <vector>

namespace HeatSegments {

namespace {
constexpr float Pi = std::numbers::pi_v<float>;
constexpr float WaterCapacity = 1000000.0f; // calories per m3 and kelvin
constexpr float WallScale = 0.001f;         // wall capacity: thousandths of a m3 per m2
constexpr float MergeDiameters = 10.0f;     // an item shorter than this many diameters is absorbed

float Len(const TFloatList &List, int I) { return static_cast<float>(List.GetKey(I)); }
float Temp(const TFloatList &List, int I) { return static_cast<float>(List.GetFlt(I)); }

// Item I's heat loss over a step (L, T: its length and temperature); cools it.
inline float ItemHeatLoss(TFloatList &List, int I, float L, float T, float D, float K, float W, float Tamb) {
  const float A = L * Pi * D;
  const float V = L * Pi * D * D / 4;
  const float Q = A * (T - Tamb) * K;
  const float Cap = V + W * A * WallScale;
  // An item of no length holds no water and loses nothing.
  if (Cap > 0)
    List.SetFlt(I, T - Q / WaterCapacity / Cap);
  return Q;
}
} // namespace

float MeanSegmentTemperature(const TFloatList *List) {
  if (!List)
    return 0;
  float SumL = 0, SumLT = 0, SumT = 0;
  for (int I = 0; I < List->Count(); ++I) {
    SumL += Len(*List, I);
    SumLT += Len(*List, I) * Temp(*List, I);
    SumT += Temp(*List, I);
  }
  return SumL == 0 ? SumT : SumLT / SumL;
}

float SegmentHeatLoss(TFloatList &List, float D, float K, float W, float Tamb) {
  if (D == 0)
    return 0;
  float Sum = 0;
  for (int I = 0; I < List.Count(); ++I)
    Sum += ItemHeatLoss(List, I, Len(List, I), Temp(List, I), D, K, W, Tamb);
  return Sum;
}

float MeanTemperatureAndHeatLoss(TFloatList &List, bool Cool, float D, float K, float W, float Tamb, float &Loss) {
  Cool = Cool && D != 0;
  float SumL = 0, SumLT = 0, SumT = 0, SumQ = 0;
  for (int I = 0; I < List.Count(); ++I) {
    const float L = Len(List, I), T = Temp(List, I);
    SumL += L;
    SumLT += L * T;
    SumT += T;
    if (Cool)
      SumQ += ItemHeatLoss(List, I, L, T, D, K, W, Tamb);
  }
  Loss = SumQ;
  return SumL == 0 ? SumT : SumLT / SumL;
}

float SpanTemperature(const TFloatList &List, float A, float B) {
  float S = 0, SumL = 0, Mean = 0;
  for (int I = 1; I < List.Count() && A < B; ++I) {
    const float E = S + Len(List, I);
    const float From = std::max(A, S), To = std::min(B, E);
    if (To > From) {
      const float L = To - From;
      Mean = (Mean * SumL + Temp(List, I) * L) / (SumL + L);
      SumL += L;
      A = To;
    }
    S = E;
  }
  return Mean;
}

void CoolSegments(TFloatList &List, float PipeLen, float D, float W) {
  // A pipe's list holds a few items: their new temperatures fit on the
  // stack, and a longer list takes the heap once per call.
  constexpr size_t OnStack = 16;
  float Small[OnStack];
  std::vector<float> Large;
  float *NewT = Small;
  if (static_cast<size_t>(List.Count()) > OnStack) {
    Large.resize(static_cast<size_t>(List.Count()));
    NewT = Large.data();
  }
  float S = 0;
  for (int I = 0; I < List.Count(); ++I) {
    const float E = S + Len(List, I);
    const float T = Temp(List, I);
    NewT[static_cast<size_t>(I)] = T;
    if (PipeLen > S) {
      const float Tw = SpanTemperature(List, S, E);
      const float Inside = std::min(E, PipeLen) - S;
      const float Cw = D * Pi * Inside * W * WallScale;
      const float Vw = Pi * D * D / 4 * (E - S);
      if (Cw + Vw > 0)
        NewT[static_cast<size_t>(I)] = (Tw * Cw + T * Vw) / (Cw + Vw);
    }
    S = E;
  }
  for (int I = 0; I < List.Count(); ++I)
    List.SetFlt(I, NewT[static_cast<size_t>(I)]);
  if (List.Count() >= 3 && D * MergeDiameters > Len(List, 1)) {
    const float L1 = Len(List, 1), L2 = Len(List, 2);
    const float L = L1 + L2;
    const float T = L > 0 ? (L1 * Temp(List, 1) + L2 * Temp(List, 2)) / L : Temp(List, 2);
    List.Del(1, false);
    List.Replace(1, L, T);
  }
}

float PipeOutletTemperature(TFloatList &List) {
  if (List.Count() == 0)
    return 0;
  float Rem = Len(List, 0);
  float Out = 0, OutT = 0;
  for (int I = List.Count() - 1; I >= 0 && Rem > 0; --I) {
    const float L = Len(List, I), T = Temp(List, I);
    const float Piece = L > Rem ? Rem : L;
    if (L > Rem)
      List.SetKey(I, L - Rem);
    else
      List.Del(I, false);
    OutT = Out + Piece > 0 ? (OutT * Out + T * Piece) / (Out + Piece) : T;
    Out += Piece;
    Rem -= Piece;
  }
  return OutT;
}

} // namespace HeatSegments
