#pragma once
// "Выбор проекции": the small modal dialog that asks for a projection code.

#include "app/ProjectionChoice.h"

#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QSpinBox;
class QWidget;

class TChooseProjForm : public QDialog {
  Q_OBJECT
public:
  explicit TChooseProjForm(int Code, QWidget *Parent = nullptr);
  // The code the controls stand for now.
  int ChosenCode() const;
  void ProjGroupClick();
  void AutoZoneClick();

  QGroupBox *ProjGroup = nullptr;
  QButtonGroup *ProjButtons = nullptr;
  QWidget *ZonePanel = nullptr;
  QCheckBox *AutoZone = nullptr;
  QLabel *Label1 = nullptr;
  QSpinBox *ZoneEdit = nullptr;

private:
  void Show(const TProjChoice &C);
  TProjChoice State() const;
  int FOpened;
};

// The chosen code, or Code itself when the user cancels.
int ChooseProjection(int Code);
