/*
 * Builds two small modal dialogs and the calls that run them: one returns a pair of typed strings,
 * the other displays a text until it is closed. Each call makes its dialog on the stack, blocks in
 * exec and reaches the widgets directly through their public pointers.
 */
#include "ui/frames/ReplaceDialog.h"

#include "ui/FormTranslation.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

TfmReplace::TfmReplace(QWidget *Parent) : QDialog(Parent) {
  setWindowTitle(QStringLiteral("Замена"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setFixedSize(490, 143);
  edSearch = new QLineEdit(this);
  edReplace = new QLineEdit(this);
  auto *grid = new QGridLayout(this);
  grid->addWidget(new QLabel(QStringLiteral("Поиск подстроки:"), this), 0, 0);
  grid->addWidget(edSearch, 0, 1);
  grid->addWidget(new QLabel(QStringLiteral("Замена:"), this), 1, 0);
  grid->addWidget(edReplace, 1, 1);
  auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  grid->addWidget(buttons, 2, 0, 1, 2);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  Form(this);
}

TShowInfoForm::TShowInfoForm(QWidget *Parent) : QDialog(Parent) {
  setWindowTitle(QStringLiteral("Сообщение"));
  setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  resize(560, 150);
  // The text is data: the translation walk leaves it alone.
  Memo = new QPlainTextEdit(this);
  Memo->setObjectName(QStringLiteral("Memo_text"));
  Memo->setReadOnly(true);
  QFont f(QStringLiteral("Tahoma"));
  f.setPixelSize(16);
  Memo->setFont(f);
  Memo->setBackgroundRole(QPalette::Button);
  auto *all = new QVBoxLayout(this);
  all->setContentsMargins(0, 0, 0, 0);
  all->addWidget(Memo);
  Form(this);
}

bool AskReplace(QString &Search, QString &Replace) {
  // The edits open empty: the values passed in are not shown. With no active window the dialog has
  // no parent.
  TfmReplace dialog(QApplication::activeWindow());
  if (dialog.exec() != QDialog::Accepted)
    return false;
  Search = dialog.edSearch->text();
  Replace = dialog.edReplace->text();
  return true;
}

void ShowInfoText(const QString &Text) {
  TShowInfoForm form;
  // Set as plain text, so markup in it appears literally. It has to be in place before exec, which
  // returns when the dialog closes.
  form.Memo->setPlainText(Text);
  form.exec();
}
