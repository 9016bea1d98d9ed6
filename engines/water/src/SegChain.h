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
// FBuf[FHead..FTail), the buffer's rest is room to grow. The quality of a
// segment is its C times the chain's scale plus the chain's offset: first
// order decay in a pipe scales the whole chain in one step, and water age
// grows the whole chain's offset, instead of touching every segment.
class TSegChain {
public:
  bool Empty() const { return FHead == FTail; }
  std::size_t Size() const { return FTail - FHead; }
  TSeg &First() { return FBuf[FHead]; }
  TSeg &Last() { return FBuf[FTail - 1]; }
  const TSeg &First() const { return FBuf[FHead]; }
  const TSeg &Last() const { return FBuf[FTail - 1]; }
  const TSeg *begin() const { return FBuf.data() + FHead; }
  const TSeg *end() const { return FBuf.data() + FTail; }
  TSeg *begin() { return FBuf.data() + FHead; }
  TSeg *end() { return FBuf.data() + FTail; }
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
    FBuf[FTail++] = {v, (c - FOffset) * FInvScale};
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
    if (FTail > FHead) {
      TSeg &last = FBuf[FTail - 1];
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
    FBuf[FTail++] = {v, c};
  }
  // Takes volume v > 0 from the downstream end (less when the chain runs
  // dry) into volin and massin; pieces counts the segments drawn from and
  // clast is the quality of the last of them.
  template <bool Scaled = true>
  void Draw(double v, double &volin, double &massin, double &clast, int &pieces) {
    while (FHead < FTail) {
      TSeg &seg = FBuf[FHead];
      double c = seg.C;
      if constexpr (Scaled) c = c * FScale + FOffset;
      pieces++;
      clast = c;
      if (seg.V > v) {
        volin += v;
        massin += v * c;
        seg.V -= v;
        return;
      }
      volin += seg.V;
      massin += seg.V * c;
      v -= seg.V;
      if (++FHead == FTail) {
        Clear();
        return;
      }
      if (v <= 0.0) return;
    }
  }
  void PopFirst() {
    if (++FHead == FTail) Clear();
  }
  void Clear() {
    FHead = FTail = 0;
    FScale = FInvScale = 1.0;
    FOffset = 0.0;
  }
  // The flow through the link turned: what left first now leaves last.
  void Reverse() { std::reverse(begin(), end()); }

private:
  // One free slot past the last segment.
  void MakeRoom() {
    if (FTail < FBuf.size()) return;
    if (FHead > 0 && 2 * FHead >= FTail) {
      std::copy(begin(), end(), FBuf.begin());
      FTail -= FHead;
      FHead = 0;
    } else {
      FBuf.resize(std::max<std::size_t>(4, 2 * FBuf.size()), TSeg{0.0, 0.0});
    }
  }
  std::vector<TSeg> FBuf;
  std::size_t FHead = 0, FTail = 0;
  double FScale = 1.0, FInvScale = 1.0, FOffset = 0.0;
};
