// The Hazen-Williams and Darcy-Weisbach passes of HeadLossBlock.h, in
// versions by processor: eight links at a time with AVX-512, the
// Hazen-Williams pass four at a time in GCC's vector extension elsewhere;
// every branch of the one-pipe form becomes a choice between values worked
// out on both sides. Built without contracting products and sums into
// fused multiply-adds, so that every version gives the same bits as the
// basic one, and as the one-pipe form.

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

// With GCC on x86-64 Linux the passes come in versions by processor, one
// chosen when the library is loaded: for the basic instruction set, for
// AVX2 and for AVX-512.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__linux__)
#define WATER_PASS_VERSIONS 1
#include <immintrin.h>
#endif

namespace {

constexpr int MinQuadLinks = 8;

// A closed pipe keeps only the tiny coupling of a closed link, in both
// passes taken one link at a time; true when the pipe is closed.
FASTPOW_INLINE bool ClosedPipe(std::uint8_t status, double f, double &p, double &y) {
  if (status > CLOSED) return false;
  p = 1.0 / wconst::CBig;
  y = f;
  return true;
}

// One link at a time, by the one-pipe form itself: for fewer links than
// two vectors hold, where the branches cost less than the lanes. The
// powers of a few links first, in a loop of their own that the compiler
// runs over several flows per instruction, so that the links' long chains
// of operations overlap.
FASTPOW_INLINE bool Singles(const double *flow, const double *r, const double *km, const std::uint8_t *pipe,
                            const std::uint8_t *status, double hexp, double rqtol, double *p, double *y, int n) {
  bool outside = false;
  double qpow[MinQuadLinks];
  for (int b = 0; b < n; b += MinQuadLinks) {
    const int m = n - b < MinQuadLinks ? n - b : MinQuadLinks;
    for (int i = 0; i < m; i++) qpow[i] = fastpow::kernel::PowOne(std::fabs(flow[b + i]), hexp - 1.0);
    for (int i = 0; i < m; i++) {
      const int k = b + i;
      if (!pipe[k]) continue;
      const double f = flow[k], q = std::fabs(f);
      if (ClosedPipe(status[k], f, p[k], y[k])) continue;
      if (!fastpow::InRange(q)) {
        outside = true;
        continue;
      }
      HWPipeCoeff(f, r[k], km[k], hexp, rqtol, qpow[i], p[k], y[k]);
    }
  }
  return outside;
}

using namespace dwfriction;

// The Darcy-Weisbach steps of a pipe, for D a double or a vector of them:
// the very operations of the one-pipe form (DWPipeCoeffOf and
// FrictionFactor in HydCoeffs.cpp), in its order. Laminar flow
// (Hagen-Poiseuille):
template <class D>
FASTPOW_INLINE void DWLaminar(D f, D q, D r, D km, D invS, D &hloss, D &hgrad) {
  const D rl = 16.0 * wconst::Pi * r / invS;
  hloss = f * (rl + km * q);
  hgrad = rl + 2.0 * km * q;
}

// Turbulent flow (Swamee-Jain), from the terms y1 = A8 w^-0.9 and y2 = e37 +
// y1 of the friction factor and lny2 = ln y2.
template <class D>
FASTPOW_INLINE void DWTurbulent(D f, D q, D r, D km, D y1, D y2, D lny2, D &hloss, D &hgrad) {
  const D y3 = A9 * lny2;
  // f = 1 / y3^2 and q df/dq = 1.8 f y1 A9 / (y2 y3), from one division.
  const D d = 1.0 / (y2 * y3 * y3 * y3);
  const D dfdqq = 1.8 * A9 * y1 * d;
  const D ff = y2 * y3 * d;
  const D r1 = ff * r + km;
  hloss = r1 * q * f;
  hgrad = 2.0 * r1 * q + dfdqq * r * q;
}

// The Darcy-Weisbach pass one link at a time, in runs of a few dozen
// links: the open pipes in turbulent flow side by side first, for the
// friction factor's power and logarithm, each in a loop of its own that the
// compiler runs over several values per instruction. (Four-link vectors of
// both formulas cost more than these stages with the basic instruction set
// and with AVX2 alike.)
constexpr int DWRun = 64;

FASTPOW_INLINE int DWSingles(const double *flow, const double *r, const double *km, const double *e37,
                             const double *invS, const std::uint8_t *pipe, const std::uint8_t *status, double *p,
                             double *y, int *left, int n) {
  int nleft = 0;
  int turb[DWRun];
  double w[DWRun], y1[DWRun], y2[DWRun], lny2[DWRun];
  for (int b = 0; b < n; b += DWRun) {
    const int m = n - b < DWRun ? n - b : DWRun;
    int nturb = 0;
    for (int k = b; k < b + m; k++) {
      const double wk = std::fabs(flow[k]) * invS[k];
      if (pipe[k] && status[k] > CLOSED && wk >= A1) {
        turb[nturb] = k;
        w[nturb++] = wk;
      }
    }
    for (int j = 0; j < nturb; j++) y1[j] = A8 * fastpow::kernel::PowOne(w[j], -0.9);
    for (int j = 0; j < nturb; j++) y2[j] = e37[turb[j]] + y1[j];
    for (int j = 0; j < nturb; j++) lny2[j] = fastpow::kernel::Log2One(y2[j]) * 0.69314718055994531;
    for (int k = b, j = 0; k < b + m; k++) {
      if (!pipe[k]) continue;
      const double f = flow[k], q = std::fabs(f);
      if (ClosedPipe(status[k], f, p[k], y[k])) continue;
      double hloss, hgrad;
      if (j < nturb && turb[j] == k) {
        const int t = j++;
        if (!fastpow::InRange(w[t]) || !fastpow::InRange(y2[t])) {
          left[nleft++] = k;
          continue;
        }
        DWTurbulent(f, q, r[k], km[k], y1[t], y2[t], lny2[t], hloss, hgrad);
      } else if (q * invS[k] <= A2) {
        DWLaminar(f, q, r[k], km[k], invS[k], hloss, hgrad);
      } else {
        left[nleft++] = k;
        continue;
      }
      p[k] = 1.0 / hgrad;
      y[k] = hloss * p[k];
    }
  }
  return nleft;
}

#if defined(__GNUC__)
typedef double TQuad __attribute__((vector_size(32)));
typedef long long TMask __attribute__((vector_size(32)));
typedef unsigned long long TBits __attribute__((vector_size(32)));
typedef std::uint8_t TBytes __attribute__((vector_size(4)));

// Vectors pass by reference: the basic variant has no registers for them.
inline void Load(TQuad &v, const double *x) { std::memcpy(&v, x, sizeof v); }

// Four bytes as lanes. With AVX2 the word goes into every lane and each
// lane shifts its byte down, which GCC 12 builds in three instructions
// where it converts a vector of bytes one lane at a time; the basic
// instruction set has no such shifts.
template <bool ByShifts>
FASTPOW_INLINE void Load(TMask &v, const std::uint8_t *x) {
  if constexpr (ByShifts) {
    std::uint32_t word;
    std::memcpy(&word, x, sizeof word);
    v = TMask(((TBits{} + word) >> TBits{0, 8, 16, 24}) & 0xff);
  } else {
    TBytes b;
    std::memcpy(&b, x, sizeof b);
    v = __builtin_convertvector(b, TMask);
  }
}

// Four links; outside takes, lane by lane, whether an open pipe's flow
// lies outside the range of the power (not a number included).
template <bool Avx2>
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
  Load<Avx2>(isPipe, pipe);
  Load<Avx2>(st, status);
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

// The pass four links at a time (fewer than two vectors' worth one link
// after another), inlined into each version to be built for its processor.
template <bool Avx2>
FASTPOW_INLINE bool Quads(const double *flow, const double *r, const double *km, const std::uint8_t *pipe,
                          const std::uint8_t *status, double hexp, double rqtol, double *p, double *y, int n) {
#if defined(__GNUC__)
  if (n < MinQuadLinks) return Singles(flow, r, km, pipe, status, hexp, rqtol, p, y, n);
  TMask outside{};
  int b = 0;
  for (; b + 4 <= n; b += 4)
    Quad<Avx2>(flow + b, r + b, km + b, pipe + b, status + b, hexp, rqtol, p + b, y + b, outside);
  // The last few links with the three before them again: worked out afresh
  // from the same flows, those get the same values.
  b = n - 4;
  if (n % 4) Quad<Avx2>(flow + b, r + b, km + b, pipe + b, status + b, hexp, rqtol, p + b, y + b, outside);
  return (outside[0] | outside[1] | outside[2] | outside[3]) != 0;
#else
  return Singles(flow, r, km, pipe, status, hexp, rqtol, p, y, n);
#endif
}

#if WATER_PASS_VERSIONS
// The eight-link forms in AVX-512: the same steps as Quad's, each choice a
// masked operation. (GCC 12 turns some of the vector extension's integer
// lane comparisons on 512 bits into one lane after another: these are
// AVX-512's own.) Whole vectors are stored, the old values put back where
// a lane is no pipe's, the last few links taken with the ones before them
// again and fewer links than a vector holds one at a time, as in Quads:
// masked stores of the pipes' lanes alone, and one masked vector for a
// network of a few links, made whole runs slower, the next steps of a
// trial reading those values at once.
#define WATER_V4 __attribute__((target("arch=x86-64-v4")))
typedef double TOct __attribute__((vector_size(64)));
typedef unsigned long long TOctBits __attribute__((vector_size(64)));

// Which of eight links are pipes, and which of those are open.
WATER_V4 __attribute__((always_inline)) inline void OctKinds(const std::uint8_t *pipe, const std::uint8_t *status,
                                                             __mmask8 &open, __mmask8 &closed) {
  std::uint64_t pipeBytes, statusBytes;
  std::memcpy(&pipeBytes, pipe, sizeof pipeBytes);
  std::memcpy(&statusBytes, status, sizeof statusBytes);
  const __m512i isPipe = _mm512_maskz_cvtepu8_epi64(0xff, _mm_cvtsi64_si128((long long)pipeBytes));
  const __m512i st = _mm512_maskz_cvtepu8_epi64(0xff, _mm_cvtsi64_si128((long long)statusBytes));
  const __mmask8 pipes = _mm512_test_epi64_mask(isPipe, isPipe);
  open = _mm512_mask_cmpgt_epu64_mask(pipes, st, _mm512_set1_epi64(CLOSED));
  closed = pipes & ~open;
}

// The Hazen-Williams pass on eight links.
WATER_V4 __attribute__((always_inline)) inline void Oct(const double *flow, const double *r, const double *km,
                                                        const std::uint8_t *pipe, const std::uint8_t *status,
                                                        double hexp, double rqtol, double *p, double *y,
                                                        __mmask8 &outside) {
  const double lowGrad = rqtol / hexp;
  __mmask8 open, closed;
  OctKinds(pipe, status, open, closed);
  const TOct f = _mm512_loadu_pd(flow), rv = _mm512_loadu_pd(r), m = _mm512_loadu_pd(km);
  const TOct q = fastpow::kernel::Double<TOct>(fastpow::kernel::Bits<TOctBits>(f) & 0x7fffffffffffffffULL);
  // The gradient, held at its floor near no flow.
  const TOct hg = hexp * rv * fastpow::kernel::PowOf<TOct, TOctBits>(q, hexp - 1.0);
  const __mmask8 atFloor = _mm512_cmp_pd_mask(hg, _mm512_set1_pd(rqtol), _CMP_LT_OQ);
  TOct hgrad = _mm512_mask_blend_pd(atFloor, hg, _mm512_set1_pd(lowGrad));
  TOct hloss = _mm512_mask_blend_pd(atFloor, hg * q / hexp, lowGrad * q);
  // The minor loss.
  const __mmask8 minor = _mm512_cmp_pd_mask(m, _mm512_setzero_pd(), _CMP_GT_OQ);
  hloss = _mm512_mask_blend_pd(minor, hloss, hloss + m * q * q);
  hgrad = _mm512_mask_blend_pd(minor, hgrad, hgrad + 2.0 * m * q);
  hloss = _mm512_mask_blend_pd(_mm512_cmp_pd_mask(f, _mm512_setzero_pd(), _CMP_LT_OQ), hloss, -hloss);
  const TOct pk = _mm512_mask_blend_pd(open, _mm512_loadu_pd(p), 1.0 / hgrad);
  const TOct yk = _mm512_mask_blend_pd(open, _mm512_loadu_pd(y), hloss / hgrad);
  _mm512_storeu_pd(p, _mm512_mask_blend_pd(closed, pk, _mm512_set1_pd(1.0 / wconst::CBig)));
  _mm512_storeu_pd(y, _mm512_mask_blend_pd(closed, yk, f));
  const __mmask8 inRange = _mm512_cmp_pd_mask(q, _mm512_set1_pd(fastpow::MinInRange), _CMP_GE_OQ) &
                           _mm512_cmp_pd_mask(q, _mm512_set1_pd(fastpow::MaxInRange), _CMP_LE_OQ);
  outside |= open & ~inRange;
}

WATER_V4 bool Octs(const double *flow, const double *r, const double *km, const std::uint8_t *pipe,
                   const std::uint8_t *status, double hexp, double rqtol, double *p, double *y, int n) {
  if (n < MinQuadLinks) return Singles(flow, r, km, pipe, status, hexp, rqtol, p, y, n);
  __mmask8 outside = 0;
  int b = 0;
  for (; b + 8 <= n; b += 8) Oct(flow + b, r + b, km + b, pipe + b, status + b, hexp, rqtol, p + b, y + b, outside);
  b = n - 8;
  if (n % 8) Oct(flow + b, r + b, km + b, pipe + b, status + b, hexp, rqtol, p + b, y + b, outside);
  return outside != 0;
}

__attribute__((target("default"))) bool Pass(const double *flow, const double *r, const double *km,
                                             const std::uint8_t *pipe, const std::uint8_t *status, double hexp,
                                             double rqtol, double *p, double *y, int n) {
  return Quads<false>(flow, r, km, pipe, status, hexp, rqtol, p, y, n);
}

__attribute__((target("arch=x86-64-v3"))) bool Pass(const double *flow, const double *r, const double *km,
                                                    const std::uint8_t *pipe, const std::uint8_t *status, double hexp,
                                                    double rqtol, double *p, double *y, int n) {
  return Quads<true>(flow, r, km, pipe, status, hexp, rqtol, p, y, n);
}

WATER_V4 bool Pass(const double *flow, const double *r, const double *km, const std::uint8_t *pipe,
                   const std::uint8_t *status, double hexp, double rqtol, double *p, double *y, int n) {
  return Octs(flow, r, km, pipe, status, hexp, rqtol, p, y, n);
}

// The Darcy-Weisbach pass on eight links: both formulas in every lane,
// the laminar or the turbulent one stored; the open pipes in neither, from
// lane `from` on (the lanes before it done already), are added to left.
WATER_V4 __attribute__((always_inline)) inline void DWOct(const double *flow, const double *r, const double *km,
                                                          const double *e37, const double *invS,
                                                          const std::uint8_t *pipe, const std::uint8_t *status,
                                                          double *p, double *y, int b, int from, int *left,
                                                          int &nleft) {
  __mmask8 open, closed;
  OctKinds(pipe + b, status + b, open, closed);
  const TOct f = _mm512_loadu_pd(flow + b), rv = _mm512_loadu_pd(r + b), m = _mm512_loadu_pd(km + b);
  const TOct e = _mm512_loadu_pd(e37 + b), is = _mm512_loadu_pd(invS + b);
  const TOct q = fastpow::kernel::Double<TOct>(fastpow::kernel::Bits<TOctBits>(f) & 0x7fffffffffffffffULL);
  const TOct w = q * is;
  TOct hlossL, hgradL, hlossT, hgradT;
  DWLaminar(f, q, rv, m, is, hlossL, hgradL);
  const TOct y1 = A8 * fastpow::kernel::PowOf<TOct, TOctBits>(w, -0.9);
  const TOct y2 = e + y1;
  DWTurbulent(f, q, rv, m, y1, y2, fastpow::kernel::Log2Of<TOct, TOctBits>(y2) * 0.69314718055994531, hlossT, hgradT);
  const TOct minInRange = _mm512_set1_pd(fastpow::MinInRange), maxInRange = _mm512_set1_pd(fastpow::MaxInRange);
  const __mmask8 laminar = _mm512_cmp_pd_mask(w, _mm512_set1_pd(A2), _CMP_LE_OQ);
  const __mmask8 turbulent =
      _mm512_cmp_pd_mask(w, _mm512_set1_pd(A1), _CMP_GE_OQ) & _mm512_cmp_pd_mask(w, minInRange, _CMP_GE_OQ) &
      _mm512_cmp_pd_mask(w, maxInRange, _CMP_LE_OQ) & _mm512_cmp_pd_mask(y2, minInRange, _CMP_GE_OQ) &
      _mm512_cmp_pd_mask(y2, maxInRange, _CMP_LE_OQ);
  const TOct hgrad = _mm512_mask_blend_pd(laminar, hgradT, hgradL);
  const TOct hloss = _mm512_mask_blend_pd(laminar, hlossT, hlossL);
  const TOct pk = 1.0 / hgrad;
  const __mmask8 done = open & (laminar | turbulent);
  const TOct pn = _mm512_mask_blend_pd(done, _mm512_loadu_pd(p + b), pk);
  const TOct yn = _mm512_mask_blend_pd(done, _mm512_loadu_pd(y + b), hloss * pk);
  _mm512_storeu_pd(p + b, _mm512_mask_blend_pd(closed, pn, _mm512_set1_pd(1.0 / wconst::CBig)));
  _mm512_storeu_pd(y + b, _mm512_mask_blend_pd(closed, yn, f));
  for (unsigned rest = (open & ~done) >> from; rest != 0; rest &= rest - 1)
    left[nleft++] = b + from + __builtin_ctz(rest);
}

WATER_V4 int DWOcts(const double *flow, const double *r, const double *km, const double *e37, const double *invS,
                    const std::uint8_t *pipe, const std::uint8_t *status, double *p, double *y, int *left, int n) {
  if (n < MinQuadLinks) return DWSingles(flow, r, km, e37, invS, pipe, status, p, y, left, n);
  int nleft = 0, b = 0;
  for (; b + 8 <= n; b += 8) DWOct(flow, r, km, e37, invS, pipe, status, p, y, b, 0, left, nleft);
  // The last few links with the ones before them again, as in Octs.
  if (n % 8) DWOct(flow, r, km, e37, invS, pipe, status, p, y, n - 8, 8 - n % 8, left, nleft);
  return nleft;
}

__attribute__((target("default"))) int DWPass(const double *flow, const double *r, const double *km, const double *e37,
                                              const double *invS, const std::uint8_t *pipe, const std::uint8_t *status,
                                              double *p, double *y, int *left, int n) {
  return DWSingles(flow, r, km, e37, invS, pipe, status, p, y, left, n);
}

__attribute__((target("arch=x86-64-v3"))) int DWPass(const double *flow, const double *r, const double *km,
                                                     const double *e37, const double *invS, const std::uint8_t *pipe,
                                                     const std::uint8_t *status, double *p, double *y, int *left,
                                                     int n) {
  return DWSingles(flow, r, km, e37, invS, pipe, status, p, y, left, n);
}

WATER_V4 int DWPass(const double *flow, const double *r, const double *km, const double *e37, const double *invS,
                    const std::uint8_t *pipe, const std::uint8_t *status, double *p, double *y, int *left, int n) {
  return DWOcts(flow, r, km, e37, invS, pipe, status, p, y, left, n);
}
#endif

}  // namespace

bool HazenWilliamsBlock(const double *flow, const double *r, const double *km, const std::uint8_t *pipe,
                        const std::uint8_t *status, double hexp, double rqtol, double *p, double *y, int n) {
#if WATER_PASS_VERSIONS
  return Pass(flow, r, km, pipe, status, hexp, rqtol, p, y, n);
#else
  return Quads<false>(flow, r, km, pipe, status, hexp, rqtol, p, y, n);
#endif
}

int DarcyWeisbachBlock(const double *flow, const double *r, const double *km, const double *e37, const double *invS,
                       const std::uint8_t *pipe, const std::uint8_t *status, double *p, double *y, int *left, int n) {
#if WATER_PASS_VERSIONS
  return DWPass(flow, r, km, e37, invS, pipe, status, p, y, left, n);
#else
  return DWSingles(flow, r, km, e37, invS, pipe, status, p, y, left, n);
#endif
}
