#pragma once
// The map page's picture until the map view is embedded: it owns the map
// model, composes it onto an image of its own size and shows that image.

#include <QImage>
#include <QWidget>

#include <memory>

class TAlphaRender;

class TMapStandIn : public QWidget {
  Q_OBJECT
public:
  explicit TMapStandIn(QWidget *Parent = nullptr);
  ~TMapStandIn() override;

  TAlphaRender *Render() const { return FRender.get(); }
  // Fits the view to the whole model and redraws.
  void FitAndDraw();
  void Redraw();
  std::function<void(double X, double Y)> OnPointerMoved;

protected:
  void paintEvent(QPaintEvent *Event) override;
  void resizeEvent(QResizeEvent *Event) override;
  void mouseMoveEvent(QMouseEvent *Event) override;

private:
  void Fit();

  std::unique_ptr<TAlphaRender> FRender;
  QImage FImage;
  bool FFitPending = false;
};
