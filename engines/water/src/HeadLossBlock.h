#pragma once
// The head loss coefficients of the pipes of a Hazen-Williams or a
// Darcy-Weisbach network in one vector pass over the links
// (HeadLossBlock.cpp).

#include <cmath>
#include <cstdint>

// Constants of the Darcy-Weisbach friction factor (Swamee-Jain above
// Re 4000, Dunlop's cubic between Re 2000 and 4000).
namespace dwfriction {
constexpr double A1 = 3.14159265358979323850e+03;   // 1000*PI
constexpr double A2 = 1.57079632679489661930e+03;   // 500*PI
constexpr double A8 = 4.61841319859066668690e+00;   // 5.74*(PI/4)^0.9
constexpr double A9 = -8.68588963806503655300e-01;  // -2/ln(10)
constexpr double AB = 3.28895476345399058690e-03;   // 5.74/(4000^0.9)
constexpr double AC = -5.14214965799093883760e-03;  // -2*0.9*2/ln(10) * AB
}  // namespace dwfriction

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

// For every link k with pipe[k] != 0 of a Darcy-Weisbach network: P and Y
// of the pipe at flow[k], resistance r[k] (head loss over f q^2), minor
// loss coefficient km[k], e37[k] = roughness / diameter / 3.7 and invS[k] =
// 1 / (viscosity * diameter), by the very operations of the engine's
// one-pipe form (DWPipeCoeffOf in HydCoeffs.cpp), the power and logarithm
// of the friction factor from the polynomials of FastPowKernel.h; a pipe
// whose status[k] is closed gets the closed pipe's tiny coupling. Other
// links keep their p and y. An open pipe between laminar and turbulent
// flow (Reynolds number 2000 to 4000, or not a number), or whose friction
// terms lie outside fastpow::InRange, is left to the caller, its p and y
// untouched: returns how many, their indices in left[] (room for n) in
// increasing order.
int DarcyWeisbachBlock(const double *flow, const double *r, const double *km, const double *e37, const double *invS,
                       const std::uint8_t *pipe, const std::uint8_t *status, double *p, double *y, int *left, int n);
