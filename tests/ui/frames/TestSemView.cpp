/*
 * Tests the attribute table window of a layer: what its grid shows, how cells are edited in place
 * and what closing writes back. Most tests build a TWindow, which fills a table and opens the
 * window on it, then drive the widgets or the window's Core and read the outcome from the table,
 * the grid model or the recorded messages. Two numberings meet here: grid column 0 is the row
 * number and hidden columns are left out, while the table counts all its columns from 1. The last
 * tests answer modal dialogs from OnModal handlers.
 */
#include "ui/frames/SemView.h"
#include "ui/frames/SemTableModel.h"

#include "core/Errors.h"
#include "core/AttributeTable.h"
#include "geo/Geometry.h"
#include "geo/VectorLayer.h"
#include "map/MapModel.h"

#include "ui/PropertyDialog.h"
#include "ui/TreeGrid.h"

#include "../../map/MapTestKit.h"
#include "../UiTestKit.h"
#include "FramesTestKit.h"

#include <QAction>
#include <QComboBox>
#include <QFontMetrics>
#include <QFont>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace {

// A layer with its table, and a window open on it. The window works on the layer, so the
// destructor body deletes it before the members go. QPointer turns null if the window has been
// destroyed earlier, and deleting null does nothing. Prompt is the first member, so it exists
// before the window and outlives it.
struct TWindow {
  TPromptRecorder Prompt;
  std::unique_ptr<VGLayer> Layer = std::make_unique<VGLayer>(QStringLiteral("Trees=Деревья"), 1);
  QPointer<TfmSemView> W = new TfmSemView;
  TMemTable &T() { return *Layer->Sem(); }

  TWindow(const QStringList &Defs, const QStringList &Rows) {
    // Columns get a width before Init, because a column of width 0 is not shown.
    for (const QString &d : Defs)
      T().SetWidth(T().AddCol(d), 70);
    double x = 0;
    for (const QString &r : Rows) {
      const qint64 id = Layer->NewGeom(TGeometry(TFPoint{x, x}));
      x += 1;
      // Tabs part the cells, and cell c goes to table column c + 1: the first cell of a row lands
      // in column 1.
      const QStringList cells = r.split(QLatin1Char('\t'));
      for (int c = 0; c < cells.size(); ++c)
        T().Put(c + 1, id, cells[c], 0);
    }
    W->resize(500, 300);
    W->Init(Layer.get(), true, nullptr);
  }
  ~TWindow() { delete W.data(); }
  QVariant Data(int Row, int Col, int Role = Qt::DisplayRole) { return W->Model->index(Row, Col).data(Role); }
};

} // namespace

TEST(SemView, GridShowsRowNumbersFirstLinesBoldSelectionAndStatus) {
  TWindow w({QStringLiteral("A=Альфа"), QStringLiteral("B")},
            {QStringLiteral("1\tx"), QStringLiteral("2\ty\r\nz"), QStringLiteral("3\tw")});
  w.T().SetMask(w.T().GetKey(1), TTag::kMaskSelected);
  w.W->FormPaint();
  EXPECT_EQ(w.W->windowTitle(), QStringLiteral("Семантика (Деревья)"));
  EXPECT_EQ(w.W->Model->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("№ п/п"));
  EXPECT_EQ(w.W->Model->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Альфа"));
  EXPECT_EQ(w.Data(2, 0).toString(), QStringLiteral("3"));
  EXPECT_EQ(w.Data(1, 2).toString(), QStringLiteral("y..."));
  // Bold follows the record's own mask, set on row 1 alone; the background checked further down
  // follows the grid's selection, which covers rows 0 and 1.
  EXPECT_TRUE(w.Data(1, 1, Qt::FontRole).value<QFont>().bold());
  EXPECT_FALSE(w.Data(0, 1, Qt::FontRole).value<QFont>().bold());
  EXPECT_EQ(w.W->StatusPanel->text(), QStringLiteral("Выделено: 1 / 3"));
  EXPECT_EQ(w.W->StringGrid->columnWidth(1), 70);
  EXPECT_EQ(w.W->StringGrid->verticalHeader()->defaultSectionSize(), 16);
  w.W->StringGrid->setCurrentIndex(w.W->Model->index(0, 1));
  w.W->StringGrid->selectionModel()->select(QItemSelection(w.W->Model->index(0, 1), w.W->Model->index(1, 2)),
                                            QItemSelectionModel::ClearAndSelect);
  EXPECT_EQ(w.Data(0, 1, Qt::BackgroundRole).value<QColor>(), QColor(238, 238, 255));
  EXPECT_EQ(w.Data(2, 1, Qt::BackgroundRole).value<QColor>(), QColor(Qt::white));
  QStringList menus;
  for (QAction *a : w.W->menuBar()->actions())
    menus.append(a->text());
  EXPECT_EQ(menus, (QStringList{QStringLiteral("Столбцы"), QStringLiteral("Структура"), QStringLiteral("Строки"),
                                QStringLiteral("Выделение")}));
  EXPECT_EQ(w.W->sbSelOr->text(), QStringLiteral("ИЛИ"));
  SaveGrab(*w.W, QStringLiteral("SemView"));
}

TEST(SemView, ColumnItemsShowAndHideAndTheHeaderSorts) {
  TWindow w({QStringLiteral("A\rType=F"), QStringLiteral("B")}, {QStringLiteral("3\ta"), QStringLiteral("\tb")});
  // Width 0 hides B, so Init leaves the row number and A: two columns.
  w.T().SetWidth(2, 0);
  w.W->Init(w.Layer.get(), true, nullptr);
  EXPECT_EQ(w.W->Model->columnCount(), 2);
  // The items are keyed by table column number, 1 and 2 here, so 2 is B's item even while B has no
  // grid column.
  w.W->FRuntimeItems[2]->trigger();
  EXPECT_EQ(w.W->Model->columnCount(), 3);
  EXPECT_EQ(w.W->StringGrid->columnWidth(2), 40); // fitted to "B", "a" and "b": the least width
  w.W->HeaderClick(1);
  // The empty value sorts before 3. Column 0 still reads 1, as it numbers the rows on screen and
  // not the records.
  EXPECT_EQ(w.Data(0, 1).toString(), QString());
  EXPECT_EQ(w.Data(0, 0).toString(), QStringLiteral("1"));
  // A second Init names the layer once.
  w.W->Init(w.Layer.get(), true, nullptr);
  EXPECT_EQ(w.W->windowTitle(), QStringLiteral("Семантика (Деревья)"));
  EXPECT_EQ(w.W->FRuntimeItems.size(), 2);
}

TEST(SemView, ATemplateLayerOpensWithEveryColumnWideEnoughAndNoWrappedValue) {
  TAlphaRender m;
  ASSERT_EQ(MapTest::Load(m, MapTest::TemplateLines("Empty.darOdizo")), QString());
  VGLayer *junctions = m.GetLayer(MapTest::Full("Model", "Junction"));
  ASSERT_NE(junctions, nullptr);
  TMemTable &t = *junctions->Sem();
  const QString street = QStringLiteral("ул. Краснознаменная, д. 115, корпус 2");
  for (int i = 0; i < 3; ++i) {
    const qint64 id = junctions->NewGeom(TGeometry(TFPoint{double(i), 0}));
    t.Put(t.ColID("Name"), id, QStringLiteral("J-%1").arg(i + 1), 0);
    t.Put(t.ColID("Addr"), id, street, 0);
    t.Put(t.ColID("Elevation"), id, QString::number(100 + i), 0);
  }
  TPromptRecorder prompt;
  QPointer<TfmSemView> w = new TfmSemView;
  w->resize(1200, 400);
  w->Init(junctions, false, &m);
  QTableView *grid = w->StringGrid;
  // Every column the editor offers shows, none of them left at no width.
  const int offered = int(w->FRuntimeItems.size());
  ASSERT_GT(offered, 10);
  EXPECT_EQ(w->Model->columnCount(), offered + 1);
  const QFontMetrics header = grid->horizontalHeader()->fontMetrics();
  for (int c = 1; c < w->Model->columnCount(); ++c) {
    const QString caption = w->Model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    // A column must be as wide as its caption, but no more than 320 - 24 = 296 is asked for, so a
    // longer caption may be cut.
    EXPECT_GE(grid->columnWidth(c), std::min(header.horizontalAdvance(caption), 320 - 24)) << caption.toStdString();
  }
  EXPECT_FALSE(grid->wordWrap());
  EXPECT_EQ(grid->horizontalHeader()->textElideMode(), Qt::ElideRight);
  EXPECT_FALSE(w->SpeedButton1->icon().isNull());
  EXPECT_FALSE(w->SpeedButton2->icon().isNull());
  SaveGrab(*w, QStringLiteral("SemView_template_junctions"));
  // No TWindow looks after this window, so it is deleted here, while m and the layer it shows are
  // still alive.
  delete w.data();
}

TEST(SemView, TypedValuesLandInTheirOwnCellsWithHiddenColumnsBetween) {
  // Columns B and D are hidden, so grid and table numbers differ; every shown
  // cell is edited as a user does it: double-click, type, Enter.
  TWindow w({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C\rType=F"), QStringLiteral("D"),
             QStringLiteral("E")},
            {QStringLiteral("a1\tb1\t1\td1\te1"), QStringLiteral("a2\tb2\t2\td2\te2")});
  // Widths of -70 and 0 both hide a column: five columns less two, plus the row number, make four.
  w.T().SetWidth(2, -70);
  w.T().SetWidth(4, 0);
  w.W->Init(w.Layer.get(), true, nullptr);
  ASSERT_EQ(w.W->Model->columnCount(), 4);
  w.W->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(w.W));
  QTableView *grid = w.W->StringGrid;
  // The table columns behind grid columns 1 to 3. If the grid number were used for the write, an
  // edit in grid column 2 would land in the hidden B instead of C.
  const QList<int> shown{1, 3, 5};
  for (int row = 0; row < 2; ++row)
    for (int c = 1; c <= 3; ++c) {
      const QPoint at = grid->visualRect(w.W->Model->index(row, c)).center();
      QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
      QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, at);
      ASSERT_TRUE(w.W->Edit->isVisible()) << row << c;
      const qint64 id = w.T().GetKey(row);
      EXPECT_EQ(w.W->Edit->text(), w.T().Get(shown[c - 1], id, -1)) << "the editor starts with its own cell";
      // The 5 is added after the text already there, as the editor opens with nothing selected and
      // the cursor at the end: a1 becomes a15, and 1 becomes 15, still a number for column C.
      QTest::keyClicks(w.W->Edit, QStringLiteral("5"));
      QTest::keyClick(w.W->Edit, Qt::Key_Return);
      EXPECT_FALSE(w.W->Edit->isVisible());
    }
  const QStringList want[] = {{"a15", "b1", "15", "d1", "e15"}, {"a25", "b2", "25", "d2", "e25"}};
  // The hidden columns are compared too, so a value written into a neighbour would show up.
  for (int row = 0; row < 2; ++row)
    for (int col = 1; col <= 5; ++col)
      EXPECT_EQ(w.T().Get(col, w.T().GetKey(row), -1), want[row][col - 1]) << row << " " << col;
  EXPECT_TRUE(w.Prompt.Messages.isEmpty());
}

TEST(SemView, MultiLineCellOpensNoEditorAndAMissingReferenceOffersOnlyEmpty) {
  TWindow w({QStringLiteral("A"), QStringLiteral("R\rType=N")}, {QStringLiteral("x\r\ny\t5")});
  // The link is accepted although the window has no model in which to look up Nowhere; an empty
  // answer means no error.
  ASSERT_EQ(w.T().SetPK(2, QStringLiteral("Nowhere"), QStringLiteral("Name")), QString());
  w.W->StringGrid->setCurrentIndex(w.W->Model->index(0, 1));
  w.W->StringGridDblClick();
  EXPECT_FALSE(w.W->Edit->isVisible());
  w.W->StringGrid->setCurrentIndex(w.W->Model->index(0, 2));
  w.W->StringGridDblClick();
  EXPECT_TRUE(w.W->Combo->isVisible());
  // With nothing to look up, the list holds the empty choice alone, and leaving the control writes
  // that choice over the 5.
  EXPECT_EQ(w.W->Combo->count(), 1);
  EXPECT_EQ(w.W->Combo->width(), w.W->StringGrid->columnWidth(2) + 3);
  w.W->OnExitControl(w.W->Combo);
  EXPECT_EQ(w.T().Get(2, w.T().GetKey(0), -1), QString());
}

TEST(SemView, TheErrorPathClosesWithoutWritingWidths) {
  TWindow w({QStringLiteral("A")}, {QStringLiteral("x")});
  w.W->StringGrid->setColumnWidth(1, 123);
  // Run catches the error, shows it in one message and closes the window. Widths must not be
  // stored on this path: the grid stands at 123 while the table keeps 70, whereas a normal close
  // writes them.
  w.W->Core.Run([] { throw ERvError(QStringLiteral("сбой")); });
  EXPECT_EQ(w.Prompt.Messages,
            QStringList{QStringLiteral("Ошибка при работе с семантикой.\r\n(сбой)\r\nОкно будет закрыто")});
  EXPECT_EQ(w.T().GetWidth(1), 70);
}

TEST(SemView, ClosingWritesWidthsAndTwoWindowsAreIndependent) {
  TWindow w({QStringLiteral("A")}, {QStringLiteral("x")});
  QPointer<TfmSemView> second = new TfmSemView;
  // Passing false as the second argument is what hides the structure menu in this window.
  second->Init(w.Layer.get(), false, nullptr);
  EXPECT_NE(second.data(), w.W.data());
  EXPECT_FALSE(second->miStructure->menuAction()->isVisible());
  w.W->StringGrid->setColumnWidth(1, 90);
  w.W->close();
  EXPECT_EQ(w.T().GetWidth(1), 90);
  // Deleted before w goes out of scope, as w owns the layer that both windows use.
  delete second.data();
}

namespace {

// Types Text into the value cell of the property dialog's row Row.
void TypeInto(TfmPropertyEditor &D, int Row, const QString &Text) {
  D.Inspector->SetActiveCell(Row, 1);
  auto *e = qobject_cast<QLineEdit *>(D.Inspector->EditControl);
  // A failed ASSERT returns from this helper only; the calling test goes on.
  ASSERT_NE(e, nullptr);
  e->setText(Text);
}

// Picks the choice at Index in the list of the dialog's row Row; answers the captions offered.
QStringList PickFrom(TfmPropertyEditor &D, int Row, int Index) {
  D.Inspector->SetActiveCell(Row, 1);
  auto *box = qobject_cast<QComboBox *>(D.Inspector->EditControl);
  // A fatal assertion cannot be used in a function that returns a value; the empty list makes the
  // caller's comparison fail instead.
  if (!box)
    return {};
  QStringList captions;
  for (int i = 0; i < box->count(); ++i)
    captions.append(box->itemText(i));
  box->setCurrentIndex(Index);
  return captions;
}

} // namespace

TEST(SemView, NewColumnDialogAnswersNameAndCaptionOrNothingOnCancel) {
  TWindow w({QStringLiteral("A")}, {QStringLiteral("x")});
  QString name, caption, title;
  OnModal<TfmPropertyEditor>([&](TfmPropertyEditor &D) {
    title = D.windowTitle();
    TypeInto(D, 0, QStringLiteral("Height"));
    TypeInto(D, 1, QStringLiteral("Высота"));
    D.OKButton->click();
  });
  // Dialog row 0 gives the name and row 1 the caption. They reach the arguments on OK; after
  // Cancel, name keeps Height and does not take the typed Other.
  EXPECT_TRUE(w.W->Core.Hooks.AskNewColumn(name, caption));
  EXPECT_EQ(title, QStringLiteral("Добавление поля"));
  EXPECT_EQ(name, QStringLiteral("Height"));
  EXPECT_EQ(caption, QStringLiteral("Высота"));
  OnModal<TfmPropertyEditor>([](TfmPropertyEditor &D) {
    TypeInto(D, 0, QStringLiteral("Other"));
    D.CancelButton->click();
  });
  EXPECT_FALSE(w.W->Core.Hooks.AskNewColumn(name, caption));
  EXPECT_EQ(name, QStringLiteral("Height"));
}

TEST(SemView, TypeDialogOffersTheThreeTypesAndAnswersTheKey) {
  TWindow w({QStringLiteral("A")}, {QStringLiteral("x")});
  QString type, title;
  QStringList offered;
  OnModal<TfmPropertyEditor>([&](TfmPropertyEditor &D) {
    title = D.windowTitle();
    // Index 1 is the second caption, Вещественное; the hook answers its key F, not the caption.
    offered = PickFrom(D, 0, 1);
    D.OKButton->click();
  });
  EXPECT_TRUE(w.W->Core.Hooks.AskType(QStringLiteral("Изменение типа A"), type));
  EXPECT_EQ(title, QStringLiteral("Изменение типа A"));
  EXPECT_EQ(offered,
            (QStringList{QStringLiteral("Натуральное"), QStringLiteral("Вещественное"), QStringLiteral("Текстовое")}));
  EXPECT_EQ(type, QStringLiteral("F"));
}

TEST(SemView, LookupDialogAnswersTheChosenObjectsKey) {
  TWindow w({QStringLiteral("A")}, {QStringLiteral("x")});
  QString asked;
  // Each line is a key, an equals sign and a caption. The dialog offers the captions, and picking
  // index 1, Клён, answers its key 9.
  w.W->Core.HandlerOnGetList = [&](const QString &Key) {
    asked = Key;
    return QStringList{QStringLiteral("7=Дуб"), QStringLiteral("9=Клён")};
  };
  QString value = QStringLiteral("старое"), title;
  QStringList offered;
  OnModal<TfmPropertyEditor>([&](TfmPropertyEditor &D) {
    title = D.windowTitle();
    offered = PickFrom(D, 0, 1);
    D.OKButton->click();
  });
  EXPECT_TRUE(w.W->Core.InputCombo(QStringLiteral("Species_Name"), value));
  EXPECT_EQ(asked, QStringLiteral("Species_Name"));
  EXPECT_EQ(title, QStringLiteral("Значение поля"));
  EXPECT_EQ(offered, (QStringList{QStringLiteral("Дуб"), QStringLiteral("Клён")}));
  EXPECT_EQ(value, QStringLiteral("9"));
  OnModal<TfmPropertyEditor>([](TfmPropertyEditor &D) { D.CancelButton->click(); });
  EXPECT_FALSE(w.W->Core.InputCombo(QStringLiteral("Species_Name"), value));
  // Cancel empties the value, which was 9 before the call, whereas the new column dialog leaves
  // its arguments as they were.
  EXPECT_EQ(value, QString());
}
