// Water import: the calculation options of the file fill the model's option
// row. A section the file leaves out gives its keys the engine's defaults,
// so that the model computes as the file does; only a value that cannot be
// read fails, naming its section, line and word.

#include "inp/EngineTimes.h"
#include "inp/LayerName.h"
#include "inp/WaterImportState.h"

#include "core/Errors.h"
#include "core/MessageText.h"
#include "core/Numbers.h"
#include "core/DateTimeFormat.h"
#include "core/AttributeTable.h"
#include "geo/VectorLayer.h"
#include "map/LoadWarnings.h"

#include <algorithm>
#include <cmath>

namespace WaterImport {

namespace {

using Inp::Full;

enum class TKind { Text, Named, Seconds, Clock };

struct TKey {
  const char *Word1;
  const char *Word2; // null for a one-word key
  const char *Section;
  const char *Column;
  TKind Kind;
  const char *Lookup;  // layer name part for named values
  const char *Default; // the engine's default, as the file would write it
};

const TKey kKeys[] = {
    {"AllowPumpRev", nullptr, "Options", "PumpRev", TKind::Named, "Settings\bBool", "No"},
    {"SmoothPattern", nullptr, "Options", "SmoothPattern", TKind::Named, "Settings\bBool", "No"},
    {"Headloss", nullptr, "Options", "Headloss", TKind::Named, "Settings\bHeadloss", "H-W"},
    {"Units", nullptr, "Options", "VolUnit", TKind::Named, "Settings\bVolUnit", "GPM"},
    {"Pattern", nullptr, "Options", "Pattern", TKind::Named, "Table\bDPattern", "1"},
    {"Global", "Efficiency", "Energy", "Global Efficiency", TKind::Text, nullptr, "75"},
    // The form EPANET writes when it saves a network; the engines read both.
    {"Global", "Effic", "Energy", "Global Efficiency", TKind::Text, nullptr, nullptr},
    {"Global", "Price", "Energy", "Global Price", TKind::Text, nullptr, "0"},
    {"Global", "Bulk", "Reactions", "Global Bulk", TKind::Text, nullptr, "0"},
    {"Global", "Wall", "Reactions", "Global Wall", TKind::Text, nullptr, "0"},
    {"Demand", "Charge", "Energy", "Demand Charge", TKind::Text, nullptr, "0"},
    {"Order", "Bulk", "Reactions", "Order Bulk", TKind::Text, nullptr, "1"},
    {"Order", "Tank", "Reactions", "Order Tank", TKind::Text, nullptr, "1"},
    {"Order", "Wall", "Reactions", "Order Wall", TKind::Text, nullptr, "1"},
    {"Limiting", "Potential", "Reactions", "Limiting Potential", TKind::Text, nullptr, "0"},
    {"Roughness", "Correlation", "Reactions", "Roughness Correlation", TKind::Text, nullptr, "0"},
    {"Hydraulic", "Timestep", "Times", "Hydraulic Timestep", TKind::Seconds, nullptr, "1"},
    {"Quality", "Timestep", "Times", "Quality Timestep", TKind::Seconds, nullptr, "0:05"},
    {"Pattern", "Timestep", "Times", "Pattern Timestep", TKind::Seconds, nullptr, "1"},
    {"Pattern", "Start", "Times", "Pattern Start", TKind::Seconds, nullptr, "0"},
    {"Report", "Timestep", "Times", "Report Timestep", TKind::Seconds, nullptr, "1"},
    {"Report", "Start", "Times", "Report Start", TKind::Seconds, nullptr, "0"},
    {"Start", "ClockTime", "Times", "Start ClockTime", TKind::Clock, nullptr, "0"},
    {"Demand", "Multiplier", "Options", "Demand Multiplier", TKind::Text, nullptr, "1"},
    {"Emitter", "Exponent", "Options", "Emitter Exponent", TKind::Text, nullptr, "0.5"},
    {"Specific", "Gravity", "Options", "Specific Gravity", TKind::Text, nullptr, "1"},
    {"Duration", nullptr, "Times", "Duration", TKind::Seconds, nullptr, "0"},
    {"Viscosity", nullptr, "Options", "Viscosity", TKind::Text, nullptr, "1"},
    {"Trials", nullptr, "Options", "Trials", TKind::Text, nullptr, "200"},
    {"Accuracy", nullptr, "Options", "Accuracy", TKind::Text, nullptr, "0.001"},
    {"CheckFreq", nullptr, "Options", "CheckFreq", TKind::Text, nullptr, "2"},
    {"MaxCheck", nullptr, "Options", "MaxCheck", TKind::Text, nullptr, "10"},
    {"DampLimit", nullptr, "Options", "DampLimit", TKind::Text, nullptr, "0"},
    {"ExtraIter", nullptr, "Options", "ExtraIter", TKind::Text, nullptr, ""},
    {"Tolerance", nullptr, "Options", "Tolerance", TKind::Text, nullptr, "0.01"},
    {"Diffusivity", nullptr, "Options", "Diffusivity", TKind::Text, nullptr, "1"},
    {"Demand", "Model", "Options", "Demand Model", TKind::Text, nullptr, "DDA"},
    {"Minimum", "Pressure", "Options", "Minimum Pressure", TKind::Text, nullptr, "0"},
    {"Required", "Pressure", "Options", "Required Pressure", TKind::Text, nullptr, "0.1"},
    {"Pressure", "Exponent", "Options", "Pressure Exponent", TKind::Text, nullptr, "0.5"},
    // The rows this program's own text adds: read back when present, never
    // given a default.
    {"Overdemand", nullptr, "Options", "Overdemand", TKind::Text, nullptr, nullptr},
    {"MinStepFreq", nullptr, "Options", "MinStepFreq", TKind::Text, nullptr, nullptr},
    {"PrecPress", nullptr, "Options", "PrecPress", TKind::Text, nullptr, nullptr},
    {"PumpMinInp", nullptr, "Options", "PumpMinInp", TKind::Text, nullptr, nullptr},
    // Whether demands follow the pressure by the junctions' required
    // pressures, which the [Emitters] rows of such a text hold.
    {"HDSM=", nullptr, "End", "HDSM", TKind::Text, nullptr, nullptr},
    {"Status", nullptr, "Report", "ReportType", TKind::Named, "Settings\bReportType", nullptr},
};

QString Seconds(const QString &Value, const QString &Unit) {
  return QString::number(Inp::SpanSeconds(Value, Unit));
}

QString ClockSeconds(const QString &Value, const QString &Suffix) {
  const qint64 s = Inp::ClockSeconds(Value, Suffix);
  if (s < 0)
    throw ERvError(QStringLiteral("Неверный формат времени"));
  return QString::number(s);
}

} // namespace

void TState::ReadPressureUnit(bool WithOptions) {
  FPressure = 1.0;
  TSection s(Set, "Options");
  if (!WithOptions || !s.Present())
    return;
  QString unit, flow;
  qint64 unitRow = -1;
  for (int i = 0; i < s.Count(); ++i) {
    const qint64 r = s.Row(i);
    const QString key = s.Word(r, 0).toUpper();
    // "Pressure Exponent" is pressure-driven demand's, not a unit.
    if (key == QLatin1String("PRESSURE") && unitRow < 0 &&
        !s.Word(r, 1).toUpper().startsWith(QLatin1String("EXPO"))) {
      unit = s.Word(r, 1).toUpper();
      unitRow = r;
    }
    else if (key == QLatin1String("UNITS") && flow.isEmpty())
      flow = s.Word(r, 1).toUpper();
  }
  if (unitRow < 0)
    return;
  // Where the text names no flow unit the model keeps its own.
  const TTarget option = Need(Full("Model", "Option"), {});
  if (option.Sem->Count() > 0) {
    const qint64 row = option.Sem->GetKey(0);
    const auto cell = [&](const char *Col) {
      const int c = option.Sem->ColID(QString::fromLatin1(Col));
      option.Sem->LastErr.clear();
      return c > 0 ? option.Sem->Get(c, row, -1) : QString();
    };
    if (flow.isEmpty())
      if (VGLayer *units = R.GetLayer(Full("Settings", "VolUnit")))
        if (qint64 id = 0; TryStrToInt64(cell("VolUnit"), id) && units->Sem()->IndexOf(id) >= 0)
          if (const int name = units->Sem()->ColID(QStringLiteral("Name")); name > 0)
            flow = units->Sem()->Get(name, id, -1).toUpper();
  }
  // Units per foot of head, as the engine reads them (by their first
  // letters). The engine scales every pressure unit by the liquid's relative
  // density, the model's own metres or psi as well, so the density cancels out.
  constexpr double psiPerFoot = 0.4333, metresPerFoot = 0.3048, kPaPerPsi = 6.895, barPerPsi = 0.068948;
  double file = 0.0;
  if (unit.startsWith(QLatin1String("PSI")))
    file = psiPerFoot;
  else if (unit.startsWith(QLatin1String("KPA")))
    file = kPaPerPsi * psiPerFoot;
  else if (unit.startsWith(QLatin1String("METERS")))
    file = metresPerFoot;
  else if (unit.startsWith(QLatin1String("BAR")))
    file = barPerPsi * psiPerFoot;
  else if (unit.startsWith(QLatin1String("FEET")))
    file = 1.0;
  else {
    // EPANET refuses such a text; the pressures stay as they stand.
    Skip(QStringLiteral("Не перенесено: [OPTIONS] PRESSURE"),
         s.Where(unitRow) + QStringLiteral(": ") + s.Word(unitRow, 1));
    return;
  }
  const bool us = flow == QLatin1String("CFS") || flow == QLatin1String("GPM") || flow == QLatin1String("MGD") ||
                  flow == QLatin1String("IMGD") || flow == QLatin1String("AFD");
  FPressure = (us ? psiPerFoot : metresPerFoot) / file;
}

QString TState::InModelPressure(const QString &Value) const {
  double v = 0;
  if (FPressure == 1.0 || !TryStrToFloat(Value, v) || !std::isfinite(v * FPressure))
    return Value; // a conversion that overflows leaves the number as it stands
  return FloatToStr(v * FPressure);
}

void TState::ReadWaterOptions() {
  const TTarget option = Need(Full("Model", "Option"), {});
  if (option.Sem->Count() == 0)
    throw ERvError(QStringLiteral("Ошибка импорта настроек: нет строки параметров"));
  const qint64 row = option.Sem->GetKey(0);
  for (const TKey &k : kKeys) {
    const int col = option.Sem->ColID(QString::fromLatin1(k.Column));
    if (col <= 0) {
      option.Sem->LastErr.clear();
      // The rows of this program's own are kept where the model has a place.
      if (!k.Default)
        continue;
      throw ERvError(QStringLiteral("Ошибка поиска столбца: ") + QString::fromLatin1(k.Column));
    }
    TSection s(Set, k.Section);
    if (!s.Present() && !k.Default)
      continue;
    const int valueAt = k.Word2 ? 2 : 1;
    QString value, unit;
    TWhere where{&s, -1};
    bool found = false, goesOn = false; // goesOn: the text goes on past an unbalanced step
    if (!s.Present()) {
      value = QString::fromLatin1(k.Default);
      found = k.Kind != TKind::Named || k.Lookup != QLatin1String("Table\bDPattern");
    } else {
      int matches = 0;
      for (int i = 0; i < s.Count(); ++i) {
        const qint64 r = s.Row(i);
        if (s.Word(r, 0).compare(QLatin1String(k.Word1), Qt::CaseInsensitive) != 0 ||
            (k.Word2 && s.Word(r, 1).compare(QLatin1String(k.Word2), Qt::CaseInsensitive) != 0))
          continue;
        if (++matches > 1 && k.Word2)
          break;
        if (matches == 1) {
          value = s.Word(r, valueAt);
          unit = s.Word(r, valueAt + 1);
          where = TWhere{&s, r};
        }
      }
      found = matches == 1 || (matches > 1 && !k.Word2);
      // The engine reads "Unbalanced Continue n" for the extra trials.
      if (!found && QLatin1String(k.Column) == QLatin1String("ExtraIter"))
        for (int i = 0; i < s.Count(); ++i) {
          const qint64 r = s.Row(i);
          if (s.Word(r, 0).compare(QLatin1String("Unbalanced"), Qt::CaseInsensitive) != 0)
            continue;
          found = true;
          where = TWhere{&s, r};
          goesOn = s.Word(r, 1).compare(QLatin1String("Continue"), Qt::CaseInsensitive) == 0;
          value = goesOn ? (s.Word(r, 2).isEmpty() ? QStringLiteral("0") : s.Word(r, 2)) : QString();
          break;
        }
    }
    // A file without a default pattern runs its pattern "1" where one is not named.
    if (!found && k.Kind == TKind::Named && QLatin1String(k.Column) == QLatin1String("Pattern")) {
      value = QStringLiteral("1");
      found = DPat.contains(value);
    }
    if (!found)
      continue;
    try {
      switch (k.Kind) {
      case TKind::Named: {
        if (!R.GetLayer(QString::fromLatin1(k.Lookup)) && !k.Default)
          break;
        const TTarget lookup = Need(QString::fromLatin1(k.Lookup), {"Name"});
        const QString id = IdByName(lookup, value);
        // EPANET's own default pattern "1" named by a file that has no such
        // pattern leaves demands without one, as in EPANET: nothing is lost.
        if (id.isEmpty() && QLatin1String(k.Column) == QLatin1String("Pattern") && value == QLatin1String("1"))
          break;
        if (id.isEmpty())
          Skip(QStringLiteral("Значение параметра не найдено в списке"), where.Text() + QStringLiteral(": ") + value);
        else
          option.Sem->Put(col, row, id, 0);
        break;
      }
      case TKind::Text:
        if (QLatin1String(k.Column) == QLatin1String("Minimum Pressure") ||
            QLatin1String(k.Column) == QLatin1String("Required Pressure"))
          value = InModelPressure(value);
        if (value.isEmpty())
          option.Sem->Put(col, row, value, 0);
        else
          Put(option, col, row, value, where);
        break;
      case TKind::Seconds:
        option.Sem->Put(col, row, Seconds(value, unit), 0);
        break;
      case TKind::Clock:
        option.Sem->Put(col, row, ClockSeconds(value, unit), 0);
        break;
      }
      // The model goes on past an unbalanced step only after extra trials:
      // without a whole number of them it stops there, where the text goes on.
      qint64 extra = 0;
      if (goesOn && (!TryStrToInt64(option.Sem->Get(col, row, -1), extra) || extra == 0))
        Skip(QStringLiteral("Не перенесено: [OPTIONS] UNBALANCED CONTINUE без дополнительных итераций "
                            "(модель остановит расчет)"),
             where.Text() + QStringLiteral(": ") + s.Word(where.Row, 1) + QLatin1Char(' ') + s.Word(where.Row, 2));
    } catch (const std::exception &e) {
      throw ERvError(QStringLiteral("Ошибка импорта настроек: ") + FailureText(e) + QStringLiteral(" (") +
                     (where.Row < 0 ? s.Name() : where.Text()) + QStringLiteral(", ") + MessageText::Shown(value) +
                     QLatin1Char(')'));
    }
  }
  ReadQualityOption(option, row);
  ZeroReportStep(option, row);
}

void TState::ZeroReportStep(const TTarget &Option, qint64 Row) {
  // EPANET reads a report step of 0 as the pattern step (an hour when that
  // is not set either); a model with none would not run at all.
  const int report = Option.Sem->ColID(QStringLiteral("Report Timestep")),
            pattern = Option.Sem->ColID(QStringLiteral("Pattern Timestep"));
  Option.Sem->LastErr.clear();
  if (report <= 0 || Option.Sem->Get(report, Row, -1).trimmed() != QLatin1String("0"))
    return;
  qint64 step = 0;
  if (pattern <= 0 || !TryStrToInt64(Option.Sem->Get(pattern, Row, -1).trimmed(), step) || step <= 0)
    step = 3600;
  Option.Sem->Put(report, Row, QString::number(step), 0);
  Skip(QStringLiteral("Нулевой шаг отчета принят равным шагу графиков, как его читает EPANET"),
       QStringLiteral("[TIMES] REPORT TIMESTEP: ") + SecondsToTimeTextHMS(qint32(step)));
}

QByteArray TState::DefaultRuleStep() {
  // The engine's own rule step, a tenth of the hydraulic step once that is
  // held within the pattern and report steps.
  const TTarget option = Need(Full("Model", "Option"), {});
  if (option.Sem->Count() == 0)
    return QByteArrayLiteral("*");
  const qint64 row = option.Sem->GetKey(0);
  const auto step = [&](const char *Col) {
    const int c = option.Sem->ColID(QString::fromLatin1(Col));
    option.Sem->LastErr.clear();
    qint64 v = 0;
    return c > 0 && TryStrToInt64(option.Sem->Get(c, row, -1).trimmed(), v) ? v : qint64(0);
  };
  qint64 pattern = step("Pattern Timestep"), report = step("Report Timestep"), hydraulic = step("Hydraulic Timestep");
  if (pattern <= 0)
    pattern = 3600;
  if (report == 0)
    report = pattern;
  if (hydraulic <= 0)
    hydraulic = 3600;
  hydraulic = std::min({hydraulic, pattern, report});
  if (hydraulic <= 0 || hydraulic >= qint64(1) << 31)
    return QByteArrayLiteral("*");
  return SecondsToTimeTextHMS(qint32(hydraulic / 10)).toLatin1();
}

void TState::ReadQualityOption(const TTarget &Option, qint64 Row) {
  // "Quality" and its type: None, Age, Trace with its node, or any other
  // name, a chemical (named for the report only, which the model does not keep).
  TSection s(Set, "Options");
  const Inp::TRows rows = s.RowsBy(0, QStringLiteral("QUALITY"));
  const int qtype = Option.Sem->ColID(QStringLiteral("QType")), trace = Option.Sem->ColID(QStringLiteral("Junction"));
  Option.Sem->LastErr.clear();
  if (rows.isEmpty() || qtype <= 0 || trace <= 0 || !R.GetLayer(Full("Settings", "QType")))
    return;
  const TTarget types = Need(Full("Settings", "QType"), {"Name"});
  const qint64 r = rows.first();
  const QString word = s.Word(r, 1).toUpper();
  QString type, node;
  if (word == QLatin1String("NONE") || word.isEmpty()) {
    type.clear();
  } else if (word == QLatin1String("AGE")) {
    type = IdByName(types, QStringLiteral("Age"));
  } else if (word == QLatin1String("TRACE")) {
    const auto it = Nodes.constFind(Key(s.Word(r, 2)));
    if (it == Nodes.constEnd()) {
      Skip(QStringLiteral("Не перенесено: [OPTIONS] QUALITY"), s.Where(r) + QStringLiteral(": ") + s.Word(r, 2));
      return;
    }
    type = IdByName(types, QStringLiteral("Trace"));
    node = QString::number(it->ID);
  } else {
    type = IdByName(types, QStringLiteral("Chemical"));
    if (const QString unit = s.Word(r, 2); !unit.isEmpty() && unit.compare(QLatin1String("mg/L"), Qt::CaseInsensitive) != 0)
      Skip(QStringLiteral("Не перенесено: [OPTIONS] QUALITY (единицы)"), s.Where(r) + QStringLiteral(": ") + unit);
  }
  if (!word.isEmpty() && word != QLatin1String("NONE") && type.isEmpty()) {
    Skip(QStringLiteral("Не перенесено: [OPTIONS] QUALITY"), s.Where(r) + QStringLiteral(": ") + s.Word(r, 1));
    return;
  }
  Option.Sem->Put(qtype, Row, type, 0);
  Option.Sem->Put(trace, Row, node, 0);
}

} // namespace WaterImport
