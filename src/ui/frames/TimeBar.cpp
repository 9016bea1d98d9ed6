/*
 * Builds the slider and the text field and passes the slider's valueChanged on to OnChange, if one
 * is set. The setters block the slider's signals while they work, so a caller may use them from
 * inside OnChange without being called back.
 */
#include "ui/frames/TimeBar.h"

#include <QLineEdit>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

TfrmTimeBar::TfrmTimeBar(QWidget *Parent) : QWidget(Parent) {
  setObjectName(QStringLiteral("frmTimeBar"));
  auto *col = new QVBoxLayout(this);
  col->setContentsMargins(2, 2, 2, 2);
  tbTimeBar = new QSlider(Qt::Horizontal, this);
  tbTimeBar->setObjectName(QStringLiteral("tbTimeBar"));
  // Empty and disabled until SetRange is called.
  tbTimeBar->setRange(0, 0);
  tbTimeBar->setPageStep(10);
  tbTimeBar->setTickPosition(QSlider::TicksBelow);
  tbTimeBar->setEnabled(false);
  edTime = new QLineEdit(this);
  edTime->setObjectName(QStringLiteral("edTime"));
  edTime->setReadOnly(true);
  edTime->setAlignment(Qt::AlignCenter);
  col->addWidget(tbTimeBar);
  col->addWidget(edTime);
  connect(tbTimeBar, &QSlider::valueChanged, this, [this] {
    if (OnChange)
      OnChange();
  });
}

void TfrmTimeBar::SetRange(bool Enabled, int Max) {
  // Lowering the maximum can pull the value down with it, which would otherwise emit valueChanged.
  const QSignalBlocker quiet(tbTimeBar);
  tbTimeBar->setMaximum(std::max(Max, 0));
  tbTimeBar->setEnabled(Enabled);
}

void TfrmTimeBar::SetPosition(int Position) {
  const QSignalBlocker quiet(tbTimeBar);
  tbTimeBar->setValue(Position);
}

int TfrmTimeBar::Position() const { return tbTimeBar->value(); }

bool TfrmTimeBar::Enabled() const { return tbTimeBar->isEnabled(); }

void TfrmTimeBar::SetTimeText(const QString &Text) { edTime->setText(Text); }
