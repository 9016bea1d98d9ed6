// Water and heat export: the global rows of [Energy], [Reactions], [Times],
// [Report], [End] and [Options] from the model's option row. The heat text
// writes the same keywords in the same order, less the water's pump and
// demand tuning rows, and is stricter about its values.

#include "inp/WaterExportState.h"

#include "core/Errors.h"
#include "core/Numbers.h"
#include "core/AttributeTable.h"
#include "geo/VectorLayer.h"
#include "inp/LayerName.h"
#include "inp/SectionTables.h"
#include "map/MapModel.h"

namespace WaterExport {

namespace {

using Inp::Full;

// Whole seconds as hours (not wrapped), two-digit minutes and seconds.
QString TimeText(qint64 Secs) {
  const qint64 s = Secs < 0 ? 0 : Secs;
  return QStringLiteral("%1:%2:%3")
      .arg(s / 3600)
      .arg((s / 60) % 60, 2, 10, QLatin1Char('0'))
      .arg(s % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

void TState::WriteWaterOptions() { WriteOptions(false); }

void TState::WriteOptions(bool Heat) {
  TMemTable *opt = Need(Full("Model", "Option"))->Sem();
  if (opt->Count() == 0)
    throw ERvError(QStringLiteral("Выход за границы списка"));
  const qint64 row = opt->GetKey(0);
  auto value = [&](const char *Col) {
    const int c = opt->ColID(QString::fromLatin1(Col));
    if (c <= 0) {
      opt->LastErr.clear();
      return QString();
    }
    return opt->Get(c, row, -1);
  };
  // A value the text needs as a whole number; the failure names the option.
  auto whole = [&](const char *Col) {
    const QString v = value(Col);
    qint64 n = 0;
    if (!TryStrToInt64(v, n))
      throw ERvError(QStringLiteral("Параметр расчета «%1»: '%2' не является целым числом").arg(QLatin1String(Col), v));
    return n;
  };
  auto settingName = [&](const QString &Layer, const char *Col) {
    VGLayer *l = Need(Layer);
    whole(Col);
    return SettingName(l, value(Col));
  };
  // The default pattern under the id its own row in [Patterns] carries.
  auto patternName = [&](const QString &P) {
    VGLayer *l = Need(Full("Table", "DPattern"));
    whole("Pattern");
    const qint64 id = StrToInt64(P);
    if (l->Sem()->IndexOf(id) < 0)
      throw ERvError(QStringLiteral("Запись %1 не найдена: %2").arg(P, l->Caption));
    return NameOf(l, id);
  };
  auto add = [&](const char *Section, const QStringList &Words) {
    TMemTable *t = Set.GetTable(QString::fromLatin1(Section));
    const qint64 r = AddRow(t);
    for (int n = 0; n < Words.size(); ++n)
      if (!Words[n].isEmpty())
        t->Put(Col(t, n), r, Checked(Words[n], nullptr, row, QString::fromLatin1(Section)), 0);
  };
  VGLayer *qtypes = R.GetLayer(Full("Settings", "QType"));
  const std::pair<const char *, const char *> energy[] = {
      {"Global", "Efficiency"}, {"Global", "Price"}, {"Demand", "Charge"}};
  for (const auto &[a, b] : energy)
    add("Energy", {QString::fromLatin1(a), QString::fromLatin1(b), value((QByteArray(a) + ' ' + b).constData())});
  const std::pair<const char *, const char *> reactions[] = {{"Order", "Bulk"},  {"Order", "Tank"},
                                                             {"Order", "Wall"},  {"Global", "Bulk"},
                                                             {"Global", "Wall"}, {"Limiting", "Potential"},
                                                             {"Roughness", "Correlation"}};
  for (const auto &[a, b] : reactions)
    add("Reactions", {QString::fromLatin1(a), QString::fromLatin1(b), value((QByteArray(a) + ' ' + b).constData())});

  // The engine's clock starts at the start second and runs until the
  // duration, so the duration is counted from the start. The engine takes a
  // start clock of a day or more within its day, as the import and the heat
  // results do: counted whole, it would lengthen the run by those days.
  qint64 start = StartSec;
  if (Heat)
    start = whole("Start ClockTime") % 86400;
  qint64 duration = whole("Duration");
  if (start >= 0)
    duration += start;
  add("Times", {QStringLiteral("Duration"), QString(), TimeText(duration)});
  const std::pair<const char *, const char *> times[] = {{"Hydraulic", "Timestep"}, {"Quality", "Timestep"},
                                                         {"Pattern", "Timestep"},   {"Pattern", "Start"},
                                                         {"Report", "Timestep"},    {"Report", "Start"}};
  for (const auto &[a, b] : times)
    add("Times", {QString::fromLatin1(a), QString::fromLatin1(b), TimeText(whole((QByteArray(a) + ' ' + b).constData()))});
  add("Times", {QStringLiteral("Start"), QStringLiteral("ClockTime"), TimeText(start >= 0 ? start : whole("Start ClockTime"))});
  if (const QString r = value("ReportType"); !r.isEmpty())
    add("Report", {QStringLiteral("Status"), settingName(Full("Settings", "ReportType"), "ReportType")});
  add("End", {QStringLiteral("HDSM="), value("HDSM")});

  const QString boolLayer = Full("Settings", "Bool");
  add("Options", {QStringLiteral("Units"), QString(), settingName(Full("Settings", "VolUnit"), "VolUnit")});
  add("Options", {QStringLiteral("Headloss"), QString(), settingName(Full("Settings", "Headloss"), "Headloss")});
  add("Options", {QStringLiteral("Specific"), QStringLiteral("Gravity"), value("Specific Gravity")});
  add("Options", {QStringLiteral("Viscosity"), QString(), value("Viscosity")});
  add("Options", {QStringLiteral("Trials"), QString(), value("Trials")});
  add("Options", {QStringLiteral("SmoothPattern"), QString(), settingName(boolLayer, "SmoothPattern")});
  if (!Heat)
    add("Options", {QStringLiteral("Overdemand"), QString(), value("Overdemand")});
  add("Options", {QStringLiteral("Accuracy"), QString(), value("Accuracy")});
  if (!Heat) {
    add("Options", {QStringLiteral("MinStepFreq"), QString(), value("MinStepFreq")});
    add("Options", {QStringLiteral("PrecPress"), QString(), value("PrecPress")});
  }
  add("Options", {QStringLiteral("Demand"), QStringLiteral("Multiplier"), value("Demand Multiplier")});
  add("Options", {QStringLiteral("Emitter"), QStringLiteral("Exponent"), value("Emitter Exponent")});
  // Pressure-driven demand: the rows only where the model sets them, the
  // engines' defaults standing for the rest.
  if (!Heat)
    for (const auto &[a, b] : {std::pair{"Demand", "Model"}, std::pair{"Minimum", "Pressure"},
                               std::pair{"Required", "Pressure"}, std::pair{"Pressure", "Exponent"}})
      if (const QString v = value((QByteArray(a) + ' ' + b).constData()); !v.isEmpty())
        add("Options", {QString::fromLatin1(a), QString::fromLatin1(b), v});
  add("Options", {QStringLiteral("CHECKFREQ"), QString(), value("CheckFreq")});
  add("Options", {QStringLiteral("MAXCHECK"), QString(), value("MaxCheck")});
  add("Options", {QStringLiteral("DAMPLIMIT"), QString(), value("DampLimit")});
  add("Options", {QStringLiteral("Tolerance"), QString(), value("Tolerance")});
  add("Options", {QStringLiteral("ALLOWPUMPREV"), QString(), settingName(boolLayer, "PumpRev")});
  add("Options", {QStringLiteral("Diffusivity"), QString(), value("Diffusivity")});
  // The patterns are written as "P" and their id, so the default pattern is
  // named the same way; only the names mode writes its name.
  if (const QString p = value("Pattern"); !p.isEmpty())
    add("Options", {QStringLiteral("Pattern"), QString(),
                    UseNames ? patternName(p) : QLatin1Char('P') + p});
  if (!Heat)
    add("Options", {QStringLiteral("PumpMinInp"), QString(), FloatTextDefault(value("PumpMinInp"), QStringLiteral("0"))});
  // The heat text takes only a whole number of extra trials; the water text
  // counts anything else as none.
  const QString extra = value("ExtraIter");
  qint64 n = 0;
  if (Heat && !extra.isEmpty())
    n = whole("ExtraIter");
  else if (!TryStrToInt64(extra, n))
    n = 0;
  if (n != 0)
    add("Options", {QStringLiteral("Unbalanced"), QStringLiteral("Continue"), extra});
  else
    add("Options", {QStringLiteral("Unbalanced"), QStringLiteral("Stop"), QString()});
  if (qtypes) {
    const QString q = value("QType");
    QString type = q.isEmpty() ? QStringLiteral("None") : settingName(qtypes->Name, "QType"), third;
    if (type != QLatin1String("Trace")) {
      third = QStringLiteral("mg/L");
    } else {
      third = value("Junction");
      if (third.isEmpty() && !Heat)
        type = QStringLiteral("None");
      else if (UseNames)
        third = NodeName(third);
    }
    add("Options", {QStringLiteral("Quality"), type, third});
  }
}

} // namespace WaterExport
