/*
 * Walks a found-ids list that its caller's holder owns: Create gives the cursor that holder's
 * address, and Next uses it to free the cursor after the last id.
 */
#include "core/IdSearch.h"

TSearch &TSearch::Create(std::unique_ptr<TSearch> &Holder) {
  Holder.reset(new TSearch(&Holder));
  return *Holder;
}

bool TSearch::Next() {
  if (Pos < Count() - 1) {
    ++Pos;
    return true;
  }
  if (FSearchVar && FSearchVar->get() == this)
    FSearchVar->reset(); // frees this cursor: nothing below may touch it
  return false;
}

void TSearch::MoveToEndOfList() {
  const int last = Count() - 1;
  if (Pos < last)
    SwapItems(Pos, last);
}
