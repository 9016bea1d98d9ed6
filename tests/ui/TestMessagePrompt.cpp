// The program's prompt: the line-of-text box and the save and folder dialogs,
// answered by a timer that acts on the modal dialog once it shows.
#include "ui/MessagePrompt.h"

#include "UiTestKit.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QInputDialog>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

namespace {

// Runs Act on the modal dialog of class D as soon as it is shown.
template <class D> void AnswerModal(std::function<void(D &)> Act) {
  QTimer::singleShot(10, [Act] {
    if (auto *d = qobject_cast<D *>(QApplication::activeModalWidget()))
      Act(*d);
    else
      AnswerModal<D>(Act);
  });
}

TEST(MessagePrompt, TextBoxAnswersTheTypedTextAndCancelKeepsTheOld) {
  TMessagePrompt p;
  QString text = QStringLiteral("Трубы");
  QString caption, label, start;
  AnswerModal<QInputDialog>([&](QInputDialog &D) {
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

  AnswerModal<QInputDialog>([](QInputDialog &D) {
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
  AnswerModal<QFileDialog>([&](QFileDialog &D) {
    filters = D.nameFilters();
    D.selectFile(target);
    static_cast<QDialog &>(D).accept(); // as the dialog's own button does
  });
  EXPECT_EQ(p.ChooseSaveFile(QStringLiteral("Сохранить"), QStringLiteral("Файлы MIF|*.mif")), target);
  EXPECT_EQ(filters, QStringList{QStringLiteral("Файлы MIF (*.mif)")});

  AnswerModal<QFileDialog>([](QFileDialog &D) { D.reject(); });
  EXPECT_EQ(p.ChooseSaveFile(QStringLiteral("Сохранить"), QStringLiteral("Файлы MIF|*.mif")), QString());

  // The folder dialog opens at the start folder.
  QString opened;
  AnswerModal<QFileDialog>([&](QFileDialog &D) {
    opened = D.directory().absolutePath();
    D.reject();
  });
  EXPECT_EQ(p.ChooseFolder(QStringLiteral("Выбор каталога изображений"), dir.path()), QString());
  EXPECT_EQ(opened, QDir(dir.path()).absolutePath());
}

} // namespace
