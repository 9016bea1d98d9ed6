/*
 * Exercises the grid editor, which edits several string lists side by side, one list per column
 * and one line per row. SetColumns hands over pointers to the lists, and FormActivate then fills
 * the grid. Selecting a cell opens an editor on it, after the text of the one open before has been
 * checked and stored; a failed check refuses the move. AcceptEdit stores without moving. The rest
 * covers the chart preview, the clipboard, lookups and columns tied to a map layer.
 */
#include "ui/geo/TableEditor.h"

#include "core/StringList.h"
#include "core/AttributeTable.h"
#include "geo/VectorLayer.h"

#include "../UiTestKit.h"

#include <QAreaSeries>
#include <QChartView>
#include <QClipboard>
#include <QComboBox>
#include <QApplication>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QGuiApplication>
#include <QLineEdit>
#include <QLineSeries>
#include <QTableWidget>

#include <gtest/gtest.h>

namespace {

TStringList Lines(const QStringList &L) {
  TStringList S;
  for (const QString &V : L)
    S.Add(V);
  return S;
}

QStringList Values(const TStringList &S) {
  QStringList L;
  for (int i = 0; i < S.Count(); ++i)
    L << S[i];
  return L;
}

// Two columns: "Значение" (F) and "Толщина" (N).
struct TTwo {
  // The form keeps pointers to both lists, so they are declared before it and outlive it.
  TStringList X;
  // One line shorter than the default X, which makes the form pad it.
  TStringList Y = Lines({"2", "6"});
  TEditSemForm F;
  explicit TTwo(const QStringList &Xs = {"100", "300", "200"}) : X(Lines(Xs)) {
    TEditSemForm::TColumn A;
    A.Data = &X;
    A.DataType = QStringLiteral("F");
    A.Caption = QStringLiteral("Значение");
    TEditSemForm::TColumn B;
    B.Data = &Y;
    B.DataType = QStringLiteral("N");
    B.Caption = QStringLiteral("Толщина");
    F.SetColumns({A, B});
    F.FormActivate();
  }
};

} // namespace

TEST(GridEditor, PadsAndCharts) {
  TTwo T;
  EXPECT_EQ(T.Y.Count(), 3);
  EXPECT_EQ(T.F.DataGrid->rowCount(), 3);
  EXPECT_EQ(T.F.DataGrid->item(2, 0)->text(), QStringLiteral("200"));
  // The third row has no thickness yet, so it gives no chart point.
  EXPECT_EQ(T.F.ChartLine->points(), (QList<QPointF>{{100, 2}, {300, 6}}));
  T.Y.Put(2, QStringLiteral("4"));
  T.F.AcceptEdit();
  T.F.show();
  SaveGrab(T.F, QStringLiteral("grid_editor"));
}

// The preview is narrow: its axis labels must still be read whole, not "1...".
TEST(GridEditor, ThePreviewShowsItsAxisLabelsWhole) {
  for (const QStringList &X : {QStringList{"100", "300", "200"}, QStringList{"2500", "12000", "40000"}}) {
    TTwo T(X);
    T.F.show();
    QApplication::processEvents();
    SaveGrab(T.F, QStringLiteral("grid_editor_") + X.back());
    QStringList Labels;
    for (QGraphicsItem *I : T.F.Chart->scene()->items())
      if (auto *Text = dynamic_cast<QGraphicsTextItem *>(I); Text && Text->isVisible())
        Labels << Text->toPlainText();
    // Without this check the loop below would pass on a chart where no label was found.
    EXPECT_FALSE(Labels.isEmpty());
    // The chart may shorten a label with three dots or with the single ellipsis character, so both
    // are looked for.
    for (const QString &L : Labels)
      EXPECT_FALSE(L.contains(QStringLiteral("...")) || L.contains(QChar(0x2026))) << L.toStdString();
  }
}

TEST(GridEditor, ChecksKeepTheEditor) {
  TPromptRecorder Said;
  TTwo T;
  // The arguments are column, then row, both from 0.
  ASSERT_TRUE(T.F.DataGridSelectCell(0, 1));
  // The form is never shown here, so isVisible would be false in any case; isHidden tells whether
  // the editor itself was hidden.
  ASSERT_FALSE(T.F.MEdit->isHidden());
  T.F.MEdit->setText(QStringLiteral("abc"));
  EXPECT_FALSE(T.F.DataGridSelectCell(0, 2));
  EXPECT_EQ(Said.Messages, QStringList{QStringLiteral("Требуется числовое значение")});
  // EditRow counts from 1, so grid row 1 is 2: the refused move left the editor where it was.
  EXPECT_EQ(T.F.EditRow, 2);
  EXPECT_FALSE(T.F.MEdit->isHidden());
  T.F.MEdit->setText(QStringLiteral("250"));
  EXPECT_TRUE(T.F.DataGridSelectCell(0, 2));
  // The number passed the check, so the move went through and stored the text on the way.
  EXPECT_EQ(T.X[1], QStringLiteral("250"));
}

TEST(GridEditor, RequiredEmptyStaysSilently) {
  TPromptRecorder Said;
  TStringList D = Lines({"a", "b"});
  TEditSemForm F;
  TEditSemForm::TColumn C;
  C.Data = &D;
  C.Required = true;
  F.SetColumns({C});
  F.FormActivate();
  ASSERT_TRUE(F.DataGridSelectCell(0, 0));
  F.MEdit->clear();
  // An empty required cell holds the editor just as a wrong number does, but without a message.
  EXPECT_FALSE(F.DataGridSelectCell(0, 1));
  EXPECT_TRUE(Said.Messages.isEmpty());
  EXPECT_EQ(F.EditRow, 1);
}

TEST(GridEditor, EnterOnLastRowAppends) {
  TTwo T;
  T.F.DataGrid->setCurrentCell(2, 0);
  T.F.ControlKeyPress(Qt::Key_Return);
  // Enter on the last row adds a line to both lists, which keeps them the same length.
  EXPECT_EQ(T.X.Count(), 4);
  EXPECT_EQ(T.Y.Count(), 4);
  EXPECT_EQ(T.F.DataGrid->currentRow(), 3);
  EXPECT_EQ(T.F.EditRow, 4);
  T.F.DataGrid->setCurrentCell(1, 0);
  T.F.ControlKeyPress(Qt::Key_Return);
  EXPECT_EQ(T.F.DataGrid->currentRow(), 2);
  // Enter on a row further up only moves down and adds nothing.
  EXPECT_EQ(T.X.Count(), 4);
}

TEST(GridEditor, CopyAndPaste) {
  TPromptRecorder Said;
  TTwo T;
  T.F.CopyButtonClick();
  const QString Text = QGuiApplication::clipboard()->text();
  // Cells are parted by tabs and rows end in CR LF; the padded thickness leaves a tab with nothing
  // after it.
  EXPECT_EQ(Text, QStringLiteral("100\t2\r\n300\t6\r\n200\t\r\n"));
  T.X.Clear();
  T.Y.Clear();
  // The recorder answers the question about losing the present data, so the paste goes on.
  Said.Reply = TAnswer::Yes;
  T.F.PasteButtonClick();
  EXPECT_EQ(Said.Questions, QStringList{QStringLiteral("Имеющаяся информация будет потеряна. Продолжить?")});
  EXPECT_EQ(Values(T.X), (QStringList{"100", "300", "200"}));
  EXPECT_EQ(Values(T.Y), (QStringList{"2", "6", ""}));
  // Into three columns the same text does not fit.
  TStringList Z;
  TEditSemForm Three;
  TEditSemForm::TColumn C;
  C.Data = &T.X;
  TEditSemForm::TColumn D = C;
  D.Data = &T.Y;
  TEditSemForm::TColumn E = C;
  E.Data = &Z;
  Three.SetColumns({C, D, E});
  Three.FormActivate();
  Three.PasteButtonClick();
  EXPECT_EQ(Said.Messages, QStringList{QStringLiteral("Неверное количество столбцов в данных")});
  // The column count is checked before the question is put, so the count stays at the one from the
  // first paste.
  EXPECT_EQ(Said.Questions.size(), 1);
}

TEST(GridEditor, TimeMaskLookupAndAnswer) {
  TStringList Time = Lines({"12:30"});
  TStringList Prev = Lines({"12:30"});
  TStringList Kind = Lines({"b"});
  TStringList KindPrev = Lines({"b"});
  TStringList Lookup = Lines({"a=Первый", "b=Второй"});
  TEditSemForm F;
  // Set before the cell is opened, as the time mask depends on it: without seconds it has two
  // groups of digits.
  F.UseSeconds = false;
  TEditSemForm::TColumn A;
  A.Data = &Time;
  A.PrevData = &Prev;
  A.DataType = QStringLiteral("TIME");
  TEditSemForm::TColumn B;
  B.Data = &Kind;
  B.PrevData = &KindPrev;
  B.Lookup = &Lookup;
  F.SetColumns({A, B});
  F.FormActivate();
  EXPECT_EQ(F.DataGrid->item(0, 1)->text(), QStringLiteral("Второй"));
  ASSERT_TRUE(F.DataGridSelectCell(0, 0));
  EXPECT_EQ(F.MEdit->property("EditMask").toString(), QStringLiteral("!90:00;1;_"));
  // In EditMask 0 is a required digit and 9 an optional one; Qt's input mask has them the other
  // way round, so 90:00 turns into 09:99.
  EXPECT_EQ(F.MEdit->inputMask(), QStringLiteral("09:99;_"));
  ASSERT_TRUE(F.DataGridSelectCell(1, 0));
  EXPECT_EQ(Time[0], QStringLiteral("12:30"));
  ASSERT_FALSE(F.ComboBox->isHidden());
  // The cell holds the key "b", the second lookup line, so the list opens at index 1.
  EXPECT_EQ(F.ComboBox->currentIndex(), 1);
  // The lists still equal their PrevData copies; storing "a" over "b" below makes them differ.
  EXPECT_FALSE(ColumnsChanged({A, B}));
  F.ComboBox->setCurrentIndex(0);
  ASSERT_TRUE(F.AcceptEdit());
  EXPECT_EQ(Kind[0], QStringLiteral("a"));
  EXPECT_TRUE(ColumnsChanged({A, B}));
  A.PrevData = nullptr;
  Kind.Put(0, QStringLiteral("b"));
  // Kind is back to its old value, so the change comes from column A alone: a column without
  // PrevData counts as changed.
  EXPECT_TRUE(ColumnsChanged({A, B}));
}

TEST(GridEditor, MapLayerColumns) {
  TPromptRecorder Said;
  VGLayer Nodes(QStringLiteral("Nodes=Узлы"), 1);
  Nodes.Sem()->AddCol(QStringLiteral("Name=Имя"));
  // NewGeom returns the object's id, which also keys its row in the attribute table.
  const qint64 A = Nodes.NewGeom(TGeometry(TFPoint{1, 2}));
  const qint64 B = Nodes.NewGeom(TGeometry(TFPoint{3, 4}));
  Nodes.Sem()->Put(1, A, QStringLiteral("Узел А"), 0);
  Nodes.Sem()->Put(1, B, QStringLiteral("Узел Б"), 0);
  TStringList Ids = Lines({QString::number(A)});
  TStringList Free = Lines({QStringLiteral("как есть")});
  TEditSemForm F;
  TEditSemForm::TColumn ById;
  ById.Data = &Ids;
  // With LULayer set, DataType decides what is stored: "N" keeps the object's id, "C" the text
  // itself.
  ById.LULayer = &Nodes;
  ById.DataType = QStringLiteral("N");
  TEditSemForm::TColumn Typed = ById;
  Typed.Data = &Free;
  Typed.DataType = QStringLiteral("C");
  F.SetColumns({ById, Typed});
  F.FormActivate();
  // An id column shows the object's name and stores the id behind it.
  ASSERT_TRUE(F.DataGridSelectCell(0, 0));
  EXPECT_EQ(F.MEdit->text(), QStringLiteral("Узел А"));
  ASSERT_NE(F.Button, nullptr);
  // Replaces picking on the map: the layer and id come back through the references, and true means
  // that something was picked.
  F.GetMapObj = [&](VGLayer *&Layer, qint64 &ID) {
    Layer = &Nodes;
    ID = B;
    return true;
  };
  F.PickButtonClick();
  EXPECT_EQ(F.MEdit->text(), QStringLiteral("Узел Б"));
  ASSERT_TRUE(F.AcceptEdit());
  EXPECT_EQ(Ids[0], QString::number(B));
  // A layer column of another form keeps what was typed: its hint holds no id.
  ASSERT_TRUE(F.DataGridSelectCell(1, 0));
  // The text column gets no pick button, unlike the id column.
  EXPECT_EQ(F.Button, nullptr);
  F.MEdit->setText(QStringLiteral("новое"));
  ASSERT_TRUE(F.AcceptEdit());
  EXPECT_EQ(Free[0], QStringLiteral("новое"));
  // An object of another layer is refused.
  VGLayer Other(QStringLiteral("Other=Другие"), 1);
  ASSERT_TRUE(F.DataGridSelectCell(0, 0));
  F.GetMapObj = [&](VGLayer *&Layer, qint64 &ID) {
    Layer = &Other;
    ID = 1;
    return true;
  };
  F.PickButtonClick();
  // The message names the expected layer by its caption.
  EXPECT_EQ(Said.Messages, QStringList{QStringLiteral("Ожидался объект из слоя Узлы")});
}
