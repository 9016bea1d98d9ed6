/*
 * Runs a start dialog that ends with a file name in ResFName. A template button ends it with
 * ResultYes, a file from disk or a recent row with ResultOk, and these handlers set ResFName
 * before calling done. ShowStartForm turns the result code into IsNew and returns the name. Files
 * holds the recent list; the painter and the click handler both index it by row number, so it must
 * stay in step with the table's row count.
 */
#include "ui/main/StartForm.h"

#include "app/RecentLists.h"
#include "core/SettingsStore.h"
#include "core/Prompt.h"
#include "ui/FormTranslation.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

// Descriptions and masks alternate between the bars, and semicolons separate the masks within one
// entry. The first entry does not take in the backups, which have the last entry to themselves.
const QString TfmStartForm::OpenFilter = QStringLiteral(
    "Все поддерживаемые|*.darOdizo;*.zidIrez;*.vavIruzoz|Модель водоснабжения (*.darOdizo)|*.darOdizo|"
    "Модель теплоснабжения (*.zidIrez)|*.zidIrez|Модель водоотведения (*.vavIruzoz)|*.vavIruzoz|"
    "Резервная копия водоснабжения (*.darOdizo.*.bak)|*.darOdizo.*.bak");

namespace {

// Indexed by the Kind passed to NewButtonClick, so the order must match the button list in the
// constructor.
const char *const Templates[] = {"Empty.darOdizo", "Empty.zidIrez", "Empty.vavIruzoz"};

// Draws the rows of the recent list: tinted by model kind, except the row
// under the pointer, which so stands out.
class TRowPainter : public QStyledItemDelegate {
public:
  // The form becomes the delegate's parent and frees it, because setItemDelegate takes no
  // ownership.
  explicit TRowPainter(TfmStartForm &Form) : QStyledItemDelegate(&Form), FForm(Form) {}
  void paint(QPainter *P, const QStyleOptionViewItem &Option, const QModelIndex &Index) const override {
    const int row = Index.row();
    const QColor face = FForm.palette().color(QPalette::Button);
    QColor back = face;
    // Stays in use when the row lies past the end of Files, as the single row left by
    // ShowEmptyList does.
    QString text = QStringLiteral("Список пуст");
    if (row < FForm.Files.size()) {
      text = TfmStartForm::RowText(FForm.Files[row]);
      if (row != FForm.PointerRow())
        back = TfmStartForm::RowColor(FForm.Files[row], face);
    }
    // The view paints its rows with one painter, so the font and pen set here must not carry over
    // to the next.
    P->save();
    P->fillRect(Option.rect, back);
    QFont font = FForm.font();
    font.setPointSize(24);
    P->setFont(font);
    P->setPen(FForm.palette().color(QPalette::ButtonText));
    P->drawText(Option.rect.adjusted(3, 3, 0, 0), Qt::AlignLeft | Qt::AlignTop, text);
    P->restore();
  }

private:
  TfmStartForm &FForm;
};

// A large button with the picture of its kind over its caption; raised, so
// that it reads as a button before the pointer reaches it.
QToolButton *BigButton(QWidget *Parent, const char *Name, const QString &Caption, const char *Picture) {
  auto *b = new QToolButton(Parent);
  b->setObjectName(QLatin1String(Name));
  b->setText(Caption);
  b->setIcon(QIcon(QLatin1String(Picture)));
  b->setIconSize(QSize(48, 48));
  b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  b->setAutoRaise(false);
  b->setMinimumSize(160, 96);
  b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  return b;
}

} // namespace

// Store is kept by reference and used again when the list is cleared, so it must outlive the
// dialog.
TfmStartForm::TfmStartForm(const QString &ProgramDir, TSettings &Store, QWidget *Parent)
    : QDialog(Parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      FProgramDir(ProgramDir), FStore(Store) {
  setObjectName(QStringLiteral("fmStartForm"));
  setWindowTitle(QStringLiteral("Добро пожаловать в Ривело"));
  auto *lay = new QVBoxLayout(this);
  auto *top = new QHBoxLayout;
  WaterButton = BigButton(this, "WaterButton", QStringLiteral("Модель водоснабжения"), ":/images/WaterModel.png");
  HeatButton = BigButton(this, "HeatButton", QStringLiteral("Модель теплоснабжения"), ":/images/HeatModel.png");
  SewageButton = BigButton(this, "SewageButton", QStringLiteral("Модель водоотведения"), ":/images/SewageModel.png");
  SpeedButton4 = BigButton(this, "SpeedButton4", QStringLiteral("Открыть с диска"), ":/images/OpenModel.png");
  for (QToolButton *b : {WaterButton, HeatButton, SewageButton, SpeedButton4})
    top->addWidget(b);
  lay->addLayout(top);
  auto *heading = new QHBoxLayout;
  Label1 = new QLabel(QStringLiteral("Недавно открытые модели:"), this);
  QFont tahoma(QStringLiteral("Tahoma"));
  tahoma.setPixelSize(21);
  Label1->setFont(tahoma);
  ClearListButton = new QPushButton(QStringLiteral("Очистить список"), this);
  ClearListButton->setObjectName(QStringLiteral("ClearListButton"));
  heading->addWidget(Label1, 1);
  heading->addWidget(ClearListButton);
  lay->addLayout(heading);
  sgList = new QTableWidget(this);
  sgList->setObjectName(QStringLiteral("sgList"));
  sgList->setColumnCount(1);
  sgList->horizontalHeader()->hide();
  sgList->verticalHeader()->hide();
  sgList->horizontalHeader()->setStretchLastSection(true);
  sgList->verticalHeader()->setDefaultSectionSize(RowHeight);
  sgList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  sgList->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  sgList->setEditTriggers(QAbstractItemView::NoEditTriggers);
  sgList->setSelectionMode(QAbstractItemView::NoSelection);
  sgList->setShowGrid(false);
  sgList->setFocusPolicy(Qt::NoFocus);
  sgList->setItemDelegate(new TRowPainter(*this));
  // Without tracking, move events come only while a mouse button is held, and the highlight would
  // not follow the pointer.
  sgList->setMouseTracking(true);
  // Mouse and wheel events arrive at the viewport, not at the table itself, so the filter belongs
  // there.
  sgList->viewport()->installEventFilter(this);
  // Leaves room for a full list plus the frame above and below, so nothing needs scrolling. Ten
  // rows of 40 pixels with a frame of 1 would give 10 * 40 + 2 = 402.
  sgList->setFixedHeight(TRecentLists::MaxFiles * RowHeight + 2 * sgList->frameWidth());
  lay->addWidget(sgList);
  resize(720, sizeHint().height());

  // The kind is the button's place in the list and is captured by value, so each handler keeps its
  // own: HeatButton stands at 1 and opens Templates[1], Empty.zidIrez.
  for (int kind = 0; kind < 3; ++kind)
    connect(QList<QToolButton *>{WaterButton, HeatButton, SewageButton}[kind], &QToolButton::clicked, this,
            [this, kind] { NewButtonClick(kind); });
  connect(SpeedButton4, &QToolButton::clicked, this, [this] { SpeedButton4Click(); });
  connect(ClearListButton, &QPushButton::clicked, this, [this] { ClearListButtonClick(); });
  connect(sgList, &QTableWidget::cellClicked, this, [this](int Row, int) { sgListClick(Row); });

  Files = TRecentLists(FStore).Files();
  if (Files.isEmpty()) {
    ShowEmptyList();
  } else {
    // Only the row count is set, with no items: the painter takes the text from Files, and
    // cellClicked reports a row even for a cell without an item.
    sgList->setRowCount(int(Files.size()));
  }
  Form(this);
}

// Keeps one row, because the painter needs a row to draw the placeholder in, and disables the
// table so that the row does not react to clicks.
void TfmStartForm::ShowEmptyList() {
  Files.clear();
  sgList->setRowCount(1);
  sgList->setEnabled(false);
}

// Kind must be 0 to 2, as it indexes Templates unchecked. ResFName then names the template itself,
// and ResultYes marks the choice as a new model.
void TfmStartForm::NewButtonClick(int Kind) {
  ResFName = QDir(FProgramDir).filePath(QLatin1String(Templates[Kind]));
  done(ResultYes);
}

void TfmStartForm::SpeedButton4Click() {
  // An empty answer returns to the open dialog with ResFName untouched.
  const QStringList chosen = Prompt().ChooseOpenFiles(QString(), OpenFilter, false);
  if (chosen.isEmpty())
    return;
  ResFName = chosen.first();
  done(ResultOk);
}

void TfmStartForm::sgListClick(int Row) {
  // Also rejects the placeholder: it is row 0 while Files is empty, and 0 >= 0 returns here.
  if (Row < 0 || Row >= Files.size())
    return;
  ResFName = Files[Row];
  done(ResultOk);
}

void TfmStartForm::ClearListButtonClick() {
  if (Prompt().Ask(QStringLiteral("Очистить список недавних моделей?"), TButtons::YesNo) != TAnswer::Yes)
    return;
  TRecentLists(FStore).ClearFiles();
  ShowEmptyList();
  // With a single file listed, setRowCount(1) changes nothing, so the repaint that swaps its name
  // for the placeholder is requested here.
  sgList->viewport()->update();
}

// Reads the live cursor position at each call, so no hover state can go stale. The rectangle test
// is needed because rowAt looks at the height alone and would report a row for a pointer beside
// the list. The result -1 matches no row, so all of them keep their tint.
int TfmStartForm::PointerRow() const {
  const QPoint p = sgList->viewport()->mapFromGlobal(QCursor::pos());
  return sgList->viewport()->rect().contains(p) ? sgList->rowAt(p.y()) : -1;
}

QColor TfmStartForm::RowColor(const QString &FileName, const QColor &Face) {
  // Upper case makes the match ignore letter case. suffix() takes only what follows the last dot:
  // Town.zidIrez gives ZIDIREZ and the reddish tint, while Town.darOdizo.1.bak gives BAK and falls
  // through to Face.
  const QString ext = QFileInfo(FileName).suffix().toUpper();
  if (ext == QLatin1String("DARODIZO"))
    return QColor(238, 238, 255);
  if (ext == QLatin1String("ZIDIREZ"))
    return QColor(255, 238, 238);
  if (ext == QLatin1String("VAVIRUZOZ"))
    return QColor(238, 255, 238);
  return Face;
}

QString TfmStartForm::RowText(const QString &FileName) {
  const QFileInfo f(FileName);
  const QString name = f.fileName();
  const QString ext = f.suffix();
  // Cuts the last extension and its dot: Town.darOdizo has 13 characters, and 13 - 8 - 1 = 4
  // leaves Town. An earlier extension stays, so Town.darOdizo.bak shows as Town.darOdizo.
  return ext.isEmpty() ? name : name.left(name.size() - ext.size() - 1);
}

bool TfmStartForm::eventFilter(QObject *Watched, QEvent *Event) {
  if (Watched == sgList->viewport()) {
    switch (Event->type()) {
    case QEvent::MouseMove:
    case QEvent::Leave:
      // Repaints the whole viewport, since the row the pointer left and the row it entered both
      // change colour. The event itself still goes on to the table.
      sgList->viewport()->update();
      break;
    case QEvent::Wheel:
      return true; // the list never scrolls
    default:
      break;
    }
  }
  return QDialog::eventFilter(Watched, Event);
}

// An empty ProgramDir stands for the folder of the executable. IsNew is true only after a template
// button; closing the window makes it false and leaves ResFName as it was at the start.
QString ShowStartForm(bool &IsNew, QWidget *Parent, const QString &ProgramDir) {
  TfmStartForm form(ProgramDir.isEmpty() ? QCoreApplication::applicationDirPath() : ProgramDir, *ProgramSettings,
                    Parent);
  IsNew = form.exec() == TfmStartForm::ResultYes;
  return form.ResFName;
}
