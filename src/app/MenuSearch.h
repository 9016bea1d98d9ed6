#pragma once
// Finding menu commands by a piece of their caption over a neutral tree of
// menu items, so that the walk needs no widgets.

#include <QString>

#include <functional>
#include <vector>

struct TMenuEntry {
  QString Caption;
  bool HasCommand = false;
  // Brings the item's state up to date (an action's update handler); may be unset.
  std::function<void()> Update;
  // Whether the item can run now, read after Update; unset means enabled.
  std::function<bool()> Enabled;
  std::vector<TMenuEntry> Items;
  int Ref = -1; // the caller's reference to the item
};

// The items that match Mask, depth first in menu order, each item before its
// sub-items: an item with a command that is enabled (after its update), no
// separator, whose caption (blanks trimmed, every "&" removed) holds the mask
// without regard to case. Items left out are still searched below.
std::vector<const TMenuEntry *> MenuMatches(const std::vector<TMenuEntry> &Top, const QString &Mask);
// Whether the mask, blanks trimmed, is empty (the window then shows the mask only).
bool MenuMaskEmpty(const QString &Mask);
