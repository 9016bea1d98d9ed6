/*
 * Shows a map drawn by a renderer into an image of the widget's size. Painting only copies that
 * image; the map itself is drawn in Redraw, or by the renderer, which asks for a repaint through
 * OnTargetChanged. A resize replaces the image, and a fit asked for too early waits for it.
 */
#include "ui/MapStandIn.h"

#include "map/AlphaRenderer.h"

#include <QMouseEvent>
#include <QPainter>

TMapStandIn::TMapStandIn(QWidget *Parent) : QWidget(Parent), FRender(std::make_unique<TAlphaRender>()) {
  setObjectName(QStringLiteral("Map"));
  setMouseTracking(true);
  FImage = QImage(1, 1, QImage::Format_ARGB32_Premultiplied);
  FImage.fill(Qt::white);
  FRender->SetTarget(&FImage);
  FRender->OnTargetChanged = [this] { update(); };
}

// FImage is destroyed before FRender, so the renderer lets go of it first.
TMapStandIn::~TMapStandIn() { FRender->SetTarget(nullptr); }

void TMapStandIn::FitAndDraw() {
  // A view fitted to an image not yet laid out would keep that image's scale.
  FFitPending = width() <= 1 || height() <= 1 || !isVisible();
  if (FFitPending)
    return; // fitted and drawn once laid out
  Fit();
  Redraw();
}

void TMapStandIn::Fit() {
  const TFExtent e = FRender->FullExtent();
  if (!e.IsEmpty())
    FRender->FitBounds(e, false);
}

void TMapStandIn::Redraw() {
  if (FRender->LayerCount() > 0)
    FRender->Generate();
  update();
}

void TMapStandIn::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.fillRect(rect(), Qt::white);
  p.drawImage(0, 0, FImage);
}

void TMapStandIn::resizeEvent(QResizeEvent *Event) {
  QWidget::resizeEvent(Event);
  if (width() <= 0 || height() <= 0)
    return;
  // Detached while FImage gets a new buffer, so the renderer has no target during the replacement.
  FRender->SetTarget(nullptr);
  FImage = QImage(size(), QImage::Format_ARGB32_Premultiplied);
  FImage.fill(Qt::white);
  FRender->SetTarget(&FImage);
  // Runs after the new image is attached, so the fit uses the new size.
  if (FFitPending) {
    FFitPending = false;
    Fit();
  }
  Redraw();
}

void TMapStandIn::mouseMoveEvent(QMouseEvent *Event) {
  if (OnPointerMoved) {
    const TFPoint p = FRender->ClientToGIS(Event->position().toPoint());
    OnPointerMoved(p.X, p.Y);
  }
  QWidget::mouseMoveEvent(Event);
}
