// The polynomial power of FastPow.h. Built without contracting products
// and sums into fused multiply-adds, as the vector passes are, so that a
// value alone gets the bits a pass gives it.

#include "FastPow.h"

#include "FastPowKernel.h"

namespace fastpow {

using kernel::Log2One;
using kernel::PowOne;

double Pow(double x, double a) { return PowOne(x, a); }

double Log(double x) { return Log2One(x) * 0.69314718055994531; }

}  // namespace fastpow
