/*
 * A modal picker that borrows the map renderer to draw into its own image. The first showEvent
 * saves the renderer's target and switches it to Bitmap, and the destructor puts the old one back;
 * Redraw works only in between. A click on the map, a double-click in the name list or Enter in
 * the search box sets the object and accepts the dialog, and PickMapObject then copies Layer and
 * ID out to its caller.
 */
#include "ui/frames/MapObjectPicker.h"

#include "core/AttributeTable.h"
#include "geo/VectorLayer.h"
#include "map/MapModel.h"
#include "ui/FormTranslation.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QSplitter>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>

namespace {

// Draws the form's bitmap and turns mouse events into panning and picking; the pan state lives in
// the form, because its event filter ends a pan too.
class TPickImage : public QWidget {
public:
  TPickImage(TfmGetMapObject *F) : QWidget(F), FForm(F) {
    setMouseTracking(true);
    setCursor(Qt::CrossCursor);
  }

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.drawImage(0, 0, FForm->Bitmap);
  }
  void resizeEvent(QResizeEvent *) override {
    // The new image is assigned to the same member, so its address stays the same and the
    // renderer's target can still be recognised. Before the first show the target is another
    // image, and only the bitmap is replaced.
    if (FForm->Bitmap.size() != size() && !size().isEmpty()) {
      FForm->Bitmap = QImage(size(), QImage::Format_ARGB32);
      FForm->Bitmap.fill(Qt::white);
      if (FForm->Render && FForm->Render->Target() == &FForm->Bitmap)
        FForm->Render->SetTarget(&FForm->Bitmap); // the new size
      FForm->Redraw();
    }
  }
  void mousePressEvent(QMouseEvent *E) override {
    FForm->PanFrom = E->position().toPoint();
    FForm->PanMode = true;
    FPressAt = FForm->PanFrom;
  }
  void mouseMoveEvent(QMouseEvent *E) override {
    // With mouse tracking on, moves arrive without a pressed button as well, so PanMode decides
    // whether one pans.
    if (!FForm->PanMode || !FForm->Render)
      return;
    const QPoint p = E->position().toPoint();
    // Moves by the step since the last event: from (100, 50) to (90, 55) gives Pan(10, -5).
    // PanFrom then follows the mouse, while FPressAt keeps the starting point for the click test.
    FForm->Render->Pan(FForm->PanFrom.x() - p.x(), FForm->PanFrom.y() - p.y());
    FForm->PanFrom = p;
    FForm->Redraw();
  }
  void mouseReleaseEvent(QMouseEvent *E) override {
    FForm->PanMode = false;
    // A shift of (2, 0) counts as a click and (2, 1), a length of 3, as a drag.
    if ((E->position().toPoint() - FPressAt).manhattanLength() < 3)
      FForm->ImageClick(E->position().toPoint());
  }
  void leaveEvent(QEvent *) override { FForm->PanMode = false; }

private:
  TfmGetMapObject *FForm;
  QPoint FPressAt;
};

// One step up multiplies the scale by 1.2 and one step down divides by it, so 100 goes to 120 and
// back to 100.
constexpr double kWheelStep = 1.2;

} // namespace

TfmGetMapObject::TfmGetMapObject(TAlphaRender *R, VGLayer *L, qint64 Id, QWidget *Parent)
    : QDialog(Parent, Qt::FramelessWindowHint | Qt::Dialog), Render(R), Layer(L), ID(Id) {
  setWindowTitle(QStringLiteral("Выбор объекта карты"));
  Splitter = new QSplitter(this);
  auto *split = Splitter;
  Image = new TPickImage(this);
  auto *panel = new QWidget(split);
  Panel1 = panel;
  auto *top = new QHBoxLayout;
  edSearch = new QLineEdit(panel);
  sbClose = new QToolButton(panel);
  sbClose->setText(QStringLiteral("X"));
  top->addWidget(edSearch, 1);
  top->addWidget(sbClose);
  ListBox = new QListWidget(panel);
  auto *pl = new QVBoxLayout(panel);
  pl->setContentsMargins(0, 0, 0, 0);
  pl->addLayout(top);
  pl->addWidget(ListBox, 1);
  split->addWidget(Image);
  split->addWidget(panel);
  split->setStretchFactor(0, 1);
  auto *lay = new QHBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->addWidget(split);
  connect(sbClose, &QToolButton::clicked, this, &QDialog::reject);
  connect(ListBox, &QListWidget::itemClicked, this, [this] { ListBoxClick(); });
  connect(ListBox, &QListWidget::itemDoubleClicked, this, [this] { ListBoxDblClick(); });
  connect(edSearch, &QLineEdit::textChanged, this, [this] { edSearchChange(); });
  edSearch->installEventFilter(this);
  // Filtering the whole application is what brings the image's wheel events, and button releases
  // over other windows, to eventFilter.
  qApp->installEventFilter(this);
  Form(this);
}

// The renderer still points at Bitmap, which goes away with the dialog, so the earlier target is
// put back here.
TfmGetMapObject::~TfmGetMapObject() {
  qApp->removeEventFilter(this);
  if (Render && PrevImage)
    Render->SetTarget(PrevImage);
}

void TfmGetMapObject::Redraw() {
  if (Render && Render->Target() == &Bitmap) {
    Render->Generate();
    Image->update();
  }
}

void TfmGetMapObject::showEvent(QShowEvent *Event) {
  QDialog::showEvent(Event);
  // A second pass would save Bitmap itself as the previous target and fill the list twice.
  if (Activated)
    return;
  Activated = true;
  if (Render) {
    PrevImage = Render->Target();
    const QSize size = PrevImage ? PrevImage->size() : QSize(400, 300);
    Image->setMinimumSize(size);
    Bitmap = QImage(size, QImage::Format_ARGB32);
    Bitmap.fill(Qt::white);
    Render->SetTarget(&Bitmap);
    Redraw();
  }
  ListBox->hide();
  if (Render && Layer) {
    // The list rows are added in the order of FNames, so a row number is also an index into
    // FNames; the click handlers rely on this.
    FNames = PickNames(*Layer);
    if (!FNames.empty()) {
      ListBox->show();
      for (const TPickName &n : FNames)
        ListBox->addItem(n.Name);
    }
  }
  // Comes after the list is filled, because it measures the names.
  FitPanel();
  edSearch->setFocus();
}

void TfmGetMapObject::FitPanel() {
  // The list is as wide as its longest name (within reason), the search box
  // above it with it; the picker is the map's width and the list's.
  constexpr int kMinList = 180, kMaxList = 420; // pixels
  int names = 0;
  // Asks whether the list will show along with the dialog, which holds even before the dialog
  // itself is on the screen.
  if (ListBox->isVisibleTo(this))
    names = ListBox->sizeHintForColumn(0) + 2 * ListBox->frameWidth() +
            ListBox->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 8;
  const int list = std::clamp(names, kMinList, kMaxList);
  Panel1->setMinimumWidth(list);
  const int map = Image->minimumWidth();
  Splitter->setSizes({map, list});
  resize(map + Splitter->handleWidth() + list, std::max(height(), Image->minimumHeight()));
}

void TfmGetMapObject::ImageClick(QPoint P) {
  // When nothing is found at the point the dialog stays open.
  if (Render && PickAt(*Render, P, Layer, ID))
    accept();
}

// Only centres the map on the named object; the choice itself is made by ListBoxDblClick.
void TfmGetMapObject::ListBoxClick() {
  const int i = ListBox->currentRow();
  if (!Render || !Layer || i < 0 || i >= int(FNames.size()))
    return;
  CentreOnObject(*Render, *Layer, Layer->Sem()->GetKey(FNames[size_t(i)].Pos));
  Redraw();
}

void TfmGetMapObject::ListBoxDblClick() {
  const int i = ListBox->currentRow();
  if (!Layer || i < 0 || i >= int(FNames.size()))
    return;
  ID = Layer->Sem()->GetKey(FNames[size_t(i)].Pos);
  accept();
}

void TfmGetMapObject::edSearchChange() {
  const int i = PickNameAt(FNames, edSearch->text());
  // Without a match the current row and the map stay as they are.
  if (i < 0)
    return;
  ListBox->setCurrentRow(i);
  // Setting the row in code does not emit itemClicked, so the handler is called directly.
  ListBoxClick();
}

bool TfmGetMapObject::eventFilter(QObject *Obj, QEvent *Event) {
  if (Obj == edSearch && Event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent *>(Event)->key();
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && ListBox->currentRow() >= 0) {
      ListBoxDblClick();
      // Swallows the key, so the dialog's own handling of Enter does not run as well.
      return true;
    }
  }
  const bool active = QApplication::activeWindow() == this;
  if (active && Event->type() == QEvent::Wheel && Obj == Image && Render) {
    const auto *w = static_cast<QWheelEvent *>(Event);
    Render->SetScale(Render->Scale() * (w->angleDelta().y() > 0 ? kWheelStep : 1 / kWheelStep));
    Redraw();
    return true;
  }
  if (!active && Event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent *>(Event)->button() == Qt::MiddleButton) {
    Redraw();
    PanMode = false;
    return true;
  }
  return QDialog::eventFilter(Obj, Event);
}

// Layer and ID go in as the starting choice and are changed only when the user accepts.
bool PickMapObject(TAlphaRender *Render, QPoint Pos, VGLayer *&Layer, qint64 &ID) {
  QWidget *main = QApplication::activeWindow();
  const QString caption = main ? main->windowTitle() : QString();
  // The picker has no frame and so no title bar; the active window's caption carries the prompt
  // meanwhile and is restored at the end.
  if (main)
    main->setWindowTitle(QStringLiteral("Выбор объекта карты"));
  bool ok = false;
  {
    TfmGetMapObject f(Render, Layer, ID, QApplication::activeWindow());
    // The picker is a top-level window, so Pos is in screen coordinates.
    f.move(Pos);
    if (f.exec() == QDialog::Accepted) {
      Layer = f.Layer;
      ID = f.ID;
      ok = true;
    }
  } // the picker gives the map model its image back here
  if (main)
    main->setWindowTitle(caption);
  return ok;
}
