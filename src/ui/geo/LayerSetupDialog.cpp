/*
 * Shows a vector layer's drawing settings on five stacked pages and writes them back when OK is
 * pressed. The caller sets FLayer first; showing the dialog runs FormActivate, which loads the
 * controls once, and BitBtn1Click stores them. The colour scale and the width list do not wait for
 * OK: their boxes open editors that work directly on the layer. Column combos go with lists of
 * column names, in which combo item k + 1 stands for name k and item 0 for no column.
 * InstallLayerSetup hooks these dialogs into the layer and legend classes.
 */
#include "ui/geo/LayerSetupDialog.h"

#include "ui/geo/WmsLayerDialog.h"

#include "core/Gradient.h"
#include "core/Numbers.h"
#include "core/StringList.h"
#include "core/AttributeTable.h"
#include "core/WidthList.h"
#include "geo/LegendLayer.h"
#include "geo/VectorLayer.h"
#include "ui/geo/ColorBox.h"
#include "ui/FormTranslation.h"
#include "ui/geo/GradSetup.h"
#include "ui/geo/WidthSetup.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStyledItemDelegate>

#include <cmath>

namespace {

// The letters of the symbol font behind items 1 to 11 of the symbol list.
const char kSymbolLetters[] = "FGHNQRSXYTZ";

// A box that paints with a function of its own and answers a click.
class TPaintBox : public QWidget {
public:
  // Both functions are called without a test, so neither may be empty.
  TPaintBox(QWidget *Parent, std::function<void(QPainter &, const QRect &)> OnPaint, std::function<void()> OnClick)
      : QWidget(Parent), Paint(std::move(OnPaint)), Click(std::move(OnClick)) {}

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter P(this);
    Paint(P, rect());
  }
  void mousePressEvent(QMouseEvent *) override { Click(); }

private:
  std::function<void(QPainter &, const QRect &)> Paint;
  std::function<void()> Click;
};

QSpinBox *Spin(QWidget *Parent, const char *Name, int Max = 999999999) {
  auto *S = new QSpinBox(Parent);
  S->setObjectName(QString::fromLatin1(Name));
  // The default Max doubles as a mark for a signed range, from -999999999 to 999999999. Any other
  // Max gives a range from 0, so 99 allows 0 to 99.
  S->setRange(Max == 999999999 ? -999999999 : 0, Max);
  return S;
}

QComboBox *Combo(QWidget *Parent, const char *Name) {
  auto *C = new QComboBox(Parent);
  C->setObjectName(QString::fromLatin1(Name));
  return C;
}

QCheckBox *Check(QWidget *Parent, const char *Name, const QString &Text) {
  auto *C = new QCheckBox(Text, Parent);
  C->setObjectName(QString::fromLatin1(Name));
  return C;
}

// Names of "name=caption" lines; the combo gets an empty item and the captions.
QStringList FillColumnCombo(QComboBox *Box, const QString &List) {
  TStringList L;
  L.SetText(List);
  QStringList Names;
  Box->clear();
  Box->addItem(QString());
  for (int i = 0; i < L.Count(); ++i) {
    const QString Line = L[i];
    const int Eq = Line.indexOf(QLatin1Char('='));
    // A line without "=" serves as both name and caption. Names gets no entry for the empty item,
    // hence the shift by one between combo and list.
    Names << (Eq < 0 ? Line : Line.left(Eq));
    Box->addItem(Eq < 0 ? Line : Line.mid(Eq + 1));
  }
  return Names;
}

void SelectColumn(QComboBox *Box, const QStringList &Names, const QString &Field) {
  // Column names match without regard to case. An empty or unknown Field selects the empty item,
  // and OK then stores an empty name for it.
  int I = 0;
  if (!Field.isEmpty())
    for (int k = 0; k < Names.size(); ++k)
      if (Names[k].compare(Field, Qt::CaseInsensitive) == 0) {
        I = k + 1;
        break;
      }
  Box->setCurrentIndex(I);
}

QString ChosenColumn(const QComboBox *Box, const QStringList &Names) {
  const int I = Box->currentIndex();
  // The reverse of SelectColumn: item 2 gives Names[1], while item 0 and the -1 of an empty
  // selection give an empty name.
  return I >= 1 && I <= Names.size() ? Names[I - 1] : QString();
}

void SetSize(QSpinBox *S, QCheckBox *C, TSignedSize Size) {
  // The spin box limits what it is given: a magnitude of 150 in a 0 to 99 box shows as 99, and OK
  // stores that.
  S->setValue(Size.Magnitude);
  C->setChecked(Size.Scaled);
}

QString SizeText(const QSpinBox *S, const QCheckBox *C) {
  return QString::number(JoinSize(S->value(), C->isChecked()));
}

} // namespace

TfmLayerSetup::TfmLayerSetup(QWidget *Parent) : QDialog(Parent) {
  setObjectName(QStringLiteral("fmLayerSetup"));
  setWindowTitle(QStringLiteral("Настройка векторного слоя"));
  setWindowFlags(Qt::Tool);
  setFont(QFont(QStringLiteral("Tahoma"), 8));
  resize(500, 311);

  ListBox = new QListWidget(this);
  ListBox->setObjectName(QStringLiteral("ListBox"));
  ListBox->setGeometry(0, 0, 110, 270);
  // The order must match the order in which the pages are added below, because ListBoxClick uses
  // the row as the page index.
  for (const char *Item : {"  Видимость", "  Контур", "  Метка", "  Стрелки", "  Символ"}) {
    auto *It = new QListWidgetItem(QString::fromUtf8(Item), ListBox);
    It->setSizeHint(QSize(100, 32));
  }
  connect(ListBox, &QListWidget::currentRowChanged, this, [this](int I) { ListBoxClick(I); });
  PageControl = new QStackedWidget(this);
  PageControl->setObjectName(QStringLiteral("PageControl"));
  PageControl->setGeometry(114, 0, 382, 270);

  auto Page = [this](const char *Name) {
    // Created without a parent; addWidget hands the page to PageControl. The caller gets the
    // layout and finds the page again through parentWidget.
    auto *P = new QWidget;
    P->setObjectName(QString::fromLatin1(Name));
    PageControl->addWidget(P);
    // The pages keep the dialog's size; where the font runs wider than the one the
    // captions were laid out for, a long caption puts its field on the next line
    // rather than being cut.
    auto *Form = new QFormLayout(P);
    Form->setRowWrapPolicy(QFormLayout::WrapLongRows);
    return Form;
  };
  QFormLayout *L = Page("tsVisible");
  QWidget *P = L->parentWidget();
  seMinScale = Spin(P, "seMinScale");
  seMaxScale = Spin(P, "seMaxScale");
  tbTransparency = new QSlider(Qt::Horizontal, P);
  tbTransparency->setObjectName(QStringLiteral("tbTransparency"));
  tbTransparency->setRange(0, 255);
  tbTransparency->setTickInterval(32);
  tbTransparency->setTickPosition(QSlider::NoTicks);
  seVertSize = Spin(P, "seVertSize");
  L->addRow(QStringLiteral("Масштаб верхней границы видимости, 1:(200000)"), seMinScale);
  L->addRow(QStringLiteral("Масштаб нижней границы видимости 1:(20)"), seMaxScale);
  L->addRow(QStringLiteral("Прозрачность / проявка"), tbTransparency);
  L->addRow(QStringLiteral("Размер перегибов"), seVertSize);

  L = Page("tsContur");
  P = L->parentWidget();
  pbFrameColor = new TColorBox(P);
  pbFrameColor->setObjectName(QStringLiteral("pbFrameColor"));
  GradField = Combo(P, "GradField");
  // Paints straight from the layer's scale, so an update() after editing is enough to show the new
  // colours.
  pbGrad = new TPaintBox(
      P,
      [this](QPainter &Pt, const QRect &R) {
        Pt.fillRect(R, Qt::white);
        if (FLayer)
          FLayer->Gradient.DrawHoris(Pt, &R);
      },
      [this] { pbGradClick(); });
  pbGrad->setObjectName(QStringLiteral("pbGrad"));
  seFrameWidth = Spin(P, "seFrameWidth", 999);
  cbFrameMult = Combo(P, "cbFrameMult");
  pbWidthSize = new TPaintBox(
      P,
      [this](QPainter &Pt, const QRect &R) {
        Pt.fillRect(R, Qt::white);
        if (!FLayer)
          return;
        Pt.setBrush(Qt::black);
        Pt.setPen(Qt::blue);
        // One circle per entry, side by side, as wide as the entry's width + 2.
        int Left = 0;
        for (int k = 0; k < FLayer->FWidthSize.Count(); ++k) {
          double W = 0;
          TryStrToFloat(FLayer->FWidthSize.ValueFromIndex(k), W);
          // Infinite and NaN widths count as 0, which still draws the smallest circle.
          const qint32 Rounded = std::isfinite(W) ? RoundToInt32(W) : 0;
          // The lowest 32-bit integer has no positive counterpart, so std::abs would overflow on
          // it; it is taken as 0 instead.
          const int D = (Rounded == std::numeric_limits<qint32>::min() ? 0 : std::abs(Rounded)) + 2;
          // Each entry gets a slot twice its circle's width, with the circle in the middle. Widths
          // 3 and 5 give D = 5 and 7: the first slot runs from 0 to 10 with its centre at 5, the
          // second from 10 to 24 with its centre at 17.
          const int X = 2 * Left + D;
          Pt.drawEllipse(QPoint(X, R.height() / 2), D / 2, D / 2);
          Left += D;
        }
      },
      [this] { pbWidthSizeClick(); });
  pbWidthSize->setObjectName(QStringLiteral("pbWidthSize"));
  cbFrameScale = Check(P, "cbFrameScale", QStringLiteral("Масштабировать с картой"));
  pbBrushColor = new TColorBox(P);
  pbBrushColor->setObjectName(QStringLiteral("pbBrushColor"));
  for (QWidget *W : {static_cast<QWidget *>(pbFrameColor), pbGrad, pbWidthSize, static_cast<QWidget *>(pbBrushColor)})
    W->setMinimumHeight(16);
  L->addRow(QStringLiteral("Цвет контура по умолчанию"), pbFrameColor);
  L->addRow(QStringLiteral("Цвет контура из поля"), GradField);
  L->addRow(QStringLiteral("Настройка оттенков контура"), pbGrad);
  L->addRow(QStringLiteral("Толщина контура по умолчанию"), seFrameWidth);
  L->addRow(QStringLiteral("Поле толщины"), cbFrameMult);
  L->addRow(QStringLiteral("Сопоставление толщины"), pbWidthSize);
  L->addRow(cbFrameScale);
  L->addRow(QStringLiteral("Заполнение площадных объектов"), pbBrushColor);

  L = Page("tsLabel");
  P = L->parentWidget();
  cbLabelField = Combo(P, "cbLabelField");
  seLabelSize = Spin(P, "seLabelSize", 99);
  cbLabelScale = Check(P, "cbLabelScale", QStringLiteral("Масштабировать с картой"));
  L->addRow(QStringLiteral("Подпись объектов из поля"), cbLabelField);
  L->addRow(QStringLiteral("Размер подписи"), seLabelSize);
  L->addRow(cbLabelScale);

  L = Page("tsArrow");
  P = L->parentWidget();
  seArrowSize = Spin(P, "seArrowSize", 99);
  cbArrowScale = Check(P, "cbArrowScale", QStringLiteral("Масштабировать с картой"));
  cbArrowDir = Combo(P, "cbArrowDir");
  AnimateFlow = Check(P, "AnimateFlow", QStringLiteral("Анимация потока"));
  L->addRow(QStringLiteral("Размер стрелок"), seArrowSize);
  L->addRow(cbArrowScale);
  L->addRow(QStringLiteral("Направление стрелок из поля"), cbArrowDir);
  L->addRow(new QLabel(QStringLiteral("(модель должна быть расчитана)"), P));
  L->addRow(AnimateFlow);

  L = Page("tsSymbol");
  P = L->parentWidget();
  cbSymbol = Combo(P, "cbSymbol");
  cbSymbol->setMaxVisibleItems(32);
  pbSymbolColor = new TColorBox(P);
  pbSymbolColor->setObjectName(QStringLiteral("pbSymbolColor"));
  pbSymbolColor->setMinimumHeight(16);
  seSymbolSize = Spin(P, "seSymbolSize", 99);
  cbSymbolScale = Check(P, "cbSymbolScale", QStringLiteral("Масштабировать с картой"));
  L->addRow(QStringLiteral("Символ отрисовки"), cbSymbol);
  L->addRow(QStringLiteral("Цвет символа"), pbSymbolColor);
  L->addRow(QStringLiteral("Размер символа"), seSymbolSize);
  L->addRow(cbSymbolScale);

  // The three colour boxes share one handler, which learns from its argument which box was
  // clicked.
  for (TColorBox *B : {pbFrameColor, pbBrushColor, pbSymbolColor})
    B->OnClick = [this](TColorBox *Box) { ColorClick(Box); };

  BitBtn1 = new QPushButton(QStringLiteral("OK"), this);
  BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
  BitBtn1->setGeometry(330, 278, 75, 25);
  BitBtn2 = new QPushButton(QStringLiteral("Отмена"), this);
  BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
  BitBtn2->setGeometry(415, 278, 75, 25);
  // The controls are stored before the dialog closes. The other button only rejects, so the values
  // in the controls are dropped.
  connect(BitBtn1, &QPushButton::clicked, this, [this] {
    BitBtn1Click();
    accept();
  });
  connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);

  // This and the two editors below are held as functions, so they can be replaced without changing
  // the click handlers. False means no colour was chosen.
  ColorDialog = [this](QColor &Color) {
    const QColor C = QColorDialog::getColor(Color, this);
    if (!C.isValid())
      return false;
    Color = C;
    return true;
  };
  GradientDialog = [](TGradient &G, TMemTable *Sem, int Col) { EditGradient(G, Sem, Col); };
  WidthDialog = [](TStringList &Widths) { EditWidthList(Widths); };
}

TfmLayerSetup::~TfmLayerSetup() = default;

void TfmLayerSetup::showEvent(QShowEvent *) { FormActivate(); }

void TfmLayerSetup::FormActivate() {
  // A dialog that is hidden and shown again gets another showEvent. Loading a second time would
  // throw away the user's unsaved changes and add the caption to the title again.
  if (FActivated || !FLayer)
    return;
  FActivated = true;
  VGLayer &Ly = *FLayer;
  // Without a symbol font on the layer the combo's own font is used, and the items then show as
  // plain letters.
  QFont SymFont = Ly.SymbolsFont ? *Ly.SymbolsFont : cbSymbol->font();
  SymFont.setPointSize(20);
  cbSymbol->setFont(SymFont);
  cbSymbol->clear();
  cbSymbol->addItem(QString());
  // Item 0 is the empty one, so the letter at offset n becomes item n + 1. FormActivate and
  // BitBtn1Click both rely on this.
  for (const char *C = kSymbolLetters; *C; ++C)
    cbSymbol->addItem(QStringLiteral(" ") + QLatin1Char(*C));
  setWindowTitle(windowTitle() + QLatin1Char(' ') + Ly.Caption);

  TMemTable *Sem = Ly.Sem();
  // A layer without a table gives empty lists, which leaves just the empty item in each column
  // combo.
  FColNames = FillColumnCombo(cbLabelField, Sem ? Sem->ColList() : QString());
  const QString NumList = Sem ? Sem->NumColList(false) : QString();
  // The three numeric combos are filled from the same list, so one FNumColNames serves them all.
  // If one of them gets a different list, it needs names of its own.
  FNumColNames = FillColumnCombo(GradField, NumList);
  FillColumnCombo(cbFrameMult, NumList);
  FillColumnCombo(cbArrowDir, NumList);

  // Scales are kept as text in the layer; text that is not a whole number shows as 0.
  auto ScaleOf = [](const QString &S) {
    qint32 V = 0;
    return TryStrToInt(S.trimmed(), V) ? V : 0;
  };
  seMinScale->setValue(ScaleOf(Ly.MinScale));
  seMaxScale->setValue(ScaleOf(Ly.MaxScale));
  tbTransparency->setValue(Ly.Opacity);
  seVertSize->setValue(Ly.VertSize);
  pbFrameColor->SetColor(Ly.PenColor);
  pbBrushColor->SetColor(Ly.BrushColor);
  pbSymbolColor->SetColor(Ly.DrawCharColor);
  // The selections have to follow the filling above, since setCurrentIndex needs the items to be
  // there.
  SelectColumn(GradField, FNumColNames, Ly.ColorField);
  SelectColumn(cbFrameMult, FNumColNames, Ly.WidthField);
  SelectColumn(cbArrowDir, FNumColNames, Ly.ArrowField);
  SelectColumn(cbLabelField, FColNames, Ly.DrawField);

  SetSize(seFrameWidth, cbFrameScale, SplitSize(Ly.PenWidth));
  SetSize(seLabelSize, cbLabelScale, SplitSize(Ly.FontSize));
  SetSize(seArrowSize, cbArrowScale, SplitSize(Ly.ArrowSize));
  SetSize(seSymbolSize, cbSymbolScale, SplitSize(Ly.DrawCharSize));

  // Zero must be kept out because strchr would find the string's closing zero and give item 12,
  // one past the end. Codes from 128 up are kept out because the cast to char could turn them into
  // a letter: 326 would become 70, "F".
  const char *At = Ly.DrawCharCode < 128 && Ly.DrawCharCode > 0 ? strchr(kSymbolLetters, char(Ly.DrawCharCode)) : nullptr;
  // "H" is at offset 2 and selects item 3. A code that is not among the letters selects the empty
  // item, which OK stores as 0.
  cbSymbol->setCurrentIndex(At ? int(At - kSymbolLetters) + 1 : 0);
  AnimateFlow->setChecked(Ly.AnimateFlow);
  ListBox->setCurrentRow(0);
  PageControl->setCurrentIndex(0);
}

void TfmLayerSetup::ListBoxClick(int Index) {
  // The list reports row -1 when nothing is current; the page then stays.
  if (Index >= 0)
    PageControl->setCurrentIndex(Index);
}

void TfmLayerSetup::BitBtn1Click() {
  if (!FLayer)
    return;
  VGLayer &Ly = *FLayer;
  Ly.MinScale = QString::number(seMinScale->value());
  Ly.MaxScale = QString::number(seMaxScale->value());
  // The slider's range of 0 to 255 makes the cast lossless.
  Ly.Opacity = quint8(tbTransparency->value());
  Ly.VertSize = seVertSize->value();
  Ly.PenColor = pbFrameColor->Color();
  Ly.BrushColor = pbBrushColor->Color();
  Ly.ColorField = ChosenColumn(GradField, FNumColNames);
  Ly.WidthField = ChosenColumn(cbFrameMult, FNumColNames);
  Ly.DrawField = ChosenColumn(cbLabelField, FColNames);
  Ly.ArrowField = ChosenColumn(cbArrowDir, FNumColNames);
  Ly.PenWidth = SizeText(seFrameWidth, cbFrameScale);
  Ly.FontSize = SizeText(seLabelSize, cbLabelScale);
  Ly.ArrowSize = SizeText(seArrowSize, cbArrowScale);
  // This size is stored as a number, while the three above are stored as text.
  Ly.DrawCharSize = JoinSize(seSymbolSize->value(), cbSymbolScale->isChecked());
  const int S = cbSymbol->currentIndex();
  // Item 3 gives back "H"; the empty item or no selection gives 0. The 11 is the count of
  // kSymbolLetters and has to change together with it.
  Ly.DrawCharCode = S >= 1 && S <= 11 ? quint16(kSymbolLetters[S - 1]) : 0;
  Ly.DrawCharColor = pbSymbolColor->Color();
  Ly.AnimateFlow = AnimateFlow->isChecked();
}

void TfmLayerSetup::ColorClick(TColorBox *Box) {
  // Changes the box alone; the layer gets the colour in BitBtn1Click.
  QColor C = ColorToQColor(Box->Color());
  if (ColorDialog && ColorDialog(C))
    Box->SetColor(QColorToColor(C));
}

void TfmLayerSetup::pbGradClick() {
  if (!FLayer)
    return;
  TMemTable *Sem = FLayer->Sem();
  int Col = 0;
  // Takes the column now chosen in the combo, which may differ from the layer's ColorField until
  // OK is pressed.
  const QString Field = ChosenColumn(GradField, FNumColNames);
  if (Sem && !Field.isEmpty()) {
    Col = Sem->ColID(Field);
    // Clears any error text the lookup left in the table. With no table or no chosen column Col
    // stays 0, for which EditGradient hides its fill buttons.
    Sem->LastErr.clear();
  }
  if (GradientDialog)
    GradientDialog(FLayer->Gradient, Sem, Col);
  pbGrad->setToolTip(QString::fromLatin1(FLayer->Gradient.ExportHex()));
  // The editor changed the layer's scale in place, so the box only needs painting again.
  pbGrad->update();
}

void TfmLayerSetup::pbWidthSizeClick() {
  if (!FLayer)
    return;
  if (WidthDialog)
    WidthDialog(FLayer->FWidthSize);
  // The circles are drawn from the list just edited, so they have to be repainted.
  pbWidthSize->update();
}

bool SetupVectorLayer(VGLayer &Layer) {
  {
    TfmLayerSetup Dialog;
    Dialog.FLayer = &Layer;
    // Comes before exec, while the title does not yet hold the layer's caption that FormActivate
    // adds.
    Form(&Dialog);
    Dialog.exec();
  }
  // Set even after a cancel, because the scale and the widths may already have been changed in the
  // layer. The result is true however the dialog was closed.
  Layer.NeedToRepaint = true;
  return true;
}

void InstallLayerSetup() {
  // SetupDialog and the legend's two editors return references to function slots, which are filled
  // here. The layer and legend classes thus reach the dialogs without depending on this code, and
  // the slots must be filled before they are used.
  VGLayer::SetupDialog() = [](VGLayer &Layer) { return SetupVectorLayer(Layer); };
  InstallRasterLayerDialogs();
  TVGLegend::GradientEditor() = [](TGradient &G, TMemTable *Sem, int Col) { EditGradient(G, Sem, Col); };
  TVGLegend::WidthListEditor() = [](TStringList &Widths) { EditWidthList(Widths); };
}
