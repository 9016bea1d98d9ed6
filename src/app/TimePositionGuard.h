#pragma once
// TTimePositionGuard: charts and reports read the results of many records by
// moving the window's TimePosition, which the calculated columns follow. The
// guard gives the position back on every way out, a failure included: to the
// record shown before, or to the time slider's when Slider is set (what the
// map and the property tree show again).

#include "app/MainContext.h"

#include <functional>

class TTimePositionGuard {
public:
  // Ctx is the window's and outlives the guard.
  explicit TTimePositionGuard(TMainContext &Ctx, std::function<int()> Slider = {})
      : FCtx(Ctx), FBefore(Ctx.TimePosition), FSlider(std::move(Slider)) {}
  TTimePositionGuard(const TTimePositionGuard &) = delete;
  TTimePositionGuard &operator=(const TTimePositionGuard &) = delete;
  ~TTimePositionGuard() {
    qint32 back = FBefore;
    if (FSlider)
      try {
        back = FSlider();
      } catch (...) {
        // the slider is gone with its window: the former record stays right
      }
    FCtx.TimePosition = back;
  }

private:
  TMainContext &FCtx;
  qint32 FBefore;
  std::function<int()> FSlider;
};
