#pragma once
// TLineStencils: the pixels of short one-pixel lines, recorded once per run.
//
// A map redraw draws most of its lines one pixel wide and a few pixels long,
// and the painter's fixed cost per line is far above the cost of its pixels.
// For a line between whole pixels the pixels the painter sets depend only on
// the run (DX, DY) from start to end, not on where the line starts, as long
// as both ends lie inside the image (lines that leave it are clipped first in
// floating point, which does depend on the place). So each run is drawn once
// by the painter itself into a scratch image, the pixels it set are recorded
// as offsets from the start, and every later line of that run sets the same
// pixels from the record. A stencil holds for the pen shape it was drawn with
// (width, style, caps, joins); another shape starts a fresh set.
//
// One set per thread (Current): a stencil set is used by the canvas that asks
// and is never shared between threads.

#include <QPen>
#include <QtGlobal>

#include <cstdint>
#include <span>
#include <vector>

class TLineStencils {
public:
  struct TOffset {
    int16_t X;
    int16_t Y;
  };
  // Longest run drawn from a stencil, in pixels along either axis.
  static constexpr int Reach = 64;

  // Whether lines of Pen can be drawn from stencils: a solid, opaque pen one
  // pixel wide at most (the painter's one-pixel line path).
  static bool Suits(const QPen &Pen);
  // Makes Pen's shape the one Get draws with; another shape than the last
  // drops the stencils of the last. User names the caller's pen (a number of
  // its own that changes with the pen): the same User again costs nothing.
  void Use(const QPen &Pen, quint64 User) {
    if (User != FUser || FFirst.empty())
      UseShape(Pen, User);
  }
  // The offsets of the pixels the painter sets for a line from (0, 0) to
  // (DX, DY) with a pen of the shape in use; both runs within Reach.
  std::span<const TOffset> Get(int DX, int DY) {
    const size_t slot = size_t(DY + Reach) * Side + size_t(DX + Reach);
    if (FFirst[slot] == NotDrawn)
      Draw(DX, DY, slot);
    return {FOffsets.data() + FFirst[slot], FCount[slot]};
  }

  // The set of the calling thread.
  static TLineStencils &Current();

private:
  struct TShape {
    qreal Width = -1;
    Qt::PenStyle Style = Qt::NoPen;
    Qt::PenCapStyle Cap = Qt::FlatCap;
    Qt::PenJoinStyle Join = Qt::MiterJoin;
    bool Cosmetic = false;
    bool operator==(const TShape &) const = default;
  };
  static constexpr int Side = 2 * Reach + 1;
  static constexpr uint32_t NotDrawn = UINT32_MAX;

  TShape FShape;
  QPen FPen; // the shape in use, in opaque black
  quint64 FUser = 0;
  std::vector<uint32_t> FFirst;  // per run: the first offset in FOffsets, NotDrawn until drawn
  std::vector<uint16_t> FCount;  // per run: the number of offsets
  std::vector<TOffset> FOffsets;

  void UseShape(const QPen &Pen, quint64 User);
  void Draw(int DX, int DY, size_t Slot);
};
