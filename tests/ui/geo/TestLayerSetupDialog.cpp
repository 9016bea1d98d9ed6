/*
 * Checks how the layer dialog carries a layer's settings into its widgets and back, and how it
 * calls the gradient and width editors. FormActivate loads the widgets from FLayer, the first
 * button writes them back, and the second leaves the layer's texts alone. Modal dialogs are
 * answered by a zero timer queued before the call that blocks, since the dialog's own event loop
 * serves it. The hooks set by InstallLayerSetup are shared by the whole process, so the test that
 * installs them clears them again.
 */
#include "ui/geo/LayerSetupDialog.h"

#include "core/Gradient.h"
#include "core/AttributeTable.h"
#include "geo/LegendLayer.h"
#include "geo/VectorLayer.h"
#include "ui/geo/TableEditor.h"
#include "ui/geo/WidthSetup.h"

#include "../UiTestKit.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QStackedWidget>
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QSpinBox>

#include <gtest/gtest.h>

namespace {

// A pipe layer captioned "Трубы" with a text column and a numeric one.
struct TPipes {
  VGLayer Layer{QStringLiteral("Pipes=Трубы"), 3};
  TfmLayerSetup D;
  TPipes() {
    Layer.Sem()->AddCol(QStringLiteral("Name=Имя"));
    Layer.Sem()->AddCol(QStringLiteral("D=Диаметр\rType=N"));
    // The sign carries the scale box: "-2" means width 2 with scaling off, while a positive size
    // such as the font's "10" has it on.
    Layer.PenWidth = QStringLiteral("-2");
    Layer.FontSize = QStringLiteral("10");
    Layer.DrawField = QStringLiteral("Name");
    Layer.ColorField = QStringLiteral("D");
    // FormActivate reads the layer, so FLayer must be set first.
    D.FLayer = &Layer;
    D.FormActivate();
  }
};

} // namespace

TEST(LayerSetup, SizesRoundTrip) {
  TPipes T;
  EXPECT_TRUE(T.D.windowTitle().endsWith(QStringLiteral(" Трубы")));
  EXPECT_EQ(T.D.seFrameWidth->value(), 2);
  EXPECT_FALSE(T.D.cbFrameScale->isChecked());
  EXPECT_EQ(T.D.GradField->currentText(), QStringLiteral("Диаметр"));
  EXPECT_EQ(T.D.cbLabelField->currentText(), QStringLiteral("Имя"));
  T.D.BitBtn1->click();
  // An untouched dialog must write back the same texts, sign included.
  EXPECT_EQ(T.Layer.PenWidth, QStringLiteral("-2"));
  EXPECT_EQ(T.Layer.FontSize, QStringLiteral("10"));
  EXPECT_EQ(T.Layer.DrawField, QStringLiteral("Name"));
  EXPECT_EQ(T.Layer.ColorField, QStringLiteral("D"));
  T.D.cbLabelScale->setChecked(false);
  // Entry 0 of the field list stands for no field and stores an empty name.
  T.D.cbLabelField->setCurrentIndex(0);
  T.D.cbSymbol->setCurrentIndex(3);
  T.D.BitBtn1Click();
  EXPECT_EQ(T.Layer.FontSize, QStringLiteral("-10"));
  EXPECT_EQ(T.Layer.DrawField, QString());
  EXPECT_EQ(T.Layer.DrawCharCode, quint16('H'));
  T.D.show();
  T.D.ListBox->setCurrentRow(1);
  SaveGrab(T.D, QStringLiteral("layer_setup"));
}

TEST(LayerSetup, CancelKeepsTheEditedScale) {
  TPipes T;
  int SeenCol = -1;
  // Replaces the gradient editor and changes the gradient it is handed, which is the layer's own.
  T.D.GradientDialog = [&](TGradient &G, TMemTable *, int Col) {
    SeenCol = Col;
    G.Add(5, TBGR24::Create(0xFF));
  };
  T.D.seFrameWidth->setValue(7);
  T.D.pbGradClick();
  T.D.BitBtn2->click();
  // The colour field "D" is the second column added, hence 2.
  EXPECT_EQ(SeenCol, 2);
  // The scale was edited in place, so Cancel does not take the new stop back, while the width 7
  // typed in the dialog is dropped.
  EXPECT_EQ(T.Layer.Gradient.TableSize(), 1);
  EXPECT_EQ(T.Layer.PenWidth, QStringLiteral("-2"));
  EXPECT_EQ(T.D.pbGrad->toolTip(), QString::fromLatin1(T.Layer.Gradient.ExportHex()));
}

TEST(LayerSetup, WidthRowsBecomeLines) {
  TStringList Widths;
  Widths.Add(QStringLiteral("100=2"));
  Widths.Add(QStringLiteral("300=5"));
  bool Edited = false;
  // The user empties the second width and closes the grid editor.
  QTimer::singleShot(0, [&] {
    auto *Grid = qobject_cast<TEditSemForm *>(QApplication::activeModalWidget());
    ASSERT_NE(Grid, nullptr);
    EXPECT_EQ(Grid->windowTitle(), QStringLiteral("Редактор таблиц"));
    ASSERT_TRUE(Grid->DataGridSelectCell(1, 1));
    Grid->MEdit->clear();
    // A failed ASSERT only leaves this lambda, so the flag proves that the steps above were
    // reached and passed.
    Edited = true;
    Grid->close();
  });
  EditWidthList(Widths);
  EXPECT_TRUE(Edited);
  // Each grid row becomes a "value=width" line again, and the emptied width is written as 0.
  EXPECT_EQ(Widths.Text(), QStringLiteral("100=2\r\n300=0\r\n"));
}

TEST(LayerSetup, InstalledAsTheLayerDialog) {
  InstallLayerSetup();
  VGLayer Layer(QStringLiteral("L=Слой"), 3);
  QTimer::singleShot(0, [] {
    if (auto *D = qobject_cast<TfmLayerSetup *>(QApplication::activeModalWidget()))
      D->BitBtn2->click();
  });
  // Setup reports true and asks for a repaint even though the dialog was cancelled.
  EXPECT_TRUE(Layer.Setup());
  EXPECT_TRUE(Layer.NeedToRepaint);
  EXPECT_TRUE(bool(TVGLegend::GradientEditor()));
  EXPECT_TRUE(bool(TVGLegend::WidthListEditor()));
  VGLayer::SetupDialog() = nullptr;
  TVGLegend::GradientEditor() = nullptr;
  TVGLegend::WidthListEditor() = nullptr;
}

TEST(LayerSetup, EveryPageShowsItsCaptionsWhole) {
  TPipes T;
  T.D.show();
  for (int Page = 0; Page < T.D.ListBox->count(); ++Page) {
    T.D.ListBox->setCurrentRow(Page);
    // Lets the new page be laid out before its widgets are measured.
    QApplication::processEvents();
    QWidget *P = T.D.PageControl->currentWidget();
    SaveGrab(T.D, QStringLiteral("layer_setup_page%1").arg(Page));
    for (QWidget *W : P->findChildren<QWidget *>()) {
      QString Text;
      if (auto *B = qobject_cast<QAbstractButton *>(W))
        Text = B->text();
      else if (auto *L = qobject_cast<QLabel *>(W))
        Text = L->text();
      if (Text.isEmpty() || !W->isVisible())
        continue;
      // A widget narrower than its size hint would cut its caption.
      EXPECT_GE(W->width(), W->sizeHint().width()) << "page " << Page << ": " << Text.toStdString();
      EXPECT_TRUE(P->rect().contains(W->geometry())) << "page " << Page << ": " << Text.toStdString();
    }
  }
}
