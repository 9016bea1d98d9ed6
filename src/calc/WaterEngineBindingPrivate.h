#pragma once
// Inside the water engine binding: the resolved entry points and the scope
// that names the calling binding for the library's messages.

#include "calc/WaterEngineBinding.h"

#include <utility>

// The binding whose thread is calling the library right now. The library's
// message hook carries no user data, so the one hook finds its log here.
extern thread_local TEpaEngine16 *CallingBinding;

struct TEpaEngine16::TEntries {
#define RV_FIELD(name) decltype(&::name) name = nullptr;
  RV_WATER_ENTRY_POINTS(RV_FIELD)
#undef RV_FIELD
};

// Marks a binding as the caller of the library for the scope, so that the
// library's messages during the call reach its log.
class TEpaEngine16::TCallScope {
public:
  explicit TCallScope(TEpaEngine16 *B) : FPrev(CallingBinding) { CallingBinding = B; }
  ~TCallScope() { CallingBinding = FPrev; }

private:
  TEpaEngine16 *FPrev;
};

template <class F, class... A> auto TEpaEngine16::Call(F TEntries::*Entry, A &&...Args) {
  TCallScope scope(this);
  return (EN.get()->*Entry)(std::forward<A>(Args)...);
}
