/*
 * Draws the status bar by hand from stored texts and one flag. The setters change that state and
 * ask for a repaint; painting and mouse moves both compute the panel widths afresh from the bar's
 * width and the texts, so a hint belongs to the panel as it is drawn. Panel 1 shows the flag,
 * never its text.
 */
#include "ui/main/StatusPanels.h"

#include "app/StatusLine.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

TStatusPanels::TStatusPanels(QWidget *Parent) : QWidget(Parent) {
  setObjectName(QStringLiteral("StatusBar"));
  // Without tracking, moves would arrive only while a button is held, and the hints would not
  // follow the pointer.
  setMouseTracking(true);
}

void TStatusPanels::SetText(int Panel, const QString &Text) {
  FTexts.at(size_t(Panel)) = Text;
  update();
}

void TStatusPanels::SetUpToDate(bool Value) {
  FUpToDate = Value;
  update();
}

QSize TStatusPanels::sizeHint() const {
  int w = 0;
  for (int x : TStatusLine::Widths)
    w += x;
  return {w, 19};
}

QFont TStatusPanels::PanelFont() const {
  QFont f = font();
  f.setPointSize(8);
  return f;
}

std::array<int, TStatusLine::PanelCount> TStatusPanels::PanelWidths() const {
  // The texts' margins as drawn, and a pixel to spare.
  const QFontMetrics m(PanelFont());
  return TStatusLine::LaidOut(width(), m.horizontalAdvance(FTexts[3]) + 8,
                              m.horizontalAdvance(FTexts[TStatusLine::PanelCount - 1]) + 8);
}

void TStatusPanels::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setFont(PanelFont());
  const auto widths = PanelWidths();
  int left = 0;
  for (int i = 0; i < TStatusLine::PanelCount; ++i) {
    const QRect r(left, 0, widths[size_t(i)], height());
    left += r.width();
    p.fillRect(r.adjusted(0, 0, -2, 0), palette().button());
    if (i == 1) {
      // The circle fits the smaller side: a panel of 30 by 19 gives d = 17, drawn 6 pixels from
      // its left edge and 1 from the top.
      const int d = std::min(r.width(), r.height()) - 2;
      p.setPen(Qt::black);
      p.setBrush(FUpToDate ? Qt::green : Qt::red);
      p.drawEllipse(QRect(r.left() + (r.width() - d) / 2, r.top() + 1, d, d));
      continue;
    }
    p.setPen(palette().color(QPalette::ButtonText));
    const Qt::Alignment a = (i == TStatusLine::RightAligned ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
    p.drawText(r.adjusted(2, 0, -4, 0), a, FTexts[size_t(i)]);
  }
}

void TStatusPanels::mouseMoveEvent(QMouseEvent *Event) {
  setToolTip(TStatusLine::Hint(TStatusLine::PanelAt(Event->position().toPoint().x(), PanelWidths()), FUpToDate));
  QWidget::mouseMoveEvent(Event);
}
