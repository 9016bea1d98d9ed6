// Map model: the heat kind's schema completion. A heat model is a supply-and-
// return network: its junctions are consumers, its links carry results for
// both pipes. The steps run in the order the heat schema grew, so that an old
// file gets its rows in its old editor layers before they are moved to the
// group "Edit"; unlike the water kind it leaves the undo history as it is.

#include "map/MapModel.h"
#include "map/MapModelPrivate.h"

#include "core/StringList.h"
#include "core/AttributeTable.h"
#include "geo/VectorLayer.h"

#include <tuple>
#include <utility>

using namespace MapModelPrivate;

namespace {

QString S(const char *Text) { return QString::fromUtf8(Text); }

} // namespace

void TAlphaRender::CompleteHeatModel(const QString &RelPath, TIntList &AddrMap, qint64 FileVersion) {
  const QString bool_ = Full("Settings", "Bool"), device = Full("Model", "Device");
  const QString f = QStringLiteral("F"), n = QStringLiteral("N"), capt = QStringLiteral("Capt"),
                name = QStringLiteral("Name"), hint = QStringLiteral("Hint");
  const QString juncGet = QStringLiteral("GetHJuncCalcData"), pipeGet = QStringLiteral("GetHPipeCalcData");
  // A choice column linked to a layer the file does not hold would fail the
  // load when the links are bound; it is added without its link.
  auto choice = [this, n](const char *Name, const char *Caption, const QString &Layer, const QString &Field) {
    const bool held = GetLayer(Layer) != nullptr;
    return ColumnDef(S(Name), S(Caption), n, held ? Layer : QString(), held ? Field : QString());
  };

  // 1. Link states: the legacy caption column goes on every load; the result
  // captions of pumps are written once, when their column comes.
  if (TMemTable *sem = LayerSem(Full("Settings", "Status"))) {
    if (const int c = ColOf(sem, "Capt"); c > 0)
      sem->DelCol(c);
    if (AddPumpResultStates(sem))
      PutIfRow(sem, ColOf(sem, "Valve"), 1, S("Активен"));
  }
  // 10, made first: the junctions' temperature curves link to it. Water
  // temperature against air temperature.
  CreateMissingLayer(Full("Table", "TCurve") + S("=Зависимость температуры\tName=Название\tX=Воздух") +
                         QString(ItemSep) + S("Type=F\tY=Вода") + QString(ItemSep) + S("Type=F"),
                     RelPath, AddrMap);
  // 2. Consumer columns of junctions; the temperature drop of old files goes.
  const QString junction = Full("Model", "Junction");
  AddColumns(junction, {ColumnDef(S("HotWater"), S("Тепло на ГВС"), f)});
  if (TMemTable *sem = LayerSem(junction))
    if (const int c = ColOf(sem, "DeltaT"); c > 0)
      sem->DelCol(c);
  AddColumns(junction, {choice("Regulator", "Есть ИТП", bool_, capt),
                        choice("TempCurv", "dT от погоды", Full("Table", "TCurve"), name),
                        ColumnDef(S("StartSet"), S("Нач.настройка"), f),
                        ColumnDef(S("ResSett"), S("Расчетная настройка"), f, {}, {}, juncGet),
                        ColumnDef(S("ResHLoss"), S("Потеря напора"), f, {}, {}, juncGet),
                        ColumnDef(S("X"), S("X"), f, {}, {}, juncGet, S("SetCoord")),
                        ColumnDef(S("Y"), S("Y"), f, {}, {}, juncGet, S("SetCoord")),
                        ColumnDef(S("ResdT"), S("Падение температуры"), f, {}, {}, juncGet),
                        choice("AutoDemand", "Автокалибровка потребления", device, name),
                        choice("AutoFlow", "Автокалибровка потока", device, name),
                        ColumnDef(S("ResFlow"), S("Поток перемычки"), f, {}, {}, juncGet),
                        ColumnDef(S("DemFact"), S("Коэф. потребления"), f, {}, {}, juncGet),
                        ColumnDef(S("FlowFact"), S("Коэф. потока"), f, {}, {}, juncGet)});
  if (TMemTable *sem = LayerSem(junction))
    if (const int c = ColOf(sem, "ResSett"); c > 0)
      sem->SetType(c, f);
  // 3. Consumer rows of the junction editor.
  VGLayer *editJunction = GetLayer(Full("Edit", "Junction"));
  if (TMemTable *sem = editJunction ? editJunction->Sem() : nullptr;
      sem && ColOf(sem, "Field") > 0 && ColOf(sem, "Hint") > 0) {
    EnsureHintedRows(editJunction,
                     {{"HotWater", "Требование теплоснабжения для нагрева холодной воды при замкнутом цикле ГВС"}});
    RemoveEditorRow(editJunction, QStringLiteral("DeltaT"));
    EnsureHintedRows(editJunction, {{"Regulator", "Наличие ИТП для поддержания требуемой температуры в помещении"},
                                    {"TempCurv", "Минимальное dT от погоды"},
                                    {"StartSet", "Начальная настройка термостата, открытие в процентах"},
                                    {"ResSett", "Расчетная настройка открытия термостата в процентах"},
                                    {"ResHLoss", "Потеря напора на клиенте"},
                                    {"ResdT", "Падение температуры на клиенте"}});
    SetEditorCell(editJunction, name, QStringLiteral("Default"), QStringLiteral("J#"));
  }
  // 4. Options.
  const QString option = Full("Model", "Option"), editOptionName = Full("Edit", "Option");
  if (VGLayer *opt = GetLayer(option)) {
    opt->Editor = editOptionName;
    TMemTable *sem = opt->Sem();
    for (const char *legacy : {"NominalDiff", "ManualDate"})
      if (const int c = ColOf(sem, legacy); c > 0)
        sem->DelCol(c);
  }
  AddColumns(option, {ColumnDef(S("Calendar"), S("Выбранная дата"), n),
                      ColumnDef(S("NominalTemp"), S("Номинальная температура"), QStringLiteral("C")),
                      choice("AutoLen", "Автодлина", bool_, capt),
                      ColumnDef(S("MinStepFreq"), S("Мин.шаг насоса"), f),
                      ColumnDef(S("PrecPress"), S("Точность давления"), f),
                      choice("ShowPress", "Давление на карте", bool_, capt),
                      choice("ShowFlow", "Поток на карте", bool_, capt),
                      ColumnDef(S("DefOrificeWidth"), S("Толщина шайбы"), f),
                      ColumnDef(S("PumpMinInp"), S("На входе насоса"), f),
                      choice("Overdemand", "Доп.потребление", bool_, capt),
                      choice("Weather", "Погода из БД", device, name),
                      choice("ShowTemp", "Т на карте", bool_, capt)});
  // 5. The option editor under its old name. Beside a current one it is
  // dropped, so that two layers never answer to one name.
  if (VGLayer *old = GetLayer(Full("Settings", "Option"))) {
    if (GetLayer(editOptionName))
      Del(old);
    else
      old->Name = editOptionName;
  }
  // 6.
  VGLayer *editOption = GetLayer(editOptionName);
  for (const char *gone : {"NominalDiff", "HDSM", "ManualDate"})
    RemoveEditorRow(editOption, S(gone));
  EnsureHintedRows(editOption, {{"NominalTemp", "Номинальная температура для указанных нагрузок"}});
  if (editOption && EditorRowID(editOption, QStringLiteral("DefOrificeWidth")) < 0) {
    // Shown under the parent of the internal length, both being widths of the consumer's insert.
    const qint64 lengthRow = EditorRowID(editOption, QStringLiteral("IntLength"));
    const int parent = ColOf(editOption->Sem(), "Parent");
    const QString under = lengthRow >= 0 && parent > 0 ? editOption->Sem()->Get(parent, lengthRow, -1) : QString();
    EnsureEditorRow(editOption, QStringLiteral("DefOrificeWidth"),
                    {{hint, S("Толщина шайбы по умолчанию для прямых и обратных труб")}, {QStringLiteral("Parent"), under}});
  }
  EnsureHintedRows(editOption, {{"MinStepFreq", "Минимальный шаг частотного насоса"},
                                {"PrecPress", "Точность давления частотного насоса"},
                                {"PumpMinInp", "Давление на входе насоса (защита от сухого хода)"},
                                {"Overdemand", "Разрешить доп.потребление узлов"},
                                {"Weather", "Погода"}});
  // 7-9. Results of the supply and the return pipe of pumps, valves and thermostats.
  AddColumns(Full("Model", "Pump"), {ColumnDef(S("ResTemp"), S("Температура"), f, {}, {}, pipeGet),
                                     ColumnDef(S("RResTemp"), S("Обр.температура"), f, {}, {}, pipeGet),
                                     ColumnDef(S("ResSett"), S("Расчетная загрузка"), f, {}, {}, pipeGet)});
  AddColumns(Full("Model", "Valve"), {ColumnDef(S("ResTemp"), S("Температура"), f, {}, {}, pipeGet),
                                      ColumnDef(S("RResTemp"), S("Обр.температура"), f, {}, {}, pipeGet)});
  AddColumns(Full("Model", "Thermostat"), {ColumnDef(S("ResSpeed"), S("Скорость"), f, {}, {}, pipeGet),
                                           ColumnDef(S("RResSpeed"), S("Обр.скорость"), f, {}, {}, pipeGet),
                                           ColumnDef(S("ResHLoss"), S("Потери напора"), f, {}, {}, pipeGet),
                                           ColumnDef(S("RResHLoss"), S("Обр.потери напора"), f, {}, {}, pipeGet)});
  VGLayer *editThermostat = GetLayer(Full("Edit", "Thermostat"));
  EnsureEditorRow(editThermostat, S("ResSpeed"), {{S("Field2"), S("RResSpeed")}, {hint, S("Расчитанная скорость потока")}});
  EnsureEditorRow(editThermostat, S("ResHLoss"), {{S("Field2"), S("RResHLoss")}, {hint, S("Расчитанная потеря напора")}});
  EnsureHintedRows(GetLayer(Full("Edit", "Pump")), {{"ResSett", "Расчетная загрузка"}});
  // 11-12.
  AddCalibrationColumns();
  {
    static const std::pair<const char *, const char *> renames[] = {
        {"JuncCal", ""},         {"PipeCal", ""},          {"Shunt", "Shunt"},       {"Junction", "Junction"},
        {"HChanger", "HChanger"}, {"Tank", "Tank"},         {"DPattern", "DPattern"}, {"PPattern", "Pattern"},
        {"SPattern", "Pattern"},  {"CPattern", "Pattern"},  {"TPattern", "Pattern"},  {"SCurve", "Curve"},
        {"TCurve", "Curve"},      {"QHCurve", "Curve"},     {"ECurve", "Curve"},      {"Option", "Option"},
        {"Pipe", "Pipe"},         {"Pump", "Pump"},         {"Valve", "Valve"},       {"Reservoir", "Reservoir"},
        {"Label", "Label"},       {"Device", "Device"},     {"Calibr", "Calibr"},     {"Thermostat", "Thermostat"}};
    TStringList list;
    for (const auto &[from, to] : renames)
      list.Add(Full("Settings", from) + QLatin1Char('=') + (*to ? Full("Edit", to) : QString()));
    RenameEditorLayers(list);
  }
  // 13-14.
  AddCalibrationBoard(RelPath, AddrMap, false);
  if (FileVersion <= kLastUnmarkedVersion)
    MarkTableLayersNoGeom();
  AddSelectionColumns();
  // 15-18. Temperature patterns of sources.
  AddColumns(Full("Model", "Reservoir"),
             {choice("TempPatt", "Неравномерность Т", Full("Table", "TPattern"), name)});
  AddSelectionList(RelPath, AddrMap);
  CompleteDeviceLayer();
  EnsureHintedRows(GetLayer(Full("Edit", "Reservoir")), {{"TempPatt", "Кривая температуры воды на выходе"}});
  // 19. The demand of a consumer is not asked for: its heat load is. The
  // editor may have come under its current name only now.
  editJunction = GetLayer(Full("Edit", "Junction"));
  SetEditorCell(editJunction, QStringLiteral("Demand"), QStringLiteral("Required"), QStringLiteral("0"));
  EnsureHintedRows(editJunction, {{"AutoDemand", "Автокалибровка потребления по разнице потоков"},
                                  {"AutoFlow", "Автокалибровка потока"},
                                  {"ResFlow", "Поток перемычки"},
                                  {"DemFact", "Коэффициент адаптации потребления по датчику"},
                                  {"FlowFact", "Коэффициент адаптации перемычки по датчику"}});
  // 20.
  AddColumns(Full("Model", "Pipe"), {ColumnDef(S("Material"), S("Материал"), QStringLiteral("C"))});
  EnsureHintedRows(GetLayer(Full("Edit", "Pipe")), {{"Material", "Материал труб (примечание №2)"}});
  AddHeatResultColumns();
  AddRunStartOption(RelPath, AddrMap);
  // 21. Long captions of the head-loss formulas; missing formulas are not added.
  if (TMemTable *sem = LayerSem(Full("Settings", "Headloss"))) {
    const int nameCol = ColOf(sem, "Name"), captCol = ColOf(sem, "Capt");
    const std::tuple<const char *, const char *, const char *> rows[] = {
        {"H-W", "Х-В", "Хазен-Вильямса"}, {"D-W", "Д-В", "Дарси-Вайсбаха"}, {"C-M", "Ц-М", "Шези-Манинга"}};
    qint64 id = 0;
    for (const auto &[code, shortCapt, longCapt] : rows)
      if (nameCol > 0 && captCol > 0 && sem->Find(nameCol, S(code), id) && sem->Get(captCol, id, -1) == S(shortCapt))
        sem->Put(captCol, id, S(longCapt), 0);
  }
}

void TAlphaRender::AddHeatResultColumns() {
  const QString f = QStringLiteral("F");
  const QString juncGet = QStringLiteral("GetHJuncCalcData"), pipeGet = QStringLiteral("GetHPipeCalcData");
  // Heat of consumers and sources is given in the model's power unit (the
  // option EnergyUnit, the unit their loads are typed in).
  QString power = S("кВт");
  if (TMemTable *opt = LayerSem(Full("Model", "Option")); opt && opt->Count() > 0)
    if (TMemTable *units = LayerSem(Full("Settings", "EnergyUnit")))
      if (const int u = ColOf(opt, "EnergyUnit"), capt = ColOf(units, "Capt"); u > 0 && capt > 0) {
        const QString code = opt->Get(u, opt->GetKey(0), -1).trimmed();
        bool ok = false;
        const qint64 id = code.toLongLong(&ok);
        if (ok && units->IndexOf(id) >= 0 && !units->Get(capt, id, -1).isEmpty())
          power = units->Get(capt, id, -1);
      }
  const auto node = [&](const char *Name, const char *Caption) {
    return ColumnDef(S(Name), S(Caption), f, {}, {}, juncGet);
  };
  const auto link = [&](const char *Name, const char *Caption) {
    return ColumnDef(S(Name), S(Caption), f, {}, {}, pipeGet);
  };
  AddColumns(Full("Model", "Junction"),
             {node("ResTemp", "Температура подачи, °C"), node("RResTemp", "Температура обратки, °C"),
              node("ResPress", "Давление подачи, м"), node("RResPress", "Давление обратки, м"),
              node("ResHead", "Напор подачи, м"), node("RResHead", "Напор обратки, м"),
              node("ResInflow", "Расход потребителя, м3/ч"),
              ColumnDef(S("ResPower"), S("Тепло потребителя, ") + power, f, {}, {}, juncGet),
              node("ResIndoor", "Расчетная температура в помещении, °C")});
  AddColumns(Full("Model", "Reservoir"),
             {node("ResTemp", "Температура подачи, °C"), node("RResTemp", "Температура обратки, °C"),
              node("ResHead", "Напор подачи, м"), node("RResHead", "Напор обратки, м"),
              ColumnDef(S("ResPower"), S("Мощность источника, ") + power, f, {}, {}, juncGet)});
  AddColumns(Full("Model", "Pipe"),
             {link("ResFlow", "Расход подачи, м3/ч"), link("RResFlow", "Расход обратки, м3/ч"),
              link("ResSpeed", "Скорость подачи, м/с"), link("RResSpeed", "Скорость обратки, м/с"),
              link("ResTemp", "Температура подачи, °C"), link("RResTemp", "Температура обратки, °C"),
              link("ResHLoss", "Потеря напора подачи, м/км"), link("RResHLoss", "Потеря напора обратки, м/км"),
              link("ResHeatLoss", "Теплопотери подачи, Вт/м"), link("RResHeatLoss", "Теплопотери обратки, Вт/м")});
  // A caption written by an older load keeps up with the power unit chosen
  // since. The unit's own caption may hold ", " too: the text before the
  // unit is the known one where the caption begins with it, and a caption
  // that ends with the unit already is left, so that no load adds to it.
  const std::pair<const char *, const char *> powerCaptions[] = {{"Junction", "Тепло потребителя, "},
                                                                 {"Reservoir", "Мощность источника, "}};
  for (const auto &[layer, head] : powerCaptions)
    if (TMemTable *sem = LayerSem(Full("Model", layer)))
      if (const int c = ColOf(sem, "ResPower"); c > 0) {
        const QString capt = sem->ColCapt(c);
        const QString known = S(head);
        if (capt.startsWith(known)) {
          sem->SetColCapt(c, known + power);
          continue;
        }
        if (capt.endsWith(QStringLiteral(", ") + power))
          continue;
        const int comma = int(capt.lastIndexOf(QStringLiteral(", ")));
        if (comma > 0)
          sem->SetColCapt(c, capt.left(comma + 2) + power);
      }
  const QString field2 = QStringLiteral("Field2"), hint = QStringLiteral("Hint");
  // The return twin shows beside its supply value, in the editor's second value column.
  const auto twin = [&](VGLayer *Editor, const char *Field, const char *Return, const char *Hint) {
    if (!Editor)
      return;
    Editor->Sem()->AddCol(ColumnDef(field2, S("Поле 2"), QStringLiteral("C")));
    EnsureEditorRow(Editor, S(Field), {{hint, S(Hint)}, {field2, S(Return)}});
  };
  VGLayer *editJunction = GetLayer(Full("Edit", "Junction"));
  twin(editJunction, "ResTemp", "RResTemp", "Температура подачи и обратки, °C");
  twin(editJunction, "ResPress", "RResPress", "Давление подачи и обратки, м");
  twin(editJunction, "ResHead", "RResHead", "Напор подачи и обратки, м");
  EnsureHintedRows(editJunction, {{"ResInflow", "Расход воды через потребителя, м3/ч"},
                                  {"ResPower", "Тепло, взятое потребителем (в единицах мощности модели)"},
                                  {"ResIndoor", "Температура в помещении, которую держит отопление, °C"}});
  VGLayer *editSource = GetLayer(Full("Edit", "Reservoir"));
  twin(editSource, "ResTemp", "RResTemp", "Температура подачи и обратки, °C");
  twin(editSource, "ResHead", "RResHead", "Напор подачи и обратки, м");
  EnsureHintedRows(editSource, {{"ResPower", "Тепло, отданное источником (в единицах мощности модели)"}});
  VGLayer *editPipe = GetLayer(Full("Edit", "Pipe"));
  twin(editPipe, "ResFlow", "RResFlow", "Расход подачи и обратки, м3/ч");
  twin(editPipe, "ResSpeed", "RResSpeed", "Скорость подачи и обратки, м/с");
  twin(editPipe, "ResTemp", "RResTemp", "Температура подачи и обратки, °C");
  twin(editPipe, "ResHLoss", "RResHLoss", "Потеря напора подачи и обратки, м/км");
  twin(editPipe, "ResHeatLoss", "RResHeatLoss", "Теплопотери подачи и обратки, Вт/м");
}
