// The sparse solver of the nodal equations on its own: structures whose
// factor has long chains of columns, runs of columns sharing their rows
// (dense corners) and rows with gaps, against the matrix it was given.

#include "SparseOrdering.h"
#include "SparseSolver.h"

#include <Eigen/OrderingMethods>
#include <Eigen/SparseCore>
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using TPairs = std::vector<std::pair<int, int>>;

// Square street grid: side x side crossings, `between` junctions along
// every street.
TPairs StreetGrid(int side, int between, int &n) {
  TPairs pairs;
  n = side * side;
  auto street = [&](int a, int b) {
    int prev = a;
    for (int m = 0; m < between; m++) {
      pairs.emplace_back(prev, n);
      prev = n++;
    }
    pairs.emplace_back(prev, b);
  };
  for (int r = 0; r < side; r++)
    for (int c = 0; c < side; c++) {
      if (c + 1 < side) street(r * side + c, r * side + c + 1);
      if (r + 1 < side) street(r * side + c, (r + 1) * side + c);
    }
  return pairs;
}

// Every pair of the first `clique` rows, then a chain of `tail` rows hanging
// off it.
TPairs CliqueWithTail(int clique, int tail, int &n) {
  TPairs pairs;
  for (int i = 0; i < clique; i++)
    for (int j = i + 1; j < clique; j++) pairs.emplace_back(j, i);
  for (int k = 0; k < tail; k++) pairs.emplace_back(k == 0 ? 0 : clique + k - 1, clique + k);
  n = clique + tail;
  return pairs;
}

// A ring (so all is connected) with random chords and some couplings given
// twice (parallel links share a slot).
TPairs RandomChords(int rows, int chords, int &n) {
  std::mt19937 gen(7);
  std::uniform_int_distribution<int> pick(0, rows - 1);
  TPairs pairs;
  for (int i = 0; i < rows; i++) pairs.emplace_back(i, (i + 1) % rows);
  for (int c = 0; c < chords; c++) {
    const int a = pick(gen), b = pick(gen);
    if (a != b) pairs.emplace_back(a, b);
  }
  for (int c = 0; c < rows / 10; c++) pairs.push_back(pairs[std::size_t(pick(gen))]);
  n = rows;
  return pairs;
}

// Points scattered over a square, each joined to its nearest neighbours:
// a network's mesh (parts of it may stand apart; every row's own diagonal
// term keeps the matrix definite).
TPairs ScatteredMesh(int rows, int nearest, int &n) {
  std::mt19937 gen(11);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::vector<std::pair<double, double>> at(static_cast<std::size_t>(rows));
  for (auto &p : at) p = {u(gen), u(gen)};
  TPairs pairs;
  for (int i = 0; i < rows; i++) {
    std::vector<std::pair<double, int>> byDistance;
    for (int j = 0; j < rows; j++)
      if (j != i) {
        const double dx = at[std::size_t(i)].first - at[std::size_t(j)].first;
        const double dy = at[std::size_t(i)].second - at[std::size_t(j)].second;
        byDistance.emplace_back(dx * dx + dy * dy, j);
      }
    std::partial_sort(byDistance.begin(), byDistance.begin() + nearest, byDistance.end());
    for (int k = 0; k < nearest; k++)
      if (byDistance[std::size_t(k)].second > i) pairs.emplace_back(i, byDistance[std::size_t(k)].second);
  }
  n = rows;
  return pairs;
}

struct TCase {
  const char *Name;
  TPairs Pairs;
  int N;
  // A line of junctions or the like, which a minimum degree order
  // eliminates as one long chain of pivots: the solver splits it.
  bool LongChain = false;
};

// Junctions in a line, the rows in a shuffled numbering (a network's own
// is any); branches of `branch` junctions hang off every `every`-th one.
TPairs Line(int length, int every, int branch, unsigned seed, int &n) {
  n = length + (every > 0 ? (length / every) * branch : 0);
  std::vector<int> name(std::size_t(n), 0);
  for (int i = 0; i < n; i++) name[std::size_t(i)] = i;
  std::shuffle(name.begin(), name.end(), std::mt19937(seed));
  TPairs pairs;
  auto join = [&](int a, int b) { pairs.emplace_back(name[std::size_t(a)], name[std::size_t(b)]); };
  for (int i = 1; i < length; i++) join(i - 1, i);
  int next = length;
  for (int i = every; every > 0 && i <= length && branch > 0; i += every)
    for (int k = 0; k < branch; k++, next++) join(k == 0 ? i - 1 : next - 1, next);
  return pairs;
}

// Networks of a junction or a few: factors small enough to be taken
// column by column.
std::vector<TCase> SmallCases() {
  std::vector<TCase> cases;
  cases.push_back({"one row", {}, 1});
  cases.push_back({"two rows", {{0, 1}}, 2});
  cases.push_back({"two rows apart", {}, 2});
  cases.push_back({"ring of four", {{0, 1}, {0, 2}, {1, 3}, {2, 3}}, 4});
  int n = 0;
  TPairs p = CliqueWithTail(3, 12, n);
  cases.push_back({"triangle with a tail", p, n});
  TPairs tree;
  for (int i = 1; i < 16; i++) tree.emplace_back((i - 1) / 3, i);
  tree.emplace_back(5, 7);
  cases.push_back({"tree with a loop", tree, 16});
  return cases;
}

std::vector<TCase> Cases() {
  std::vector<TCase> cases = SmallCases();
  int n = 0;
  TPairs p = StreetGrid(9, 3, n);
  cases.push_back({"street grid", p, n});
  p = CliqueWithTail(24, 40, n);
  cases.push_back({"clique with a tail", p, n});
  p = RandomChords(400, 40, n);
  cases.push_back({"ring with chords", p, n});
  p = ScatteredMesh(600, 3, n);
  cases.push_back({"scattered mesh", p, n});
  p = CliqueWithTail(60, 0, n);
  cases.push_back({"dense", p, n});
  p = Line(31, 0, 0, 3, n);
  cases.push_back({"line", p, n, true});
  p = Line(400, 0, 0, 4, n);
  cases.push_back({"long line", p, n, true});
  p = Line(120, 10, 2, 5, n);
  cases.push_back({"line with short branches", p, n, true});
  // A line ending in a star: split at its centre, the star falls into as
  // many pieces as it has points.
  p = Line(60, 0, 0, 8, n);
  const int centre = p.back().second;  // the line's last junction
  for (int k = 0; k < 20; k++) p.emplace_back(centre, 60 + k);
  cases.push_back({"line ending in a star", p, 80, true});
  // Four lines side by side (pumps feeding a main each through its own
  // pipes and valve) joining a main one after another, the main going on
  // with a branch: the levels across the four lines are four rows wide,
  // the main's one.
  p = Line(10, 0, 0, 9, n);
  for (int l = 0; l < 4; l++) {
    const int first = 10 + 4 * l;
    for (int k = 0; k < 3; k++) p.emplace_back(first + k, first + k + 1);
    p.emplace_back(first + 3, p[std::size_t(l)].first);
  }
  p.emplace_back(p[5].first, 26);
  for (int k = 26; k < 30; k++) p.emplace_back(k, k + 1);
  cases.push_back({"four lines into a main", p, 31, true});
  p = Line(60, 0, 0, 6, n);
  TPairs second = Line(60, 0, 0, 7, n);
  for (auto [i, j] : second) p.emplace_back(i + 60, j + 60);
  cases.push_back({"two lines apart", p, 120});
  return cases;
}

// A symmetric, diagonally dominant (so positive definite) matrix of the
// pattern, assembled into the solver as the engine does: conductances on
// the couplings, their sums plus a little on the diagonal.
struct TSystem {
  std::vector<double> Weight, Diag, Rhs;
};

TSystem Assemble(TSparseSolver &solver, const TCase &c, const std::vector<int> &slots, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> w(0.1, 10.0), b(-5.0, 5.0);
  TSystem s;
  s.Diag.assign(std::size_t(c.N), 0.0);
  for (int i = 0; i < c.N; i++) s.Diag[std::size_t(i)] = 0.01 * w(gen);
  solver.Clear();
  for (std::size_t k = 0; k < c.Pairs.size(); k++) {
    const double g = w(gen);
    s.Weight.push_back(g);
    solver.AddToOffDiag(slots[k], -g);
    s.Diag[std::size_t(c.Pairs[k].first)] += g;
    s.Diag[std::size_t(c.Pairs[k].second)] += g;
  }
  for (int i = 0; i < c.N; i++) {
    solver.AddToDiag(i, s.Diag[std::size_t(i)]);
    s.Rhs.push_back(b(gen));
    solver.AddToRhs(i, s.Rhs.back());
  }
  return s;
}

// Largest |A x - b| against the largest |b|.
double Residual(const TCase &c, const TSystem &s, const std::vector<double> &x) {
  std::vector<double> r(std::size_t(c.N));
  for (int i = 0; i < c.N; i++) r[std::size_t(i)] = s.Diag[std::size_t(i)] * x[std::size_t(i)] - s.Rhs[std::size_t(i)];
  for (std::size_t k = 0; k < c.Pairs.size(); k++) {
    const auto [a, b] = c.Pairs[k];
    r[std::size_t(a)] -= s.Weight[k] * x[std::size_t(b)];
    r[std::size_t(b)] -= s.Weight[k] * x[std::size_t(a)];
  }
  double worst = 0.0, scale = 0.0;
  for (int i = 0; i < c.N; i++) {
    worst = std::max(worst, std::fabs(r[std::size_t(i)]));
    scale = std::max(scale, std::fabs(s.Rhs[std::size_t(i)]));
  }
  return worst / scale;
}

TEST(WaterEngineSparseSolver, SolvesAgainstTheAssembledMatrix) {
  for (const TCase &c : Cases()) {
    SCOPED_TRACE(c.Name);
    TSparseSolver solver;
    std::vector<int> slots;
    solver.Analyse(c.N, c.Pairs, slots);
    ASSERT_EQ(solver.Size(), c.N);
    // Twice with other values, as trials do: nothing of the first stays.
    for (unsigned seed : {1u, 2u}) {
      const TSystem s = Assemble(solver, c, slots, seed);
      ASSERT_EQ(solver.Solve(), 0);
      std::vector<double> x(std::size_t(c.N));
      for (int i = 0; i < c.N; i++) {
        x[std::size_t(i)] = solver.Solution(i);
        EXPECT_EQ(solver.AssembledDiag(i), s.Diag[std::size_t(i)]);
      }
      EXPECT_LT(Residual(c, s, x), 1e-12);
      // The same factor for another right-hand side.
      TSystem again = s;
      for (int i = 0; i < c.N; i++) again.Rhs[std::size_t(i)] = std::cos(i + seed);
      std::vector<double> y = again.Rhs;
      solver.SolveAgain(y.data());
      EXPECT_LT(Residual(c, again, y), 1e-12);
    }
  }
}

// A factor solved many times is rescheduled after its first few solutions,
// or at once when the caller expects many; every solution, before and
// after, has the very same bits either way, and a pivot that fails is
// still reported as its own row.
TEST(WaterEngineSparseSolver, RepeatedSolutionsKeepTheirBits) {
  for (const TCase &c : Cases()) {
    std::vector<double> first;
    for (const bool expectMany : {false, true}) {
      SCOPED_TRACE(std::string(c.Name) + (expectMany ? " scheduled at once" : ""));
      TSparseSolver solver;
      std::vector<int> slots;
      solver.Analyse(c.N, c.Pairs, slots);
      if (expectMany) solver.ExpectManyFactorings();
      for (int round = 0; round < 40; round++) {
        Assemble(solver, c, slots, 5);
        ASSERT_EQ(solver.Solve(), 0);
        std::vector<double> x(std::size_t(c.N));
        for (int i = 0; i < c.N; i++) x[std::size_t(i)] = solver.Solution(i);
        if (first.empty()) first = x;
        else ASSERT_EQ(x, first) << "round " << round;
      }
      const int bad = c.N / 3;
      const TSystem s = Assemble(solver, c, slots, 6);
      solver.AddToDiag(bad, -2.0 * s.Diag[std::size_t(bad)]);
      EXPECT_EQ(solver.Solve(), bad + 1);
    }
  }
}

// The fill-reducing order is Eigen's approximate minimum degree order of
// the whole pattern with its diagonal, each column's rows ascending and
// once each: the bits of every solution, and so the results the oracle
// holds, follow from that order.
TEST(WaterEngineSparseSolver, OrdersAsMinimumDegreeOfTheWholePattern) {
  for (const TCase &c : Cases()) {
    if (c.LongChain) continue;
    SCOPED_TRACE(c.Name);
    std::vector<Eigen::Triplet<int>> entries;
    for (int i = 0; i < c.N; i++) entries.emplace_back(i, i, 1);
    for (const auto &[i, j] : c.Pairs) {
      entries.emplace_back(i, j, 1);
      entries.emplace_back(j, i, 1);
    }
    Eigen::SparseMatrix<int, Eigen::ColMajor, int> whole(c.N, c.N);
    whole.setFromTriplets(entries.begin(), entries.end());  // sums parallel couplings into one entry
    whole.makeCompressed();
    Eigen::AMDOrdering<int>::PermutationType order;
    Eigen::AMDOrdering<int>()(whole, order);

    TSparseSolver solver;
    std::vector<int> slots;
    solver.Analyse(c.N, c.Pairs, slots);
    for (int k = 0; k < c.N; k++) ASSERT_EQ(solver.Row(order.indices()[k]), k) << "place " << k;
  }
}

// Length of the longest chain of pivots each waiting on the one before
// (the height of the elimination tree) in the solver's order.
int ChainOfPivots(TSparseSolver &solver, const TCase &c) {
  std::vector<std::vector<int>> lower(std::size_t(c.N));  // earlier rows coupled to each row
  for (auto [i, j] : c.Pairs) {
    const int a = solver.Row(i), b = solver.Row(j);
    lower[std::size_t(std::max(a, b))].push_back(std::min(a, b));
  }
  std::vector<int> parent(std::size_t(c.N), -1), ancestor(std::size_t(c.N), -1), height(std::size_t(c.N), 1);
  for (int k = 0; k < c.N; k++)
    for (int i : lower[std::size_t(k)])
      while (i >= 0 && i != k) {
        const int up = ancestor[std::size_t(i)];
        ancestor[std::size_t(i)] = k;
        if (up < 0) parent[std::size_t(i)] = k;
        i = up;
      }
  int longest = 0;
  for (int k = 0; k < c.N; k++) {
    if (parent[std::size_t(k)] >= 0)
      height[std::size_t(parent[std::size_t(k)])] =
          std::max(height[std::size_t(parent[std::size_t(k)])], height[std::size_t(k)] + 1);
    longest = std::max(longest, height[std::size_t(k)]);
  }
  return longest;
}

// A line of junctions, which the minimum degree order takes as one chain
// of pivots (most of its rows long), is split into short chains, at the
// cost of a few entries more. Two lines apart are not split:
// each is half the rows, and the two chains already run side by side.
TEST(WaterEngineSparseSolver, ALineOfJunctionsIsTakenInShortChains) {
  for (const TCase &c : Cases()) {
    if (!c.LongChain) continue;
    SCOPED_TRACE(c.Name);
    TSparseSolver solver;
    std::vector<int> slots;
    solver.Analyse(c.N, c.Pairs, slots);
    const int chain = ChainOfPivots(solver, c);
    EXPECT_LE(chain, c.N / 4);
    // A few entries per row, as many as its couplings or twice as many.
    EXPECT_LE(solver.FactorNonZeros(), 3 * (long long)c.Pairs.size());
  }
}

// The separator order places every row once whatever the pattern: pieces
// apart, single rows, parallel couplings, stars, cliques and long paths.
TEST(WaterEngineSparseSolver, TheSeparatorOrderPlacesEveryRowOnce) {
  std::mt19937 gen(19);
  for (int round = 0; round < 60; round++) {
    const int n = 1 + round * 7;
    std::uniform_int_distribution<int> pick(0, n - 1);
    TPairs pairs;
    for (int i = 1; i < n; i++)
      if (round % 3 != 1 || i % 5) pairs.emplace_back(std::uniform_int_distribution<int>(0, i - 1)(gen), i);
    for (int c = 0; c < round % 4 * n / 8; c++) {
      const int a = pick(gen), b = pick(gen);
      if (a != b) pairs.emplace_back(a, b);
    }
    if (!pairs.empty()) pairs.push_back(pairs.front());
    const std::vector<int> perm = sparseorder::SeparatorOrder(n, pairs);
    std::vector<int> seen(std::size_t(n), 0);
    ASSERT_EQ(int(perm.size()), n);
    for (const int v : perm) {
      ASSERT_TRUE(v >= 0 && v < n) << v;
      EXPECT_EQ(++seen[std::size_t(v)], 1) << "row " << v << ", " << n << " rows";
    }
  }
}

// A factor of a few short columns is taken column by column instead of in
// runs: the very bits of the runs, for the first solution and another
// right-hand side, and the same row reported where a pivot fails or is
// cancelled in a part that floats.
TEST(WaterEngineSparseSolver, FewColumnsGiveTheBitsOfTheRuns) {
  auto bits = [](double v) { return std::bit_cast<std::uint64_t>(v); };
  for (const TCase &c : SmallCases()) {
    SCOPED_TRACE(c.Name);
    TSparseSolver direct, runs;
    std::vector<int> slots, runSlots;
    direct.Analyse(c.N, c.Pairs, slots);
    runs.Analyse(c.N, c.Pairs, runSlots, false);
    ASSERT_TRUE(direct.Direct());
    ASSERT_FALSE(runs.Direct());
    ASSERT_EQ(slots, runSlots);
    for (unsigned seed : {1u, 2u, 3u}) {
      Assemble(direct, c, slots, seed);
      Assemble(runs, c, slots, seed);
      ASSERT_EQ(direct.Solve(), 0);
      ASSERT_EQ(runs.Solve(), 0);
      std::vector<double> again(std::size_t(c.N)), runsAgain(std::size_t(c.N));
      for (int i = 0; i < c.N; i++) {
        ASSERT_EQ(bits(direct.Solution(i)), bits(runs.Solution(i))) << "row " << i;
        again[std::size_t(i)] = runsAgain[std::size_t(i)] = std::sin(i + seed);
      }
      direct.SolveAgain(again.data());
      runs.SolveAgain(runsAgain.data());
      for (int i = 0; i < c.N; i++) ASSERT_EQ(bits(again[std::size_t(i)]), bits(runsAgain[std::size_t(i)])) << "row " << i;
    }
    for (int bad : {0, c.N - 1}) {
      Assemble(direct, c, slots, 4);
      const TSystem s = Assemble(runs, c, slots, 4);
      direct.AddToDiag(bad, -2.0 * s.Diag[std::size_t(bad)]);
      runs.AddToDiag(bad, -2.0 * s.Diag[std::size_t(bad)]);
      EXPECT_EQ(direct.Solve(), runs.Solve()) << "row " << bad;
    }
    // Every row's diagonal no more than its couplings (none for a row
    // alone): the last pivot is none or rounding, which a part that
    // floats counts as none.
    for (TSparseSolver *solver : {&direct, &runs}) {
      solver->Clear();
      for (std::size_t k = 0; k < c.Pairs.size(); k++) {
        solver->AddToOffDiag(slots[k], -1.0);
        solver->AddToDiag(c.Pairs[k].first, 1.0);
        solver->AddToDiag(c.Pairs[k].second, 1.0);
      }
      for (int i = 0; i < c.N; i++) solver->AddToRhs(i, 1.0);
    }
    const auto floats = [](void *, int) { return true; };
    const int fromDirect = direct.Solve(floats), fromRuns = runs.Solve(floats);
    EXPECT_GT(fromRuns, 0);
    EXPECT_EQ(fromDirect, fromRuns);
  }
}

TEST(WaterEngineSparseSolver, ReportsTheRowThatIsNotPositiveDefinite) {
  for (const TCase &c : Cases()) {
    for (int bad : {0, c.N / 2, c.N - 1}) {
      SCOPED_TRACE(std::string(c.Name) + ", row " + std::to_string(bad));
      TSparseSolver solver;
      std::vector<int> slots;
      solver.Analyse(c.N, c.Pairs, slots);
      const TSystem s = Assemble(solver, c, slots, 3);
      // That row's diagonal turned negative: its pivot fails whatever the
      // order, and every pivot that fails after it follows from it.
      solver.AddToDiag(bad, -2.0 * s.Diag[std::size_t(bad)]);
      EXPECT_EQ(solver.Solve(), bad + 1);
    }
  }
}

}  // namespace
