// Map model: the sewage kind's schema completion. Unlike the water and heat
// kinds it moves no editor layers and leaves the undo history as it is.

#include "map/MapModel.h"
#include "map/MapModelPrivate.h"

#include "core/AttributeTable.h"
#include "geo/VectorLayer.h"

#include <tuple>

using namespace MapModelPrivate;

namespace {

QString S(const char *Text) { return QString::fromUtf8(Text); }

} // namespace

void TAlphaRender::CompleteSewageModel(const QString &RelPath, TIntList &AddrMap, qint64) {
  const QString t = QStringLiteral("\t"), i = QString(ItemSep), nl = QStringLiteral("\r\n");
  // A link to a layer the file does not hold would fail the load at binding
  // time; such a column is added without it.
  auto linked = [this](const QString &Layer) { return GetLayer(Layer) ? Layer : QString(); };
  const QString bool_ = linked(Full("Settings", "Bool"));
  const QString f = QStringLiteral("F"), n = QStringLiteral("N"), capt = QStringLiteral("Capt"),
                name = QStringLiteral("Name"), hint = QStringLiteral("Hint");
  const QString capt_ = bool_.isEmpty() ? QString() : capt;
  auto fieldsOnly = [this](VGLayer *Editor, std::initializer_list<const char *> Fields) {
    for (const char *field : Fields)
      EnsureEditorRow(Editor, S(field), {});
  };

  // 1-2. Calibration points and their editor.
  CreateMissingLayer(Full("Model", "Calibr") + S("=Калибровка") + i + QStringLiteral("Edit=") + Full("Edit", "Calibr") +
                         t + S("Name=Название") + t + S("Ref=Ссылка на объект") + i + S("Type=OBJ") + t +
                         S("Field=Поле отображения") + t + S("Time=Время") + i + S("Type=TIME") + t + S("Value=Значение") +
                         i + S("Type=F") + t + S("CalcRes=Расчет") + i + S("Type=F") + i + S("Method=GetCalcValue") + t +
                         S("NearVal=Линия тренда") + i + S("Type=F") + i + S("Method=GetCalibrValue") + t +
                         S("Data=Сообщение") + i + S("Type=C") + i + S("Method=GetCalibrMsg") + t +
                         S("AbsDelta=Абс.ошибка") + i + S("Type=F") + t + S("RelDelta=Отн.ошибка %") + i + S("Type=F") +
                         t + S("ExactVal=Измерения") + i + S("Type=F") + i + S("Method=GetCalibrValue") + t +
                         S("Selected=Выделение"),
                     RelPath, AddrMap);
  CreateMissingLayer(Full("Edit", "Calibr") +
                         S("=Редактор калибровок\tField=Значение\tGroup=Группа\tR/O=R/O\tHint=Подсказка\tEditMethod=Метод"
                           "\r\n10\tName\t0\t0\tТочка калибровки"
                           "\r\n20\tRef\t0\t0\tСсылка на объект сети"
                           "\r\n30\tField\t0\t0\tПоле объекта\tChooseObjField"
                           "\r\n40\tTime\t1\t0\tВремя замера"
                           "\r\n50\tValue\t1\t0\tЗначение"
                           "\r\n60\tCalcRes\t0\t1\tВычисленное значение в модели"
                           "\r\n70\tExactVal\t\t\tТочечный замер для отображения в графиках"
                           "\r\n80\tNearVal\t0\t1\tБлижайшее значение калибровки"
                           "\r\n90\tAbsDelta\t\t\tАбсолютная ошибка в единицах измерения"
                           "\r\n100\tRelDelta\t\t\tОтносительная ошибка в процентах"),
                     RelPath, AddrMap);
  // 3-4. Map labels and their editor.
  CreateMissingLayer(Full("Model", "Label") + S("=Метка") + i + QStringLiteral("Edit=") + Full("Edit", "Label") + t +
                         S("Name=Название") + t + S("Ref=Ссылка на объект") + i + S("Type=OBJ") + t +
                         S("Field=Поле отображения") + t + S("Data=Сообщение") + i + S("Method=GetLabelData") + t +
                         S("Selected=Выделение"),
                     RelPath, AddrMap);
  CreateMissingLayer(Full("Edit", "Label") + S("=Редактор метки\tField=Значение\tEditMethod") + nl + S("1\tName") + nl +
                         S("2\tRef") + nl + S("3\tField\tEditLabelMethod"),
                     RelPath, AddrMap);
  // 5. Outfall gates.
  AddColumns(Full("Model", "Outfall"), {ColumnDef(S("Gate"), S("Створка"), n, bool_, capt_)});
  EnsureEditorRow(GetLayer(Full("Edit", "Outfall")), S("Gate"), {{hint, S("Створка ворот")}});
  // 6-7. Pipe slope, losses and flap gate.
  AddColumns(Full("Model", "Pipe"), {ColumnDef(S("Slope"), S("Уклон"), f, {}, {}, S("GetSPipeCalcData")),
                                     ColumnDef(S("StartLoss"), S("Потери начала"), f),
                                     ColumnDef(S("FinalLoss"), S("Потери конца"), f),
                                     ColumnDef(S("MiddlLoss"), S("Потери середины"), f),
                                     ColumnDef(S("LossSpeed"), S("Скорость просачивания"), f),
                                     ColumnDef(S("FlapGate"), S("Обратный клапан"), n, bool_, capt_)});
  VGLayer *editPipe = GetLayer(Full("Edit", "Pipe"));
  EnsureEditorRow(editPipe, S("Slope"), {{S("R/O"), S("1")}, {hint, S("Уклон трубы на м/км")}});
  fieldsOnly(editPipe, {"StartLoss", "FinalLoss", "MiddlLoss", "LossSpeed", "FlapGate"});
  SetEditorCell(editPipe, name, S("Default"), S("P#"));
  // 8-9. Options.
  AddColumns(Full("Model", "Option"), {ColumnDef(S("ShowPress"), S("Давление на карте"), n, bool_, capt_),
                                       ColumnDef(S("ShowFlow"), S("Поток на карте"), n, bool_, capt_)});
  fieldsOnly(GetLayer(Full("Edit", "Option")),
             {"VarStep", "ReportStep", "WetStep", "DryStep", "RoutStep", "StartDT", "EndDT", "ReportDT", "Accuracy",
              "Trials", "SurfArea", "InertDamp", "AllowPond", "MinSlope", "SkipSteadyState"});
  // 10. Dry-weather inflow of storage nodes.
  const QString tank = Full("Model", "Tank");
  AddColumns(tank, {ColumnDef(S("DWFlow"), S("Сухой сброс"), f),
                    ColumnDef(S("DWPattern"), S("Сухая неравномерность"), n, linked(Full("Table", "DPattern")),
                              GetLayer(Full("Table", "DPattern")) ? name : QString())});
  VGLayer *editTank = GetLayer(Full("Edit", "Tank"));
  fieldsOnly(editTank, {"DWFlow", "DWPattern"});
  // 11. Pump curves get an editor of their own; the general one is made anew.
  const QString qhEditor = Full("Edit", "QHCurve");
  if (!GetLayer(qhEditor)) {
    // Without an old editor to take over, the pump curves get one of their
    // own all the same: else the next load would take the general editor
    // made here for the old one and split it again, at every load.
    if (VGLayer *old = GetLayer(Full("Edit", "Curve")))
      old->Name = qhEditor;
    else
      CreateMissingLayer(qhEditor + S("=Редактор кривых насосов\tField\tGroup=Группа\tHint=Подсказка") + nl +
                             S("10\tName\t0\tПроизвольное название") + nl + S("20\tType\t0\tТип кривой") + nl +
                             S("30\tX\t1\tСписок значений") + nl + S("40\tY\t1\tСписок соответствий"),
                         RelPath, AddrMap);
    CreateMissingLayer(Full("Edit", "Curve") + S("=Редактор кривой\tField\tGroup=Группа\tHint=Подсказка") + nl +
                           S("10\tName\t0\tПроизвольное название") + nl + S("20\tX\t1\tСписок значений") + nl +
                           S("30\tY\t1\tСписок соответствий"),
                       RelPath, AddrMap);
    if (VGLayer *curves = GetLayer(Full("Table", "QHCurve")); curves && GetLayer(qhEditor))
      curves->Editor = qhEditor;
  }
  // 12-13. Patterns.
  const QString patternEditor = Full("Edit", "Pattern");
  if (VGLayer *patterns = GetLayer(Full("Table", "DPattern")))
    patterns->Editor = patternEditor;
  // The type row goes into a new editor too, so that the next load adds nothing.
  CreateMissingLayer(patternEditor + S("=Редактор неравномерности\tField\tR/O=Неизм\tGroup=Группа\tSaved=Сохр\t"
                                       "Hint=Подсказка\r\n10\tName\t0\t0\tP#\tПроизвольное название неравномерности"
                                       "\r\n20\tData\t0\t1\t1\tСписок множителей"),
                     RelPath, AddrMap);
  EnsureEditorRow(GetLayer(patternEditor), S("Type"), {});
  // 14-16. Storage shapes and curves.
  fieldsOnly(editTank, {"Curve", "Size", "Exp", "Const", "Evapor"});
  CreateMissingLayer(Full("Table", "TankCurve") + S("=Кривая накопителя") + i + QStringLiteral("Edit=") +
                         Full("Edit", "Curve") + t + S("Name=Название") + t + S("X=X") + i + S("Type=F") + t + S("Y=Y") +
                         i + S("Type=F"),
                     RelPath, AddrMap);
  if (TMemTable *sem = LayerSem(tank)) {
    // A curve column of another type than N keeps its link; the refusal is no load error.
    if (const int c = sem->ColID(S("Curve")); c > 0)
      sem->SetPK(c, Full("Table", "TankCurve"), name);
    sem->LastErr.clear();
  }
  AddColumns(tank, {ColumnDef(S("Exp"), S("Экспонента высоты"), f), ColumnDef(S("Const"), S("Константа объема"), f),
                    ColumnDef(S("Aponded"), S("Площадь затопления (не используется)"), f),
                    ColumnDef(S("Evapor"), S("Испарение"), f)});
  // 17-18.
  SetEditorCell(GetLayer(Full("Edit", "Junction")), name, S("Default"), S("J#"));
  CompleteDeviceLayer();
  // 19.
  CompleteFixedOutfalls();
  CompleteSewageResults();
}

void TAlphaRender::CompleteSewageResults() {
  // The values a run writes, read back through the getters: without these
  // columns a sewage run showed nothing in the tree, the table or the themes.
  const QString f = QStringLiteral("F"), node = QStringLiteral("GetSJuncCalcData"), link = QStringLiteral("GetSPipeCalcData");
  const QList<std::pair<const char *, const char *>> nodeCols = {
      {"ResDepth", "Расчетная глубина"}, {"ResHead", "Расчетный напор"}, {"ResInflow", "Расчетный приток"},
      {"ResFlood", "Затопление"}};
  const QList<std::pair<const char *, const char *>> pipeCols = {
      {"ResFlow", "Расчетный расход"}, {"ResDepth", "Расчетная глубина"}, {"ResVelocity", "Скорость потока"},
      {"ResCapacity", "Наполнение"}};
  const QList<std::pair<const char *, const char *>> pumpCols = {{"ResFlow", "Расчетный расход"}};
  const std::tuple<const char *, const QList<std::pair<const char *, const char *>> *, const QString *> layers[] = {
      {"Junction", &nodeCols, &node}, {"Tank", &nodeCols, &node}, {"Outfall", &nodeCols, &node},
      {"Pipe", &pipeCols, &link},     {"Pump", &pumpCols, &link}};
  for (const auto &[layer, cols, method] : layers) {
    QStringList defs;
    for (const auto &[name, caption] : *cols)
      defs << ColumnDef(S(name), S(caption), f, {}, {}, *method);
    AddColumns(Full("Model", layer), defs);
    VGLayer *editor = GetLayer(Full("Edit", layer));
    for (const auto &[name, caption] : *cols)
      EnsureEditorRow(editor, S(name), {{QStringLiteral("Hint"), S(caption)}, {QStringLiteral("R/O"), QStringLiteral("1")}});
  }
}

void TAlphaRender::CompleteFixedOutfalls() {
  // An outfall of a fixed stage carries its stage; without it such a model
  // could not run at all.
  if (TMemTable *sem = LayerSem(Full("Settings", "OutfallType"))) {
    const int nameCol = ColOf(sem, "Name"), captCol = ColOf(sem, "Capt");
    qint64 id = 0;
    if (nameCol > 0 && !sem->Find(nameCol, S("FIXED"), id)) {
      id = sem->NextID();
      sem->Add(id);
      sem->Put(nameCol, id, S("FIXED"), 0);
      if (captCol > 0)
        sem->Put(captCol, id, S("Фиксированный уровень"), 0);
    }
  }
  AddColumns(Full("Model", "Outfall"), {ColumnDef(S("Stage"), S("Уровень выпуска"), QStringLiteral("F"))});
  EnsureEditorRow(GetLayer(Full("Edit", "Outfall")), S("Stage"),
                  {{QStringLiteral("Hint"), S("Отметка уровня воды выпуска FIXED, м")}});
}
