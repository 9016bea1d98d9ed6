#pragma once
// The two small modal windows of the attribute-table editor: "Замена" asks a
// search text and its replacement; "Сообщение" shows a read-only text.

#include <QDialog>

class QLineEdit;
class QPlainTextEdit;

class TfmReplace : public QDialog {
  Q_OBJECT
public:
  explicit TfmReplace(QWidget *Parent = nullptr);
  QLineEdit *edSearch = nullptr;
  QLineEdit *edReplace = nullptr;
};

class TShowInfoForm : public QDialog {
  Q_OBJECT
public:
  explicit TShowInfoForm(QWidget *Parent = nullptr);
  QPlainTextEdit *Memo = nullptr;
};

// On OK Search and Replace take the edits' texts and the answer is true;
// otherwise both keep their values.
bool AskReplace(QString &Search, QString &Replace);
void ShowInfoText(const QString &Text);
