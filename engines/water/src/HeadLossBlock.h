#pragma once
// The head loss coefficients of the pipes of a Hazen-Williams network in one
// vector pass over the links (HeadLossBlock.cpp).

#include <cmath>
#include <cstdint>

// Hazen-Williams head loss of an open pipe of resistance r and minor loss
// coefficient km at the given flow, as P (inverse gradient) and Y.
// qpow is |flow|^(hexp - 1).
inline void HWPipeCoeff(double flow, double r, double km, double hexp, double rqtol, double qpow, double &p,
                        double &y) {
  const double q = std::fabs(flow);
  double hgrad = hexp * r * qpow;
  double hloss;
  if (hgrad < rqtol) {
    hgrad = rqtol / hexp;
    hloss = hgrad * q;
  } else {
    hloss = hgrad * q / hexp;
  }
  if (km > 0.0) {
    hloss += km * q * q;
    hgrad += 2.0 * km * q;
  }
  if (flow < 0.0) hloss = -hloss;
  // The same operations as the reference engine's, in its order: at flows
  // near zero the last bits decide which links a full tank closes.
  p = 1.0 / hgrad;
  y = hloss / hgrad;
}

// For every link k with pipe[k] != 0: P (p[k], the inverse head loss
// gradient) and Y (y[k]) of the pipe at flow[k], resistance r[k] and minor
// loss coefficient km[k], by the very operations of the one-pipe form in
// HWPipeCoeff, the power from the polynomials of FastPowKernel.h; a pipe whose
// status[k] is closed gets the closed pipe's tiny coupling. Other links keep
// their p and y. Returns whether an open pipe's flow lies outside
// fastpow::InRange: its values are then meaningless, for the caller to work
// out with pow.
bool HazenWilliamsBlock(const double *flow, const double *r, const double *km, const std::uint8_t *pipe,
                        const std::uint8_t *status, double hexp, double rqtol, double *p, double *y, int n);
