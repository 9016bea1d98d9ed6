#include "SparseSolver.h"

#include <Eigen/OrderingMethods>
#include <Eigen/SparseCore>

#include <algorithm>
#include <cmath>

namespace {

// Approximate minimum degree order of a symmetric pattern: perm[new] = old.
std::vector<int> MinimumDegreeOrder(int n, const std::vector<std::pair<int, int>> &pairs) {
  std::vector<int> perm(n);
  if (n == 0) return perm;
  std::vector<Eigen::Triplet<double, int>> trip;
  trip.reserve(pairs.size() * 2 + n);
  for (int i = 0; i < n; i++) trip.emplace_back(i, i, 1.0);
  for (auto [i, j] : pairs) {
    trip.emplace_back(i, j, 1.0);
    trip.emplace_back(j, i, 1.0);
  }
  Eigen::SparseMatrix<double, Eigen::ColMajor, int> a(n, n);
  a.setFromTriplets(trip.begin(), trip.end());
  Eigen::PermutationMatrix<Eigen::Dynamic, Eigen::Dynamic, int> p;
  Eigen::AMDOrdering<int> amd;
  amd(a, p);
  for (int i = 0; i < n; i++) perm[i] = p.indices()[i];
  return perm;
}

}  // namespace

void TSparseSolver::Analyse(int n, const std::vector<std::pair<int, int>> &couplings,
                            std::vector<int> &slotOfPair) {
  FN = n;
  FPerm = MinimumDegreeOrder(n, couplings);
  FIPerm.assign(n, 0);
  for (int i = 0; i < n; i++) FIPerm[FPerm[i]] = i;

  // Lower-triangle adjacency of the permuted matrix: for column c, rows r > c.
  std::vector<std::vector<int>> lower(n);
  for (auto [i, j] : couplings) {
    int a = FIPerm[i], b = FIPerm[j];
    if (a > b) std::swap(a, b);
    lower[a].push_back(b);
  }

  // Symbolic factorisation along the elimination tree: the structure of a
  // column is its own rows plus those of its children, less itself.
  std::vector<std::vector<int>> cols(n);
  std::vector<std::vector<int>> children(n);
  std::vector<int> mark(n, -1);
  for (int j = 0; j < n; j++) {
    std::vector<int> &s = cols[j];
    mark[j] = j;
    for (int r : lower[j])
      if (mark[r] != j) { mark[r] = j; s.push_back(r); }
    for (int c : children[j])
      for (int r : cols[c])
        if (mark[r] != j) { mark[r] = j; s.push_back(r); }
    std::sort(s.begin(), s.end());
    if (!s.empty()) children[s.front()].push_back(j);
  }
  FColPtr.assign(n + 1, 0);
  for (int j = 0; j < n; j++) FColPtr[j + 1] = FColPtr[j] + int(cols[j].size());
  FRowInd.resize(FColPtr[n]);
  for (int j = 0; j < n; j++) std::copy(cols[j].begin(), cols[j].end(), FRowInd.begin() + FColPtr[j]);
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
  FMap.assign(n, -1);
  FLinkHead.assign(n, -1);
  FLinkNext.assign(n, -1);
  FNextPos.assign(n, 0);
}

void TSparseSolver::Clear() {
  std::fill(FVal.begin(), FVal.end(), 0.0);
  std::fill(FDiag.begin(), FDiag.end(), 0.0);
  std::fill(FRhs.begin(), FRhs.end(), 0.0);
}

int TSparseSolver::Solve() {
  const int n = FN;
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
    for (int p = begin; p < end; p++) FVal[p] *= inv;
    if (begin < end) {
      FNextPos[j] = begin;
      const int r = FRowInd[begin];
      FLinkNext[j] = FLinkHead[r];
      FLinkHead[r] = j;
    }
  }

  // Forward substitution L y = b, then back substitution L' x = y.
  for (int j = 0; j < n; j++) {
    const double y = FRhs[j] / FDiag[j];
    FRhs[j] = y;
    for (int p = FColPtr[j]; p < FColPtr[j + 1]; p++) FRhs[FRowInd[p]] -= FVal[p] * y;
  }
  for (int j = n - 1; j >= 0; j--) {
    double s = FRhs[j];
    for (int p = FColPtr[j]; p < FColPtr[j + 1]; p++) s -= FVal[p] * FRhs[FRowInd[p]];
    FRhs[j] = s / FDiag[j];
  }
  return 0;
}
