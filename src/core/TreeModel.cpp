/*
 * Builds and edits a tree whose nodes hold their positions in a vector, where a position may own a
 * child node on the heap. Calls on a single position go through StoredPos, which applies the sort
 * index and the range check; SetCount, Find and the walks over whole subtrees use stored order
 * directly. AddTotals passes changes of counts and checks up the parent chain, so ancestors need
 * no recount.
 */
#include "core/TreeModel.h"

#include "core/Errors.h"
#include "core/IdList.h"

namespace {
const char *const kOutOfRange = "Выход за перделы TSubTree";
}

TSubTree::TSubTree() = default;

// Index is a stored position. It stays right for the child's whole life, since SetCount adds and
// cuts positions only at the tail.
TSubTree::TSubTree(TSubTree *Parent, int Index, qint64 Data) : FParent(Parent), FParentIndex(Index), FData(Data) {
  if (Parent && (Index < 0 || Index >= Parent->Count()))
    throw ERvError(QString::fromUtf8(kOutOfRange));
}

TSubTree::~TSubTree() = default;

int TSubTree::Level() const {
  int L = 0;
  for (const TSubTree *P = FParent; P; P = P->FParent)
    ++L;
  return L;
}

void TSubTree::AddTotals(int DTotal, int DSel) {
  for (TSubTree *N = this; N; N = N->FParent) {
    N->FTotal += DTotal;
    N->FTotalSel += DSel;
  }
}

void TSubTree::SetCount(int NewCount) {
  const int Old = Count();
  if (NewCount < 0 || NewCount == Old)
    return;
  if (NewCount > Old) {
    // Growing may move the position records, so references from At end here; child nodes keep
    // their addresses.
    Child.resize(size_t(NewCount));
    AddTotals(NewCount - Old, 0);
    return;
  }
  int DTotal = 0;
  int DSel = 0;
  // Summed before the resize frees the child nodes. A cut position whose child totals 3 takes off
  // 4: itself and the three below.
  for (int i = NewCount; i < Old; ++i) {
    const TPosition &P = Child[size_t(i)];
    DTotal += 1 + (P.Sub ? P.Sub->FTotal : 0);
    DSel += (P.Checked ? 1 : 0) + (P.Sub ? P.Sub->FTotalSel : 0);
  }
  Child.resize(size_t(NewCount));
  AddTotals(-DTotal, -DSel);
}

// With keys 2, 0, 1 display position 0 is stored position 2. The key is checked as well, because
// SetCount leaves the index alone and a shrink can leave keys past the end.
int TSubTree::StoredPos(int Pos) const {
  if (FSortIndex) {
    if (Pos < 0 || Pos >= FSortIndex->Count())
      throw ERvError(QString::fromUtf8(kOutOfRange));
    const qint64 K = FSortIndex->GetKey(Pos);
    if (K < 0 || K >= Count())
      throw ERvError(QString::fromUtf8(kOutOfRange));
    return int(K);
  }
  if (Pos < 0 || Pos >= Count())
    throw ERvError(QString::fromUtf8(kOutOfRange));
  return Pos;
}

int TSubTree::DisplayCount() const { return FSortIndex ? FSortIndex->Count() : Count(); }

const TSubTree::TPosition &TSubTree::At(int Pos) const { return Child[size_t(StoredPos(Pos))]; }
TSubTree::TPosition &TSubTree::At(int Pos) { return Child[size_t(StoredPos(Pos))]; }

TSubTree *TSubTree::GeTSubTree(int Pos) const { return At(Pos).Sub.get(); }

TSubTree *TSubTree::CreateSubTree(int Pos) {
  const int S = StoredPos(Pos);
  TPosition &P = Child[size_t(S)];
  // A new child has no positions yet, so the totals stay as they are.
  if (!P.Sub)
    P.Sub.reset(new TSubTree(this, S, P.Data));
  return P.Sub.get();
}

bool TSubTree::RemoveSubTree(int Pos) {
  TPosition &P = At(Pos);
  if (!P.Sub)
    return false;
  // GetData answers the child's word while there is a child, so it is copied back before the child
  // goes.
  P.Data = P.Sub->FData;
  const int DTotal = P.Sub->FTotal;
  const int DSel = P.Sub->FTotalSel;
  P.Sub.reset();
  // Only what lay below is taken off; the position itself stays counted.
  AddTotals(-DTotal, -DSel);
  // The root's handler rebuilds the grid, so it is told whatever node changed.
  if (OnChange)
    OnChange();
  return true;
}

bool TSubTree::GetChecked(int Pos) const { return At(Pos).Checked; }

void TSubTree::SetChecked(int Pos, bool Val) {
  TPosition &P = At(Pos);
  // Without this test a repeated call would count the same check twice.
  if (P.Checked == Val)
    return;
  P.Checked = Val;
  AddTotals(0, Val ? 1 : -1);
}

bool TSubTree::GetVisible(int Pos) const { return At(Pos).Visible; }
void TSubTree::SetVisible(int Pos, bool Val) { At(Pos).Visible = Val; }

qint64 TSubTree::GetData(int Pos) const {
  const TPosition &P = At(Pos);
  return P.Sub ? P.Sub->FData : P.Data;
}

void TSubTree::SetData(int Pos, qint64 Val) {
  TPosition &P = At(Pos);
  if (P.Sub)
    P.Sub->FData = Val;
  P.Data = Val;
}

// An expanded child holding one collapsed child, followed by a collapsed one, gives "+--". A
// hidden position is skipped with everything below it.
QString TSubTree::GetExpState() const {
  QString S;
  for (const TPosition &P : Child)
    if (P.Visible && P.Sub) {
      S += P.Sub->Expanded ? QLatin1Char('+') : QLatin1Char('-');
      S += P.Sub->GetExpState();
    }
  return S;
}

void TSubTree::ExpandAll() {
  Expanded = true;
  for (TPosition &P : Child)
    if (P.Sub)
      P.Sub->ExpandAll();
}

void TSubTree::CollapseAll() {
  Expanded = false;
  for (TPosition &P : Child)
    if (P.Sub)
      P.Sub->CollapseAll();
}

// Only the pointer is kept, so the list must live until another index or null is set.
TIntList *TSubTree::SetSortIndex(TIntList *Index) {
  TIntList *Prev = FSortIndex;
  FSortIndex = Index;
  return Prev;
}

int TSubTree::Find(qint64 Element, unsigned Level, TSubTree *&ResTree) const {
  if (Level == 0) {
    for (int i = 0; i < Count(); ++i) {
      const TPosition &P = Child[size_t(i)];
      if ((P.Sub ? P.Sub->FData : P.Data) == Element) {
        ResTree = const_cast<TSubTree *>(this);
        return i;
      }
    }
    return -1;
  }
  // Goes depth first, one level less per step; ResTree is written only on a match at level 0.
  for (const TPosition &P : Child)
    if (P.Sub) {
      const int R = P.Sub->Find(Element, Level - 1, ResTree);
      if (R >= 0)
        return R;
    }
  return -1;
}
