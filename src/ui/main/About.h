#pragma once
// TfmAbout ("О программе"): the product name, the program file's version,
// the people behind the program with their mail links, and the button that
// updates the program from the update server. ShowAbout creates it, shows it
// modally and frees it.

#include <QDialog>
#include <QStringList>

#include <functional>

class QLabel;
class QPushButton;
class QUrl;

class TfmAbout : public QDialog {
  Q_OBJECT
public:
  explicit TfmAbout(QWidget *Parent = nullptr);

  // The update the button runs (description path, log); the program update
  // unless replaced.
  std::function<int(const QString &DescPath, QStringList *Log)> Update;
  // Opens a mail link; the desktop's mail program unless replaced.
  std::function<void(const QUrl &Url)> OpenUrl;

  QLabel *VerLabel = nullptr;
  QPushButton *btnCheckUpdates = nullptr;
  // The contact labels, in the credits' order; the mail addresses are their hints.
  QList<QLabel *> Contacts;

  // Opens "mailto:" + the label's hint + "?subject=Rivelo"; anything but a
  // contact label with a hint does nothing.
  void MailClick(QObject *Sender);
  void btnCheckUpdatesClick();

protected:
  bool eventFilter(QObject *Watched, QEvent *Event) override;
};

// The command "О программе".
void ShowAbout(QWidget *Parent);
