/*
 * Sums pump work over the records of the last calculation and turns the sums into one
 * tab-separated table for a report tab. The command picks the water or the sewage report from the
 * model type; both take the same pump list and keep one sum per pump under the same index. The
 * records are walked by setting the shared FCtx.TimePosition, which selects the record that the
 * result readers look at, so values have to be read inside that loop. A guard puts the position
 * back before the table is built, and a cancelled walk leaves without a table.
 */
#include "app/EnergyReports.h"
#include "app/FlowUnits.h"

#include "app/CalcGetters.h"
#include "app/MainContext.h"
#include "app/ReportTabs.h"
#include "app/ResultsFiles.h"
#include "app/TimePositionGuard.h"
#include "core/Errors.h"
#include "core/Numbers.h"
#include "core/Progress.h"
#include "core/StringList.h"
#include "core/AttributeTable.h"
#include "geo/VectorLayer.h"
#include "map/MapModel.h"
#include "map/MapContext.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kSecondsPerHour = 3600;
constexpr double kRunningFlow = 0.001; // a sewage pump below this flow stands

// Gives an empty string when the table is null, the column is unknown (id 0) or the row does not
// exist, so callers can parse or print the result without checks of their own.
QString Cell(TMemTable *T, const char *Col, qint64 ID) {
  const int c = T ? T->ColID(QLatin1String(Col)) : 0;
  return c > 0 && T->IndexOf(ID) >= 0 ? T->Get(c, ID, -1) : QString();
}

// The pumps of the results: the link map's entries after the pipes that are
// rows of the pump layer.
std::vector<qint64> Pumps(const TMainContext &Ctx, VGLayer *PumpLayer) {
  // The order of ids is the order of the report's rows, and the sums are matched to it by index.
  // With RunPipe 100 and RunPump 3, positions 100 to 102 are tried; the walk stops early when the
  // list is shorter.
  std::vector<qint64> ids;
  if (!PumpLayer)
    return ids;
  for (int j = 0; j < Ctx.RunPump; ++j) {
    const int pos = Ctx.RunPipe + j;
    if (pos < 0 || pos >= Ctx.LinkList.Count())
      break;
    const qint64 id = Ctx.LinkList.GetKey(pos);
    if (PumpLayer->Sem()->IndexOf(id) >= 0)
      ids.push_back(id);
  }
  return ids;
}

QString Fixed(double V, int Decimals) { return FloatToFixed(V, Decimals); }

// The literal is split after \x1A because a hex escape takes every hex digit that follows: "\x1AF"
// would be read as one number, and F is such a digit.
const char kHeaderUsage[] = "Pump=Насос\tUs\u0430ge=Использование %\x1A" "F\t";

} // namespace

TEnergyReports::TEnergyReports(TMapContext &Map, TMainContext &Ctx, const TResultsFiles &Results,
                               TCalcGetters &Getters, const TReportTabs &Tabs)
    : FMap(Map), FCtx(Ctx), FResults(Results), FGetters(Getters), FTabs(Tabs) {}

void TEnergyReports::EnergyReportActionExecute() {
  // Both reports divide by the record count, so a caller that goes to them directly has to make
  // sure that it is above zero.
  if (FCtx.RunDataCount == 0)
    throw ERvError(QStringLiteral("Расчет не произведен"));
  const QString &kind = FMap.Render.ModelType;
  if (kind == QLatin1String("Water"))
    ShowWaterEnergyReport();
  else if (kind == QLatin1String("Sewage"))
    ShowSewageEnergyReport();
}

void TEnergyReports::ShowWaterEnergyReport() {
  TMemTable *opt = FMap.SettLayer ? FMap.SettLayer->Sem() : nullptr;
  // The options are read from the first row. Without a layer or a row, the cells below come back
  // empty: no tariff is looked up and the price is 0.
  const qint64 optRow = opt && opt->Count() > 0 ? opt->GetKey(0) : 0;
  // The tariff row, when the option names one; its table may be missing.
  TMemTable *tariff = nullptr;
  qint64 tariffRow = 0;
  if (const QString energy = Cell(opt, "Energy", optRow).trimmed(); !energy.isEmpty()) {
    tariffRow = StrToInt(energy);
    if (VGLayer *l = FMap.Render.GetLayer(QStringLiteral("Table") + QChar(0x08) + QStringLiteral("CPattern")))
      tariff = l->Sem();
  }
  // Missing or unreadable text gives 0. Text that parses to NaN or infinity is also set to 0,
  // since one such price would spoil every cost.
  double price = StrToFloatDefault(Cell(opt, "Global Price", optRow), 0);
  if (!std::isfinite(price))
    price = 0;

  struct TSums {
    int Running = 0;
    double Power = 0, MaxPower = 0, Effic = 0, Flow = 0, Cost = 0;
  };
  const std::vector<qint64> pumps = Pumps(FCtx, FMap.PumpLayer);
  std::vector<TSums> sums(pumps.size());
  const int count = FCtx.RunDataCount;
  // Hours in one record, from a step in seconds: 900 gives 0.25.
  const double hours = FCtx.ReportStep / kSecondsPerHour;
  {
    // Both guards live until the end of this block and also act on the early return, so the
    // progress is gone and the record is back before the table is shown.
    const THideProgress hide;
    const TTimePositionGuard back(FCtx, Hooks.TimeBarPosition);
    using F = TEnumWLinkFld;
    const auto value = [this](qint64 ID, F Field) { return double(FResults.ReadWaterLinkValue(ID, quint8(Field))); };
    for (int i = 0; i < count; ++i) {
      if (Progress().Show(QString::number(qint64(i) * 100 / count) + QLatin1Char('%'), QStringLiteral("Построение отчета")) ||
          Progress().IsCanceled())
        return;
      // Must come before any value is read in this pass, because the reads take only an id and a
      // field, not a record.
      FCtx.TimePosition = i;
      double factor = 1;
      // The time is worked out in 64 bits and capped before it is narrowed: record 24 with a step
      // of 3600 asks for second 86400, and a very long run stays at the largest qint32 instead of
      // wrapping.
      if (tariff) {
        // A tariff that gives nothing at this time leaves the price as it is.
        const double v = FGetters.PatternValueAt(tariff, tariffRow, qint32(std::min<qint64>(qint64(i) * FCtx.ReportStep,
                                                                                            std::numeric_limits<qint32>::max())));
        if (std::isfinite(v))
          factor = v;
      }
      for (size_t j = 0; j < pumps.size(); ++j) {
        // A shut pump adds nothing to its sums, but the record still counts in the total that the
        // running share and the mean power are divided by.
        if (LinkHeldShut(value(pumps[j], F::WL_Stat)))
          continue;
        TSums &s = sums[j];
        const double power = value(pumps[j], F::WL_Power);
        ++s.Running;
        s.Power += power;
        s.MaxPower = std::max(s.MaxPower, power);
        s.Effic += value(pumps[j], F::WL_Effic);
        s.Flow += value(pumps[j], F::WL_Flow);
        // A record of 0.25 h at 10 kW, price 5 and factor 1.2 adds 10 * 5 * 1.2 * 0.25 = 15.
        s.Cost += power * price * factor * hours;
      }
    }
  }

  // Energy per volume as the engines report it for the model's units: per
  // million gallons with the US ones, per cubic metre otherwise.
  const TFlowUnits units = ModelFlowUnits(FMap.Render);
  constexpr double kCubicMetresPerMgal = 3785.411784;
  const QString perVolume = units.US ? QStringLiteral("KWh/Mgal") : QStringLiteral("KWh/m3");
  TStringList table;
  // The cells of each row below are joined in exactly this column order; a column added here needs
  // its cell at the same place there.
  table.Add(QString::fromUtf8(kHeaderUsage) +
            QStringLiteral("AVGKW=Ср.KW\x1A" "F\tMAXKW=Макс.КW\x1A" "F\tAVGEf=Ср.КПД\x1A" "F\tKWh/m3=") + perVolume +
            QStringLiteral("\x1A" "F\tFee=Цена\x1A" "F\t$RefObj"));
  TMemTable *p = FMap.PumpLayer ? FMap.PumpLayer->Sem() : nullptr;
  // Power and flow are summed over the same records of equal length, so the step cancels in the
  // energy per volume. Two running records of 10 kW and 50 m3/h give 20 / 100 = 0.2. If these were
  // 2 of 8 records, the mean power would be 20 / 8 = 2.5, while efficiency is divided by 2.
  for (size_t j = 0; j < pumps.size(); ++j) {
    const TSums &s = sums[j];
    // The volume pumped in an hour of each running record.
    double volume = units.CubicMetresPerHour(s.Flow);
    if (units.US)
      volume /= kCubicMetresPerMgal;
    // Efficiency is averaged over the time the pump runs: a stopped pump has none.
    table.Add(Cell(p, "Name", pumps[j]) + QLatin1Char('\t') + Fixed(100.0 * s.Running / count, 1) + QLatin1Char('\t') +
              Fixed(s.Power / count, 1) + QLatin1Char('\t') + Fixed(s.MaxPower, 1) + QLatin1Char('\t') +
              Fixed(s.Running > 0 ? s.Effic / s.Running : 0, 1) + QLatin1Char('\t') +
              (volume > 0 ? Fixed(s.Power / volume, 3) : QStringLiteral("0")) + QLatin1Char('\t') + Fixed(s.Cost, 1) +
              QLatin1Char('\t') + TAlphaRender::EncodeObj(FMap.PumpLayer, pumps[j]));
  }
  FTabs.ShowTableTab(table, QStringLiteral("Отчет по энергии"));
}

void TEnergyReports::ShowSewageEnergyReport() {
  // Min starts as NaN to mark a pump that has not run yet; a start of 0 would stay the least value
  // for ever. Prev holds the flow of the record before and starts at 0, so a pump already running
  // in the first record counts as one start-up.
  struct TSums {
    int Running = 0, StartUps = 0;
    double Prev = 0, Min = kNaN, Sum = 0, Max = 0, Volume = 0, Energy = 0;
  };
  const std::vector<qint64> pumps = Pumps(FCtx, FMap.PumpLayer);
  std::vector<TSums> sums(pumps.size());
  const int count = FCtx.RunDataCount;
  {
    const THideProgress hide;
    const TTimePositionGuard back(FCtx, Hooks.TimeBarPosition);
    Progress().Show(QString(), QStringLiteral("Построение отчета"));
    for (int i = 0; i < count; ++i) {
      if (Progress().Percent(int(qint64(i) * 100 / count)) || Progress().IsCanceled())
        return;
      FCtx.TimePosition = i;
      for (size_t j = 0; j < pumps.size(); ++j) {
        TSums &s = sums[j];
        const double q = FResults.ReadSewageLinkValue(pumps[j], 0);
        // Flows 0, 5, 5, 0, 3 give 3 running records of 5 (60 %), 2 start-ups, least 3, largest 5
        // and mean 13 / 3 = 4.333.
        if (q > kRunningFlow) {
          ++s.Running;
          if (s.Prev < kRunningFlow)
            ++s.StartUps;
          s.Min = std::isnan(s.Min) ? q : std::min(s.Min, q);
          s.Max = std::max(s.Max, q);
          s.Sum += q;
          // A flow of 20 over a 900 s record adds 20 * 900 / 3600 = 5.
          s.Volume += q * FCtx.ReportStep / kSecondsPerHour;
          // Power over the record's time, as the volume: kWh whatever the report step.
          s.Energy += SewageLinkPower(pumps[j], q) * FCtx.ReportStep / kSecondsPerHour;
        }
        // Stored for stopped records too; otherwise a restart after a pause would not be seen as a
        // start-up.
        s.Prev = q;
      }
    }
  }

  TStringList table;
  table.Add(QString::fromUtf8(kHeaderUsage) +
            QStringLiteral("StartUps=Запусков\x1A" "N\tMinFlow=Мин.поток\x1A" "F\tAvgFlow=Ср.поток\x1A"
                           "F\tMaxFlow=Макс.поток\x1A" "F\tVol=Объем\x1A" "F\tPower=КВт*час\x1A" "F\t$RefObj"));
  TMemTable *p = FMap.PumpLayer ? FMap.PumpLayer->Sem() : nullptr;
  for (size_t j = 0; j < pumps.size(); ++j) {
    const TSums &s = sums[j];
    // A pump that never ran still gets its row, with 0 for the least and mean flow instead of NaN
    // or a division by zero.
    table.Add(Cell(p, "Name", pumps[j]) + QLatin1Char('\t') + Fixed(100.0 * s.Running / count, 2) + QLatin1Char('\t') +
              QString::number(s.StartUps) + QLatin1Char('\t') + Fixed(std::isnan(s.Min) ? 0 : s.Min, 3) +
              QLatin1Char('\t') + Fixed(s.Running > 0 ? s.Sum / s.Running : 0, 3) + QLatin1Char('\t') +
              Fixed(s.Max, 3) + QLatin1Char('\t') + Fixed(s.Volume, 3) + QLatin1Char('\t') + Fixed(s.Energy, 3) +
              QLatin1Char('\t') + TAlphaRender::EncodeObj(FMap.PumpLayer, pumps[j]));
  }
  FTabs.ShowTableTab(table, QStringLiteral("Отчет по энергии"));
}

// Depends on FCtx.TimePosition through the node values, so it has to be called while the wanted
// record is set.
double TEnergyReports::SewageLinkPower(qint64 ID, double Flow) const {
  VGLayer *pumps = FMap.PumpLayer;
  VGLayer *first = pumps ? pumps->MasterFLayer(ID) : nullptr, *last = pumps ? pumps->MasterLLayer(ID) : nullptr;
  if (!first || !last)
    return 0;
  // Elevation text that is missing or unreadable counts as 0, leaving only the node's result
  // value.
  const auto head = [this](VGLayer *Node, qint64 NodeID) {
    return StrToFloatDefault(Cell(Node->Sem(), "Elevation", NodeID), 0) + FResults.ReadSewageNodeValue(NodeID, 0);
  };
  const float dh = float(head(first, pumps->MasterFID(ID)) - head(last, pumps->MasterLID(ID)));
  // The absolute value makes the result independent of which end is higher. A head difference of
  // 10 at flow 100 gives 1000 / 8.814 * 0.7457 / 1864.28, about 0.0454.
  return std::fabs(dh) * Flow / 8.814 * 0.7457 / 1864.28;
}
