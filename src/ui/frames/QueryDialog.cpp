/*
 * Offers the layers of a render and the columns of the chosen one, and runs a comparison query
 * when a button is pressed. Showing the window refills the layer list, and a change of the current
 * layer refills the columns. A button then reads layer, column, sign and value from the controls
 * and passes them to RunQuery. The list holds layers as handles, which are looked up again at each
 * use.
 */
#include "ui/frames/QueryDialog.h"

#include "core/Errors.h"
#include "core/Object.h"
#include "core/Prompt.h"
#include "core/AttributeTable.h"
#include "geo/VectorLayer.h"
#include "map/MapModel.h"
#include "ui/FormTranslation.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TfmQuery::TfmQuery(QWidget *Parent) : QWidget(Parent, Qt::Window) {
  setWindowTitle(QStringLiteral("Запрос"));
  auto *layers = new QGroupBox(QStringLiteral("Список слоев"), this);
  lbLayers = new QListWidget(layers);
  (new QVBoxLayout(layers))->addWidget(lbLayers);
  auto *fields = new QGroupBox(QStringLiteral("Список полей выбранного слоя"), this);
  lbFields = new QListWidget(fields);
  (new QVBoxLayout(fields))->addWidget(lbFields);
  auto *right = new QVBoxLayout;
  auto *signs = new QGroupBox(QStringLiteral("Знак"), this);
  auto *signLay = new QVBoxLayout(signs);
  rgSign = new QButtonGroup(this);
  // The position here is the button id, and Sign casts that id to TQuerySign, so this order must
  // match the enum's. Id 2, "=", is the starting choice.
  const char *texts[] = {">", ">=", "=", "<=", "<"};
  for (int i = 0; i < 5; ++i) {
    auto *b = new QRadioButton(QString::fromLatin1(texts[i]), signs);
    rgSign->addButton(b, i);
    signLay->addWidget(b);
  }
  rgSign->button(2)->setChecked(true);
  edValue = new QLineEdit(this);
  btnSelect = new QPushButton(QStringLiteral("Выделить"), this);
  btnSelectOr = new QPushButton(QStringLiteral("Выделить еще"), this);
  btnSelectAnd = new QPushButton(QStringLiteral("Выделить из выделенного"), this);
  lblRes = new QLabel(this);
  for (QWidget *w : std::initializer_list<QWidget *>{signs, edValue, btnSelect, btnSelectOr, btnSelectAnd, lblRes})
    right->addWidget(w);
  right->addStretch(1);
  auto *lay = new QHBoxLayout(this);
  lay->addWidget(layers, 1);
  lay->addWidget(fields, 1);
  lay->addLayout(right);
  for (QPushButton *b : {btnSelect, btnSelectOr, btnSelectAnd})
    connect(b, &QPushButton::clicked, this, [this, b] {
      try {
        btnSelectClick(b);
      } catch (const std::exception &e) {
        Prompt().Message(TPromptKind::Error, FailureText(e));
      }
    });
  // The fields follow the chosen layer however it was chosen (a click, the
  // arrow keys, a refill): a column number of one layer means nothing in another.
  connect(lbLayers, &QListWidget::currentRowChanged, this, [this] { lbLayersClick(); });
  Form(this);
}

void TfmQuery::showEvent(QShowEvent *Event) {
  QWidget::showEvent(Event);
  FormShow();
  if (!Activated) {
    Activated = true;
    // The fallback to the first layer belongs to the first show; later the window may open with no
    // layer chosen, when the current layer of Render is not in the list.
    if (lbLayers->currentRow() < 0 && lbLayers->count() > 0)
      lbLayers->setCurrentRow(0);
    lbLayersClick();
  }
}

void TfmQuery::FormShow() {
  lbLayers->clear();
  if (!Render)
    return;
  for (VGLayer *l : QueryLayers(*Render)) {
    auto *item = new QListWidgetItem(l->Caption, lbLayers);
    item->setData(Qt::UserRole, QVariant::fromValue(quint64(l->Handle())));
    // The handle is stored before the item becomes current: setCurrentItem runs lbLayersClick at
    // once, and that reads the handle to fill the columns.
    if (l == Render->CurrentLayer)
      lbLayers->setCurrentItem(item);
  }
}

void TfmQuery::lbLayersClick() {
  lbFields->clear();
  QListWidgetItem *item = lbLayers->currentItem();
  auto *l = item ? ObjectByHandleAs<VGLayer>(item->data(Qt::UserRole).value<quint64>()) : nullptr;
  if (!l)
    return;
  TMemTable *t = l->Sem();
  // Column numbers start at 1 and list rows at 0, so the item carries its own number: row 0 holds
  // column 1.
  for (int c = 1; c <= t->ColCnt(false); ++c) {
    const QString capt = t->ColCapt(c);
    auto *f = new QListWidgetItem(capt.isEmpty() ? t->ColName(c) : capt, lbFields);
    f->setData(Qt::UserRole, c);
  }
}

// checkedId is -1 when no button is checked; max turns that into 0, the ">" sign.
TQuerySign TfmQuery::Sign() const { return TQuerySign(std::max(0, rgSign->checkedId())); }

// With no layer found the press does nothing; a missing field is an error, which the click handler
// in the constructor shows. A sender other than the two named buttons means a plain Select.
void TfmQuery::btnSelectClick(QPushButton *Sender) {
  QListWidgetItem *item = lbLayers->currentItem();
  auto *l = item ? ObjectByHandleAs<VGLayer>(item->data(Qt::UserRole).value<quint64>()) : nullptr;
  if (!l)
    return;
  QListWidgetItem *field = lbFields->currentItem();
  if (!field)
    throw ERvError(QStringLiteral("Не выбрано поле"));
  const TQueryMode mode = Sender == btnSelectOr    ? TQueryMode::SelectOr
                          : Sender == btnSelectAnd ? TQueryMode::SelectAnd
                                                   : TQueryMode::Select;
  const TQueryResult r = RunQuery(*l, field->data(Qt::UserRole).toInt(), Sign(), edValue->text(), mode);
  lblRes->setText(QueryResultText(r));
}

TfmQuery *&fmQuery() {
  static TfmQuery *q = nullptr;
  return q;
}

void MakeQuery(QWidget *Parent) {
  if (fmQuery())
    return;
  fmQuery() = new TfmQuery(Parent);
  // Freed with its parent, it must not be found again.
  QObject::connect(fmQuery(), &QObject::destroyed, [] { fmQuery() = nullptr; });
}

void ShowQuery(TAlphaRender *Render) {
  MakeQuery(nullptr);
  TfmQuery *q = fmQuery();
  q->Render = Render;
  // show() on a visible window brings no show event, so the list is refilled here; for a hidden
  // one showEvent calls FormShow, which needs Render set beforehand.
  if (q->isVisible())
    q->FormShow();
  q->show();
  q->raise();
  q->activateWindow();
}
