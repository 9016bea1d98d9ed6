/*
 * Sums each step's node demands into produced and consumed water, BalanceSeries fetching one block
 * per step and BalanceOf splitting it at Junc.
 */
#include "app/BalanceSums.h"

#include <algorithm>
#include <cmath>

namespace {

double SumOf(const std::vector<float> &D, int From, int Count) {
  const int start = std::clamp(From, 0, int(D.size()));
  // The end is clamped between start and the block's size: From 3 and Count 5 in a block of 6 give
  // 3 .. 6, three values, and a negative Count gives none.
  const int end = std::clamp(From + std::max(Count, 0), start, int(D.size()));
  double s = 0;
  for (int i = start; i < end; ++i)
    if (!std::isnan(D[size_t(i)])) s += D[size_t(i)];
  return s;
}

} // namespace

TBalanceStep BalanceOf(const std::vector<float> &Demands, int Junc, int Resr) {
  // + 0.0: no source gives 0, not -0.
  return {-SumOf(Demands, Junc, Resr) + 0.0, SumOf(Demands, 0, Junc)};
}

std::vector<TBalanceStep> BalanceSeries(int Count, int Junc, int Resr,
                                        const std::function<void(int, std::vector<float> &)> &GetDemands,
                                        const std::function<bool(int)> &Cancelled) {
  std::vector<TBalanceStep> steps;
  std::vector<float> block;
  for (int i = 0; i < Count; ++i) {
    if (Cancelled && Cancelled(int(static_cast<long long>(i) * 100 / Count))) break;
    block.clear();
    GetDemands(i, block);
    steps.push_back(BalanceOf(block, Junc, Resr));
  }
  return steps;
}
