/*
 * Drives the gradient dialog through its grid, where column 0 holds a stop's value and column 1
 * its colour. The dialog works on the caller's TGradient through a pointer set before FormShow,
 * which fills the grid; edits in the grid then rebuild the gradient at once, with no OK step.
 * SetSource adds a table column from which two buttons work out the stop values.
 */
#include "ui/geo/GradSetup.h"

#include "core/Gradient.h"
#include "core/AttributeTable.h"

#include "../UiTestKit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include <gtest/gtest.h>

namespace {

// A cell without an item reads as an empty string, so a new row compares equal to a blank one.
QStringList Column0(const QTableWidget &T) {
  QStringList L;
  for (int r = 0; r < T.rowCount(); ++r)
    L << (T.item(r, 0) ? T.item(r, 0)->text() : QString());
  return L;
}

double StopValue(const TGradient &G, int I) {
  double V = -1;
  TBGR24 C;
  G.GetTable(I, V, C);
  return V;
}

} // namespace

TEST(GradSetup, ShowsStopsAndRebuilds) {
  TGradient G;
  TfmGradSetup D;
  D.Gradient = &G;
  D.FormShow();
  // An empty gradient still shows one blank row to type into.
  EXPECT_EQ(D.ColorList->rowCount(), 1);
  EXPECT_EQ(Column0(*D.ColorList), QStringList{QString()});
  EXPECT_EQ(D.windowTitle(), QStringLiteral("Настройка оттенков"));

  G.Add(0.004, TBGR24::Create(0x0000FF));
  G.Add(1.5, TBGR24::Create(0xFF0000));
  D.FormShow();
  EXPECT_EQ(Column0(*D.ColorList), (QStringList{"0.00", "1.50"}));
  D.ColorList->item(1, 0)->setText(QStringLiteral("2"));
  // The edit of row 1 rebuilt the whole gradient from the cell texts, so the first stop is now the
  // shown "0.00" and no longer 0.004.
  EXPECT_EQ(StopValue(G, 0), 0);
  EXPECT_EQ(StopValue(G, 1), 2);
  // A row 5 after a row 7 is left out.
  D.N1Click();
  D.ColorList->item(2, 1)->setText(QStringLiteral("$00FF00"));
  D.ColorList->item(1, 0)->setText(QStringLiteral("7"));
  D.ColorList->item(2, 0)->setText(QStringLiteral("5"));
  EXPECT_EQ(G.TableSize(), 2);
  // Removing the last row takes its stop out at once.
  D.N2Click();
  // The first removal dropped the row that had no stop; this one drops the 7 and leaves one stop.
  D.N2Click();
  EXPECT_EQ(G.TableSize(), 1);
  D.edDiscrete->setText(QStringLiteral("abc"));
  // Text that is not a number counts as 0.
  EXPECT_EQ(G.Discrete(), 0);
  D.edDiscrete->setText(QStringLiteral("0.5"));
  EXPECT_EQ(G.Discrete(), 0.5);
  D.cbAbsValues->click();
  EXPECT_TRUE(G.AbsValues());
}

TEST(GradSetup, RainbowAndColourCell) {
  TGradient G;
  TfmGradSetup D;
  D.Gradient = &G;
  D.FormShow();
  D.cbPreset->setCurrentIndex(1);
  ASSERT_EQ(G.TableSize(), 7);
  EXPECT_EQ(StopValue(G, 0), 0);
  EXPECT_EQ(StopValue(G, 6), 6);
  // Replaces the colour dialog; true means that a colour was chosen.
  D.dlgColor = [](QColor &C) {
    C = QColor(1, 2, 3);
    return true;
  };
  D.ColorListDblClick(0, 1);
  // The text has blue in the high byte and red in the low one, so red 1, green 2, blue 3 reads
  // $030201.
  EXPECT_EQ(D.ColorList->item(0, 1)->text(), QStringLiteral("$030201"));
  double V = 0;
  TBGR24 C;
  G.GetTable(0, V, C);
  EXPECT_EQ(C.AsInteger(), 0x030201);
  D.show();
  SaveGrab(D, QStringLiteral("rainbow"));
}

TEST(GradSetup, FillButtons) {
  TPromptRecorder Said;
  TMemTable Sem;
  Sem.AddCol(QStringLiteral("V=Величина"));
  for (int i = 0; i < 5; ++i) {
    Sem.Add(i + 1);
    // The values go in falling, 40 down to 0, while the filled grid must rise.
    Sem.Put(1, i + 1, QString::number(40 - 10 * i), 0);
  }
  TGradient G;
  TfmGradSetup D;
  D.Gradient = &G;
  D.FormShow();
  D.SetSource(nullptr, 0);
  // The dialog is not shown here, so isVisibleTo asks whether the button would appear along with
  // it.
  EXPECT_FALSE(D.btnEqInt->isVisibleTo(&D));
  D.SetSource(&Sem, 1);
  EXPECT_TRUE(D.btnEqInt->isVisibleTo(&D));
  D.N1Click();
  D.N1Click();
  D.N1Click();
  for (int r = 0; r < 4; ++r)
    D.ColorList->setItem(r, 1, new QTableWidgetItem(QStringLiteral("$000000")));
  D.btnEqInt->click();
  // Four rows split the range 0 to 40 into steps of 40 / 4 = 10, each row taking the lower end; 40
  // itself is no stop.
  EXPECT_EQ(Column0(*D.ColorList), (QStringList{"0", "10", "20", "30"}));
  D.btnEqCnt->click();
  EXPECT_EQ(Column0(*D.ColorList), (QStringList{"0", "10", "20", "30"}));
  EXPECT_EQ(G.TableSize(), 4);
  // Five values on five rows are too few; the grid stays.
  D.N1Click();
  D.btnEqCnt->click();
  EXPECT_EQ(Said.Messages, QStringList{QStringLiteral("Список значений слишком мал")});
  EXPECT_EQ(Column0(*D.ColorList), (QStringList{"0", "10", "20", "30", ""}));
}

TEST(GradSetup, ZeroRange) {
  TPromptRecorder Said;
  TMemTable Sem;
  Sem.AddCol(QStringLiteral("V"));
  for (int i = 0; i < 4; ++i) {
    Sem.Add(i + 1);
    Sem.Put(1, i + 1, QStringLiteral("7"), 0);
  }
  TGradient G;
  TfmGradSetup D;
  D.Gradient = &G;
  D.SetSource(&Sem, 1);
  D.FormShow();
  D.btnEqInt->click();
  // With equal values the range is 7 - 7 = 0, which leaves no step to divide into, so a message
  // appears.
  EXPECT_EQ(Said.Messages, QStringList{QStringLiteral("Диапазон значений равен нулю")});
}
