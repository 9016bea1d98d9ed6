#pragma once
// Sparse symmetric positive definite solver for the nodal head equations.
// The fill-reducing order and the structure of the Cholesky factor are found
// once per network (Analyse); every trial then only assembles the values in
// place and factors them numerically (Solve), without allocating.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

// Sets v[0..n) to zero. A network of a few nodes zeroes arrays of one to
// four values several times a trial, where a call of the library's memset
// costs more than the stores themselves.
inline void ZeroValues(double *v, std::size_t n) {
  if (n > 4) {
    std::fill(v, v + n, 0.0);
    return;
  }
  if (n > 0) v[0] = 0.0;
  if (n > 1) v[1] = 0.0;
  if (n > 2) v[2] = 0.0;
  if (n > 3) v[3] = 0.0;
}

class TSparseSolver {
public:
  // n unknowns; couplings: pairs (i, j) of rows, i != j. Fills slotOfPair with
  // the off-diagonal slot of every pair (parallel couplings share a slot).
  // A factor of a few short columns is taken column after column, without
  // the runs (the same bits either way); direct = false keeps the runs
  // whatever the size, to hold the two against each other.
  void Analyse(int n, const std::vector<std::pair<int, int>> &couplings,
               std::vector<int> &slotOfPair, bool direct = true);

  // The caller expects many factorisations (a run over many periods): the
  // order of work that speeds each one up is worked out now, with the rest
  // of the analysis, rather than after the first few.
  void ExpectManyFactorings();

  int Size() const { return FN; }
  bool Direct() const { return FDirect; }
  long long FactorNonZeros() const { return (long long)(FSupernodal ? FVal.size() : FRowInd.size()); }

  // Assembly of one system; rows in the caller's numbering.
  void Clear();
  void AddToDiag(int row, double v) { FDiag[FIPerm[row]] += v; }
  void AddToRhs(int row, double v) { FRhs[FIPerm[row]] += v; }
  void AddToOffDiag(int slot, double v) { FVal[FSlotPos[slot]] += v; }
  double Diag(int row) const { return FDiag[FIPerm[row]]; }
  // The same in the solver's own numbering, for loops that look the
  // places up once: Row(row) indexes DiagData and RhsData, SlotPos(slot)
  // indexes ValData.
  int Row(int row) const { return FIPerm[row]; }
  std::size_t SlotPos(int slot) const { return FSlotPos[slot]; }
  double *DiagData() { return FDiag.data(); }
  double *RhsData() { return FRhs.data(); }
  double *ValData() { return FVal.data(); }

  // Factors and solves. Returns 0, or 1 + the caller's row at which the
  // matrix stopped being positive definite. Solution(row) gives the result.
  // A pivot left by cancellation down to rounding counts as zero when the
  // caller's test (floating) says its row belongs to a part with nothing
  // to fix its level: whether rounding lands such a pivot a little above
  // or below zero is chance.
  using TFloatingTest = bool (*)(void *context, int row);
  int Solve(TFloatingTest floating = nullptr, void *context = nullptr);
  // The diagonal as assembled for the last Solve.
  double AssembledDiag(int row) const { return FDiag0[FIPerm[row]]; }
  double Solution(int row) const { return FRhs[FIPerm[row]]; }
  // Solves the last factored system for another right-hand side b (the
  // caller's numbering, Size() entries), in place.
  void SolveAgain(double *b);

private:
  void AnalyseSupernodes(const std::vector<std::pair<int, int>> &couplings,
                         std::vector<int> &slotOfPair);
  int FactorSimplicial();
  int FactorSupernodal();
  // Dense Cholesky of a supernode's block (nr rows, w columns, column-major)
  // in place; -1, or the block column that is not positive definite.
  static int FactorBlock(double *b, int nr, int w);
  // forward: also the forward substitution (else only the back one).
  void SubstituteSimplicial(double *x, bool forward) const;
  void SubstituteSupernodal(double *x) const;
  // Solve for a factor of a few columns (FDirect), column by column.
  int SolveDirect(TFloatingTest floating, void *context);

  int FN = 0;
  std::vector<int> FPerm;      // new -> old
  std::vector<int> FIPerm;     // old -> new
  std::vector<int> FColPtr;    // factor columns (new numbering), strictly lower part
  std::vector<int> FRowInd;    // row of each stored entry, ascending in a column
  std::vector<double> FVal;    // entry values (assembled matrix, then the factor)
  std::vector<double> FDiag;   // diagonal (assembled, then the factor's)
  std::vector<double> FDiag0;  // diagonal as assembled
  std::vector<double> FInvDiag;  // inverse of the factor's diagonal
  std::vector<double> FRhs;    // right-hand side, then the solution (new numbering)
  std::vector<std::size_t> FSlotPos;  // off-diagonal slot -> position in FVal
  // A factor of up to DirectRows columns of two entries or fewer on
  // average (a network of a few junctions) is taken column by column.
  // Column j's updates are FDirectUpd[FDirectStart[j]..FDirectStart[j +
  // 1]]: for every pair P < Q of its entries, At is the entry of row(Q) in
  // column row(P), which takes L(Q) L(P). Longer columns gain more from
  // the runs' dense strips than the runs' set-up costs them, and a longer
  // factor from their schedule, which overlaps the square roots and
  // divisions of columns that do not wait on one another: taken in their
  // own order, the 35 columns of Net2 cost 10 % more time for 7 % fewer
  // instructions.
  struct TDirectUpdate {
    int At, P, Q;
  };
  static constexpr int DirectRows = 16;
  bool FDirect = false;
  std::vector<TDirectUpdate> FDirectUpd;
  std::vector<int> FDirectStart;
  // Simplicial factorisation, right-looking: the place of every update
  // within its target column, in column order (FRightLooking), or else
  // left-looking with the work arrays below, sized once.
  bool FRightLooking = false;
  // Runs of consecutive columns sharing their rows below the run (each
  // column's rows are the next column of the run and that column's rows)
  // are taken as one: their updates land on the same places, listed once
  // per run, and are taken in dense strips. FRunStart holds the first
  // column of every run (+ end) until the runs are scheduled.
  std::vector<int> FRunStart;
  std::vector<std::uint16_t> FUpdPos;
  std::vector<int> FUpdStart;  // where each run's update positions begin (until scheduled)
  // The order in which the simplicial factorisation takes the runs (each
  // as its first column, the column after it, where and how many its last
  // column's entries are, where its update positions begin) and the
  // substitutions take the columns (ScheduleColumns); the numbering stays.
  std::vector<int> FRunSteps;
  std::vector<int> FSchedule;
  void Schedule();
  void ScheduleColumns();
  void TakeRuns(const std::vector<int> &order);
  // Factorisations in the runs' own order so far (-1: scheduled, or no runs).
  int FFactorings = -1;
  // Working out the schedule costs about as much as eight factorisations
  // and saves a part of each one after it: it pays only in a long series.
  static constexpr int FactoringsBeforeSchedule = 32;
  static constexpr std::size_t ScheduleAtOnceFrom = 1 << 17;  // factor entries
  std::vector<double> FStrip;  // a run's entries in one row
  std::vector<const double *> FFromWork;  // where each column of a run goes on below that row
  std::vector<int> FMap;       // row -> position in the current column, or -1
  std::vector<int> FLinkHead;  // columns waiting to update a given column
  std::vector<int> FLinkNext;
  std::vector<int> FNextPos;   // next unused entry of each finished column
  // Supernodal form, used when the factor is dense enough to pay for it:
  // runs of columns sharing one row structure stored as dense blocks.
  bool FSupernodal = false;
  std::vector<int> FSuperStart;  // first column of each supernode (+ end)
  std::vector<int> FSuperRowPtr; // rows of supernode s: FSuperRows[FSuperRowPtr[s]..]
  std::vector<int> FSuperRows;
  std::vector<long long> FSuperValPtr;  // column-major block of supernode s in FVal
  std::vector<int> FColSuper;    // supernode of each column
  std::vector<long long> FDiagPos;  // position of each diagonal entry in FVal
  std::vector<double> FWork;     // one update column
  std::vector<double> FTmp;      // right-hand side of SolveAgain (new numbering)
};
