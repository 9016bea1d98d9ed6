/*
 * Translates between the grid the user sees and the table behind it. FColList maps grid columns to
 * table columns and FIndex maps grid rows to table positions; the cell texts, sorting and finding
 * go through these two. Init binds a layer and fills both, and has to come before the other calls.
 * Commands go through Run, which refreshes FIndex first; when one fails, the layer is dropped and
 * later Run calls do nothing.
 */
#include "app/SemViewCore.h"

#include "app/ColumnUnits.h"

#include "app/SelectionCommands.h"
#include "core/Errors.h"
#include "core/Numbers.h"
#include "core/TextLines.h"
#include "core/LineBreakEscapes.h"
#include "core/AttributeTable.h"
#include "core/VSort.h"
#include "geo/VectorLayer.h"
#include "map/MapModel.h"

#include <algorithm>
#include <limits>

// Callers that allow blank cells test for them before calling.
double SemNumber(const QString &Text) {
  double v = 0;
  if (!TryStrToFloat(Text, v))
    throw ERvError(QStringLiteral("'%1' не является числом").arg(Text));
  return v;
}

// Null while no layer is bound; RowCount turns that into 0.
TMemTable *TSemViewCore::Table() const { return FLayer ? FLayer->Sem() : nullptr; }

// Layer must not be null. The row order is emptied before the table is touched, so a failure on
// the way leaves no positions of the former table.
void TSemViewCore::Init(VGLayer *Layer, bool CanStructure, TAlphaRender *Render) {
  FIndex.clear();
  FCaption = QStringLiteral("Семантика (") + Layer->Caption + QStringLiteral(")");
  FLayer = Layer;
  FRender = Render;
  FCanStructure = CanStructure;
  FMenuCols.clear();
  FColList.clear();
  TMemTable *t = Layer->Sem();
  bool anySet = false;
  for (int c = 1; c <= t->ColCnt(false); ++c) {
    if (t->GetType(c).toUpper() == QLatin1String("OBJ"))
      continue;
    FMenuCols.append(c);
    // The sign of a width carries the visibility: above 0 shown, below 0 hidden with its width
    // remembered, 0 never set. One hidden column is enough to count as laid out, so a grid whose
    // columns were all hidden stays that way.
    anySet = anySet || t->GetWidth(c) != 0;
    if (t->GetWidth(c) > 0)
      AddShown(c);
  }
  // No column was ever laid out: an empty grid would tell the user nothing,
  // so every column shows, as wide as it needs.
  if (!anySet)
    for (int c : FMenuCols) {
      t->SetWidth(c, NewWidth(c));
      AddShown(c);
    }
  FIndex.resize(size_t(t->Count()));
  for (size_t i = 0; i < FIndex.size(); ++i)
    FIndex[i] = qint32(i);
}

// Keeps the list sorted and free of duplicates: adding 3 to {1, 4} gives {1, 3, 4}, adding it
// again changes nothing.
void TSemViewCore::AddShown(int Col) {
  auto at = std::lower_bound(FColList.begin(), FColList.end(), Col);
  if (at == FColList.end() || *at != Col)
    FColList.insert(at, Col);
}

// With {1, 3, 4} shown, grid column 2 is table column 3, and grid columns 0 and 4 give 0.
int TSemViewCore::TableCol(int GridCol) const {
  return GridCol >= 1 && GridCol <= FColList.size() ? FColList[GridCol - 1] : 0;
}

int TSemViewCore::NewWidth(int Col) const { return FitWidth ? FitWidth(Col) : ShownWidth; }

// Flips the sign of the width: 60 becomes -60 and the column hides, -60 becomes 60 and it shows
// again. A never-set column is first given a negative width, so the same flip shows it.
void TSemViewCore::ToggleColumn(int Col) {
  TMemTable *t = Table();
  int w = t->GetWidth(Col);
  if (w == 0)
    w = -NewWidth(Col);
  t->SetWidth(Col, -w);
  if (-w > 0)
    AddShown(Col);
  else
    FColList.removeAll(Col);
}

void TSemViewCore::ShowAll() {
  FColList.clear();
  for (int c : FMenuCols) {
    const int w = std::abs(Table()->GetWidth(c));
    Table()->SetWidth(c, w == 0 ? NewWidth(c) : w);
    AddShown(c);
  }
}

void TSemViewCore::HideAll() {
  FColList.clear();
  for (int c : FMenuCols) {
    const int w = std::abs(Table()->GetWidth(c));
    // A never-set column gets a negative width rather than 0; otherwise the next Init could take
    // the table for one never laid out and show everything.
    Table()->SetWidth(c, w == 0 ? -ShownWidth : -w);
  }
}

// J counts from 0 and is not checked; it must be below ColList().size().
int TSemViewCore::GridWidth(int J) const { return Table()->GetWidth(FColList[J]); }

// Surplus entries on either side are ignored. Widths should be positive, since 0 or less reads as
// never set or hidden at the next Init.
void TSemViewCore::WriteWidths(const QList<int> &Widths) {
  for (int j = 0; j < FColList.size() && j < Widths.size(); ++j)
    Table()->SetWidth(FColList[j], Widths[j]);
}

int TSemViewCore::RowCount() const { return Table() ? Table()->Count() : 0; }

void TSemViewCore::SyncIndex() {
  // Only the counts are compared: a sort order survives edits of values, but is given up for table
  // order once the number of rows differs.
  if (!FLayer || int(FIndex.size()) == RowCount())
    return;
  FIndex.resize(size_t(RowCount()));
  for (size_t i = 0; i < FIndex.size(); ++i)
    FIndex[i] = qint32(i);
}

qint64 TSemViewCore::RowID(int GridRow) const {
  // The last test covers rows deleted since the order was made. Without a layer RowCount is 0, so
  // the null table is never reached.
  if (GridRow < 1 || GridRow > int(FIndex.size()) || FIndex[size_t(GridRow - 1)] >= RowCount())
    return -1;
  return Table()->GetKey(FIndex[size_t(GridRow - 1)]);
}

bool TSemViewCore::RowSelected(int GridRow) const {
  const qint64 id = RowID(GridRow);
  return id != -1 && Table()->IsMask(id, TTag::kMaskSelected);
}

QString TSemViewCore::DisplayText(int Col, qint64 ID) const {
  const qint64 kept = FLayer->CurrentID;
  FLayer->CurrentID = ID;
  // The destructor puts the current object back on each way out, including an exception from the
  // handler or the table.
  struct TRestore {
    VGLayer *L;
    qint64 Id;
    ~TRestore() { L->CurrentID = Id; }
  } restore{FLayer, kept};
  QString text;
  // The handler's text counts only when it returns true; otherwise the stored value is shown.
  if (HandlerOnGetText && HandlerOnGetText(text, Table()->ColName(Col), FLayer))
    return text;
  return Table()->Get(Col, ID, -1);
}

QString TSemViewCore::FirstLine(const QString &Text) {
  const QList<QStringView> lines = TextLines::Split(Text);
  if (lines.size() <= 1)
    return lines.isEmpty() ? QString() : lines[0].toString();
  return lines[0].toString() + QStringLiteral("...");
}

QString TSemViewCore::HeaderText(int GridCol) const {
  return GridCol == 0 ? QStringLiteral("№ п/п") : ColumnCaption(TableCol(GridCol));
}

QString TSemViewCore::ColumnCaption(int Col) const {
  // Each column says the unit its values are given in.
  return FRender && FLayer ? LayerColumnCaption(*FRender, FLayer, Col) : Table()->ColCapt(Col);
}

QString TSemViewCore::CellText(int GridRow, int GridCol) const {
  if (GridRow == 0)
    return HeaderText(GridCol);
  // Numbers follow the grid, not the table, so they still run 1, 2, 3 after sorting.
  if (GridCol == 0)
    return QString::number(GridRow);
  const qint64 id = RowID(GridRow);
  const int col = TableCol(GridCol);
  return id == -1 || col == 0 ? QString() : FirstLine(DisplayText(col, id));
}

QString TSemViewCore::StatusText() const {
  const int n = Table() ? Table()->SelCount() : 0;
  if (n > 0)
    return QStringLiteral("Выделено: %1 / %2").arg(n).arg(RowCount());
  return QStringLiteral("Записей: %1").arg(RowCount());
}

namespace {
// The comparisons receive pointers to elements of the keys array built in SortBy, so their casts
// must match its element type.
bool LessStoredNumber(const void *A, const void *B) { return *static_cast<const double *>(A) < *static_cast<const double *>(B); }
bool LessStoredText(const void *A, const void *B) {
  return QString::compare(*static_cast<const QString *>(A), *static_cast<const QString *>(B), Qt::CaseSensitive) < 0;
}
} // namespace

// Builds a new order from table order each time, not from the previous sort, and assigns FIndex
// only at the end. An early return or a raised error therefore keeps the order on screen.
void TSemViewCore::SortBy(int GridCol) {
  TMemTable *t = Table();
  const int n = t->Count();
  std::vector<qint32> order(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i)
    order[size_t(i)] = i;
  if (GridCol == 0) {
    // Table order is kept within both groups: of rows 0 to 4 with 1 and 3 selected, the result is
    // 1, 3, 0, 2, 4.
    std::stable_partition(order.begin(), order.end(),
                          [&](qint32 p) { return t->IsMask(t->GetKey(p), TTag::kMaskSelected); });
    FIndex = std::move(order);
    return;
  }
  const int col = TableCol(GridCol);
  if (col == 0)
    return;
  if (t->IsNum(col)) {
    std::vector<double> keys(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
      const QString v = t->Get(col, t->GetKey(i), -1);
      if (TextLines::Split(v).size() > 1) {
        if (Hooks.ErrorBox)
          Hooks.ErrorBox(QStringLiteral("Попытка сортировка мультистроковых данных"));
        return;
      }
      // Blank cells have no number to read, so they rank as the lowest possible double.
      keys[size_t(i)] = TextLines::TrimControls(v).isEmpty() ? std::numeric_limits<double>::lowest() : SemNumber(v);
    }
    SortIndexArray(keys.data(), n, sizeof(double), order.data(), LessStoredNumber);
  } else {
    std::vector<QString> keys(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
      keys[size_t(i)] = t->Get(col, t->GetKey(i), -1);
    SortIndexArray(keys.data(), n, sizeof(QString), order.data(), LessStoredText);
  }
  FIndex = std::move(order);
}

// Matches the whole stored value, case included, not the displayed text. The search starts at the
// top each time, so repeating it finds the same row.
bool TSemViewCore::Find(int GridCol, const QString &Text) {
  // The find runs outside the error path, so a row order left behind by rows
  // deleted elsewhere must not send it to a position the table no longer has.
  SyncIndex();
  const int col = TableCol(GridCol);
  for (size_t r = 0; col > 0 && r < FIndex.size(); ++r)
    if (Table()->Get(col, RowID(int(r) + 1), -1) == Text) {
      CurRow = int(r) + 1;
      return true;
    }
  if (Hooks.InfoBox)
    Hooks.InfoBox(QStringLiteral("EntryNF ") + Text);
  return false;
}

// Without a map model, the referenced layer or its field, only the empty entry is returned.
QList<QPair<QString, QString>> TSemViewCore::ReferenceChoices(int Col) const {
  QList<QPair<QString, QString>> r{{QString(), QString()}};
  VGLayer *ref = FRender ? FRender->GetLayer(Table()->PKTableName(Col)) : nullptr;
  if (!ref)
    return r;
  TMemTable *rt = ref->Sem();
  const int field = rt->ColID(Table()->PKTableField(Col));
  for (int i = 0; field > 0 && i < rt->Count(); ++i) {
    const qint64 id = rt->GetKey(i);
    const QString v = rt->Get(field, id, -1);
    if (!v.isEmpty())
      r.append({QString::number(id), v});
  }
  return r;
}

bool TSemViewCore::InputCombo(const QString &Key, QString &Value) {
  Value.clear();
  if (!HandlerOnGetList || !Hooks.ChooseLookup)
    return false;
  // Entries are joined with line breaks and then escaped, so the hook gets the whole list as one
  // string.
  const QString choices = EscapeLineBreaks(HandlerOnGetList(Key).join(QStringLiteral("\r\n")));
  return Hooks.ChooseLookup(QStringLiteral("Значение поля"), choices, Value);
}

// Reading the mode resets it to "=", so a pressed button serves for one selection; call this once
// per action and keep the result.
int TSemViewCore::GetSelMode() {
  const int m = SelModeButton;
  SelModeButton = 0;
  return m;
}

void TSemViewCore::SetSel(qint64 ID, bool Value, int Mode) {
  CombineMask(*Table(), ID, Value, Mode == 1 ? TSelMode::Or : Mode == 2 ? TSelMode::And : TSelMode::Eq);
}

QString TSemViewCore::ErrorText(const QString &Message) {
  return QStringLiteral("Ошибка при работе с семантикой.\r\n(") + Message + QStringLiteral(")\r\nОкно будет закрыто");
}

// The layer is dropped before the hook runs, so a command started while the window closes finds
// nothing to work on.
void TSemViewCore::CloseOnError(const QString &Message) {
  FLayer = nullptr;
  if (Hooks.CloseWindow)
    Hooks.CloseWindow(Message);
}

void TSemViewCore::Run(const std::function<void()> &Command) {
  if (!FLayer)
    return;
  try {
    SyncIndex();
    Command();
    // The command may have dropped the layer itself, for example through a nested Run that failed.
    if (FLayer)
      FLayer->NeedToRepaint = true;
  } catch (const std::exception &e) {
    CloseOnError(ErrorText(FailureText(e)));
  }
}

// Needs a bound layer. Sorting is lost, since Init returns to table order; the window's hook comes
// last because it builds its grid from the new columns.
void TSemViewCore::ReInit() {
  Init(FLayer, FCanStructure, FRender);
  if (Hooks.Reinit)
    Hooks.Reinit();
}
