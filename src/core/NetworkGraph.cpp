#include "core/NetworkGraph.h"

#include "core/Errors.h"
#include "core/Numbers.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

[[noreturn]] void NotFound() { throw ERvError(QStringLiteral("Элемент не найден.")); }

// A node added after the last fill has no result yet: it counts as unreached.
double ResultOf(const std::vector<double> &Res, int Pos) { return size_t(Pos) < Res.size() ? Res[size_t(Pos)] : NaN; }

// Counts of ways back grow fast in meshed networks: they wrap around rather
// than overflow.
int WrapAdd(int A, int B) { return int(quint32(A) + quint32(B)); }

} // namespace

TOXU_Graph::TOXU_Graph() = default;
TOXU_Graph::~TOXU_Graph() = default;

// ---------------------------------------------------------------------------
// Nodes and relations

int TOXU_Graph::GetPos(qint64 Layer, qint64 ID) const {
  const auto it = FIndex.find({Layer, ID});
  return it == FIndex.end() ? -1 : it->second;
}

int TOXU_Graph::NodeOrFail(qint64 Layer, qint64 ID) const {
  const int pos = GetPos(Layer, ID);
  if (pos < 0)
    NotFound();
  return pos;
}

int TOXU_Graph::AddNode(qint64 Layer, qint64 ID) {
  const int pos = ObjList.Add(ID, Layer);
  FIndex.emplace(std::pair{Layer, ID}, pos);
  // Network nodes join a few links each: room for them at once saves the
  // regrowth of every list.
  Rel.emplace_back().reserve(4);
  Rev.emplace_back().reserve(4);
  return pos;
}

void TOXU_Graph::Decode(int Pos, quint64 &Layer, qint64 &ID) const {
  if (Pos < 0 || Pos >= Count()) {
    Layer = 0;
    ID = 0;
    return;
  }
  Layer = quint64(ObjList.GetTag(Pos));
  ID = ObjList.GetKey(Pos);
}

void TOXU_Graph::AddPair(TIntList &List, int Pos) const { List.Add(ObjList.GetKey(Pos), ObjList.GetTag(Pos)); }

int TOXU_Graph::AddRel(qint64 StartLayer, qint64 StartID, qint64 FinalLayer, qint64 FinalID, double Cost,
                       qint64 ExtData, qint64 ExtID) {
  int start = GetPos(StartLayer, StartID);
  if (start < 0)
    start = AddNode(StartLayer, StartID);
  int final = GetPos(FinalLayer, FinalID); // looked up after the start: a loop adds one node
  if (final < 0)
    final = AddNode(FinalLayer, FinalID);
  Rel[size_t(start)].push_back({final, Cost, ExtData, ExtID});
  Rev[size_t(final)].push_back(start);
  return 0;
}

int TOXU_Graph::NodeOf(qint64 Layer, qint64 ID) {
  const int pos = GetPos(Layer, ID);
  return pos >= 0 ? pos : AddNode(Layer, ID);
}

void TOXU_Graph::AddRelAt(int Start, int Final, double Cost, qint64 ExtData, qint64 ExtID) {
  RV_ASSERT(Start >= 0 && Start < Count() && Final >= 0 && Final < Count(), QStringLiteral("Элемент не найден."));
  Rel[size_t(Start)].push_back({Final, Cost, ExtData, ExtID});
  Rev[size_t(Final)].push_back(Start);
}

void TOXU_Graph::Reserve(int Nodes) {
  if (Nodes <= 0)
    return;
  Rel.reserve(size_t(Nodes));
  Rev.reserve(size_t(Nodes));
  FIndex.reserve(size_t(Nodes));
}

double TOXU_Graph::GetRes(qint64 Layer, qint64 ID) const {
  const int pos = NodeOrFail(Layer, ID);
  return size_t(pos) < Res.size() ? Res[size_t(pos)] : NaN;
}

double TOXU_Graph::GetRes(int Pos) const {
  RV_ASSERT(Pos >= 0 && size_t(Pos) < Res.size(), QStringLiteral("Элемент не найден."));
  return Res[size_t(Pos)];
}

double TOXU_Graph::FindRel(qint64 qStartLayer, qint64 qStartID, qint64 qFinalLayer, qint64 qFinalID) const {
  const int start = GetPos(qStartLayer, qStartID), final = GetPos(qFinalLayer, qFinalID);
  if (start < 0 || final < 0)
    return NaN;
  for (const TRelRec &r : Rel[size_t(start)])
    if (r.Obj == final)
      return r.Weight;
  return NaN;
}

void TOXU_Graph::FindAll(qint64 Layer, qint64 ID, TIntList &Res) const {
  const int node = NodeOrFail(Layer, ID);
  Res.Clear();
  for (const TRelRec &r : Rel[size_t(node)])
    AddPair(Res, r.Obj);
  std::vector<qint32> before = Rev[size_t(node)];
  std::sort(before.begin(), before.end());
  before.erase(std::unique(before.begin(), before.end()), before.end());
  for (const qint32 s : before)
    if (Res.IndexOf(ObjList.GetKey(s), ObjList.GetTag(s)) < 0)
      AddPair(Res, s);
}

bool TOXU_Graph::Remove(qint64 StartLayer, qint64 StartID, qint64 FinalLayer, qint64 FinalID) {
  const int start = GetPos(StartLayer, StartID), final = GetPos(FinalLayer, FinalID);
  if (start < 0 || final < 0)
    return false;
  auto &out = Rel[size_t(start)];
  const auto rel = std::find_if(out.begin(), out.end(), [final](const TRelRec &r) { return r.Obj == final; });
  if (rel != out.end())
    out.erase(rel);
  auto &in = Rev[size_t(final)];
  const auto entry = std::find(in.begin(), in.end(), start);
  if (entry != in.end())
    in.erase(entry);
  return true;
}

void TOXU_Graph::RemoveAll(qint64 Layer, qint64 ID) {
  const int n = NodeOrFail(Layer, ID);
  Rel.erase(Rel.begin() + n);
  for (auto &out : Rel) {
    out.erase(std::remove_if(out.begin(), out.end(), [n](const TRelRec &r) { return r.Obj == n; }), out.end());
    for (TRelRec &r : out)
      if (r.Obj > n)
        --r.Obj;
  }
  Rev.erase(Rev.begin() + n);
  for (auto &in : Rev) {
    in.erase(std::remove(in.begin(), in.end(), n), in.end());
    for (qint32 &s : in)
      if (s > n)
        --s;
  }
  ObjList.Del(n);
  if (size_t(n) < Res.size())
    Res.erase(Res.begin() + n);
  FIndex.clear();
  for (int i = 0; i < Count(); ++i)
    FIndex.emplace(std::pair{ObjList.GetTag(i), ObjList.GetKey(i)}, i);
}

// ---------------------------------------------------------------------------
// Fills

int TOXU_Graph::Fill(int Start, bool Clear) {
  RV_ASSERT(Start >= 0 && Start < Count(), QStringLiteral("Элемент не найден."));
  Res.resize(size_t(Count()), 0);
  if (Clear)
    std::fill(Res.begin(), Res.end(), NaN);
  Res[size_t(Start)] = 0;
  int improvements = 0;
  std::vector<int> frontier{Start}, next;
  while (!frontier.empty()) {
    next.clear();
    for (const int u : frontier)
      for (const TRelRec &r : Rel[size_t(u)]) {
        const double via = Res[size_t(u)] + r.Weight;
        if (std::isnan(via))
          continue; // a relation of no weight reaches nothing
        double &t = Res[size_t(r.Obj)];
        if (std::isnan(t) || t > via) {
          t = via;
          next.push_back(r.Obj);
          ++improvements;
        }
      }
    frontier.swap(next);
  }
  return improvements;
}

int TOXU_Graph::Fill(qint64 Layer, qint64 ID, bool Clear) { return Fill(NodeOrFail(Layer, ID), Clear); }

void TOXU_Graph::FillCnt(qint64 qLayer, qint64 qID) {
  const int start = NodeOrFail(qLayer, qID);
  Res.assign(size_t(Count()), -1);
  Res[size_t(start)] = 0;
  std::vector<std::pair<int, int>> found; // (node, parent) in discovery order
  std::vector<int> level{start}, next;
  while (!level.empty()) {
    next.clear();
    for (const int u : level)
      for (const TRelRec &r : Rel[size_t(u)])
        if (Res[size_t(r.Obj)] < 0) {
          Res[size_t(r.Obj)] = Res[size_t(u)] + 1;
          found.emplace_back(r.Obj, u);
          next.push_back(r.Obj);
        }
    level.swap(next);
  }
  std::fill(Res.begin(), Res.end(), 0);
  for (auto it = found.rbegin(); it != found.rend(); ++it)
    Res[size_t(it->second)] += Res[size_t(it->first)] + 1;
}

int TOXU_Graph::SyncFill(int Start1, int Start2, int &Positive, int &Negative, int &Cross) {
  RV_ASSERT(Start1 >= 0 && Start1 < Count() && Start2 >= 0 && Start2 < Count(),
            QStringLiteral("Элемент не найден."));
  Positive = Negative = Cross = 0;
  Res.assign(size_t(Count()), NaN);
  Res[size_t(Start1)] = 1;
  Res[size_t(Start2)] = -1;
  std::vector<int> frontier{Start1, Start2}, next;
  while (!frontier.empty()) {
    next.clear();
    for (const int u : frontier) {
      const double ru = Res[size_t(u)];
      for (const TRelRec &r : Rel[size_t(u)]) {
        if (std::isnan(r.Weight))
          continue; // as in Fill: a relation of no weight reaches nothing
        double &t = Res[size_t(r.Obj)];
        if (!std::isnan(t)) {
          if ((ru > 0) != (t > 0))
            ++Cross;
          continue;
        }
        if (ru > 0) {
          t = ru + std::fabs(r.Weight);
          ++Positive;
        } else {
          t = ru - std::fabs(r.Weight);
          ++Negative;
        }
        next.push_back(r.Obj);
      }
    }
    frontier.swap(next);
  }
  return Count() - Positive - Negative;
}

int TOXU_Graph::Zones_(std::span<int> Zone) {
  if (Zone.size() < size_t(Count()))
    throw ERvError(QStringLiteral("Size mismatch"));
  std::fill(Zone.begin(), Zone.end(), 0);
  Res.resize(size_t(Count()), 0);
  TIntList sizes; // key: zone size, payload: zone number
  int zones = 0;
  for (int i = 0; i < Count(); ++i) {
    if (Zone[size_t(i)] != 0)
      continue;
    ++zones;
    Fill(i, true);
    int size = 0;
    for (int j = 0; j < Count(); ++j)
      if (!std::isnan(Res[size_t(j)])) {
        Zone[size_t(j)] = zones;
        ++size;
      }
    sizes.Add(size, zones);
  }
  sizes.Sort();
  std::vector<int> renumber(size_t(zones) + 1, 0);
  for (int k = 0; k < zones; ++k)
    renumber[size_t(sizes.GetTag(k))] = zones - k;
  for (int &z : Zone)
    if (z > 0)
      z = renumber[size_t(z)];
  return zones;
}

// ---------------------------------------------------------------------------
// Walks back

// A relation S -> N of weight W gives N its result: N lies that far from S.
// S must be strictly nearer, so that the walk back cannot come round again
// over relations of weight 0.
bool TOXU_Graph::Gives(int S, int N, double W) const {
  const double from = ResultOf(Res, S), here = ResultOf(Res, N);
  if (!(from < here) || from + W != here)
    return false;
  for (const TRelRec &r : Rel[size_t(S)])
    if (r.Obj == N && r.Weight == W)
      return true;
  return false;
}

// The in-neighbour of N on a shortest way to it. A nearer in-neighbour alone
// is not enough: one that is nearer to the start but joined by a long link
// would lead the walk off the shortest way. In a graph built both ways the
// relation at the same place of N's own list is the link's reverse, so the
// link that gives the result is preferred to a parallel longer one.
int TOXU_Graph::StepBack(int N, int &InPos) const {
  const double here = ResultOf(Res, N);
  const auto &in = Rev[size_t(N)];
  const auto &out = Rel[size_t(N)];
  for (size_t i = 0; i < in.size() && i < out.size(); ++i)
    if (out[i].Obj == in[i] && Gives(in[i], N, out[i].Weight)) {
      InPos = int(i);
      return in[i];
    }
  for (size_t i = 0; i < in.size(); ++i)
    for (const TRelRec &r : Rel[size_t(in[i])])
      if (r.Obj == N && Gives(in[i], N, r.Weight)) {
        InPos = int(i);
        return in[i];
      }
  // Results of another graph state: any nearer in-neighbour still leads back.
  for (size_t i = 0; i < in.size(); ++i)
    if (ResultOf(Res, in[i]) < here) {
      InPos = int(i);
      return in[i];
    }
  return -1;
}

std::unique_ptr<TIntList> TOXU_Graph::RevTrace(qint64 Layer, qint64 ID) const {
  int n = NodeOrFail(Layer, ID);
  if (size_t(n) >= Res.size() || std::isnan(Res[size_t(n)]))
    return nullptr;
  auto list = std::make_unique<TIntList>();
  AddPair(*list, n);
  int inPos = 0;
  // Results fall strictly at every step, so the walk cannot come round again;
  // where no smaller in-neighbour exists (weights of 0 or below) it ends.
  while (Res[size_t(n)] > 0 && (n = StepBack(n, inPos)) >= 0)
    AddPair(*list, n);
  return list;
}

std::unique_ptr<TIntList> TOXU_Graph::RevPath(qint64 qLayer, qint64 qID) const {
  int n = NodeOrFail(qLayer, qID);
  auto list = std::make_unique<TIntList>();
  if (size_t(n) >= Res.size() || std::isnan(Res[size_t(n)]))
    return list;
  int inPos = 0;
  while (Res[size_t(n)] > 0) {
    const int s = StepBack(n, inPos);
    if (s < 0)
      break;
    // The relation at the same place of the node's own list belongs to the
    // same link in a graph built both ways.
    const auto &out = Rel[size_t(n)];
    if (size_t(inPos) >= out.size())
      throw ERvError(QStringLiteral("Argument out of range"));
    list->Add(out[size_t(inPos)].ExtID, out[size_t(inPos)].ExtData);
    n = s;
  }
  return list;
}

void TOXU_Graph::RevStep(std::span<int> Result) const {
  if (Result.size() != Res.size())
    throw ERvError(QStringLiteral("Size mismatch"));
  std::fill(Result.begin(), Result.end(), 0);
  double M = NaN;
  for (const double r : Res)
    if (!std::isnan(r) && (std::isnan(M) || r > M))
      M = r;
  if (std::isnan(M))
    return;
  // Unreached nodes never join the farthest set.
  std::vector<int> current;
  for (size_t i = 0; i < Res.size(); ++i)
    if (Res[i] >= M) {
      Result[i] = 1;
      current.push_back(int(i));
    }
  double level = M;
  do {
    std::vector<int> next;
    for (const int a : current)
      for (const qint32 s : Rev[size_t(a)])
        if (ResultOf(Res, s) < Res[size_t(a)]) {
          next.push_back(s);
          Result[size_t(s)] = WrapAdd(Result[size_t(s)], Result[size_t(a)]);
        }
    if (level - 1 == level)
      break; // results too large to count down level by level
    level -= 1;
    for (size_t i = 0; i < Res.size(); ++i)
      if (Res[i] == level) {
        Result[i] = WrapAdd(Result[i], 1);
        next.push_back(int(i));
      }
    std::sort(next.begin(), next.end());
    next.erase(std::unique(next.begin(), next.end()), next.end());
    current.swap(next);
  } while (level > 0);
  const int K = *std::max_element(Result.begin(), Result.end());
  for (size_t i = 0; i < Result.size(); ++i) {
    const double extra = Res[i] * K / M;
    if (std::isfinite(extra))
      Result[i] = WrapAdd(Result[i], RoundToInt32(extra));
  }
}

bool TOXU_Graph::MinArray(std::span<const double> B) {
  if (B.size() != Res.size())
    return false;
  for (size_t i = 0; i < Res.size(); ++i)
    if (std::isnan(Res[i]) || (!std::isnan(B[i]) && B[i] < Res[i]))
      Res[i] = B[i];
  return true;
}

double TOXU_Graph::MaxRes(int &NanCnt) const {
  NanCnt = 0;
  double sum = 0;
  int n = 0;
  for (const double r : Res) {
    if (std::isnan(r)) {
      ++NanCnt;
      continue;
    }
    sum += r * r;
    ++n;
  }
  return n == 0 ? NaN : std::sqrt(sum / n);
}

void TOXU_Graph::AssignTo(TOXU_Graph &Dst) const {
  if (&Dst == this)
    return;
  Dst.ObjList = ObjList;
  Dst.Rel = Rel;
  Dst.Rev = Rev;
  Dst.Res = Res;
  Dst.FIndex = FIndex;
}
