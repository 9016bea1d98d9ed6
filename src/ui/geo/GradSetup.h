#pragma once
// TfmGradSetup: the modal dialog in which the user edits a colour scale: a
// grid of stops (value, colour), a vertical preview bar, the step, the
// magnitude option and two presets; with a table column named, two buttons
// fill the stop values from the column's data. Every change is written into
// the caller's scale at once; there is no OK or Cancel.

#include <QDialog>

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTableWidget;
class TFloatList;
class TGradient;
class TMemTable;

class TfmGradSetup : public QDialog {
  Q_OBJECT
public:
  explicit TfmGradSetup(QWidget *Parent = nullptr);
  ~TfmGradSetup() override;

  // Fills the grid and the fields from Gradient (set it first).
  void FormShow();
  // The scale from the grid, then the preview.
  void Rebuild();
  void cbPresetChange();
  void cbAbsValuesClick();
  // EqualStep: "Равный шаг", else "Равное количество". Error boxes for too
  // few values or a zero range; the grid stays as it was then.
  void btnEqCntClick(bool EqualStep);
  void N1Click(); // "Добавить": an empty row at the end
  void N2Click(); // "Убрать": the last row
  // Double-click on a colour cell: the colour dialog.
  void ColorListDblClick(int Row, int Col);
  // Shows the fill buttons only with a table and a column.
  void SetSource(TMemTable *ASem, int ACol);

  TGradient *Gradient = nullptr; // not owned
  TMemTable *Sem = nullptr;      // not owned
  int Col = 0;

  QLabel *imgScale = nullptr;
  QTableWidget *ColorList = nullptr;
  QLabel *lblDiscrete = nullptr;
  QLineEdit *edDiscrete = nullptr;
  QComboBox *cbPreset = nullptr;
  QCheckBox *cbAbsValues = nullptr;
  QPushButton *btnEqCnt = nullptr;
  QPushButton *btnEqInt = nullptr;
  QMenu *PopupMenu = nullptr;
  // The colour dialog: answers whether a colour was chosen into Color. Tests replace it.
  std::function<bool(QColor &Color)> dlgColor;

protected:
  void resizeEvent(QResizeEvent *Event) override;
  void showEvent(QShowEvent *Event) override;

private:
  void LayoutParts();
  void SetRows(const QList<QPair<QString, QString>> &Rows);
  void PaintColorCell(int Row);
  void DrawPreview();

  std::unique_ptr<TFloatList> ValList; // the column's values, read at the first fill
  bool Filling = false;                // the grid is being filled by the program
};

// Edits Gradient in place in the modal dialog; Sem and Col (above 0) name the
// column the fill buttons use, null and 0 for none.
void EditGradient(TGradient &Gradient, TMemTable *Sem, int Col);
