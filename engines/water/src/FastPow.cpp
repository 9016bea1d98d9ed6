// The polynomial power of FastPow.h. Built without contracting products
// and sums into fused multiply-adds, so that the wider-vector variant
// chosen on newer processors gives the same bits as the basic one.

#include "FastPow.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

inline std::uint64_t Bits(double x) {
  std::uint64_t b;
  std::memcpy(&b, &x, sizeof b);
  return b;
}

inline double Double(std::uint64_t b) {
  double x;
  std::memcpy(&x, &b, sizeof x);
  return x;
}

// log2 x for x a positive normal number.
inline double Log2One(double x) {
  const std::uint64_t b = Bits(x);
  // x = 2^k z with z in [sqrt(1/2), sqrt(2)): k + 1024 lands in the top
  // bits of u, and the exponent field of x minus k gives z.
  const std::uint64_t u = b - 0x3fe6a09e667f3bcdULL + 0x4000000000000000ULL;
  const std::uint64_t kb = u >> 52;
  const double z = Double(b - (kb << 52) + 0x4000000000000000ULL);
  // k exactly as a double: 2^52 + k + 1024 by its bits, less the offsets.
  const double k = Double(0x4330000000000000ULL | kb) - 4503599627370496.0 - 1024.0;
  // ln z = 2 s (1 + s^2/3 + s^4/5 + ...), s = (z - 1) / (z + 1), |s| < 0.172.
  const double s = (z - 1.0) / (z + 1.0), s2 = s * s;
  // Estrin's scheme: the same series in three short chains instead of one
  // long one, so that the terms of a value overlap in the processor.
  const double s4 = s2 * s2, s8 = s4 * s4;
  const double p01 = 1.0 + s2 * (1.0 / 3.0), p23 = 1.0 / 5.0 + s2 * (1.0 / 7.0),
               p45 = 1.0 / 9.0 + s2 * (1.0 / 11.0);
  const double p = (p01 + s4 * p23) + s8 * (p45 + s4 * (1.0 / 13.0));
  return k + s * p * 2.8853900817779268;  // 2 / ln 2
}

// x^a for x a positive normal number and a result of the same kind.
inline double PowOne(double x, double a) {
  const double y = a * Log2One(x);
  // y = n + f, n an integer, |f| <= 1/2: adding 1.5 * 2^52 rounds y to n,
  // which the low bits of the sum then hold.
  const double shifted = y + 6755399441055744.0;
  const double n = shifted - 6755399441055744.0;
  const double t = (y - n) * 0.69314718055994531;
  // e^t, |t| <= 0.347, by its Taylor series to t^10.
  const double t2 = t * t, t4 = t2 * t2, t8 = t4 * t4;
  const double e01 = 1.0 + t, e23 = 0.5 + t * (1.0 / 6.0), e45 = 1.0 / 24.0 + t * (1.0 / 120.0),
               e67 = 1.0 / 720.0 + t * (1.0 / 5040.0), e89 = 1.0 / 40320.0 + t * (1.0 / 362880.0);
  const double r = ((e01 + t2 * e23) + t4 * (e45 + t2 * e67)) + t8 * (e89 + t2 * (1.0 / 3628800.0));
  // 2^n by its exponent field.
  return r * Double((Bits(shifted) + 1023) << 52);
}

}  // namespace

#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__linux__)
#define WATER_VECTOR_CLONES __attribute__((target_clones("arch=x86-64-v3", "default")))
#else
#define WATER_VECTOR_CLONES
#endif

namespace fastpow {

WATER_VECTOR_CLONES void AbsPowBlock(const double *x, double a, double *out, int n) {
  for (int i = 0; i < n; i++) out[i] = PowOne(std::fabs(x[i]), a);
}

WATER_VECTOR_CLONES void LogBlock(const double *x, double *out, int n) {
  for (int i = 0; i < n; i++) out[i] = Log2One(x[i]) * 0.69314718055994531;
}

double Pow(double x, double a) { return PowOne(x, a); }

double Log(double x) { return Log2One(x) * 0.69314718055994531; }

}  // namespace fastpow
