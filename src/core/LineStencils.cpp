/*
 * Records which pixels the painter sets for a short line, so that later lines of the same run are
 * set from the record. UseShape fits the set to a pen, after which Get has Draw record each run on
 * its first request. Draw appends the offsets to one shared list, where FFirst and FCount mark the
 * run's stretch.
 */
#include "core/LineStencils.h"

#include <QImage>
#include <QPainter>

#include <algorithm>

namespace {

// The scratch image: a line from its middle reaches Reach pixels either way,
// and a capped end one pixel more.
constexpr int Middle = TLineStencils::Reach + 2;
constexpr int ScratchSide = 2 * Middle + 1;

} // namespace

bool TLineStencils::Suits(const QPen &Pen) {
  return Pen.style() == Qt::SolidLine && Pen.widthF() <= 1 && Pen.brush().style() == Qt::SolidPattern &&
         Pen.color().alpha() == 255;
}

TLineStencils &TLineStencils::Current() {
  thread_local TLineStencils stencils;
  return stencils;
}

void TLineStencils::UseShape(const QPen &Pen, quint64 User) {
  FUser = User;
  const TShape shape{Pen.widthF(), Pen.style(), Pen.capStyle(), Pen.joinStyle(), Pen.isCosmetic()};
  if (shape == FShape && !FFirst.empty())
    return;
  FShape = shape;
  FPen = Pen;
  // Colour is no part of TShape, so pens differing only in colour share stencils; opaque black
  // gives drawn pixels a non-zero alpha.
  FPen.setColor(Qt::black);
  FFirst.assign(size_t(Side) * Side, NotDrawn);
  FCount.assign(size_t(Side) * Side, 0);
  FOffsets.clear();
}

void TLineStencils::Draw(int DX, int DY, size_t Slot) {
  thread_local QImage scratch(ScratchSide, ScratchSide, QImage::Format_ARGB32);
  scratch.fill(0);
  {
    QPainter p(&scratch);
    p.setPen(FPen);
    const QPoint line[2] = {{Middle, Middle}, {Middle + DX, Middle + DY}};
    p.drawPolyline(line, 2);
  }
  // An index rather than a pointer, as FOffsets may move when it grows; a span from Get therefore
  // holds only until the next Draw.
  FFirst[Slot] = uint32_t(FOffsets.size());
  const int x0 = Middle + std::min(DX, 0) - 2, x1 = Middle + std::max(DX, 0) + 2;
  const int y0 = Middle + std::min(DY, 0) - 2, y1 = Middle + std::max(DY, 0) + 2;
  for (int y = std::max(y0, 0); y <= std::min(y1, ScratchSide - 1); ++y) {
    const auto *row = reinterpret_cast<const QRgb *>(scratch.constScanLine(y));
    for (int x = std::max(x0, 0); x <= std::min(x1, ScratchSide - 1); ++x)
      if (qAlpha(row[x]) != 0)
        FOffsets.push_back({int16_t(x - Middle), int16_t(y - Middle)});
  }
  FCount[Slot] = uint16_t(FOffsets.size() - FFirst[Slot]);
}
