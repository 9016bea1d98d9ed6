#pragma once
// TSearch: a cursor over the ids a layer search found, each with the layer
// that holds it (AddObj(id, layer)). The caller's holder owns the cursor; when
// Next walks past the last id, the cursor resets that holder, which frees it:
//
//   std::unique_ptr<TSearch> found;
//   if (layer->Search(..., found))      // fills it through TSearch::Create(found)
//     do { use(found->ID()); } while (found->Next());
//   // here found is empty
//
// A caller that stops early resets the holder itself. Do not move the holder
// while the cursor lives.

#include "core/IdList.h"

#include <memory>

class TSearch : public TIntList {
public:
  using TpSearch = std::unique_ptr<TSearch> *;

  // Makes an empty cursor owned by Holder (replacing what it held).
  static TSearch &Create(std::unique_ptr<TSearch> &Holder);
  // A cursor that no holder owns: Next then answers false at the end
  // without freeing anything.
  TSearch() = default;

  // Key at the cursor; an empty cursor raises "Выход за границы списка".
  qint64 ID() const { return GetKey(Pos); }
  // Moves to the next id (true); at the last id frees the cursor through its
  // holder and answers false: the cursor must not be touched afterwards.
  bool Next();
  // Pos / Count; 0 for an empty cursor.
  double Progress() const { return Count() == 0 ? 0.0 : double(Pos) / Count(); }
  void Rewind() { Pos = 0; }
  // Swaps the item at the cursor with the last one, so the current object is
  // visited (and drawn) last; nothing when the cursor is at or past the last.
  void MoveToEndOfList();

  int Pos = 0;

private:
  explicit TSearch(TpSearch SearchVar) : FSearchVar(SearchVar) {}
  TpSearch FSearchVar = nullptr;
};
