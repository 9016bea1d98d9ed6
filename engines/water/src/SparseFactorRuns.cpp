// The numeric kernels of the simplicial factorisation (TSparseSolver): runs
// of columns sharing their rows, taken in the order of the solver's
// schedule. Built without contracting products and sums into fused
// multiply-adds, so that the wider-vector variant chosen on newer processors
// gives the same bits as the basic one.

#include "SparseFactorRuns.h"

#include <algorithm>
#include <cmath>

namespace {

#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__linux__)
#define WATER_VECTOR_CLONES __attribute__((target_clones("arch=x86-64-v3", "default")))
#else
#define WATER_VECTOR_CLONES
#endif

// Four entries of a target column at once; products and differences
// taken entry by entry as in the scalar form.
#if defined(__GNUC__)
typedef double TQuad __attribute__((vector_size(32), aligned(8), may_alias));
#endif

// count entries of a target column (t[b], or t[at[b]] with at given), less
// the terms of the w columns of a run: from[k][b] lr[k], in k's order.
#if defined(__GNUC__)
__attribute__((always_inline))
#endif
inline void RunRowUpdate(double *t, const std::uint16_t *at, int count, int w, const double *lr,
                         const double *const *from) {
  int b = 0;
#if defined(__GNUC__)
  auto load = [&](TQuad &v, int i) {
    if (at) v = TQuad{t[at[i]], t[at[i + 1]], t[at[i + 2]], t[at[i + 3]]};
    else v = *reinterpret_cast<const TQuad *>(t + i);
  };
  auto store = [&](int i, const TQuad &v) {
    if (!at) *reinterpret_cast<TQuad *>(t + i) = v;
    else
      for (int e = 0; e < 4; e++) t[at[i + e]] = v[e];
  };
  for (; b + 8 <= count; b += 8) {
    TQuad lo, hi;
    load(lo, b);
    load(hi, b + 4);
    for (int k = 0; k < w; k++) {
      const double x = lr[k];
      const double *fk = from[k] + b;
      lo -= *reinterpret_cast<const TQuad *>(fk) * x;
      hi -= *reinterpret_cast<const TQuad *>(fk + 4) * x;
    }
    store(b, lo);
    store(b + 4, hi);
  }
  for (; b + 4 <= count; b += 4) {
    TQuad v;
    load(v, b);
    for (int k = 0; k < w; k++) v -= *reinterpret_cast<const TQuad *>(from[k] + b) * lr[k];
    store(b, v);
  }
#endif
  for (; b < count; b++) {
    double &e = at ? t[at[b]] : t[b];
    double y = e;
    for (int k = 0; k < w; k++) y -= from[k][b] * lr[k];
    e = y;
  }
}

// The pivot of column c from its diagonal d, updated in full: its square
// root stays on the diagonal; returns its inverse. A pivot that is not
// positive marks the column as failed (the lowest such column counts).
#if defined(__GNUC__)
__attribute__((always_inline))
#endif
inline double Pivot(int c, double d, double *diag, double *invDiag, int &failed) {
  if (!(d > 0.0)) failed = std::min(failed, c);
  d = std::sqrt(d);
  diag[c] = d;
  const double inv = 1.0 / d;
  invDiag[c] = inv;
  return inv;
}

// The forward substitution's step of a finished column c (its inverse
// pivot inv, its entries begin..end), taken while the column is at hand:
// the columns come in the same order as a substitution of their own would
// take them.
#if defined(__GNUC__)
__attribute__((always_inline))
#endif
inline void ForwardColumn(int c, double inv, int begin, int end, const int *rowInd, const double *val, double *x) {
  const double y = x[c] * inv;
  x[c] = y;
  for (int p = begin; p < end; p++) x[rowInd[p]] -= val[p] * y;
}

// A column sending its updates one by one: its entries scaled by the
// inverse pivot, their squares off the diagonal of their rows, and the
// forward substitution's step, in one pass. Returns the diagonal of its
// first row as it leaves it.
#if defined(__GNUC__)
__attribute__((always_inline))
#endif
inline double FinishColumn(int c, double inv, int begin, int end, const int *rowInd, double *val, double *diag,
                           double *x) {
  const double y = x[c] * inv;
  x[c] = y;
  double first = 0.0;
  for (int p = begin; p < end; p++) {
    const double l = val[p] * inv;
    val[p] = l;
    const int r = rowInd[p];
    const double d = diag[r] - l * l;
    diag[r] = d;
    if (p == begin) first = d;
    x[r] -= l * y;
  }
  return first;
}

// A lone column of M entries (begin..), the loops laid out: what
// FinishColumn and the one-by-one updates do, for the short columns most
// networks are made of. Returns the diagonal of its first row as it
// leaves it.
template <int M>
#if defined(__GNUC__)
__attribute__((always_inline))
#endif
inline double LoneColumn(int c, double inv, int begin, const std::uint16_t *upd, const int *rowInd,
                         const int *colPtr, double *val, double *diag, double *x) {
  double l[M];
  int r[M];
  const double y = x[c] * inv;
  x[c] = y;
  double first = 0.0;
  for (int i = 0; i < M; i++) {
    l[i] = val[begin + i] * inv;
    val[begin + i] = l[i];
    r[i] = rowInd[begin + i];
    const double d = diag[r[i]] - l[i] * l[i];
    diag[r[i]] = d;
    if (i == 0) first = d;
    x[r[i]] -= l[i] * y;
  }
  for (int i = 0; i < M; i++) {
    double *target = val + colPtr[r[i]];
    for (int k = i + 1; k < M; k++) target[*upd++] -= l[k] * l[i];
  }
  return first;
}

// Rows below a run from which its updates are taken in strips; fewer go
// column by column.
constexpr int MinStripRows = 8;

// One run of columns f..l-1 of the simplicial factor (TSparseSolver's
// arrays; upd: the run's update positions); failed takes the lowest column
// whose pivot is not positive. A lone column takes its diagonal from
// carry when carried is set (the run before gave it its last term), and
// leaves its first row's diagonal there.
#if defined(__GNUC__)
__attribute__((always_inline))
#endif
inline void FactorRun(int f, int l, int begin, int m, const std::uint16_t *upd, const int *rowInd, const int *colPtr,
                      double *val, double *diag, double *invDiag, double *x, double *lr, const double **from,
                      int &failed, bool carried, double &carry) {
  const int last = l - 1;
  const int end = begin + m;
  if (l - f == 1) {
    // A column alone; most are short (a pipe in a chain of pipes, a
    // junction of a few).
    double d;
    if (carried) d = carry;
    else d = diag[f];
    const double inv = Pivot(f, d, diag, invDiag, failed);
    switch (m) {
    case 1: carry = LoneColumn<1>(f, inv, begin, upd, rowInd, colPtr, val, diag, x); return;
    case 2: carry = LoneColumn<2>(f, inv, begin, upd, rowInd, colPtr, val, diag, x); return;
    case 3: carry = LoneColumn<3>(f, inv, begin, upd, rowInd, colPtr, val, diag, x); return;
    case 4: carry = LoneColumn<4>(f, inv, begin, upd, rowInd, colPtr, val, diag, x); return;
    default: break;
    }
    carry = FinishColumn(f, inv, begin, end, rowInd, val, diag, x);
    for (int p = begin; p < end; p++) {
      const double lp = val[p];
      double *target = val + colPtr[rowInd[p]];
      for (int q = p + 1; q < end; q++) target[*upd++] -= val[q] * lp;
    }
    return;
  }
  if (m < MinStripRows) {
    // A short run: column by column, each sending its updates to their
    // places; a later column of the run gets them side by side, as its
    // rows continue those of the column before.
    for (int c = f; c < l; c++) {
      const double inv = Pivot(c, diag[c], diag, invDiag, failed);
      const int cb = colPtr[c], ce = colPtr[c + 1], inside = last - c;
      FinishColumn(c, inv, cb, ce, rowInd, val, diag, x);
      for (int p = cb; p < ce; p++) {
        const double lp = val[p];
        double *target = val + colPtr[rowInd[p]];
        if (p - cb < inside) {
          for (int q = p + 1; q < ce; q++) target[q - p - 1] -= val[q] * lp;
        } else {
          const int a = p - cb - inside;
          const std::uint16_t *at = upd + (a * (2 * m - a - 1)) / 2;
          for (int q = p + 1; q < ce; q++) target[*at++] -= val[q] * lp;
        }
      }
    }
    return;
  }
  // Inside the run every column's rows continue those of the next one, so
  // a column takes the terms of the run's earlier columns as whole strips,
  // in the columns' order.
  for (int c = f; c < l; c++) {
    double *col = val + colPtr[c];
    const int len = colPtr[c + 1] - colPtr[c];
    double d = diag[c];
    for (int k = 0; k < c - f; k++) {
      const double *at = val + colPtr[f + k] + (c - f - k - 1);
      lr[k] = at[0];
      from[k] = at + 1;
      d -= lr[k] * lr[k];
    }
    RunRowUpdate(col, nullptr, len, c - f, lr, from);
    const double inv = Pivot(c, d, diag, invDiag, failed);
    for (int i = 0; i < len; i++) col[i] *= inv;
    ForwardColumn(c, inv, colPtr[c], colPtr[c + 1], rowInd, val, x);
  }
  // Outside it: every column of the run updates the same places, those of
  // the pairs of rows of its last column.
  // Row by row of the last column: L(r, k) of every column k of the run,
  // then the entries below r in column r, Strip of them at a time held
  // while every column's terms go in, in the columns' order.
  const int w = l - f;
  for (int a = 0; a < m; a++) {
    const int r = rowInd[begin + a];
    double d = diag[r];
    for (int k = 0; k < w; k++) {
      const double *at = val + colPtr[f + k] + (last - f - k) + a;
      lr[k] = at[0];
      from[k] = at + 1;
      d -= lr[k] * lr[k];
    }
    diag[r] = d;
    double *target = val + colPtr[r];
    const int count = m - a - 1;
    // The entries sit side by side in column r unless its rows have gaps.
    if (count > 0 && upd[count - 1] - upd[0] == count - 1)
      RunRowUpdate(target + upd[0], nullptr, count, w, lr, from);
    else
      RunRowUpdate(target, upd, count, w, lr, from);
    upd += count;
  }
}

}  // namespace

// Built also for newer processors with wider vectors; products and sums are
// never fused (the build keeps them apart), so every variant gives the same
// bits.
WATER_VECTOR_CLONES void FactorRuns(const int *steps, int nruns, const std::uint16_t *updPos, const int *rowInd,
                                    const int *colPtr, double *val, double *diag, double *invDiag, double *x,
                                    double *strip, const double **fromWork, int &failed) {
  double carry = 0.0;
  bool carried = false;
  for (const int *step = steps, *end = steps + RunStepSize * nruns; step < end; step += RunStepSize) {
    FactorRun(step[0], step[1], step[2], step[3], updPos + step[4], rowInd, colPtr, val, diag, invDiag, x, strip,
              fromWork, failed, carried, carry);
    carried = step[5] != 0;
  }
}
