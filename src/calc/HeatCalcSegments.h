#pragma once
// Plug-flow water segments of one pipe side of a heat run.
//
// A segment list holds (key = segment length in metres, value = temperature
// in degrees Celsius); item 0 lies at the pipe inlet, the last item at the
// outlet. Water carries 1 000 000 calories per cubic metre and kelvin; the
// wall stores W x 0.001 cubic metres of water equivalent per square metre of
// inner surface. Diameters are metres here. Intermediate values are 32-bit
// floats, as the results file keeps them.

#include <vector>

class TFloatList;

// One plug of water: its length (m) and temperature (C).
struct THeatSegment {
  double Len = 0, Temp = 0;
};

// Where one pipe side's segments lie in its run's store: Room items from
// First, of which Count are used. No room: the side carries no segments.
struct THeatSegmentSlot {
  int First = 0, Count = 0, Room = 0;
  explicit operator bool() const { return Room > 0; }
  void reset() { *this = {}; }
};

// The segments of all pipe sides of a run in one array, the sides of one
// link after another in table order: a report step walks them in that
// order, and a thermal step finds a side's items without chasing pointers.
class THeatSegmentStore {
public:
  void Clear() { FItems.clear(); }
  // A new side holding one item, with room for a few more: a step inserts
  // the arriving water before the outlet takes its share away.
  THeatSegmentSlot Add(double Len, double Temp);
  THeatSegment *At(const THeatSegmentSlot &Slot) { return FItems.data() + Slot.First; }
  const THeatSegment *At(const THeatSegmentSlot &Slot) const { return FItems.data() + Slot.First; }
  // Moves a full side to the end of the array with twice its room; the
  // room it leaves stays unused.
  void Grow(THeatSegmentSlot &Slot);

private:
  std::vector<THeatSegment> FItems;
};

// One side's segments as the operations below read and change them. An
// insert may move the whole store: a view of another side made before it
// is stale afterwards.
class THeatSegmentList {
public:
  THeatSegmentList(THeatSegmentStore &Store, THeatSegmentSlot &Slot)
      : FStore(&Store), FSlot(&Slot), FItems(Store.At(Slot)) {}
  int Count() const { return FSlot->Count; }
  double GetKey(int I) const { return FItems[I].Len; }
  double GetFlt(int I) const { return FItems[I].Temp; }
  void SetKey(int I, double V) { FItems[I].Len = V; }
  void SetFlt(int I, double V) { FItems[I].Temp = V; }
  void Replace(int I, double Len, double Temp) { FItems[I] = {Len, Temp}; }
  // A side holds a few items: they move up one by one, without a call.
  void Insert(int Pos, double Len, double Temp) {
    if (FSlot->Count == FSlot->Room)
      Grow();
    for (int I = FSlot->Count; I > Pos; --I)
      FItems[I] = FItems[I - 1];
    FItems[Pos] = {Len, Temp};
    ++FSlot->Count;
  }
  void Del(int Pos, bool CanChange);
  // The items themselves, for a pass that walks them directly.
  THeatSegment *Items() { return FItems; }
  int &CountRef() { return FSlot->Count; }

private:
  void Grow();

  THeatSegmentStore *FStore;
  THeatSegmentSlot *FSlot;
  THeatSegment *FItems;
};

namespace HeatSegments {

// Each operation takes a TFloatList or a THeatSegmentList.

// Length-weighted mean temperature; the plain sum when the lengths add up to
// 0 (0 for an empty list); 0 for a missing list.
template <typename List> float MeanSegmentTemperature(const List *L);

// Heat lost through the wall during one step, in calories; cools every item.
// K: heat-loss coefficient (W/(m2*K)) x 0.2388458966275 x step seconds.
// D: inner diameter (m); W: wall capacity; Tamb: outdoor temperature (C).
template <typename List> float SegmentHeatLoss(List &L, float D, float K, float W, float Tamb);

// Both of the above in one pass over the items, as a report step needs
// them: answers the mean of the items as they were and puts into Loss the
// heat lost (cooling them) when Cool, else 0 with the items left alone.
template <typename List>
float MeanTemperatureAndHeatLoss(List &L, bool Cool, float D, float K, float W, float Tamb, float &Loss);

// Mean temperature of the water that filled [A, B] before item 0 was
// inserted (positions from the start of item 1); 0 when nothing overlaps.
template <typename List> float SpanTemperature(const List &L, float A, float B);

// Exchange of the newly arrived water with the wall it now touches, then one
// merge of a short item behind the inlet item with the next one, when that
// one ends inside the pipe. Len: pipe length (m).
template <typename List> void CoolSegments(List &L, float Len, float D, float W);

// Pushes out at the outlet as much length as item 0 holds; answers the
// length-weighted mean temperature of what left.
template <typename List> float PipeOutletTemperature(List &L);

// One step of a pipe side in one pass: the arriving water (InLen metres at
// InTemp) enters at the inlet, exchanges with the wall it now touches, and
// as much length as it holds leaves at the outlet. The same results as
// Insert(0, ...), CoolSegments and PipeOutletTemperature one after another.
float CarryThroughPipe(THeatSegmentList &L, double InLen, double InTemp, float PipeLen, float D, float W);

} // namespace HeatSegments
