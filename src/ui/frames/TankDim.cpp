/*
 * Links three edits: entering one makes eventFilter call editEnter, which stores the field to
 * compute in Dest, and each text change runs editChange, which writes the result into that field.
 * While Dest is empty, typing computes nothing. EditTankDim wraps this in a modal run, and
 * EditTankVolMethod hands that function to EditTankVol.
 */
#include "ui/frames/TankDim.h"

#include <QEvent>
#include <QFormLayout>
#include <QLineEdit>

TfmTankDim::TfmTankDim(QWidget *Parent) : QDialog(Parent) {
  setObjectName(QStringLiteral("fmTankDim"));
  setWindowTitle(QStringLiteral("Размер резервуара"));
  setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  auto *form = new QFormLayout(this);
  auto edit = [this, form](const char *Name, const QString &Label) {
    auto *e = new QLineEdit(this);
    e->setObjectName(QLatin1String(Name));
    form->addRow(Label, e);
    e->installEventFilter(this);
    connect(e, &QLineEdit::textChanged, this, [this] { editChange(); });
    return e;
  };
  edDiam = edit("edDiam", QStringLiteral("Диаметр:"));
  edMaxLev = edit("edMaxLev", QStringLiteral("Высота:"));
  edVol = edit("edVol", QStringLiteral("Объем:"));
}

QLineEdit *TfmTankDim::Field(TTankField F) const {
  switch (F) {
  case TTankField::Diam:
    return edDiam;
  case TTankField::MaxLev:
    return edMaxLev;
  case TTankField::Vol:
    return edVol;
  }
  return nullptr;
}

bool TfmTankDim::eventFilter(QObject *Obj, QEvent *Event) {
  // The event is observed, not consumed: it goes on to the base class, so the edit takes the focus
  // as usual.
  if (Event->type() == QEvent::FocusIn)
    editEnter(qobject_cast<QLineEdit *>(Obj));
  return QDialog::eventFilter(Obj, Event);
}

void TfmTankDim::editEnter(QLineEdit *Sender) {
  const TTankField entered = Sender == edDiam ? TTankField::Diam
                             : Sender == edMaxLev ? TTankField::MaxLev
                                                  : TTankField::Vol;
  Dest = TankTarget(entered, {edDiam->text(), edMaxLev->text(), edVol->text()});
}

void TfmTankDim::editChange() {
  if (!Dest || FWriting)
    return;
  const std::optional<QString> r = TankResult(*Dest, {edDiam->text(), edMaxLev->text(), edVol->text()});
  if (!r)
    return;
  // setText emits textChanged at once, which calls editChange again; the flag ends that nested
  // call.
  FWriting = true;
  Field(*Dest)->setText(*r);
  FWriting = false;
}

void EditTankDim(QString &Diameter, QString &Height) {
  TfmTankDim form;
  // Dest is still empty here, so loading the texts computes nothing and the volume starts blank.
  form.edDiam->setText(Diameter);
  form.edMaxLev->setText(Height);
  form.exec();
  Diameter = form.edDiam->text();
  Height = form.edMaxLev->text();
}

bool EditTankVolMethod(VGLayer *Layer) { return EditTankVol(Layer, EditTankDim); }
