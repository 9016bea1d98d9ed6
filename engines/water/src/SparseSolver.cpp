#include "SparseSolver.h"

#include "SparseFactorRuns.h"
#include "SparseOrdering.h"

#include <Eigen/Core>
#include <Eigen/SparseCore>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>

namespace {

// Structure of the Cholesky factor of the matrix permuted by iperm (old ->
// new): every column's rows below the diagonal, ascending, as compressed
// columns, and the elimination tree (Parent, -1 at a root).
struct TFactorPattern {
  std::vector<int> Ptr, Rows, Parent;
  int Size(int j) const { return Ptr[j + 1] - Ptr[j]; }
  // Columns on the longest path of the elimination tree: the longest
  // chain of pivots each waiting on the one before.
  int Height() const {
    const std::size_t n = Parent.size();
    std::vector<int> below(n, 1);  // a parent comes after its children
    int height = 0;
    for (std::size_t j = 0; j < n; j++) {
      if (Parent[j] >= 0) below[std::size_t(Parent[j])] = std::max(below[std::size_t(Parent[j])], below[j] + 1);
      height = std::max(height, below[j]);
    }
    return height;
  }
};

TFactorPattern SymbolicColumns(int n, const std::vector<int> &iperm, const std::vector<std::pair<int, int>> &pairs) {
  std::vector<int> start, adj;
  sparseorder::Neighbours(n, pairs, iperm, start, adj);
  TFactorPattern f;
  // Elimination tree, the paths to the roots shortened as they are walked.
  f.Parent.assign(n, -1);
  std::vector<int> work(n, -1);
  for (int k = 0; k < n; k++)
    for (int p = start[k]; p < start[k + 1]; p++)
      for (int i = adj[p]; i >= 0 && i < k;) {
        const int next = work[i];
        work[i] = k;
        if (next < 0) f.Parent[i] = k;
        i = next;
      }
  // Row i of the factor holds the columns on the tree paths from its
  // entries up to i; rows taken in order fill each column in order.
  auto forEachEntry = [&](auto &&put) {
    std::fill(work.begin(), work.end(), -1);
    for (int i = 0; i < n; i++) {
      work[i] = i;
      for (int p = start[i]; p < start[i + 1]; p++)
        for (int j = adj[p]; j < i && work[j] != i; j = f.Parent[j]) {
          work[j] = i;
          put(j, i);
        }
    }
  };
  f.Ptr.assign(std::size_t(n) + 1, 0);
  forEachEntry([&](int j, int) { f.Ptr[j + 1]++; });
  for (int j = 0; j < n; j++) f.Ptr[j + 1] += f.Ptr[j];
  f.Rows.resize(std::size_t(f.Ptr[n]));
  std::vector<int> pos(f.Ptr.begin(), f.Ptr.end() - 1);
  forEachEntry([&](int j, int i) { f.Rows[std::size_t(pos[j]++)] = i; });
  return f;
}

// Average factor entries per column from which the dense blocks of the
// supernodal form pay for their bookkeeping.
constexpr double SupernodalDensity = 12.0;

// Most update positions kept for the simplicial factorisation (2 bytes
// each, the place within the target column); a factor that needs more, or
// has a column too long for such a place, gathers its updates column by
// column. Past this the list would be most of the memory of a network.
constexpr long long MaxUpdatePositions = 4LL << 20;

}  // namespace

void TSparseSolver::Analyse(int n, const std::vector<std::pair<int, int>> &couplings,
                            std::vector<int> &slotOfPair, bool direct) {
  FN = n;
  FFactorings = -1;
  FDirect = false;
  FPerm = sparseorder::MinimumDegreeOrder(n, couplings);
  FIPerm.assign(n, 0);
  for (int i = 0; i < n; i++) FIPerm[FPerm[i]] = i;

  TFactorPattern cols = SymbolicColumns(n, FIPerm, couplings);
  // Pivots in one long chain each wait on a square root and a division
  // before: a line of junctions spent a third of its trial there (31
  // columns in a chain 26 long). Split into short chains, the pivots of
  // different chains overlap, and a line of junctions solves in 0.6 of
  // the time although its factor holds twice the entries. Only where the
  // chain is most of the factor and the split at least halves it:
  // elsewhere the minimum degree order's fewer entries pay more (a network
  // whose chain is half its columns solved slower split).
  if (n > DirectRows && 5 * cols.Height() > 3 * n) {
    std::vector<int> perm = sparseorder::SeparatorOrder(n, couplings), iperm(static_cast<std::size_t>(n));
    for (int i = 0; i < n; i++) iperm[std::size_t(perm[std::size_t(i)])] = i;
    TFactorPattern split = SymbolicColumns(n, iperm, couplings);
    if (2 * split.Height() <= cols.Height() && split.Rows.size() <= 2 * cols.Rows.size() + std::size_t(n)) {
      FPerm = std::move(perm);
      FIPerm = std::move(iperm);
      cols = std::move(split);
    }
  }
  const long long total = (long long)cols.Rows.size();
  FSupernodal = n > 0 && double(total) / n > SupernodalDensity;
  if (FSupernodal) {
    cols = {};
    AnalyseSupernodes(couplings, slotOfPair);
    return;
  }
  FColPtr = std::move(cols.Ptr);
  FRowInd = std::move(cols.Rows);
  FVal.assign(FRowInd.size(), 0.0);
  FDiag.assign(n, 0.0);
  FRhs.assign(n, 0.0);

  // Slot of every coupling: the factor position of its lower entry; parallel
  // couplings land on the same position and so share a slot.
  slotOfPair.assign(couplings.size(), -1);
  std::vector<int> slotAtPos(FRowInd.size(), -1);
  FSlotPos.clear();
  for (std::size_t p = 0; p < couplings.size(); p++) {
    int a = FIPerm[couplings[p].first], b = FIPerm[couplings[p].second];
    if (a > b) std::swap(a, b);
    auto first = FRowInd.begin() + FColPtr[a], last = FRowInd.begin() + FColPtr[a + 1];
    int pos = int(std::lower_bound(first, last, b) - FRowInd.begin());
    if (slotAtPos[pos] < 0) {
      slotAtPos[pos] = int(FSlotPos.size());
      FSlotPos.push_back(pos);
    }
    slotOfPair[p] = slotAtPos[pos];
  }
  FInvDiag.assign(n, 0.0);

  // A factor of a few short columns is taken column after column
  // (SolveDirect), with the places of each column's updates listed here.
  FDirect = direct && n <= DirectRows && (long long)FRowInd.size() <= 2LL * n;
  FDirectUpd.clear();
  FDirectStart.clear();
  if (FDirect) {
    FDiag0.assign(n, 0.0);
    for (int j = 0; j < n; j++) {
      FDirectStart.push_back(int(FDirectUpd.size()));
      for (int p = FColPtr[j]; p < FColPtr[j + 1]; p++) {
        const int *start = FRowInd.data() + FColPtr[FRowInd[p]], *at = start;
        for (int q = p + 1; q < FColPtr[j + 1]; q++) {
          while (*at < FRowInd[q]) at++;
          FDirectUpd.push_back({int(at - FRowInd.data()), p, q});
        }
      }
    }
    FDirectStart.push_back(int(FDirectUpd.size()));
  }

  // Where every update of the factorisation lands: column j subtracts
  // L(q,j) L(p,j) from L(q,p) for each pair p < q of its rows, and the
  // position of L(q,p) is found here once instead of every trial.
  long long updates = 0, longest = 0;
  for (int j = 0; j < n; j++) {
    const long long size = FColPtr[j + 1] - FColPtr[j];
    updates += size * (size - 1) / 2;
    longest = std::max(longest, size);
  }
  FUpdPos.clear();
  FRightLooking = updates <= MaxUpdatePositions && longest <= 0xFFFF;
  if (FRightLooking) {
    // Runs: column j joins the run of j-1 when j is the first row of j-1
    // and j-1 holds exactly j's rows besides.
    FRunStart.clear();
    for (int j = 0; j < n; j++) {
      const int prev = j - 1;
      const bool joins = j > 0 && FColPtr[prev] < FColPtr[j] && FRowInd[FColPtr[prev]] == j &&
                         FColPtr[j] - FColPtr[prev] == FColPtr[j + 1] - FColPtr[j] + 1;
      if (!joins) FRunStart.push_back(j);
    }
    const int nruns = int(FRunStart.size());
    FRunStart.push_back(n);
    // A run's updates outside itself come from the rows of its last
    // column: for each pair a < b of them, L(b,a) takes one term per
    // column of the run.
    FUpdStart.assign(std::size_t(nruns) + 1, 0);
    std::size_t runUpdates = 0;
    for (int t = 0; t < nruns; t++) {
      const std::size_t m = std::size_t(FColPtr[FRunStart[t + 1]] - FColPtr[FRunStart[t + 1] - 1]);
      runUpdates += m * (m - (m > 0)) / 2;
    }
    FUpdPos.reserve(runUpdates);
    for (int t = 0; t < nruns; t++) {
      FUpdStart[std::size_t(t)] = int(FUpdPos.size());
      const int last = FRunStart[t + 1] - 1;
      const int begin = FColPtr[last], end = FColPtr[last + 1];
      for (int p = begin; p < end; p++) {
        const int col = FRowInd[p];
        // Both row lists are sorted and every row of the run below p is in
        // column col: one walk along col finds them all.
        const int *start = FRowInd.data() + FColPtr[col], *at = start;
        for (int q = p + 1; q < end; q++) {
          while (*at < FRowInd[q]) at++;
          FUpdPos.push_back(std::uint16_t(at - start));
        }
      }
    }
    FUpdStart[std::size_t(nruns)] = int(FUpdPos.size());
    int widest = 1;
    for (int t = 0; t < nruns; t++) widest = std::max(widest, FRunStart[t + 1] - FRunStart[t]);
    FStrip.assign(std::size_t(widest), 0.0);
    FFromWork.assign(std::size_t(widest), nullptr);
    // A schedule costs about as much as a few factorisations, saves some
    // of each one after it and gives the same bits as the runs' own order,
    // so a small factor takes its runs in that order until it has been
    // asked for often enough that more will follow (a network solved only
    // a few times, a single period, is spared it), or until the caller
    // says many will come. A large factor is scheduled now, while the
    // working memory the analysis gave back can hold the schedule's.
    if (FRowInd.size() >= ScheduleAtOnceFrom) {
      Schedule();
    } else {
      std::vector<int> natural(static_cast<std::size_t>(nruns));
      for (int t = 0; t < nruns; t++) natural[std::size_t(t)] = t;
      TakeRuns(natural);
      FFactorings = 0;
    }
    return;
  }
  FSchedule.resize(std::size_t(n));
  for (int j = 0; j < n; j++) FSchedule[std::size_t(j)] = j;
  FMap.assign(n, -1);
  FLinkHead.assign(n, -1);
  FLinkNext.assign(n, -1);
  FNextPos.assign(n, 0);
}

void TSparseSolver::Clear() {
  ZeroValues(FVal.data(), FVal.size());
  ZeroValues(FDiag.data(), FDiag.size());
  ZeroValues(FRhs.data(), FRhs.size());
}

int TSparseSolver::Solve(TFloatingTest floating, void *context) {
  if (FDirect) return SolveDirect(floating, context);
  FDiag0.assign(FDiag.begin(), FDiag.end());
  const int err = FSupernodal ? FactorSupernodal() : FactorSimplicial();
  if (err) return err;
  if (floating) {
    // Pivots within rounding of zero, against the assembled diagonal.
    constexpr double Cancelled = 1e-10;
    const double *d0 = FDiag0.data();
    if (FSupernodal) {
      for (int j = 0; j < FN; j++) {
        const double l = FVal[std::size_t(FDiagPos[j])];
        if (l * l <= Cancelled * d0[j] && floating(context, FPerm[j])) return FPerm[j] + 1;
      }
    } else {
      const double *d = FDiag.data();
      for (int j = 0; j < FN; j++)
        if (d[j] * d[j] <= Cancelled * d0[j] && floating(context, FPerm[j])) return FPerm[j] + 1;
    }
  }
  // The right-looking factorisation has taken the forward steps already.
  if (FSupernodal) SubstituteSupernodal(FRhs.data());
  else SubstituteSimplicial(FRhs.data(), !FRightLooking);
  return 0;
}

#if defined(__GNUC__)
__attribute__((noinline))
#endif
int TSparseSolver::SolveDirect(TFloatingTest floating, void *context) {
  // The very operations of the runs' factorisation (SparseFactorRuns.cpp)
  // and of the substitutions, in an order that gives their bits: every sum
  // of updates takes its terms in the order of the columns, as in the
  // runs. A factor of a few columns spent most of its time on the set-up
  // of the runs, their strips and the choice of the vector variant; a
  // network of a junction or two, most of its trial.
  const int n = FN;
  double *diag = FDiag.data(), *d0 = FDiag0.data(), *invDiag = FInvDiag.data(), *x = FRhs.data(), *val = FVal.data();
  const int *colPtr = FColPtr.data(), *rowInd = FRowInd.data(), *updStart = FDirectStart.data();
  const TDirectUpdate *upd = FDirectUpd.data();
  constexpr double Cancelled = 1e-10;  // as in Solve
  // Tanks and reservoirs alone: their links' flows follow from the fixed
  // heads, and there is no row to solve.
  if (n == 0) return 0;
  if (n == 1) {
    // One junction: its pivot, and the forward and back steps of its row.
    const double a = diag[0];
    d0[0] = a;
    const double d = std::sqrt(a);
    diag[0] = d;
    const double inv = 1.0 / d;
    invDiag[0] = inv;
    x[0] *= inv;
    if (!(a > 0.0)) return FPerm[0] + 1;
    if (floating && d * d <= Cancelled * a && floating(context, FPerm[0])) return FPerm[0] + 1;
    x[0] *= inv;
    return 0;
  }
  for (int j = 0; j < n; j++) d0[j] = diag[j];
  int failed = n;
  // The pivots wait on one another down the chain of columns, each on the
  // last term taken off its diagonal, and the columns of a few junctions
  // mostly form one chain: a column's first row is the next column. That
  // diagonal then goes on to the next pivot in a register, not through a
  // store and a load.
  double next = diag[0];
  for (int c = 0; c < n; c++) {
    double d = next;
    if (!(d > 0.0)) failed = std::min(failed, c);
    d = std::sqrt(d);
    diag[c] = d;
    const double inv = 1.0 / d;
    invDiag[c] = inv;
    // The column scaled, its squares off the diagonal of its rows and the
    // forward substitution's step; then its updates of the columns of its
    // rows.
    const double y = x[c] * inv;
    x[c] = y;
    int p = colPtr[c];
    const int end = colPtr[c + 1];
    if (p < end && rowInd[p] == c + 1) {
      const double l = val[p] * inv;
      val[p] = l;
      next = diag[c + 1] - l * l;
      x[c + 1] -= l * y;
      p++;
    } else if (c + 1 < n) {
      next = diag[c + 1];  // no term of this column's
    }
    for (; p < end; p++) {
      const double l = val[p] * inv;
      val[p] = l;
      const int r = rowInd[p];
      diag[r] -= l * l;
      x[r] -= l * y;
    }
    for (int u = updStart[c]; u < updStart[c + 1]; u++) val[upd[u].At] -= val[upd[u].Q] * val[upd[u].P];
  }
  if (failed < n) return FPerm[failed] + 1;
  if (floating) {
    for (int j = 0; j < n; j++)
      if (diag[j] * diag[j] <= Cancelled * d0[j] && floating(context, FPerm[j])) return FPerm[j] + 1;
  }
  // Back up the chain the same way: the value just solved, in a register.
  double last = 0.0;
  for (int c = n - 1; c >= 0; c--) {
    double s = x[c];
    int p = colPtr[c];
    const int end = colPtr[c + 1];
    if (p < end && rowInd[p] == c + 1) s -= val[p++] * last;
    for (; p < end; p++) s -= val[p] * x[rowInd[p]];
    last = s * invDiag[c];
    x[c] = last;
  }
  return 0;
}

void TSparseSolver::SolveAgain(double *b) {
  FTmp.resize(FN);
  for (int i = 0; i < FN; i++) FTmp[FIPerm[i]] = b[i];
  if (FSupernodal) SubstituteSupernodal(FTmp.data());
  else SubstituteSimplicial(FTmp.data(), true);
  for (int i = 0; i < FN; i++) b[i] = FTmp[FIPerm[i]];
}

void TSparseSolver::ScheduleColumns() {
  // Columns of the factor wait on one another only through the values they
  // update: each sum of updates must take its terms in the order of the
  // columns, and a column is finished once every update of its own
  // entries is in. Any order that keeps those sums in order gives the very
  // same factor and solution. Among them this takes, each time, a run
  // whose inputs were finished a few runs ago, the longest remaining
  // chain first: a chain of columns each waiting on the last (a square
  // root and a division apiece) then runs beside others instead of alone.
  // A run is taken whole: its columns update only one another inside it.
  const int n = FN, nruns = int(FRunStart.size()) - 1;
  std::vector<int> lastDiag(std::size_t(n), -1), lastEntry(FRowInd.size(), -1);
  std::vector<std::pair<int, int>> edges;  // (earlier run, later run)
  // A run waits on another once however many of its values that one
  // updates: the updates outnumber the runs' pairs many times over, and
  // kept one by one they would hold more memory than the factor itself.
  std::vector<int> seenBy(std::size_t(nruns), -1);
  auto after = [&](int a, int b) {
    if (a >= 0 && a != b && seenBy[std::size_t(a)] != b) {
      seenBy[std::size_t(a)] = b;
      edges.emplace_back(a, b);
    }
  };
  const std::uint16_t *upd = FUpdPos.data();
  for (int t = 0; t < nruns; t++) {
    for (int j = FRunStart[t]; j < FRunStart[t + 1]; j++) {
      after(lastDiag[std::size_t(j)], t);
      for (int p = FColPtr[j]; p < FColPtr[j + 1]; p++) after(lastEntry[std::size_t(p)], t);
    }
    const int last = FRunStart[t + 1] - 1;
    for (int p = FColPtr[last]; p < FColPtr[last + 1]; p++) {
      const int r = FRowInd[p];
      after(lastDiag[std::size_t(r)], t);
      lastDiag[std::size_t(r)] = t;
      for (int q = p + 1; q < FColPtr[last + 1]; q++) {
        const std::size_t pos = std::size_t(FColPtr[r]) + *upd++;
        after(lastEntry[pos], t);
        lastEntry[pos] = t;
      }
    }
  }
  // Successors as compressed rows; every edge runs from a lower run to a
  // higher one, so the longest chain from each run is found backwards.
  std::vector<int> start(std::size_t(nruns) + 1, 0), succ(edges.size()), waits(std::size_t(nruns), 0);
  for (auto [a, b] : edges) {
    start[std::size_t(a) + 1]++;
    waits[std::size_t(b)]++;
  }
  for (int t = 0; t < nruns; t++) start[std::size_t(t) + 1] += start[std::size_t(t)];
  {
    std::vector<int> fill(start.begin(), start.end() - 1);
    for (auto [a, b] : edges) succ[std::size_t(fill[std::size_t(a)]++)] = b;
  }
  std::vector<int> chain(std::size_t(nruns), 1);
  for (int t = nruns - 1; t >= 0; t--)
    for (int e = start[std::size_t(t)]; e < start[std::size_t(t) + 1]; e++)
      chain[std::size_t(t)] = std::max(chain[std::size_t(t)], chain[std::size_t(succ[std::size_t(e)])] + 1);
  // Runs in turn, a run's results counted as ready Latency turns after it
  // was taken. Both queues hold one integer per run: (ready at, run) with
  // the earliest first, and (chain, run) with the longest chain and then
  // the lowest run first.
  constexpr long Latency = 4;
  std::vector<long> readyAt(std::size_t(nruns), 0);
  auto waitKey = [](long at, int t) { return (std::uint64_t(at) << 32) | std::uint32_t(t); };
  auto readyKey = [](int length, int t) { return (std::uint64_t(length) << 32) | (0xFFFFFFFFu - std::uint32_t(t)); };
  std::vector<std::uint64_t> waiting, ready;
  const std::greater<std::uint64_t> later;
  for (int t = 0; t < nruns; t++)
    if (waits[std::size_t(t)] == 0) waiting.push_back(waitKey(0, t));
  std::make_heap(waiting.begin(), waiting.end(), later);
  std::vector<int> order;
  order.reserve(std::size_t(nruns));
  long now = 0;
  while (int(order.size()) < nruns) {
    while (!waiting.empty() && long(waiting.front() >> 32) <= now) {
      const int t = int(waiting.front() & 0xFFFFFFFFu);
      std::pop_heap(waiting.begin(), waiting.end(), later);
      waiting.pop_back();
      ready.push_back(readyKey(chain[std::size_t(t)], t));
      std::push_heap(ready.begin(), ready.end());
    }
    if (ready.empty()) {
      now = long(waiting.front() >> 32);
      continue;
    }
    const int t = int(0xFFFFFFFFu - std::uint32_t(ready.front() & 0xFFFFFFFFu));
    std::pop_heap(ready.begin(), ready.end());
    ready.pop_back();
    order.push_back(t);
    for (int e = start[std::size_t(t)]; e < start[std::size_t(t) + 1]; e++) {
      const int s = succ[std::size_t(e)];
      readyAt[std::size_t(s)] = std::max(readyAt[std::size_t(s)], now + Latency);
      if (--waits[std::size_t(s)] == 0) {
        waiting.push_back(waitKey(readyAt[std::size_t(s)], s));
        std::push_heap(waiting.begin(), waiting.end(), later);
      }
    }
    now++;
  }
  TakeRuns(order);
}

void TSparseSolver::ExpectManyFactorings() {
  if (FFactorings >= 0) Schedule();
}

void TSparseSolver::Schedule() {
  ScheduleColumns();
  // The steps now hold all the factorisation needs of the runs.
  FRunStart = {};
  FUpdStart = {};
  FFactorings = -1;
}

void TSparseSolver::TakeRuns(const std::vector<int> &order) {
  FSchedule.clear();
  FSchedule.reserve(std::size_t(FN));
  FRunSteps.clear();
  FRunSteps.reserve(std::size_t(RunStepSize) * order.size());
  for (const int t : order) {
    const int f = FRunStart[t], l = FRunStart[t + 1];
    for (int j = f; j < l; j++) FSchedule.push_back(j);
    FRunSteps.insert(FRunSteps.end(),
                     {f, l, FColPtr[l - 1], FColPtr[l] - FColPtr[l - 1], FUpdStart[std::size_t(t)], 0});
  }
  // A lone column followed by its parent, a lone column too: the last
  // term of the parent's diagonal is this column's.
  for (std::size_t s = 0; s + 1 < order.size(); s++) {
    int *step = FRunSteps.data() + RunStepSize * s;
    const int *next = step + RunStepSize;
    const bool lone = step[1] - step[0] == 1, nextLone = next[1] - next[0] == 1;
    if (lone && nextLone && step[3] > 0 && FRowInd[std::size_t(step[2])] == next[0]) step[5] = 1;
  }
}

int TSparseSolver::FactorSimplicial() {
  const int n = FN;
  if (FRightLooking) {
    if (FFactorings >= 0 && ++FFactorings > FactoringsBeforeSchedule) Schedule();
    // Right-looking: each finished column sends its updates straight to
    // their places, the columns taken in the order of FSchedule. A pivot
    // that is not positive is reported as the first one of the columns'
    // own order would: every column after it in that order that also fails
    // has its own failure, or one of a column it waits on, below it. The
    // forward substitution of the right-hand side goes along.
    int failed = n;
    FactorRuns(FRunSteps.data(), int(FRunSteps.size()) / RunStepSize, FUpdPos.data(), FRowInd.data(), FColPtr.data(),
               FVal.data(), FDiag.data(), FInvDiag.data(), FRhs.data(), FStrip.data(), FFromWork.data(), failed);
    return failed < n ? FPerm[failed] + 1 : 0;
  }
  std::fill(FLinkHead.begin(), FLinkHead.end(), -1);

  // Left-looking Cholesky: column j gathers the updates of every finished
  // column k with L(j,k) != 0; those wait in the list of j.
  for (int j = 0; j < n; j++) {
    const int begin = FColPtr[j], end = FColPtr[j + 1];
    for (int p = begin; p < end; p++) FMap[FRowInd[p]] = p;
    double d = FDiag[j];
    int k = FLinkHead[j];
    while (k >= 0) {
      const int nextK = FLinkNext[k];
      const int pk = FNextPos[k];          // position of L(j,k)
      const double ljk = FVal[pk];
      d -= ljk * ljk;
      const int kend = FColPtr[k + 1];
      for (int q = pk + 1; q < kend; q++) FVal[FMap[FRowInd[q]]] -= FVal[q] * ljk;
      // Move column k on to the next row it updates.
      if (pk + 1 < kend) {
        FNextPos[k] = pk + 1;
        const int r = FRowInd[pk + 1];
        FLinkNext[k] = FLinkHead[r];
        FLinkHead[r] = k;
      }
      k = nextK;
    }
    if (!(d > 0.0)) return FPerm[j] + 1;
    d = std::sqrt(d);
    FDiag[j] = d;
    const double inv = 1.0 / d;
    FInvDiag[j] = inv;
    for (int p = begin; p < end; p++) FVal[p] *= inv;
    if (begin < end) {
      FNextPos[j] = begin;
      const int r = FRowInd[begin];
      FLinkNext[j] = FLinkHead[r];
      FLinkHead[r] = j;
    }
  }
  return 0;
}

void TSparseSolver::SubstituteSimplicial(double *x, bool forward) const {
  const int n = FN;
  // Forward substitution L y = b, then back substitution L' x = y, the
  // columns in the factorisation's order and back.
  if (forward)
    for (const int j : FSchedule) {
      const double y = x[j] * FInvDiag[j];
      x[j] = y;
      for (int p = FColPtr[j]; p < FColPtr[j + 1]; p++) x[FRowInd[p]] -= FVal[p] * y;
    }
  // A column's first row is most often the column solved just before it
  // (a chain of junctions): that value is taken from a register, not
  // through a store and a load.
  const int *schedule = FSchedule.data(), *colPtr = FColPtr.data(), *rowInd = FRowInd.data();
  const double *val = FVal.data(), *invDiag = FInvDiag.data();
  int lastCol = -1;
  double last = 0.0;
  for (int i = n - 1; i >= 0; i--) {
    const int j = schedule[i];
    double s = x[j];
    int p = colPtr[j];
    const int end = colPtr[j + 1];
    if (p < end && rowInd[p] == lastCol) s -= val[p++] * last;
    for (; p < end; p++) s -= val[p] * x[rowInd[p]];
    last = s * invDiag[j];
    lastCol = j;
    x[j] = last;
  }
}

void TSparseSolver::AnalyseSupernodes(const std::vector<std::pair<int, int>> &couplings,
                                      std::vector<int> &slotOfPair) {
  const int n = FN;
  // Postorder the elimination tree so that every supernode is a run of
  // consecutive columns (the fill stays the same).
  {
    const TFactorPattern cols = SymbolicColumns(n, FIPerm, couplings);
    std::vector<std::vector<int>> children(n);
    std::vector<int> roots;
    for (int j = 0; j < n; j++) {
      if (cols.Parent[j] < 0) roots.push_back(j);
      else children[cols.Parent[j]].push_back(j);
    }
    std::vector<int> post;
    post.reserve(n);
    std::vector<std::pair<int, std::size_t>> stack;
    for (int r : roots) {
      stack.emplace_back(r, 0);
      while (!stack.empty()) {
        auto &[node, next] = stack.back();
        if (next < children[node].size()) {
          const int c = children[node][next++];
          stack.emplace_back(c, 0);
        } else {
          post.push_back(node);
          stack.pop_back();
        }
      }
    }
    std::vector<int> perm(n);
    for (int k = 0; k < n; k++) perm[k] = FPerm[post[k]];
    FPerm = perm;
    for (int i = 0; i < n; i++) FIPerm[FPerm[i]] = i;
  }
  const TFactorPattern cols = SymbolicColumns(n, FIPerm, couplings);

  // Supernodes: column j joins j-1 when j is j-1's parent and the two share
  // the rest of their structure; small neighbours are merged further when
  // the zeros this stores stay few (larger dense blocks run faster).
  std::vector<int> nchild(n, 0);
  for (int j = 0; j < n; j++)
    if (cols.Parent[j] >= 0) nchild[cols.Parent[j]]++;
  FSuperStart.clear();
  long long curEntries = 0, curZeros = 0;  // of the supernode being built
  for (int j = 0; j < n; j++) {
    bool joins = false;
    if (j > 0 && cols.Parent[j - 1] == j) {
      const int f = FSuperStart.back();
      const long long width = j - f + 1;
      const long long rows = width + cols.Size(j);
      // Entries of the merged block against the true nonzeros.
      const long long entries = curEntries + cols.Size(j) + 1;
      const long long blockEntries = rows * width - width * (width - 1) / 2;
      const long long zeros = blockEntries - entries;
      const bool fundamental = nchild[j] == 1 && cols.Size(j - 1) == cols.Size(j) + 1;
      joins = fundamental || (width <= 16 && zeros <= blockEntries / 5) || zeros <= 8;
      if (joins) {
        curEntries = entries;
        curZeros = zeros;
      }
    }
    if (!joins) {
      FSuperStart.push_back(j);
      curEntries = cols.Size(j) + 1;
      curZeros = 0;
    }
  }
  (void)curZeros;
  const int ns = int(FSuperStart.size());
  FSuperStart.push_back(n);
  FColSuper.assign(n, 0);
  FSuperRowPtr.assign(ns + 1, 0);
  FSuperValPtr.assign(ns + 1, 0);
  FSuperRows.clear();
  std::size_t maxRows = 0;
  for (int s = 0; s < ns; s++) {
    const int f = FSuperStart[s], l = FSuperStart[s + 1];
    for (int j = f; j < l; j++) {
      FColSuper[j] = s;
      FSuperRows.push_back(j);
    }
    // Rows below the supernode: the union of its columns' structures.
    std::vector<int> below;
    for (int j = f; j < l; j++)
      for (int p = cols.Ptr[j]; p < cols.Ptr[j + 1]; p++)
        if (cols.Rows[std::size_t(p)] >= l) below.push_back(cols.Rows[std::size_t(p)]);
    std::sort(below.begin(), below.end());
    below.erase(std::unique(below.begin(), below.end()), below.end());
    FSuperRows.insert(FSuperRows.end(), below.begin(), below.end());
    FSuperRowPtr[s + 1] = int(FSuperRows.size());
    const long long rows = FSuperRowPtr[s + 1] - FSuperRowPtr[s];
    maxRows = std::max<std::size_t>(maxRows, std::size_t(rows));
    FSuperValPtr[s + 1] = FSuperValPtr[s] + rows * (l - f);
  }
  FVal.assign(std::size_t(FSuperValPtr[ns]), 0.0);
  FDiag.assign(n, 0.0);
  FRhs.assign(n, 0.0);
  FDiagPos.assign(n, 0);
  auto posOf = [&](int row, int col) -> long long {
    const int s = FColSuper[col];
    const int f = FSuperStart[s];
    const int *first = FSuperRows.data() + FSuperRowPtr[s];
    const int *last = FSuperRows.data() + FSuperRowPtr[s + 1];
    const long long r = std::lower_bound(first, last, row) - first;
    return FSuperValPtr[s] + (long long)(col - f) * (last - first) + r;
  };
  for (int j = 0; j < n; j++) FDiagPos[j] = posOf(j, j);
  slotOfPair.assign(couplings.size(), -1);
  FSlotPos.clear();
  std::vector<std::pair<long long, int>> byPos;
  for (std::size_t p = 0; p < couplings.size(); p++) {
    int a = FIPerm[couplings[p].first], b = FIPerm[couplings[p].second];
    if (a > b) std::swap(a, b);
    byPos.emplace_back(posOf(b, a), int(p));
  }
  std::sort(byPos.begin(), byPos.end());
  for (std::size_t i = 0; i < byPos.size(); i++) {
    if (i == 0 || byPos[i].first != byPos[i - 1].first) FSlotPos.push_back(std::size_t(byPos[i].first));
    slotOfPair[byPos[i].second] = int(FSlotPos.size()) - 1;
  }
  FMap.assign(n, -1);
  FLinkHead.assign(ns, -1);
  FLinkNext.assign(ns, -1);
  FNextPos.assign(ns, 0);
  int maxWidth = 1;
  for (int s = 0; s < ns; s++) maxWidth = std::max(maxWidth, FSuperStart[s + 1] - FSuperStart[s]);
  FWork.assign(maxRows * std::size_t(maxWidth), 0.0);
  FColPtr.clear();
  FRowInd.clear();
}

int TSparseSolver::FactorSupernodal() {
  const int ns = int(FSuperStart.size()) - 1;
  for (int j = 0; j < FN; j++) FVal[std::size_t(FDiagPos[j])] = FDiag[j];
  std::fill(FLinkHead.begin(), FLinkHead.end(), -1);
  for (int s = 0; s < ns; s++) {
    const int f = FSuperStart[s], l = FSuperStart[s + 1], w = l - f;
    const int *rows = FSuperRows.data() + FSuperRowPtr[s];
    const int nr = FSuperRowPtr[s + 1] - FSuperRowPtr[s];
    double *b = FVal.data() + FSuperValPtr[s];
    for (int r = 0; r < nr; r++) FMap[rows[r]] = r;

    // Updates from every finished supernode with rows in this one's columns.
    int k = FLinkHead[s];
    while (k >= 0) {
      const int nextK = FLinkNext[k];
      const int *rk = FSuperRows.data() + FSuperRowPtr[k];
      const int nk = FSuperRowPtr[k + 1] - FSuperRowPtr[k];
      const int wk = FSuperStart[k + 1] - FSuperStart[k];
      const double *lk = FVal.data() + FSuperValPtr[k];
      const int p = FNextPos[k];
      int q = p;
      while (q < nk && rk[q] < l) q++;
      // T = Lk[p:, :] * Lk[p:q, :]', then scattered into this block; large
      // products go through the blocked dense product.
      const int m = nk - p, c = q - p;
      double *t = FWork.data();
      if ((long long)c * wk >= 64) {
        using TBlock = Eigen::Map<const Eigen::MatrixXd, 0, Eigen::OuterStride<>>;
        TBlock below(lk + p, m, wk, Eigen::OuterStride<>(nk));
        TBlock across(lk + p, c, wk, Eigen::OuterStride<>(nk));
        Eigen::Map<Eigen::MatrixXd>(t, m, c).noalias() = below * across.transpose();
      } else {
        std::fill(t, t + (long long)m * c, 0.0);
        for (int cc = 0; cc < wk; cc++) {
          const double *colk = lk + (long long)cc * nk + p;
          for (int jj = 0; jj < c; jj++) {
            const double a = colk[jj];
            if (a == 0.0) continue;
            double *tc = t + (long long)jj * m;
            for (int ii = jj; ii < m; ii++) tc[ii] += colk[ii] * a;
          }
        }
      }
      for (int jj = 0; jj < c; jj++) {
        double *target = b + (long long)(rk[p + jj] - f) * nr;
        const double *tc = t + (long long)jj * m;
        // Rows of a merged supernode's zero columns may lie outside this
        // block; their products are zero.
        for (int ii = jj; ii < m; ii++) {
          const int r = FMap[rk[p + ii]];
          if (r >= 0) target[r] -= tc[ii];
        }
      }
      FNextPos[k] = q;
      if (q < nk) {
        const int s2 = FColSuper[rk[q]];
        FLinkNext[k] = FLinkHead[s2];
        FLinkHead[s2] = k;
      }
      k = nextK;
    }

    if (int c = FactorBlock(b, nr, w); c >= 0) return FPerm[f + c] + 1;
    for (int r = 0; r < nr; r++) FMap[rows[r]] = -1;
    if (nr > w) {
      FNextPos[s] = w;
      const int s2 = FColSuper[rows[w]];
      FLinkNext[s] = FLinkHead[s2];
      FLinkHead[s2] = s;
    }
  }
  return 0;
}

int TSparseSolver::FactorBlock(double *b, int nr, int w) {
  // Panels of PanelWidth columns, each factored column by column, then
  // taken off the columns to its right through dense products.
  constexpr int PanelWidth = 32;
  using TBlock = Eigen::Map<Eigen::MatrixXd, 0, Eigen::OuterStride<>>;
  TBlock m(b, nr, w, Eigen::OuterStride<>(nr));
  for (int k0 = 0; k0 < w; k0 += PanelWidth) {
    const int k1 = std::min(w, k0 + PanelWidth);
    for (int c = k0; c < k1; c++) {
      double *col = b + (long long)c * nr;
      for (int c2 = k0; c2 < c; c2++) {
        const double *prev = b + (long long)c2 * nr;
        const double a = prev[c];
        if (a == 0.0) continue;
        for (int r = c; r < nr; r++) col[r] -= prev[r] * a;
      }
      double d = col[c];
      if (!(d > 0.0)) return c;
      d = std::sqrt(d);
      col[c] = d;
      const double inv = 1.0 / d;
      for (int r = c + 1; r < nr; r++) col[r] *= inv;
    }
    if (k1 == w) break;
    const int pw = k1 - k0, rest = w - k1;
    auto panelTop = m.block(k1, k0, rest, pw);
    m.block(k1, k1, rest, rest).selfadjointView<Eigen::Lower>().rankUpdate(panelTop, -1.0);
    if (nr > w) m.block(w, k1, nr - w, rest).noalias() -= m.block(w, k0, nr - w, pw) * panelTop.transpose();
  }
  return -1;
}

void TSparseSolver::SubstituteSupernodal(double *x) const {
  const int ns = int(FSuperStart.size()) - 1;
  for (int s = 0; s < ns; s++) {
    const int f = FSuperStart[s], w = FSuperStart[s + 1] - f;
    const int *rows = FSuperRows.data() + FSuperRowPtr[s];
    const int nr = FSuperRowPtr[s + 1] - FSuperRowPtr[s];
    const double *b = FVal.data() + FSuperValPtr[s];
    for (int c = 0; c < w; c++) {
      const double *col = b + (long long)c * nr;
      const double y = x[f + c] / col[c];
      x[f + c] = y;
      for (int r = c + 1; r < nr; r++) x[rows[r]] -= col[r] * y;
    }
  }
  for (int s = ns - 1; s >= 0; s--) {
    const int f = FSuperStart[s], w = FSuperStart[s + 1] - f;
    const int *rows = FSuperRows.data() + FSuperRowPtr[s];
    const int nr = FSuperRowPtr[s + 1] - FSuperRowPtr[s];
    const double *b = FVal.data() + FSuperValPtr[s];
    for (int c = w - 1; c >= 0; c--) {
      const double *col = b + (long long)c * nr;
      double sum = x[f + c];
      for (int r = c + 1; r < nr; r++) sum -= col[r] * x[rows[r]];
      x[f + c] = sum / col[c];
    }
  }
}
