#pragma once
// Powers and logarithms of many flows at once for the head loss formulas:
// |x|^a through a base-2 logarithm and exponential by polynomials, with no
// branch, so that the compiler runs the loop over several values per
// instruction. The relative error stays within about 1e-12 (the library's
// pow, exp and log are exact to the last bit but cost several times more
// per value), far below the accuracy any convergence limit asks for. A
// single value (Pow, Log) gets the very bits a block gives it.

namespace fastpow {

// out[i] = |x[i]|^a wherever InRange(|x[i]|) and -2 < a < 2; elsewhere
// (zero, subnormal, huge, infinite, NaN) a finite meaningless value, which
// the caller replaces.
void AbsPowBlock(const double *x, double a, double *out, int n);
// out[i] = ln x[i] wherever InRange(x[i]), as above.
void LogBlock(const double *x, double *out, int n);
double Pow(double x, double a);
double Log(double x);

// The range of magnitudes the polynomials hold.
constexpr double MinInRange = 1e-150, MaxInRange = 1e150;
inline bool InRange(double x) { return x >= MinInRange && x <= MaxInRange; }

}  // namespace fastpow
