// The property tree's widgets: lines drawn by the structure, editors placed
// over cells, their writes, buttons and commands, with a fake main window.
#include "ui/frames/FrameTreePropEdit.h"

#include "../../app/PropTreeKit.h"
#include "../UiTestKit.h"

#include "app/PublishedMethods.h"
#include "core/TreeModel.h"
#include "ui/TreeGrid.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QToolButton>

using namespace PropTreeTest;

namespace {

// The fake main window is installed after F.Init and before a structure is shown, so the editors'
// writes end up in Main.Writes as Field=value. Each test adds its rows first and then calls Show.
class FrameTreePropEdit : public TPropTreeFixture {
protected:
  void SetUp() override {
    TPropTreeFixture::SetUp();
    F.Init();
    Main.Install(F);
    F.resize(400, 600);
    F.show();
  }
  // Rebuilds the tree from the rows added so far; a second call also takes down an open editor.
  void Show() { F.InitStruct(edit->Sem(), nodes, &M, nullptr); }
  // The view line showing structure row Row.
  int LineOf(int Row) {
    const auto &v = F.TreeView->View();
    for (size_t i = 0; i < v.size(); ++i)
      if (v[i].Node && v[i].Node->GetData(v[i].Pos) == Row)
        return int(i);
    return -1;
  }
  // Moves to a cell and returns the editor placed over it, or null if it gets none. Moving also
  // leaves the previous cell, which is what writes a changed value, so a call can add to
  // Main.Writes. A refused move is not reported here.
  QWidget *Activate(int Row, int Col = 1) {
    F.TreeView->SetActiveCell(LineOf(Row), Col);
    return F.TreeView->EditControl;
  }
  QLineEdit *Edit(int Row, int Col = 1) { return qobject_cast<QLineEdit *>(Activate(Row, Col)); }
  QToolButton *Dots(QWidget *W) { return W ? W->findChild<QToolButton *>() : nullptr; }

  // Declared before F, so it is still there while F is destroyed.
  TPromptRecorder Recorder;
  TfrmTreePropEdit F;
};

TEST_F(FrameTreePropEdit, DrawsTheStructureAndItsColours) {
  Row(10, {"Field=Name", "Hint=Имя узла"});
  Row(20, {"Field=Elev", "Field2=Calc"});
  Row(30, {"Field=Start"});
  Row(40, {"Field=Ref"});
  Show();
  EXPECT_EQ(F.TopPanel->text(), QStringLiteral(" Слой: Узлы, ID: %1, 0/2").arg(a));
  EXPECT_EQ(F.SpeedButton1->toolTip(), QStringLiteral("Удалить этот объект"));
  EXPECT_EQ(F.TreeView->Font().pointSize(), 10);
  ASSERT_EQ(F.TreeView->View().size(), 5u); // the header and four lines
  Activate(0, 0);
  F.TreeView->PaintBoxPaint();
  SaveGrab(F, "tree");
  const QImage &img = F.TreeView->Bitmap();
  // Line n has its middle at n * h + h / 2, so 3 * h + h / 2 lies in the line of structure row 2,
  // below the header and rows 0 and 1.
  const int h = F.TreeView->RowHeight();
  const int x = img.width() - 4; // right of every text
  EXPECT_EQ(QColor(img.pixel(x, h / 2)), QColor(0xC0, 0xC0, 0xC0));        // header
  EXPECT_EQ(QColor(img.pixel(x, h + h / 2)), QColor(0xF0, 0xF0, 0xF0));    // active line
  EXPECT_EQ(QColor(img.pixel(x, 3 * h + h / 2)), QColor(0xFF, 0xFF, 0xFF)); // another line
}

TEST_F(FrameTreePropEdit, BrokenStructureKeepsEarlierLinesAndSaysWhere) {
  Row(5, {"Field=Name"});
  // This row asks for parent 20, which only comes after it. Building stops here with one message,
  // leaving the header and the Name line, hence 2 lines.
  Row(10, {"Field=Elev", "Parent=20"});
  Row(20, {"Hint=Раздел"});
  Show();
  ASSERT_EQ(Recorder.Messages.size(), 1);
  EXPECT_TRUE(Recorder.Messages[0].startsWith(QStringLiteral("Выход за границы списка (Inc/FrameTreePropEdit")))
      << Recorder.Messages[0].toStdString();
  EXPECT_EQ(F.TreeView->View().size(), 2u);
}

TEST_F(FrameTreePropEdit, EditorsMasksListsAndButtons) {
  Row(10, {"Field=Start"});
  Row(20, {"Field=File"});
  Row(30, {"Field=Zone"});
  Row(40, {"Field=Calc"});
  Show();
  QLineEdit *moment = Edit(0);
  ASSERT_NE(moment, nullptr);
  // In a Qt input mask 9 demands a digit and 0 merely permits one; the character after the
  // semicolon is shown for blanks.
  EXPECT_EQ(moment->inputMask(), QStringLiteral("00.00.9999 99:99;_"));
  EXPECT_EQ(moment->text(), QStringLiteral("09.12.2025 12:00"));
  EXPECT_EQ(Dots(moment), nullptr);
  QLineEdit *file = Edit(1);
  ASSERT_NE(file, nullptr);
  QToolButton *b = Dots(file);
  ASSERT_NE(b, nullptr);
  SaveGrab(F, "file_editor");
  EXPECT_EQ(b->text(), QStringLiteral("..."));
  EXPECT_EQ(b->property("Tag").toInt(), 1);
  EXPECT_EQ(b->width(), file->height());
  // QRect::right() is left + width - 1, so a button flush with the box's edge ends at width - 1.
  EXPECT_EQ(b->geometry().right(), file->width() - 1);
  QStringList filters;
  F.ChooseFile = [&](const QStringList &Fl) {
    filters = Fl;
    return QStringLiteral("/data/model.inp");
  };
  // Put after Show and before the click: the filter is read when the button is pressed, and its
  // "name|mask" form is turned into the "name (mask)" form of Qt file dialogs.
  edit->Sem()->Put(edit->Sem()->ColID(QStringLiteral("Lookup")), 20, QStringLiteral("Модели|*.inp"), 0);
  b->click();
  EXPECT_EQ(filters, QStringList{QStringLiteral("Модели (*.inp)")});
  EXPECT_EQ(file->text(), QStringLiteral("/data/model.inp"));
  EXPECT_TRUE(Main.Writes.isEmpty()); // written when the box is left
  auto *zone = qobject_cast<QComboBox *>(Activate(2));
  EXPECT_EQ(Main.Writes, QStringList{QStringLiteral("File=/data/model.inp")});
  ASSERT_NE(zone, nullptr);
  EXPECT_FALSE(zone->isEditable());
  EXPECT_EQ(zone->count(), 3);
  EXPECT_EQ(zone->currentIndex(), 1);
  zone->setCurrentIndex(0);
  EXPECT_EQ(Activate(3), nullptr); // a calculated value has no editor
  // The list stores the key of the chosen entry, not its text: index 0 stands for z2.
  EXPECT_EQ(Get(a, QStringLiteral("Zone")), QString::number(z2));
}

TEST_F(FrameTreePropEdit, RequiredAndReadOnlyBoxes) {
  Row(10, {"Field=Name", "Required=1"});
  Row(20, {"Field=Notes"});
  Row(30, {"Field=Elev"});
  Show();
  QLineEdit *name = Edit(0);
  ASSERT_NE(name, nullptr);
  name->clear();
  // SetActiveCell is called directly because its false result is the point: an emptied required
  // box cannot be left.
  EXPECT_FALSE(F.TreeView->SetActiveCell(LineOf(2), 1));
  EXPECT_EQ(Recorder.Messages, QStringList{QStringLiteral("Пустое значение недопустимо")});
  // Taken down anyway: the starting text goes back, once.
  Show();
  EXPECT_EQ(Main.Writes, QStringList{QStringLiteral("Name=У-1")});
  EXPECT_EQ(Get(a, QStringLiteral("Name")), QStringLiteral("У-1"));

  QLineEdit *notes = Edit(1);
  ASSERT_NE(notes, nullptr);
  EXPECT_TRUE(notes->isReadOnly());
  // A value of several lines is shown as its first line and dots. The box is read-only, so this
  // shortened text cannot be edited and written over the full value.
  EXPECT_EQ(notes->text(), QStringLiteral("первая..."));
  Activate(2); // left unchanged: nothing written
  EXPECT_EQ(Main.Writes.size(), 1);
  notes = Edit(1);
  // A read-only QLineEdit ignores typing, so the frame has to handle this key itself: one
  // Backspace empties the whole value, and leaving the cell writes it.
  QTest::keyClick(notes, Qt::Key_Backspace);
  EXPECT_EQ(notes->text(), QString());
  Activate(2);
  EXPECT_EQ(Main.Writes.last(), QStringLiteral("Notes="));
  EXPECT_EQ(Get(a, QStringLiteral("Notes")), QString());
}

TEST_F(FrameTreePropEdit, ButtonsMethodsGroupsAndBadKeys) {
  Row(10, {"Field=Elev", "EditMethod=NoSuchMethod"});
  Row(20, {"Field=X", "Group=1"});
  Row(30, {"Field=Y", "Group=1"});
  Row(40, {"Field=Zone"});
  Row(50, {"Field=Elev", "EditMethod=TestEditor"});
  Show();
  Dots(Activate(0))->click();
  EXPECT_EQ(Recorder.Messages, QStringList{QStringLiteral("Метод не найден: NoSuchMethod")});
  EXPECT_TRUE(Main.Writes.isEmpty());
  // Registered after Show, so the name in the row is not resolved while the tree is built. The
  // method writes straight into the table for the layer's CurrentID, bypassing Main.Writes.
  EditorMethods().Register(QStringLiteral("TestEditor"), [](VGLayer *L) {
    L->Sem()->Put(2, L->CurrentID, QStringLiteral("99"), 0);
    return true;
  });
  QLineEdit *method = Edit(4);
  Dots(method)->click();
  // The registry lies outside the fixture, so the entry is taken out again here.
  EditorMethods().Unregister(QStringLiteral("TestEditor"));
  // Only the table was changed by the method, so 99 in the box means that the frame read the value
  // again afterwards.
  EXPECT_EQ(method->text(), QStringLiteral("99"));

  F.EditColumns = [](std::vector<TGroupColumn> &Cols, bool) {
    for (TGroupColumn &c : Cols)
      c.Data = QStringList{QStringLiteral("1"), QStringLiteral("2")};
    return true;
  };
  QLineEdit *x = Edit(1);
  ASSERT_NE(Dots(x), nullptr);
  Dots(x)->click();
  // One answer writes both fields of group 1, each with its values joined by a line break. The
  // exact list also confirms that TestEditor's change did not pass through Main.
  EXPECT_EQ(Main.Writes, (QStringList{"X=1\r\n2", "Y=1\r\n2"}));
  EXPECT_TRUE(x->isReadOnly());
  EXPECT_EQ(x->text(), QStringLiteral("1..."));

  Set(a, QStringLiteral("Zone"), QStringLiteral("2x"));
  // Drops the message about the missing method, so that the single one counted below belongs to
  // the bad key.
  Recorder.Messages.clear();
  EXPECT_EQ(Activate(3), nullptr);
  ASSERT_EQ(Recorder.Messages.size(), 1);
  EXPECT_TRUE(Recorder.Messages[0].startsWith(QStringLiteral("Значение ключа не является целым числом: \"2x\"")));
}

TEST_F(FrameTreePropEdit, MenuCommandsDeleteAndDoubleClick) {
  Row(10, {"Field=Name"});
  Row(20, {"Field=Elev"});
  Row(30, {"Field=Notes"});
  Show();
  QStringList captions;
  for (QAction *act : F.PopupMenu->actions())
    captions.append(act->isSeparator() ? QStringLiteral("-") : act->text());
  EXPECT_EQ(captions, (QStringList{"Переименовать поле", "Переместить пункт вверх", "-", "Запомнить шаблон",
                                   "Использовать шаблон"}));
  Activate(2, 0);
  F.MoveUpItem->trigger();
  // GetKey counts from 0: the keys 10, 20, 30 have become 10, 30, 20, and Elev is now row 2.
  EXPECT_EQ(edit->Sem()->GetKey(1), 30);
  EXPECT_EQ(F.StructText(F.StructField, 2), QStringLiteral("Elev"));
  EXPECT_EQ(F.TreeView->View().size(), 4u);

  Activate(2, 0); // Elev, now the last line
  // The handler takes no position and works on the active line, which is why Elev is activated
  // first.
  F.TreeViewPaintBoxDblClick();
  EXPECT_EQ(Main.Charts, QStringList{QStringLiteral("Elev=Отметка")});

  // The reply must be set before the trigger, as the recorder answers the prompt while the command
  // runs. The new name goes to the layer's column caption, not to the structure row.
  Recorder.TextReply = QStringLiteral("Высота");
  F.N2->trigger();
  EXPECT_EQ(nodes->Sem()->ColCapt(2), QStringLiteral("Высота"));

  QString erased;
  // The hook only notes the ID and deletes nothing, yet the frame must let go of the object
  // afterwards.
  F.EraseObject = [&](VGLayer *, qint64 ID) {
    erased = QString::number(ID);
    return QString();
  };
  Recorder.Reply = TAnswer::Yes;
  F.SpeedButton1->click();
  EXPECT_EQ(erased, QString::number(a));
  EXPECT_EQ(F.UserObj(), nullptr);
  // With nothing to edit, the panel falls back to its general title.
  F.InitStruct(nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(F.TopPanel->text(), QStringLiteral(" Редактор свойств"));
}

} // namespace
