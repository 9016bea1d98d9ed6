// The orders of SparseOrdering.h.

#include "SparseOrdering.h"

#include <Eigen/OrderingMethods>
#include <Eigen/SparseCore>

#include <algorithm>
#include <cstddef>
#include <numeric>

namespace sparseorder {

void Neighbours(int n, const std::vector<std::pair<int, int>> &pairs, const std::vector<int> &iperm,
                std::vector<int> &start, std::vector<int> &adj) {
  auto at = [&](int i) { return iperm.empty() ? i : iperm[std::size_t(i)]; };
  start.assign(std::size_t(n) + 1, 0);
  for (auto [i, j] : pairs) {
    start[std::size_t(at(i)) + 1]++;
    start[std::size_t(at(j)) + 1]++;
  }
  for (int k = 0; k < n; k++) start[k + 1] += start[k];
  adj.resize(std::size_t(start[n]));
  std::vector<int> fill(start.begin(), start.end() - 1);
  for (auto [i, j] : pairs) {
    const int a = at(i), b = at(j);
    adj[std::size_t(fill[a]++)] = b;
    adj[std::size_t(fill[b]++)] = a;
  }
}

std::vector<int> MinimumDegreeOrder(int n, const std::vector<std::pair<int, int>> &pairs) {
  std::vector<int> perm(n);
  if (n == 0) return perm;
  std::vector<int> start, adj;
  Neighbours(n, pairs, {}, start, adj);
  // The lower triangle of the pattern with its diagonal, every column's
  // rows ascending and once each, built straight in compressed form: going
  // through the rows in order appends to each column in order. The
  // ordering makes the whole pattern of it in a matrix of its own (each
  // column: the rows above, the diagonal, the rows below, ascending again)
  // and widens that for its work, so only half is built here, and the
  // values, which it only copies, are single bytes.
  Eigen::SparseMatrix<bool, Eigen::ColMajor, int> lower(n, n);
  std::vector<int> last(n, -1);
  auto forEachEntry = [&](auto &&put) {
    std::fill(last.begin(), last.end(), -1);
    for (int r = 0; r < n; r++) {
      auto add = [&](int c) {
        if (c > r || last[c] == r) return;
        last[c] = r;
        put(c, r);
      };
      add(r);
      for (int p = start[r]; p < start[r + 1]; p++) add(adj[p]);
    }
  };
  int *outer = lower.outerIndexPtr();
  forEachEntry([&](int c, int) { outer[c + 1]++; });
  for (int c = 0; c < n; c++) outer[c + 1] += outer[c];
  const Eigen::Index nnz = outer[n];
  lower.resizeNonZeros(nnz);
  std::fill_n(lower.valuePtr(), nnz, false);
  std::vector<int> pos(outer, outer + n);
  int *inner = lower.innerIndexPtr();
  forEachEntry([&](int c, int r) { inner[pos[c]++] = r; });
  Eigen::AMDOrdering<int>::PermutationType p;
  Eigen::AMDOrdering<int>()(lower.selfadjointView<Eigen::Lower>(), p);
  for (int i = 0; i < n; i++) perm[i] = p.indices()[i];
  return perm;
}

std::vector<int> SeparatorOrder(int n, const std::vector<std::pair<int, int>> &pairs) {
  std::vector<int> start, adj;
  Neighbours(n, pairs, {}, start, adj);
  std::vector<int> perm(std::size_t(n), 0);
  // Parts left whole fill the order from the front, the middle levels from
  // the back, each before those of the parts it was split from.
  int front = 0, back = n;
  std::vector<int> part(std::size_t(n), 0), level(std::size_t(n), -1), seen;
  int parts = 0;
  // The rows of part id reached from src, in breadth-first order, each
  // with its level.
  auto layOut = [&](int src, int id) {
    seen.assign(1, src);
    level[std::size_t(src)] = 0;
    for (std::size_t h = 0; h < seen.size(); h++) {
      const int v = seen[h];
      for (int p = start[std::size_t(v)]; p < start[std::size_t(v) + 1]; p++) {
        const int w = adj[std::size_t(p)];
        if (part[std::size_t(w)] == id && level[std::size_t(w)] < 0) {
          level[std::size_t(w)] = level[std::size_t(v)] + 1;
          seen.push_back(w);
        }
      }
    }
  };
  // Parts still to place; each is smaller than the one it came from, so
  // the list never holds more rows than there are.
  std::vector<std::vector<int>> todo(1, std::vector<int>(std::size_t(n)));
  std::iota(todo[0].begin(), todo[0].end(), 0);
  while (!todo.empty()) {
    const std::vector<int> rows = std::move(todo.back());
    todo.pop_back();
    if (rows.empty()) continue;
    const int id = ++parts;
    for (const int v : rows) {
      part[std::size_t(v)] = id;
      level[std::size_t(v)] = -1;
    }
    layOut(rows[0], id);
    if (seen.size() < rows.size()) {
      // Apart from one another, the pieces are ordered each on its own, all
      // found in one pass (a star split at its centre falls into as many
      // pieces as it has points); a row alone goes first as it is.
      for (std::size_t i = 0;;) {
        if (seen.size() == 1) perm[std::size_t(front++)] = seen[0];
        else todo.push_back(seen);
        while (i < rows.size() && level[std::size_t(rows[i])] >= 0) i++;
        if (i == rows.size()) break;
        layOut(rows[i], id);
      }
      continue;
    }
    for (const int v : rows) level[std::size_t(v)] = -1;
    layOut(seen.back(), id);
    const int depth = level[std::size_t(seen.back())];
    if (depth < 2) {
      std::vector<std::pair<int, int>> byDegree;
      for (const int v : seen) {
        int degree = 0;
        for (int p = start[std::size_t(v)]; p < start[std::size_t(v) + 1]; p++)
          degree += part[std::size_t(adj[std::size_t(p)])] == id;
        byDegree.emplace_back(degree, v);
      }
      std::stable_sort(byDegree.begin(), byDegree.end(),
                       [](const auto &a, const auto &b) { return a.first < b.first; });
      for (const auto &[degree, v] : byDegree) perm[std::size_t(front++)] = v;
      continue;
    }
    // The level that halves the rows, not the levels: each side then holds
    // at most half of them (unless the farthest level alone holds more),
    // so parts are split about as often as the rows halve, not once per
    // level.
    std::vector<int> rowsAt(std::size_t(depth) + 1, 0);
    for (const int v : seen) rowsAt[std::size_t(level[std::size_t(v)])]++;
    int middle = depth - 1;
    for (int l = 1, sum = rowsAt[0]; l < depth; l++) {
      sum += rowsAt[std::size_t(l)];
      if (2 * sum >= int(seen.size())) {
        middle = l;
        break;
      }
    }
    // Or a narrower level leaving a quarter of the rows or more on either
    // side. The rows of a level go after both sides, each in the chain of
    // those after it and coupled to them: a level across lines side by
    // side (pumps feeding a main through pipes and valves of their own)
    // lengthens the chain by its width and fills the factor, where a level
    // of the main they join splits the part about as well. A line, one row
    // a level, keeps its halving level.
    const long long total = (long long)seen.size();
    for (int l = 1, below = rowsAt[0]; l < depth; l++) {
      const int width = rowsAt[std::size_t(l)];
      const long long above = total - below - width;
      if (4 * (long long)below >= total && 4 * above >= total && width < rowsAt[std::size_t(middle)]) middle = l;
      below += width;
    }
    std::vector<int> near, far;
    for (auto v = seen.rbegin(); v != seen.rend(); ++v) {
      const int l = level[std::size_t(*v)];
      if (l == middle) perm[std::size_t(--back)] = *v;
    }
    for (const int v : seen) {
      const int l = level[std::size_t(v)];
      if (l < middle) near.push_back(v);
      else if (l > middle) far.push_back(v);
    }
    todo.push_back(std::move(far));
    todo.push_back(std::move(near));
  }
  return perm;
}

}  // namespace sparseorder
