/*
 * Puts questions and notices on screen through Qt's ready-made dialogs, opened over the window
 * active at that moment. The calls wait for the user, and a cancelled file or folder dialog gives
 * an empty result. The file dialogs pass their filter through DialogFilter first. InstallQtRussian
 * stands apart and supplies the Russian texts for these dialogs.
 */
#include "ui/MessagePrompt.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QRegularExpression>

void TMessagePrompt::Message(TPromptKind Kind, const QString &Text) {
  QWidget *parent = QApplication::activeWindow();
  const QString title = QApplication::applicationDisplayName();
  switch (Kind) {
  case TPromptKind::Error:
    QMessageBox::critical(parent, title, Text);
    break;
  case TPromptKind::Warning:
    QMessageBox::warning(parent, title, Text);
    break;
  case TPromptKind::Information:
    QMessageBox::information(parent, title, Text);
    break;
  }
}

TAnswer TMessagePrompt::Ask(const QString &Text, TButtons Buttons) {
  QMessageBox::StandardButtons b;
  switch (Buttons) {
  case TButtons::Ok:
    b = QMessageBox::Ok;
    break;
  case TButtons::OkCancel:
    b = QMessageBox::Ok | QMessageBox::Cancel;
    break;
  case TButtons::YesNo:
    b = QMessageBox::Yes | QMessageBox::No;
    break;
  case TButtons::YesNoCancel:
    b = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    break;
  case TButtons::YesCancel:
    b = QMessageBox::Yes | QMessageBox::Cancel;
    break;
  }
  switch (QMessageBox::question(QApplication::activeWindow(), QApplication::applicationDisplayName(), Text, b)) {
  case QMessageBox::Ok:
    return TAnswer::Ok;
  case QMessageBox::Yes:
    return TAnswer::Yes;
  case QMessageBox::No:
    return TAnswer::No;
  // Cancel also stands for any reply not listed above.
  default:
    return TAnswer::Cancel;
  }
}

QStringList TMessagePrompt::ChooseOpenFiles(const QString &Title, const QString &Filter, bool Multi) {
  QWidget *parent = QApplication::activeWindow();
  if (Multi)
    return QFileDialog::getOpenFileNames(parent, Title, QString(), DialogFilter(Filter));
  const QString file = QFileDialog::getOpenFileName(parent, Title, QString(), DialogFilter(Filter));
  // A cancelled dialog gives an empty name, which must become an empty list and not a list holding
  // one empty name.
  return file.isEmpty() ? QStringList() : QStringList{file};
}

QString TMessagePrompt::ChooseSaveFile(const QString &Title, const QString &Filter, const QString &Start) {
  return QFileDialog::getSaveFileName(QApplication::activeWindow(), Title, Start, DialogFilter(Filter));
}

QString TMessagePrompt::ChooseFolder(const QString &Caption, const QString &Start) {
  return QFileDialog::getExistingDirectory(QApplication::activeWindow(), Caption, Start);
}

QString DialogFilter(const QString &Filter) {
  static const QRegularExpression trailingPatterns(QStringLiteral("\\s*\\([^()]*\\)$"));
  const QStringList parts = Filter.split(QLatin1Char('|'));
  QStringList filters;
  // Steps by caption and pattern pairs; a last part without a partner is dropped, and an empty
  // filter gives an empty result. For example, "Images (*.png;*.bmp)|*.png;*.bmp" loses the old
  // parentheses and becomes "Images (*.png *.bmp)".
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString caption = parts[i];
    caption.remove(trailingPatterns);
    QString patterns = parts[i + 1];
    filters << caption + QStringLiteral(" (") + patterns.replace(QLatin1Char(';'), QLatin1Char(' ')) + QLatin1Char(')');
  }
  return filters.join(QStringLiteral(";;"));
}

// Text is both the starting text and the result. It is left untouched on Cancel, so the answer,
// not an empty Text, tells whether the user accepted.
bool TMessagePrompt::AskText(const QString &Caption, const QString &PromptText, QString &Text) {
  bool ok = false;
  const QString r =
      QInputDialog::getText(QApplication::activeWindow(), Caption, PromptText, QLineEdit::Normal, Text, &ok);
  if (ok)
    Text = r;
  return ok;
}

QTranslator *InstallQtRussian() {
  auto *qt = new QTranslator(QCoreApplication::instance());
  // Installing is tried only after a successful load; if either fails, the translator is deleted
  // here and the caller gets null.
  if (!qt->load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"), QStringLiteral("_"),
                QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
      !QCoreApplication::installTranslator(qt)) {
    delete qt;
    return nullptr;
  }
  return qt;
}
