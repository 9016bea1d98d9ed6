#include "calc/HeatCalcSegments.h"

#include "core/FloatList.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

namespace {
constexpr int SegmentRoom = 4; // items a new side has room for
} // namespace

THeatSegmentSlot THeatSegmentStore::Add(double Len, double Temp) {
  const THeatSegmentSlot slot{int(FItems.size()), 1, SegmentRoom};
  FItems.resize(FItems.size() + size_t(SegmentRoom));
  FItems[size_t(slot.First)] = {Len, Temp};
  return slot;
}

void THeatSegmentStore::Grow(THeatSegmentSlot &Slot) {
  const int first = int(FItems.size()), room = std::max(Slot.Room * 2, SegmentRoom);
  FItems.resize(FItems.size() + size_t(room));
  std::copy_n(FItems.data() + Slot.First, Slot.Count, FItems.data() + first);
  Slot.First = first;
  Slot.Room = room;
}

void THeatSegmentList::Grow() {
  FStore->Grow(*FSlot);
  FItems = FStore->At(*FSlot);
}

void THeatSegmentList::Del(int Pos, bool) {
  std::memmove(FItems + Pos, FItems + Pos + 1, sizeof(THeatSegment) * size_t(FSlot->Count - Pos - 1));
  --FSlot->Count;
}

namespace HeatSegments {

namespace {
constexpr float Pi = std::numbers::pi_v<float>;
constexpr float WaterCapacity = 1000000.0f; // calories per m3 and kelvin
constexpr float WallScale = 0.001f;         // wall capacity: thousandths of a m3 per m2
constexpr float MergeDiameters = 10.0f;     // an item shorter than this many diameters is absorbed

template <typename List> float Len(const List &L, int I) { return static_cast<float>(L.GetKey(I)); }

// Whether item 2 (after the inlet item 0 and item 1) ends inside the pipe.
// One reaching past the outlet is partly water on its way out, which has
// no wall: merged with item 1 by length, it would carry item 1's wall heat
// out of the pipe, or leave its own water's heat in the wall.
inline bool WhollyInside(float L0, float L1, float L2, float PipeLen) { return L0 + L1 + L2 <= PipeLen; }
template <typename List> float Temp(const List &L, int I) { return static_cast<float>(L.GetFlt(I)); }

// Item I's heat loss over a step (L, T: its length and temperature); cools it.
template <typename TList>
inline float ItemHeatLoss(TList &List, int I, float L, float T, float D, float K, float W, float Tamb) {
  const float A = L * Pi * D;
  const float V = L * Pi * D * D / 4;
  float Q = A * (T - Tamb) * K;
  const float Cap = V + W * A * WallScale;
  // An item of no length holds no water and loses nothing.
  if (Cap > 0) {
    // A narrow bare pipe or a long step would lose more than the water and
    // the wall hold above the air: they end at the air's temperature, never
    // past it, or a pipe without flow would swing further every step.
    const float Held = (T - Tamb) * WaterCapacity * Cap;
    if (std::fabs(Q) > std::fabs(Held)) {
      Q = Held;
      List.SetFlt(I, Tamb);
    } else {
      List.SetFlt(I, T - Q / WaterCapacity / Cap);
    }
  }
  return Q;
}
} // namespace

template <typename TList> float MeanSegmentTemperature(const TList *List) {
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

template <typename TList> float SegmentHeatLoss(TList &List, float D, float K, float W, float Tamb) {
  if (D == 0)
    return 0;
  float Sum = 0;
  for (int I = 0; I < List.Count(); ++I)
    Sum += ItemHeatLoss(List, I, Len(List, I), Temp(List, I), D, K, W, Tamb);
  return Sum;
}

template <typename TList>
float MeanTemperatureAndHeatLoss(TList &List, bool Cool, float D, float K, float W, float Tamb, float &Loss) {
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

template <typename TList> float SpanTemperature(const TList &List, float A, float B) {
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

template <typename TList> void CoolSegments(TList &List, float PipeLen, float D, float W) {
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
  if (List.Count() >= 3 && D * MergeDiameters > Len(List, 1) &&
      WhollyInside(Len(List, 0), Len(List, 1), Len(List, 2), PipeLen)) {
    const float L1 = Len(List, 1), L2 = Len(List, 2);
    const float L = L1 + L2;
    const float T = L > 0 ? (L1 * Temp(List, 1) + L2 * Temp(List, 2)) / L : Temp(List, 2);
    List.Del(1, false);
    List.Replace(1, L, T);
  }
}

template <typename TList> float PipeOutletTemperature(TList &List) {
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

#define HEAT_SEGMENT_OPERATIONS(TList)                                                                        \
  template float MeanSegmentTemperature(const TList *);                                                        \
  template float SegmentHeatLoss(TList &, float, float, float, float);                                         \
  template float MeanTemperatureAndHeatLoss(TList &, bool, float, float, float, float, float &);               \
  template float SpanTemperature(const TList &, float, float);                                                 \
  template void CoolSegments(TList &, float, float, float);                                                     \
  template float PipeOutletTemperature(TList &);
HEAT_SEGMENT_OPERATIONS(TFloatList)
HEAT_SEGMENT_OPERATIONS(THeatSegmentList)
#undef HEAT_SEGMENT_OPERATIONS

} // namespace HeatSegments

namespace HeatSegments {

float CarryThroughPipe(THeatSegmentList &List, double InLen, double InTemp, float PipeLen, float D, float W) {
  List.Insert(0, InLen, InTemp);
  THeatSegment *const It = List.Items();
  int &Count = List.CountRef();
  // The wall exchange, in place: the water that filled an item's span lies
  // in that item or behind it, never in an item already exchanged, so the
  // span walk of an item starts at its own index.
  float S = 0;     // start of item I
  float Old = 0;   // start of item I as the water lay before the insert
  for (int I = 0; I < Count; ++I) {
    const float E = S + static_cast<float>(It[I].Len);
    const float T = static_cast<float>(It[I].Temp);
    float NewT = T;
    if (PipeLen > S) {
      // SpanTemperature(List, S, E), from item I on.
      float A = S, Pos = Old, SumL = 0, Tw = 0;
      for (int J = I == 0 ? 1 : I; J < Count && A < E; ++J) {
        const float JE = Pos + static_cast<float>(It[J].Len);
        const float From = std::max(A, Pos), To = std::min(E, JE);
        if (To > From) {
          const float L = To - From;
          Tw = (Tw * SumL + static_cast<float>(It[J].Temp) * L) / (SumL + L);
          SumL += L;
          A = To;
        }
        Pos = JE;
      }
      const float Inside = std::min(E, PipeLen) - S;
      const float Cw = D * Pi * Inside * W * WallScale;
      const float Vw = Pi * D * D / 4 * (E - S);
      NewT = Cw + Vw > 0 ? (Tw * Cw + T * Vw) / (Cw + Vw) : T;
    }
    // Every item keeps its temperature at float precision.
    It[I].Temp = NewT;
    if (I > 0)
      Old += static_cast<float>(It[I].Len);
    S = E;
  }
  if (Count >= 3 && D * MergeDiameters > static_cast<float>(It[1].Len) &&
      WhollyInside(static_cast<float>(It[0].Len), static_cast<float>(It[1].Len), static_cast<float>(It[2].Len),
                   PipeLen)) {
    const float L1 = static_cast<float>(It[1].Len), L2 = static_cast<float>(It[2].Len);
    const float L = L1 + L2;
    const float T = L > 0 ? (L1 * static_cast<float>(It[1].Temp) + L2 * static_cast<float>(It[2].Temp)) / L
                          : static_cast<float>(It[2].Temp);
    List.Del(1, false);
    List.Replace(1, L, T);
  }
  // The outlet: items leave from the end, so a whole item leaving is the last.
  float Rem = static_cast<float>(It[0].Len);
  float Out = 0, OutT = 0;
  for (int I = Count - 1; I >= 0 && Rem > 0; --I) {
    const float L = static_cast<float>(It[I].Len), T = static_cast<float>(It[I].Temp);
    const float Piece = L > Rem ? Rem : L;
    if (L > Rem)
      It[I].Len = L - Rem;
    else
      --Count;
    OutT = Out + Piece > 0 ? (OutT * Out + T * Piece) / (Out + Piece) : T;
    Out += Piece;
    Rem -= Piece;
  }
  return OutT;
}

} // namespace HeatSegments
