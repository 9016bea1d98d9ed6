#pragma once
// The main window's status bar: five owner-drawn panels (TStatusLine gives
// widths, texts and hints). Panel 1 is a circle, green while the results are
// newer than the model's last edit, red otherwise.

#include "app/StatusLine.h"

#include <QWidget>

#include <array>

class TStatusPanels : public QWidget {
  Q_OBJECT
public:
  explicit TStatusPanels(QWidget *Parent = nullptr);

  void SetText(int Panel, const QString &Text);
  QString Text(int Panel) const { return FTexts.at(size_t(Panel)); }
  // Results newer than the last edit: the circle turns green.
  void SetUpToDate(bool Value);
  bool UpToDate() const { return FUpToDate; }
  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent *Event) override;
  void mouseMoveEvent(QMouseEvent *Event) override;

private:
  QFont PanelFont() const;
  // The panels' widths for the bar's width and the texts now shown.
  std::array<int, TStatusLine::PanelCount> PanelWidths() const;
  std::array<QString, 5> FTexts;
  bool FUpToDate = false;
};
