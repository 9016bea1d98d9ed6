#pragma once
// State of the projection chooser, apart from its widgets: the projection
// code (kind × 256 + zone) opened into the dialog's controls and read back.

// Kinds of the chooser's radio items, in their order.
inline constexpr int ProjKindCount = 4;
// The kind whose zone is asked for.
inline constexpr int ProjKindGaussKruger = 2;
// The zone written for "taken from the coordinates".
inline constexpr int ProjAutoZoneCode = 255;
inline constexpr int ProjZoneMax = 59;

struct TProjChoice {
  int Kind = -1;          // radio item; -1: none selected
  bool AutoZone = false;  // "Автоопределение"
  int Zone = 0;           // the zone field, 0 .. ProjZoneMax

  // The controls as the dialog opens for Code.
  static TProjChoice FromCode(int Code);
  // A click on a radio item: only the kind changes, the zone keeps its last state.
  void SelectKind(int Item) { Kind = Item; }
  bool ZonePanelVisible() const { return Kind == ProjKindGaussKruger; }
  bool ZoneEditEnabled() const { return !AutoZone; }
  // The code OK answers; with no item selected the code the dialog opened with.
  int Code(int Opened) const;
};
