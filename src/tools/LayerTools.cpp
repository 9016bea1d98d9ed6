/*
 * Changes or examines one layer of the map at a time: shifts and snaps vertices, fills a table
 * from another, gives lines common ends, turns pipes round and numbers connected groups. The tools
 * walk the rows of the attribute table and use the row's key to reach its geometry, which the
 * vertex tools take out with GetGeom, change and hand back with SetGeom. The vertex shift and the
 * table import open no undo step, so their caller must; the snapping, node and direction tools
 * open their own.
 */
#include "tools/LayerTools.h"

#include "core/Errors.h"
#include "core/IdSearch.h"
#include "core/Numbers.h"
#include "core/Prompt.h"
#include "core/UndoTransaction.h"
#include "core/TextReplace.h"
#include "core/AttributeTable.h"
#include "geo/VectorLayer.h"
#include "map/MapModel.h"
#include "tools/ParamDialog.h"
#include "tools/ToolDialogs.h"
#include "tools/WalkProgress.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

namespace {

constexpr quint8 kSelected = 0x20;
// A node name shared by more ends than this is no real node (a blank, a
// generic label), and its lines are left alone.
constexpr int kMaxEndsPerNode = 20;
constexpr double kSameVertex = 0.01; // map units: an end this close already lies on its node

QString LayerRow(const QString &Name, const QString &Caption, const TAlphaRender &Render, bool Required) {
  return Name + QLatin1Char('\t') + Caption + QStringLiteral("\tL\t") + (Required ? QStringLiteral("1") : QString()) +
         QLatin1Char('\t') + ListCell(LayerChoices(Render));
}

// A copy of G with P put before its first vertex (Start) or after its last.
std::unique_ptr<TGeometry> WithEnd(const TGeometry &G, const TFPoint &P, bool Start) {
  auto r = std::make_unique<TGeometry>(G.ShapeType, nullptr, 0);
  r->SetPointCnt(0);
  r->SetPartCnt(0);
  for (int k = 0; k < G.PartCnt(); ++k) {
    std::vector<TFPoint> pts;
    // Only an outer end grows: for parts of 3 and 2 points, Start gives 4 and 2, otherwise 3 and
    // 3. Parts in between are copied as they are.
    if (Start && k == 0)
      pts.push_back(P);
    for (int j = 0; j < G.GetPartSize(k); ++j)
      pts.push_back(G.GetPoint(G.GetPart(k) + j));
    if (!Start && k == G.PartCnt() - 1)
      pts.push_back(P);
    r->AddPart(pts.data(), int(pts.size()));
  }
  return r;
}

} // namespace

// ---------------------------------------------------------------------------
// Offsets by a layer of vectors

void MoveByOffsetLayer(TAlphaRender &Render) {
  auto *layer = dynamic_cast<VGLayer *>(Render.CurrentLayer);
  if (!layer) {
    Prompt().Message(TPromptKind::Error, QStringLiteral("Выберите векторный слоя для изменения"));
    return;
  }
  TStringList values;
  if (!AskParams(ParamRequest(QStringLiteral("Смещение выбранного слоя"),
                              {LayerRow(QStringLiteral("OfsLayer"), QStringLiteral("Слой векторов"), Render, true),
                               QStringLiteral("LimRad\tМакс. расстояние\tN\t1\t")}),
                 values))
    return;
  VGLayer *offsets = Render.GetLayer(values.Values(QStringLiteral("OfsLayer")));
  const double limRad = StrToFloat(values.Values(QStringLiteral("LimRad")));
  if (!offsets) {
    Prompt().Message(TPromptKind::Error, QStringLiteral("Ошибка получения слоев"));
    return;
  }
  layer->FastMode();
  for (int i = 0; i < layer->Sem()->Count(); ++i) {
    const qint64 id = layer->Sem()->GetKey(i);
    std::unique_ptr<TGeometry> g = layer->GetGeom(id, true);
    if (!g)
      continue;
    for (int v = 0; v < g->PointCnt(); ++v) {
      // Every vertex looks for its own nearest vector from its old place, so the vertices of one
      // object can move by different vectors.
      const TFPoint p = g->GetPoint(v);
      double d = 0;
      const qint64 near = offsets->FindNearest(TGeometry(p), limRad, d, nullptr);
      if (near < 0)
        continue;
      // A vector from (10, 10) to (12, 11) gives the shift (2, 1), so a vertex at (5, 5) goes to
      // (7, 6).
      const TFPoint shift = offsets->LastPoint(near) & offsets->FirstPoint(near);
      g->SetPoint(v, {p.X + shift.X, p.Y + shift.Y});
    }
    layer->SetGeom(id, *g);
  }
  layer->NeedToRebuild = true;
}

// ---------------------------------------------------------------------------
// Reference tables

void ImportLookupList(TAlphaRender &Render) {
  auto *table = dynamic_cast<VGLayer *>(Render.CurrentLayer);
  if (!table)
    return;
  if (table->HaveGeom()) {
    Prompt().Message(TPromptKind::Error, QStringLiteral("Текущий слой не является справочником"));
    return;
  }
  TStringList values;
  if (!AskParams(ParamRequest(QStringLiteral("Параметры импорта"),
                              {LayerRow(QStringLiteral("Layer"), QStringLiteral("Импорт из слоя"), Render, false),
                               QStringLiteral("Replace\tСимвол переноса\tC\t\t")}),
                 values))
    return;
  VGLayer *source = Render.GetLayer(values.Values(QStringLiteral("Layer")));
  if (!source)
    return;
  const QString replace = values.Values(QStringLiteral("Replace"));
  TMemTable &dst = *table->Sem(), &src = *source->Sem();
  // Source column of each column of the table, hidden ones included.
  std::vector<int> from(size_t(dst.ColCnt(false)) + 1, 0);
  // Columns count from 1, so element 0 stays unused. ColID answers 0 for a name the source lacks,
  // and the copying loop leaves such a column unfilled.
  for (int c = 1; c <= dst.ColCnt(false); ++c)
    from[size_t(c)] = src.ColID(dst.ColName(c));
  // Counted once before rows are added: with the table chosen as its own source, a count read anew
  // in the loop would grow with every copy.
  const int rows = src.Count();
  for (int i = 0; i < rows; ++i) {
    const qint64 srcID = src.GetKey(i);
    const qint64 id = dst.NextID();
    dst.Add(id);
    for (int c = 1; c <= dst.ColCnt(false); ++c) {
      if (from[size_t(c)] == 0)
        continue;
      const QString value = src.Get(from[size_t(c)], srcID, -1);
      // With "|" asked for, "a|b" is stored as two lines, "a" and "b". An empty Replace leaves the
      // value unchanged.
      dst.Put(c, id, replace.isEmpty() ? value : ReplaceAll(value, replace, QStringLiteral("\r\n")), 0);
    }
  }
}

// ---------------------------------------------------------------------------
// Ends snapped to points

void MagnetToPoints(TAlphaRender &Render) {
  if (!Render.CurrentLayer) {
    Prompt().Message(TPromptKind::Information, QStringLiteral("Требуется указать векторный слой для обработки"));
    return;
  }
  auto *layer = dynamic_cast<VGLayer *>(Render.CurrentLayer);
  if (!layer)
    throw ERvError(QStringLiteral("Текущий слой не является векторным"));
  TStringList values;
  if (!AskParams(ParamRequest(QStringLiteral("Магнитный слой"),
                              {LayerRow(QStringLiteral("Magnet"), QStringLiteral("Слой точек"), Render, true),
                               QStringLiteral("Delta\tРасстояние\tF\t1\t")}),
                 values))
    return;
  const double delta = StrToFloat(values.Values(QStringLiteral("Delta")));
  VGLayer *magnet = Render.GetLayer(values.Values(QStringLiteral("Magnet")));
  if (!magnet)
    return;
  TUndoTransaction step(QStringLiteral("Примагнитить"));
  THideProgress hide;
  layer->FastMode();
  // The nearest first vertex of a magnet object around P (the first found of
  // equal ones), when it lies closer than Delta and not on P already.
  auto snap = [&](const TFPoint &P, qint64 Self, TFPoint &To) {
    // The search only narrows the choice to objects near P; the distance to their first vertex is
    // measured below. When the layer is its own magnet, the filter keeps a line from being drawn
    // to its own start.
    std::unique_ptr<TSearch> found;
    if (!magnet->FindFirst(TFExtent::Create(P, delta), found,
                           [&](qint64 ID) { return magnet == layer && ID == Self; }))
      return false;
    double best = -1;
    do {
      const TFPoint q = magnet->FirstPoint(found->ID());
      const double d = q - P;
      if (best < 0 || d < best) {
        best = d;
        To = q;
      }
    } while (found->Next());
    // A nearest vertex at distance 0 must not give way to a farther one: with vertices 0 and 0.4
    // away and Delta 1 the answer is no. To has been overwritten even then, so it may be read only
    // after true.
    return best > 0 && best < delta;
  };
  TWalkProgress walk;
  const int n = layer->Sem()->Count();
  for (int i = 0; i < n; ++i) {
    if (walk.Percent(i, n, QStringLiteral("Примагнитить")))
      break;
    const qint64 id = layer->Sem()->GetKey(i);
    std::unique_ptr<TGeometry> g = layer->GetGeom(id, true);
    // A single point is no line end: it is not moved.
    if (!g || g->PointCnt() < 2)
      continue;
    bool moved = false;
    TFPoint to;
    for (const int v : {0, g->PointCnt() - 1})
      if (snap(g->GetPoint(v), id, to)) {
        g->SetPoint(v, to);
        moved = true;
      }
    if (moved)
      layer->SetGeom(id, *g);
  }
  layer->FastMode();
  layer->NeedToRepaint = true;
}

// ---------------------------------------------------------------------------
// Common ends from node names

void TopologyFromSemantic(TAlphaRender &Render) {
  if (!Render.CurrentLayer) {
    Prompt().Message(TPromptKind::Information, QStringLiteral("Выберите векторный слой для обработки"));
    return;
  }
  auto *layer = dynamic_cast<VGLayer *>(Render.CurrentLayer);
  if (!layer)
    throw ERvError(QStringLiteral("Текущий слой не является векторным"));
  TMemTable &sem = *layer->Sem();
  const QString columns = ListCell(sem.ColList());
  TStringList values;
  if (!AskParams(ParamRequest(QStringLiteral("Сопоставление полей"),
                              {QStringLiteral("Start\tПоле начала\tL\t\t") + columns,
                               QStringLiteral("Finish\tПоле конца\tL\t\t") + columns,
                               QStringLiteral("LimRad\tВ радиусе (~200 м)\tF\t\t")}),
                 values))
    return;
  const int startCol = sem.ColID(values.Values(QStringLiteral("Start")));
  const int finishCol = sem.ColID(values.Values(QStringLiteral("Finish")));
  const double limRad = StrToFloat(values.Values(QStringLiteral("LimRad")));
  if (startCol == 0 || finishCol == 0)
    return;
  THideProgress hide;
  Progress().Show(QStringLiteral("Подготовка"), QString());

  // Node names (letter case ignored, the empty text a name like any other),
  // and per row the node of each end.
  QHash<QString, int> nodeOf;
  // Numbers the names from 0 in the order they first appear, so a number is also the index into
  // nodes below: "A", "b", "a" become 0, 1, 0.
  auto node = [&](const QString &Name) {
    const QString key = Name.toCaseFolded();
    const auto it = nodeOf.constFind(key);
    if (it != nodeOf.constEnd())
      return *it;
    const int n = int(nodeOf.size());
    nodeOf.insert(key, n);
    return n;
  };
  const int rows = sem.Count();
  auto startNode = std::vector<int>(size_t(rows)), finishNode = std::vector<int>(size_t(rows));
  for (int i = 0; i < rows; ++i) {
    const qint64 id = sem.GetKey(i);
    startNode[size_t(i)] = node(sem.Get(startCol, id, -1));
    finishNode[size_t(i)] = node(sem.Get(finishCol, id, -1));
  }
  // X and Y first gather the sum of the ends, then hold their mean. Count is the number of ends; 0
  // later marks a node that must not be used.
  struct TNode {
    double X = 0, Y = 0;
    int Count = 0;
  };
  std::vector<TNode> nodes(size_t(nodeOf.size()));
  // Hands over both ends of every row that has geometry, each with its node. It runs twice,
  // because the means must be complete before distances to them can be judged.
  auto ends = [&](auto &&Visit) {
    for (int i = 0; i < rows; ++i) {
      const qint64 id = sem.GetKey(i);
      if (layer->GeomPointCnt(id, true) <= 0)
        continue;
      Visit(nodes[size_t(startNode[size_t(i)])], layer->FirstPoint(id));
      Visit(nodes[size_t(finishNode[size_t(i)])], layer->LastPoint(id));
    }
  };
  ends([](TNode &N, const TFPoint &P) {
    N.X += P.X;
    N.Y += P.Y;
    ++N.Count;
  });
  // Ends at X 10 and 14 give a node at 12. The test of Count keeps names found only on rows
  // without geometry from dividing by zero.
  for (TNode &n : nodes)
    if (n.Count > 0) {
      n.X /= n.Count;
      n.Y /= n.Count;
    }
  // A node whose ends spread wider than LimRad from their mean is dropped.
  std::vector<bool> spread(nodes.size(), false);
  // N refers into the nodes vector, so the pointer difference is the node's index. One far end
  // drops the node for all its lines: with LimRad 5 and ends at X 0, 0 and 12 the mean is 4, and
  // the third end is 8 away.
  ends([&](TNode &N, const TFPoint &P) {
    if (P - TFPoint{N.X, N.Y} > limRad)
      spread[size_t(&N - nodes.data())] = true;
  });
  for (size_t k = 0; k < nodes.size(); ++k)
    if (spread[k])
      nodes[k].Count = 0;

  // The nodes are final from here on, so lines rewritten by the loop do not shift the means that
  // later lines use.
  TUndoTransaction step(QStringLiteral("Коррекция топологии"));
  layer->FastMode();
  TWalkProgress walk;
  auto valid = [&](int Node) { return nodes[size_t(Node)].Count >= 1 && nodes[size_t(Node)].Count <= kMaxEndsPerNode; };
  auto differs = [](const TFPoint &A, const TFPoint &B) {
    return std::abs(A.X - B.X) > kSameVertex || std::abs(A.Y - B.Y) > kSameVertex;
  };
  for (int i = 0; i < rows; ++i) {
    walk.Percent(i, rows, QStringLiteral("Коррекция"));
    const qint64 id = sem.GetKey(i);
    std::unique_ptr<TGeometry> g = layer->GetGeom(id, true);
    if (!g || g->PointCnt() == 0)
      continue;
    bool select = false;
    if (const int s = startNode[size_t(i)]; valid(s)) {
      const TFPoint at{nodes[size_t(s)].X, nodes[size_t(s)].Y};
      // Compared before WithEnd runs, because afterwards the first point of g is the node itself
      // and would never differ.
      select = differs(g->FirstPoint(), at);
      g = WithEnd(*g, at, true);
    }
    if (const int f = finishNode[size_t(i)]; valid(f)) {
      const TFPoint at{nodes[size_t(f)].X, nodes[size_t(f)].Y};
      // The point put in at the start leaves the last point as it was, and the start's verdict is
      // kept.
      select = differs(g->LastPoint(), at) || select;
      g = WithEnd(*g, at, false);
    }
    layer->SetGeom(id, *g);
    if (select)
      layer->AddMask(id, kSelected);
  }
  layer->FastMode();
  layer->NeedToRepaint = true;
}

// ---------------------------------------------------------------------------
// Pipe directions

int FixPipeDirections(TAlphaRender &Render) {
  VGLayer *pipes = Render.GetLayer(QStringLiteral("Model") + QChar(0x08) + QStringLiteral("Pipe"));
  if (!pipes) {
    Prompt().Message(TPromptKind::Error, QStringLiteral("Не найден слой труб"));
    return 0;
  }
  TUndoTransaction step(QStringLiteral("Исправить направление труб по потоку"));
  TMemTable &sem = *pipes->Sem();
  const int col = sem.ColID(QStringLiteral("ResFlow"));
  if (col == 0)
    return 0;
  int count = 0;
  for (int i = 0; i < sem.Count(); ++i) {
    const qint64 id = sem.GetKey(i);
    const QString flow = sem.Get(col, id, -1);
    // A pipe without a result stops the walk. The answer then counts the pipes turned before it,
    // and the closing message is not shown.
    if (flow.isEmpty()) {
      Prompt().Message(TPromptKind::Information, QStringLiteral("Нет результатов расчета"));
      return count;
    }
    // Compared as the results store flows: in single precision.
    if (float(StrToFloat(flow)) < 0) {
      // A flow as small as -1e-50 rounds to -0 in single precision, which is not below zero, so
      // such a pipe is left alone.
      pipes->ReverseGeom(id);
      ++count;
    }
  }
  if (count == 0)
    Prompt().Message(TPromptKind::Information, QStringLiteral("Изменений нет"));
  else
    Prompt().Message(TPromptKind::Information, QStringLiteral("Изменено направлений труб: ") + QString::number(count) +
                                                   QStringLiteral("\r\nРезультаты расчета анулированы."));
  return count;
}

// ---------------------------------------------------------------------------
// Islands

int CountIslands(TAlphaRender &Render) {
  auto *layer = dynamic_cast<VGLayer *>(Render.CurrentLayer);
  if (!layer)
    return 0;
  TMemTable &sem = *layer->Sem();
  const int col = sem.AddColRecorded(QStringLiteral("Island=Остров\r\nType=N"));
  THideProgress hide;
  TWalkProgress walk;
  walk.Show(QStringLiteral("0%"), QStringLiteral("Построение графа связностей"));
  // Objects joined when an end of either lies on the other (also an end of
  // the later object on a vertex in the middle of the earlier one); the
  // groups are the classes of a union of the joined rows.
  const int rows = sem.Count();
  auto parent = std::vector<int>(size_t(rows), -1); // -1: touches nothing
  // Climbs to the row that is its own parent, hanging each row passed on its grandparent to
  // shorten later walks. R must already belong to a group, since a parent of -1 would be used as
  // an index.
  auto root = [&](int R) {
    while (parent[size_t(R)] != R) {
      parent[size_t(R)] = parent[size_t(parent[size_t(R)])];
      R = parent[size_t(R)];
    }
    return R;
  };
  // A row becomes its own root at its first contact. The smaller root wins, so the root of a group
  // is its lowest row: joining 4 with 7 and then 2 with 7 puts all three under 2.
  auto join = [&](int A, int B) {
    for (const int r : {A, B})
      if (parent[size_t(r)] < 0)
        parent[size_t(r)] = r;
    const int ra = root(A), rb = root(B);
    if (ra != rb)
      parent[size_t(std::max(ra, rb))] = std::min(ra, rb);
  };
  for (int i = 0; i < rows; ++i) {
    walk.Percent(i, rows, QStringLiteral("Построение графа связностей"));
    const qint64 a = sem.GetKey(i);
    if (layer->GeomPointCnt(a, true) <= 0)
      continue;
    // Only the two ends are searched, with a box of no size. Contact at an inner vertex is found
    // when the object whose end lies there has its turn; lines that merely cross stay apart.
    for (const TFPoint &p : {layer->FirstPoint(a), layer->LastPoint(a)}) {
      std::unique_ptr<TSearch> found;
      if (!layer->FindFirst(TFExtent{p.X, p.Y, p.X, p.Y}, found, [a](qint64 ID) { return ID == a; }))
        continue;
      do
        join(i, sem.IndexOf(found->ID()));
      while (found->Next());
    }
  }
  Progress().Show(QStringLiteral("ожидайте"), QStringLiteral("Подсчет островов"), true);
  // Groups numbered by size, 1 the largest (equal sizes by their first row).
  auto size = std::vector<int>(size_t(rows), 0);
  for (int i = 0; i < rows; ++i)
    if (parent[size_t(i)] >= 0)
      ++size[size_t(root(i))];
  std::vector<int> groups;
  for (int i = 0; i < rows; ++i)
    if (size[size_t(i)] > 0)
      groups.push_back(i);
  // The roots were gathered in row order, which the stable sort keeps among equals: sizes 2, 5 and
  // 2 at rows 0, 3 and 9 get the numbers 2, 1 and 3.
  std::stable_sort(groups.begin(), groups.end(), [&](int A, int B) { return size[size_t(A)] > size[size_t(B)]; });
  auto number = std::vector<int>(size_t(rows), 0);
  for (size_t k = 0; k < groups.size(); ++k)
    number[size_t(groups[k])] = int(k) + 1;
  for (int i = 0; i < rows; ++i) {
    if (parent[size_t(i)] < 0)
      continue;
    const qint64 id = sem.GetKey(i);
    const int group = number[size_t(root(i))];
    sem.Put(col, id, QString::number(group), 0);
    if (group != 1)
      layer->AddMask(id, kSelected);
  }
  layer->NeedToRepaint = true;
  return int(groups.size());
}
