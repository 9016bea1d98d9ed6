#include "tools/NetworkChecks.h"

#include "core/Errors.h"
#include "core/IdSearch.h"
#include "core/Numbers.h"
#include "core/Prompt.h"
#include "core/UndoTransaction.h"
#include "core/IdList.h"
#include "core/AttributeTable.h"
#include "geo/LayerTransform.h"
#include "geo/VectorLayer.h"
#include "map/MapModel.h"
#include "tools/ParamDialog.h"
#include "tools/WalkProgress.h"

#include <cmath>
#include <numbers>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

constexpr quint8 kSelected = 0x20;

QString ModelLayerName(const char *Name) { return QStringLiteral("Model") + QChar(0x08) + QLatin1String(Name); }

// The smallest positive diameter among the links tied to the node, of every
// layer that has a Diameter column; 0 when there is none.
double SmallestDiameterAt(VGLayer *Node, qint64 NodeID, double Best) {
  if (!Node)
    return Best;
  TIntList links;
  Node->GetSlaveList(NodeID, &links, nullptr);
  for (int i = 0; i < links.Count(); ++i) {
    auto *layer = dynamic_cast<VGLayer *>(links.GetObj(i));
    const int col = layer ? layer->Sem()->ColID(QStringLiteral("Diameter")) : 0;
    if (col == 0)
      continue;
    const double d = StrToFloatDefault(layer->Sem()->Get(col, links.GetKey(i), -1), 0);
    if (d > 0 && (Best == 0 || d < Best))
      Best = d;
  }
  return Best;
}

bool Missing(TMemTable &Sem, int Col, qint64 ID) { return StrToFloatDefault(Sem.Get(Col, ID, -1), 0) == 0; }

// The rows of the transform dialog; SkipSide only for one layer.
TParamRequest TransformRequest(bool WithSkipSide) {
  TParamRequest r;
  r.Caption = QStringLiteral("Преобразование");
  r.Struct.Add(QStringLiteral("Name\tCaption\tType\tList"));
  const struct {
    const char *Name, *Caption, *Default;
  } rows[] = {{"Rotate", "Градусов против ч/с", "0"}, {"MultX", "Домножение X", "1"}, {"MultY", "Домножение Y", "1"},
              {"AddX", "Добавка X", "0"},           {"AddY", "Добавка Y", "0"}};
  for (const auto &row : rows) {
    r.Struct.Add(QLatin1String(row.Name) + QLatin1Char('\t') + QString::fromUtf8(row.Caption) +
                 QStringLiteral("\tF\t"));
    r.Presets.Add(QLatin1String(row.Name) + QLatin1Char('=') + QLatin1String(row.Default));
  }
  if (WithSkipSide) {
    r.Struct.Add(QStringLiteral("SkipSide\tПропуск крайних точек\tL\t0=нет") + QChar(0x1A) + QStringLiteral("1=да"));
    r.Presets.Add(QStringLiteral("SkipSide=0"));
  }
  return r;
}

struct TTransform {
  double Angle, MultX, MultY, AddX, AddY;
};

TTransform ReadTransform(const TStringList &Values) {
  return {StrToFloat(Values.Values(QStringLiteral("Rotate"))) * std::numbers::pi / 180,
          StrToFloat(Values.Values(QStringLiteral("MultX"))), StrToFloat(Values.Values(QStringLiteral("MultY"))),
          StrToFloat(Values.Values(QStringLiteral("AddX"))), StrToFloat(Values.Values(QStringLiteral("AddY")))};
}

// The links tied to a point object, in tie order (a link tied by both ends
// once per end).
void AppendLinks(VGLayer *Node, qint64 NodeID, std::vector<std::pair<qint64, VGLayer *>> &Out) {
  if (!Node)
    return;
  for (const bool start : {true, false}) {
    TIntList links;
    Node->GetSlaveList(NodeID, &links, &start);
    for (int i = 0; i < links.Count(); ++i)
      Out.emplace_back(links.GetKey(i), dynamic_cast<VGLayer *>(links.GetObj(i)));
  }
}

} // namespace

// ---------------------------------------------------------------------------
// Diameters

int FillDiameters(TAlphaRender &Render) {
  VGLayer *pipes = Render.GetLayer(ModelLayerName("Pipe"));
  if (!pipes)
    return 0;
  TMemTable &sem = *pipes->Sem();
  const int col = sem.ColID(QStringLiteral("Diameter"));
  if (col == 0)
    return 0;
  TUndoTransaction step(QStringLiteral("Заполнение диаметров"));
  THideProgress hide;
  TWalkProgress walk;
  int total = 0;
  // The first pass looks at every pipe; a later pass only at the missing
  // pipes next to the ones the pass before filled, since nothing changed
  // around the others.
  std::vector<qint64> visit;
  for (int i = 0; i < sem.Count(); ++i)
    visit.push_back(sem.GetKey(i));
  for (int pass = 1; !visit.empty(); ++pass) {
    std::vector<std::pair<qint64, double>> noted;
    for (size_t i = 0; i < visit.size(); ++i) {
      if (walk.Percent(qint64(i), qint64(visit.size()), QStringLiteral("Шаг ") + QString::number(pass)))
        return total;
      const qint64 id = visit[i];
      if (!Missing(sem, col, id) || pipes->GeomPointCnt(id, true) < 0)
        continue;
      double best = SmallestDiameterAt(pipes->MasterFLayer(id), pipes->MasterFID(id), 0);
      best = SmallestDiameterAt(pipes->MasterLLayer(id), pipes->MasterLID(id), best);
      if (best > 0)
        noted.emplace_back(id, best);
    }
    std::unordered_set<qint64> next;
    for (const auto &[id, diameter] : noted) {
      sem.Put(col, id, FloatToFixed(diameter, 0), 0);
      pipes->AddMask(id, kSelected);
      std::vector<std::pair<qint64, VGLayer *>> around;
      AppendLinks(pipes->MasterFLayer(id), pipes->MasterFID(id), around);
      AppendLinks(pipes->MasterLLayer(id), pipes->MasterLID(id), around);
      for (const auto &[link, layer] : around)
        if (layer == pipes && Missing(sem, col, link))
          next.insert(link);
    }
    total += int(noted.size());
    visit.clear();
    for (int i = 0; i < sem.Count(); ++i)
      if (next.count(sem.GetKey(i)))
        visit.push_back(sem.GetKey(i));
  }
  pipes->NeedToRepaint = true;
  int unfilled = 0;
  for (int i = 0; i < sem.Count(); ++i)
    if (pipes->GeomPointCnt(sem.GetKey(i), true) >= 0 && Missing(sem, col, sem.GetKey(i)))
      ++unfilled;
  return unfilled > 0 ? -unfilled : total;
}

// ---------------------------------------------------------------------------
// Transforms

void TransformSelectedLayer(VGLayer *Layer) {
  if (!Layer)
    return;
  TStringList values;
  if (!AskParams(TransformRequest(true), values))
    return;
  const TTransform t = ReadTransform(values);
  const bool skipSide = values.Values(QStringLiteral("SkipSide")) == QLatin1String("1");
  TransformLayer(*Layer, t.Angle, t.MultX, t.MultY, t.AddX, t.AddY, skipSide);
  Layer->NeedToRepaint = true;
}

void TransformModel(TAlphaRender &Render) {
  TUndoTransaction step(QStringLiteral("Преобразование модели"));
  QStringList nodes;
  if (Render.ModelType == QLatin1String("Water") || Render.ModelType == QLatin1String("Heat"))
    nodes = {ModelLayerName("Junction"), ModelLayerName("Reservoir"), ModelLayerName("Tank")};
  if (Render.ModelType == QLatin1String("Heat"))
    nodes.append(ModelLayerName("Shunt"));
  if (nodes.isEmpty())
    return;
  std::vector<VGLayer *> layers;
  for (int i = 0; i < Render.LayerCount(); ++i)
    if (auto *l = dynamic_cast<VGLayer *>(Render.Record(i).Layer))
      layers.push_back(l);
  TStringList values;
  if (!AskParams(TransformRequest(false), values))
    return;
  const TTransform t = ReadTransform(values);
  const QString modelGroup = QStringLiteral("Model") + QChar(0x08);
  for (VGLayer *l : layers) {
    if (!l->HaveGeom())
      continue;
    bool isNode = false;
    for (const QString &n : nodes)
      isNode = isNode || l->Name.compare(n, Qt::CaseInsensitive) == 0;
    // The model's links keep their ends on their nodes, which move themselves.
    const bool skipSide = !isNode && l->Name.startsWith(modelGroup, Qt::CaseInsensitive);
    TransformLayer(*l, t.Angle, t.MultX, t.MultY, t.AddX, t.AddY, skipSide);
    l->NeedToRepaint = true;
  }
}

// ---------------------------------------------------------------------------
// Districts

void BuildSquareDistricts(TAlphaRender &Render) {
  VGLayer *districts = Render.GetLayer(ModelLayerName("District"));
  VGLayer *junctions = Render.GetLayer(ModelLayerName("Junction"));
  if (!districts || !junctions)
    return;
  if (Prompt().Ask(QStringLiteral("Очистить слой районов?"), TButtons::YesNo) != TAnswer::Yes)
    return;
  // Deleted one by one, so that one undo gives the old districts back.
  while (districts->Sem()->Count() > 0) {
    const qint64 id = districts->Sem()->GetKey(districts->Sem()->Count() - 1);
    QString refused;
    if (districts->HaveGeom())
      refused = districts->DelGeom(id);
    else
      districts->Sem()->DelRow(id, -1, -1, true);
    if (districts->Sem()->IndexOf(id) >= 0)
      throw ERvError(QStringLiteral("Район ") + QString::number(id) + QStringLiteral(" не удален: ") + refused);
  }
  TParamRequest request;
  request.Caption = QStringLiteral("Параметры");
  request.Struct.Add(QStringLiteral("Name\tCaption\tType"));
  request.Struct.Add(QStringLiteral("StartX\tНачало X\tF"));
  request.Struct.Add(QStringLiteral("StartY\tНачало Y\tF"));
  request.Struct.Add(QStringLiteral("Size\tРазмер в метрах\tN"));
  TStringList values;
  if (!AskParams(request, values))
    return;
  const double startX = StrToFloat(values.Values(QStringLiteral("StartX")));
  const double startY = StrToFloat(values.Values(QStringLiteral("StartY")));
  const double size = StrToFloat(values.Values(QStringLiteral("Size")));
  if (!(size > 0))
    throw ERvError(QStringLiteral("Размер района должен быть больше нуля"));
  const TFExtent e = junctions->Extent();
  if (e.IsEmpty())
    return;
  const int nameCol = districts->Sem()->ColID(QStringLiteral("Name"));
  const double x0 = FloorToInt64((e.MinX - startX) / size) * size + startX;
  const double y0 = FloorToInt64((e.MinY - startY) / size) * size + startY;
  THideProgress hide;
  TWalkProgress walk;
  const double rows = std::ceil((e.MaxY + size - e.MinY) / size);
  for (qint64 j = 0; e.MinY + double(j) * size < e.MaxY + size; ++j) {
    if (walk.Percent(j, qint64(rows), QStringLiteral("Районы")))
      return;
    for (qint64 i = 0; e.MinX + double(i) * size < e.MaxX + size; ++i) {
      const double x = x0 + double(i) * size, y = y0 + double(j) * size;
      const TFPoint ring[4] = {{x, y}, {x, y + size}, {x + size, y + size}, {x + size, y}};
      const qint64 id = districts->NewGeom(TGeometry(5, nullptr, 0, ring, 4));
      if (nameCol > 0)
        districts->Sem()->Put(nameCol, id,
                              QLatin1Char('X') + QString::number(i) + QStringLiteral(" Y") + QString::number(j), 0);
    }
  }
  districts->NeedToRepaint = true;
}

// ---------------------------------------------------------------------------
// Self-tests

std::unique_ptr<TStringList> FindSuspiciousPoints(TAlphaRender &Render) {
  auto report = std::make_unique<TStringList>();
  VGLayer *junctions = Render.GetLayer(ModelLayerName("Junction"));
  if (!junctions)
    return report;
  TMemTable &sem = *junctions->Sem();
  // Links tied to a junction, one per tied end.
  auto linkCount = [&](qint64 ID) { return junctions->GetSlaveList(ID, nullptr, nullptr); };
  for (int i = 0; i < sem.Count(); ++i) {
    const qint64 j = sem.GetKey(i);
    if (junctions->GeomPointCnt(j, true) <= 0 || linkCount(j) > 1)
      continue;
    TIntList jLinks;
    junctions->GetSlaveList(j, &jLinks, nullptr);
    std::unique_ptr<TSearch> found;
    if (!junctions->FindFirst(TFExtent::Create(junctions->FirstPoint(j), 1), found,
                              [j](qint64 ID) { return ID == j; }))
      continue;
    do {
      const qint64 k = found->ID();
      if (linkCount(k) > 1)
        continue;
      TIntList kLinks;
      junctions->GetSlaveList(k, &kLinks, nullptr);
      if (jLinks.Count() == 1 && kLinks.Count() == 1 && jLinks.GetKey(0) == kLinks.GetKey(0) &&
          jLinks.GetObj(0) == kLinks.GetObj(0))
        continue;
      report->AddObject(QStringLiteral("Подозрительная точка=") + QString::number(j), junctions);
      report->AddObject(QStringLiteral("Близкая точка=") + QString::number(k), junctions);
      junctions->AddMask(j, kSelected);
      junctions->AddMask(k, kSelected);
    } while (found->Next());
    junctions->NeedToRepaint = true;
  }
  return report;
}

std::unique_ptr<TStringList> FindLoops(VGLayer *Layer) {
  auto report = std::make_unique<TStringList>();
  if (!Layer)
    return report;
  for (int i = 0; i < Layer->Sem()->Count(); ++i) {
    const qint64 id = Layer->Sem()->GetKey(i);
    std::unique_ptr<TGeometry> g = Layer->GetGeom(id, true);
    if (!g || !g->InternalIntersection())
      continue;
    Layer->AddMask(id, kSelected);
    report->AddObject(QStringLiteral("Петля на объекте=") + QString::number(id), Layer);
  }
  Layer->NeedToRepaint = true;
  return report;
}

std::unique_ptr<TStringList> FindRepeatedLinks(VGLayer *Layer) {
  auto report = std::make_unique<TStringList>();
  if (!Layer)
    return report;
  using TEnd = std::pair<qint64, VGLayer *>;
  for (int i = 0; i < Layer->Sem()->Count(); ++i) {
    const qint64 l = Layer->Sem()->GetKey(i);
    if (Layer->GeomPointCnt(l, true) < 0)
      continue;
    const TEnd ends[2] = {{Layer->MasterFID(l), Layer->MasterFLayer(l)}, {Layer->MasterLID(l), Layer->MasterLLayer(l)}};
    std::vector<TEnd> gathered;
    for (const TEnd &e : ends)
      AppendLinks(e.second, e.first, gathered);
    // An untied end joins nothing, so it matches no end of another link.
    auto position = [&](const TEnd &E) {
      for (int k = 0; k < 2; ++k)
        if (E.second && ends[k] == E)
          return k;
      return -1;
    };
    for (const auto &[c, layer] : gathered) {
      if (layer != Layer || c == l)
        continue;
      const int sum = position({Layer->MasterFID(c), Layer->MasterFLayer(c)}) +
                      position({Layer->MasterLID(c), Layer->MasterLLayer(c)});
      if (sum != 1)
        continue;
      report->AddObject(QStringLiteral("Повтор звена ") + QString::number(c) + QLatin1Char('=') + QString::number(c),
                        Layer);
      Layer->AddMask(c, kSelected);
      Layer->NeedToRepaint = true;
    }
  }
  return report;
}

std::unique_ptr<TStringList> FindShortLinks(VGLayer *Layer) {
  auto report = std::make_unique<TStringList>();
  if (!Layer)
    return report;
  for (int i = 0; i < Layer->Sem()->Count(); ++i) {
    const qint64 id = Layer->Sem()->GetKey(i);
    if (Layer->GeomPointCnt(id, true) < 0)
      continue;
    VGLayer *first = Layer->MasterFLayer(id), *last = Layer->MasterLLayer(id);
    if (!first || !last)
      continue;
    if (!(first->FirstPoint(Layer->MasterFID(id)) - last->FirstPoint(Layer->MasterLID(id)) < 1))
      continue;
    report->AddObject(QStringLiteral("Короткое звено ") + QString::number(id) + QLatin1Char('=') + QString::number(id),
                      Layer);
    Layer->AddMask(id, kSelected);
  }
  Layer->NeedToRepaint = true;
  return report;
}
