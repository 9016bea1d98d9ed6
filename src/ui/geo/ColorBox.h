#pragma once
// TColorBox: a small box filled with one colour, the colour picker of the
// dialogs (line, fill and symbol colours). Its Tag is the default colour that
// the settings binding falls back to. A click asks OnClick (the dialogs open
// the colour dialog there).

#include "core/Colors.h"

#include <QWidget>

#include <functional>

class TColorBox : public QWidget {
  Q_OBJECT
public:
  explicit TColorBox(QWidget *Parent = nullptr) : QWidget(Parent) {}

  TColor Color() const { return FColor; }
  void SetColor(TColor Value) {
    FColor = Value;
    update();
  }
  TColor Tag = 0;
  std::function<void(TColorBox *Box)> OnClick;

protected:
  void paintEvent(QPaintEvent *Event) override;
  void mousePressEvent(QMouseEvent *Event) override;

private:
  TColor FColor = 0;
};
