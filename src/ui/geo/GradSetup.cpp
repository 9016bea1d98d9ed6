/*
 * Edits a colour scale through the texts of a two-column grid. An edit leads to Rebuild, which
 * reads every row again, writes the result into Gradient and redraws the preview. Code that fills
 * the grid or the step field itself raises Filling, so that the change signals do not start a
 * Rebuild on half-filled rows. Gradient has to be set before the dialog is shown, because
 * showEvent loads the grid from it through FormShow.
 */
#include "ui/geo/GradSetup.h"

#include "core/Errors.h"
#include "core/GradFill.h"
#include "core/Numbers.h"
#include "core/Prompt.h"
#include "core/FloatList.h"
#include "core/Vocabulary.h"
#include "ui/FormTranslation.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QTableWidget>

namespace {
constexpr int kPanelHeight = 109; // pixels of the bottom panel
constexpr int kPreviewWidth = 36; // pixels of the preview bar
} // namespace

TfmGradSetup::TfmGradSetup(QWidget *Parent) : QDialog(Parent) {
  setObjectName(QStringLiteral("fmGradSetup"));
  setWindowTitle(QStringLiteral("Настройка оттенков"));
  setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
  resize(288, 501);
  imgScale = new QLabel(this);
  imgScale->setObjectName(QStringLiteral("imgScale"));
  ColorList = new QTableWidget(1, 2, this);
  ColorList->setObjectName(QStringLiteral("ColorList"));
  ColorList->setHorizontalHeaderLabels({QStringLiteral("Значение"), QStringLiteral("Цвет")});
  ColorList->setColumnWidth(0, 114);
  ColorList->setColumnWidth(1, 100);
  ColorList->verticalHeader()->setDefaultSectionSize(16);
  ColorList->verticalHeader()->hide();
  ColorList->setContextMenuPolicy(Qt::CustomContextMenu);
  PopupMenu = new QMenu(this);
  QAction *N1 = PopupMenu->addAction(QStringLiteral("Добавить"));
  N1->setObjectName(QStringLiteral("N1"));
  QAction *N2 = PopupMenu->addAction(QStringLiteral("Убрать"));
  N2->setObjectName(QStringLiteral("N2"));
  connect(N1, &QAction::triggered, this, [this] { N1Click(); });
  connect(N2, &QAction::triggered, this, [this] { N2Click(); });
  connect(ColorList, &QWidget::customContextMenuRequested, this,
          [this](const QPoint &P) { PopupMenu->popup(ColorList->viewport()->mapToGlobal(P)); });
  connect(ColorList, &QTableWidget::cellDoubleClicked, this, [this](int R, int C) { ColorListDblClick(R, C); });
  // Typed text and the item set by ColorListDblClick both arrive here. The colour cell is
  // repainted first, then the scale is rebuilt.
  connect(ColorList, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *Item) {
    if (Filling)
      return;
    if (Item->column() == 1)
      PaintColorCell(Item->row());
    Rebuild();
  });

  lblDiscrete = new QLabel(QStringLiteral("Дискретность:"), this);
  lblDiscrete->setObjectName(QStringLiteral("lblDiscrete"));
  edDiscrete = new QLineEdit(QStringLiteral("0"), this);
  edDiscrete->setObjectName(QStringLiteral("edDiscrete"));
  connect(edDiscrete, &QLineEdit::textChanged, this, [this] {
    if (!Filling)
      Rebuild();
  });
  cbPreset = new QComboBox(this);
  cbPreset->setObjectName(QStringLiteral("cbPreset"));
  cbPreset->addItems({QStringLiteral("Ручная настройка"), QStringLiteral("Радуга"),
                      QStringLiteral("Отслеживание 9 точек")});
  connect(cbPreset, &QComboBox::currentIndexChanged, this, [this] {
    if (!Filling)
      cbPresetChange();
  });
  cbAbsValues = new QCheckBox(QStringLiteral("Абсолютные значения"), this);
  cbAbsValues->setObjectName(QStringLiteral("cbAbsValues"));
  // clicked is emitted for the user's clicks but not for setChecked, so FormShow can set the box
  // without writing back to the scale.
  connect(cbAbsValues, &QCheckBox::clicked, this, [this] { cbAbsValuesClick(); });
  btnEqCnt = new QPushButton(QStringLiteral("Равное количество"), this);
  btnEqCnt->setObjectName(QStringLiteral("btnEqCnt"));
  btnEqInt = new QPushButton(QStringLiteral("Равный шаг"), this);
  btnEqInt->setObjectName(QStringLiteral("btnEqInt"));
  btnEqInt->setProperty("Tag", 2);
  connect(btnEqCnt, &QPushButton::clicked, this, [this] { btnEqCntClick(false); });
  connect(btnEqInt, &QPushButton::clicked, this, [this] { btnEqCntClick(true); });
  // An invalid colour means the user cancelled; Color then keeps its value and the caller changes
  // nothing.
  dlgColor = [this](QColor &Color) {
    const QColor C = QColorDialog::getColor(Color, this);
    if (!C.isValid())
      return false;
    Color = C;
    return true;
  };
  // Starts with the fill buttons hidden; a later SetSource with a table and a column above 0 shows
  // them.
  SetSource(nullptr, 0);
  LayoutParts();
}

TfmGradSetup::~TfmGradSetup() = default;

// Places the parts by hand from the window size. At the initial 288 x 501, Top is 392: the preview
// takes 36 x 392, the grid the other 252 pixels, and the two buttons are 132 wide at x 8 and 148,
// which leaves gaps of 8. The max calls keep sizes from going negative in a very small window.
void TfmGradSetup::LayoutParts() {
  const int W = width();
  const int H = height();
  const int Top = H - kPanelHeight;
  imgScale->setGeometry(0, 0, kPreviewWidth, std::max(1, Top));
  ColorList->setGeometry(kPreviewWidth, 0, std::max(0, W - kPreviewWidth), std::max(0, Top));
  lblDiscrete->setGeometry(8, Top + 10, 90, 17);
  edDiscrete->setGeometry(100, Top + 8, 60, 21);
  cbPreset->setGeometry(8, Top + 34, W - 16, 21);
  cbAbsValues->setGeometry(8, Top + 58, W - 16, 17);
  btnEqCnt->setGeometry(8, Top + 80, (W - 24) / 2, 25);
  btnEqInt->setGeometry(16 + (W - 24) / 2, Top + 80, (W - 24) / 2, 25);
}

void TfmGradSetup::resizeEvent(QResizeEvent *) {
  LayoutParts();
  if (Gradient)
    Rebuild();
}

void TfmGradSetup::showEvent(QShowEvent *) { FormShow(); }

void TfmGradSetup::SetSource(TMemTable *ASem, int ACol) {
  Sem = ASem;
  Col = ACol;
  const bool Show = Sem && Col > 0;
  btnEqCnt->setVisible(Show);
  btnEqInt->setVisible(Show);
}

void TfmGradSetup::SetRows(const QList<QPair<QString, QString>> &Rows) {
  Filling = true;
  // Keeps at least one row, so an empty list still gives the user a blank line to type into.
  ColorList->setRowCount(std::max<qsizetype>(1, Rows.size()));
  for (int r = 0; r < ColorList->rowCount(); ++r) {
    const bool Have = r < Rows.size();
    // The table owns its items; setItem deletes the one it replaces.
    ColorList->setItem(r, 0, new QTableWidgetItem(Have ? Rows[r].first : QString()));
    ColorList->setItem(r, 1, new QTableWidgetItem(Have ? Rows[r].second : QString()));
    PaintColorCell(r);
  }
  // Filling is cleared here whatever it was before, so a caller with more to fill must raise it
  // again.
  Filling = false;
}

void TfmGradSetup::PaintColorCell(int Row) {
  QTableWidgetItem *Item = ColorList->item(Row, 1);
  if (!Item)
    return;
  // Setting a brush emits itemChanged, which would come back here without end. The old flag is
  // restored rather than cleared, because SetRows calls this in the middle of its own filling.
  const bool Was = Filling;
  Filling = true;
  qint32 C = 0;
  if (TryStrToInt(Item->text().trimmed(), C)) {
    // A swatch: the colour over the whole cell, text included.
    Item->setBackground(ColorToQColor(C));
    Item->setForeground(ColorToQColor(C));
  } else {
    // Text that is not a number gets the default brushes back, so it can be read and corrected.
    Item->setBackground(QBrush());
    Item->setForeground(QBrush());
  }
  Filling = Was;
}

void TfmGradSetup::FormShow() {
  if (!Gradient)
    return;
  QList<QPair<QString, QString>> Rows;
  for (const TGradRow &R : GradientRows(*Gradient))
    Rows.append({R.Value, R.Color});
  SetRows(Rows);
  // SetRows has lowered the flag; without it the new step text would start a Rebuild before the
  // check box is loaded.
  Filling = true;
  edDiscrete->setText(FloatToStr(Gradient->Discrete()));
  cbAbsValues->setChecked(Gradient->AbsValues());
  Filling = false;
  DrawPreview();
}

void TfmGradSetup::DrawPreview() {
  // At least 1 x 1, since a painter cannot work on a null pixmap.
  QPixmap Pix(std::max(1, imgScale->width()), std::max(1, imgScale->height()));
  Pix.fill(Qt::white);
  if (Gradient) {
    QPainter P(&Pix);
    const QRect R(0, 0, Pix.width(), Pix.height());
    Gradient->DrawVert(P, &R);
  }
  imgScale->setPixmap(Pix);
}

void TfmGradSetup::Rebuild() {
  if (!Gradient)
    return;
  QList<TGradRow> Rows;
  for (int r = 0; r < ColorList->rowCount(); ++r) {
    // A cell may have no item at all, in which case it counts as empty text. The texts go on
    // unparsed, the step included; GradientFromRows interprets them.
    const QTableWidgetItem *V = ColorList->item(r, 0);
    const QTableWidgetItem *C = ColorList->item(r, 1);
    Rows.append({V ? V->text() : QString(), C ? C->text() : QString()});
  }
  GradientFromRows(*Gradient, Rows, edDiscrete->text());
  DrawPreview();
}

void TfmGradSetup::cbPresetChange() {
  // The preset is looked up by the caption shown in the combo, so those captions also serve as
  // keys. A caption that yields no rows leaves the grid alone.
  const QList<TGradRow> Rows = PresetRows(cbPreset->currentText());
  if (Rows.isEmpty())
    return;
  QList<QPair<QString, QString>> Pairs;
  for (const TGradRow &R : Rows)
    Pairs.append({R.Value, R.Color});
  SetRows(Pairs);
  // SetRows kept the change signals quiet, so the scale is rebuilt here, once for all rows.
  Rebuild();
}

void TfmGradSetup::cbAbsValuesClick() {
  if (Gradient)
    Gradient->SetAbsValues(cbAbsValues->isChecked());
}

void TfmGradSetup::btnEqCntClick(bool EqualStep) {
  if (!Sem || Col <= 0)
    return;
  try {
    if (!ValList) {
      // Read into a local list and stored only on success: if reading throws, ValList stays empty
      // and the next click reads again.
      auto Values = std::make_unique<TFloatList>();
      ReadColumnValues(*Sem, Col, cbAbsValues->isChecked(), *Values);
      ValList = std::move(Values);
    }
    // Computed before any cell is touched, so an exception here leaves the grid unchanged.
    const QStringList Stops = FillStops(*ValList, ColorList->rowCount(), EqualStep);
    Filling = true;
    // Replaces the values only; the colours stay in their rows. Filling saves a Rebuild for each
    // row.
    for (int r = 0; r < Stops.size(); ++r)
      ColorList->setItem(r, 0, new QTableWidgetItem(Stops[r]));
    Filling = false;
    Rebuild();
  } catch (const std::exception &E) {
    // The exception may have come while the flag was up; left raised, it would make the dialog
    // ignore later edits.
    Filling = false;
    Prompt().Message(TPromptKind::Error, FailureText(E));
  }
}

void TfmGradSetup::N1Click() {
  // The scale is not rebuilt for the blank row; that happens when the user first changes a cell.
  Filling = true;
  const int R = ColorList->rowCount();
  ColorList->setRowCount(R + 1);
  ColorList->setItem(R, 0, new QTableWidgetItem);
  ColorList->setItem(R, 1, new QTableWidgetItem);
  Filling = false;
}

void TfmGradSetup::N2Click() {
  if (ColorList->rowCount() > 0)
    ColorList->setRowCount(ColorList->rowCount() - 1);
  // Removing a row emits no itemChanged, so the rebuild has to be asked for. The last remaining
  // row can be removed too.
  Rebuild();
}

void TfmGradSetup::ColorListDblClick(int Row, int Col_) {
  if (Col_ != 1 || Row < 0 || !dlgColor)
    return;
  // The colour dialog opens on white when the cell holds no number.
  QColor C(Qt::white);
  qint32 V = 0;
  if (QTableWidgetItem *Item = ColorList->item(Row, 1); Item && TryStrToInt(Item->text().trimmed(), V))
    C = ColorToQColor(V);
  if (!dlgColor(C))
    return;
  // Filling is down here on purpose: the new item emits itemChanged, which paints the swatch and
  // rebuilds the scale. The text is hexadecimal, padded to six digits after the $.
  ColorList->setItem(Row, 1, new QTableWidgetItem(QStringLiteral("$") + IntToHex(QColorToColor(C), 6)));
}

void EditGradient(TGradient &Gradient, TMemTable *Sem, int Col) {
  TfmGradSetup Dialog;
  // Must be set before exec, which shows the dialog and so loads the grid. The dialog keeps only
  // the address, and its edits have reached the caller's scale by the time exec returns.
  Dialog.Gradient = &Gradient;
  Dialog.SetSource(Sem, Col);
  Form(&Dialog);
  Dialog.exec();
}
