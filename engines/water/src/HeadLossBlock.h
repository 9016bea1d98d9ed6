#pragma once
// The head loss coefficients of the pipes of a Hazen-Williams network in one
// vector pass over the links (HeadLossBlock.cpp).

#include <cstdint>

// For every link k with pipe[k] != 0: P (p[k], the inverse head loss
// gradient) and Y (y[k]) of the pipe at flow[k], resistance r[k] and minor
// loss coefficient km[k], by the very operations of the one-pipe form in
// HydCoeffs.cpp, the power from the polynomials of FastPow.h; a pipe whose
// status[k] is closed gets the closed pipe's tiny coupling. Other links keep
// their p and y. Returns whether an open pipe's flow lies outside
// fastpow::InRange: its values are then meaningless, for the caller to work
// out with pow.
bool HazenWilliamsBlock(const double *flow, const double *r, const double *km, const std::uint8_t *pipe,
                        const std::uint8_t *status, double hexp, double rqtol, double *p, double *y, int n);
