/*
 * Builds the reports that compare measured values with the results of a run. Each report walks the
 * rows of a calibration or device layer, finds the object a row refers to, and moves the shared
 * FCtx.TimePosition to the record of each measurement before it reads the calculated value there.
 * The averages of a row become one line of a tab-separated table, closed by a correlation or a
 * root mean square. The table reaches FTabs only at the end, so an error thrown on the way shows
 * no partial report.
 */
#include "app/CalibrationReports.h"

#include "app/CalcGetters.h"
#include "app/MainContext.h"
#include "app/ReportTabs.h"
#include "app/TimePositionGuard.h"
#include "calc/DataManager.h"
#include "core/DateTimeFormat.h"
#include "core/Errors.h"
#include "core/Numbers.h"
#include "core/StringList.h"
#include "core/TextLines.h"
#include "core/FloatList.h"
#include "core/AttributeTable.h"
#include "geo/VectorLayer.h"
#include "map/MapModel.h"
#include "map/MapContext.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

constexpr double kSecondsPerDay = 86400;

int Col(TMemTable *T, const char *Name) { return T->ColID(QLatin1String(Name)); }

// A missing column reads as empty text, which is what lets a flow report run with only one of its
// Time and Value columns.
QString Cell(TMemTable *T, int Col, qint64 ID) { return Col > 0 ? T->Get(Col, ID, -1) : QString(); }

QStringList LinesOf(const QString &Text) {
  QStringList out;
  for (QStringView l : TextLines::Split(Text))
    out << l.toString();
  return out;
}

// A measured or calculated text as a number, a comma read as the point.
double Number(const QString &Text) {
  // Both "12,5" and " 12.5 " are read as 12.5, so measured texts may use either decimal sign.
  return StrToFloat(QString(Text).trimmed().replace(QLatin1Char(','), QLatin1Char('.')));
}

QString Fixed(double V, int Decimals) { return FloatToFixed(V, Decimals); }

// Record Step of the results; far ends that no record can have stay far.
qint32 Record(qint64 Step) { return qint32(std::clamp<qint64>(Step, -1, INT_MAX)); }

// The whole seconds from day D0 to Moment, both day numbers. A moment on
// the hour often lies a fraction of a microsecond below it in binary; it is
// rounded to milliseconds first, so that only a real part of a second is
// dropped and the moment meets the record of its own time.
qint64 SecondsFrom(double D0, double Moment) { return RoundToInt64((Moment - D0) * kSecondsPerDay * 1000) / 1000; }

const QString kRunMissing = QStringLiteral("Отсутствует расчет на момент, указанный в калибровках");

// The object a row's reference names, when it is a row of one of Layers.
bool Referenced(TMapContext &Map, TMemTable *T, int RefCol, qint64 Row, VGLayer *&Layer, qint64 &ID) {
  // Cleared first, so a layer left from an earlier row cannot pass the test. The last condition
  // drops a reference whose row is not in its table.
  Layer = nullptr;
  return Map.Render.DecodeObj(T->Get(RefCol, Row, -1), Layer, ID) && Layer && Layer->Sem()->IndexOf(ID) >= 0;
}

QString NameOf(VGLayer *L, qint64 ID) { return Cell(L->Sem(), Col(L->Sem(), "Name"), ID); }

// Why the report's total is 0, as its last line: NoPairs when no object
// had a pair of means, else why the correlation of Pairs cannot be told;
// empty when the coefficient is a real 0 or not 0.
QString ZeroReason(const TFloatList &Pairs, const QString &NoPairs) {
  const QString lead = QStringLiteral("Итог равен 0: ");
  const int n = Pairs.Count();
  if (n == 0)
    return lead + NoPairs;
  if (n == 1)
    return lead + QStringLiteral("по одной строке отчета корреляция не определена, нужны хотя бы две");
  // Correlation divides by the spread of both series, so it has no value when either one is
  // constant. Each mean is compared exactly with the first one; if both series are constant, the
  // measured one is named.
  bool sameMeasured = true, sameCalculated = true;
  for (int i = 1; i < n; ++i) {
    sameMeasured = sameMeasured && Pairs.GetKey(i) == Pairs.GetKey(0);
    sameCalculated = sameCalculated && Pairs.GetFlt(i) == Pairs.GetFlt(0);
  }
  if (sameMeasured || sameCalculated)
    return lead + (sameMeasured ? QStringLiteral("средние измеренные значения всех строк отчета одинаковы")
                                : QStringLiteral("средние расчетные значения всех строк отчета одинаковы")) +
           QStringLiteral(", корреляция не определена");
  return QString();
}

void AddZeroReason(TStringList &Table, const TFloatList &Pairs, const QString &NoPairs) {
  if (const QString why = ZeroReason(Pairs, NoPairs); !why.isEmpty())
    Table.Add(why);
}

} // namespace

TCalibrationReports::TCalibrationReports(TMapContext &Map, TMainContext &Ctx, TCalcGetters &Getters,
                                         const TReportTabs &Tabs)
    : FMap(Map), FCtx(Ctx), FGetters(Getters), FTabs(Tabs) {}

// Takes the step from the first row of the settings layer. A missing layer, column or row and a
// blank cell all count as 0 and end in the error, so callers can divide by the result without a
// check of their own.
int TCalibrationReports::OptionStep() const {
  VGLayer *opt = FMap.SettLayer;
  TMemTable *t = opt ? opt->Sem() : nullptr;
  const int c = t ? Col(t, "Report Timestep") : 0;
  const QString text = c > 0 && t->Count() > 0 ? t->Get(c, t->GetKey(0), -1).trimmed() : QString();
  const qint32 step = text.isEmpty() ? 0 : StrToInt(text);
  if (step <= 0)
    throw ERvError(QStringLiteral("Шаг отчета в параметрах расчета должен быть больше нуля"));
  return step;
}

// Without a run this throws even when there is no calibration layer; the pressure report returns
// silently in that case, because it tests the layer first.
void TCalibrationReports::FlowCalReportActionExecute() {
  if (FCtx.RunDataCount == 0)
    throw ERvError(QStringLiteral("Расчет не произведен"));
  CalReport(true);
}

void TCalibrationReports::PressCalReportActionExecute() {
  if (!FMap.CalLayer)
    return;
  if (FCtx.RunDataCount == 0)
    throw ERvError(QStringLiteral("Расчет не произведен"));
  CalReport(false);
}

// Shared by both calibration reports: Flow selects the field looked for, the layers accepted, the
// getter asked and the wording.
void TCalibrationReports::CalReport(bool Flow) {
  VGLayer *cal = FMap.CalLayer;
  if (!cal)
    return;
  TMemTable *t = cal->Sem();
  const int ref = Col(t, "Ref"), field = Col(t, "Field"), time = Col(t, "Time"), value = Col(t, "Value");
  // A flow report reads an absent Time or Value column as empty.
  if (ref <= 0 || field <= 0 || (Flow ? time <= 0 && value <= 0 : time <= 0 || value <= 0))
    throw ERvError(QStringLiteral("Не найдены требуемые столбцы слоя ") + cal->Caption);
  const int step = OptionStep();
  // The loops below overwrite the shared time position, so the guard must live until the function
  // is left, by return or by error.
  const TTimePositionGuard back(FCtx);

  TStringList table;
  // The literals are split after \x1A because a hex escape takes in every hex digit that follows,
  // and F is one.
  table.Add((Flow ? QStringLiteral("Труба") : QStringLiteral("Узел")) +
            QStringLiteral("\tЗамеров\x1A" "F\tСр.ожид.\x1A" "F\tСр.раcсч.\x1A" "F\tСр.ошибка\x1A" "F\t$RefObj"));
  const QString wanted = Flow ? QStringLiteral("ResFlow") : QStringLiteral("ResPress");
  TFloatList pairs;
  qint64 total = 0;
  int ofField = 0, onKind = 0; // points of the field; of those, on an object of the report's kind
  for (int pos = 0; pos < t->Count(); ++pos) {
    const qint64 row = t->GetKey(pos);
    VGLayer *layer = nullptr;
    qint64 obj = 0;
    // Points of other fields are skipped before they are counted; the two counters later decide
    // which explanation an empty report gets.
    if (NamePart(t->Get(field, row, -1)) != wanted)
      continue;
    ++ofField;
    if (!Referenced(FMap, t, ref, row, layer, obj))
      continue;
    const bool kind = Flow ? layer == FMap.PipeLayer || layer == FMap.PumpLayer || layer == FMap.ValvLayer
                           : layer == FMap.JuncLayer;
    if (!kind)
      continue;
    ++onKind;
    const QStringList times = LinesOf(Cell(t, time, row)), values = LinesOf(Cell(t, value, row));
    double measured = 0, calculated = 0;
    int n = 0;
    // Pairs go as far as both lists do.
    for (int i = 0; i < times.size() && i < values.size(); ++i) {
      // A time is in seconds from the first record: with a step of 3600, 7200 gives record 2. It
      // must be set before the getter is called, as the getter answers for the current position.
      FCtx.TimePosition = Record(IntDiv(StrToInt64(times[i].trimmed()), step));
      if (values[i].trimmed().isEmpty())
        continue;
      measured += Number(values[i]);
      // Eight decimals are asked for so that the mean is not built from values rounded for
      // display.
      const QString c = Flow ? FGetters.GetWPipeCalcData(layer->Sem(), QStringLiteral("ResFlow"), obj, 8)
                             : FGetters.GetWJuncCalcData(layer->Sem(), QStringLiteral("ResPress"), obj, 8);
      if (c.isEmpty())
        throw ERvError(kRunMissing);
      calculated += Number(c);
      ++n;
    }
    // A point without a single usable pair adds no line, which also keeps the divisions below from
    // dividing by zero.
    if (n == 0)
      continue;
    // The error shown is the difference of the means, so opposite deviations cancel: measured 10
    // and 12 against calculated 11 and 11 give 11 and 11, error 0.00. Each point enters the
    // correlation as one pair, however many measurements it has.
    const double mm = measured / n, mc = calculated / n;
    pairs.Add(mm, mc);
    total += n;
    // The line is named after the referenced object, but its last cell encodes the calibration
    // point itself.
    table.Add(NameOf(layer, obj) + QLatin1Char('\t') + QString::number(n) + QLatin1Char('\t') + Fixed(mm, 2) +
              QLatin1Char('\t') + Fixed(mc, 2) + QLatin1Char('\t') + Fixed(std::fabs(mm - mc), 2) + QLatin1Char('\t') +
              TAlphaRender::EncodeObj(cal, row));
  }
  table.Add(QString());
  // Only the pressure report writes the number of measurements here; in the flow report the
  // coefficient takes that column.
  table.Add(QStringLiteral("Итог:\t") + (Flow ? QString() : QString::number(total) + QLatin1Char('\t')) +
            Fixed(pairs.Correlation(), 3));
  const QString what = Flow ? QStringLiteral("расхода (ResFlow)") : QStringLiteral("давления (ResPress)");
  AddZeroReason(table, pairs,
                ofField == 0 ? QStringLiteral("в слое «") + cal->Caption + QStringLiteral("» нет точек калибровки ") + what
                : onKind == 0
                    ? QStringLiteral("ни одна точка калибровки ") + what +
                          (Flow ? QStringLiteral(" не ссылается на трубу, насос или клапан")
                                : QStringLiteral(" не ссылается на узел"))
                    : QStringLiteral("у точек калибровки ") + what +
                          QStringLiteral(" нет ни одного значения со временем (строки «Время» и «Значение»)"));
  FTabs.ShowTableTab(table, QStringLiteral("Результат Корреляции"));
}

// Unlike the correlation reports, this one accepts a point on any layer and field, and reads the
// value from the object's own table. It does not ask whether a run exists; an empty calculated
// cell stops it instead.
void TCalibrationReports::DiffCalReportActionExecute() {
  VGLayer *cal = FMap.CalLayer;
  if (!cal)
    return;
  TMemTable *t = cal->Sem();
  const int ref = Col(t, "Ref"), field = Col(t, "Field"), time = Col(t, "Time"), value = Col(t, "Value"),
            name = Col(t, "Name");
  if (ref <= 0 || field <= 0 || time <= 0 || value <= 0)
    return;
  const int step = OptionStep();
  const TTimePositionGuard back(FCtx);

  TStringList table;
  table.Add(QStringLiteral("Объект\tСредняя ошибка\x1A" "F\t$RefObj"));
  double squares = 0;
  int rows = 0;
  for (int pos = 0; pos < t->Count(); ++pos) {
    const qint64 row = t->GetKey(pos);
    VGLayer *layer = nullptr;
    qint64 obj = 0;
    if (!Referenced(FMap, t, ref, row, layer, obj))
      continue;
    const QString pointName = Cell(t, name, row);
    // The column is looked up per point because each point may refer to another table. A missing
    // one stops the whole report, even if the point has no values.
    const int c = layer->Sem()->ColID(NamePart(t->Get(field, row, -1)));
    if (c <= 0)
      throw ERvError(QStringLiteral("Не найдено поле, указанное в замере \"") + pointName + QLatin1Char('"'));
    const QStringList times = LinesOf(t->Get(time, row, -1)), values = LinesOf(t->Get(value, row, -1));
    double sum = 0;
    int k = 0;
    for (int i = 0; i < values.size(); ++i) {
      // Blank lines are passed over before the time is checked, so trailing empty values need no
      // time, while a real value without one is an error.
      if (values[i].trimmed().isEmpty())
        continue;
      if (i >= times.size())
        throw ERvError(QStringLiteral("Значению %1 замера \"%2\" не задано время").arg(i + 1).arg(pointName));
      FCtx.TimePosition = Record(IntDiv(StrToInt64(times[i].trimmed()), step));
      const QString calc = layer->Sem()->Get(c, obj, 8);
      if (calc.isEmpty())
        throw ERvError(QStringLiteral("Отсутствуют результаты расчета для замера: ") + QString::number(row));
      // Deviations are made absolute one by one, so they do not cancel: +1 and -1 average to 1
      // here, where the correlation report would show 0.
      sum += std::fabs(Number(values[i]) - Number(calc));
      ++k;
    }
    if (k == 0)
      continue;
    const double e = sum / k;
    table.Add(pointName + QLatin1Char('\t') + Fixed(e, 8) + QLatin1Char('\t') + TAlphaRender::EncodeObj(cal, row));
    // Sums the squares of the point averages, so every point weighs the same whatever its number
    // of measurements. Averages of 3 and 4 give the square root of 25 / 2, about 3.54.
    squares += e * e;
    ++rows;
  }
  // Guards the division by rows; without any usable point the table holds just its heading.
  if (rows > 0) {
    table.Add(QString());
    table.Add(QStringLiteral("Ср.кв.откл:\t") + Fixed(std::sqrt(squares / rows), 8));
  }
  FTabs.ShowTableTab(table, QStringLiteral("Отклонение калибровок"));
}

void TCalibrationReports::DevCorrelationExecute(TDevVariant Variant) {
  VGLayer *dev = FMap.DevLayer;
  TDataManager *data = FCtx.DataManager.get();
  if (!dev || !data)
    return;
  if (FCtx.RunDataCount == 0)
    throw ERvError(QStringLiteral("Расчет не произведен"));
  TMemTable *t = dev->Sem();
  const int ref = Col(t, "Ref"), field = Col(t, "Field");
  if (ref <= 0 || field <= 0)
    return;
  // The step comes from the context, like the record count and the first record's second, and not
  // from the model's options as in the calibration reports.
  const qint32 step = FCtx.ReportStep;
  if (step <= 0)
    throw ERvError(QStringLiteral("Шаг отчета результатов расчета должен быть больше нуля"));
  // The run starts with the calendar's day; its first record may come later.
  const double d0 = (Hooks.CalendarDay ? std::floor(Hooks.CalendarDay()) : 0) + FCtx.FirstRecordSec / kSecondsPerDay;
  // Moment of the last record: 25 records at a step of 3600 end 24 hours after d0. The count is
  // not 0 here, as that case has thrown above.
  const double d1 = d0 + double(FCtx.RunDataCount - 1) * step / kSecondsPerDay;
  const TTimePositionGuard back(FCtx);

  TStringList table;
  table.Add(QStringLiteral("Звено\tЗамеров\x1A" "F\tСр.ожид.\x1A" "F\tСр.раcсч.\x1A" "F\tСр.ошибка\x1A" "F\t$RefObj"));
  TFloatList pairs;
  qint64 total = 0;
  int ofField = 0, bound = 0; // devices of the variant's field; of those, bound to a calculated value
  for (int pos = 0; pos < t->Count(); ++pos) {
    const qint64 row = t->GetKey(pos);
    const QString f = NamePart(t->Get(field, row, -1));
    // Any variant other than Flow and Press lets every field through, so one report can then mix
    // quantities.
    if ((Variant == TDevVariant::Flow && f != QLatin1String("ResFlow")) ||
        (Variant == TDevVariant::Press && f != QLatin1String("ResPress")))
      continue;
    ++ofField;
    VGLayer *layer = nullptr;
    qint64 obj = 0;
    if (!Referenced(FMap, t, ref, row, layer, obj))
      continue;
    const int c = layer->Sem()->ColID(f);
    // A device unknown to the data manager has a negative number and is skipped, as is one whose
    // object lacks the field.
    const int no = data->DevID(row);
    if (c <= 0 || no < 0)
      continue;
    ++bound;
    TFloatList measures;
    // Asks for the span from the first to the last record, so that each measurement can be matched
    // to a record of the run.
    data->GetMeasures(no, d0, d1, measures);
    double measured = 0, calculated = 0;
    int j = 0;
    for (int i = 0; i < measures.Count(); ++i) {
      // A moment the device has no value for (a time without its value,
      // nothing polled) is no measurement: counted, it would make the row's
      // means NaN, which a number column of the report refuses, and the
      // whole report with it.
      if (std::isnan(measures.GetFlt(i)))
        continue;
      // Counted from d0, the first record, not from midnight. With a step of 3600 and a first
      // record at 1:00, a measurement at 2:30 lies 5400 seconds on and falls in record 1; the
      // fraction of a step is dropped.
      FCtx.TimePosition = Record(SecondsFrom(d0, measures.GetKey(i)) / step);
      measured += measures.GetFlt(i);
      const QString calc = layer->Sem()->Get(c, obj, 8);
      // One moment without a calculated value ends the whole report, so no mean is taken over only
      // part of a device's measurements.
      if (calc.isEmpty())
        throw ERvError(QStringLiteral("Отсутствуют результаты расчета на момент"));
      calculated += Number(calc);
      ++j;
    }
    if (j == 0)
      continue;
    total += j;
    const double mm = measured / j, mc = calculated / j;
    pairs.Add(mm, mc);
    table.Add(NameOf(layer, obj) + QLatin1Char('\t') + QString::number(j) + QLatin1Char('\t') + Fixed(mm, 2) +
              QLatin1Char('\t') + Fixed(mc, 2) + QLatin1Char('\t') + Fixed(std::fabs(mm - mc), 2) + QLatin1Char('\t') +
              TAlphaRender::EncodeObj(dev, row));
  }
  table.Add(QString());
  table.Add(QStringLiteral("Итог:\t") + QString::number(total) + QLatin1Char('\t') + Fixed(pairs.Correlation(), 3));
  // Used to name the searched period when devices are bound but none has a measurement in it.
  const auto moment = [](double M) { return FormatMoment(QStringLiteral("dd.mm.yyyy hh:nn"), M); };
  const QString what = Variant == TDevVariant::Flow    ? QStringLiteral(" с полем расхода (ResFlow)")
                       : Variant == TDevVariant::Press ? QStringLiteral(" с полем давления (ResPress)")
                                                       : QString();
  AddZeroReason(table, pairs,
                ofField == 0 ? QStringLiteral("в слое «") + dev->Caption + QStringLiteral("» нет датчиков") + what
                : bound == 0 ? QStringLiteral("ни один датчик") + what +
                                   QStringLiteral(" не привязан к объекту модели, у которого есть это поле")
                             : QStringLiteral("у датчиков") + what + QStringLiteral(" нет замеров за время расчета с ") +
                                   moment(d0) + QStringLiteral(" по ") + moment(d1) +
                                   QStringLiteral(": выберите в календаре день, за который есть данные"));
  const char *variant = Variant == TDevVariant::Flow ? "Потока" : Variant == TDevVariant::Press ? "Давления" : " Общий";
  FTabs.ShowTableTab(table, QStringLiteral("Результат Корреляции ") + QString::fromUtf8(variant));
}
