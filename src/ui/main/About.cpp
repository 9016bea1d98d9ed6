/*
 * Builds a modal box from a painted title and picture, the program file's version, a credits grid
 * and two buttons. The constructor lays everything out and fills Contacts; afterwards the box only
 * reacts to clicks. A mouse release on a contact goes through eventFilter to MailClick, which
 * takes the address from the label's tooltip and hands a mailto link to OpenUrl. The update button
 * runs Update and turns its number or its exception into one message.
 */
#include "ui/main/About.h"

#include "app/ProgramUpdate.h"
#include "core/Errors.h"
#include "core/Prompt.h"
#include "core/ProgramFile.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QUrl>
#include <QVBoxLayout>

namespace {

constexpr int PictureSize = 64;   // px
constexpr int TitlePixels = 43;   // px, the product name's height
const QColor Teal(0, 128, 128);
const QColor SkyBlue(0x87, 0xCE, 0xEB);

// Texts are UTF-8 and must not be null: the constructor reads the first byte of Mail to tell
// whether there is a link.
struct TCredit {
  const char *Role;
  const char *Name;
  const char *Mail; // empty: no link
};

const TCredit Credits[] = {
    {"Постановщик задач:", "Ирина Соколова", "i.sokolova@rivelo.ru"},
    {"Программист:", "Андрей Волков", "a.volkov@rivelo.ru"},
    {"Консультант гидравлик:", "Павел Орлов", "p.orlov@rivelo.ru"},
    {"Консультант теплотехник:", "Сергей Лебедев", ""},
};

// The product name drawn twice: a teal copy, and a sky-blue copy on top of it
// 2 px to the left and 3 px down, which reads as a shadowed title.
class TTitle : public QWidget {
public:
  explicit TTitle(QWidget *Parent) : QWidget(Parent) {
    FFont.setFamily(QStringLiteral("Arial"));
    FFont.setBold(true);
    FFont.setPixelSize(TitlePixels);
    const QFontMetrics m(FFont);
    // The spare 4 px each way hold the offsets of the two copies, 2 px across and 3 px down, so
    // neither is clipped.
    setFixedSize(m.horizontalAdvance(Text()) + 4, m.height() + 4);
  }

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(FFont);
    // drawText takes the baseline as y, so the ascent puts the top of the letters at the widget's
    // upper edge.
    const int base = QFontMetrics(FFont).ascent();
    p.setPen(Teal);
    p.drawText(2, base, Text());
    p.setPen(SkyBlue);
    p.drawText(0, base + 3, Text());
  }

private:
  static QString Text() { return QStringLiteral("Ривело"); }
  QFont FFont;
};

// The program's picture: a water drop over a pipe.
QPixmap Picture() {
  QPixmap pm(PictureSize, PictureSize);
  // A new pixmap has undefined contents, so it is cleared before anything is drawn.
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(Teal);
  p.drawRoundedRect(QRectF(4, 44, 56, 12), 4, 4);
  QPainterPath drop;
  drop.moveTo(32, 4);
  drop.cubicTo(44, 20, 48, 28, 48, 32);
  // The negative sweep runs clockwise from (48, 32) through the bottom (32, 48) to (16, 32), where
  // the last curve starts. The drop thus reaches 4 px into the pipe, whose top is at 44, and
  // covers it because it is painted later.
  drop.arcTo(QRectF(16, 16, 32, 32), 0, -180);
  drop.cubicTo(16, 28, 20, 20, 32, 4);
  p.setBrush(SkyBlue);
  p.drawPath(drop);
  return pm;
}

} // namespace

TfmAbout::TfmAbout(QWidget *Parent) : QDialog(Parent, Qt::Tool) {
  setObjectName(QStringLiteral("fmAbout"));
  setWindowTitle(QStringLiteral("О программе"));
  // The click handlers call both functions without testing them, so they get working defaults
  // here; a caller may replace them before the box is shown.
  Update = [](const QString &DescPath, QStringList *Log) { return UpdateFromServer(DescPath, Log); };
  OpenUrl = [](const QUrl &Url) { QDesktopServices::openUrl(Url); };

  auto *picture = new QLabel(this);
  picture->setPixmap(Picture());
  picture->setFixedSize(PictureSize, PictureSize);
  VerLabel = new QLabel(QStringLiteral("0.0.0.0"), this);
  VerLabel->setObjectName(QStringLiteral("VerLabel"));
  VerLabel->setAlignment(Qt::AlignRight | Qt::AlignTop);
  // FormCreate: the version of the program file.
  VerLabel->setText(FileVersionText(QCoreApplication::applicationFilePath()));
  auto *top = new QHBoxLayout;
  top->addWidget(picture, 0, Qt::AlignTop);
  top->addWidget(new TTitle(this), 0, Qt::AlignVCenter);
  top->addStretch();
  top->addWidget(VerLabel, 0, Qt::AlignTop);

  auto *credits = new QGridLayout;
  int row = 0;
  for (const TCredit &c : Credits) {
    auto *role = new QLabel(QString::fromUtf8(c.Role), this);
    role->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto *name = new QLabel(QString::fromUtf8(c.Name), this);
    QFont f = name->font();
    f.setBold(true);
    f.setUnderline(true);
    name->setFont(f);
    if (*c.Mail) {
      name->setToolTip(QString::fromUtf8(c.Mail));
      name->setCursor(Qt::PointingHandCursor);
      name->installEventFilter(this);
    }
    // Contacts without an address are listed too, which keeps the list in step with the rows;
    // MailClick skips them by their empty tooltip.
    Contacts.append(name);
    credits->addWidget(role, row, 0);
    credits->addWidget(name, row, 1);
    ++row;
  }

  auto *note = new QLabel(QStringLiteral("Расчетный блок использует алгоритмы Epanet"), this);
  QPalette grey = note->palette();
  grey.setColor(QPalette::WindowText, Qt::gray);
  note->setPalette(grey);

  btnCheckUpdates = new QPushButton(QStringLiteral("Проверка обновлений"), this);
  btnCheckUpdates->setObjectName(QStringLiteral("btnCheckUpdates"));
  auto *close = new QPushButton(QStringLiteral("Закрыть"), this);
  connect(btnCheckUpdates, &QPushButton::clicked, this, &TfmAbout::btnCheckUpdatesClick);
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  auto *buttons = new QHBoxLayout;
  buttons->addWidget(btnCheckUpdates);
  buttons->addStretch();
  buttons->addWidget(close);

  auto *main = new QVBoxLayout(this);
  main->addLayout(top);
  main->addLayout(credits);
  main->addWidget(note);
  main->addLayout(buttons);
  // The box keeps to its layout's size hint, so the user cannot resize it.
  layout()->setSizeConstraint(QLayout::SetFixedSize);
}

// The event type is tested before the cast, which is valid only for mouse events. The event is
// passed on, so the label still handles it.
bool TfmAbout::eventFilter(QObject *Watched, QEvent *Event) {
  if (Event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent *>(Event)->button() == Qt::LeftButton)
    MailClick(Watched);
  return QDialog::eventFilter(Watched, Event);
}

void TfmAbout::MailClick(QObject *Sender) {
  auto *label = qobject_cast<QLabel *>(Sender);
  if (!label || !Contacts.contains(label) || label->toolTip().isEmpty())
    return;
  OpenUrl(QUrl(QStringLiteral("mailto:") + label->toolTip() + QStringLiteral("?subject=Rivelo")));
}

void TfmAbout::btnCheckUpdatesClick() {
  QStringList log; // kept for a look in the debugger; the box shows only the outcome
  int r = 0;
  try {
    r = Update(UpdateDescPath, &log);
  } catch (const std::exception &e) {
    // What the update could not turn into a code; the box stays open.
    Prompt().Message(TPromptKind::Error, FailureText(e));
    // Without this return r, still 0, would be reported as nothing to update.
    return;
  }
  // Positive is the number of files updated, 0 means up to date, negative is a failure.
  if (r > 0)
    Prompt().Message(TPromptKind::Information, QStringLiteral("Обновлено файлов: ") + QString::number(r) +
                                                   QStringLiteral("\r\nТребуется перезапуск программы\r\n"));
  else if (r == 0)
    Prompt().Message(TPromptKind::Information, QStringLiteral("Программа не нуждается в обновлении."));
  else
    Prompt().Message(TPromptKind::Error, QStringLiteral("Сбой проверки обновлений, попробуйте позже."));
}

void ShowAbout(QWidget *Parent) {
  TfmAbout box(Parent);
  // The size must be settled before centring, which uses half of it: a 400 x 300 box in a 1920 x
  // 1040 area at the origin goes to (760, 370).
  box.adjustSize();
  if (const QScreen *s = box.screen())
    box.move(s->availableGeometry().center() - box.rect().center());
  box.exec();
}
