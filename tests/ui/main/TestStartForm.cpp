// The start screen: the recent projects as tinted rows, the templates beside
// the program, a file from disk, and clearing the recent list.

#include "../UiTestKit.h"

#include "core/SettingsStore.h"
#include "ui/MessagePrompt.h"
#include "ui/main/StartForm.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QImage>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include <functional>

namespace {

// The recent projects are read from the settings, which all tests in the process share, so the
// store is cleared before and after each test and no test finds rows it did not put there.
class StartForm : public testing::Test {
protected:
  void SetUp() override { Store.Clear(); }
  void TearDown() override { Store.Clear(); }

  // Runs Act on the start screen once it is up, then ShowStartForm's answer.
  QString Show(bool &IsNew, std::function<void(TfmStartForm &)> Act) {
    // ShowStartForm blocks until the screen closes, so the action is queued before the call and
    // runs from the dialog's own event loop. Act therefore has to end by closing the screen or
    // choosing something, or the call would not return.
    QTimer::singleShot(0, [Act] {
      auto *f = qobject_cast<TfmStartForm *>(QApplication::activeModalWidget());
      ASSERT_NE(f, nullptr);
      Act(*f);
    });
    return ShowStartForm(IsNew, nullptr, Templates);
  }
  // Works from the fixed row height and needs an unscrolled list: row 1 is centred at one and a
  // half row heights.
  static QPoint RowCentre(TfmStartForm &F, int Row) {
    return QPoint(F.sgList->viewport()->width() / 2, Row * TfmStartForm::RowHeight + TfmStartForm::RowHeight / 2);
  }

  TSettings &Store = *ProgramSettings;
  TPromptRecorder Prompts;
  const QString Templates = QDir::cleanPath(TestDataDir() + "/../../res/templates");
};

TEST_F(StartForm, WithoutRecentProjectsTheListIsOneDisabledEmptyRow) {
  TfmStartForm f(Templates, Store);
  f.show();
  EXPECT_EQ(f.windowTitle(), "Добро пожаловать в Ривело");
  // The placeholder takes up a row, so rowCount is 1 for no projects as well as for one; the empty
  // Files and the disabled list tell the two apart.
  EXPECT_EQ(f.sgList->rowCount(), 1);
  EXPECT_FALSE(f.sgList->isEnabled());
  EXPECT_TRUE(f.Files.isEmpty());
  // The four choices are raised buttons, each with the picture of its kind.
  QList<QImage> pictures;
  for (QToolButton *b : {f.WaterButton, f.HeatButton, f.SewageButton, f.SpeedButton4}) {
    EXPECT_FALSE(b->autoRaise()) << b->objectName().toStdString();
    ASSERT_FALSE(b->icon().isNull()) << b->objectName().toStdString();
    EXPECT_EQ(b->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    // The icons are compared as rendered pixels. Each picture is looked up among those gathered so
    // far, which makes all four differ from one another.
    const QImage picture = b->icon().pixmap(48, 48).toImage();
    EXPECT_FALSE(pictures.contains(picture)) << b->objectName().toStdString();
    pictures << picture;
  }
  SaveGrab(f, "empty");
}

TEST_F(StartForm, RecentProjectsAreTintedByKindExceptTheRowUnderThePointer) {
  Store.SetValue("RecentFile0", "/models/город.darOdizo");
  Store.SetValue("RecentFile1", "/models/тепло.zidIrez");
  Store.SetValue("RecentFile2", "/models/стоки.vavIruzoz");
  TfmStartForm f(Templates, Store);
  f.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
  ASSERT_EQ(f.sgList->rowCount(), 3);
  EXPECT_TRUE(f.sgList->isEnabled());
  // The pointer goes to the middle row, so that there is a tinted row both above and below the one
  // that must lose its tint.
  QCursor::setPos(f.sgList->viewport()->mapToGlobal(RowCentre(f, 1)));
  // Stops the test here, because without a real pointer position the colour expected for row 1
  // below would mean nothing.
  ASSERT_EQ(f.PointerRow(), 1) << "the platform keeps no pointer position";
  const QImage shot = f.sgList->viewport()->grab().toImage();
  f.grab().save(TestOutDir() + "/three.png");
  const QColor face = f.palette().color(QPalette::Button);
  // A pixel near each row's right end, clear of the text.
  const auto at = [&](int Row) { return shot.pixelColor(shot.width() - 4, Row * TfmStartForm::RowHeight + 4); };
  // Row 1 is a .zidIrez project, but under the pointer it shows the plain button colour. Its own
  // tint can't be seen in this picture, so RowColor is asked for it directly further down.
  EXPECT_EQ(at(0), QColor(238, 238, 255));
  EXPECT_EQ(at(1), face);
  EXPECT_EQ(at(2), QColor(238, 255, 238));
  EXPECT_EQ(TfmStartForm::RowColor("/m/тепло.zidIrez", face), QColor(255, 238, 238));
  // A backup doesn't count as its project kind although .darOdizo is in the name: it gets the
  // fallback colour passed in. RowText likewise drops just the last suffix, so ".1" stays.
  EXPECT_EQ(TfmStartForm::RowColor("/m/копия.darOdizo.1.bak", face), face);
  EXPECT_EQ(TfmStartForm::RowText("/models/город.darOdizo"), "город");
  EXPECT_EQ(TfmStartForm::RowText("/m/копия.darOdizo.1.bak"), "копия.darOdizo.1");
}

TEST_F(StartForm, WhatTheScreenReturns) {
  Store.SetValue("RecentFile0", "/models/a.darOdizo");
  Store.SetValue("RecentFile1", "/models/b.zidIrez");
  Store.SetValue("RecentFile2", "/models/c.vavIruzoz");
  struct Case {
    const char *Name;
    std::function<void(TfmStartForm &)> Act;
    QString File;
    bool IsNew;
  };
  const Case cases[] = {
      {"second row",
       [](TfmStartForm &F) { QTest::mouseClick(F.sgList->viewport(), Qt::LeftButton, {}, RowCentre(F, 1)); },
       "/models/b.zidIrez", false},
      {"heat template", [](TfmStartForm &F) { F.HeatButton->click(); }, QDir(Templates).filePath("Empty.zidIrez"),
       true},
      {"closed", [](TfmStartForm &F) { F.close(); }, QString(), false},
      {"file from disk",
       [this](TfmStartForm &F) {
         // The first click gets an empty reply and must leave the screen open; the second gets a
         // file and ends it. Both happen within one run of the dialog.
         Prompts.FileReply.clear(); // cancelled: the screen stays
         F.SpeedButton4->click();
         EXPECT_TRUE(F.isVisible());
         Prompts.FileReply = QStringList{"/elsewhere/d.darOdizo"};
         F.SpeedButton4->click();
       },
       "/elsewhere/d.darOdizo", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Name);
    // Starts as the opposite of the expected answer, so the check passes only if ShowStartForm
    // sets the flag itself, even when the screen is just closed.
    bool isNew = !c.IsNew;
    EXPECT_EQ(Show(isNew, c.Act), c.File);
    EXPECT_EQ(isNew, c.IsNew);
  }
  // The template's path was compared as text above; this makes sure that a file really stands
  // behind it.
  EXPECT_TRUE(QFileInfo::exists(QDir(Templates).filePath("Empty.zidIrez")));
  // The program's file dialog gets the filter as name filters.
  EXPECT_EQ(DialogFilter(TfmStartForm::OpenFilter),
            "Все поддерживаемые (*.darOdizo *.zidIrez *.vavIruzoz);;Модель водоснабжения (*.darOdizo);;"
            "Модель теплоснабжения (*.zidIrez);;Модель водоотведения (*.vavIruzoz);;"
            "Резервная копия водоснабжения (*.darOdizo.*.bak)");
}

TEST_F(StartForm, ClearingTheListAsksAndRemovesTheTenKeys) {
  for (int i = 0; i < 10; ++i)
    Store.SetValue(QStringLiteral("RecentFile%1").arg(i), QStringLiteral("/m/%1.darOdizo").arg(i));
  // A neighbouring setting that clearing must leave alone. The list doesn't take its length from
  // it either: ten rows are expected although it says 3.
  Store.SetValue("seRecentCnt", "3");
  TfmStartForm f(Templates, Store);
  f.show();
  ASSERT_EQ(f.sgList->rowCount(), 10);
  // Refusing comes first, while there is still something to lose; the last key is looked at as the
  // sample.
  Prompts.Reply = TAnswer::No;
  f.ClearListButton->click();
  EXPECT_EQ(Store.Values("RecentFile9"), "/m/9.darOdizo");
  Prompts.Reply = TAnswer::Yes;
  f.ClearListButton->click();
  // Two equal entries, since the question comes up on both clicks, whatever the answer.
  EXPECT_EQ(Prompts.Questions, QStringList(2, "Очистить список недавних моделей?"));
  // An index of -1 means that the name itself is gone, which a check for an empty value could not
  // tell.
  for (int i = 0; i < 10; ++i)
    EXPECT_EQ(Store.IndexOfName(QStringLiteral("RecentFile%1").arg(i)), -1) << i;
  EXPECT_EQ(Store.Values("seRecentCnt"), "3");
  EXPECT_EQ(f.sgList->rowCount(), 1);
  EXPECT_FALSE(f.sgList->isEnabled());
}

} // namespace
