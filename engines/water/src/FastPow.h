#pragma once
// Powers and logarithms of flows for the head loss formulas: x^a through a
// base-2 logarithm and exponential by polynomials, with no branch, so that
// the vector passes (HeadLossBlock.h) run the same steps over several
// values per instruction and a pipe taken alone gets the very bits its
// pass gives it. The relative error stays within about 1e-12 (the
// library's pow, exp and log are exact to the last bit but cost several
// times more per value), far below the accuracy any convergence limit asks
// for.

namespace fastpow {

// x^a wherever InRange(x) and -2 < a < 2, ln x wherever InRange(x);
// elsewhere (zero, subnormal, huge, infinite, NaN) a finite meaningless
// value, which the caller replaces.
double Pow(double x, double a);
double Log(double x);

// The range of magnitudes the polynomials hold.
constexpr double MinInRange = 1e-150, MaxInRange = 1e150;
inline bool InRange(double x) { return x >= MinInRange && x <= MaxInRange; }

}  // namespace fastpow
