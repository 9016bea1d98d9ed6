#pragma once
// TSubTree: the model behind every tree grid (property dialog, layer tree,
// object property tree, guide form). A node is a numbered list of positions;
// each position carries one 64-bit data word that the owner reads as it likes
// (a table position, an object id, a layer handle), a visible flag and a
// checked flag, and may have a child node. Children are made only when a
// position is opened, so a flat list of every object of a layer costs one
// small record per position. The tree holds no texts: the grid asks its owner.
//
// Totals are kept up to date on every change: Total() counts the positions of
// the node and of every node below it, Selected() the checked ones, so the
// grid can size its rows from the root without counting.
//
// With a sort index set, every operation that takes a position reads it as an
// index into that list, whose key there is the stored position; Find answers
// stored positions. A position outside 0..Count()-1 raises "Выход за перделы
// TSubTree" (the wording users of the program already know).
//
// Ownership: a node owns its child nodes; the sort index is the caller's.
// User-interface thread only.

#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <vector>

class TIntList;

class TSubTree {
public:
  // A root node without positions.
  TSubTree();
  ~TSubTree();
  TSubTree(const TSubTree &) = delete;
  TSubTree &operator=(const TSubTree &) = delete;

  TSubTree *Parent() const { return FParent; }
  int ParentIndex() const { return FParentIndex; }
  int Total() const { return FTotal; }
  int Selected() const { return FTotalSel; }
  // Number of ancestors (a root is 0).
  int Level() const;
  int Count() const { return int(Child.size()); }
  // Number of positions in display order: the sort index's count when one is set.
  int DisplayCount() const;
  // Grows or shrinks the positions; negative or unchanged counts do nothing.
  // Positions cut off lose their child nodes.
  void SetCount(int NewCount);

  // The child node of a position, null without one (spelled as the program's
  // callers know it).
  TSubTree *GeTSubTree(int Pos) const;
  // The child node, made when absent; a new child takes the position's data word.
  TSubTree *CreateSubTree(int Pos);
  // Frees the child node (the position keeps its data word); false when there
  // was none, else true after OnChange.
  bool RemoveSubTree(int Pos);

  bool GetChecked(int Pos) const;
  void SetChecked(int Pos, bool Val);
  bool GetVisible(int Pos) const;
  void SetVisible(int Pos, bool Val);
  qint64 GetData(int Pos) const;
  void SetData(int Pos, qint64 Val);

  // For each visible position with a child, in stored order: "+" for an
  // expanded child, "-" otherwise, followed by the child's own text.
  QString GetExpState() const;
  void ExpandAll();
  void CollapseAll();

  // Sets the display order and answers the previous one (neither owned).
  TIntList *SetSortIndex(TIntList *Index);
  TIntList *SortIndex() const { return FSortIndex; }
  // The stored position behind display position Pos (checked).
  int StoredPos(int Pos) const;

  // The stored position of the first position Level levels below this node
  // whose data word is Element, ResTree its node; -1 (ResTree unchanged) when
  // none. Collapsed children are searched too.
  int Find(qint64 Element, unsigned Level, TSubTree *&ResTree) const;

  bool Expanded = false;
  bool CheckBox = false;
  std::function<void()> OnChange;

private:
  struct TPosition {
    std::unique_ptr<TSubTree> Sub; // the child node; its FData is the data word then
    qint64 Data = 0;
    bool Visible = true;
    bool Checked = false;
  };

  TSubTree(TSubTree *Parent, int Index, qint64 Data);
  const TPosition &At(int Pos) const;
  TPosition &At(int Pos);
  // Adds to Total and Selected of this node and of every ancestor.
  void AddTotals(int DTotal, int DSel);

  TSubTree *FParent = nullptr;
  int FParentIndex = 0;
  int FTotal = 0;
  int FTotalSel = 0;
  qint64 FData = 0;
  std::vector<TPosition> Child;
  TIntList *FSortIndex = nullptr;
};
