/*
 * Keeps a progress window alive from inside the operation's own loop. Show opens the window when
 * needed, limits how often the texts change, lets Qt process waiting events and reports a press.
 * FActivated marks an operation in progress, and hideEvent normally leads to Finished, which
 * resets that state. The exception is FAside: eventFilter sets it before hiding the window for a
 * modal box, so the operation survives until the box closes. Cancel is only a flag; the caller has
 * to ask for it and stop.
 */
#include "ui/ProgressWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>

#include <chrono>

namespace {

// Integer division gives 33, and Show tests for more than that, so unforced texts wait at least 34
// milliseconds.
constexpr qint64 kRefreshMs = 1000 / 30; // texts change at most 30 times a second

QString ProgramName() { return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName(); }

} // namespace

TOXU_StatusForm::TOXU_StatusForm(QWidget *Parent) : QDialog(Parent, Qt::Dialog | Qt::WindowStaysOnTopHint) {
  Clock = [] {
    return qint64(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
  };
  setObjectName(QStringLiteral("OXU_StatusForm"));
  setFixedSize(356, 169);
  QFont f(QStringLiteral("Tahoma"));
  f.setPixelSize(11);
  setFont(f);
  // Input of every other window waits while an operation shows the window.
  setWindowModality(Qt::ApplicationModal);

  auto *main = new QFrame(this);
  main->setObjectName(QStringLiteral("pnlMain"));
  main->setGeometry(0, 0, 356, 169);
  FTitle = new QLabel(ProgramName(), main);
  FTitle->setObjectName(QStringLiteral("Title"));
  FTitle->setGeometry(24, 15, 309, 46);
  FTitle->setAlignment(Qt::AlignCenter);
  QFont tf(QStringLiteral("Times New Roman"));
  tf.setPixelSize(40);
  FTitle->setFont(tf);
  FPanel = new QFrame(main);
  FPanel->setObjectName(QStringLiteral("Panel"));
  FPanel->setGeometry(24, 72, 309, 19);
  FPanel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  auto *row = new QHBoxLayout(FPanel);
  row->setContentsMargins(2, 0, 4, 0);
  FOperLbl = new QLabel(QStringLiteral(" Состояние:"), FPanel);
  FOperLbl->setObjectName(QStringLiteral("OperLbl"));
  FMsgLbl = new QLabel(FPanel);
  FMsgLbl->setObjectName(QStringLiteral("MsgLbl"));
  FMsgLbl->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  row->addWidget(FOperLbl);
  row->addWidget(FMsgLbl, 1);
  FButton = new QPushButton(QStringLiteral("Cancel"), main);
  FButton->setObjectName(QStringLiteral("Button"));
  FButton->setGeometry(141, 117, 75, 25);
  FButton->setAutoDefault(false);
  connect(FButton, &QPushButton::clicked, this, [this] { FCancel = true; });
  // A press goes to the child under the pointer, so each child is filtered too. This must follow
  // the creation of the children, as findChildren sees only those that exist.
  for (QWidget *w : findChildren<QWidget *>())
    w->installEventFilter(this);
  installEventFilter(this);
  SetProgress(this);
}

TOXU_StatusForm::~TOXU_StatusForm() {
  WatchBoxes(false);
  // Another progress may have been registered since; only this window's own registration is
  // removed.
  if (&Progress() == this)
    SetProgress(nullptr);
}

QString TOXU_StatusForm::MessageText() const { return FMsgLbl->text(); }
QString TOXU_StatusForm::OperationText() const { return FOperLbl->text(); }
QString TOXU_StatusForm::TitleText() const { return FTitle->text(); }

void TOXU_StatusForm::SetTitle(const QString &Title) { FTitle->setText(Title); }

bool TOXU_StatusForm::IsBox(const QObject *Object) const {
  const auto *w = qobject_cast<const QDialog *>(Object);
  return w && w != this && w->isWindow() && !isAncestorOf(w) && w->isModal();
}

void TOXU_StatusForm::WatchBoxes(bool On) {
  // FWatching keeps the filter from being installed twice; qApp is null once the application is
  // gone.
  if (On == FWatching || !qApp)
    return;
  FWatching = On;
  if (On)
    qApp->installEventFilter(this);
  else
    qApp->removeEventFilter(this);
}

void TOXU_StatusForm::Hide() {
  if (FAside && !isVisible()) {
    // Already off the screen for a box: the operation ends all the same.
    FAside = false;
    // hide() on a window already hidden sends no hide event, so Finished is called directly.
    Finished();
    return;
  }
  // Cleared first, so hideEvent takes this as the end of the operation.
  FAside = false;
  hide();
}

void TOXU_StatusForm::showEvent(QShowEvent *Event) {
  WatchBoxes(true);
  QDialog::showEvent(Event);
}

bool TOXU_StatusForm::eventFilter(QObject *Watched, QEvent *Event) {
  if (FWatching && (Event->type() == QEvent::Show || Event->type() == QEvent::Hide) && IsBox(Watched)) {
    auto *box = static_cast<QWidget *>(Watched);
    // A destroyed box leaves a null pointer, which would keep the list from becoming empty.
    FBoxes.removeAll(nullptr);
    if (Event->type() == QEvent::Show) {
      if (!FBoxes.contains(box))
        FBoxes.append(box);
      // FAside must be set before hide(), or hideEvent would end the operation. A second box only
      // joins the list, since the window is hidden by then.
      if (isVisible()) {
        FAside = true;
        hide();
      }
    } else {
      FBoxes.removeAll(box);
      if (FBoxes.isEmpty() && FAside) {
        FAside = false;
        show();
        raise();
      }
    }
    return false;
  }
  // A left press counts for Cancel on the button's rectangle, its right and
  // bottom edges included (a press there lands on the panel, not the button).
  if (Event->type() == QEvent::MouseButtonPress) {
    auto *e = static_cast<QMouseEvent *>(Event);
    auto *w = qobject_cast<QWidget *>(Watched);
    if (e->button() == Qt::LeftButton && w && (w == this || isAncestorOf(w))) {
      const QPoint p = w->mapTo(this, e->position().toPoint());
      const QRect b(FButton->mapTo(this, QPoint(0, 0)), FButton->size());
      // QRect::right() is one less than left plus width, hence the sums: the button at 141, 117
      // sized 75 by 25 takes x from 141 to 216 and y from 117 to 142.
      if (p.x() >= b.left() && p.x() <= b.left() + b.width() && p.y() >= b.top() && p.y() <= b.top() + b.height())
        FPressed = true;
    }
  }
  return QDialog::eventFilter(Watched, Event);
}

void TOXU_StatusForm::closeEvent(QCloseEvent *Event) {
  // Closing counts as Cancel. IsCanceled reports it until the next Show, which starts afresh and
  // clears the flag.
  FActivated = false;
  FCancel = true;
  QDialog::closeEvent(Event);
}

void TOXU_StatusForm::hideEvent(QHideEvent *Event) {
  if (FAside) { // stepped aside for a box: the operation goes on
    QDialog::hideEvent(Event);
    return;
  }
  Finished();
  QDialog::hideEvent(Event);
}

void TOXU_StatusForm::Finished() {
  WatchBoxes(false);
  FBoxes.clear();
  FActivated = false;
  FHided = true;
  // A WaitOK still running must return, as its button is gone from the screen.
  if (FWaitLoop)
    FWaitLoop->quit();
}

void TOXU_StatusForm::PlaceOnMainScreen() {
  // Uses the screen of the active window, or the primary screen when there is none or this window
  // is the active one.
  const QWidget *main = QApplication::activeWindow() != this ? QApplication::activeWindow() : nullptr;
  QScreen *screen = main ? main->screen() : QGuiApplication::primaryScreen();
  if (screen)
    move(screen->availableGeometry().center() - rect().center());
}

void TOXU_StatusForm::ProcessOwnEvents() {
  // Input of other windows is held back by the modality; what is processed
  // here is the window's own painting and its button.
  QCoreApplication::processEvents(QEventLoop::ExcludeSocketNotifiers);
}

bool TOXU_StatusForm::Show(const QString &S, const QString &Oper, bool ForceRepaint) {
  if (FAside) // a box is up: it keeps the screen until it closes
    return false;
  FHided = false;
  if (!FActivated) {
    // Shown afresh after a hide or close: an earlier Cancel is forgotten.
    FActivated = true;
    FCancel = false;
    if (windowTitle().isEmpty())
      setWindowTitle(ProgramName());
    PlaceOnMainScreen();
    show();
  }
  raise();
  const qint64 now = Clock();
  if (ForceRepaint || FNeverShown || now - FPrevMoment > kRefreshMs) {
    FNeverShown = false;
    FPrevMoment = now;
    const QString text = S + QLatin1Char(' ');
    // An Oper of ":" keeps the caption, an empty one hides it, and "Load" is compared with and
    // shown as " Load:".
    const bool sameOper = Oper == QLatin1String(":") || FOperLbl->text() == QLatin1Char(' ') + Oper + QLatin1Char(':') ||
                          (Oper.isEmpty() && FOperLbl->text().isEmpty());
    // With nothing to change the call ends here and leaves FPressed for a later one.
    if (FMsgLbl->text() == text && sameOper && !ForceRepaint)
      return false;
    FMsgLbl->setText(text);
    if (Oper != QLatin1String(":")) {
      if (!Oper.isEmpty()) {
        FOperLbl->setText(QLatin1Char(' ') + Oper + QLatin1Char(':'));
        FOperLbl->show();
        FMsgLbl->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
      } else {
        FOperLbl->clear();
        FOperLbl->hide();
        FMsgLbl->setAlignment(Qt::AlignCenter);
      }
    }
    repaint();
  }
  ProcessOwnEvents();
  // Read and cleared together, so a press is reported once.
  const bool pressed = FPressed;
  FPressed = false;
  return pressed;
}

bool TOXU_StatusForm::Percent(int I) {
  // A repeated value does no work. A negative one shows nothing but resets the memory: 50, -1, 50
  // shows 50 twice, while 50, 50 shows it once.
  if (I == FPrevPercent)
    return false;
  FPrevPercent = I;
  if (I < 0)
    return false;
  return Show(QString::number(I) + QLatin1Char('%'), QStringLiteral(":"), true);
}

void TOXU_StatusForm::WaitOK(const QString &S, const QString &Oper) {
  Show(S, Oper, true);
  FButton->setText(QStringLiteral("OK"));
  QEventLoop loop;
  const auto clicked = connect(FButton, &QPushButton::clicked, &loop, &QEventLoop::quit);
  FWaitLoop = &loop;
  // Show processes events, so the window may already be closed or aside; the loop would then have
  // no visible button to end it.
  if (isVisible())
    loop.exec();
  FWaitLoop = nullptr;
  disconnect(clicked);
  // The next operation finds its Cancel button again.
  FButton->setText(QStringLiteral("Cancel"));
}
