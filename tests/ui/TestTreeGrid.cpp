#include "ui/TreeGrid.h"

#include "core/TreeModel.h"

#include "UiTestKit.h"

#include <QLineEdit>
#include <QScrollBar>

#include <gtest/gtest.h>

namespace {

// A frame of 320 x 240 (paint box 304 wide) showing "r<pos>" or "c<pos>"
// texts, with Cols columns after the tree column.
struct TGrid {
  TfrmVTreeView F;
  explicit TGrid(int Cols = 0) {
    F.resize(320, 240);
    F.Init();
    F.AdditionalColCnt = Cols;
    F.OnGetText = [](TSubTree *N, int Pos, int Col) {
      if (!N)
        return QStringLiteral("Заголовок %1").arg(Col);
      return QStringLiteral("%1%2.%3").arg(N->Level() ? QLatin1Char('c') : QLatin1Char('r')).arg(Pos).arg(Col);
    };
  }
  TSubTree &Root() { return *F.RootNode(); }
};

} // namespace

TEST(TreeGrid, RowsAndMouseRow) {
  TGrid G;
  G.Root().SetCount(50);
  G.F.RebuildView();
  EXPECT_EQ(G.F.RowHeight(), 16);
  G.F.SetFirstRow(3);
  EXPECT_EQ(G.F.MouseRow(40), 5);
  G.F.PaintBoxMouseDown(Qt::LeftButton, {}, 100, 40);
  EXPECT_EQ(G.F.ActiveRow(), 5);
  EXPECT_TRUE(G.F.ScrollBar()->isVisibleTo(&G.F));
  // A click below the last row does nothing.
  G.F.SetFirstRow(0);
  G.Root().SetCount(2);
  G.F.RebuildView();
  G.F.PaintBoxMouseDown(Qt::LeftButton, {}, 100, 200);
  EXPECT_EQ(G.F.ActiveRow(), -1);
}

TEST(TreeGrid, ViewRowsSkipInvisibleAndCollapsed) {
  TGrid G;
  TSubTree &R = G.Root();
  R.SetCount(3);
  TSubTree *C = R.CreateSubTree(1);
  C->SetCount(2);
  C->Expanded = true;
  TSubTree *Hidden = R.CreateSubTree(2);
  Hidden->SetCount(4);
  Hidden->Expanded = true;
  R.SetVisible(2, false);
  G.F.RebuildView();
  const auto &V = G.F.View();
  ASSERT_EQ(V.size(), 4u);
  EXPECT_EQ(V[0].Node, &R);
  EXPECT_EQ(V[0].Pos, 0);
  EXPECT_EQ(V[1].Node, &R);
  EXPECT_EQ(V[1].Pos, 1);
  EXPECT_EQ(V[2].Node, C);
  EXPECT_EQ(V[2].Pos, 0);
  EXPECT_EQ(V[3].Node, C);
  EXPECT_EQ(V[3].Pos, 1);
  EXPECT_EQ(G.F.ViewPos(C, 1), 3);
  EXPECT_EQ(G.F.ViewPos(Hidden, 0), -1);
  // Removing a child rebuilds by itself.
  R.RemoveSubTree(1);
  EXPECT_EQ(G.F.View().size(), 2u);
}

TEST(TreeGrid, FixedRowStaysOnTop) {
  TGrid G(1);
  G.Root().SetCount(60);
  G.F.SetFixedRow(true);
  G.F.RebuildView();
  ASSERT_EQ(G.F.View()[0].Node, nullptr);
  G.F.SetFirstRow(10);
  G.F.PaintBoxPaint();
  // Screen row 0 is the header: its text differs from a data row's, so
  // compare the first row's pixels with a grid scrolled to the top.
  const QImage Scrolled = G.F.Bitmap().copy(0, 0, 300, 16);
  G.F.SetFirstRow(0);
  G.F.PaintBoxPaint();
  EXPECT_EQ(G.F.Bitmap().copy(0, 0, 300, 16), Scrolled);
  EXPECT_NE(G.F.Bitmap().copy(0, 16, 300, 16), Scrolled);
  SaveGrab(G.F, QStringLiteral("fixed_row"));
}

TEST(TreeGrid, ClickInIndentationExpands) {
  TGrid G(1);
  TSubTree &R = G.Root();
  R.SetCount(3);
  R.CreateSubTree(0)->SetCount(2);
  G.F.RebuildView();
  ASSERT_EQ(G.F.View().size(), 3u);
  G.F.PaintBoxMouseDown(Qt::LeftButton, {}, 5, 3); // left of (0 + 1) * 8
  EXPECT_TRUE(R.GeTSubTree(0)->Expanded);
  EXPECT_EQ(G.F.View().size(), 5u);
  EXPECT_EQ(G.F.ActiveRow(), 0);
  // On a row without a child the same press selects the cell.
  G.F.PaintBoxMouseDown(Qt::LeftButton, {}, 5, 16 * 3 + 3);
  EXPECT_EQ(G.F.ActiveRow(), 3);
  EXPECT_EQ(G.F.ActiveCol(), 0);
  EXPECT_EQ(G.F.View().size(), 5u);
  // Check signs toggle with OnNodeChecked.
  int Checked = 0;
  G.F.OnNodeChecked = [&](TSubTree *, int) { ++Checked; };
  R.CheckBox = true;
  G.F.PaintBoxMouseDown(Qt::LeftButton, {}, 10, 16 * 4 + 3); // root position 2, x < 2 * 8
  EXPECT_TRUE(R.GetChecked(2));
  EXPECT_EQ(Checked, 1);
  EXPECT_EQ(R.Selected(), 1);
  SaveGrab(G.F, QStringLiteral("expanded"));
}

TEST(TreeGrid, BordersAndDragging) {
  TGrid G(2);
  G.Root().SetCount(3);
  G.F.RebuildView();
  ASSERT_EQ(G.F.PaintBox()->width(), 304);
  ASSERT_EQ(G.F.SplitPos(), (std::vector<int>{101, 202}));
  // A click right of a border picks its column.
  G.F.PaintBoxMouseDown(Qt::LeftButton, {}, 150, 20);
  EXPECT_EQ(G.F.ActiveCol(), 1);
  // Grab the second border and drag it onto the first: it stops 20 away.
  G.F.PaintBoxMouseMove({}, 201, 20);
  G.F.PaintBoxMouseDown(Qt::LeftButton, {}, 201, 20);
  EXPECT_TRUE(G.F.Resizing());
  G.F.PaintBoxMouseMove({}, 60, 20);
  EXPECT_EQ(G.F.SplitPos()[1], 121);
  G.F.PaintBoxMouseUp(Qt::LeftButton, {}, 60, 20);
  EXPECT_FALSE(G.F.Resizing());
  // The first border dragged right stops 20 before the second one.
  G.F.PaintBoxMouseMove({}, 100, 5);
  G.F.PaintBoxMouseDown(Qt::LeftButton, {}, 100, 5);
  G.F.PaintBoxMouseMove({}, 250, 5);
  EXPECT_EQ(G.F.SplitPos()[0], 101);
  G.F.PaintBoxMouseUp(Qt::LeftButton, {}, 250, 5);
  SaveGrab(G.F, QStringLiteral("borders"));
}

TEST(TreeGrid, KeysAndMustFillEditor) {
  TPromptRecorder Said;
  TGrid G(1);
  G.Root().SetCount(3);
  QString Stored;
  bool Empty = false;
  G.F.OnGetEditControl = [&]() -> QWidget * {
    auto *E = new QLineEdit(Empty ? QString() : QStringLiteral("x"));
    E->setToolTip(QStringLiteral("исходное"));
    E->setProperty("Tag", 1);
    return E;
  };
  G.F.OnEditExit = [&](QWidget *W) { Stored = static_cast<QLineEdit *>(W)->text(); };
  G.F.RebuildView();
  ASSERT_TRUE(G.F.SetActiveCell(1, 1));
  G.F.KeyDownHandler(Qt::Key_Down, {});
  EXPECT_EQ(G.F.ActiveRow(), 2);
  EXPECT_EQ(Stored, QStringLiteral("x"));
  G.F.KeyDownHandler(Qt::Key_Down, {});
  EXPECT_EQ(G.F.ActiveRow(), 2);
  G.F.SetActiveCell(0, 1);
  G.F.KeyDownHandler(Qt::Key_Up, {});
  EXPECT_EQ(G.F.ActiveRow(), 0);
  // Escape puts back the hint.
  auto *E = static_cast<QLineEdit *>(G.F.EditControl);
  E->setText(QStringLiteral("новое"));
  G.F.KeyDownHandler(Qt::Key_Escape, {});
  EXPECT_EQ(E->text(), QStringLiteral("исходное"));
  // An empty must-fill field keeps its editor and the cell.
  E->clear();
  EXPECT_FALSE(G.F.SetActiveCell(1, 1));
  EXPECT_EQ(Said.Messages, QStringList{QStringLiteral("Пустое значение недопустимо")});
  EXPECT_EQ(G.F.EditControl, E);
  EXPECT_EQ(G.F.ActiveRow(), 0);
  EXPECT_FALSE(G.F.ForceEditClose());
  E->setText(QStringLiteral("y"));
  EXPECT_TRUE(G.F.ForceEditClose());
  EXPECT_EQ(G.F.EditControl, nullptr);
  EXPECT_EQ(Stored, QStringLiteral("y"));
}

TEST(TreeGrid, RubberBand) {
  TGrid G;
  G.Root().SetCount(5);
  G.F.RebuildView();
  int Reports = 0;
  QRect Got;
  G.F.OnSelectRect = [&](QRect &R, Qt::MouseButton, Qt::KeyboardModifiers) {
    ++Reports;
    Got = R;
  };
  G.F.PaintBoxMouseDown(Qt::LeftButton, {}, 50, 10);
  G.F.PaintBoxMouseMove({}, 50, 40);
  G.F.PaintBoxMouseUp(Qt::LeftButton, {}, 50, 40);
  EXPECT_EQ(Reports, 0);
  G.F.PaintBoxMouseDown(Qt::LeftButton, {}, 50, 10);
  G.F.PaintBoxMouseMove({}, 90, 40);
  G.F.PaintBoxMouseUp(Qt::LeftButton, {}, 90, 40);
  EXPECT_EQ(Reports, 1);
  EXPECT_EQ(Got.topLeft(), QPoint(50, 10));
}

TEST(TreeGrid, AfterFreeNothingHappens) {
  TGrid G(1);
  G.Root().SetCount(3);
  G.F.RebuildView();
  G.F.Free();
  EXPECT_EQ(G.F.RootNode(), nullptr);
  G.F.RebuildView();
  G.F.PaintBoxMouseDown(Qt::LeftButton, {}, 10, 10);
  EXPECT_FALSE(G.F.SetActiveCell(0, 0));
}
