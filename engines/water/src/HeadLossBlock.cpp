// The Hazen-Williams pass of HeadLossBlock.h, four links at a time in GCC's
// vector extension: every branch of the one-pipe form becomes a choice
// between values worked out on both sides. Built without contracting
// products and sums into fused multiply-adds, so that the variant for
// newer processors gives the same bits as the basic one, and as the
// one-pipe form.

#include "HeadLossBlock.h"

#if defined(__GNUC__)
// The vector forms of the power are always inlined (FastPowKernel.h): no
// vector crosses a call, whatever the variant (clang reads this too).
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

#include "FastPow.h"
#include "FastPowKernel.h"
#include "WaterTypes.h"

#include <cstring>

#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__linux__)
#define WATER_VECTOR_CLONES __attribute__((target_clones("arch=x86-64-v3", "default")))
#else
#define WATER_VECTOR_CLONES
#endif

namespace {

// One link at a time, by the one-pipe form itself: for fewer links than a
// vector holds, where the branches cost less than the lanes.
inline bool Singles(const double *flow, const double *r, const double *km, const std::uint8_t *pipe,
             const std::uint8_t *status, double hexp, double rqtol, double *p, double *y, int n) {
  bool outside = false;
  for (int k = 0; k < n; k++) {
    if (!pipe[k]) continue;
    const double f = flow[k], q = std::fabs(f);
    if (status[k] <= CLOSED) {
      p[k] = 1.0 / wconst::CBig;
      y[k] = f;
      continue;
    }
    if (!fastpow::InRange(q)) {
      outside = true;
      continue;
    }
    HWPipeCoeff(f, r[k], km[k], hexp, rqtol, fastpow::kernel::PowOne(q, hexp - 1.0), p[k], y[k]);
  }
  return outside;
}

#if defined(__GNUC__)
typedef double TQuad __attribute__((vector_size(32)));
typedef long long TMask __attribute__((vector_size(32)));
typedef unsigned long long TBits __attribute__((vector_size(32)));
typedef std::uint8_t TBytes __attribute__((vector_size(4)));

constexpr int MinQuadLinks = 8;

// Vectors pass by reference: the basic variant has no registers for them.
inline void Load(TQuad &v, const double *x) { std::memcpy(&v, x, sizeof v); }

inline void Load(TMask &v, const std::uint8_t *x) {
  TBytes b;
  std::memcpy(&b, x, sizeof b);
  v = __builtin_convertvector(b, TMask);
}

// Four links; outside takes, lane by lane, whether an open pipe's flow
// lies outside the range of the power (not a number included).
__attribute__((always_inline)) inline void Quad(const double *flow, const double *r, const double *km,
                                                const std::uint8_t *pipe, const std::uint8_t *status, double hexp,
                                                double rqtol, double *p, double *y, TMask &outside) {
  const double lowGrad = rqtol / hexp;
  TQuad f, rv, m, p0, y0;
  TMask isPipe, st;
  Load(f, flow);
  Load(rv, r);
  Load(m, km);
  Load(p0, p);
  Load(y0, y);
  Load(isPipe, pipe);
  Load(st, status);
  const TQuad q = fastpow::kernel::Double<TQuad>(fastpow::kernel::Bits<TBits>(f) & 0x7fffffffffffffffULL);
  // The gradient, held at its floor near no flow.
  const TQuad hg = hexp * rv * fastpow::kernel::PowOf<TQuad, TBits>(q, hexp - 1.0);
  const TMask low = hg < rqtol;
  TQuad hgrad = low ? TQuad{} + lowGrad : hg;
  TQuad hloss = low ? lowGrad * q : hg * q / hexp;
  // The minor loss.
  const TMask minor = m > 0.0;
  hloss = minor ? hloss + m * q * q : hloss;
  hgrad = minor ? hgrad + 2.0 * m * q : hgrad;
  hloss = f < 0.0 ? -hloss : hloss;
  const TMask closed = st <= (long long)CLOSED;
  const TQuad pk = closed ? TQuad{} + 1.0 / wconst::CBig : 1.0 / hgrad;
  const TQuad yk = closed ? f : hloss / hgrad;
  const TQuad pn = isPipe != 0 ? pk : p0, yn = isPipe != 0 ? yk : y0;
  std::memcpy(p, &pn, sizeof pn);
  std::memcpy(y, &yn, sizeof yn);
  outside |= isPipe & ~closed & (((q >= fastpow::MinInRange) & (q <= fastpow::MaxInRange)) == 0);
}
#endif

}  // namespace

WATER_VECTOR_CLONES bool HazenWilliamsBlock(const double *flow, const double *r, const double *km,
                                            const std::uint8_t *pipe, const std::uint8_t *status, double hexp,
                                            double rqtol, double *p, double *y, int n) {
#if defined(__GNUC__)
  if (n < MinQuadLinks) return Singles(flow, r, km, pipe, status, hexp, rqtol, p, y, n);
  TMask outside{};
  int b = 0;
  for (; b + 4 <= n; b += 4) Quad(flow + b, r + b, km + b, pipe + b, status + b, hexp, rqtol, p + b, y + b, outside);
  // The last few links with the three before them again: worked out afresh
  // from the same flows, those get the same values.
  b = n - 4;
  if (n % 4) Quad(flow + b, r + b, km + b, pipe + b, status + b, hexp, rqtol, p + b, y + b, outside);
  return (outside[0] | outside[1] | outside[2] | outside[3]) != 0;
#else
  return Singles(flow, r, km, pipe, status, hexp, rqtol, p, y, n);
#endif
}
