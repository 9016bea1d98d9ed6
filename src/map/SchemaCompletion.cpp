// Map model: completing a loaded model to the schema of its kind. This file
// holds the step kinds the three kinds are written in and the steps that the
// kinds share; each kind's steps (WaterSchema, HeatSchema, SewageSchema) call
// the shared ones in the order their kind gives.

#include "map/MapModel.h"
#include "map/MapModelPrivate.h"
#include "map/ResultThemes.h"

#include "core/MappedLines.h"
#include "core/TextCodec.h"
#include "core/StringList.h"
#include "core/AttributeTable.h"
#include "geo/VectorLayer.h"

using namespace MapModelPrivate;

namespace {

// The links of the model layers' columns: layer name, TAB, column name ->
// the full name of the linked table and its shown column (empty for a column
// without a link).
using TLinks = QHash<QString, std::pair<QString, QString>>;

// CompleteSchema takes this snapshot twice, before and after the kind's steps. A key found only in
// the second marks a column that the steps added. Layers outside the "Model" group are skipped, so
// their links are neither checked nor restored.
TLinks ModelLinks(TAlphaRender &Model) {
  TLinks links;
  const QString model = QStringLiteral("Model") + GroupSep;
  for (int i = 0; i < Model.LayerCount(); ++i) {
    auto *v = dynamic_cast<VGLayer *>(Model.Record(i).Layer);
    if (!v || !v->Name.startsWith(model))
      continue;
    TMemTable *sem = v->Sem();
    // Column numbers start at 1, which leaves 0 free to mean "no such column" in the lookups
    // below.
    for (int c = 1; c <= sem->ColCnt(false); ++c)
      links.insert(v->Name + QLatin1Char('\t') + sem->ColName(c), {sem->PKTableName(c), sem->PKTableField(c)});
  }
  return links;
}

// Takes the name by value because replace() edits it in place. The result is for warning texts
// only and can't be handed to GetLayer, as the separator is gone.
QString Shown(QString Name) { return Name.replace(GroupSep, QLatin1Char('#')); }

} // namespace

// The first snapshot has to precede every step, or columns the steps add would pass for old ones.
// A model of another kind returns early, with no theme added and no links touched.
void TAlphaRender::CompleteSchema(const QString &RelPath, TIntList &AddrMap, qint64 FileVersion) {
  const TLinks before = ModelLinks(*this);
  if (ModelType == QLatin1String("Heat"))
    CompleteHeatModel(RelPath, AddrMap, FileVersion);
  else if (ModelType == QLatin1String("Water"))
    CompleteWaterModel(RelPath, AddrMap, FileVersion);
  else if (ModelType == QLatin1String("Sewage"))
    CompleteSewageModel(RelPath, AddrMap, FileVersion);
  else
    return;
  // Colours for the first run's results, where the project has no theme of that name.
  AddResultTheme(*this);
  // The kinds' steps link new columns to tables that older files may lack
  // (devices, patterns, enumerations). Such a link would refuse the whole
  // file, so a new column keeps its values without it and an old column
  // keeps the link it came with; the next load finds the column and leaves it.
  const TLinks after = ModelLinks(*this);
  // The loop walks a snapshot, so the SetPK calls inside it can't disturb the iteration.
  for (auto it = after.cbegin(); it != after.cend(); ++it) {
    const QString &master = it.value().first;
    if (master.isEmpty() || GetLayer(master))
      continue;
    // The key is split at its first TAB: section 0 is the layer name, and everything from section
    // 1 on is the column name.
    const QString layerName = it.key().section(QLatin1Char('\t'), 0, 0);
    const QString colName = it.key().section(QLatin1Char('\t'), 1);
    TMemTable *sem = LayerSem(layerName);
    const int col = sem ? sem->ColID(colName) : 0;
    if (col <= 0)
      continue;
    // A step may also re-link a column the file already had, as the sewage steps do with the Curve
    // column of Tank. If the new target is absent, the earlier link comes back, without a warning.
    // Only columns missing from the first snapshot lose their link and are reported.
    const auto was = before.constFind(it.key());
    if (was != before.cend()) {
      sem->SetPK(col, was.value().first, was.value().second);
      continue;
    }
    sem->SetPK(col, QString(), QString());
    FWarnings.Add(QStringLiteral("Столбец добавлен без связи: нет таблицы ") + Shown(master),
                  Shown(layerName) + QStringLiteral(": ") + colName);
  }
}


// ---------------------------------------------------------------------------
// Step kinds

void TAlphaRender::AddColumns(const QString &LayerName, const QStringList &Definitions) {
  // A missing layer is passed over silently, so callers can name layers that a given model does
  // not have.
  VGLayer *layer = GetLayer(LayerName);
  if (!layer)
    return;
  for (const QString &def : Definitions)
    layer->Sem()->AddCol(def);
}

// Returns true only when a row was added. A row that already carries this Field is left as it is,
// and Cells are not applied to it; use SetEditorCell to overwrite. Cells naming a column the
// editor lacks are dropped one by one, while the row itself stays.
bool TAlphaRender::EnsureEditorRow(VGLayer *Editor, const QString &Field,
                                   const QList<QPair<QString, QString>> &Cells) {
  if (!Editor)
    return false;
  TMemTable *sem = Editor->Sem();
  const int fieldCol = sem->ColID(QStringLiteral("Field"));
  qint64 id = 0;
  if (fieldCol == 0 || sem->Find(fieldCol, Field, id))
    return false;
  id = sem->NextID();
  sem->Add(id);
  sem->Put(fieldCol, id, Field, 0);
  for (const auto &[name, value] : Cells)
    if (const int col = sem->ColID(name); col > 0)
      sem->Put(col, id, value, 0);
  return true;
}

// The miss value is -1 and not 0, because 0 is a valid row ID. Callers must therefore test for id
// < 0.
qint64 TAlphaRender::EditorRowID(VGLayer *Editor, const QString &Field) {
  if (!Editor)
    return -1;
  TMemTable *sem = Editor->Sem();
  const int fieldCol = sem->ColID(QStringLiteral("Field"));
  qint64 id = 0;
  return fieldCol > 0 && sem->Find(fieldCol, Field, id) ? id : -1;
}

// Unlike EnsureEditorRow, this overwrites whatever the cell holds, so a value set here replaces
// the user's on each load. It never creates the row or the column.
void TAlphaRender::SetEditorCell(VGLayer *Editor, const QString &Field, const QString &Col, const QString &Value) {
  const qint64 id = EditorRowID(Editor, Field);
  if (id < 0)
    return;
  if (const int col = Editor->Sem()->ColID(Col); col > 0)
    Editor->Sem()->Put(col, id, Value, 0);
}

void TAlphaRender::RemoveEditorRow(VGLayer *Editor, const QString &Field) {
  const qint64 id = EditorRowID(Editor, Field);
  if (id >= 0)
    Editor->Sem()->DelRow(id, -1, -1, true);
}

// The Hint goes only into rows created here; an existing row keeps its own text. The literals hold
// Cyrillic, hence fromUtf8.
void TAlphaRender::EnsureHintedRows(VGLayer *Editor,
                                    std::initializer_list<std::pair<const char *, const char *>> Rows) {
  for (const auto &[field, hint] : Rows)
    EnsureEditorRow(Editor, QString::fromUtf8(field), {{QStringLiteral("Hint"), QString::fromUtf8(hint)}});
}

bool MapModelPrivate::HasRow(const TMemTable *Sem, qint64 ID) { return Sem->IndexOf(ID) >= 0; }

// Accepts the 0 that ColOf gives for an absent column, so the two can be chained without a check
// in between.
void MapModelPrivate::PutIfRow(TMemTable *Sem, int Col, qint64 ID, const QString &Value) {
  if (Col > 0 && HasRow(Sem, ID))
    Sem->Put(Col, ID, Value, 0);
}

// Folds a null table and a failed lookup into 0. LastErr is cleared on a miss so that probing for
// an optional column leaves no error text behind; text left there by an earlier call goes with it.
int MapModelPrivate::ColOf(TMemTable *Sem, const char *Name) {
  if (!Sem)
    return 0;
  const int c = Sem->ColID(QString::fromUtf8(Name));
  if (c <= 0) {
    Sem->LastErr.clear();
    return 0;
  }
  return c;
}

// Only row 0 is created when missing. The captions for rows 1 to 3 are written just where those
// rows exist.
bool MapModelPrivate::AddPumpResultStates(TMemTable *Sem) {
  if (!HasRow(Sem, 0))
    Sem->Add(0);
  const int c = Sem->AddCol(QStringLiteral("ResPump"));
  if (c <= 0)
    return false;
  // The array index is the row ID, so row 2 gets "Закрыт" and row 3 "Открыт". Reordering the
  // captions would change what stored state numbers show, and the loop bound has to match the
  // array.
  const char *caps[] = {"Передавлен", "Вр.закрыт", "Закрыт", "Открыт"};
  for (int r = 0; r < 4; ++r)
    PutIfRow(Sem, c, r, QString::fromUtf8(caps[r]));
  // Rows 0 and 1 are blanked in the Pump column, so these two states have a caption in ResPump
  // only.
  const int pump = ColOf(Sem, "Pump");
  PutIfRow(Sem, pump, 0, QString());
  PutIfRow(Sem, pump, 1, QString());
  return true;
}

TMemTable *TAlphaRender::LayerSem(const QString &LayerName) const {
  VGLayer *layer = GetLayer(LayerName);
  return layer ? layer->Sem() : nullptr;
}

// Builds the text AddCol takes: the name with its caption, then one key per CR LF line. Name
// "Stage", caption "Уровень выпуска" and type "F" give "Stage=Уровень выпуска", CR LF, "Type=F".
// Empty arguments leave no line, which is how a caller drops a link.
QString MapModelPrivate::ColumnDef(const QString &Name, const QString &Caption, const QString &Type, const QString &PKTable,
                            const QString &PKField, const QString &Method, const QString &Put) {
  QString def = Caption.isEmpty() ? Name : Name + QLatin1Char('=') + Caption;
  const std::pair<const char *, const QString *> keys[] = {
      {"Type", &Type}, {"PKTable", &PKTable}, {"PKField", &PKField}, {"Method", &Method}, {"Put", &Put}};
  for (const auto &[key, value] : keys)
    if (!value->isEmpty())
      def += QStringLiteral("\r\n") + QLatin1String(key) + QLatin1Char('=') + *value;
  return def;
}

// Block is a layer in the text form of the model file. Its name is cut from the part before the
// first TAB and the first ItemSep, and an existing layer of that name ends the call, so repeated
// loads don't replace the user's data. A read error becomes a warning and the load goes on.
void TAlphaRender::CreateMissingLayer(const QString &Block, const QString &RelPath, TIntList &AddrMap) {
  const QString name = NamePart(Block.section(QLatin1Char('\t'), 0, 0).section(ItemSep, 0, 0));
  if (GetLayer(name))
    return;
  TAnsiList lines;
  lines.SetText(StringToAnsi(Block));
  const QString error = ReadLayerBlock(lines, RelPath, AddrMap);
  TranslatePendingRefs(AddrMap);
  if (!error.isEmpty())
    FWarnings.Add(error);
}

// ---------------------------------------------------------------------------
// Shared routines

void TAlphaRender::RenameEditorLayers(const TStringList &List) {
  // An entry "old=new" renames a layer; an entry without "=" has an empty Names(i) and deletes the
  // layer.
  for (int i = 0; i < List.Count(); ++i) {
    const QString oldName = List.Names(i).isEmpty() ? List[i] : List.Names(i);
    const QString newName = List.Names(i).isEmpty() ? QString() : List.ValueFromIndex(i);
    VGLayer *old = GetLayer(oldName);
    if (!old)
      continue;
    if (newName.isEmpty()) {
      Del(old);
      continue;
    }
    // When both layers exist the new one wins and the old one is dropped, since two layers can't
    // share a name. Otherwise the rename keeps the old editor's rows.
    if (GetLayer(newName))
      Del(old);
    else
      old->Name = newName;
    const qsizetype sep = oldName.indexOf(GroupSep);
    if (sep < 0)
      continue;
    // The part keeps its leading separator, so putting "Model" or "Table" in front gives a full
    // name. It comes from the old name: the edited layers are found by what the editor used to be
    // called.
    const QString part = oldName.mid(sep);
    for (const char *group : {"Model", "Table"})
      if (VGLayer *edited = GetLayer(QLatin1String(group) + part))
        edited->Editor = newName;
  }
  // Set after the loop so that it overrides an editor name a rename has just given this layer.
  if (VGLayer *rule = GetLayer(Full("Model", "Rule")))
    rule->Editor = QStringLiteral("-");
  AddColumns(Full("Model", "Option"), {QStringLiteral("GOfsX"), QStringLiteral("GOfsY")});
}

// The flag is assigned both ways: a layer matching none of these tests gets false, whatever it
// held before. Option is the one layer of the "Model" group treated as a table.
void TAlphaRender::MarkTableLayersNoGeom() {
  const QString option = Full("Model", "Option");
  for (const TListRec &rec : FRenderList)
    if (auto *v = dynamic_cast<VGLayer *>(rec.Layer))
      v->NoGeom = v->Name == option || v->Name.startsWith(QStringLiteral("Table") + GroupSep) ||
                  v->Name.startsWith(QStringLiteral("Settings") + GroupSep) ||
                  v->Name.startsWith(QStringLiteral("Edit") + GroupSep);
}

void TAlphaRender::AddSelectionColumns() {
  static const char *const layers[] = {"Junction", "Reservoir", "Tank",   "Pipe",  "Pump",     "Valve",     "Label",
                                       "District", "Device",    "Calibr", "Shunt", "HChanger", "Thermostat"};
  for (const char *name : layers)
    AddColumns(Full("Model", name), {QStringLiteral("Selected=Выделение")});
  VGLayer *list = GetLayer(Full("Settings", "SelList"));
  // Only an empty list gets the "-" row with ID 0; a list with rows is left alone.
  if (!list || list->Sem()->Count() != 0)
    return;
  TMemTable *sem = list->Sem();
  sem->Add(0);
  if (const int col = sem->ColID(QStringLiteral("Name")); col > 0)
    sem->Put(col, 0, QStringLiteral("-"), 0);
}

void TAlphaRender::AddCalibrationColumns() {
  AddColumns(Full("Model", "Calibr"), {QStringLiteral("AbsDelta=Абс.ошибка\r\nType=F"),
                                       QStringLiteral("RelDelta=Отн.ошибка %\r\nType=F"),
                                       QStringLiteral("ExactVal=Точечный замер\r\nType=F\r\nMethod=GetCalibrValue")});
  VGLayer *editor = GetLayer(Full("Settings", "Calibr"));
  // The editor may sit in either group, depending on whether it has been moved. If neither exists,
  // the null pointer makes the EnsureEditorRow calls below do nothing.
  if (!editor)
    editor = GetLayer(Full("Edit", "Calibr"));
  const QString hint = QStringLiteral("Hint");
  EnsureEditorRow(editor, QStringLiteral("AbsDelta"), {{hint, QStringLiteral("Абсолютная ошибка в единицах измерения")}});
  EnsureEditorRow(editor, QStringLiteral("RelDelta"), {{hint, QStringLiteral("Относительная ошибка в процентах")}});
  EnsureEditorRow(editor, QStringLiteral("ExactVal"), {{hint, QStringLiteral("Точечный замер для отображения в графиках")}});
}

// SetEditor matters only for a board that already exists; one created here names its editor in the
// block's Edit key.
void TAlphaRender::AddCalibrationBoard(const QString &RelPath, TIntList &AddrMap, bool SetEditor) {
  const QString settingsBoard = Full("Settings", "CalGrid");
  VGLayer *board = GetLayer(Full("Model", "CalGrid"));
  if (board && SetEditor)
    board->Editor = settingsBoard;
  if (!board) {
    // In the block a TAB starts the next column, and ItemSep separates the attributes within a
    // layer or column entry.
    const QString t = QStringLiteral("\t"), i = QString(ItemSep);
    CreateMissingLayer(Full("Model", "CalGrid") + QStringLiteral("=Табло калибровки") + i +
                           QStringLiteral("Draw=CustomDrawGrid") + i + QStringLiteral("Edit=") + settingsBoard + t +
                           QStringLiteral("Name=Название") + t + QStringLiteral("Capt=Подпись") + t +
                           QStringLiteral("Cal=Калибровка") + i + QStringLiteral("PKTable=") + Full("Model", "Calibr") +
                           i + QStringLiteral("PKField=Name") + i + QStringLiteral("Type=N") + t +
                           QStringLiteral("Width=Ширина 1") + t + QStringLiteral("Width2=Ширина 2") + t +
                           QStringLiteral("Width3=Ширина 3"),
                       RelPath, AddrMap);
  }
  CreateMissingLayer(settingsBoard + QStringLiteral("=Редактор табло калибровок\tField=Поле\tGroup=Группа\r\n"
                                                    "10\tName\r\n20\tCapt\tL\r\n30\tCal\tL"),
                     RelPath, AddrMap);
}

void TAlphaRender::AddSelectionList(const QString &RelPath, TIntList &AddrMap) {
  CreateMissingLayer(Full("Settings", "SelList") + QStringLiteral("=Список выделений\tName=Название\r\n0\t-"), RelPath,
                     AddrMap);
}

// The choices table is created before the column that links to it; without the table
// CompleteSchema would strip the link and warn.
void TAlphaRender::AddRunStartOption(const QString &RelPath, TIntList &AddrMap) {
  const QString choices = Full("Settings", "DateRepl");
  CreateMissingLayer(choices + QString::fromUtf8("=Начало расчета\tName=Код\tCapt=Название\r\n"
                                                 "0\tNow\tСейчас\r\n1\tLast\tПоследний замер\r\n"
                                                 "2\tCalendar\tДата календаря"),
                     RelPath, AddrMap);
  AddColumns(Full("Model", "Option"), {ColumnDef(QStringLiteral("DateRepl"), QString::fromUtf8("Начало расчета"),
                                                 QStringLiteral("N"), choices, QStringLiteral("Capt"))});
  // The default goes in only where the cell is blank, so a user's choice survives. "2" is the key
  // of the "Calendar" row above. GetKey(0) gives the key of the first row, which need not be 0.
  if (TMemTable *opt = LayerSem(Full("Model", "Option")); opt && opt->Count() > 0)
    if (const int c = ColOf(opt, "DateRepl"); c > 0 && opt->Get(c, opt->GetKey(0), -1).trimmed().isEmpty())
      opt->Put(c, opt->GetKey(0), QStringLiteral("2"), 0);
  EnsureHintedRows(GetLayer(Full("Edit", "Option")),
                   {{"DateRepl", "Начало расчета: сейчас, последний измеренный момент или дата календаря"}});
}
