#pragma once
// TfmQuery: selects the objects of one layer whose value in one column
// compares with a typed value. One instance lives for the whole run and is
// shown without blocking the other windows.

#include <QWidget>

#include "app/ObjectQuery.h"

class QButtonGroup;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

class TfmQuery : public QWidget {
  Q_OBJECT
public:
  explicit TfmQuery(QWidget *Parent = nullptr);

  // Refills the layer list from Render and chooses its current layer.
  void FormShow();
  void lbLayersClick();
  void btnSelectClick(QPushButton *Sender);
  TQuerySign Sign() const;

  TAlphaRender *Render = nullptr;
  QListWidget *lbLayers = nullptr;
  QListWidget *lbFields = nullptr;
  QButtonGroup *rgSign = nullptr;
  QLineEdit *edValue = nullptr;
  QPushButton *btnSelect = nullptr;
  QPushButton *btnSelectOr = nullptr;
  QPushButton *btnSelectAnd = nullptr;
  QLabel *lblRes = nullptr;

protected:
  void showEvent(QShowEvent *Event) override;

private:
  bool Activated = false;
};

// The one query window (made by MakeQuery right after the main window).
TfmQuery *&fmQuery();
void MakeQuery(QWidget *Parent);
void ShowQuery(TAlphaRender *Render);
