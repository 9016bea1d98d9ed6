#include "ui/PropertyDialog.h"

#include "core/Gradient.h"
#include "core/TreeModel.h"
#include "core/AttributeTable.h"
#include "tools/ParamDialog.h"
#include "ui/TreeGrid.h"

#include "FailureText.h"
#include "UiTestKit.h"
#include "frames/FramesTestKit.h"

#include <QComboBox>
#include <QPushButton>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace {

TStringList Struct(const QString &Text) {
  TStringList L;
  L.SetText(Text);
  return L;
}

const QChar Sub(0x1A);

// A dialog with rows: 0 Yes (L, 0=нет/1=да, value 1), 1 Color (RGB $0000FF),
// 2 Fixed ("-"), 3 Angle (F), 4 Scale (G, column from row Field), 5 Field (C).
struct TDialog {
  TfmPropertyEditor D;
  TDialog() {
    D.Init(Struct(QStringLiteral("Name\tCaption\tType\tList\tValue\r"
                                 "Yes\tДа или нет\tL\t0=нет") +
                  Sub +
                  QStringLiteral("1=да\t1\r"
                                 "Color\tЦвет\tRGB\t\t$0000FF\r"
                                 "Fixed\tТолько чтение\t-\t\tпостоянно\r"
                                 "Angle\tУгол\tF\t\t90\r"
                                 "Scale\tОттенки\tG\tField\t\r"
                                 "Field\tПоле\tC\t\tV")));
  }
  // Makes the value cell of a row active (rows are at the top level, in order).
  void Activate(int Row) { D.Inspector->SetActiveCell(Row, 1); }
};

} // namespace

TEST(PropertyDialog, FormAndBorder) {
  TDialog T;
  EXPECT_EQ(T.D.windowTitle(), QStringLiteral("Редактор свойств"));
  EXPECT_EQ(T.D.Inspector->PaintBox()->width(), 449);
  EXPECT_EQ(T.D.Inspector->SplitPos(), std::vector<int>{224});
  EXPECT_EQ(T.D.Inspector->View().size(), 6u);
  T.Activate(3);
  SaveGrab(T.D, QStringLiteral("property_dialog"));
}

TEST(PropertyDialog, ListRowShowsCaptionStoresKey) {
  TDialog T;
  T.Activate(0);
  auto *Box = qobject_cast<QComboBox *>(T.D.Inspector->EditControl);
  ASSERT_NE(Box, nullptr);
  EXPECT_EQ(Box->currentText(), QStringLiteral("да"));
  Box->setCurrentIndex(0);
  // Enter in the list moves on and stores the key.
  T.D.Inspector->KeyDownHandler(Qt::Key_Return, {});
  EXPECT_EQ(T.D.GetValue(QStringLiteral("yes")), QStringLiteral("0"));
  EXPECT_EQ(T.D.Inspector->ActiveRow(), 1);
  // A key that is no choice shows empty and opens with nothing chosen.
  T.D.SetValue(QStringLiteral("Yes"), QStringLiteral("5"));
  T.Activate(0);
  Box = qobject_cast<QComboBox *>(T.D.Inspector->EditControl);
  ASSERT_NE(Box, nullptr);
  EXPECT_EQ(Box->currentIndex(), -1);
  T.D.Inspector->ForceEditClose();
  EXPECT_EQ(T.D.GetValue(QStringLiteral("Yes")), QString());
}

TEST(PropertyDialog, ColourRowsAndReadOnlyRows) {
  TDialog T;
  T.D.Inspector->PaintBoxPaint();
  // Row 1 (y 16..31), value column from 225: painted red.
  EXPECT_EQ(T.D.Inspector->Bitmap().pixelColor(300, 24), QColor(255, 0, 0));
  // A row of type "-" gets no editor and a double-click changes nothing.
  T.Activate(2);
  EXPECT_EQ(T.D.Inspector->EditControl, nullptr);
  T.D.InspectorPaintBoxDblClick();
  EXPECT_EQ(T.D.GetValue(QStringLiteral("Fixed")), QStringLiteral("постоянно"));
  // The colour dialog opens on the row's colour; a chosen colour is stored.
  QColor Seen;
  T.D.ColorDialog = [&](QColor &C) {
    Seen = C;
    C = QColor(0, 255, 0);
    return true;
  };
  T.Activate(1);
  T.D.InspectorPaintBoxDblClick();
  EXPECT_EQ(Seen, QColor(255, 0, 0));
  EXPECT_EQ(T.D.GetValue(QStringLiteral("Color")), QStringLiteral("$00FF00"));
  // A colour-scale row takes its column name from the row its List names.
  TMemTable Sem;
  Sem.AddCol(QStringLiteral("U"));
  Sem.AddCol(QStringLiteral("V"));
  T.D.Sem = &Sem;
  int SeenCol = -1;
  T.D.GradientDialog = [&](TGradient &G, TMemTable *, int Col) {
    SeenCol = Col;
    G.Add(1, TBGR24::Create(0xFF0000));
  };
  T.Activate(4);
  T.D.InspectorPaintBoxDblClick();
  EXPECT_EQ(SeenCol, 2);
  TGradient Back;
  Back.ImportHex(T.D.GetValue(QStringLiteral("Scale")).toLatin1());
  EXPECT_EQ(Back.TableSize(), 1);
}

TEST(PropertyDialog, TextRowsAndResult) {
  TDialog T;
  T.Activate(3);
  auto *E = qobject_cast<QLineEdit *>(T.D.Inspector->EditControl);
  ASSERT_NE(E, nullptr);
  EXPECT_EQ(E->text(), QStringLiteral("90"));
  E->setText(QStringLiteral("abc")); // values are never checked
  T.D.OKButton->click();
  EXPECT_EQ(T.D.result(), QDialog::Accepted);
  EXPECT_EQ(T.D.GetValue(QStringLiteral("Angle")), QStringLiteral("abc"));
  EXPECT_TRUE(T.D.GetResult().startsWith(QStringLiteral("Yes=1\r\nColor=$0000FF\r\n")));
  EXPECT_EQ(T.D.KeyName(-1), QString());
  EXPECT_EQ(T.D.KeyName(6), QString());
  EXPECT_EQ(FailureOf([&] { T.D.Init(Struct(QStringLiteral("Caption\rx"))); }),
            QStringLiteral("Не найдены обязательные столбцы"));
}

TEST(PropertyDialog, CallbackListAndPropList) {
  TfmPropertyEditor D;
  int Asked = -1;
  D.Init(Struct(QStringLiteral("Name\tCaption\tType\rA\tПервый\tC\rB\tВторой\tL")),
         [&](int Row, TfmPropertyEditor *Inspector) {
           Asked = Row;
           EXPECT_EQ(Inspector->KeyName(Row), QStringLiteral("B"));
           return QStringLiteral("k=из списка");
         });
  D.SetValue(QStringLiteral("B"), QStringLiteral("k"));
  D.Inspector->PaintBoxPaint();
  EXPECT_EQ(Asked, 1);
  TMemTable Sem;
  Sem.AddCol(QStringLiteral("Name=Имя"));
  Sem.AddCol(QStringLiteral("D=Диаметр"));
  Sem.Add(5);
  Sem.Put(2, 5, QStringLiteral("100"), 0);
  TfmPropertyEditor L;
  L.PropList(&Sem, 5, nullptr);
  EXPECT_FALSE(L.BottomPanel->isVisible());
  EXPECT_EQ(L.GetValue(QStringLiteral("D")), QStringLiteral("100"));
  L.Inspector->SetActiveCell(1, 1);
  EXPECT_EQ(L.Inspector->EditControl, nullptr);
  SaveGrab(L, QStringLiteral("prop_list"));
}

// The tools' parameter dialog is this editor: presets shown, the list callback
// sees the open dialog's values, OK hands back every row and Cancel nothing.
TEST(PropertyDialog, ServesAsTheToolsParameterDialog) {
  QWidget Owner;
  InstallParamDialog(&Owner);
  TParamRequest R;
  R.Caption = QStringLiteral("Параметры");
  R.Struct = Struct(QStringLiteral("Name\tCaption\tType\rLayer\tСлой\tL\rRad\tРадиус\tF"));
  R.Presets.Add(QStringLiteral("Rad=2.5"));
  R.Presets.Add(QStringLiteral("Layer=b"));
  QString SeenLayer;
  R.Callback = [&](int Row, const TParamValues &Values) {
    SeenLayer = Values.GetValue(QStringLiteral("Layer"));
    return QStringLiteral("a=Первый\nb=Второй");
  };
  for (bool Accept : {true, false}) {
    OnModal<TfmPropertyEditor>([&](TfmPropertyEditor &D) {
      EXPECT_EQ(D.windowTitle(), QStringLiteral("Параметры"));
      EXPECT_EQ(D.GetValue(QStringLiteral("Rad")), QStringLiteral("2.5"));
      D.Inspector->PaintBoxPaint(); // the list row asks its choices to show its caption
      if (Accept)
        D.OKButton->click();
      else
        D.CancelButton->click();
    });
    TStringList Result;
    Result.Add(QStringLiteral("untouched"));
    EXPECT_EQ(AskParams(R, Result), Accept);
    if (Accept)
      EXPECT_EQ(Result.Text(), QStringLiteral("Layer=b\r\nRad=2.5\r\n"));
    else
      EXPECT_EQ(Result.Text(), QStringLiteral("untouched\r\n"));
  }
  EXPECT_EQ(SeenLayer, QStringLiteral("b"));
  ParamDialog() = nullptr;
  TStringList None;
  EXPECT_FALSE(AskParams(R, None));
}
