// The polynomial power of FastPow.h. Built without contracting products
// and sums into fused multiply-adds, so that the wider-vector variant
// chosen on newer processors gives the same bits as the basic one.

#include "FastPow.h"

#include "FastPowKernel.h"

#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__linux__)
#define WATER_VECTOR_CLONES __attribute__((target_clones("arch=x86-64-v3", "default")))
#else
#define WATER_VECTOR_CLONES
#endif

namespace fastpow {

using kernel::Log2One;
using kernel::PowOne;

WATER_VECTOR_CLONES void AbsPowBlock(const double *x, double a, double *out, int n) {
  for (int i = 0; i < n; i++) out[i] = PowOne(std::fabs(x[i]), a);
}

WATER_VECTOR_CLONES void LogBlock(const double *x, double *out, int n) {
  for (int i = 0; i < n; i++) out[i] = Log2One(x[i]) * 0.69314718055994531;
}

double Pow(double x, double a) { return PowOne(x, a); }

double Log(double x) { return Log2One(x) * 0.69314718055994531; }

}  // namespace fastpow
