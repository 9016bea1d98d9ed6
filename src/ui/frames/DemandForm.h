#pragma once
// TDemandForm ("Потребление"): the modal window over every demand line of the
// model's junctions, a grid row per line. The menus choose how a selection
// combines with the rows already selected, take the selection from the map or
// give it back, and run the data commands. What the window does lives in
// TDemandFormCore; the window shows it and hands it the user's clicks.

#include "tools/DemandFormCore.h"

#include <QDialog>

#include <functional>

class QAction;
class QMenuBar;
class QStatusBar;
class QTableView;
class TAlphaRender;

class TDemandForm : public QDialog {
  Q_OBJECT
public:
  explicit TDemandForm(QWidget *Parent = nullptr);
  ~TDemandForm() override;

  TDemandFormCore Core;

  // Shows the list and the status again after Core changed them.
  void Refresh();
  // A press on the header sorts by its column.
  void StringGridHeaderClick(int Col);
  void StringGridDblClick(int Row);

  QTableView *StringGrid = nullptr;
  QStatusBar *StatusBar = nullptr;
  QMenuBar *Menu = nullptr;
  // "Выделение"
  QAction *miSelNew = nullptr, *miSelOr = nullptr, *miSelAnd = nullptr;
  QAction *miSelFromLayer = nullptr, *N5 = nullptr, *miInvert = nullptr, *miSelPattern = nullptr;
  // "Данные"
  QAction *actImportLayerDemand11 = nullptr, *actImportLayerDemand2 = nullptr;
  QAction *miMultDemand = nullptr, *miEraseSelected = nullptr, *N7 = nullptr;

private:
  class TModel;
  // Runs a command of Core, showing its failure in an error box, then shows
  // what it changed.
  void Run(const std::function<void()> &Body);
  TModel *FModel = nullptr;
};

// Shows the window over the model, modally; shows nothing when the model
// lacks the junction or pattern table or one of their columns.
void ShowDemandForm(TAlphaRender &Render, TDemandFormCore::TPosMap PosMap);
