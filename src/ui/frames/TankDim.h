#pragma once
// TfmTankDim ("Размер резервуара"): diameter, height and volume of a
// cylindrical tank; whichever field the user leaves is worked out from the
// other two while typing (TankDimCalc).

#include "app/TankDimCalc.h"

#include <QDialog>

#include <optional>

class QLineEdit;

class TfmTankDim : public QDialog {
  Q_OBJECT
public:
  explicit TfmTankDim(QWidget *Parent = nullptr);

  // The field Sender was entered: chooses the field to recompute.
  void editEnter(QLineEdit *Sender);
  // Recomputes the chosen field after any change.
  void editChange();
  QLineEdit *Field(TTankField F) const;

  QLineEdit *edDiam = nullptr;
  QLineEdit *edMaxLev = nullptr;
  QLineEdit *edVol = nullptr;
  std::optional<TTankField> Dest; // none until a field is entered

protected:
  bool eventFilter(QObject *Obj, QEvent *Event) override;

private:
  bool FWriting = false;
};

// Runs the dialog over the two texts and gives back what the fields hold
// when it closes, however it was closed.
void EditTankDim(QString &Diameter, QString &Height);
// The editor method "EditTankVol": the layer's current tank through the dialog.
bool EditTankVolMethod(VGLayer *Layer);
