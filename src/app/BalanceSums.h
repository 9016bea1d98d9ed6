#pragma once
// The water balance of a run: per stored report step, the water consumed at
// the junctions and the water produced by the sources, from the demands of
// the step's node records (junctions first, the reservoirs right after them).

#include <functional>
#include <vector>

struct TBalanceStep {
  double Produced = 0, Consumed = 0;
};

// Consumed: the sum of the first Junc demands; produced: minus the sum of the
// Resr that follow. NaN demands are left out; counts past the block are cut
// to it, so a header that does not match the step never reads beyond it.
TBalanceStep BalanceOf(const std::vector<float> &Demands, int Junc, int Resr);

// Steps 0 .. Count − 1; GetDemands fills the step's demands. Cancelled (may be
// empty) is asked before each step with its percentage; true stops there and
// the steps so far are answered.
std::vector<TBalanceStep> BalanceSeries(int Count, int Junc, int Resr,
                                        const std::function<void(int Step, std::vector<float> &Demands)> &GetDemands,
                                        const std::function<bool(int Percent)> &Cancelled);
