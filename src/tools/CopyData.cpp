// Transfer by place, and what the transfers share.

#include "tools/CopyData.h"
#include "tools/CopyDataPrivate.h"

#include "core/Errors.h"
#include "core/Numbers.h"
#include "core/AttributeTable.h"
#include "geo/VectorLayer.h"
#include "map/MapModel.h"
#include "tools/WalkProgress.h"

#include <queue>
#include <unordered_map>
#include <unordered_set>

// ---------------------------------------------------------------------------
// Lookup layers

TLookup::TLookup(VGLayer *Layer, int Col, QString Format) : FLayer(Layer), FCol(Col), FFormat(std::move(Format)) {}

QString TLookup::IdOf(const QString &Value) {
  if (!Active() || Value.isEmpty())
    return Value;
  const auto known = FFound.constFind(Value);
  if (known != FFound.constEnd())
    return *known;
  qint64 id = 0;
  if (!FLayer->Sem()->Find(FCol, Value, id))
    throw ERvError(FFormat.arg(Value));
  const QString text = QString::number(id);
  FFound.insert(Value, text);
  return text;
}

// ---------------------------------------------------------------------------
// Transfer by place

namespace {

// A waiting pair: target position T (in the targets' list) offered source S.
// Closest first; among equal distances a pair offered during the settling
// comes before the pairs waiting from the start, which keep table order.
struct TCandidate {
  double Dist;
  qint64 Rank;
  int T;
  qint64 S;
  bool operator>(const TCandidate &O) const { return Dist != O.Dist ? Dist > O.Dist : Rank > O.Rank; }
};

} // namespace

int BestTransferIn(TAlphaRender &Render, const TStringList &Params) {
  const double limRad = StrToFloat(Params.Values(QStringLiteral("LimRad")));
  VGLayer *src = Render.GetLayer(Params.Values(QStringLiteral("SrcLayer")));
  VGLayer *dst = Render.GetLayer(Params.Values(QStringLiteral("DstLayer")));
  if (!src || !dst)
    return -1;
  TMemTable &srcSem = *src->Sem(), &dstSem = *dst->Sem();
  const int srcCol = srcSem.ColID(Params.Values(QStringLiteral("SrcField")));
  const int dstCol = dstSem.ColID(Params.Values(QStringLiteral("DstField")));
  if (dstCol == 0 || dstSem.Count() == 0)
    return -1;
  VGLayer *pk = Render.GetLayer(dstSem.PKTableName(dstCol));
  TLookup lookup(pk, pk ? pk->Sem()->ColID(QStringLiteral("Name")) : 0,
                 QStringLiteral("Значение (%1) не найдено в справочнике поля"));

  THideProgress hide;
  TWalkProgress walk;
  std::vector<qint64> targets;
  std::vector<TCandidate> start;
  for (int i = 0; i < dstSem.Count(); ++i) {
    if (walk.Show(QString::number(start.size()) + QLatin1Char('/') + QString::number(dstSem.Count()),
                  QStringLiteral("Построение соответствия")))
      return -1;
    const qint64 id = dstSem.GetKey(i);
    std::unique_ptr<TGeometry> g = dst->GetGeom(id, true);
    if (!g)
      continue;
    double d = 0;
    const qint64 s = src->FindClosest(*g, limRad, d, nullptr);
    if (s < 0)
      continue;
    start.push_back({d, qint64(targets.size()), int(targets.size()), s});
    targets.push_back(id);
  }

  // The pair each target waits with (its rank; 0: none), and per source the
  // targets offered it, so that taking a source touches only those.
  std::vector<qint64> waiting(targets.size(), 0);
  std::vector<qint64> offered(targets.size(), -1);
  std::unordered_map<qint64, std::vector<int>> bySource;
  std::priority_queue<TCandidate, std::vector<TCandidate>, std::greater<>> queue;
  qint64 pending = 0;
  auto offer = [&](const TCandidate &C) {
    waiting[size_t(C.T)] = C.Rank;
    offered[size_t(C.T)] = C.S;
    bySource[C.S].push_back(C.T);
    queue.push(C);
    ++pending;
  };
  for (TCandidate &c : start) {
    c.Rank += 1; // ranks of the first pairs: 1, 2, ... in table order
    offer(c);
  }
  start = {};
  std::unordered_set<qint64> used;
  const auto isUsed = [&used](qint64 ID) { return used.count(ID) > 0; };
  qint64 fresh = 0;
  int count = 0;
  while (pending > 0) {
    if (walk.Show(QString::number(pending), QStringLiteral("Осталось перенести")))
      return count;
    const TCandidate c = queue.top();
    queue.pop();
    if (waiting[size_t(c.T)] != c.Rank)
      continue; // withdrawn
    waiting[size_t(c.T)] = 0;
    --pending;
    const QString value = lookup.IdOf(srcCol > 0 ? srcSem.Get(srcCol, c.S, -1) : QString::number(c.S));
    dstSem.Put(dstCol, targets[size_t(c.T)], value, 0);
    dst->AddMask(targets[size_t(c.T)], TTag::kMaskSelected);
    ++count;
    used.insert(c.S);
    // The other targets offered this source look again, the most recent first.
    std::vector<int> others = std::move(bySource[c.S]);
    bySource.erase(c.S);
    for (auto it = others.rbegin(); it != others.rend(); ++it) {
      const int t = *it;
      if (waiting[size_t(t)] == 0 || offered[size_t(t)] != c.S)
        continue;
      waiting[size_t(t)] = 0;
      --pending;
      std::unique_ptr<TGeometry> g = dst->GetGeom(targets[size_t(t)], false);
      double d = 0;
      const qint64 s = src->FindClosest(*g, limRad, d, isUsed);
      if (s >= 0)
        offer({d, -(++fresh), t, s});
    }
  }
  return count;
}
