#pragma once
// TSegChain: the water in one link or tank of the quality model as a chain
// of segments, each with its own volume and quality.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

struct TSeg {
  double V;  // volume (ft3)
  double C;  // quality
};

// The segments of one link or tank, downstream end (the water that leaves
// first) at First, upstream end (the water that came in last) at Last:
// [FHead, FTail) of the buffer, whose rest is room to grow. The quality of
// a segment is its C times the chain's scale plus the chain's offset: first
// order decay in a pipe scales the whole chain in one step, and water age
// grows the whole chain's offset, instead of touching every segment.
class TSegChain {
public:
  TSegChain() = default;
  TSegChain(const TSegChain &o) { *this = o; }
  TSegChain(TSegChain &&o) noexcept = default;
  TSegChain &operator=(TSegChain &&o) noexcept = default;
  TSegChain &operator=(const TSegChain &o) {
    if (this == &o) return *this;
    FBuf = o.FBuf;
    TSeg *base = FBuf.data();
    FHead = base + (o.FHead - o.FBuf.data());
    FTail = base + (o.FTail - o.FBuf.data());
    FCap = base + FBuf.size();
    FScale = o.FScale;
    FInvScale = o.FInvScale;
    FOffset = o.FOffset;
    return *this;
  }

  bool Empty() const { return FHead == FTail; }
  std::size_t Size() const { return std::size_t(FTail - FHead); }
  TSeg &First() { return *FHead; }
  TSeg &Last() { return FTail[-1]; }
  const TSeg &First() const { return *FHead; }
  const TSeg &Last() const { return FTail[-1]; }
  const TSeg *begin() const { return FHead; }
  const TSeg *end() const { return FTail; }
  TSeg *begin() { return FHead; }
  TSeg *end() { return FTail; }
  double Scale() const { return FScale; }
  double Offset() const { return FOffset; }
  double QualFirst() const { return First().C * FScale + FOffset; }
  double QualLast() const { return Last().C * FScale + FOffset; }
  // Multiplies every quality by f > 0 (invf its inverse).
  void Rescale(double f, double invf) {
    FScale *= f;
    FInvScale *= invf;
    FOffset *= f;
    if (!(FScale > 1.0e-100 && FScale < 1.0e100)) Normalize();
  }
  // Adds d to every quality.
  void Shift(double d) { FOffset += d; }
  // Scale 1 and no offset: the segments' C are their qualities.
  void Normalize() {
    if (FScale == 1.0 && FOffset == 0.0) return;
    for (TSeg &s : *this) s.C = s.C * FScale + FOffset;
    FScale = FInvScale = 1.0;
    FOffset = 0.0;
  }
  void PushLast(double v, double c) {
    MakeRoom();
    *FTail++ = {v, (c - FOffset) * FInvScale};
  }
  // Water of quality c and volume v > 0 at the upstream end: it joins the
  // last segment when their qualities differ by less than ctol. Scaled
  // false: the chain is never scaled nor shifted (no reactions), its C are
  // the qualities themselves.
  template <bool Scaled = true>
  void Append(double v, double c, double ctol) {
    if constexpr (Scaled) {
      c = (c - FOffset) * FInvScale;
      ctol *= FInvScale;
    }
    if (FTail != FHead) {
      TSeg &last = FTail[-1];
      if (last.C == c) {
        last.V += v;
        return;
      }
      if (std::fabs(last.C - c) < ctol) {
        last.C = (last.C * last.V + c * v) / (last.V + v);
        last.V += v;
        return;
      }
    }
    MakeRoom();
    *FTail++ = {v, c};
  }
  // Whether the first segment holds more than volume v.
  bool Holds(double v) const { return FHead != FTail && FHead->V > v; }
  // Takes volume v from within the first segment, which holds more; gives
  // its quality.
  template <bool Scaled = true>
  double TakeWithin(double v) {
    double c = FHead->C;
    if constexpr (Scaled) c = c * FScale + FOffset;
    FHead->V -= v;
    return c;
  }
  // Takes volume v > 0 from the downstream end (less when the chain runs
  // dry) into volin and massin; pieces counts the segments drawn from and
  // clast is the quality of the last of them.
  template <bool Scaled = true>
  void Draw(double v, double &volin, double &massin, double &clast, int &pieces) {
    TSeg *seg = FHead;
    TSeg *const tail = FTail;
    while (seg != tail) {
      double c = seg->C;
      if constexpr (Scaled) c = c * FScale + FOffset;
      pieces++;
      clast = c;
      const double sv = seg->V;
      if (sv > v) {
        volin += v;
        massin += v * c;
        seg->V = sv - v;
        FHead = seg;
        return;
      }
      volin += sv;
      massin += sv * c;
      v -= sv;
      if (++seg == tail) {
        Clear();
        return;
      }
      if (v <= 0.0) break;
    }
    FHead = seg;
  }
  void PopFirst() {
    if (++FHead == FTail) Clear();
  }
  void Clear() {
    FHead = FTail = FBuf.data();
    FScale = FInvScale = 1.0;
    FOffset = 0.0;
  }
  // The flow through the link turned: what left first now leaves last.
  void Reverse() { std::reverse(FHead, FTail); }

private:
  // One free slot past the last segment.
  void MakeRoom() {
    if (FTail != FCap) return;
    TSeg *base = FBuf.data();
    const std::size_t head = std::size_t(FHead - base), tail = std::size_t(FTail - base);
    if (head > 0 && 2 * head >= tail) {
      std::copy(FHead, FTail, base);
      FHead = base;
      FTail = base + (tail - head);
      return;
    }
    FBuf.resize(std::max<std::size_t>(4, 2 * FBuf.size()), TSeg{0.0, 0.0});
    base = FBuf.data();
    FHead = base + head;
    FTail = base + tail;
    FCap = base + FBuf.size();
  }
  std::vector<TSeg> FBuf;
  TSeg *FHead = nullptr, *FTail = nullptr, *FCap = nullptr;
  double FScale = 1.0, FInvScale = 1.0, FOffset = 0.0;
};
