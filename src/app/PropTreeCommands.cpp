/*
 * Runs single commands against the object and structure table that the property tree core, C,
 * currently shows. A command turns a row position into a column through C.FieldOf and
 * C.LayerColumn, then works on the layer's attribute table directly or through the callbacks held
 * in C. SaveTemplate and UseTemplate are a pair: one stores values as text in the Saved column,
 * the other hands that text to C.OnSetText. A command that lacks its layer, table or callback does
 * nothing, and the ones answering bool leave it to the caller to refresh the tree.
 */
#include "app/PropTreeCommands.h"

#include "app/PropTreeCore.h"
#include "core/DateTimeFormat.h"
#include "core/Errors.h"
#include "core/Numbers.h"
#include "core/Prompt.h"
#include "core/UndoTransaction.h"
#include "core/AttributeTable.h"
#include "geo/VectorLayer.h"
#include "map/MapModel.h"

namespace {

// Follows the words "Table" and "Model" in a key table's name, so the six-character comparisons in
// DblClick cover five letters and this separator.
const QChar kSep(0x08);

// A stored TIME, DATE or "D" value in the text form the main window's write
// reads back to the same value; other types and unreadable lines unchanged.
QString TemplateForm(const QString &Type, const QString &Stored) {
  const bool time = Type == QLatin1String("TIME");
  const bool date = Type == QLatin1String("DATE");
  if (!time && !date && Type != QLatin1String("D"))
    return Stored;
  QStringList lines = CellLines(Stored);
  for (QString &line : lines) {
    qint32 whole = 0;
    // Seconds are kept whatever the display setting says, or 3661 would lose its last second when
    // the template is applied. A TIME line that is negative or no whole number matches none of the
    // branches and stays as stored.
    if (time && TryStrToInt(line, whole) && whole >= 0)
      line = SecondsToTimeText(whole, true);
    else if (date && TryStrToInt(line, whole))
      line = DateText(line);
    else if (!time && !date && !line.isEmpty())
      line = MomentText(line);
  }
  return lines.join(QStringLiteral("\r\n"));
}

} // namespace

bool TPropTreeCommands::Rename(int Row) {
  VGLayer *layer = C.UserObj();
  if (!layer)
    return false;
  TMemTable *sem = layer->Sem();
  const QString caption = QStringLiteral("Окно ввода");
  const QString prompt = QStringLiteral("Новое название:");
  if (C.MemStruct) {
    const QString f = C.FieldOf(Row, 1);
    const int c = C.LayerColumn(Row, 1);
    // An empty Field ends here too, and the message then shows "**".
    if (c == 0)
      throw ERvError(QStringLiteral("Столбец не найден: *") + f + QLatin1Char('*'));
    QString text = sem->ColCapt(c);
    if (!Prompt().AskText(caption, prompt, text))
      return false;
    sem->SetColCapt(c, text);
    return true;
  }
  // Without a structure table Row is a column position from 0 while columns count from 1, so row 0
  // renames column 1. Here the column's name itself changes; the branch above touches only the
  // caption, so Field texts go on finding their column.
  QString text = sem->ColName(Row + 1);
  if (!Prompt().AskText(caption, prompt, text))
    return false;
  return sem->SetColName(Row + 1, text);
}

bool TPropTreeCommands::MoveUp(int Row) {
  TMemTable *st = C.MemStruct;
  if (!C.UserObj() || !st || Row <= 1 || Row >= st->Count())
    return false;
  const qint64 above = st->GetKey(Row - 1);
  const qint64 moved = st->GetKey(Row);
  // A line placed above its own parent would break every later layout of
  // this structure table.
  const QString parent = C.StructText(C.StructParent, Row).trimmed();
  qint64 parentId = 0;
  if (!parent.isEmpty() && TryStrToInt64(parent, parentId) && parentId == above)
    return false;
  // After this call both rows carry the moved id, which is why the two ids were read beforehand.
  st->SetKey(Row - 1, moved);
  st->SetKey(Row, above);
  // The ids changed places, the texts still stand where they stood: each id
  // takes its own texts back from the other position.
  for (int c = 1; c <= st->ColCnt(false); ++c) {
    // With ids 10 above and 20 below, id 10 now stands on the lower row and reads the texts that
    // belong to 20, and the reverse. Both texts are read before either is written, as the first
    // Put overwrites what the second needs.
    const QString movedText = st->Get(c, above, -1);
    const QString aboveText = st->Get(c, moved, -1);
    st->Put(c, moved, movedText, 0);
    st->Put(c, above, aboveText, 0);
  }
  return true;
}

void TPropTreeCommands::SaveTemplate() {
  VGLayer *layer = C.UserObj();
  TMemTable *st = C.MemStruct;
  if (!layer || !st || !C.OnGetText || !C.StructSaved)
    return;
  TMemTable *sem = layer->Sem();
  for (int r = 0; r < st->Count(); ++r) {
    const int c = C.LayerColumn(r, 1);
    // The stored cell is read rather than the shown text, because the tree shortens a cell of
    // several lines to its first. A row whose field names no column gets an empty Saved text,
    // replacing what it held.
    const QString value = c > 0 ? TemplateForm(sem->GetType(c), sem->Get(c, C.ID(), -1)) : QString();
    st->Put(C.StructSaved, st->GetKey(r), value, 0);
  }
}

void TPropTreeCommands::UseTemplate() {
  VGLayer *layer = C.UserObj();
  TMemTable *st = C.MemStruct;
  if (!layer || !st || !C.OnSetText || !C.StructSaved)
    return;
  for (int r = 0; r < st->Count(); ++r)
    C.OnSetText(C.FieldOf(r, 1), C.StructText(C.StructSaved, r), layer);
}

bool TPropTreeCommands::DeleteShown() {
  VGLayer *layer = C.UserObj();
  if (!layer || !layer->HaveGeom() || !C.EraseObject)
    return false;
  if (Prompt().Ask(QStringLiteral("Удалить текущий объект?"), TButtons::YesNo) != TAnswer::Yes)
    return false;
  // The callback answers a refusal text; only an empty one means that the object is gone, and only
  // then may the core drop its layer.
  const QString refusal = C.EraseObject(layer, C.ID());
  if (!refusal.isEmpty()) {
    Prompt().Message(TPromptKind::Error, refusal);
    return false;
  }
  C.ForgetLayer();
  return true;
}

void TPropTreeCommands::DblClick(int Row, const TSelectFromGuide &Guide) {
  VGLayer *layer = C.UserObj();
  if (!layer || !C.BuildGraph)
    return;
  const QString f = C.FieldOf(Row, 1);
  const int c = C.LayerColumn(Row, 1);
  if (f.isEmpty() || c == 0)
    return;
  TMemTable *sem = layer->Sem();
  const QString type = sem->GetType(c);
  const QString pkTable = sem->PKTableName(c);
  if (type == QLatin1String("F")) {
    if (!pkTable.isEmpty())
      return;
    const QString f2 = C.StructText(C.StructField2, Row).trimmed();
    const QString caption = sem->ColCapt(c);
    // The chart's fields are lines of name=caption. Field "P1" with Field2 "P2" and caption "Flow"
    // gives "P1=Flow" and "P2=Flow": both take the caption of the first column.
    QString fields = f + QLatin1Char('=') + caption;
    if (!f2.isEmpty())
      fields += QStringLiteral("\r\n") + f2 + QLatin1Char('=') + caption;
    C.BuildGraph(layer, fields, C.ID());
    return;
  }
  if (type == QLatin1String("OBJ")) {
    VGLayer *target = nullptr;
    qint64 id = 0;
    if (C.Render && C.Render->DecodeObj(sem->Get(c, C.ID(), -1), target, id) && C.PosBackground)
      C.PosBackground(target, id);
    return;
  }
  VGLayer *target = C.Render && !pkTable.isEmpty() ? C.Render->GetLayer(pkTable) : nullptr;
  if (!target)
    return;
  if (pkTable.left(6) == QStringLiteral("Table") + kSep) {
    const QString first = sem->GetSub(c, C.ID(), 1);
    if (first.isEmpty() || !Guide)
      return;
    // The dialog starts from the present key, or from 0 when the cell holds no number, and
    // replaces it with the chosen entry.
    qint64 id = StrToInt64Default(first, 0);
    if (Guide(C.Render, target->Sem(), id)) {
      // Opened only after the dialog was accepted, so a cancelled choice starts no transaction; it
      // has to stay in scope until Put has run.
      const TUndoTransaction transaction(sem->ColCapt(c));
      sem->Put(c, C.ID(), QString::number(id), 1);
    }
    return;
  }
  if (pkTable.left(6) == QStringLiteral("Model") + kSep) {
    const qint64 id = StrToInt64(sem->Get(c, C.ID(), -1));
    if (C.PosBackground)
      C.PosBackground(target, id);
  }
}
