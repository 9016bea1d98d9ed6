// Map model: the water kind's schema completion, the measuring-device layer
// (all kinds) and the water-quality columns. The steps run in the order the
// water schema grew, so that an old file gets its rows in its old editor
// layers before they are renamed.

#include "map/MapModel.h"
#include "map/MapModelPrivate.h"

#include "core/StringList.h"
#include "core/AttributeTable.h"
#include "geo/VectorLayer.h"

#include <cstdlib>
#include <utility>

using namespace MapModelPrivate;

namespace {

// Brings a loaded water network up to the present schema by adding result columns, editor rows and
// lookup layers, and by migrating a few old names and values. CompleteWaterModel drives the
// sequence and calls the helpers for rules, devices, quality and demand at fixed points in it.
// What they share is the model's own layers, looked up by name in each helper, so a later step
// sees what an earlier one added or renamed. AddrMap is handed to layer creation and finally
// serves to translate the references held in rule clauses. Column numbers above zero mean the
// column was found, and steps whose layer or column is absent are passed over.
const QString kHint = QStringLiteral("Hint");
const QString kDefault = QStringLiteral("Default");

// The literals are decoded as UTF-8, so this source has to reach the compiler as UTF-8 bytes. That
// matters beyond display: steps 39 and 37 compare stored captions with such literals, and a
// differently encoded literal would never match.
QString S(const char *Text) { return QString::fromUtf8(Text); }

} // namespace

// RelPath and AddrMap are passed on to the steps that create layers, and AddrMap also to the rule
// translation. FileVersion decides one step only, the marking of table layers after the renaming;
// the other steps written out here go by which layers, columns and rows they find. New steps
// belong at the end or where their layer already has the name they use.
void TAlphaRender::CompleteWaterModel(const QString &RelPath, TIntList &AddrMap, qint64 FileVersion) {
  const THistoryOff undoOff;
  const QString status = Full("Settings", "Status");
  const QString bool_ = Full("Settings", "Bool");
  const QString f = QStringLiteral("F"), n = QStringLiteral("N"), capt = QStringLiteral("Capt"),
                name = QStringLiteral("Name");
  const QString juncGet = QStringLiteral("GetWJuncCalcData"), pipeGet = QStringLiteral("GetWPipeCalcData");

  // 1. Link states, with the result captions of pumps and valves.
  if (TMemTable *sem = LayerSem(status)) {
    AddPumpResultStates(sem);
    // AddCol gives a positive number only for a column it has just made, since an existing one
    // answers minus its number. The captions are therefore written once, and later edits to them
    // survive. Rows 2, 3 and 4 receive the closed, open and active captions, rows 0 and 1 an empty
    // text.
    if (const int c = sem->AddCol(QStringLiteral("ResValv")); c > 0) {
      const char *caps[] = {"", "", "Закрыт", "Открыт", "Активен"};
      for (int r = 0; r < 5; ++r)
        PutIfRow(sem, c, r, S(caps[r]));
    }
  }
  // 2. Column groups of patterns and curves.
  const std::pair<const char *, const char *> groups[] = {{"DPattern", "Demand"}, {"PPattern", "Pressure"},
                                                          {"SPattern", "Speed"},  {"CPattern", "Price"},
                                                          {"SCurve", "Shape"},    {"QHCurve", "QH"},
                                                          {"ECurve", "Effic"}};
  // The seven layers share one list of column names although a layer need not have all three.
  // ColOf filters out the absent ones, so a curve gets its group on X and Y even if it has no Data
  // column.
  for (const auto &[layer, group] : groups)
    if (TMemTable *sem = LayerSem(Full("Table", layer)))
      for (const char *col : {"Data", "X", "Y"})
        if (const int c = ColOf(sem, col); c > 0)
          sem->SetGroup(c, S(group));
  // 3-4. Pump results and pressure pattern.
  const QString pump = Full("Model", "Pump");
  // The arguments of ColumnDef run: name, caption, type, referenced layer, the column of that
  // layer to show, get method, put method. An empty pair in the middle means there is no reference
  // but a method still follows. PressPattern thus stores a number that points into the pressure
  // patterns and shows their Name.
  AddColumns(pump, {ColumnDef("ResSett", S("Расчетная загрузка"), f, {}, {}, pipeGet),
                    ColumnDef("PressPattern", S("График давления"), n, Full("Table", "PPattern"), name),
                    ColumnDef("ResStat", S("Рез.состояние"), n, status, QStringLiteral("Pipe"), pipeGet),
                    ColumnDef("ResStab", S("Рез.стабилизации"), f, {}, {}, pipeGet)});
  // ResStat is declared above with the Pipe captions of the status layer and is pointed to the
  // ResPump captions here. Doing it separately also corrects a column that was in the file
  // already. It must follow AddPumpResultStates in step 1, and step 11-12 does the same for valves
  // with ResValv.
  if (TMemTable *sem = LayerSem(pump))
    if (const int c = ColOf(sem, "ResStat"); c > 0)
      sem->SetPK(c, status, QStringLiteral("ResPump"));
  // This pointer is kept and used again in steps 19, 31 and 34, after the editor layers have been
  // renamed. The renaming therefore has to leave the layer object itself in place.
  VGLayer *editPump = GetLayer(Full("Edit", "Pump"));
  EnsureHintedRows(editPump, {{"ResSett", "Расчетная загрузка"},
                          {"PressPattern", "График давления (перекрывает константу давления стабилизации)"},
                          {"Speed", "Скорость насоса"},
                          {"ResStat", "Расчетное состояние насоса"},
                          {"ResStab", "Разультат стабилизации насоса"}});
  // Each kind has its own prefix in the Default cell of its Name row: N# for pumps, T# for tanks,
  // R# for reservoirs, P# for pipes and J# for junctions. Pumps cannot take P#, which belongs to
  // pipes.
  SetEditorCell(editPump, name, kDefault, QStringLiteral("N#"));
  // 5-6. Tank results.
  const QString coordPut = QStringLiteral("SetCoord");
  const QString tank = Full("Model", "Tank");
  // X and Y carry both a get and a put method, so a value typed into them goes through SetCoord.
  // The other columns added here have a get method alone. Reservoirs and junctions receive the
  // same coordinate pair.
  AddColumns(tank, {ColumnDef("MaxVol", S("Макс.объем"), f, {}, {}, juncGet),
                    ColumnDef("ResHead", S("Расчетный напор"), f, {}, {}, juncGet),
                    ColumnDef("X", "X", f, {}, {}, juncGet, coordPut), ColumnDef("Y", "Y", f, {}, {}, juncGet, coordPut),
                    ColumnDef("ResFill", S("Процент наполнения"), f, {}, {}, juncGet)});
  // Only empty levels become 0; a level that is already filled in keeps its value.
  if (TMemTable *sem = LayerSem(tank))
    for (const char *col : {"InitLevel", "MinLevel"})
      if (const int c = ColOf(sem, col); c > 0)
        sem->SetIfEmpty(c, QStringLiteral("0"));
  VGLayer *editTank = GetLayer(Full("Edit", "Tank"));
  // The result of EnsureEditorRow guards the block, and editTank is dereferenced only inside it,
  // since GetLayer may have found no editor. The EditMethod column is added before the cell in it
  // is written.
  if (EnsureEditorRow(editTank, QStringLiteral("MaxVol"), {{kHint, S("Максимальный объем")}})) {
    editTank->Sem()->AddCol(QStringLiteral("EditMethod"));
    SetEditorCell(editTank, QStringLiteral("MaxVol"), QStringLiteral("EditMethod"), QStringLiteral("EditTankVol"));
  }
  EnsureHintedRows(editTank, {{"ResHead", "Результат расчета напора"}});
  SetEditorCell(editTank, name, kDefault, QStringLiteral("T#"));
  EnsureHintedRows(editTank, {{"ResFill", "Результат наполнения в процентах"}});
  // 7. The valve editor under its old name.
  EnsureHintedRows(GetLayer(Full("Settings", "Valve")), {{"Pattern", "Шаблон значений"}});
  // 8-9. Reservoir results.
  AddColumns(Full("Model", "Reservoir"),
             {ColumnDef("ResHead", S("Расчетный напор"), f, {}, {}, juncGet),
              ColumnDef("X", "X", f, {}, {}, juncGet, coordPut), ColumnDef("Y", "Y", f, {}, {}, juncGet, coordPut)});
  VGLayer *editRes = GetLayer(Full("Edit", "Reservoir"));
  EnsureHintedRows(editRes, {{"ResHead", "Результат расчета напора"}});
  SetEditorCell(editRes, name, kDefault, QStringLiteral("R#"));
  // 10. Junction coordinates and demand adaptation.
  const QString junction = Full("Model", "Junction");
  // Empty demands are set to 0 in the stored table, as MinorLoss is for valves below, so that
  // these columns hold a number in every row.
  if (TMemTable *sem = LayerSem(junction))
    if (const int c = ColOf(sem, "Demand"); c > 0)
      sem->SetIfEmpty(c, QStringLiteral("0"));
  AddColumns(junction, {ColumnDef("X", "X", f, {}, {}, juncGet, coordPut),
                        ColumnDef("Y", "Y", f, {}, {}, juncGet, coordPut),
                        ColumnDef("AutoDemand", S("Адаптация потребления"), n, Full("Model", "Device"), name),
                        ColumnDef("DemFact", S("Коэф. потребления"), f, {}, {}, juncGet)});
  // 11-12. Valve patterns and result states.
  const QString valve = Full("Model", "Valve");
  if (TMemTable *sem = LayerSem(valve))
    if (const int c = ColOf(sem, "MinorLoss"); c > 0)
      sem->SetIfEmpty(c, QStringLiteral("0"));
  AddColumns(valve, {ColumnDef("Pattern", S("График"), n, Full("Table", "VPattern"), name)});
  if (TMemTable *sem = LayerSem(valve))
    if (const int c = ColOf(sem, "ResStat"); c > 0)
      sem->SetPK(c, status, QStringLiteral("ResValv"));
  // A layer is described in one text: its name and caption, then its columns separated by tabs,
  // with the extra properties of a layer or column set off by ItemSep. Rows may follow after line
  // breaks, each starting with its key. In step 22 the row "2, Age, Возраст" has key 2, Name Age
  // and Capt Возраст.
  const QString t = QStringLiteral("\t"), i = QString(ItemSep);
  // The valve column Pattern added just above already refers to this layer. It does so by name, so
  // both texts must spell VPattern alike.
  CreateMissingLayer(Full("Table", "VPattern") + S("=График клапана\tName=Название\tData=Данные") + i +
                         QStringLiteral("Group=Value"),
                     RelPath, AddrMap);
  // 13-14. Pipe results.
  const QString pipe = Full("Model", "Pipe");
  AddColumns(pipe, {ColumnDef("ResQual", S("Расчетное качество"), f, {}, {}, pipeGet),
                    ColumnDef("Slope", S("Уклон"), f, {}, {}, pipeGet), ColumnDef("Material", S("Материал"))});
  VGLayer *editPipe = GetLayer(Full("Edit", "Pipe"));
  EnsureHintedRows(editPipe, {{"ResQual", "Качество воды"},
                          {"Slope", "Уклон трубы"},
                          {"ResELoss", "Потеря энергии (KW)"},
                          {"Material", "Материал труб (примечание №2)"}});
  SetEditorCell(editPipe, name, kDefault, QStringLiteral("P#"));
  // 15-16. Options.
  const QString option = Full("Model", "Option");
  AddColumns(option, {ColumnDef("AutoLen", S("Автодлина"), n, bool_, capt),
                      ColumnDef("Calendar", S("Выбранная дата"), n),
                      ColumnDef("QualCalc", S("Расчет качества"), n, bool_, capt),
                      ColumnDef("MinStepFreq", S("Мин.шаг насоса"), f),
                      ColumnDef("PrecPress", S("Точность давления"), f),
                      ColumnDef("ShowPress", S("Давление на карте"), n, bool_, capt),
                      ColumnDef("ShowFlow", S("Поток на карте"), n, bool_, capt),
                      ColumnDef("QType", S("Тип качества"), n, Full("Settings", "QType"), capt),
                      ColumnDef("PumpMinInp", S("На входе насоса"), f),
                      ColumnDef("WaitRecalc", S("Ожидание пересчета (минут)"), n)});
  if (TMemTable *sem = LayerSem(option)) {
    // The ManualDate column goes from the data here and its row goes from the editor further down.
    // The two removals belong together, otherwise the editor would offer a field that no longer
    // exists.
    if (const int c = ColOf(sem, "ManualDate"); c > 0)
      sem->DelCol(c);
    // Overdemand has to exist before the conversion below, which looks it up by name to store the
    // flag.
    sem->AddCol(ColumnDef("Overdemand", S("Доп.потребление"), n, bool_, capt));
    // Extra demand was once written as a negative emitter exponent.
    const int exp = ColOf(sem, "Emitter Exponent");
    // The conversion looks at the first row of the options only, and an empty table is left alone
    // because there is no key to read.
    if (exp > 0 && sem->Count() > 0) {
      const qint64 id = sem->GetKey(0);
      const QString v = sem->Get(exp, id, -1);
      // A stored "-0.5" becomes "0.5" with Overdemand set to 1. Once the sign is gone the test
      // fails on the next opening, so the conversion cannot apply twice and a flag the user later
      // clears stays cleared.
      if (v.startsWith(QLatin1Char('-'))) {
        sem->Put(exp, id, v.mid(1), 0);
        sem->Put(ColOf(sem, "Overdemand"), id, QStringLiteral("1"), 0);
      }
    }
  }
  VGLayer *editOption = GetLayer(Full("Edit", "Option"));
  RemoveEditorRow(editOption, QStringLiteral("HDSM"));
  RemoveEditorRow(editOption, QStringLiteral("ManualDate"));
  EnsureHintedRows(editOption, {{"WaitRecalc", "Ожидание пересчета в минутах для моделей реального времени"},
                            {"MinStepFreq", "Мин.шаг насоса"},
                            {"PrecPress", "Точность давления"},
                            {"QType", "Вариант расчета качества"},
                            {"PumpMinInp", "Минимум давления на входе насоса"},
                            {"Overdemand", "Доп.потребление при высоком давлении"}});
  // 17.
  AddCalibrationColumns();
  // 18.
  if (TMemTable *sem = LayerSem(junction))
    for (const char *col : {"Demand", "Pattern"})
      if (const int c = ColOf(sem, col); c > 0)
        sem->SetGroup(c, QStringLiteral("Demand"));
  // 19.
  AddColumns(pump, {ColumnDef("ResFreq", S("Рез.частота"), f, {}, {}, pipeGet)});
  EnsureHintedRows(editPump, {{"ResFreq", "Результат частоты насоса в Гц"}});
  // 20. Demand zones.
  AddColumns(Full("Model", "DemZone"), {ColumnDef("Number", S("Номер зоны"), n)});
  // This still addresses the zone editor under Settings, so it has to run before the renaming in
  // step 25-26 moves that name to Edit. The Hint column is added first because the row that
  // follows carries a hint.
  if (VGLayer *oldZone = GetLayer(Full("Settings", "DemZone"))) {
    oldZone->Sem()->AddCol(ColumnDef("Hint", S("Подсказка"), QStringLiteral("C")));
    EnsureHintedRows(oldZone, {{"Number", "Номер зоны по порядку"}});
  }
  // 21.
  AddCalibrationBoard(RelPath, AddrMap, true);
  // 22. Quality calculation kinds.
  CreateMissingLayer(Full("Settings", "QType") +
                         S("=Расчет качества\tName=Название\tCapt=Заголовок\r\n3\tTrace\tОтслеживание\r\n"
                           "2\tAge\tВозраст\r\n1\tChemical\tХимия"),
                     RelPath, AddrMap);
  // 23. The calibration board may not be drawn by hand.
  if (TMemTable *sem = LayerSem(Full("Settings", "LayerRestrict"))) {
    // Both columns must be present, and a row that already names CalGrid is left as it is,
    // including a NoAdd value the user has changed. The new key comes from NextID and the row is
    // added before its cells are put.
    const int layerCol = ColOf(sem, "Layer"), noAdd = ColOf(sem, "NoAdd");
    qint64 id = 0;
    if (layerCol > 0 && noAdd > 0 && !sem->Find(layerCol, Full("Model", "CalGrid"), id)) {
      id = sem->NextID();
      sem->Add(id);
      sem->Put(layerCol, id, Full("Model", "CalGrid"), 0);
      sem->Put(noAdd, id, QStringLiteral("1"), 0);
    }
  }
  // 24.
  AddColumns(pipe, {ColumnDef("ResELoss", S("Потеря энергии KW"), f, {}, {}, pipeGet)});
  // 25-26. Editor layers moved from "Settings" to "Edit".
  {
    // Four pattern editors lead to the one name Pattern and three curve editors to Curve, so
    // several old layers share a target. The SQL entries have an empty target, which gives a pair
    // with nothing after the equals sign.
    static const std::pair<const char *, const char *> renames[] = {
        {"SQLPressDev", ""},     {"SQLFlowDev", ""},        {"SQLResDev", ""},       {"SQLTankDev", ""},
        {"Junction", "Junction"}, {"Pipe", "Pipe"},         {"Reservoir", "Reservoir"}, {"Pump", "Pump"},
        {"Valve", "Valve"},       {"Tank", "Tank"},         {"Option", "Option"},    {"WPumpGroup", "PumpGroup"},
        {"DemZone", "DemZone"},   {"District", "District"}, {"DPattern", "DPattern"}, {"PPattern", "Pattern"},
        {"SPattern", "Pattern"},  {"CPattern", "Pattern"},  {"VPattern", "Pattern"}, {"SCurve", "Curve"},
        {"QHCurve", "Curve"},     {"ECurve", "Curve"},      {"Label", "Label"},      {"Device", "Device"},
        {"Calibr", "Calibr"},     {"CalibrGrid", "CalibrGrid"}};
    TStringList list;
    for (const auto &[from, to] : renames)
      list.Add(Full("Settings", from) + QLatin1Char('=') + (*to ? Full("Edit", to) : QString()));
    // Everything that writes to an editor by its Settings name has to stand above this call, as
    // the Valve and DemZone steps do. What is added later should use the Edit names.
    RenameEditorLayers(list);
  }
  // The version test includes kLastUnmarkedVersion itself. Newer files are not touched, so their
  // table layers keep whatever marking they were saved with.
  if (FileVersion <= kLastUnmarkedVersion)
    MarkTableLayersNoGeom();
  // 27. Pressure conditions of rules.
  if (TMemTable *sem = LayerSem(Full("Settings", "RuleTemplate"))) {
    // The two rows have fixed keys, and a key already in use is skipped whole, whatever its row
    // contains. Row 9 gets the word "меньше" and the sign "<", row 10 "больше" and ">"; both test
    // Pressure on the junction layer. A missing column loses its own cell only.
    const std::pair<qint64, const char *> rows[] = {{9, "меньше"}, {10, "больше"}};
    for (const auto &[id, word] : rows) {
      if (HasRow(sem, id))
        continue;
      sem->Add(id);
      const std::pair<const char *, QString> cells[] = {{"Name", S("Давление узла")},
                                                        {"AddName", S(word)},
                                                        {"Property", QStringLiteral("Pressure")},
                                                        {"Rel", id == 9 ? QStringLiteral("<") : QStringLiteral(">")},
                                                        {"Layer", junction}};
      for (const auto &[col, value] : cells)
        if (const int c = ColOf(sem, col); c > 0)
          sem->Put(c, id, value, 0);
    }
  }
  // 28.
  AddSelectionColumns();
  AddSelectionList(RelPath, AddrMap);
  // 29-30.
  AddColumns(Full("Model", "Rule"), {QStringLiteral("Disabled")});
  // AddrMap is used here to translate references from the file's layer keys to the live ones, so
  // it must still be the map that belongs to the file being opened.
  RuleReferenceColumns(AddrMap);
  AddRuleEditorRestriction(RelPath, AddrMap);
  AddColumns(junction, {ColumnDef("Addr", S("Адрес узла"))});
  VGLayer *editJunction = GetLayer(Full("Edit", "Junction"));
  EnsureEditorRow(editJunction, QStringLiteral("Addr"), {{QStringLiteral("Group"), QStringLiteral("2")}, {kHint, S("Адрес узла")}});
  SetEditorCell(editJunction, name, kDefault, QStringLiteral("J#"));
  EnsureHintedRows(editJunction, {{"AutoDemand", "Автокалибровка потребления по расходомеру"},
                              {"DemFact", "Коэффициент адаптации потребления по датчику"}});
  // 31-32. End nodes of pumps and valves.
  for (const QString &layer : {pump, valve})
    AddColumns(layer, {ColumnDef("MasterF", S("Начало"), QStringLiteral("OBJ"), {}, {}, pipeGet),
                       ColumnDef("MasterL", S("Конец"), QStringLiteral("OBJ"), {}, {}, pipeGet)});
  EnsureHintedRows(editPump, {{"MasterF", "Начальный узел"}, {"MasterL", "Конечный узел"}});
  // The valve editor is fetched by its new name, since step 7 knew it under Settings and the
  // renaming has run in between.
  VGLayer *editValve = GetLayer(Full("Edit", "Valve"));
  EnsureHintedRows(editValve, {{"MasterF", "Начальный узел"}, {"MasterL", "Конечный узел"}, {"ResStat", "Расчетное состояние"}});
  // 33.
  CompleteDeviceLayer();
  // 34. SCADA readings.
  for (const QString &layer : {pump, valve})
    AddColumns(layer, {ColumnDef("ResSCADA", S("Показания SCADA, м"), f, {}, {}, pipeGet)});
  EnsureHintedRows(editPump, {{"ResSCADA", "Показания SCADA"}});
  EnsureHintedRows(editValve, {{"ResSCADA", "Показания SCADA"}});
  // 35. The board of device readings.
  CreateMissingLayer(Full("Model", "DevGrid") + S("=Табло датчиков") + i + QStringLiteral("Draw=CustomDrawGrid") + i +
                         QStringLiteral("Edit=") + Full("Edit", "DevGrid") + t + S("Name=Название") + t +
                         S("Capt=Подпись") + t + S("Cal=Устройство") + i + QStringLiteral("PKTable=") +
                         Full("Model", "Device") + i + QStringLiteral("PKField=Name") + i + QStringLiteral("Type=N") +
                         t + S("Width=Ширина 1") + t + S("Width2=Ширина 2") + t + S("Width3=Ширина 3"),
                     RelPath, AddrMap);
  // The rows name the fields of the readings board: Name stands without a group, Capt and Cal
  // share group L. Keys go up in tens, and the board above refers to this layer by name in its
  // Edit property.
  CreateMissingLayer(Full("Edit", "DevGrid") + S("=Редактор табло устройств\tField=Поле\tGroup=Группа\r\n"
                                                 "10\tName\r\n20\tCapt\tL\r\n30\tCal\tL"),
                     RelPath, AddrMap);
  // 36. Device readings under their present name.
  if (VGLayer *device = GetLayer(Full("Model", "Device"))) {
    TMemTable *sem = device->Sem();
    // After the renaming the second lookup finds NearVal whether it was renamed just now or long
    // ago. Its caption is replaced only while it still equals the bare column name, so a caption
    // of the user's own is kept.
    if (const int c = ColOf(sem, "Value"); c > 0)
      sem->SetColName(c, QStringLiteral("NearVal"));
    if (const int c = ColOf(sem, "NearVal"); c > 0 && sem->ColCapt(c) == QLatin1String("NearVal"))
      sem->SetColCapt(c, S("Ближайший замер"));
    device->OnErase = QStringLiteral("ReinitDevs");
  }
  if (VGLayer *editDevice = GetLayer(Full("Edit", "Device"))) {
    // The editor row is tied to its column by the text in Field, so it has to follow the column's
    // new name. A negative key means there is no such row and nothing is to be changed.
    const qint64 id = EditorRowID(editDevice, QStringLiteral("Value"));
    if (id >= 0)
      editDevice->Sem()->Put(editDevice->Sem()->ColID(QStringLiteral("Field")), id, QStringLiteral("NearVal"), 0);
  }
  // 37.
  CompleteQualityColumns();
  // 38.
  if (editJunction) {
    TMemTable *sem = editJunction->Sem();
    // Field names are trimmed before the Name row is looked up, so that one stored as "Name " can
    // be found by its plain name. The default J# is then filled in only where the cell is still
    // empty.
    if (const int c = ColOf(sem, "Field"); c > 0)
      sem->TrimColValues(c);
    const qint64 id = EditorRowID(editJunction, name);
    if (const int c = ColOf(sem, "Default"); id >= 0 && c > 0 && sem->Get(c, id, -1).isEmpty())
      sem->Put(c, id, QStringLiteral("J#"), 0);
  }
  // 39. Head-loss formulas.
  if (TMemTable *sem = LayerSem(Full("Settings", "Headloss"))) {
    const int nameCol = ColOf(sem, "Name"), captCol = ColOf(sem, "Capt");
    if (nameCol > 0 && captCol > 0) {
      qint64 id = 0;
      // The caption is changed only if it is exactly the old abbreviation, which leaves a user's
      // own wording alone. The two further formulas are matched by code, so one that is already
      // listed keeps its key and caption.
      if (sem->Find(nameCol, QStringLiteral("H-W"), id) && sem->Get(captCol, id, -1) == S("Х-В"))
        sem->Put(captCol, id, S("Хазен-Вильямса"), 0);
      const std::pair<const char *, const char *> rows[] = {{"D-W", "Дарси-Вайсбаха"}, {"C-M", "Шези-Манинга"}};
      for (const auto &[code, caption] : rows)
        if (!sem->Find(nameCol, S(code), id)) {
          id = sem->NextID();
          sem->Add(id);
          sem->Put(nameCol, id, S(code), 0);
          sem->Put(captCol, id, S(caption), 0);
        }
    }
  }
  // 40.
  CompletePowerAndDemandModel();
  // 41. Shut-off valves at the pipe ends, which the localisation of a failed
  // pipe closes: their states and the pipe columns that hold them.
  CreateMissingLayer(Full("Settings", "WrValve") + S("=Состояния задвижек") + i +
                         S("NoGeom\tName=Код\tCapt=Название\r\n0\tNone\tНет\r\n1\tOpen\tОткрыта\r\n"
                           "2\tClose\tЗакрыта"),
                     RelPath, AddrMap);
  AddColumns(pipe, {ColumnDef("SValve", S("Задвижка в начале"), n, Full("Settings", "WrValve"), capt),
                    ColumnDef("FValve", S("Задвижка в конце"), n, Full("Settings", "WrValve"), capt)});
  EnsureHintedRows(GetLayer(Full("Edit", "Pipe")),
                   {{"SValve", "Задвижка в начале трубы"}, {"FValve", "Задвижка в конце трубы"}});
  // 42.
  AddRunStartOption(RelPath, AddrMap);
}

// Runs after the editor layers have moved, since it addresses them by their Edit names. The option
// columns have names with spaces, and the editor rows must repeat them letter for letter to reach
// the same columns.
void TAlphaRender::CompletePowerAndDemandModel() {
  // Constant-power pumps and pressure-driven demand, which the engines take
  // from the text: without them such a network could not run at all.
  const QString f = QStringLiteral("F");
  AddColumns(Full("Model", "Pump"), {ColumnDef("Power", S("Мощность"), f)});
  EnsureHintedRows(GetLayer(Full("Edit", "Pump")),
                   {{"Power", "Постоянная мощность насоса без напорной кривой (кВт, в единицах США - л.с.)"}});
  AddColumns(Full("Model", "Option"),
             {ColumnDef("Demand Model", S("Модель потребления"), QStringLiteral("C")),
              ColumnDef("Minimum Pressure", S("Давление без отбора"), f),
              ColumnDef("Required Pressure", S("Давление полного отбора"), f),
              ColumnDef("Pressure Exponent", S("Показатель отбора от давления"), f)});
  EnsureHintedRows(GetLayer(Full("Edit", "Option")),
                   {{"Demand Model", "DDA - отбор по заданию, PDA - отбор зависит от давления"},
                    {"Minimum Pressure", "Давление, ниже которого отбора нет (PDA)"},
                    {"Required Pressure", "Давление, при котором отбор полный (PDA)"},
                    {"Pressure Exponent", "Показатель степени зависимости отбора от давления (PDA)"}});
}

// Works in two halves with separate exits: the columns of the device layer come first, and a model
// without a device editor still receives them. It is called after the renaming because it looks
// for the editor under Edit.
void TAlphaRender::CompleteDeviceLayer() {
  VGLayer *device = GetLayer(Full("Model", "Device"));
  if (!device)
    return;
  const QString f = QStringLiteral("F");
  TMemTable *sem = device->Sem();
  // DeltaDev refers back to the device layer itself, so a device can name another device as the
  // one to compare with.
  for (const QString &def : {ColumnDef("Delta", S("Смещение"), f), ColumnDef("LimitMin", S("Огр.минимум"), f),
                             ColumnDef("LimitMax", S("Огр.максимум"), f), ColumnDef("AbsDelta", S("Абс.ошибка"), f),
                             ColumnDef("RelDelta", S("Отн.ошибка %"), f),
                             ColumnDef("DeltaDev", S("Разница с устройством"), QStringLiteral("N"),
                                       Full("Model", "Device"), QStringLiteral("Name"))})
    sem->AddCol(def);
  // Mult is not among the columns added here, so the lookup covers a file that lacks it. Writes to
  // these four go through SetDev; AbsDelta and RelDelta are left without a put method.
  for (const char *col : {"Mult", "Delta", "LimitMin", "LimitMax"})
    if (const int c = ColOf(sem, col); c > 0)
      sem->SetPutMethod(c, QStringLiteral("SetDev"));
  // Time and DevValue are plain stored columns, while ExactVal is supplied by its get method
  // GetDeviceValue.
  for (const QString &def : {ColumnDef("Time", S("Момент"), QStringLiteral("D")), ColumnDef("DevValue", S("Значение"), f),
                             ColumnDef("ExactVal", S("Точечный замер"), f, {}, {}, QStringLiteral("GetDeviceValue"))})
    sem->AddCol(def);
  // Where a device's values come from: the data-link file of its database
  // and the table, columns, condition and moment format of its rows. Without
  // all of them the measured-data store reads no device at all.
  static const std::pair<const char *, const char *> links[] = {
      {"UDL", "Файл связи с БД"},     {"TableName", "Таблица БД"},    {"TimeFld", "Поле времени"},
      {"ValFld", "Поле значения"},    {"Filter", "Условие отбора"},   {"DTFormat", "Формат времени"}};
  // All six start as text; UDL alone is then given the FILE type. As that happens by lookup rather
  // than in the definition, a UDL column already in the file is retyped as well.
  for (const auto &[name, caption] : links)
    sem->AddCol(ColumnDef(S(name), S(caption), QStringLiteral("C")));
  // The link is a file the user picks (a link file or a SQLite database),
  // kept relative to the project like every file column.
  if (const int c = ColOf(sem, "UDL"); c > 0)
    sem->SetType(c, QStringLiteral("FILE"));
  VGLayer *editor = GetLayer(Full("Edit", "Device"));
  if (!editor)
    return;
  const QString group = QStringLiteral("Group");
  editor->Sem()->AddCol(ColumnDef(group, S("Группа"), QStringLiteral("C")));
  // Parent holds the key of another editor row. Here it is the fixed key 4, so renumbering the
  // rows of the device editor would hang Delta under a different entry.
  EnsureEditorRow(editor, QStringLiteral("Delta"), {{QStringLiteral("Parent"), QStringLiteral("4")}});
  for (const char *field : {"LimitMin", "LimitMax", "AbsDelta", "RelDelta"})
    EnsureEditorRow(editor, S(field), {});
  EnsureEditorRow(editor, QStringLiteral("Time"), {{group, QStringLiteral("1")}, {kHint, S("Время замера")}});
  EnsureEditorRow(editor, QStringLiteral("DevValue"), {{group, QStringLiteral("1")}, {kHint, S("Значение")}});
  EnsureEditorRow(editor, QStringLiteral("ExactVal"), {{kHint, S("Точечное значение для графиков")}});
  editor->Sem()->AddCol(ColumnDef("Saved", S("Сохр"), QStringLiteral("C")));
  EnsureEditorRow(editor, QStringLiteral("DeltaDev"), {{kHint, S("Расчет разницы с устройством")}});
  EnsureHintedRows(editor, {{"UDL", "Файл связи с базой данных (.udl) или база SQLite; пусто — значения вводятся вручную"},
                            {"TableName", "Таблица или представление базы с замерами"},
                            {"TimeFld", "Поле момента замера"},
                            {"ValFld", "Поле значения"},
                            {"Filter", "Условие отбора строк устройства (SQL), например 1=1"},
                            {"DTFormat", "Формат момента в запросе, например yyyy-mm-dd hh:nn:ss"}});
  editor->Sem()->AddCol(ColumnDef("Lookup", S("Фильтр файлов"), QStringLiteral("C")));
  // The UDL row has to exist by now, which is why the filter is written after the hinted rows.
  // Captions and masks alternate between the bars, and semicolons separate the masks of one
  // caption. A filter already entered is kept.
  if (const qint64 udl = EditorRowID(editor, QStringLiteral("UDL")); udl >= 0)
    if (const int c = ColOf(editor->Sem(), "Lookup"); c > 0 && editor->Sem()->Get(c, udl, -1).isEmpty())
      editor->Sem()->Put(c, udl,
                         S("Связь с данными и базы SQLite|*.udl;*.sqlite;*.sqlite3;*.db;*.db3|Все файлы|*"), 0);
}

// The two layers come first because the node columns refer to them, and the editor rows come last.
// Both layers are created with an empty path and a local map that is dropped on return, so the
// caller's AddrMap learns nothing of them. The quality patterns share the Pattern editor with the
// other patterns, a name that exists once the renaming has run.
void TAlphaRender::CompleteQualityColumns() {
  TIntList noMap;
  const QString i = QString(ItemSep);
  CreateMissingLayer(Full("Table", "QPattern") + S("=График качества источника") + i + QStringLiteral("Edit=") +
                         Full("Edit", "Pattern") + S("\tName=Название\tData=Данные") + i + QStringLiteral("Type=F") + i +
                         QStringLiteral("Group=Quality"),
                     QString(), noMap);
  CreateMissingLayer(Full("Settings", "SrcQType") +
                         S("=Типы качества источника\tName=Код\tCapt=Название\r\n0\tCONCEN\tКонцентрация\r\n"
                           "1\tMASS\tФикс.добавка\r\n2\tSETPOINT\tУстановка\r\n3\tFLOWPACED\tОбъем.добавка"),
                     QString(), noMap);
  const QString f = QStringLiteral("F");
  // Only ResQual is calculated, through the same get method as the other node results; the
  // remaining four columns are input. QualType stores the key of a source type, so 2 stands for
  // SETPOINT and is shown by its caption.
  for (const char *layer : {"Junction", "Reservoir", "Tank"})
    AddColumns(Full("Model", layer),
               {ColumnDef("InitQual", S("Начальное качество"), f), ColumnDef("SrcQual", S("Качество источника"), f),
                ColumnDef("QualType", S("Тип качества"), QStringLiteral("N"), Full("Settings", "SrcQType"),
                          QStringLiteral("Capt")),
                ColumnDef("QualPat", S("Кривая качества"), QStringLiteral("N"), Full("Table", "QPattern"),
                          QStringLiteral("Name")),
                ColumnDef("ResQual", S("Расчетное качество"), f, {}, {}, QStringLiteral("GetWJuncCalcData"))});
  const QString parent = QStringLiteral("Parent");
  for (const char *layer : {"Junction", "Reservoir", "Tank"}) {
    VGLayer *editor = GetLayer(Full("Edit", layer));
    if (!editor)
      continue;
    editor->Sem()->AddCol(ColumnDef(parent, S("Родительское меню"), QStringLiteral("N")));
    EnsureEditorRow(editor, QStringLiteral("InitQual"), {{kHint, S("Начальное качество воды")}});
    EnsureEditorRow(editor, QStringLiteral("SrcQual"), {{kHint, S("Качество воды источника")}});
    // The key of the SrcQual row can differ from one editor to the next, so it is read inside the
    // loop and after the row is ensured. If it is 12, QualPat and QualType both get Parent 12 and
    // appear beneath the source quality.
    const QString source = QString::number(EditorRowID(editor, QStringLiteral("SrcQual")));
    EnsureEditorRow(editor, QStringLiteral("QualPat"), {{parent, source}, {kHint, S("График качества")}});
    EnsureEditorRow(editor, QStringLiteral("QualType"), {{parent, source}, {kHint, S("Способ поддержания концентрации")}});
    EnsureEditorRow(editor, QStringLiteral("ResQual"), {{kHint, S("Качество воды")}});
  }
  // Only the exact former caption is replaced; any other text in it is taken as the user's and
  // stays.
  if (TMemTable *sem = LayerSem(Full("Model", "Option")))
    if (const int c = ColOf(sem, "Global Bulk"); c > 0 && sem->ColCapt(c) == S("Начальная концентрация"))
      sem->SetColCapt(c, S("Коэф диффузии"));
}

void TAlphaRender::AddRuleEditorRestriction(const QString &RelPath, TIntList &AddrMap) {
  // The property tree opens a rule in the rules editor that the layer
  // restrictions name for Model:Rule; files older than that row have none.
  if (!GetLayer(Full("Model", "Rule")))
    return;
  CreateMissingLayer(Full("Settings", "LayerRestrict") + S("=Ограничения слоев") + QString(ItemSep) +
                         S("NoGeom\tLayer=Слой\tNoAdd=Без добавления\tEditMethod=Метод редактирования"),
                     RelPath, AddrMap);
  TMemTable *sem = LayerSem(Full("Settings", "LayerRestrict"));
  const int layerCol = sem ? ColOf(sem, "Layer") : 0;
  if (layerCol <= 0)
    return;
  // An existing column answers minus its number.
  const int method = std::abs(sem->AddCol(ColumnDef("EditMethod", S("Метод редактирования"), QStringLiteral("C"))));
  qint64 id = 0;
  // Either branch leaves id on the row for rules: Find fills it in, or a new row is added with
  // NoAdd set to 0, so that rules can still be added.
  if (!sem->Find(layerCol, Full("Model", "Rule"), id)) {
    id = sem->NextID();
    sem->Add(id);
    sem->Put(layerCol, id, Full("Model", "Rule"), 0);
    if (const int noAdd = ColOf(sem, "NoAdd"); noAdd > 0)
      sem->Put(noAdd, id, QStringLiteral("0"), 0);
  }
  // The method is written only into a blank cell, spaces counting as blank, so another editor
  // chosen for rules is respected.
  if (method > 0 && sem->Get(method, id, -1).trimmed().isEmpty())
    sem->Put(method, id, QStringLiteral("EditRuleMethod"), 0);
}

void TAlphaRender::RuleReferenceColumns(const TIntList &AddrMap) {
  // The objects of a rule's clauses are references, which only an object
  // column carries across a save and a reopening (the file's layer keys are
  // translated to the live ones). Older files typed them as text: they are
  // typed anew, and their references, written with the keys of the file's
  // own layers, are translated as the reader does for object columns.
  VGLayer *rules = GetLayer(Full("Model", "Rule"));
  if (!rules)
    return;
  TMemTable *sem = rules->Sem();
  // The change handler is taken off so that retyping and translating do not count as edits. The
  // guard puts it back on every way out of the method. It holds a reference to onChange, which
  // must therefore be declared before it, as locals are destroyed in reverse order.
  TMemTable::TChangeEvent onChange = std::exchange(sem->OnChange, nullptr);
  struct TRestore {
    TMemTable *Sem;
    TMemTable::TChangeEvent &Event;
    ~TRestore() { Sem->OnChange = std::move(Event); }
  } restore{sem, onChange};
  for (const char *name : {"If", "Then", "Else"}) {
    const int c = ColOf(sem, name);
    // A column already typed OBJ is skipped because its references were translated when the file
    // was read; translating them a second time would send them to wrong layers. For the others the
    // new type is set before the references are rewritten.
    if (c <= 0 || sem->GetType(c) == QLatin1String("OBJ"))
      continue;
    sem->SetType(c, QStringLiteral("OBJ"));
    TranslateObjectRefs(rules, c, AddrMap);
  }
}
