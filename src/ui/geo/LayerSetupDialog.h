#pragma once
// TfmLayerSetup ("Настройка векторного слоя"): how a vector layer is drawn:
// visibility range and opacity, line colour and width with their columns,
// colour scale and width table, labels, arrows and flow animation, symbols.
// OK writes the controls back into the layer; Cancel writes nothing, but the
// colour scale and the width table are edited on the layer's own objects and
// keep their changes either way.

#include <QDialog>

#include <functional>

class QCheckBox;
class QComboBox;
class QListWidget;
class QPushButton;
class QSlider;
class QSpinBox;
class QStackedWidget;
class TColorBox;
class TGradient;
class TMemTable;
class TStringList;
class VGLayer;

class TfmLayerSetup : public QDialog {
  Q_OBJECT
public:
  explicit TfmLayerSetup(QWidget *Parent = nullptr);
  ~TfmLayerSetup() override;

  // The first activation: the controls from the layer (FLayer set first).
  void FormActivate();
  void ListBoxClick(int Index);
  // OK: the layer from the controls.
  void BitBtn1Click();
  void pbGradClick();
  void pbWidthSizeClick();

  VGLayer *FLayer = nullptr;

  QListWidget *ListBox = nullptr;
  QStackedWidget *PageControl = nullptr;
  QPushButton *BitBtn1 = nullptr;
  QPushButton *BitBtn2 = nullptr;
  QSpinBox *seMinScale = nullptr;
  QSpinBox *seMaxScale = nullptr;
  QSlider *tbTransparency = nullptr;
  QSpinBox *seVertSize = nullptr;
  TColorBox *pbFrameColor = nullptr;
  QComboBox *GradField = nullptr;
  QWidget *pbGrad = nullptr;
  QSpinBox *seFrameWidth = nullptr;
  QComboBox *cbFrameMult = nullptr;
  QWidget *pbWidthSize = nullptr;
  QCheckBox *cbFrameScale = nullptr;
  TColorBox *pbBrushColor = nullptr;
  QComboBox *cbLabelField = nullptr;
  QSpinBox *seLabelSize = nullptr;
  QCheckBox *cbLabelScale = nullptr;
  QSpinBox *seArrowSize = nullptr;
  QCheckBox *cbArrowScale = nullptr;
  QComboBox *cbArrowDir = nullptr;
  QCheckBox *AnimateFlow = nullptr;
  QComboBox *cbSymbol = nullptr;
  TColorBox *pbSymbolColor = nullptr;
  QSpinBox *seSymbolSize = nullptr;
  QCheckBox *cbSymbolScale = nullptr;

  // The dialogs this one opens; tests replace them.
  std::function<bool(QColor &Color)> ColorDialog;
  std::function<void(TGradient &Gradient, TMemTable *Sem, int Col)> GradientDialog;
  std::function<void(TStringList &Widths)> WidthDialog;

protected:
  void showEvent(QShowEvent *Event) override;

private:
  void ColorClick(TColorBox *Box);
  // Column names behind the items of the column combos (item i: line i - 1).
  QStringList FColNames;
  QStringList FNumColNames;
  bool FActivated = false;
};

// Shows the dialog for Layer; the layer is redrawn whatever button closed it.
bool SetupVectorLayer(VGLayer &Layer);
// Makes SetupVectorLayer the dialog of VGLayer::Setup, and the colour-scale
// and width-table dialogs the editors of the on-map legends.
void InstallLayerSetup();
