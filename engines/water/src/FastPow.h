#pragma once
// Powers of many flows at once for the Hazen-Williams head loss: |x|^a
// through a base-2 logarithm and exponential by polynomials, with no
// branch, so that the compiler runs the loop over several values per
// instruction. The relative error stays below 1e-12 (the library's pow is
// exact to the last bit but costs several times more per value), far
// below the accuracy any convergence limit asks for.

namespace fastpow {

// out[i] = |x[i]|^a for 0 < a < 2, wherever InRange(|x[i]|); elsewhere
// (zero, subnormal, huge, infinite, NaN) a finite meaningless value, which
// the caller replaces.
void AbsPowBlock(const double *x, double a, double *out, int n);

inline bool InRange(double x) { return x >= 1e-150 && x <= 1e150; }

}  // namespace fastpow
