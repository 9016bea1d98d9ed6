#pragma once
// The steps of the polynomial power of FastPow.h, inline for the vector
// loops built on them. Only for sources built without contracting
// products and sums into fused multiply-adds (see CMakeLists.txt), so that
// every variant of a loop gives the same bits.

#include <cmath>
#include <cstdint>
#include <cstring>

// Always inline: the vector forms have no registers to be passed in by the
// basic variant of a caller, and their only use is inside vector loops.
#if defined(__GNUC__)
#define FASTPOW_INLINE __attribute__((always_inline)) inline
#else
#define FASTPOW_INLINE inline
#endif

namespace fastpow::kernel {

// D is double, or a vector of doubles (GCC's vector extension) with U the
// vector of as many 64-bit unsigned integers: each lane then goes through
// the very operations of a double alone.
template <class U, class D>
FASTPOW_INLINE U Bits(D x) {
  U b;
  std::memcpy(&b, &x, sizeof b);
  return b;
}

template <class D, class U>
FASTPOW_INLINE D Double(U b) {
  D x;
  std::memcpy(&x, &b, sizeof x);
  return x;
}

// log2 x for x a positive normal number.
template <class D, class U>
FASTPOW_INLINE D Log2Of(D x) {
  const U b = Bits<U>(x);
  // x = 2^k z with z in [sqrt(1/2), sqrt(2)): k + 1024 lands in the top
  // bits of u, and the exponent field of x minus k gives z.
  const U u = b - 0x3fe6a09e667f3bcdULL + 0x4000000000000000ULL;
  const U kb = u >> 52;
  const D z = Double<D>(U(b - (kb << 52) + 0x4000000000000000ULL));
  // k exactly as a double: 2^52 + k + 1024 by its bits, less the offsets.
  const D k = Double<D>(U(0x4330000000000000ULL | kb)) - 4503599627370496.0 - 1024.0;
  // ln z = 2 s (1 + s^2/3 + s^4/5 + ...), s = (z - 1) / (z + 1), |s| < 0.172.
  const D s = (z - 1.0) / (z + 1.0), s2 = s * s;
  // Estrin's scheme: the same series in three short chains instead of one
  // long one, so that the terms of a value overlap in the processor.
  const D s4 = s2 * s2, s8 = s4 * s4;
  const D p01 = 1.0 + s2 * (1.0 / 3.0), p23 = 1.0 / 5.0 + s2 * (1.0 / 7.0), p45 = 1.0 / 9.0 + s2 * (1.0 / 11.0);
  const D p = (p01 + s4 * p23) + s8 * (p45 + s4 * (1.0 / 13.0));
  return k + s * p * 2.8853900817779268;  // 2 / ln 2
}

// x^a for x a positive normal number and a result of the same kind.
template <class D, class U>
FASTPOW_INLINE D PowOf(D x, double a) {
  const D y = a * Log2Of<D, U>(x);
  // y = n + f, n an integer, |f| <= 1/2: adding 1.5 * 2^52 rounds y to n,
  // which the low bits of the sum then hold.
  const D shifted = y + 6755399441055744.0;
  const D n = shifted - 6755399441055744.0;
  const D t = (y - n) * 0.69314718055994531;
  // e^t, |t| <= 0.347, by its Taylor series to t^10.
  const D t2 = t * t, t4 = t2 * t2, t8 = t4 * t4;
  const D e01 = 1.0 + t, e23 = 0.5 + t * (1.0 / 6.0), e45 = 1.0 / 24.0 + t * (1.0 / 120.0),
          e67 = 1.0 / 720.0 + t * (1.0 / 5040.0), e89 = 1.0 / 40320.0 + t * (1.0 / 362880.0);
  const D r = ((e01 + t2 * e23) + t4 * (e45 + t2 * e67)) + t8 * (e89 + t2 * (1.0 / 3628800.0));
  // 2^n by its exponent field.
  return r * Double<D>(U((Bits<U>(shifted) + 1023) << 52));
}

inline double Log2One(double x) { return Log2Of<double, std::uint64_t>(x); }
inline double PowOne(double x, double a) { return PowOf<double, std::uint64_t>(x, a); }

}  // namespace fastpow::kernel
