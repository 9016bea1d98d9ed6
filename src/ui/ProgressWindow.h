#pragma once
// TOXU_StatusForm: the program's single progress window. Long operations on
// the user-interface thread show it with an operation name and a message,
// update a percentage and poll it for Cancel; they hide it when done.
//
// The window is modeless and stays on top. While it is shown it blocks the
// input of every other window (application modality), so no other command
// can start; its own repaints and its Cancel button are served by the event
// processing inside Show. Texts refresh at most 30 times a second unless a
// call forces it, so loops over many objects may call Show and Percent for
// every item.
//
// One instance, owned by the program (made in main before any other window);
// it installs itself as the progress of core (SetProgress) and removes itself
// when destroyed. Its destructor never throws.
//
// A modal dialog or message box raised while the window is up (a question of
// the operation, a notice) would sit under this stay-on-top window with the
// keyboard focus, so Enter would answer a question nobody could read: the
// window steps aside while such a box is shown and comes back when the last
// one closes, the operation's state (Cancel included) kept.

#include "core/Progress.h"

#include <QDialog>
#include <QList>
#include <QPointer>

#include <functional>

class QLabel;
class QPushButton;
class QEventLoop;
class QFrame;

class TOXU_StatusForm : public QDialog, public TProgress {
  Q_OBJECT
public:
  // Milliseconds of a steady clock; replaceable for tests.
  using TClock = std::function<qint64()>;

  explicit TOXU_StatusForm(QWidget *Parent = nullptr);
  ~TOXU_StatusForm() override;

  bool Show(const QString &S, const QString &Oper, bool ForceRepaint = false) override;
  bool Percent(int I) override;
  bool IsCanceled() const override { return FCancel; }
  bool IsHided() const override { return FHided; }
  void Hide() override;
  void WaitOK(const QString &S, const QString &Oper) override;
  void SetTitle(const QString &Title) override;

  // The shown texts (the message with its trailing blank, the operation caption).
  QString MessageText() const;
  QString TitleText() const;
  QString OperationText() const;
  QPushButton *Button() const { return FButton; }
  TClock Clock;

protected:
  bool eventFilter(QObject *Watched, QEvent *Event) override;
  void showEvent(QShowEvent *Event) override;
  void closeEvent(QCloseEvent *Event) override;
  void hideEvent(QHideEvent *Event) override;

private:
  void ProcessOwnEvents();
  void PlaceOnMainScreen();
  void WatchBoxes(bool On);
  void Finished(); // the operation's window is gone: state of a fresh start
  bool IsBox(const QObject *Object) const;

  QFrame *FPanel = nullptr;
  QLabel *FTitle = nullptr;
  QLabel *FOperLbl = nullptr;
  QLabel *FMsgLbl = nullptr;
  QPushButton *FButton = nullptr;
  bool FActivated = false;
  bool FCancel = false;
  bool FHided = true;
  bool FPressed = false; // a left press on the button since the last Show answered
  qint64 FPrevMoment = 0;
  bool FNeverShown = true;
  int FPrevPercent = -1;
  QEventLoop *FWaitLoop = nullptr; // the loop of a running WaitOK
  bool FWatching = false;          // the application's windows are watched for boxes
  bool FAside = false;             // hidden while a box is shown
  QList<QPointer<QWidget>> FBoxes; // the boxes shown over the operation
};
