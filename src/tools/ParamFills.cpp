/*
 * Works on the attribute tables of the model's layers: a fill walks the rows, derives a value from
 * tied links, line geometry or another table, and writes it back as text. Links are reached
 * through their node, whose slave list gives each link's id with its layer as the object. A column
 * number of 0 means the table has no such column; a fill stops without its main column and skips
 * optional ones. FillDiameters, FillPumpEfficiency and RemoveClosedDemands open their own undo
 * step, while FindDiameterChanges edits no table and hands a new layer to the model.
 */
#include "tools/ParamFills.h"

#include "core/Numbers.h"
#include "core/Prompt.h"
#include "core/UndoTransaction.h"
#include "core/IdList.h"
#include "core/AttributeTable.h"
#include "geo/VectorLayer.h"
#include "inp/LayerName.h"
#include "map/LinkStates.h"
#include "map/MapModel.h"
#include "tools/GraphUtils.h"
#include "tools/WalkProgress.h"

#include <QStringList>

#include <cmath>
#include <memory>
#include <numbers>
#include <unordered_set>
#include <vector>

namespace {

constexpr quint8 kSelected = 0x20;

// Splitting an empty text still gives one empty line, so that case is cleared: callers then see no
// lines for an empty cell instead of one that is no number.
QStringList CellLines(const QString &Cell) {
  QStringList lines = Cell.split(QStringLiteral("\r\n"));
  if (lines.size() == 1 && lines[0].isEmpty())
    lines.clear();
  return lines;
}

// The smallest positive diameter among the links tied to the node, of every
// layer that has a Diameter column; 0 when there is none. Diameters are
// written as whole numbers, so one that would be written as 0 fills nothing:
// it does not count.
double SmallestDiameterAt(VGLayer *Node, qint64 NodeID, double Best) {
  // Best carries the result of the pipe's other end, with 0 meaning none so far; a missing node
  // hands it on unchanged.
  if (!Node)
    return Best;
  TIntList links;
  Node->GetSlaveList(NodeID, &links, nullptr);
  for (int i = 0; i < links.Count(); ++i) {
    auto *layer = dynamic_cast<VGLayer *>(links.GetObj(i));
    const int col = layer ? layer->Sem()->ColID(QStringLiteral("Diameter")) : 0;
    if (col == 0)
      continue;
    // The pipe being filled is itself among these links, but its missing diameter reads as 0 and
    // fails the test below.
    const double d = StrToFloatDefault(layer->Sem()->Get(col, links.GetKey(i), -1), 0);
    if (d > 0 && StrToFloatDefault(FloatToFixed(d, 0), 0) > 0 && (Best == 0 || d < Best))
      Best = d;
  }
  return Best;
}

// Text that is no number reads as 0 too, so such a cell counts as missing and gets overwritten.
bool Missing(TMemTable &Sem, int Col, qint64 ID) { return StrToFloatDefault(Sem.Get(Col, ID, -1), 0) == 0; }

// Direction of the segment from A to B in degrees.
double Direction(const TFPoint &A, const TFPoint &B) {
  // The result lies between -180 and 180, so the difference of two directions can reach 360 and
  // the caller has to fold it.
  return std::atan2(B.Y - A.Y, B.X - A.X) * 180 / std::numbers::pi;
}

} // namespace

// ---------------------------------------------------------------------------
// Diameters

int FillDiameters(TAlphaRender &Render) {
  VGLayer *pipes = Render.GetLayer(Inp::Full("Model", "Pipe"));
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
  bool canceled = false;
  // Ends by itself: a written diameter is above 0 even as whole-number text, so a filled pipe is
  // never missing again, and a pass that fills nothing leaves no pipes to visit. With 300 at one
  // end of a chain of two empty pipes, pass 1 fills the first and pass 2 the second.
  for (int pass = 1; !visit.empty() && !canceled; ++pass) {
    // Values are held back until the pass has read everything, so the result does not depend on
    // the row order within a pass.
    std::vector<std::pair<qint64, double>> noted;
    for (size_t i = 0; i < visit.size(); ++i) {
      // A pass cut short writes nothing; what is left unfilled is told.
      if (walk.Percent(qint64(i), qint64(visit.size()), QStringLiteral("Шаг ") + QString::number(pass))) {
        canceled = true;
        // With nothing noted, the steps below write nothing and leave visit empty; total keeps the
        // count of the passes that ended.
        noted.clear();
        break;
      }
      const qint64 id = visit[i];
      // The geometry test is the same as in the final count, so a pipe skipped for it is not
      // reported as unfilled.
      if (!Missing(sem, col, id) || pipes->GeomPointCnt(id, true) < 0)
        continue;
      double best = SmallestDiameterAt(pipes->MasterFLayer(id), pipes->MasterFID(id), 0);
      best = SmallestDiameterAt(pipes->MasterLLayer(id), pipes->MasterLID(id), best);
      if (best > 0)
        noted.emplace_back(id, best);
    }
    // A set, because a pipe may lie next to several filled ones and must be visited once.
    std::unordered_set<qint64> next;
    for (const auto &[id, diameter] : noted) {
      sem.Put(col, id, FloatToFixed(diameter, 0), 0);
      pipes->AddMask(id, kSelected);
      std::vector<std::pair<qint64, VGLayer *>> around;
      AppendLinks(pipes->MasterFLayer(id), pipes->MasterFID(id), around);
      AppendLinks(pipes->MasterLLayer(id), pipes->MasterLID(id), around);
      // Runs while the pass is still being written, so next may hold a pipe whose noted value
      // follows a moment later; the Missing test of the next pass drops it.
      for (const auto &[link, layer] : around)
        if (layer == pipes && Missing(sem, col, link))
          next.insert(link);
    }
    total += int(noted.size());
    visit.clear();
    // Rebuilt from the table to restore row order, which the unordered set does not keep.
    for (int i = 0; i < sem.Count(); ++i)
      if (next.count(sem.GetKey(i)))
        visit.push_back(sem.GetKey(i));
  }
  pipes->NeedToRepaint = true;
  int unfilled = 0;
  for (int i = 0; i < sem.Count(); ++i)
    if (pipes->GeomPointCnt(sem.GetKey(i), true) >= 0 && Missing(sem, col, sem.GetKey(i)))
      ++unfilled;
  // A negative answer hides how many were written: 5 filled and 2 left gives -2.
  return unfilled > 0 ? -unfilled : total;
}

// ---------------------------------------------------------------------------
// Minor losses

double BendCoefficient(double M) {
  // Both limits belong to the range. Between them the value grows linearly: 60 gives 0.25 + 15 *
  // 0.5 / 90, about 0.33.
  if (M < 45 || M > 135)
    return 0;
  return 0.25 + (M - 45) * 0.5 / 90;
}

void FillMinorLosses(VGLayer *Pipes) {
  if (!Pipes)
    return;
  TMemTable &sem = *Pipes->Sem();
  const int col = sem.ColID(QStringLiteral("MinorLoss"));
  if (col == 0)
    return;
  int changed = 0, sharp = 0;
  for (int i = 0; i < sem.Count(); ++i) {
    const qint64 id = sem.GetKey(i);
    // Only an empty cell is filled; an entered 0 is a value and stays.
    if (!sem.Get(col, id, -1).isEmpty())
      continue;
    std::unique_ptr<TGeometry> g = Pipes->GetGeom(id, true);
    if (!g)
      continue;
    double sum = 0;
    bool flagged = false;
    for (int part = 0; part < g->PartCnt(); ++part) {
      const int start = g->GetPart(part), end = start + g->GetPartSize(part);
      // A repeated vertex is no segment: the turn is measured between the
      // segments on either side of it.
      double before = std::nan("");
      for (int k = start; k + 1 < end; ++k) {
        const TFPoint a = g->GetPoint(k), b = g->GetPoint(k + 1);
        if (a == b)
          continue;
        const double dir = Direction(a, b);
        if (!std::isnan(before)) {
          double m = std::abs(dir - before);
          // Directions of 170 and -170 differ by 340 but the line turns by only 20.
          if (m > 180)
            m = 360 - m;
          // Turns drawn at exactly 45° or 135° stay on their side of the
          // limit whatever the rounding of the arc tangent.
          m = std::round(m * 1e9) / 1e9;
          sum += BendCoefficient(m);
          flagged = flagged || m > 135;
        }
        before = dir;
      }
    }
    if (flagged) {
      ++sharp;
      Pipes->AddMask(id, kSelected);
    }
    // Each counted bend adds at least 0.25, so a sum that is not 0 never becomes 0.0 when written.
    // A flagged pipe still gets the sum of its other bends.
    if (sum != 0) {
      sem.Put(col, id, FloatToFixed(sum, 1), 0);
      ++changed;
    }
  }
  if (changed > 0 || sharp > 0)
    Pipes->NeedToRepaint = true;
  Prompt().Message(TPromptKind::Information, QStringLiteral("Изменено труб: ") + QString::number(changed) +
                                                 QStringLiteral("\r\nИз них с поворотами >135°: ") +
                                                 QString::number(sharp));
}

// ---------------------------------------------------------------------------
// Pump efficiency

namespace {

// Flows and Efficiencies are read by the same index over the length of Flows, so both lists must
// have the same number of entries.
struct TEfficiencyCurve {
  const char *Prefix;
  std::vector<double> Flows; // shares of the largest flow of the head curve
  std::vector<const char *> Efficiencies;
};

const TEfficiencyCurve kFixedSpeed{"Effic-", {0, 0.25, 0.5, 0.75, 1, 1.5, 2}, {"0", "20", "40", "50", "60", "65", "45"}};
const TEfficiencyCurve kVariableSpeed{"Freq-",
                                      {0.1, 0.25, 0.5, 0.75, 1, 1.2, 1.3, 1.5, 2},
                                      {"40", "50", "60", "65", "70", "69", "68", "65", "45"}};

// The largest flow of a head curve's X lines, each cut to a whole number;
// -1 for a curve without points.
qint64 LargestFlow(const QString &X) {
  qint64 q = -1;
  bool any = false;
  // A flow of 120.7 counts as 120. The first line is taken as it is, so a curve of negative flows
  // gives its own largest value and not the -1 of an empty one.
  for (const QString &line : CellLines(X)) {
    const qint64 v = TruncToInt64(StrToFloat(line.trimmed()));
    q = any ? std::max(q, v) : v;
    any = true;
  }
  return q;
}

} // namespace

void FillPumpEfficiency(TAlphaRender &Render) {
  VGLayer *qh = Render.GetLayer(Inp::Full("Table", "QHCurve"));
  VGLayer *ec = Render.GetLayer(Inp::Full("Table", "ECurve"));
  VGLayer *pumps = Render.GetLayer(Inp::Full("Model", "Pump"));
  if (!qh || !ec || !pumps)
    return;
  if (Prompt().Ask(QStringLiteral("Заменить кривую эффективности для ВСЕХ насосов?"), TButtons::YesNo) != TAnswer::Yes)
    return;
  TUndoTransaction step(QStringLiteral("Эффективность насосов"));
  TMemTable &ps = *pumps->Sem(), &qs = *qh->Sem(), &es = *ec->Sem();
  const int curve = ps.ColID(QStringLiteral("Curve"));
  if (curve == 0)
    return;
  const int effic = ps.ColID(QStringLiteral("Effic"));
  // A column the table lacks reads as an empty cell, so the kind of pump can be decided without
  // it.
  auto text = [&ps](const char *Col, qint64 ID) {
    const int c = ps.ColID(QLatin1String(Col));
    return c > 0 ? ps.Get(c, ID, -1) : QString();
  };
  const int qx = qs.ColID(QStringLiteral("X"));
  const int eName = es.ColID(QStringLiteral("Name")), eX = es.ColID(QStringLiteral("X")), eY = es.ColID(QStringLiteral("Y"));
  for (int i = 0; i < ps.Count(); ++i) {
    const qint64 id = ps.GetKey(i);
    const QString curveID = ps.Get(curve, id, -1);
    if (curveID.isEmpty())
      continue;
    const qint64 row = StrToInt64(curveID.trimmed());
    // A Curve number without a row in the head curve table gives -1, and the pump keeps its
    // efficiency curve.
    const qint64 q = qx > 0 && qs.IndexOf(row) >= 0 ? LargestFlow(qs.Get(qx, row, -1)) : -1;
    if (q <= 0)
      continue;
    // Pressure control counts only with a Junction together with StabPress or PressPattern; a
    // Speed or a Pattern is enough alone.
    const bool variable = (!text("Junction", id).isEmpty() &&
                           (!text("StabPress", id).isEmpty() || !text("PressPattern", id).isEmpty())) ||
                          !text("Speed", id).isEmpty() || !text("Pattern", id).isEmpty();
    const TEfficiencyCurve &kind = variable ? kVariableSpeed : kFixedSpeed;
    const QString name = QLatin1String(kind.Prefix) + QString::number(q);
    qint64 target = -1;
    // The name holds kind and whole flow, so pumps with largest flows of 120.2 and 120.7 share
    // Effic-120. A row found by name is reused and its points are written anew; without a Name
    // column every pump gets a row of its own.
    if (eName == 0 || !es.Find(eName, name, target)) {
      target = es.NextID();
      es.Add(target);
    }
    QStringList xs, ys;
    for (size_t k = 0; k < kind.Flows.size(); ++k) {
      // For Effic-120 the flows run 0, 30, 60, 90, 120, 180 and 240, reaching twice the largest
      // flow of the head curve.
      xs << (kind.Flows[k] == 0 ? QStringLiteral("0") : FloatToFixed(kind.Flows[k] * double(q), 2));
      ys << QLatin1String(kind.Efficiencies[k]);
    }
    if (eName > 0)
      es.Put(eName, target, name, 0);
    if (eX > 0)
      es.Put(eX, target, xs.join(QStringLiteral("\r\n")), 0);
    if (eY > 0)
      es.Put(eY, target, ys.join(QStringLiteral("\r\n")), 0);
    // The pump refers to the curve by its row id, not by its name.
    if (effic > 0)
      ps.Put(effic, id, QString::number(target), 0);
  }
  ec->NeedToRepaint = true;
}

// ---------------------------------------------------------------------------
// Diameter changes

void FindDiameterChanges(TAlphaRender &Render) {
  VGLayer *junc = Render.GetLayer(Inp::Full("Model", "Junction"));
  VGLayer *pipes = Render.GetLayer(Inp::Full("Model", "Pipe"));
  if (!junc || !pipes)
    return;
  const int col = pipes->Sem()->ColID(QStringLiteral("Diameter"));
  if (col == 0)
    return;
  std::unique_ptr<VGLayer> found;
  TMemTable &js = *junc->Sem();
  for (int i = 0; i < js.Count(); ++i) {
    const qint64 id = js.GetKey(i);
    TIntList links;
    junc->GetSlaveList(id, &links, nullptr);
    // Both links must come from the pipe layer itself; a junction next to a pump or valve is
    // passed over.
    if (links.Count() != 2 || links.GetObj(0) != pipes || links.GetObj(1) != pipes)
      continue;
    const double d1 = StrToFloat(pipes->Sem()->Get(col, links.GetKey(0), -1).trimmed());
    const double d2 = StrToFloat(pipes->Sem()->Get(col, links.GetKey(1), -1).trimmed());
    if (d1 == d2)
      continue;
    std::unique_ptr<TGeometry> g = junc->GetGeom(id, true);
    if (!g)
      continue;
    // Created at the first place found, so a model without diameter changes gets no empty layer.
    if (!found) {
      found = std::make_unique<VGLayer>(QStringLiteral("Места перехода диаметра"), 1);
      found->Caption = found->Name;
      found->Visible = true;
    }
    found->NewGeom(*g);
  }
  // Ownership passes only when Add succeeds; otherwise found still owns the layer and deletes it
  // on return.
  if (found && Render.Add(found.get()))
    found.release(); // the model holds it now
}

// ---------------------------------------------------------------------------
// Demand behind closed pipes

void RemoveClosedDemands(TAlphaRender &Render) {
  VGLayer *junc = Render.GetLayer(Inp::Full("Model", "Junction"));
  if (!junc)
    return;
  TUndoTransaction step(QStringLiteral("Удаление закрытого потребления"));
  TMemTable &js = *junc->Sem();
  const int demand = js.ColID(QStringLiteral("Demand")), pattern = js.ColID(QStringLiteral("Pattern"));
  const TLinkStates states = TLinkStates::Of(Render);
  for (int i = 0; i < js.Count(); ++i) {
    const qint64 id = js.GetKey(i);
    TIntList links;
    junc->GetSlaveList(id, &links, nullptr);
    bool open = false;
    // One open link is enough, so the search stops there. Without links open stays false, and the
    // junction is treated as shut off.
    for (int k = 0; k < links.Count() && !open; ++k) {
      auto *l = dynamic_cast<VGLayer *>(links.GetObj(k));
      const int status = l ? l->Sem()->ColID(QStringLiteral("Status")) : 0;
      open = status > 0 && !states.Closed(l->Sem()->Get(status, links.GetKey(k), -1));
    }
    if (open || demand == 0)
      continue;
    bool positive = false;
    // One positive line empties the whole cell, negative lines included; a demand with no line
    // above 0 stays as it is.
    for (const QString &line : CellLines(js.Get(demand, id, -1)))
      positive = positive || StrToFloatDefault(line, 0) > 0;
    if (!positive)
      continue;
    junc->AddMask(id, kSelected);
    js.Put(demand, id, QString(), 0);
    if (pattern > 0)
      js.Put(pattern, id, QString(), 0);
  }
  junc->NeedToRepaint = true;
}
