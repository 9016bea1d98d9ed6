// The program's prompt: the line-of-text box and the save and folder dialogs,
// answered by a timer that acts on the modal dialog once it shows.
#include "ui/MessagePrompt.h"

#include "UiTestKit.h"
#include "frames/FramesTestKit.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QAbstractButton>
#include <QTranslator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// OnModal is set up before the blocking call, because question() returns only once its handler has
// closed the box. The button texts are therefore collected from inside the handler.
TEST(MessagePrompt, QtsOwnTextsReadInRussian) {
  QTranslator *qt = InstallQtRussian();
  ASSERT_NE(qt, nullptr) << "qt6-translations-l10n is missing";
  QStringList buttons;
  OnModal<QMessageBox>([&](QMessageBox &B) {
    for (QAbstractButton *b : B.buttons())
      buttons << b->text().remove(QLatin1Char('&'));
    B.reject();
  });
  QMessageBox::question(nullptr, QString(), QStringLiteral("Продолжить?"),
                        QMessageBox::Ok | QMessageBox::Cancel | QMessageBox::Yes | QMessageBox::No);
  // The translator works for the whole application, so it is taken out and deleted here; otherwise
  // later tests would see Russian dialogs.
  QCoreApplication::removeTranslator(qt);
  delete qt;
  // The order of buttons in a box depends on the platform's style, so both lists are compared
  // sorted, with the Latin "OK" ahead of the Cyrillic texts.
  buttons.sort();
  // Qt's Russian keeps "OK" in Latin letters, as Russian programs write it.
  EXPECT_EQ(buttons, (QStringList{QStringLiteral("OK"), QStringLiteral("Да"), QStringLiteral("Нет"),
                                  QStringLiteral("Отмена")}));
}

TEST(MessagePrompt, TextBoxAnswersTheTypedTextAndCancelKeepsTheOld) {
  TMessagePrompt p;
  QString text = QStringLiteral("Трубы");
  QString caption, label, start;
  // Reads the box as it opened before changing it, so the start value seen is the one AskText
  // passed in.
  OnModal<QInputDialog>([&](QInputDialog &D) {
    caption = D.windowTitle();
    label = D.labelText();
    start = D.textValue();
    D.setTextValue(QStringLiteral("Водоводы"));
    D.accept();
  });
  EXPECT_TRUE(p.AskText(QStringLiteral("Переименовать слой"), QStringLiteral("Новое имя:"), text));
  EXPECT_EQ(text, QStringLiteral("Водоводы"));
  EXPECT_EQ(caption, QStringLiteral("Переименовать слой"));
  EXPECT_EQ(label, QStringLiteral("Новое имя:"));
  EXPECT_EQ(start, QStringLiteral("Трубы"));

  // A new text is typed before the cancel, so the unchanged variable proves that the typed text
  // was dropped.
  OnModal<QInputDialog>([](QInputDialog &D) {
    D.setTextValue(QStringLiteral("другое"));
    D.reject();
  });
  EXPECT_FALSE(p.AskText(QStringLiteral("Переименовать слой"), QStringLiteral("Новое имя:"), text));
  EXPECT_EQ(text, QStringLiteral("Водоводы"));
}

TEST(MessagePrompt, FileAndFolderDialogsAnswerEmptyOnCancel) {
  TMessagePrompt p;
  QTemporaryDir dir;
  const QString target = dir.filePath(QStringLiteral("layer.mif"));
  QStringList filters;
  OnModal<QFileDialog>([&](QFileDialog &D) {
    filters = D.nameFilters();
    D.selectFile(target);
    // QFileDialog narrows accept() to protected, while QDialog has it public. The cast gets past
    // that, and the virtual call still runs the file dialog's own version.
    static_cast<QDialog &>(D).accept(); // as the dialog's own button does
  });
  // The filter is given as description and pattern split by a bar, and the dialog must receive it
  // in Qt's form: "Файлы MIF|*.mif" becomes "Файлы MIF (*.mif)".
  EXPECT_EQ(p.ChooseSaveFile(QStringLiteral("Сохранить"), QStringLiteral("Файлы MIF|*.mif")), target);
  EXPECT_EQ(filters, QStringList{QStringLiteral("Файлы MIF (*.mif)")});

  OnModal<QFileDialog>([](QFileDialog &D) { D.reject(); });
  EXPECT_EQ(p.ChooseSaveFile(QStringLiteral("Сохранить"), QStringLiteral("Файлы MIF|*.mif")), QString());

  // The folder dialog opens at the start folder.
  QString opened;
  // The folder is noted before the cancel, so one call checks both the start folder and the empty
  // answer.
  OnModal<QFileDialog>([&](QFileDialog &D) {
    opened = D.directory().absolutePath();
    D.reject();
  });
  EXPECT_EQ(p.ChooseFolder(QStringLiteral("Выбор каталога изображений"), dir.path()), QString());
  // Both sides go through QDir's absolutePath, so the comparison does not depend on how the
  // temporary path is spelled.
  EXPECT_EQ(opened, QDir(dir.path()).absolutePath());
}

} // namespace
