/*
 * Shows a projection code as radio buttons and zone controls and turns the controls back into a
 * code. FromCode unpacks the code into a TProjChoice, Show puts that on the controls, State reads
 * it back and Code packs it again. The two click handlers keep the zone controls in step with the
 * current state, both after a click and while Show runs.
 */
#include "ui/frames/ProjectionForm.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

TChooseProjForm::TChooseProjForm(int Code, QWidget *Parent) : QDialog(Parent), FOpened(Code) {
  setWindowTitle(QStringLiteral("Выбор проекции"));
  setWindowFlag(Qt::Tool);
  auto *lay = new QVBoxLayout(this);
  ProjGroup = new QGroupBox(this);
  auto *gl = new QVBoxLayout(ProjGroup);
  ProjButtons = new QButtonGroup(this);
  const QString items[ProjKindCount] = {QStringLiteral("Локальные метры"), QStringLiteral("Градусы"),
                                        QStringLiteral("Гаусса-Крюгера"), QStringLiteral("Меркатора")};
  for (int i = 0; i < ProjKindCount; ++i) {
    auto *b = new QRadioButton(items[i], ProjGroup);
    // The button id is the projection kind itself: State takes checkedId as Kind and Show finds
    // the button by it, so the captions above have to keep the order of the kinds.
    ProjButtons->addButton(b, i);
    gl->addWidget(b);
  }
  lay->addWidget(ProjGroup);
  ZonePanel = new QWidget(this);
  auto *zl = new QHBoxLayout(ZonePanel);
  AutoZone = new QCheckBox(QStringLiteral("Автоопределение"), ZonePanel);
  AutoZone->setLayoutDirection(Qt::RightToLeft);  // the text stands left of the box
  Label1 = new QLabel(QStringLiteral("Заданая"), ZonePanel);
  ZoneEdit = new QSpinBox(ZonePanel);
  ZoneEdit->setRange(0, ProjZoneMax);
  zl->addWidget(AutoZone);
  zl->addWidget(Label1);
  zl->addWidget(ZoneEdit);
  lay->addWidget(ZonePanel);
  auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  lay->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(ProjButtons, &QButtonGroup::idClicked, this, [this] { ProjGroupClick(); });
  connect(AutoZone, &QCheckBox::clicked, this, [this] { AutoZoneClick(); });
  Show(TProjChoice::FromCode(Code));
}

TProjChoice TChooseProjForm::State() const {
  TProjChoice c;
  c.Kind = ProjButtons->checkedId();
  c.AutoZone = AutoZone->isChecked();
  c.Zone = ZoneEdit->value();
  return c;
}

void TChooseProjForm::Show(const TProjChoice &C) {
  // A kind without a button leaves the selection as it was. setChecked emits neither clicked nor
  // idClicked, so the two handlers are called by hand below; without that the zone controls would
  // keep their former visibility and enabled state.
  if (QAbstractButton *b = ProjButtons->button(C.Kind)) b->setChecked(true);
  AutoZone->setChecked(C.AutoZone);
  ZoneEdit->setValue(C.Zone);
  ProjGroupClick();
  AutoZoneClick();
}

int TChooseProjForm::ChosenCode() const { return State().Code(FOpened); }

void TChooseProjForm::ProjGroupClick() { ZonePanel->setVisible(State().ZonePanelVisible()); }

void TChooseProjForm::AutoZoneClick() { ZoneEdit->setEnabled(State().ZoneEditEnabled()); }

int ChooseProjection(int Code) {
  TChooseProjForm form(Code);
  return form.exec() == QDialog::Accepted ? form.ChosenCode() : Code;
}
