/*
 * Fills the whole widget with FColor; a press of any mouse button calls OnClick.
 */
#include "ui/geo/ColorBox.h"

#include <QPainter>

void TColorBox::paintEvent(QPaintEvent *) {
  QPainter P(this);
  P.fillRect(rect(), ColorToQColor(FColor));
}

void TColorBox::mousePressEvent(QMouseEvent *) {
  if (OnClick)
    OnClick(this);
}
