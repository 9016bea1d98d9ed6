#pragma once
// What the demand window ("Потребление") does, below its widgets: one row per
// demand line of every junction (junction, pattern, volume), selected rows
// with three ways of combining a new selection with the old one, sorting, the
// status text, and the window's data commands, which edit the junctions'
// Pattern and Demand cells each in one undo step.
//
// The rows' selected flags are the window's own: they reach the map only
// through PassToNodes and read it only when the list is filled and through
// SelectFromNodes. User-interface thread only.

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class TAlphaRender;
class TStringList;
class VGLayer;

class TDemandFormCore {
public:
  // Asks the owner to centre the map on an object.
  using TPosMap = std::function<bool(VGLayer *L, qint64 ID)>;
  // How a command's hits combine with the rows' selection.
  enum class TSelMode { New, Or, And };

  struct TRow {
    qint64 ID = 0;         // the junction
    int Line = 0;          // from 1: the line of its Pattern and Demand cells
    bool Selected = false; // the window's own selection
  };

  // Binds Model:Junction with its Name, Pattern and Demand columns and
  // Table:DPattern with its Name; false when one of them is missing.
  bool Bind(TAlphaRender &Render);
  // One row per line of every junction's Demand cell, in table order, each
  // selected as its junction is on the map; the display order as filled.
  void Fill();
  // The sums behind the status text; a volume that does not read as a plain
  // number raises the conversion error.
  void UpdateStatus();
  // "Записей: n, объём: v" or "Выделено: s/n, объём: sv/v".
  QString StatusText() const;

  // ---- the grid ----
  int RowCount() const { return int(Index.size()); }
  // The row shown at display position R (from 0).
  const TRow &RowAt(int R) const { return List[size_t(Index[size_t(R)])]; }
  // Column 0 the display number (from 1), 1 the junction's Name, 2 the
  // pattern's Name (the line itself when it names no pattern), 3 the volume.
  QString CellText(int R, int Col) const;
  static QString HeaderText(int Col);
  // Sorts the display order ascending by a column: 1 and 2 as texts by
  // character code, 3 by volume with empty lines last; 0 does nothing.
  void SortBy(int Col);
  // Centres the map on the junction of display row R.
  void DoubleClick(int R) const;

  // ---- selection ----
  TSelMode Mode() const { return FMode; }
  void SetMode(TSelMode M);
  // Told when the mode changes (the window ticks its menu item).
  std::function<void(TSelMode)> OnModeChanged;
  void Invert();
  // Hits the rows whose Pattern line is the chosen pattern.
  void SelectPattern();
  // Hits the rows whose junction is selected on the map.
  void SelectFromNodes();
  // Selects on the map the junctions of the selected rows.
  void PassToNodes();

  // ---- data commands ----
  // Multiplies the selected volumes by a factor asked ("Домножение потребления").
  void Multiply();
  // Removes the selected lines from both cells ("Удалить потребление").
  void DeleteSelected();
  // Writes a chosen pattern into the selected lines ("Шаблон потребления/сброса").
  void ChangePattern();
  // Adds demand from the current layer's columns, each object to the one
  // closest junction within a radius, under a pattern chosen per column
  // ("Добавить потребление").
  void ImportLayerDemand11();
  // Adds the value of one column of the current layer's objects to the
  // nearest junction of each within a radius, under one chosen pattern
  // ("Добавить потребление").
  void ImportLayerDemandNearest();
  // The pattern chooser over the bound pattern table ("Значение поля").
  bool GetPatID(QString &Val);

  TPosMap PosMap;
  int SelCnt = 0;
  double SelVol = 0;
  double TotVol = 0;
  VGLayer *Layer = nullptr; // Model:Junction
  int colJName = 0, colJPat = 0, colJVol = 0;
  VGLayer *DPat = nullptr; // Table:DPattern
  int colPName = 0;
  std::vector<TRow> List;
  std::vector<int> Index; // display row -> position in List

private:
  // The mode for one command; the mode is New again afterwards.
  TSelMode TakeMode();
  // Applies Hit(row) to every row under the mode taken.
  void ApplyHits(const std::function<bool(const TRow &Row, const QStringList &Patterns)> &Hit);
  // The volumes of all rows by List position (NaN for an empty line).
  std::vector<double> Volumes() const;
  QString LineOf(int Col, const TRow &Row) const;
  QString PatternName(const QString &Line) const;
  // The one-to-one import's writes, in one undo step with its pairing column.
  void ImportPairs(VGLayer &Src, const QStringList &Columns, const TStringList &Values);

  TAlphaRender *FRender = nullptr;
  TSelMode FMode = TSelMode::New;
};
