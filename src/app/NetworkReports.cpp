/*
 * Gathers figures from the layers' attribute tables and from the records of the last calculation
 * into tab-separated tables or a single message. The methods check the layers and settings they
 * need first, and show a table only after it is complete, so a raised error leaves no half-filled
 * tab. The reports over calculated records match a place in a record to an object through NodeList
 * or LinkList of the window's context. NaN is written into a field before each read, and one still
 * there afterwards counts as not delivered.
 */
#include "app/NetworkReports.h"

#include "app/MainContext.h"
#include "app/ObjectCallbacks.h"
#include "app/ReportTabs.h"
#include "app/ResultsFiles.h"
#include "app/TimePositionGuard.h"
#include "core/Errors.h"
#include "core/Numbers.h"
#include "core/NetworkGraph.h"
#include "core/Progress.h"
#include "core/Prompt.h"
#include "core/StringList.h"
#include "core/TextLines.h"
#include "core/AttributeTable.h"
#include "core/IdSet.h"
#include "geo/VectorLayer.h"
#include "map/MapModel.h"
#include "map/MapContext.h"
#include "tools/NetworkChecks.h"
#include "tools/GraphUtils.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <vector>

namespace {

// A field preset to this value can be told from a calculated zero when a read falls short.
constexpr float kNaNf = std::numeric_limits<float>::quiet_NaN();

// A missing layer answers 0, so the callers' single test for a column above 0 covers a missing
// layer as well.
int Col(VGLayer *L, const char *Name) { return L ? L->Sem()->ColID(QLatin1String(Name)) : 0; }

// A number typed into a cell, a comma read as the point; a text that is
// none fails with the conversion's message.
double Number(QStringView Text) {
  return StrToFloat(Text.trimmed().toString().replace(QLatin1Char(','), QLatin1Char('.')));
}

QString Fixed(double V, int Decimals) { return FloatToFixed(V, Decimals); }

// The drawn length of a link: its line, sloped by the elevations of its end
// nodes when both have one.
double DrawnLength(VGLayer &Links, qint64 ID) {
  const std::unique_ptr<TGeometry> g = Links.GetGeom(ID, true);
  double len = g ? g->Perim() : 0;
  VGLayer *f = Links.MasterFLayer(ID), *l = Links.MasterLLayer(ID);
  if (!f || !l)
    return len;
  const int fz = Col(f, "Elevation"), lz = Col(l, "Elevation");
  const qint64 fid = Links.MasterFID(ID), lid = Links.MasterLID(ID);
  // A link can name a node whose row is gone from its master layer, so both rows are looked up
  // before their cells are read. Any gap here leaves the length unsloped.
  if (fz <= 0 || lz <= 0 || f->Sem()->IndexOf(fid) < 0 || l->Sem()->IndexOf(lid) < 0)
    return len;
  const QString z1 = f->Sem()->Get(fz, fid, -1), z2 = l->Sem()->Get(lz, lid, -1);
  if (z1.isEmpty() || z2.isEmpty())
    return len;
  const double dz = Number(z2) - Number(z1);
  // A line of 30 whose ends differ by 40 in elevation gives the root of 900 + 1600, which is 50.
  // Which end is higher makes no difference.
  return std::sqrt(len * len + dz * dz);
}

// The geometric length of a pipe as the export writes it.
double LineLength(VGLayer &Links, qint64 ID) {
  // The elevations are left out here, unlike in DrawnLength, so for a sloping pipe the exported
  // figure is smaller than the drawn one in the pipe report.
  const std::unique_ptr<TGeometry> g = Links.GetGeom(ID, true);
  return g ? g->Perim() : 0;
}

} // namespace

TNetworkReports::TNetworkReports(TMapContext &Map, TMainContext &Ctx, const TResultsFiles &Results,
                                 TObjectCallbacks &Objects, const TReportTabs &Tabs)
    : FMap(Map), FCtx(Ctx), FResults(Results), FObjects(Objects), FTabs(Tabs) {}

// ---------------------------------------------------------------------------
// Lengths by diameter

void TNetworkReports::PipesReportActionExecute() {
  VGLayer *pipes = FMap.PipeLayer;
  if (!pipes)
    return;
  TMemTable &t = *pipes->Sem();
  const bool sewage = FMap.Render.ModelType == QLatin1String("Sewage");
  // Sewage models keep the diameter in another column. A missing diameter column is no error:
  // every pipe then falls into the class -1.
  const int diam = Col(pipes, sewage ? "Size" : "Diameter"), lenCol = Col(pipes, "Length");
  if (t.Count() == 0)
    return;
  struct TClass {
    double Length = 0, Drawn = 0;
    int Count = 0;
  };
  // Classes by the diameter's whole millimetres (a half to the even one);
  // an empty diameter is the class -1.
  std::map<qint64, TClass> classes;
  QString held;
  for (int pos = 0; pos < t.Count(); ++pos) {
    const qint64 id = t.GetKey(pos);
    const QStringView d = diam > 0 ? TextLines::BeforeCR(t.CellView(diam, pos, id, held)).trimmed() : QStringView();
    // The texts "99,6" and "100" both give the class 100, and so does 100.5, while 101.5 gives
    // 102. The key is worked out before held is passed on for the length, as the view d may lie in
    // it.
    const qint64 key = d.isEmpty() ? -1 : RoundToInt64(Number(d));
    TClass &c = classes[key];
    const QStringView len = lenCol > 0 ? t.CellView(lenCol, pos, id, held) : QStringView();
    // A pipe without a typed length adds nothing to the typed sum.
    if (!len.trimmed().isEmpty())
      c.Length += Number(len);
    // The drawn sum takes in pipes without a typed length too, so the two sums of a class may
    // cover different pipes.
    c.Drawn += DrawnLength(*pipes, id);
    ++c.Count;
  }
  TStringList table, chart;
  // The literal is split before F because a hex escape takes every hex digit that follows it:
  // written together, F would become part of the character code.
  table.Add(QStringLiteral("Диаметр\tДлина\x1A" "F\tРасчет\x1A" "F\tКол-во\x1A" "F"));
  chart.Add(QStringLiteral("Диаметр\tДлина"));
  double length = 0, drawn = 0;
  // The map runs in ascending order, so the class of pipes without a diameter, if there is one,
  // comes first in both the table and the pie.
  for (const auto &[d, c] : classes) {
    const QString key = QString::number(d);
    table.Add(key + QLatin1Char('\t') + Fixed(c.Length, 2) + QLatin1Char('\t') + Fixed(c.Drawn, 2) + QLatin1Char('\t') +
              QString::number(c.Count));
    chart.Add(key + QLatin1Char('\t') + Fixed(c.Length, 2));
    length += c.Length;
    drawn += c.Drawn;
  }
  // The row count serves as the total number of pipes, since each row was counted in exactly one
  // class.
  table.Add(QStringLiteral("Итого\t") + Fixed(length, 2) + QLatin1Char('\t') + Fixed(drawn, 2) + QLatin1Char('\t') +
            QString::number(t.Count()));
  FTabs.ShowTableTab(table, QStringLiteral("Отчет по трубам"));
  FTabs.ShowPieTab(chart, QStringLiteral("Диаграмма длина-диаметр"));
}

// ---------------------------------------------------------------------------
// Profile along a route

void TNetworkReports::ReportProfileActionExecute() {
  VGLayer *junc = FMap.JuncLayer;
  if (!junc)
    return;
  if (FMap.Render.CurrentLayer != junc)
    throw ERvError(QStringLiteral("Текущий слой должен быть слоем узлов"));
  TIntList selected;
  junc->GetSelList(selected);
  if (selected.Count() != 1)
    throw ERvError(QStringLiteral("Должен быть выбран один узел, отличающийся от текущего"));
  // The route starts at the selected junction and ends at the current one, so the distances grow
  // from the selected one.
  const qint64 from = selected.GetKey(0), to = junc->CurrentID;
  if (from == to)
    throw ERvError(QStringLiteral("Текущий узел совпадает с выбранным"));
  TMemTable &t = *junc->Sem();
  // An unset chooser acts like a cancelled one: the report ends without a message.
  const QStringList chosen = Hooks.SelectFields ? Hooks.SelectFields(t, {}) : QStringList();
  if (chosen.isEmpty())
    return;
  const int name = t.ColID(QStringLiteral("Name"));
  if (name <= 0)
    throw ERvError(QStringLiteral("Не найдено поле имени узла"));

  const std::unique_ptr<TOXU_Graph> g = BuildNetworkGraph(FMap.Render, GraphFlags::LineWeights);
  const qint64 layer = GraphLayer(junc);
  std::unique_ptr<TIntList> route;
  // Both ends must be in the graph before it is filled; an end with no link is not there and leads
  // to the error below. Fill spreads the distances from the start, and RevTrace then goes back
  // over them from the target.
  if (g->GetPos(layer, from) >= 0 && g->GetPos(layer, to) >= 0) {
    g->Fill(layer, from, true);
    route = g->RevTrace(layer, to);
  }
  if (!route || route->Count() < 2)
    throw ERvError(QStringLiteral("Не удалось построить маршрут"));

  QString header = QStringLiteral("Distance=Расстояние\x1A" "F");
  std::vector<int> cols;
  for (const QString &line : chosen) {
    header += QLatin1Char('\t') + line;
    cols.push_back(t.ColID(NamePart(line)));
  }
  TStringList table;
  table.Add(header);
  for (int i = 0; i < route->Count(); ++i) {
    const qint64 id = route->GetKey(i);
    // The route may pass through reservoirs or tanks, which have no row in the junction table.
    // They get no row here, but the distances of the nodes beyond them still include the way
    // through.
    if (route->GetTag(i) != layer || t.IndexOf(id) < 0)
      continue;
    QString row = FloatToStr(g->GetRes(layer, id));
    // A cell holds the value, a carriage return and the node's name, as in "12.5\rL=J7". A column
    // that was not found gives an empty value instead of being dropped, so the cells stay under
    // their headings.
    for (int c : cols)
      row += QLatin1Char('\t') + (c > 0 ? t.Get(c, id, -1) : QString()) + QStringLiteral("\rL=") + t.Get(name, id, -1);
    table.Add(row);
  }
  FTabs.ShowChartTab(table, QStringLiteral("Профиль"));
}

// ---------------------------------------------------------------------------
// Pipes whose flow turns

void TNetworkReports::PipesFlowChgActionExecute() {
  if (FMap.Render.ModelType != QLatin1String("Water"))
    return;
  if (FCtx.RunDataCount == 0)
    throw ERvError(QStringLiteral("Расчет не произведен"));
  VGLayer *pipes = FMap.PipeLayer;
  if (!pipes)
    return;
  // The first RunPipe entries of LinkList are taken as the pipes. The clamp keeps the index inside
  // the list even if the list and the run's count disagree.
  const int count = std::clamp(FCtx.RunPipe, 0, FCtx.LinkList.Count());
  // A pipe's first flow away from zero sets its direction; NaN once it turned.
  std::vector<double> dir(size_t(count), 0.0);
  std::vector<THydLinkRec> links(size_t(FCtx.LinkList.Count()));
  {
    // The guard lives in a block of its own, so the window's time position is back before the
    // selection changes and the message appears.
    const TTimePositionGuard back(FCtx);
    for (int i = 0; i < FCtx.RunDataCount; ++i) {
      FCtx.TimePosition = i;
      // The same buffer serves all steps. Without the reset, a record that is not wholly read
      // would repeat the flow of the step before.
      for (THydLinkRec &r : links)
        r[TEnumWLinkFld::WL_Flow] = kNaNf;
      FResults.ReadWaterLinkRecords(links, i);
      for (int j = 0; j < count; ++j) {
        double &ref = dir[size_t(j)];
        const double q = links[size_t(j)][TEnumWLinkFld::WL_Flow];
        // A record not wholly written tells nothing about a turn.
        if (std::isnan(ref) || std::isnan(q))
          continue;
        // Cutting toward zero keeps tiny flows from setting a direction: -0.004 becomes zero. With
        // flows 0.004, -1.25 and 2.5 the reference goes 0, -1.25 and then NaN, and the pipe counts
        // as turned.
        const double a = std::trunc(q * 100) / 100;
        if (ref == 0)
          ref = a;
        if ((ref >= 0) != (a >= 0))
          ref = std::numeric_limits<double>::quiet_NaN();
      }
    }
  }
  int turned = 0;
  for (int j = 0; j < count; ++j)
    if (std::isnan(dir[size_t(j)])) {
      // Pipes selected earlier are not deselected here, so the selection can be larger than the
      // number in the message.
      pipes->AddMask(FCtx.LinkList.GetKey(j), TTag::kMaskSelected);
      ++turned;
    }
  pipes->NeedToRepaint = true;
  Prompt().Message(TPromptKind::Information, turned > 0 ? QStringLiteral("Труб с переменным потоком: ") + QString::number(turned)
                                                        : QStringLiteral("Не найдено труб с переменным потоком"));
}

// ---------------------------------------------------------------------------
// Summary

void TNetworkReports::TotalReportActionExecute() {
  VGLayer *opt = FMap.SettLayer;
  if (!opt)
    return;
  // GetPropertyText reads the layer's current object, so the first settings row is made current
  // before the units and the formula are asked for. It stays current afterwards.
  if (opt->Sem()->Count() > 0)
    opt->CurrentID = opt->Sem()->GetKey(0);
  TStringList table;
  table.Add(QStringLiteral("Параметр\tЗначение"));
  const QString &kind = FMap.Render.ModelType;
  // A kind not listed here is shown as it is stored.
  const QString kindText = kind == QLatin1String("Water")    ? QStringLiteral("Водоснабжение")
                           : kind == QLatin1String("Heat")   ? QStringLiteral("Теплоснабжение")
                           : kind == QLatin1String("Sewage") ? QStringLiteral("Водоотведение")
                                                             : kind;
  table.Add(QStringLiteral("Тип модели\t") + kindText);
  for (VGLayer *l : {FMap.JuncLayer, FMap.ResrLayer, FMap.TankLayer, FMap.PipeLayer, FMap.PumpLayer, FMap.ValvLayer})
    if (l)
      table.Add(l->Caption + QLatin1Char('\t') + QString::number(l->Sem()->Count()));
  table.Add(QStringLiteral("Единицы потока\t") + FObjects.GetPropertyText(QStringLiteral("VolUnit"), opt));
  table.Add(QStringLiteral("Формула потерь\t") + FObjects.GetPropertyText(QStringLiteral("Headloss"), opt));
  if (const int q = Col(FMap.JuncLayer, "InitQual"); q > 0) {
    TMemTable &t = *FMap.JuncLayer->Sem();
    int set = 0;
    QString held;
    // Any non-empty cell counts, a typed "0" included.
    for (int pos = 0; pos < t.Count(); ++pos)
      if (!t.CellView(q, pos, t.GetKey(pos), held).isEmpty())
        ++set;
    if (set > 0)
      table.Add(QStringLiteral("Расчет качества\t") + QString::number(set));
  }
  FTabs.ShowTableTab(table, QStringLiteral("Сводный отчет"));
}

// ---------------------------------------------------------------------------
// Pipe lengths into a table by name

void TNetworkReports::PipeLenByNameActionExecute() {
  VGLayer *pipes = FMap.PipeLayer;
  if (!pipes)
    return;
  const QStringList files = Prompt().ChooseOpenFiles(QStringLiteral("Открыть"), QStringLiteral("*.csv|*.csv"), false);
  if (files.isEmpty() || files.first().isEmpty())
    return;
  const QString file = files.first();
  TMemTable table;
  if (!table.LoadTable(file))
    throw ERvError(QStringLiteral("Не удалось прочитать таблицу ") + file);
  int len = table.ColID(QStringLiteral("Len"));
  if (len <= 0)
    len = table.AddCol(QStringLiteral("Len"));
  const int name = Col(pipes, "Name");
  // The first column of the file is the key, looked up among the pipes' names. Without a Name
  // column in the pipe layer the loop is passed over, but the file is still saved.
  for (int pos = 0; name > 0 && table.ColCnt(false) > 0 && pos < table.Count(); ++pos) {
    const qint64 row = table.GetKey(pos);
    qint64 pipe = -1;
    // A row whose name matches no pipe keeps the Len it had.
    if (pipes->Sem()->Find(name, table.Get(1, row, -1), pipe))
      table.Put(len, row, Fixed(LineLength(*pipes, pipe), 2), 0);
  }
  // The result overwrites the chosen file.
  table.SaveToFile(file);
}

// ---------------------------------------------------------------------------
// Mean demand of the selected junctions

void TNetworkReports::AVGDemandOfSelectedActionExecute() {
  if (FMap.Render.ModelType != QLatin1String("Water"))
    throw ERvError(QStringLiteral("Применимо только для водоснабжения"));
  const int steps = FCtx.RunDataCount;
  if (steps == 0)
    throw ERvError(QStringLiteral("Не выполнен расчет"));
  // The selected junctions' places in a record, found once.
  std::vector<int> chosen;
  // An index below both RunJunc and the list's count is also valid in nodes, which is sized from
  // the same list.
  if (VGLayer *junc = FMap.JuncLayer)
    for (int j = 0; j < std::min(FCtx.RunJunc, FCtx.NodeList.Count()); ++j)
      if (junc->Sem()->IsMask(FCtx.NodeList.GetKey(j), TTag::kMaskSelected))
        chosen.push_back(j);
  // Declared before the progress is shown, so that it is hidden on the cancelling exception as
  // well.
  const THideProgress hide;
  Progress().Show(QString(), QStringLiteral("Баланс"));
  std::vector<THydNodeRec> nodes(size_t(FCtx.NodeList.Count()));
  double sum = 0;
  for (int i = 0; i < steps; ++i) {
    // The product is taken in 64 bits, since i * 100 passes the int range beyond some 21 million
    // steps. A cancel ends in an error, so no mean of a partial run is shown.
    if (Progress().Percent(int(qint64(i) * 100 / steps)) || Progress().IsCanceled())
      throw ERvError(QStringLiteral("Не выполнен расчет"));
    // With no junction selected no record is read, and the message gives 0.00.
    if (chosen.empty())
      break;
    for (THydNodeRec &r : nodes)
      r[TEnumWNodeFld::WN_Demand] = kNaNf;
    FResults.ReadWaterNodeRecords(nodes, i);
    for (int j : chosen)
      if (const double d = nodes[size_t(j)][TEnumWNodeFld::WN_Demand]; !std::isnan(d))
        sum += d;
  }
  // The mean is that of the junctions' total, not of one junction: two junctions drawing 2 and 3
  // in each of 24 records sum to 120 and give 5.00.
  Prompt().Message(TPromptKind::Information,
                   QStringLiteral("Среднее потребление выделенных узлов в час: ") + Fixed(sum / steps, 2));
}

// ---------------------------------------------------------------------------
// Self-tests of the network

void TNetworkReports::TestNetworkActionExecute() {
  TStringList lines;
  // Takes over one test's list and copies its lines; a null list counts as one without findings,
  // which is how the tests below are passed over when there is no pipe layer.
  auto add = [&lines](std::unique_ptr<TStringList> Found, const char *Nothing) {
    if (Found && Found->Count() > 0)
      lines.AddStrings(*Found);
    else
      lines.Add(QString::fromUtf8(Nothing));
  };
  // Without a model there is no junction layer and no pipe layer: every test
  // reports that it found nothing.
  VGLayer *pipes = FMap.PipeLayer;
  add(FindSuspiciousPoints(FMap.Render), "Подозрительных точек не найдено");
  add(pipes ? FindLoops(pipes) : nullptr, "Самопересечений труб не найдено");
  add(pipes ? FindRepeatedLinks(pipes) : nullptr, "Повторов не найдено");
  add(pipes ? FindShortLinks(pipes) : nullptr, "Не найдено коротких труб");
  FTabs.ShowLogTab(lines, QStringLiteral("Автотест"));
}
