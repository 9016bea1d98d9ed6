/*
 * Divides a water network into zones at its flow meters, stores them, and derives and checks their
 * night inflow. FindZonesActionExecute cuts the metered pipes out of a graph, numbers the parts
 * and writes zone rows and junction references. RecalcZoneInflowActionExecute reads those
 * references back to assign meters to zones and stores a norm for each zone, which
 * CheckMinInflowActionExecute compares with one night. The commands therefore build on each other
 * in that order. NaN stands for "no value" in the measurements and for "not reached" in the
 * graph's results.
 */
#include "app/SupplyZones.h"

#include "app/MainContext.h"
#include "app/ReportTabs.h"
#include "core/DateTimeFormat.h"
#include "core/Errors.h"
#include "core/Numbers.h"
#include "core/NetworkGraph.h"
#include "core/SettingsStore.h"
#include "core/Progress.h"
#include "core/Prompt.h"
#include "core/StringList.h"
#include "core/UndoTransaction.h"
#include "core/IdList.h"
#include "core/AttributeTable.h"
#include "geo/Geometry.h"
#include "geo/VectorLayer.h"
#include "map/LinkStates.h"
#include "map/MapModel.h"
#include "map/MapContext.h"
#include "tools/GraphUtils.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Answers 0 for a null layer, so the callers' test for an id of 0 or less covers a missing layer
// and a missing column together.
int Col(const VGLayer *L, const char *Name) { return L ? L->Sem()->ColID(QLatin1String(Name)) : 0; }

QString Fixed2(double V) { return FloatToFixed(V, 2); }

} // namespace

bool TSupplyZones::MeasuresFlow(const QString &Field, bool OnlyLine) {
  // The two-character break comes first in the pattern and empty parts are skipped, so a trailing
  // line break does not count as a second line. "ResFlow" followed by another non-empty line
  // passes without OnlyLine and fails with it.
  const QStringList lines = Field.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")), Qt::SkipEmptyParts);
  return !lines.isEmpty() && (!OnlyLine || lines.size() == 1) && NamePart(lines[0]) == QLatin1String("ResFlow");
}

TSupplyZones::TSupplyZones(TMapContext &Map, const TMainContext &Ctx, const TReportTabs &Tabs)
    : FMap(Map), FCtx(Ctx), FTabs(Tabs) {}

// Ends that cannot be found stay 0. Callers need no separate error path, because they look the
// node up in the graph before filling from it.
TSupplyZones::TPipeEnds TSupplyZones::PipeEnds(qint64 Pipe) const {
  TPipeEnds e;
  VGLayer *p = FMap.PipeLayer;
  if (!p || p->GeomPointCnt(Pipe, true) < 0)
    return e;
  if (VGLayer *f = p->MasterFLayer(Pipe)) {
    e.FL = GraphLayer(f);
    e.FID = p->MasterFID(Pipe);
  }
  if (VGLayer *l = p->MasterLLayer(Pipe)) {
    e.LL = GraphLayer(l);
    e.LID = p->MasterLID(Pipe);
  }
  return e;
}

// ---------------------------------------------------------------------------
// Meters and the partition

std::unique_ptr<TIntList> TSupplyZones::GetFlowDevices() const {
  // Keeps a device only if flow is its single field, its reference leads to an existing row of the
  // pipe layer and that pipe is not closed. A missing layer or column gives an empty list, not
  // null.
  auto list = std::make_unique<TIntList>();
  VGLayer *dev = FMap.DevLayer, *pipes = FMap.PipeLayer;
  const int ref = Col(dev, "Ref"), field = Col(dev, "Field");
  if (!dev || !pipes || ref <= 0 || field <= 0)
    return list;
  const int status = Col(pipes, "Status");
  const TLinkStates states = TLinkStates::Of(FMap.Render);
  TMemTable &t = *dev->Sem();
  for (int r = 0; r < t.Count(); ++r) {
    const qint64 id = t.GetKey(r);
    if (!MeasuresFlow(t.Get(field, id, -1), true))
      continue;
    VGLayer *l = nullptr;
    qint64 pipe = 0;
    if (!FMap.Render.DecodeObj(t.Get(ref, id, -1), l, pipe) || l != pipes || pipes->Sem()->IndexOf(pipe) < 0)
      continue;
    // Without a Status column no pipe counts as closed.
    if (status > 0 && states.Closed(pipes->Sem()->Get(status, pipe, -1)))
      continue;
    list->Add(id, pipe);
  }
  return list;
}

// Changes Graph: the metered pipes stay cut afterwards, and FindZonesActionExecute relies on that
// when it fills the zones again. Each meter whose downstream end no earlier fill has reached opens
// a new zone, so the first meter always opens one and the answer is 0 only for an empty device
// list.
int TSupplyZones::ZoneByFlowDevices(TOXU_Graph &Graph, const TIntList &Devices, TIntList &InList,
                                    TIntList &OutList) const {
  const int n = Devices.Count();
  std::vector<TPipeEnds> ends(static_cast<size_t>(n));
  for (int d = 0; d < n; ++d) {
    ends[size_t(d)] = PipeEnds(Devices.GetTag(d));
    const TPipeEnds &e = ends[size_t(d)];
    // Both directions go, and for all meters before the first fill; otherwise a fill could run
    // through a meter not yet cut and join two zones.
    Graph.Remove(e.FL, e.FID, e.LL, e.LID);
    Graph.Remove(e.LL, e.LID, e.FL, e.FID);
  }
  // A node missing from the graph has a negative position and counts as not reached.
  const auto reached = [&Graph](qint64 L, qint64 ID) {
    const int p = Graph.GetPos(L, ID);
    return p >= 0 && size_t(p) < Graph.Res.size() && !std::isnan(Graph.Res[size_t(p)]);
  };
  std::vector<int> endZone(size_t(n), -1), startZone(size_t(n), -1), sizes;
  for (int d = 0; d < n; ++d) {
    if (endZone[size_t(d)] >= 0)
      continue;
    const int z = int(sizes.size());
    InList.Add(z, Devices.GetKey(d));
    endZone[size_t(d)] = z;
    const TPipeEnds &e = ends[size_t(d)];
    // If the downstream node is not in the graph, the zone has size 0. The results are then reset
    // to NaN, since the marks of the previous fill would otherwise assign that zone's meters to
    // this one.
    if (Graph.GetPos(e.LL, e.LID) >= 0)
      sizes.push_back(Graph.Fill(e.LL, e.LID, true));
    else {
      sizes.push_back(0);
      Graph.Res.assign(size_t(Graph.Count()), NaN);
    }
    // Files each meter end under the first zone that reaches it. The opening meter takes part too,
    // as its upstream end may lie in the zone it feeds. An upstream end that no fill reaches, such
    // as one on the source side, enters no list.
    for (int k = 0; k < n; ++k) {
      const TPipeEnds &o = ends[size_t(k)];
      if (endZone[size_t(k)] < 0 && reached(o.LL, o.LID)) {
        endZone[size_t(k)] = z;
        InList.Add(z, Devices.GetKey(k));
      }
      if (startZone[size_t(k)] < 0 && reached(o.FL, o.FID)) {
        startZone[size_t(k)] = z;
        OutList.Add(z, Devices.GetKey(k));
      }
    }
  }
  // The largest zone becomes 0; among equal sizes the zone found first
  // keeps the smaller number.
  const int zones = int(sizes.size());
  std::vector<int> order(static_cast<size_t>(zones));
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](int A, int B) { return sizes[size_t(A)] > sizes[size_t(B)]; });
  std::vector<int> number(static_cast<size_t>(zones));
  // Turns the order around into old number to new number. Sizes 3, 10, 3 give the order 1, 0, 2,
  // so old zone 1 becomes 0, old zone 0 becomes 1 and zone 2 stays 2.
  for (int i = 0; i < zones; ++i)
    number[size_t(order[size_t(i)])] = i;
  TIntList *lists[] = {&InList, &OutList};
  for (TIntList *l : lists) {
    TIntList renumbered;
    for (int i = 0; i < l->Count(); ++i)
      renumbered.Add(number[size_t(l->GetKey(i))], l->GetTag(i));
    l->Clear();
    for (int i = 0; i < renumbered.Count(); ++i)
      l->Add(renumbered.GetKey(i), renumbered.GetTag(i));
  }
  return zones;
}

// Zone has to be a key of the same kind as in the lists: a partition number with those of
// ZoneByFlowDevices, a row id with those of GetZoneDevices.
double TSupplyZones::ZoneVolume(qint64 Zone, const TIntList &InList, const TIntList &OutList, double MinMoment,
                                double MaxMoment) const {
  TDataManager *data = FCtx.DataManager.get();
  double sum = NaN;
  const auto add = [&](const TIntList &L, double Sign) {
    for (int i = 0; i < L.Count(); ++i) {
      if (L.GetKey(i) != Zone || !data)
        continue;
      const int no = data->DevID(L.GetTag(i));
      const double v = no < 0 ? NaN : data->GetAVG(no, MinMoment, MaxMoment);
      // The sum turns from NaN into a number at the first usable value, so a meter without data is
      // left out and not taken for a measured zero. Feeding meters of 12 and 5 and a draining one
      // of 4 give 13; with no values at all the answer stays NaN.
      if (!std::isnan(v))
        sum = (std::isnan(sum) ? 0.0 : sum) + Sign * v;
    }
  };
  add(InList, 1);
  add(OutList, -1);
  return sum;
}

void TSupplyZones::GetZoneDevices(TIntList &InList, TIntList &OutList) const {
  // Works from the zone ids stored in the junctions at both ends of the metered pipe, not from a
  // graph. With a layer or column missing, both lists are left empty.
  InList.Clear();
  OutList.Clear();
  VGLayer *dev = FMap.DevLayer, *junc = FMap.JuncLayer, *pipes = FMap.PipeLayer;
  const int ref = Col(dev, "Ref"), field = Col(dev, "Field"), zone = Col(junc, "DemZone");
  if (!dev || !junc || !pipes || ref <= 0 || field <= 0 || zone <= 0)
    return;
  TDataManager *data = FCtx.DataManager.get();
  TMemTable &t = *dev->Sem();
  for (int r = 0; r < t.Count(); ++r) {
    const qint64 id = t.GetKey(r);
    VGLayer *l = nullptr;
    qint64 pipe = 0;
    if (!MeasuresFlow(t.Get(field, id, -1), false) || !FMap.Render.DecodeObj(t.Get(ref, id, -1), l, pipe) ||
        l != pipes || pipes->Sem()->IndexOf(pipe) < 0 || pipes->GeomPointCnt(pipe, true) < 0)
      continue;
    const bool known = data && data->DevID(id) >= 0;
    const auto zoneAt = [&](VGLayer *Node, qint64 NodeID) {
      // A device the measured data does not know gets an empty text for both ends, and the
      // comparison below then drops it.
      return known && Node == junc ? junc->Sem()->Get(zone, NodeID, -1) : QString();
    };
    const QString from = zoneAt(pipes->MasterFLayer(pipe), pipes->MasterFID(pipe));
    const QString to = zoneAt(pipes->MasterLLayer(pipe), pipes->MasterLID(pipe));
    // A meter with both ends in one zone is left out: it would be added and subtracted with the
    // same value.
    if (from == to)
      continue;
    // An end outside the junction layer or without a zone has an empty text, so such a meter is
    // filed for its other end only.
    qint64 key = 0;
    if (!from.isEmpty() && TryStrToInt64(from, key))
      OutList.Add(key, id);
    if (!to.isEmpty() && TryStrToInt64(to, key))
      InList.Add(key, id);
  }
}

// Slides a window of p values over the list. With p = 2 the values 5, 4, 3, 0, 2 give the means
// 4.5 and 3.5; the windows touching the 0 do not count, and the answer is 3.5 with two decimals.
// Fewer than p values, or a period of 0 or less, give an empty text.
QString TSupplyZones::MinPeriodAverage(const std::vector<double> &Values) const {
  const int p = ProgramSettings->GetInt(QStringLiteral("seInflowPeriod"), 7);
  if (p <= 0)
    return QString();
  double best = NaN;
  for (int s = 0; s + p <= int(Values.size()); ++s) {
    double sum = 0;
    bool counts = true;
    for (int k = s; k < s + p && counts; ++k) {
      const double v = Values[size_t(k)];
      // A missing, zero or negative value spoils each window that contains it, so a mean always
      // covers p unbroken nights.
      counts = !std::isnan(v) && v > 0;
      sum += v;
    }
    if (counts && (std::isnan(best) || sum / p < best))
      best = sum / p;
  }
  return std::isnan(best) ? QString() : Fixed2(best);
}

void TSupplyZones::ClearZones() {
  if (VGLayer *junc = FMap.JuncLayer)
    if (const int zone = Col(junc, "DemZone"); zone > 0) {
      TMemTable &t = *junc->Sem();
      for (int r = 0; r < t.Count(); ++r)
        if (!t.StoredView(zone, r).isEmpty())
          t.Put(zone, t.GetKey(r), QString(), 0);
    }
  if (VGLayer *zones = FMap.DemZone) {
    TMemTable &t = *zones->Sem();
    // Backwards, because deleting a row shifts the ones behind it.
    for (int r = t.Count() - 1; r >= 0; --r) {
      const qint64 id = t.GetKey(r);
      const QString refused = zones->GeomPointCnt(id, true) >= 0 ? zones->DelGeom(id) : QString();
      if (!refused.isEmpty())
        throw ERvError(refused);
      // Checked again, since the row may already have gone with its geometry.
      if (t.IndexOf(id) >= 0)
        t.DelRow(id, -1, -1, true);
    }
  }
}

// ---------------------------------------------------------------------------
// Find zones

void TSupplyZones::FindZonesActionExecute() {
  // Raises for missing layers or columns and asks about existing zones before anything is changed.
  // Then it clears the old zones, parts the network and writes one row for each zone that can be
  // filled.
  VGLayer *junc = FMap.JuncLayer, *zones = FMap.DemZone;
  if (!junc)
    throw ERvError(QStringLiteral("Не найден слой: Узлы"));
  if (!zones)
    throw ERvError(QStringLiteral("Не найден слой: Зоны потребления"));
  const int zoneCol = Col(junc, "DemZone");
  if (zoneCol <= 0)
    throw ERvError(QStringLiteral("Не найден столбец слоя Узлов: Зона потребления"));
  if (zones->Sem()->Count() > 0 &&
      Prompt().Ask(QStringLiteral("Имеющаяся информация о зонах будет потеряна. Продолжить?"), TButtons::YesNo) !=
          TAnswer::Yes)
    return;
  {
    // The old zones and the new ones are one step for the user.
    TUndoTransaction step(QStringLiteral("Поиск и заполнение зон потребления"));
    THideProgress hide;
    Progress().Show(QStringLiteral("ожидайте..."), QStringLiteral("Поиск зон"));
    ClearZones();
    if (Hooks.SyncLayerTree)
      Hooks.SyncLayerTree();
    const auto devices = GetFlowDevices();
    const auto g = BuildNetworkGraph(FMap.Render, GraphFlags::PipesBothWays | GraphFlags::LinksBothWays);
    TIntList in, out;
    const int count = ZoneByFlowDevices(*g, *devices, in, out);
    // Happens when GetFlowDevices finds no meter. ClearZones has already run at this point.
    if (count == 0)
      throw ERvError(QStringLiteral("Не удалось зонировать сеть"));
    TMemTable &zt = *zones->Sem();
    const int name = Col(zones, "Name"), number = Col(zones, "Number");
    const qint64 junctions = GraphLayer(junc);
    for (int k = 0; k < count; ++k) {
      // The seed: the first feeding meter's downstream end, else the first
      // draining meter's upstream end.
      TPipeEnds e;
      qint64 seedL = 0, seedID = 0;
      if (const int i = in.IndexOf(k); i >= 0) {
        e = PipeEnds(devices->GetTag(devices->IndexOf(in.GetTag(i))));
        seedL = e.LL;
        seedID = e.LID;
      } else if (const int o = out.IndexOf(k); o >= 0) {
        e = PipeEnds(devices->GetTag(devices->IndexOf(out.GetTag(o))));
        seedL = e.FL;
        seedID = e.FID;
      }
      if (seedL == 0 || g->GetPos(seedL, seedID) < 0)
        continue;
      // The graph keeps only the results of its latest fill, so each zone is filled anew to learn
      // its nodes. The cuts made by ZoneByFlowDevices still bound it.
      g->Fill(seedL, seedID, true);
      // ClearZones emptied the table, so ids start at 1. Zones of size 0 are numbered last, and
      // skipping them above leaves no gap: zone k gets row k + 1, the id under which
      // CheckMinInflowActionExecute looks it up.
      const qint64 row = zt.Count() + 1;
      std::vector<TFPoint> points;
      std::vector<qint64> members;
      for (int p = 0; p < g->Count(); ++p) {
        if (std::isnan(g->Res[size_t(p)]))
          continue;
        qint64 id = 0;
        VGLayer *l = g->DecodeAs<VGLayer>(p, id);
        if (!l || l->GeomPointCnt(id, true) <= 0)
          continue;
        // Only junctions are given the zone's id; other nodes with geometry just add their point
        // to the shape.
        if (qint64(l->Handle()) == junctions)
          members.push_back(id);
        points.push_back(l->GeomPoint(id, 0));
      }
      // NewShape needs points, so a zone without them gets a bare row and can still carry its name
      // and number.
      if (points.empty())
        zt.Add(row);
      else
        zones->NewShape(1, points.data(), int(points.size()), &row);
      if (name > 0)
        zt.Put(name, row, QStringLiteral("Зона №") + QString::number(k + 1), 0);
      if (number > 0)
        zt.Put(number, row, QString::number(k + 1), 0);
      // Junctions store the row id, not the displayed number; GetZoneDevices reads this text back
      // as its list key.
      const QString rowText = QString::number(row);
      for (const qint64 id : members)
        junc->Sem()->Put(zoneCol, id, rowText, 0);
      junc->NeedToRepaint = true;
    }
    zones->NeedToRepaint = true;
  }
  if (Hooks.SyncLayerTree)
    Hooks.SyncLayerTree();
  // Asked after the block above has closed its undo step, so the norms become a separate step.
  if (Prompt().Ask(QStringLiteral("Произвести поиск базы ночного втекания по зонам?"), TButtons::YesNo) == TAnswer::Yes)
    RecalcZoneInflowActionExecute();
}

// ---------------------------------------------------------------------------
// The night norm and the night check

void TSupplyZones::RecalcZoneInflowActionExecute() {
  // For each zone, collects the mean inflow of the last nights up to the first selected day and
  // stores the smallest period mean as the norm. Cancelling the question leaves before anything is
  // written.
  VGLayer *zones = FMap.DemZone;
  if (!zones)
    throw ERvError(QStringLiteral("Не найден слой: Зоны потребления"));
  if (zones->Sem()->Count() == 0)
    throw ERvError(QStringLiteral("Зоны потребления не определены"));
  const int norm = Col(zones, "NormVolume"), name = Col(zones, "Name");
  if (norm <= 0)
    throw ERvError(QStringLiteral("Не найден столбец нормального ночного втекания зон водоснабжения"));
  TIntList in, out;
  GetZoneDevices(in, out);
  const int days = ProgramSettings->GetInt(QStringLiteral("seNightInflow"), 360);
  const TAnswer a = Prompt().Ask(QStringLiteral("Суток для анализа: ") + QString::number(days) +
                                     QStringLiteral("\r\nОтобразить графики по окончании расчета?"),
                                 TButtons::YesNoCancel);
  if (a == TAnswer::Cancel)
    return;
  // Drops the time of day, so that adding NightFrom and NightTo lands on 03:00 and 05:00.
  const double d = std::floor(Hooks.CalendarFirstDay ? Hooks.CalendarFirstDay() : 0.0);
  TUndoTransaction step(QStringLiteral("Расчет минимума ночного втекания"));
  THideProgress hide;
  Progress().Show(QString(), QStringLiteral("Ночное втекание"));
  TMemTable &t = *zones->Sem();
  TStringList params;
  params.Add(QStringLiteral("TimeStep=1"));
  params.Add(QStringLiteral("AxisXType=Date"));
  for (int i = 0; i < t.Count(); ++i) {
    if (Progress().Percent(i * 100 / t.Count()) || Progress().IsCanceled())
      break;
    // A negative day count gives an empty list, and the loop over the nights does not run.
    std::vector<double> values(size_t(std::max(days, 0)), NaN);
    TStringList chart;
    chart.Add(QStringLiteral("Date=Дата\tVolume=Ночное втекание"));
    // Counts back from the oldest night, so the chart's dates ascend while the list holds the
    // newest first. With 3 days and d = 100, nights 98, 99, 100 go to places 2, 1, 0. The reversed
    // order does not alter the mean of neighbouring nights.
    for (int m = days - 1; m >= 0; --m) {
      const double day = d - m;
      const double v = ZoneVolume(i + 1, in, out, day + NightFrom, day + NightTo);
      values[size_t(m)] = v;
      // A night without data is absent from the chart but keeps its NaN in the list, so a period
      // cannot bridge the gap.
      if (!std::isnan(v))
        chart.Add(QString::number(qint64(day)) + QLatin1Char('\t') + FloatToStr(v));
    }
    const QString value = MinPeriodAverage(values);
    const qint64 id = t.GetKey(i);
    // An empty result replaces the old norm too, and CheckMinInflowActionExecute then refuses to
    // run until the zone has one.
    t.Put(norm, id, value, 0);
    if (a == TAnswer::Yes)
      FTabs.ShowChartTab(chart, (name > 0 ? t.Get(name, id, -1) : QString()) + QLatin1Char(' ') + value, &params);
  }
}

void TSupplyZones::CheckMinInflowActionExecute() {
  // Parts the network afresh and compares each zone's inflow on the last selected day with its
  // stored norm. The stored rows have to match this partition, since zone z is paired with row z +
  // 1.
  VGLayer *zones = FMap.DemZone;
  if (!zones)
    throw ERvError(QStringLiteral("Не найден слой зон водоснабжения"));
  if (zones->Sem()->Count() == 0)
    throw ERvError(QStringLiteral("Не определены зоны водоснабжения"));
  const int norm = Col(zones, "NormVolume"), name = Col(zones, "Name");
  if (norm <= 0 || name <= 0)
    throw ERvError(QStringLiteral("Не найден столбец нормального ночного втекания зон водоснабжения"));
  const auto devices = GetFlowDevices();
  const auto g = BuildNetworkGraph(FMap.Render, 0);
  TIntList in, out;
  const int count = ZoneByFlowDevices(*g, *devices, in, out);
  const double d = std::floor(Hooks.CalendarLastDay ? Hooks.CalendarLastDay() : 0.0);
  TDataManager *data = FCtx.DataManager.get();
  const double latest = data ? data->GetMaxMoment(-1) : NaN;
  // Refuses a night that is still incomplete: if the newest value is from 04:48 of that day (d +
  // 0.2), it lies before the window's end at 05:00.
  if (!std::isnan(latest) && std::floor(latest) == d && latest - d < NightTo)
    throw ERvError(QStringLiteral("Построение на выбранные сутки невозможно ввиду отсутствия данных."));
  const QChar sub(0x1A);
  TStringList table;
  table.Add(QStringLiteral("Название зоны\tНорма м3/час\tЗамер\tVol=Превышение м3/час") + sub +
            QStringLiteral("F\tPerc=Превышение в %") + sub + QStringLiteral("F\t$RefObj"));
  TMemTable &t = *zones->Sem();
  for (int z = 0; z < count; ++z) {
    const qint64 id = z + 1;
    if (t.IndexOf(id) < 0)
      throw ERvError(QStringLiteral("Зона №") + QString::number(z + 1) + QStringLiteral(" не определена"));
    const QString zoneName = t.Get(name, id, -1), normText = t.Get(norm, id, -1);
    if (normText.isEmpty())
      throw ERvError(QStringLiteral("Зона ") + zoneName + QStringLiteral(" не заполнена норма ночного втекания"));
    const double n = StrToFloat(normText);
    // The lists come from the partition here, so the key is z and not the row id.
    const double measured = ZoneVolume(z, in, out, d + NightFrom, d + NightTo);
    // A night without a value leaves its cells empty; a norm of 0 gives no share.
    QString m, excess, percent;
    if (!std::isnan(measured)) {
      // Inflow below the norm counts as no excess. Norm 8 and measured 10.3 give an excess of 2.3
      // and a share of 28.75, cut to 28 percent.
      const double x = std::max(measured - n, 0.0);
      m = Fixed2(measured);
      excess = Fixed2(x);
      const double share = x * 100 / n;
      if (n != 0 && std::isfinite(share))
        percent = QString::number(TruncToInt64(share));
    }
    table.Add(zoneName + QLatin1Char('\t') + Fixed2(n) + QLatin1Char('\t') + m + QLatin1Char('\t') + excess +
              QLatin1Char('\t') + percent + QLatin1Char('\t') + TAlphaRender::EncodeObj(zones, id));
  }
  FTabs.ShowTableTab(table, QStringLiteral("Ночное втекание ") + FormatMoment(QStringLiteral("dd.mm.yyyy"), d));
}
