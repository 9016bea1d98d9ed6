// THeatCalc::HeatCheckPrereq: what a heat model lacks for a meaningful run.

#include "calc/HeatCalc.h"

#include "calc/HeatCalcPrivate.h"
#include "core/Numbers.h"
#include "core/StringList.h"

using namespace HeatPrivate;

namespace {

// Collects the gaps in a heat model as text lines, without changing the model or stopping at the
// first gap. Model-wide settings come first, driven by a table, then the layers are walked one
// after another: stations, shunts, heat exchangers, junctions, pumps and pipes. Lines about an
// object end in "=" and its ID and carry the object's layer, while lines about settings carry
// neither. The caller receives ownership of the list.
struct TOptionCheck {
  const char *Option;
  const char *Line;
};

// Only emptiness is tested for these, so a setting filled with 0 passes. Table order is the order
// of the lines in the result.
const TOptionCheck OptionChecks[] = {
    {"EnergyUnit", "В настройках модели не заполнены используемые тепловые единицы"},
    {"NominalTemp", "В настройках модели не заполнена номинальная температура нагрузок"},
    {"StartTemp", "В настройках модели не заполнена температура подпитки"},
    {"TempPatt", "В настройках модели не указан график температуры наружнего воздуха"},
    {"IndoorTemp", "В настройках модели не указана температура в помещении по умолчанию"},
    {"NomAVG", "В настройках модели не указана центральная температура для отопления по умолчанию"},
    {"HalfHeat", "В настройках модели не указан полупериод остывания зданий по умолчанию"},
    {"Roughness", "В настройках модели не указана шероховатость объектов сети по умолчанию"},
    {"DefOrificeWidth", "В настройках модели не указана толщина шайбы по умолчанию"},
};

struct TPipeCheck {
  const char *Column;
  // Value used when the cell gives no number; it decides whether an empty cell is reported, since
  // only a result of 0 is.
  double Default;
  // Must end in "=", because the pipe loop appends the ID directly.
  const char *Line;
};

// Supply columns fall back to 0, so both an empty cell and a 0 are reported. Return columns fall
// back to 1, so an empty RLength passes and only an explicit 0 is an error.
const TPipeCheck PipeChecks[] = {
    {"Length", 0, "Отсутствует длина трубы="},
    {"Diameter", 0, "Отсутствует диаметр трубы="},
    {"Roughness", 0, "Отсутствует шероховатость трубы="},
    {"RLength", 1, "Ошибка длины обратной трубы="},
    {"RDiameter", 1, "Ошибка диаметра обратной трубы="},
    {"RRoughness", 1, "Ошибка шероховатости обратной трубы="},
};

} // namespace

std::unique_ptr<TStringList> THeatCalc::HeatCheckPrereq() {
  auto list = std::make_unique<TStringList>();
  // Hands the key of each table row to Check; the layer pointer must not be null, as it is
  // dereferenced at once.
  auto each = [](VGLayer *L, auto &&Check) {
    TMemTable &sem = *L->Sem();
    for (int r = 0; r < sem.Count(); ++r)
      Check(sem.GetKey(r));
  };
  // Adds the "=" itself, so Text must come without one: "Не указана высота узла" for ID 17 becomes
  // "Не указана высота узла=17".
  auto add = [&](VGLayer *L, const QString &Text, qint64 ID) {
    list->AddObject(Text + QLatin1Char('=') + QString::number(ID), L);
  };
  // A column the table lacks also reads as empty, so such a table gets a line for every row
  // tested.
  auto empty = [](VGLayer *L, const char *Col, qint64 ID) { return Cell(L, Col, ID).isEmpty(); };

  auto setting = [this](const char *Name) { return Setting(Name); };
  for (const TOptionCheck &c : OptionChecks)
    if (setting(c.Option).isEmpty())
      list->Add(QString::fromUtf8(c.Line));

  each(ResrLayer, [&](qint64 ID) {
    const QString name = Cell(ResrLayer, "Name", ID);
    // The station's own temperature pattern or its curve by the outdoor
    // temperature stands in for a fixed output temperature; the outdoor
    // pattern of the options does not.
    if (empty(ResrLayer, "OutputTemp", ID) && empty(ResrLayer, "TempPatt", ID) && empty(ResrLayer, "TempCurv", ID))
      add(ResrLayer, QStringLiteral("Не заполнена выходная температура станции ") + name, ID);
    if (empty(ResrLayer, "MaxPower", ID))
      add(ResrLayer, QStringLiteral("Не заполнена максимальная мощность станции ") + name, ID);
  });
  each(ShntLayer, [&](qint64 ID) {
    const QString name = Cell(ShntLayer, "Name", ID);
    if (empty(ShntLayer, "OutputTemp", ID))
      add(ShntLayer, QStringLiteral("Не заполнена выходная температура шунта ") + name, ID);
    if (empty(ShntLayer, "Elevation", ID))
      add(ShntLayer, QStringLiteral("Не заполнена высота шунта ") + name, ID);
  });
  each(HChgLayer, [&](qint64 ID) {
    const QString name = Cell(HChgLayer, "Name", ID);
    if (empty(HChgLayer, "OutputTemp", ID))
      add(HChgLayer, QStringLiteral("Не указана температура, поддерживаемая теплообменником ") + name, ID);
    if (HChgLayer->MasterFLayer(ID) != JuncLayer)
      add(HChgLayer, QStringLiteral("Первичный контур теплообменника должен быть расположен на узле ") + name, ID);
    if (HChgLayer->MasterLLayer(ID) != JuncLayer)
      add(HChgLayer, QStringLiteral("Вторичный контур теплообменника должен быть расположен на узле ") + name, ID);
    // The fallback of 0 makes an empty diameter and an explicit 0 the same error.
    if (StrToFloatDefault(Cell(HChgLayer, "RDiameter", ID), 0) == 0)
      add(HChgLayer, QStringLiteral("Ошибка диаметра вторичного контура теплообменника ") + name, ID);
  });
  const TNodeDefaults def = NodeDefaults();
  each(JuncLayer, [&](qint64 ID) {
    if (empty(JuncLayer, "Elevation", ID))
      add(JuncLayer, QStringLiteral("Не указана высота узла"), ID);
    // An empty inner diameter is accepted here; only a filled cell that reads as 0 is reported.
    // The emptiness test comes first so that StrToFloat never sees an empty text.
    const QString intDiam = Cell(JuncLayer, "IntDiam", ID);
    if (!intDiam.isEmpty() && StrToFloat(intDiam) == 0)
      add(JuncLayer, QStringLiteral("Внутренний диаметр равен нулю"), ID);
    // The consumer model divides by both differences.
    if (StrToFloatDefault(Cell(JuncLayer, "HeatReq", ID), 0) != 0) {
      // The junction's own values win over the model defaults. With an empty IndoorTemp, a default
      // of 20 and a NomAVG of 20, the junction is reported; the comparison is exact, so 20 against
      // 20.1 passes.
      const double indoor = StrToFloatDefault(Cell(JuncLayer, "IndoorTemp", ID), def.Indoor);
      const double nomAvg = StrToFloatDefault(Cell(JuncLayer, "NomAVG", ID), def.NomAVG);
      const double nominal = StrToFloatDefault(setting("NominalTemp"), 0);
      if (indoor == nominal || nomAvg == indoor)
        add(JuncLayer, QStringLiteral("Температура в помещении совпадает с номинальной или центральной температурой"),
            ID);
    }
  });
  each(PumpLayer, [&](qint64 ID) {
    // The pressure held is StabPress or the pressure pattern; "Pattern" is
    // the pump's speed pattern, which holds no pressure at the junction.
    if (!empty(PumpLayer, "Junction", ID) && empty(PumpLayer, "StabPress", ID) && empty(PumpLayer, "PressPattern", ID))
      add(PumpLayer, QStringLiteral("Насос имеет точку стабилизации без значения или графика"), ID);
  });
  // Each column is tested on its own, so one pipe can add up to six lines.
  each(PipeLayer, [&](qint64 ID) {
    for (const TPipeCheck &c : PipeChecks)
      if (StrToFloatDefault(Cell(PipeLayer, c.Column, ID), c.Default) == 0)
        list->AddObject(QString::fromUtf8(c.Line) + QString::number(ID), PipeLayer);
  });
  // An empty list means that none of the checks found a gap; it is never a null pointer.
  return list;
}
