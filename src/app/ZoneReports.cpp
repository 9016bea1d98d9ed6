/*
 * Compares the water entering metered zones with a prediction or with billed demand, and shows the
 * results as tables and charts. The two reports on measured data build a directed graph without
 * the metered pipes and flood it from a meter's downstream end to find what that meter feeds. Each
 * Fill overwrites the graph's Res values, so they must be read before the next one. The loss
 * report uses no graph: it adds up the calculated demands record by record, then the billed
 * demands from the junction and pattern tables. Tabs are opened last, after the loops that can be
 * cancelled.
 */
#include "app/ZoneReports.h"

#include "app/FlowUnits.h"
#include "app/MainContext.h"
#include "app/ReportTabs.h"
#include "app/ResultsFiles.h"
#include "app/SupplyZones.h"
#include "core/DateTimeFormat.h"
#include "core/Errors.h"
#include "core/Numbers.h"
#include "core/NetworkGraph.h"
#include "core/SettingsStore.h"
#include "core/Progress.h"
#include "core/StringList.h"
#include "core/IdList.h"
#include "core/AttributeTable.h"
#include "geo/VectorLayer.h"
#include "map/LinkStates.h"
#include "map/MapModel.h"
#include "map/MapContext.h"
#include "tools/GraphUtils.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

// Stands for "no value" in the measured data; Fixed turns it into an empty cell.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Gives 0 for a null layer, so callers can look up columns first and test for > 0 once, without
// checking the layer before each lookup.
int Col(const VGLayer *L, const char *Name) { return L ? L->Sem()->ColID(QLatin1String(Name)) : 0; }

// CR LF comes first in the pattern so that it counts as one break, not two. Empty lines are kept,
// which lets line k of a demand cell pair with line k of a pattern cell.
QStringList LinesOf(const QString &Cell) { return Cell.split(QRegularExpression(QStringLiteral("\r\n|\r|\n"))); }

QString Fixed(double V, int Decimals) { return std::isfinite(V) ? FloatToFixed(V, Decimals) : QString(); }

// The id of the first row of Layer whose Name is Text (case ignored), as text.
QString RowNamed(VGLayer *Layer, const char *Text) {
  const int name = Col(Layer, "Name");
  qint64 id = 0;
  return name > 0 && Layer->Sem()->Find(name, QLatin1String(Text), id) ? QString::number(id) : QString();
}

VGLayer *Named(const TAlphaRender &R, const char *Group, const char *Name) {
  return R.GetLayer(QLatin1String(Group) + QChar(0x08) + QLatin1String(Name));
}

// A metered pipe. EndZone is the zone it feeds and StartZone the zone it drains, both counted from
// 1 and -1 until found; DevNo stays -1 when there is no measured data.
struct TMeter {
  qint64 Pipe = 0;
  int DevNo = -1;
  int StartZone = -1, EndZone = -1;
};

} // namespace

TZoneReports::TZoneReports(TMapContext &Map, const TMainContext &Ctx, const TResultsFiles &Results,
                           const TReportTabs &Tabs, const TSupplyZones &Zones)
    : FMap(Map), FCtx(Ctx), FResults(Results), FTabs(Tabs), FZones(Zones) {}

// Reads the option from the first row of the settings layer; a missing layer, column or row gives
// an empty text, so callers supply their own default.
QString TZoneReports::Option(const char *Name) const {
  VGLayer *opt = FMap.SettLayer;
  const int c = Col(opt, Name);
  return c > 0 && opt->Sem()->Count() > 0 ? opt->Sem()->Get(c, opt->Sem()->GetKey(0), -1) : QString();
}

// ---------------------------------------------------------------------------
// The flow graph, a zone's nodes and its billed consumption

std::unique_ptr<TOXU_Graph> TZoneReports::BuildFlowGraph(const TIntList &Skip) const {
  auto g = std::make_unique<TOXU_Graph>();
  VGLayer *status = Named(FMap.Render, "Settings", "Status");
  if (!status)
    return g;
  // Status cells hold the row id of a state as text, so the ids are fetched once and compared as
  // strings below.
  const QString open = RowNamed(status, "Open"), cv = RowNamed(status, "CV");
  if (open.isEmpty() || cv.isEmpty())
    return g;
  // A pipe with a shut valve at either end carries nothing, as in every
  // other graph of the network: a closed valve often bounds a zone.
  const TLinkStates states = TLinkStates::Of(FMap.Render);
  for (VGLayer *l : {FMap.PipeLayer, FMap.ValvLayer, FMap.PumpLayer}) {
    if (!l)
      continue;
    const int col = Col(l, "Status");
    if (col <= 0)
      throw ERvError(QStringLiteral("Не найдено поле состояния в слое ") + l->Caption);
    const bool pipes = l == FMap.PipeLayer;
    // Only pipes are checked for end valves; for valves and pumps both columns stay 0 and the test
    // below is passed over.
    const int sValve = pipes ? Col(l, "SValve") : 0, fValve = pipes ? Col(l, "FValve") : 0;
    TMemTable &t = *l->Sem();
    for (int r = 0; r < t.Count(); ++r) {
      const qint64 id = t.GetKey(r);
      if ((pipes && Skip.IndexOfTag(id) >= 0) || l->GeomPointCnt(id, true) < 0)
        continue;
      const QString s = t.Get(col, id, -1);
      if (s != open && !s.isEmpty() && s != cv)
        continue;
      if ((sValve > 0 && states.ValveShut(t.Get(sValve, id, -1))) ||
          (fValve > 0 && states.ValveShut(t.Get(fValve, id, -1))))
        continue;
      VGLayer *fl = l->MasterFLayer(id), *ll = l->MasterLLayer(id);
      const qint64 f = fl ? l->MasterFID(id) : 0, e = ll ? l->MasterLID(id) : 0;
      // Every link leads from start to end, and only a pipe that is explicitly open also leads
      // back. A check-valve pipe, a pipe with an empty state, a valve or a pump stays one-way, so
      // a flood cannot pass it backwards.
      g->AddRel(GraphLayer(fl), f, GraphLayer(ll), e, 1.0, GraphLayer(l), id);
      if (pipes && s == open)
        g->AddRel(GraphLayer(ll), e, GraphLayer(fl), f, 1.0, GraphLayer(l), id);
    }
  }
  return g;
}

std::unique_ptr<TIntList> TZoneReports::GetZoneNodes(TOXU_Graph &Graph, const TIntList &Devices,
                                                     const TIntList &InList, int Zone) const {
  auto nodes = std::make_unique<TIntList>();
  // Two lookups lead from zone to pipe: InList has the zone as key and the device as tag, Devices
  // the device as key and the pipe as tag. Zone counts from 0 here.
  const int in = InList.IndexOf(Zone);
  const int dev = in < 0 ? -1 : Devices.IndexOf(InList.GetTag(in));
  if (dev < 0)
    return nodes;
  const TSupplyZones::TPipeEnds e = FZones.PipeEnds(Devices.GetTag(dev));
  if (Graph.GetPos(e.LL, e.LID) < 0)
    return nodes;
  // Floods from the meter's downstream end. The metered pipes were left out of the graph, so the
  // flood does not run through them into the next zone. Nodes it does not reach keep NaN in Res.
  Graph.Fill(e.LL, e.LID, true);
  for (int p = 0; p < Graph.Count(); ++p) {
    if (std::isnan(Graph.Res[size_t(p)]))
      continue;
    qint64 id = 0;
    if (VGLayer *l = Graph.DecodeAs<VGLayer>(p, id))
      nodes->AddObj(id, l);
  }
  return nodes;
}

double TZoneReports::LegalDemand(const TIntList &Nodes) const {
  VGLayer *junc = FMap.JuncLayer, *pat = FMap.DPatLayer;
  const int demand = Col(junc, "Demand"), pattern = Col(junc, "Pattern"), legal = Col(pat, "Legal");
  if (!junc || !pat || demand <= 0 || pattern <= 0 || legal <= 0)
    return 0;
  double sum = 0;
  for (int i = 0; i < Nodes.Count(); ++i) {
    // The flood also returns nodes of other layers; only junctions that still have a row carry
    // demands.
    if (Nodes.GetObj(i) != junc || junc->Sem()->IndexOf(Nodes.GetKey(i)) < 0)
      continue;
    const qint64 id = Nodes.GetKey(i);
    const QStringList d = LinesOf(junc->Sem()->Get(demand, id, -1)), p = LinesOf(junc->Sem()->Get(pattern, id, -1));
    // Demands and patterns pair up line by line, and a demand without a pattern line is not
    // counted. With demands 10 and 4 on patterns 3 and 7, of which only 3 has Legal "1", the sum
    // is 10; a multiplier of 1.5 makes it 15.
    for (int k = 0; k < p.size() && k < d.size(); ++k) {
      qint64 row = 0;
      if (p[k].isEmpty() || !TryStrToInt64(p[k], row) || pat->Sem()->IndexOf(row) < 0 ||
          pat->Sem()->Get(legal, row, -1) != QLatin1String("1"))
        continue;
      sum += StrToFloatDefault(d[k], 0);
    }
  }
  // A missing multiplier column counts as 1, so the sum is passed on unscaled.
  const double mult = Col(FMap.SettLayer, "Demand Multiplier") > 0 ? StrToFloatDefault(Option("Demand Multiplier"), 1) : 1;
  return sum * mult;
}

// ---------------------------------------------------------------------------
// 24 hours against the prediction

void TZoneReports::ZonesLast24ActionExecute() {
  VGLayer *dev = FMap.DevLayer;
  if (!dev)
    throw ERvError(QStringLiteral("Слой датчиков потока не найден"));
  if (dev->Sem()->Count() == 0)
    throw ERvError(QStringLiteral("Пустой список датчиков потока"));
  const int ref = Col(dev, "Ref"), field = Col(dev, "Field");
  if (ref <= 0 || field <= 0)
    throw ERvError(QStringLiteral("Не найдено служебное поле таблицы датчиков потока"));
  TDataManager *data = FCtx.DataManager.get();
  std::vector<TMeter> meters;
  TIntList skip;
  for (int r = 0; r < dev->Sem()->Count(); ++r) {
    const qint64 id = dev->Sem()->GetKey(r);
    VGLayer *l = nullptr;
    qint64 pipe = 0;
    // Keeps only flow meters whose reference decodes to a pipe that still has a row in the pipe
    // layer.
    if (!TSupplyZones::MeasuresFlow(dev->Sem()->Get(field, id, -1), false) || !FMap.Render.DecodeObj(dev->Sem()->Get(ref, id, -1), l, pipe) ||
        l != FMap.PipeLayer || l->Sem()->IndexOf(pipe) < 0)
      continue;
    meters.push_back({pipe, data ? data->DevID(id) : -1, -1, -1});
    // The pipe goes in as the tag because BuildFlowGraph looks up pipes to leave out by tag.
    skip.Add(meters.back().DevNo, pipe);
  }
  const auto g = BuildFlowGraph(skip);
  // True when the last Fill reached the node. The size test covers a graph whose Res has not been
  // sized yet.
  const auto reached = [&g](qint64 L, qint64 ID) {
    const int p = g->GetPos(L, ID);
    return p >= 0 && size_t(p) < g->Res.size() && !std::isnan(g->Res[size_t(p)]);
  };
  int zones = 0;
  // Each meter without a zone opens a new one and floods it from its downstream end. Meters whose
  // end is reached feed the same zone, and those whose start is reached drain it. If A and B lead
  // into one area and C leads out, A opens zone 1, B joins it, C drains it, and C then opens zone
  // 2.
  for (TMeter &m : meters) {
    if (m.EndZone >= 0)
      continue;
    // Set before the graph is asked, so a meter whose end is not in the graph still has a zone of
    // its own.
    m.EndZone = ++zones;
    const TSupplyZones::TPipeEnds e = FZones.PipeEnds(m.Pipe);
    if (g->GetPos(e.LL, e.LID) < 0)
      continue;
    g->Fill(e.LL, e.LID, true);
    for (TMeter &o : meters) {
      const TSupplyZones::TPipeEnds oe = FZones.PipeEnds(o.Pipe);
      if (o.EndZone < 0 && reached(oe.LL, oe.LID))
        o.EndZone = zones;
      if (o.StartZone < 0 && reached(oe.FL, oe.FID))
        o.StartZone = zones;
    }
  }
  if (zones == 0)
    return;

  const double latest = data ? data->GetMaxMoment(-1) : NaN;
  double t0 = std::floor(Hooks.CalendarFirstDay ? Hooks.CalendarFirstDay() : 0.0);
  // Moments are days with a fraction. If the chosen day is the one with the latest data, the last
  // 24 hours are taken instead of a day still incomplete: latest 45000.6 with day 45000 gives t0 =
  // 44999.6.
  if (!std::isnan(latest) && std::floor(latest) == t0)
    t0 = latest - 1;
  // Minutes between rows. At least 1, because a step of 0 would never bring the loop below to
  // 1440.
  const int step = std::max(1, ProgramSettings->GetInt(QStringLiteral("seAnalTimestep"), 5));
  // The three settings differ in unit, as their conversions below show: avg is in minutes,
  // histDays in days and histFrame in hours.
  const int avg = ProgramSettings->GetInt(QStringLiteral("seAVGInterval"), 15);
  const int histDays = ProgramSettings->GetInt(QStringLiteral("seHistDays"), 30);
  const int histFrame = ProgramSettings->GetInt(QStringLiteral("seHistFrame"), 6);

  TStringList table;
  QString head = QStringLiteral("Дата время");
  for (int i = 0; i < zones; ++i)
    head += QStringLiteral("\tdV зона %1\tДостоверность %1\tШаблон %1").arg(i);
  table.Add(head);
  // What a zone carries through the time loop. In and Out hold device numbers as keys; Last and
  // Flag pass from one step to the next.
  struct TZone {
    TIntList In, Out;
    bool Unknown = false; // a meter the measured data does not know
    double Last = NaN;
    QString Flag;
    TStringList Chart;
  };
  std::vector<TZone> z(static_cast<size_t>(zones));
  for (int i = 0; i < zones; ++i)
    z[size_t(i)].Chart.Add(QStringLiteral("Время\tДостоверный интервал=$00FF00\tПолученное значение=$FF0000"));
  for (const TMeter &m : meters)
    for (int i = 0; i < zones; ++i) {
      TZone &zone = z[size_t(i)];
      const bool feeds = m.EndZone == i + 1, drains = m.StartZone == i + 1;
      // One meter without a device number makes the whole zone unknown, since a balance lacking
      // one of its flows would look like a real figure.
      zone.Unknown |= (feeds || drains) && m.DevNo < 0;
      if (m.DevNo >= 0 && feeds)
        zone.In.Add(m.DevNo, m.Pipe);
      if (m.DevNo >= 0 && drains)
        zone.Out.Add(m.DevNo, m.Pipe);
    }

  THideProgress hide;
  Progress().Show(QStringLiteral("Получение данных"), QStringLiteral(":"));
  // Both ends of the day are included: a step of 5 gives k from 0 to 288, thus 289 rows. The
  // product is taken in 64 bits so a large step cannot overflow.
  for (int k = 0; qint64(k) * step <= 1440; ++k) {
    const double t = t0 + double(k) * step / 1440;
    const QString when = FormatMoment(QStringLiteral("dd.mm.yyyy hh:nn"), t);
    if (Progress().Show(when, QStringLiteral(":")) || Progress().IsCanceled())
      return;
    QString line = when;
    for (TZone &zone : z) {
      const double measured = zone.Unknown || !data ? NaN : data->GetAVGZone(zone.In, zone.Out, t - avg / 1440.0, t);
      if (std::isnan(measured)) {
        // Three cells, as in a normal row, keep the columns of the following zones in place. VAL?
        // marks a missing measurement, XXX below a missing prediction.
        line += QStringLiteral("\tVAL?\tVAL?\tVAL?");
        continue;
      }
      double trust = 0;
      int bestDay = 0;
      const double predicted =
          data->PredictZone(t, zone.In, zone.Out, histDays, histFrame * 3600, avg * 60, trust, bestDay);
      if (std::isnan(predicted)) {
        line += QStringLiteral("\tXXX\tXXX\tXXX");
        continue;
      }
      if (std::isnan(zone.Last))
        zone.Last = measured;
      // The flag set by the previous step marks this point only if the value has risen since. With
      // a prediction of 10 and trust 2 the threshold is 14: a first value of 15 is plotted plain
      // but sets the flag, and a following 16 carries it.
      if (zone.Last >= measured)
        zone.Flag.clear();
      const QString x = FloatToStr(t), value = FloatToStr(measured) + zone.Flag;
      // Two rows share one x, the lower and then the upper edge of the interval, with the value
      // repeated. A prediction of 10 with trust 2 gives 8 and 12; the lower edge is never below 0.
      zone.Chart.Add(x + QLatin1Char('\t') + FloatToStr(std::max(0.0, predicted - trust)) + QLatin1Char('\t') + value);
      zone.Chart.Add(x + QLatin1Char('\t') + FloatToStr(predicted + trust) + QLatin1Char('\t') + value);
      zone.Flag = measured < predicted + 2 * trust ? QString() : QStringLiteral("\r255");
      zone.Last = measured;
      line += QLatin1Char('\t') + Fixed(measured - predicted, 2) + QLatin1Char('\t') + Fixed(trust, 2) +
              QLatin1Char('\t') + QString::number(bestDay);
    }
    table.Add(line);
  }
  FTabs.ShowTableTab(table, QStringLiteral("Анализ зон"));
  TStringList params;
  params.Add(QStringLiteral("Series[1].Pointer.Visible=false"));
  for (int i = 0; i < zones; ++i)
    FTabs.ShowChartTab(z[size_t(i)].Chart, QStringLiteral("Зона ") + QString::number(i + 1), &params);
}

// ---------------------------------------------------------------------------
// The share paid of one day

void TZoneReports::Waterloss24hActionExecute() {
  TDataManager *data = FCtx.DataManager.get();
  const double latest = data ? data->GetMaxMoment(-1) : NaN;
  if (std::isnan(latest))
    throw ERvError(QStringLiteral("Ошибка получения интервала времени из БД."));
  double d = std::floor(Hooks.CalendarFirstDay ? Hooks.CalendarFirstDay() : 0.0);
  QString caption = QStringLiteral("Анализ ") + FormatMoment(QStringLiteral("dd.mm.yyyy"), d);
  if (std::floor(latest) == d) {
    d = latest - 1;
    caption = QStringLiteral("Анализ за 24 часа");
  }
  const auto devices = FZones.GetFlowDevices();
  const auto g = BuildFlowGraph(*devices);
  TIntList in, out;
  // Fills in and out, which GetZoneNodes and ZoneVolume need for each zone below.
  const int zones = FZones.ZoneByFlowDevices(*g, *devices, in, out);
  TStringList table;
  table.Add(QStringLiteral("Зона №\tПодача м3/час\tОплачено %"));
  for (int z = 0; z < zones; ++z) {
    const double billed = LegalDemand(*GetZoneNodes(*g, *devices, in, z));
    const double supply = FZones.ZoneVolume(z, in, out, d - 1, d);
    // No supply, no share.
    const QString share = supply != 0 && std::isfinite(supply) ? Fixed(billed * 100 / supply, 0) : QString();
    // The zone index counts from 0 but is shown from 1. Billed 60 against a supply of 80 gives a
    // share of 75.
    table.Add(QString::number(z + 1) + QLatin1Char('\t') + Fixed(supply, 2) + QLatin1Char('\t') + share);
  }
  FTabs.ShowTableTab(table, caption);
}

// ---------------------------------------------------------------------------
// Losses from the calculation

void TZoneReports::WaterLossPerZoneActionExecute() {
  // Raised outside the try block, so a missing calculation reaches the caller, while failures
  // inside WaterLoss go to the log. The check also guarantees WaterLoss at least one record to
  // divide by.
  if (FCtx.RunDataCount <= 0 || !FCtx.ResFile) {
    throw ERvError(QStringLiteral("Не произведен расчет"));
  }
  try {
    WaterLoss();
  } catch (const std::exception &e) {
    if (Hooks.Log)
      Hooks.Log(FailureText(e), nullptr);
  }
}

void TZoneReports::WaterLoss() {
  VGLayer *junc = FMap.JuncLayer;
  if (!junc)
    throw ERvError(QStringLiteral("Не найдены требуемые слои"));
  const int stepSec = StrToIntDefault(Option("Report Timestep"), 0);
  const int patternSec = StrToIntDefault(Option("Pattern Timestep"), 0);
  // The pattern step divides the time position further down, so it must be positive.
  if (patternSec <= 0)
    throw ERvError(QStringLiteral("Шаг графиков должен быть больше нуля: ") + Option("Pattern Timestep"));
  VGLayer *zones = FMap.DemZone;
  const int zoneCount = zones ? zones->Sem()->Count() : 0;
  const int zoneCol = Col(junc, "DemZone"), demand = Col(junc, "Demand"), pattern = Col(junc, "Pattern");
  // Rows: 0 junctions without a zone, 1..N the zones in table order, N + 1 the total.
  struct TRow {
    double Dem = 0, Pay = 0;
    int Cnt = 0;
  };
  std::vector<TRow> rows(static_cast<size_t>(zoneCount + 2));
  // A reference into rows, valid because the vector is not resized after this point.
  TRow &total = rows.back();
  const int juncs = std::min(FCtx.RunJunc, FCtx.NodeList.Count());
  std::vector<int> rowOf(static_cast<size_t>(std::max(juncs, 0)), 0);
  for (int i = 0; i < juncs; ++i) {
    const qint64 id = FCtx.NodeList.GetKey(i);
    qint64 zone = 0;
    // IndexOf is shifted by one to match the row layout: the zone at position 2 goes to row 3, and
    // a zone no longer in the table, at -1, falls into row 0.
    if (zoneCol > 0 && zones && junc->Sem()->IndexOf(id) >= 0 && TryStrToInt64(junc->Sem()->Get(zoneCol, id, -1), zone))
      rowOf[size_t(i)] = zones->Sem()->IndexOf(zone) + 1;
  }

  THideProgress hide;
  Progress().Show(QString(), QStringLiteral("Подано"));
  std::vector<THydNodeRec> nodes(static_cast<size_t>(std::max(juncs, 0)));
  TStringList chart;
  chart.Add(QStringLiteral("Time=Время\tDemand=Потребление\tSell=Продано"));
  const int records = FCtx.RunDataCount;
  for (int s = 0; s < records; ++s) {
    if (Progress().Percent(s * 100 / records) || Progress().IsCanceled())
      return;
    const float none = std::numeric_limits<float>::quiet_NaN();
    // Cleared before every read, so a node the read leaves untouched counts as missing instead of
    // repeating the demand of the previous record.
    std::fill(nodes.begin(), nodes.end(), THydNodeRec{{none, none, none, none}});
    FResults.ReadWaterNodeRecords(nodes, s);
    double sum = 0;
    for (int i = 0; i < juncs; ++i) {
      const double v = nodes[size_t(i)][TEnumWNodeFld::WN_Demand];
      if (std::isnan(v))
        continue;
      // Dem adds up over all records and becomes a mean only when the table is written.
      rows[size_t(rowOf[size_t(i)])].Dem += v;
      total.Dem += v;
      sum += v;
    }
    chart.Add(QString::number(s) + QLatin1Char('\t') + FloatToStr(sum));
  }

  Progress().Show(QString(), QStringLiteral("Оплачено"));
  VGLayer *pat = FMap.DPatLayer;
  const int legal = Col(pat, "Legal"), dataCol = Col(pat, "Data");
  std::vector<double> curve;
  for (int i = 0; i < juncs; ++i) {
    if (Progress().Percent(i * 100 / juncs) || Progress().IsCanceled())
      return;
    const qint64 id = FCtx.NodeList.GetKey(i);
    TRow &row = rows[size_t(rowOf[size_t(i)])];
    ++row.Cnt;
    if (demand <= 0 || junc->Sem()->IndexOf(id) < 0)
      continue;
    const QString demands = junc->Sem()->Get(demand, id, -1);
    if (demands.isEmpty())
      continue;
    const QStringList d = LinesOf(demands), p = pattern > 0 ? LinesOf(junc->Sem()->Get(pattern, id, -1)) : QStringList();
    for (int k = 0; k < d.size(); ++k) {
      qint64 patRow = -1;
      // A demand line without a usable pattern number falls back to the first row of the pattern
      // table.
      if (k >= p.size() || p[k].isEmpty() || !TryStrToInt64(p[k], patRow))
        patRow = pat && pat->Sem()->Count() > 0 ? pat->Sem()->GetKey(0) : -1;
      const bool known = pat && pat->Sem()->IndexOf(patRow) >= 0;
      // Only Legal "0" excludes a demand here; an empty cell or an unknown pattern still counts as
      // billed. LegalDemand is stricter and requires "1".
      if (known && legal > 0 && pat->Sem()->Get(legal, patRow, -1) == QLatin1String("0"))
        continue;
      const double v = StrToFloatDefault(d[k], 0);
      row.Pay += v;
      total.Pay += v;
      if (!known || dataCol <= 0)
        continue;
      const QStringList mult = LinesOf(pat->Sem()->Get(dataCol, patRow, -1));
      for (int j = 0; j < mult.size(); ++j) {
        // Blank lines are passed over so that a trailing line break does not lengthen the curve.
        if (mult[j].isEmpty())
          continue;
        if (size_t(j) >= curve.size())
          curve.resize(size_t(j) + 1, 0);
        // The curve sums all billed demands per pattern step: a demand of 4 with multipliers 0.5
        // and 1.5 adds 2 and 6.
        curve[size_t(j)] += v * StrToFloatDefault(mult[j], 0);
      }
    }
  }

  // The billed curve repeats as the engine repeats a pattern.
  VGLayer *boolLayer = Named(FMap.Render, "Settings", "Bool");
  // The option holds the row id of "Yes" when Settings:Bool has such a row, otherwise a plain "1".
  const QString yes = boolLayer ? RowNamed(boolLayer, "Yes") : QString();
  const QString smoothText = Option("SmoothPattern");
  const bool smooth = yes.isEmpty() ? smoothText == QLatin1String("1") : smoothText == yes;
  const int len = int(curve.size());
  for (int s = 0; s < records && len > 0; ++s) {
    // Position of the record in pattern steps. With steps of 1800 and 3600 seconds, record 3 is at
    // 1.5; on a curve of 2 and 6 the index wraps from 1 to 0, giving 4 when smoothed and 6 when
    // not.
    const double pos = double(s) * stepSec / patternSec;
    const qint64 whole = FloorToInt64(pos);
    const double frac = pos - double(whole);
    const double a = curve[size_t(IntMod(whole, len))];
    const double v = smooth && frac > 0 ? a + (curve[size_t(IntMod(whole + 1, len))] - a) * frac : a;
    chart.Put(s + 1, chart[s + 1] + QLatin1Char('\t') + FloatToStr(v));
  }
  FTabs.ShowChartTab(chart, QStringLiteral("График утечек"));

  // The table says cubic metres an hour; demands are in the model's flow units.
  const TFlowUnits units = ModelFlowUnits(FMap.Render);
  TStringList table;
  table.Add(QStringLiteral("Зона\tПодано м3/час\tОплачено м3/час\tРазница м3/час\t%\t$RefObj"));
  const int nameCol = Col(zones, "Name");
  for (int r = 0; r < int(rows.size()); ++r) {
    const TRow &row = rows[size_t(r)];
    const double supplied = units.CubicMetresPerHour(row.Dem / records), paid = units.CubicMetresPerHour(row.Pay);
    const bool isZone = r > 0 && r <= zoneCount;
    const qint64 zoneID = isZone ? zones->Sem()->GetKey(r - 1) : 0;
    const QString name = r == 0 ? QStringLiteral("<Не заполнено>")
                         : !isZone ? QStringLiteral("Итого")
                                   : (nameCol > 0 ? zones->Sem()->Get(nameCol, zoneID, -1) : QString());
    QString line = name + QLatin1Char('\t') + Fixed(supplied, 2) + QLatin1Char('\t') + Fixed(paid, 2) +
                   QLatin1Char('\t') + Fixed(supplied - paid, 2) + QLatin1Char('\t');
    // The percentage stays empty without supply. Supplied 50 and paid 40 give 20.0%.
    if (supplied != 0)
      line += Fixed((supplied - paid) / supplied * 100, 1) + QLatin1Char('%');
    if (isZone)
      line += QLatin1Char('\t') + TAlphaRender::EncodeObj(zones, zoneID);
    table.Add(line);
  }
  FTabs.ShowTableTab(table, QStringLiteral("Таблица утечек"));
}
