#pragma once
// Sort routines that order positions (an index) over data that stays where it
// is, and the quicksort they share with the id list: iterative, a stack of 32
// ranges, the middle element as pivot (followed through swaps), the larger
// part stacked. Equal elements come out in no defined order.

#include <QtGlobal>

#include <utility>

class TStringList;

// Sorts positions 0..N-1 of some array. Swap(I, J) exchanges two elements;
// Scan(I, J, P) moves I up past the elements that come before the pivot at P
// and J down past those that come after it (within 0..N-1).
template <class TSwap, class TScan> void QuickSortPositionsScan(int N, TSwap Swap, TScan Scan) {
  if (N < 2)
    return;
  struct TRange {
    int L, R;
  };
  TRange stack[32];
  int top = 0;
  stack[top++] = {0, N - 1};
  while (top > 0) {
    --top;
    int L = stack[top].L;
    int R = stack[top].R;
    do {
      int I = L, J = R, P = (L + R) / 2;
      do {
        Scan(I, J, P);
        if (I <= J) {
          Swap(I, J);
          if (P == I)
            P = J;
          else if (P == J)
            P = I;
          ++I;
          --J;
        }
      } while (I <= J);
      if (J - L < R - I) {
        if (I < R)
          stack[top++] = {I, R};
        R = J;
      } else {
        if (L < J)
          stack[top++] = {L, J};
        L = I;
      }
    } while (L < R);
  }
}

// The plain form: Before(I, J) answers whether element I must come before J.
template <class TBefore, class TSwap> void QuickSortPositions(int N, TBefore Before, TSwap Swap) {
  QuickSortPositionsScan(N, Swap, [&](int &I, int &J, int P) {
    while (I < N && Before(I, P))
      ++I;
    while (J > 0 && Before(P, J))
      --J;
  });
}

// Answers whether the record at A must come before the record at B.
using TLessFunc = bool (*)(const void *A, const void *B);
// Answers whether index entry A (a line position of List) must come before B.
using TLessStrings = bool (*)(const TStringList &List, qint32 A, qint32 B);

// Sorts the first Count entries of Index by Less over the records at
// Data + ElementSize * entry; the records stay in place.
void SortIndexArray(const void *Data, int Count, int ElementSize, qint32 *Index, TLessFunc Less);
// Sorts entries 0..List.Count()-1 of Index by Less; the list stays.
void SortIndexStrings(const TStringList &List, qint32 *Index, TLessStrings Less);
// Sorts the lines by their value as numbers ("." decimal separator); the
// objects stay at their positions. A line that is not a number raises ERvError
// and leaves the list partly sorted.
void SortNumericStrings(TStringList &List);
// Records are doubles.
bool LessDouble(const void *A, const void *B);
// Records are QString objects (a text variable of this program, as the
// element size passed with them says), compared by code units
// (case-sensitive).
bool LessText(const void *A, const void *B);
