#pragma once
// The numeric factorisation of TSparseSolver's simplicial form, run by run
// (SparseFactorRuns.cpp).

#include <cstdint>

// A run as the factorisation takes it: its first column, the column after
// it, where its last column's entries begin, how many they are, where its
// update positions begin, and whether it hands the next run its pivot (1:
// both are lone columns and the next one is this one's first row; its
// diagonal then goes on in a register).
constexpr int RunStepSize = 6;

// Factors the runs given by steps (nruns of them, RunStepSize ints each) in
// their order, in place: the factor's columns (colPtr, rowInd, val), the
// diagonal (its square roots; invDiag their inverses), and the forward
// substitution of the right-hand side x along. updPos: each run's update
// places; strip and fromWork: work space of the widest run. failed takes the
// lowest column whose pivot is not positive.
void FactorRuns(const int *steps, int nruns, const std::uint16_t *updPos, const int *rowInd, const int *colPtr,
                double *val, double *diag, double *invDiag, double *x, double *strip, const double **fromWork,
                int &failed);
