/*
 * Checks two passes over a widget tree: Form(), which replaces texts found in a vocabulary file,
 * and GetFormControls with SetFormControls, which copy control states into a settings store and
 * back under the controls' object names. The first test writes a small vocabulary, points the
 * translator at it, builds a sample dialog and walks it. The second reads a plain widget's
 * controls into the store, changes the store and writes it back. Both lean on objects shared by
 * the whole process, Translator() and TSettings::Instance(), so each test puts the shared object
 * back before it ends.
 */
#include "ui/FormTranslation.h"
#include "ui/FormBinding.h"

#include "core/IniFile.h"
#include "core/SettingsStore.h"
#include "core/Vocabulary.h"
#include "ui/geo/ColorBox.h"
#include "ui/geo/GradSetup.h"

#include "FailureText.h"
#include "UiTestKit.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>

#include <gtest/gtest.h>

namespace {

// A program dialog with widgets of every translated kind added.
struct TfmSample : TfmGradSetup {
  // Nearly every widget gets the same source text, so a difference after the walk comes from the
  // kind or name of the widget and not from its wording.
  TfmSample() {
    setWindowTitle(QStringLiteral("Окно"));
    auto *Ok = new QPushButton(QStringLiteral("Готово"), this);
    Ok->setObjectName(QStringLiteral("btnOk"));
    // Same class and text as btnOk; only the underscore in the object name sets it apart, and that
    // must keep the walk from touching it.
    auto *Data = new QPushButton(QStringLiteral("Готово"), this);
    Data->setObjectName(QStringLiteral("btn_Data"));
    auto *Tabs = new QTabWidget(this);
    // The page has no parent until addTab hands it to the tab widget. The label inside then sits
    // several levels below the dialog, so the walk has to descend to reach it.
    auto *Page = new QWidget;
    auto *Inner = new QLabel(QStringLiteral("Готово"), Page);
    Inner->setObjectName(QStringLiteral("lblInner"));
    Tabs->addTab(Page, QStringLiteral("Страница"));
    auto *Combo = new QComboBox(this);
    Combo->setObjectName(QStringLiteral("cbSample"));
    // The second entry has no line in the vocabulary, which shows that an unknown text is kept as
    // it is.
    Combo->addItems({QStringLiteral("Готово"), QStringLiteral("Иное")});
    auto *Table = new QTableWidget(1, 1, this);
    Table->setObjectName(QStringLiteral("tblSample"));
    Table->setHorizontalHeaderLabels({QStringLiteral("Готово")});
    auto *Act = new QAction(QStringLiteral("Готово"), this);
    Act->setObjectName(QStringLiteral("actSample"));
    Act->setToolTip(QStringLiteral("Готово"));
    auto *Bar = new QStatusBar(this);
    Bar->setObjectName(QStringLiteral("sbSample"));
    // Shown without a timeout, so the message is still current when the test reads it back.
    Bar->showMessage(QStringLiteral("Готово"));
    auto *Edit = new QLineEdit(this);
    Edit->setObjectName(QStringLiteral("edSample"));
    Edit->setToolTip(QStringLiteral("Готово"));
  }
};

// The sample's constructor keeps no pointers, so these helpers search the whole tree by object
// name. They give null when the name is absent, and the checks use the result without testing it.
QComboBox *Combo(QObject &F) { return F.findChild<QComboBox *>(QStringLiteral("cbSample")); }
QTableWidget *Table(QObject &F) { return F.findChild<QTableWidget *>(QStringLiteral("tblSample")); }
QAction *Act(QObject &F) { return F.findChild<QAction *>(QStringLiteral("actSample")); }
QLineEdit *Edit(QObject &F) { return F.findChild<QLineEdit *>(QStringLiteral("edSample")); }

} // namespace

TEST(FormTranslation, WalkSkipsNamesWithUnderscore) {
  // The translator reads its file as an ini file in the program's 8-bit code page.
  const QString Path = TestOutDir() + QStringLiteral("/vocabulary.ini");
  {
    TIniFile Ini(Path);
    // The section carries the name of the base dialog class, not of TfmSample, and the lookups for
    // the sample still land in it.
    Ini.WriteString(QStringLiteral("TfmGradSetup"), QStringLiteral("Готово"), QStringLiteral("Done"));
    Ini.WriteString(QStringLiteral("TfmGradSetup"), QStringLiteral("Окно"), QStringLiteral("Window"));
    Ini.WriteString(QStringLiteral("TfmGradSetup"), QStringLiteral("Страница"), QStringLiteral("Page"));
    Ini.WriteString(QStringLiteral("TfmGradSetup"), QStringLiteral("Равный шаг"), QStringLiteral("Equal step"));
    Ini.WriteString(QStringLiteral("TfmGradSetup"), QStringLiteral("Значение"), QStringLiteral("Value"));
    // Written out, and the ini object gone, before the translator is given the same path.
    Ini.UpdateFile();
  }
  Translator().SetFile(Path, false);
  TfmSample F;
  Form(&F);
  // Detached as soon as the walk is done, so that later tests do not inherit this vocabulary. The
  // texts already replaced stay in the widgets.
  Translator().SetFile(QString(), false);
  EXPECT_EQ(F.windowTitle(), QStringLiteral("Window"));
  EXPECT_EQ(F.findChild<QPushButton *>(QStringLiteral("btnOk"))->text(), QStringLiteral("Done"));
  EXPECT_EQ(F.findChild<QPushButton *>(QStringLiteral("btn_Data"))->text(), QStringLiteral("Готово"));
  EXPECT_EQ(F.findChild<QLabel *>(QStringLiteral("lblInner"))->text(), QStringLiteral("Done"));
  // Searched without a name because the sample gives its tab widget none; this takes the first tab
  // widget found in the dialog.
  EXPECT_EQ(F.findChild<QTabWidget *>()->tabText(0), QStringLiteral("Page"));
  EXPECT_EQ(Combo(F)->itemText(0), QStringLiteral("Done"));
  EXPECT_EQ(Combo(F)->itemText(1), QStringLiteral("Иное"));
  EXPECT_EQ(Table(F)->horizontalHeaderItem(0)->text(), QStringLiteral("Done"));
  EXPECT_EQ(Act(F)->text(), QStringLiteral("Done"));
  EXPECT_EQ(Act(F)->toolTip(), QStringLiteral("Done"));
  EXPECT_EQ(Edit(F)->toolTip(), QStringLiteral("Done"));
  EXPECT_EQ(F.findChild<QStatusBar *>(QStringLiteral("sbSample"))->currentMessage(), QStringLiteral("Done"));
  // The dialog's own texts went through the same section.
  EXPECT_EQ(F.btnEqInt->text(), QStringLiteral("Equal step"));
  EXPECT_EQ(F.ColorList->horizontalHeaderItem(0)->text(), QStringLiteral("Value"));
}

// Follows one set of controls through three stages: state to store, changed store to state, and a
// value that cannot be converted.
TEST(FormBinding, ControlsAndStore) {
  TSettings &S = TSettings::Instance();
  // The count checked below covers the whole store, so entries left by earlier tests would break
  // it.
  S.Clear();
  QWidget F;
  auto *Spin = new QSpinBox(&F);
  Spin->setObjectName(QStringLiteral("seCount"));
  Spin->setValue(7);
  auto *Check = new QCheckBox(&F);
  Check->setObjectName(QStringLiteral("cbOn"));
  Check->setChecked(true);
  auto *List = new QListWidget(&F);
  List->setObjectName(QStringLiteral("clbItems"));
  // Only the middle item is checked, so a mix-up of item indexes would show in the stored values.
  for (int i = 0; i < 3; ++i) {
    auto *It = new QListWidgetItem(QString::number(i), List);
    It->setFlags(It->flags() | Qt::ItemIsUserCheckable);
    It->setCheckState(i == 1 ? Qt::Checked : Qt::Unchecked);
  }
  auto *Edit = new QLineEdit(QStringLiteral("текст"), &F);
  Edit->setObjectName(QStringLiteral("edText"));
  auto *Box = new TColorBox(&F);
  Box->setObjectName(QStringLiteral("pbColor"));
  // The colour and the Tag differ on purpose: the Tag is what the box falls back to when its
  // setting is missing.
  Box->SetColor(255);
  Box->Tag = 0x00FF00;
  auto *Group = new QGroupBox(&F);
  Group->setObjectName(QStringLiteral("rgMode"));
  // The group is stored as the index of its checked button in order of creation. The second of the
  // two is checked, so rgMode becomes 1.
  new QRadioButton(Group);
  (new QRadioButton(Group))->setChecked(true);
  auto *Combo = new QComboBox(&F);
  Combo->setObjectName(QStringLiteral("cbKind"));
  Combo->addItems({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
  Combo->setCurrentIndex(2);

  GetFormControls(S, &F);
  // Joins a list's name and an item's index into one key, so each item has its own entry:
  // clbItems, this character, then 0, 1 or 2.
  const QChar BS(0x08);
  EXPECT_EQ(S.Values(QStringLiteral("seCount")), QStringLiteral("7"));
  // Booleans are stored as -1 for true and 0 for false, here and for the list items.
  EXPECT_EQ(S.Values(QStringLiteral("cbOn")), QStringLiteral("-1"));
  EXPECT_EQ(S.Values(QStringLiteral("clbItems") + BS + QStringLiteral("0")), QStringLiteral("0"));
  EXPECT_EQ(S.Values(QStringLiteral("clbItems") + BS + QStringLiteral("1")), QStringLiteral("-1"));
  EXPECT_EQ(S.Values(QStringLiteral("clbItems") + BS + QStringLiteral("2")), QStringLiteral("0"));
  EXPECT_EQ(S.Values(QStringLiteral("edText")), QStringLiteral("текст"));
  EXPECT_EQ(S.Values(QStringLiteral("pbColor")), QStringLiteral("255"));
  EXPECT_EQ(S.Values(QStringLiteral("rgMode")), QStringLiteral("1"));
  EXPECT_EQ(S.Values(QStringLiteral("cbKind")), QStringLiteral("2"));
  // Six controls give one entry each and the list gives three, one per item: 6 + 3 = 9. The radio
  // buttons add none of their own.
  EXPECT_EQ(S.Count(), 9); // the spin box's inner edit is no control of the form

  // Each new value differs from the control's present state, so a match afterwards can only come
  // from SetFormControls.
  S.SetValue(QStringLiteral("seCount"), QStringLiteral("12"));
  S.SetBool(QStringLiteral("cbOn"), false);
  S.SetValue(QStringLiteral("pbColor"), QString());
  S.SetBool(QStringLiteral("clbItems") + BS + QStringLiteral("2"), true);
  S.SetValue(QStringLiteral("edText"), QString());
  S.SetInt(QStringLiteral("rgMode"), 0);
  S.SetInt(QStringLiteral("cbKind"), 1);
  SetFormControls(S, &F);
  EXPECT_EQ(Spin->value(), 12);
  EXPECT_FALSE(Check->isChecked());
  // The box held 255 before the call, so a missing colour resets it to the Tag, unlike the line
  // edit below, which keeps its text.
  EXPECT_EQ(Box->Color(), 0x00FF00); // missing: the box's Tag
  EXPECT_EQ(List->item(2)->checkState(), Qt::Checked);
  EXPECT_EQ(Edit->text(), QStringLiteral("текст")); // missing: left as it is
  // Children are listed in order of creation, so element 0 is the button for the stored value 0.
  EXPECT_TRUE(Group->findChildren<QRadioButton *>()[0]->isChecked());
  EXPECT_EQ(Combo->currentIndex(), 1);

  // Not a number, so the spin box cannot take it. The failure text must name the setting at fault;
  // only its beginning is compared, as the reason follows the colon.
  S.SetValue(QStringLiteral("seCount"), QStringLiteral("двенадцать"));
  const QString Text = FailureOf([&] { SetFormControls(S, &F); });
  EXPECT_TRUE(Text.startsWith(QStringLiteral("Ошибка настройки \"seCount\": "))) << Text.toStdString();
  S.Clear();
}
