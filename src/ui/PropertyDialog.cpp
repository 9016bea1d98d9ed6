/*
 * Edits a table of named parameters in a grid and hands the values back as text. Init loads the
 * table and builds the rows; the grid then calls back here for cell text, custom painting and
 * in-place editors, and these callbacks map a grid node to a table row. An editor's value reaches
 * Props through EditOnExit, while colours and colour scales are changed by double-click dialogs.
 * Init has to come before values are set, since it replaces the table. InstallParamDialog wraps
 * the whole sequence for the tools.
 */
#include "ui/PropertyDialog.h"

#include "core/Gradient.h"
#include "core/Numbers.h"
#include "core/TreeModel.h"
#include "core/AttributeTable.h"
#include "ui/geo/GradSetup.h"
#include "tools/ParamDialog.h"
#include "ui/TreeGrid.h"

#include <QColorDialog>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>

namespace {

constexpr int kPanelHeight = 41; // pixels of the bottom panel

// A colour text "$BBGGRR" (any whole-number text) as a colour; false when it is none.
bool ColorOfText(const QString &Text, QColor &Color) {
  qint32 V = 0;
  // Color is left untouched on failure, which lets a caller preset a fallback.
  if (!TryStrToInt(Text.trimmed(), V))
    return false;
  Color = ColorToQColor(TColor(V));
  return true;
}

} // namespace

TfmPropertyEditor::TfmPropertyEditor(QWidget *Parent) : QDialog(Parent) {
  setWindowTitle(QStringLiteral("Редактор свойств"));
  setFont(QFont(QStringLiteral("Tahoma"), 8));
  setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  resize(465, 467);
  Inspector = new TfrmVTreeView(this);
  Inspector->setObjectName(QStringLiteral("Inspector"));
  BottomPanel = new QWidget(this);
  BottomPanel->setObjectName(QStringLiteral("BottomPanel"));
  OKButton = new QPushButton(QStringLiteral("OK"), BottomPanel);
  OKButton->setObjectName(QStringLiteral("OKButton"));
  CancelButton = new QPushButton(QStringLiteral("Отмена"), BottomPanel);
  CancelButton->setObjectName(QStringLiteral("CancelButton"));
  // Clicking a button leaves the focus in the open editor, so OKButtonClick has to close that
  // editor itself.
  OKButton->setFocusPolicy(Qt::NoFocus);
  CancelButton->setFocusPolicy(Qt::NoFocus);
  connect(OKButton, &QPushButton::clicked, this, [this] { OKButtonClick(); });
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
  LayoutParts();

  Inspector->Init();
  Inspector->AdditionalColCnt = 1;
  Inspector->OnGetText = [this](TSubTree *N, int Pos, int Col) { return OnGetText(N, Pos, Col); };
  Inspector->OnCustomDraw = [this](TSubTree *N, int Pos, int Col, const QRect &R) {
    return OnCustomDraw(N, Pos, Col, R);
  };
  Inspector->OnGetEditControl = [this] { return OnGetEditControl(); };
  Inspector->OnEditExit = [this](QWidget *W) { EditOnExit(W); };
  Inspector->OnPaintBoxDblClick = [this] { InspectorPaintBoxDblClick(); };

  ColorDialog = [this](QColor &Color) {
    // Opens on the row's own colour, so that OK without a choice keeps it.
    const QColor C = QColorDialog::getColor(Color, this);
    if (!C.isValid())
      return false;
    Color = C;
    return true;
  };
  GradientDialog = [](TGradient &G, TMemTable *Table, int Col) { EditGradient(G, Table, Col); };
}

TfmPropertyEditor::~TfmPropertyEditor() = default;

void TfmPropertyEditor::resizeEvent(QResizeEvent *) { LayoutParts(); }

void TfmPropertyEditor::LayoutParts() {
  const int W = width();
  const int H = height();
  Inspector->setGeometry(0, 0, W, std::max(0, H - kPanelHeight));
  BottomPanel->setGeometry(0, H - kPanelHeight, W, kPanelHeight);
  OKButton->setGeometry(8, 8, 75, 25);
  CancelButton->setGeometry(W - 83, 8, 75, 25);
}

TPropTable::TListSource TfmPropertyEditor::Source() {
  // A null source means the caller supplies no choices. The lambda reads Callback when it is
  // called, so it must not outlive this dialog.
  if (!Callback)
    return nullptr;
  return [this](int Row) { return Callback(Row, this); };
}

void TfmPropertyEditor::Init(const TStringList &Struct, const TCallback &ACallback) {
  // The open editor belongs to a row of the old table, so it closes before the table is replaced.
  Inspector->ForceEditClose();
  Callback = ACallback;
  Props.Init(Struct, *Inspector->RootNode());
  Inspector->RebuildView();
}

void TfmPropertyEditor::SetValue(const QString &Name, const QString &Val) {
  Props.SetValue(Name, Val);
  Inspector->PaintBoxPaint();
}

void TfmPropertyEditor::SetValues(const TStringList &List) {
  Props.SetValues(List);
  Inspector->PaintBoxPaint();
}

QString TfmPropertyEditor::GetExpState() const { return Inspector->GetExpState(); }

int TfmPropertyEditor::ActiveTableRow() const {
  TSubTree *N = nullptr;
  int Pos = 0;
  if (!Inspector->GetNode(Inspector->ActiveRow(), N, Pos) || !N)
    return -1;
  // The node's data hold the table position, which the active grid row need not equal.
  return int(N->GetData(Pos));
}

QString TfmPropertyEditor::OnGetText(TSubTree *SubTree, int Pos, int Col) const {
  if (!SubTree)
    return QString();
  const int Row = int(SubTree->GetData(Pos));
  const bool Active = Inspector->ViewPos(SubTree, Pos) == Inspector->ActiveRow();
  // Source is not const because the callback gets a modifiable dialog, hence the cast.
  return Props.CellText(Row, Col, Active, const_cast<TfmPropertyEditor *>(this)->Source());
}

// Answers true only where it has painted the value cell itself: an RGB row with a readable colour,
// or a G row that is not empty.
bool TfmPropertyEditor::OnCustomDraw(TSubTree *SubTree, int Pos, int Col, const QRect &Rect) {
  if (!SubTree || Col != 1 || !Inspector->Canvas())
    return false;
  const int Row = int(SubTree->GetData(Pos));
  const QString T = Props.Type(Row);
  const QString V = Props.Value(Row);
  if (V.isEmpty())
    return false;
  QPainter &P = *Inspector->Canvas();
  if (T == QLatin1String("RGB")) {
    QColor C;
    if (!ColorOfText(V, C))
      return false;
    P.fillRect(Rect, C);
    return true;
  }
  if (T == QLatin1String("G")) {
    TGradient G;
    G.ImportHex(V.toLatin1());
    G.DrawHoris(P, &Rect);
    return true;
  }
  return false;
}

QWidget *TfmPropertyEditor::OnGetEditControl() {
  // Cleared first, so that EditOnExit writes nothing when no editor opens.
  EditRow = -1;
  if (Inspector->ActiveCol() != 1)
    return nullptr;
  const int Row = ActiveTableRow();
  if (Row < 0)
    return nullptr;
  const QString T = Props.Type(Row);
  QWidget *Editor = nullptr;
  if (T == QLatin1String("F") || T == QLatin1String("N") || T == QLatin1String("C")) {
    Editor = new QLineEdit(Props.Value(Row));
  } else if (Props.IsListRow(Row)) {
    auto *Box = new QComboBox;
    const TStringList Choices = Props.ShownChoices(Row, Source());
    for (int i = 0; i < Choices.Count(); ++i)
      Box->addItem(Choices.ValueFromIndex(i));
    // The box shows each choice's value but the row stores its name: with "1=Red" and "2=Blue", a
    // stored 2 selects index 1 and shows Blue. An empty value selects nothing.
    const QString V = Props.Value(Row);
    Box->setCurrentIndex(V.isEmpty() ? -1 : Choices.IndexOfName(V));
    Editor = Box;
  }
  if (Editor) {
    Editor->installEventFilter(this);
    EditRow = Row;
  }
  return Editor;
}

bool TfmPropertyEditor::eventFilter(QObject *Watched, QEvent *Event) {
  if (Event->type() == QEvent::KeyPress && Watched == Inspector->EditControl) {
    const int Key = static_cast<QKeyEvent *>(Event)->key();
    const bool IsCombo = qobject_cast<QComboBox *>(Inspector->EditControl) != nullptr;
    // Enter, Down and Up move between rows; the list's Backspace clears the choice.
    if (Key == Qt::Key_Return || Key == Qt::Key_Enter || Key == Qt::Key_Down || Key == Qt::Key_Up ||
        (IsCombo && Key == Qt::Key_Backspace)) {
      // The key goes to the grid and stops here; otherwise a combo box would also change its
      // choice on Up or Down.
      Inspector->KeyDownHandler(Key, static_cast<QKeyEvent *>(Event)->modifiers());
      return true;
    }
  }
  return QDialog::eventFilter(Watched, Event);
}

void TfmPropertyEditor::EditOnExit(QWidget *Sender) {
  // The row the editor was opened for, not the active row, which may differ by now.
  const int Row = EditRow;
  if (Row < 0)
    return;
  if (auto *E = qobject_cast<QLineEdit *>(Sender)) {
    if (!E->isReadOnly())
      Props.SetValueAt(Row, E->text());
  } else if (auto *Box = qobject_cast<QComboBox *>(Sender)) {
    const int I = Box->currentIndex();
    // The index comes from the list made by ShownChoices, so both lists must keep the same order.
    // No selection, or an index past the end, stores an empty value.
    const TStringList Choices = Props.StoreChoices(Row, Source());
    Props.SetValueAt(Row, I >= 0 && I < Choices.Count() ? Choices.Names(I) : QString());
  }
}

void TfmPropertyEditor::InspectorPaintBoxDblClick() {
  const int Row = ActiveTableRow();
  if (Row < 0)
    return;
  const QString T = Props.Type(Row);
  if (T == QLatin1String("RGB")) {
    // The dialog opens on black when the stored text is no colour.
    QColor C(Qt::black);
    ColorOfText(Props.Value(Row), C);
    if (ColorDialog && ColorDialog(C)) {
      // Six hexadecimal digits in blue, green, red order, so pure red is stored as $0000FF.
      Props.SetValueAt(Row, QStringLiteral("$") + IntToHex(QColorToColor(C), 6));
      Inspector->PaintBoxPaint();
    }
  } else if (T == QLatin1String("G")) {
    TGradient G;
    G.ImportHex(Props.Value(Row).toLatin1());
    // ListCell names another parameter, whose value is the name of the column.
    const QString ColumnName = Props.GetValue(Props.ListCell(Row));
    int Col = 0;
    if (Sem) {
      Col = Sem->ColID(ColumnName);
      Sem->LastErr.clear();
    }
    if (GradientDialog)
      GradientDialog(G, Sem, Col);
    // GradientDialog gives no answer, so the scale is written back whether or not it changed.
    Props.SetValueAt(Row, QString::fromLatin1(G.ExportHex()));
    Inspector->PaintBoxPaint();
  }
}

// accept() is reached only when ForceEditClose answers true; otherwise the dialog stays open.
void TfmPropertyEditor::OKButtonClick() {
  // The open editor stores its value first, as it would on losing the focus.
  if (Inspector->ForceEditClose())
    accept();
}

void TfmPropertyEditor::PropList(TSemantic *Semantic, qint64 ObjID, const TCallback &ACallback) {
  if (!Semantic)
    return;
  TStringList Struct;
  Struct.Add(QStringLiteral("Name\tCaption\tType"));
  const int N = Semantic->ColCnt(false);
  // Type C opens a line editor in OnGetEditControl; "-" is none of the types named there.
  const QString Type = ACallback ? QStringLiteral("C") : QStringLiteral("-");
  for (int c = 1; c <= N; ++c) {
    QString Capt = Semantic->ColCapt(c);
    // A tab separates the fields of a Struct line, so one inside a caption would shift the type.
    Capt.replace(QLatin1Char('\t'), QLatin1Char(' '));
    Struct.Add(Semantic->ColName(c) + QLatin1Char('\t') + Capt + QLatin1Char('\t') + Type);
  }
  Init(Struct, ACallback);
  // Columns count from 1 and table rows from 0, so column 1 fills row 0.
  for (int c = 1; c <= N; ++c)
    Props.SetValueAt(c - 1, Semantic->Get(c, ObjID, -1));
  BottomPanel->hide();
  Inspector->setGeometry(0, 0, width(), height());
  setModal(false);
  show();
}

namespace {

// The open dialog as the list callbacks of the tools see it.
class TEditorValues : public TParamValues {
public:
  // Keeps only a reference, so the editor must outlive this object.
  explicit TEditorValues(const TfmPropertyEditor &Editor) : FEditor(Editor) {}
  QString GetValue(const QString &Name) const override { return FEditor.GetValue(Name); }
  QString KeyName(int Row) const override { return FEditor.KeyName(Row); }

private:
  const TfmPropertyEditor &FEditor;
};

} // namespace

void InstallParamDialog(QWidget *Parent) {
  // Becomes null if the parent is destroyed, so a later request opens a dialog without a parent
  // and not with a dangling pointer.
  QPointer<QWidget> owner(Parent);
  ParamDialog() = [owner](const TParamRequest &Request, TStringList &Result) {
    TfmPropertyEditor editor(owner);
    if (!Request.Caption.isEmpty())
      editor.setWindowTitle(Request.Caption);
    TfmPropertyEditor::TCallback callback;
    // Request is captured by reference, which holds because the editor and its callback end with
    // this call.
    if (Request.Callback)
      callback = [&Request](int Row, TfmPropertyEditor *Inspector) {
        return Request.Callback(Row, TEditorValues(*Inspector));
      };
    editor.Init(Request.Struct, callback);
    for (int i = 0; i < Request.Presets.Count(); ++i)
      editor.SetValue(Request.Presets.Names(i), Request.Presets.ValueFromIndex(i));
    if (editor.exec() != QDialog::Accepted)
      return false;
    editor.GetValues(Result);
    return true;
  };
}
