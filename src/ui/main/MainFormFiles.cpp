// The main window's file commands: the engine files of water and sewage
// models in and out, the copy to the clipboard, the map and layer exports,
// the division of a project by districts and the comparison of two models.
// The work lies in app; here the commands find what the window shows.
#include "ui/main/MainForm.h"

#include "app/Clipboard.h"
#include "app/EngineFiles.h"
#include "app/LayerExports.h"
#include "app/ModelClipboard.h"
#include "app/ModelCompare.h"
#include "core/Errors.h"
#include "core/Progress.h"
#include "core/Prompt.h"
#include "map/MapModel.h"
#include "map/MapContext.h"
#include "ui/frames/LogFrame.h"
#include "ui/main/MainActions.h"
#include "ui/map/MapFrame.h"
#include "ui/frames/ReportTableFrame.h"

#include <QFileInfo>
#include <QAbstractItemModel>
#include <QApplication>
#include <QChartView>
#include <QTabWidget>
#include <QTableView>

namespace {

// Runs a command; its failure is told in an error box.
void Guarded(const std::function<void()> &Body) {
  // Only exceptions derived from std::exception end here; any other type passes through to the
  // caller.
  try {
    Body();
  } catch (const std::exception &e) {
    // A body that threw may have left the progress display up, so it is taken down before the
    // error box opens.
    Progress().Hide();
    Prompt().Message(TPromptKind::Error, FailureText(e));
  }
}

// A grid's rows, each cell followed by a TAB, each row by CR LF.
QString GridText(const QTableView &View) {
  const QAbstractItemModel *m = View.model();
  QString text;
  if (!m)
    return text;
  // Headers are left out and only top-level rows are read. A model with no rows gives an empty
  // text, just like a view without a model.
  for (int r = 0; r < m->rowCount(); ++r) {
    for (int c = 0; c < m->columnCount(); ++c)
      text += m->index(r, c).data(Qt::DisplayRole).toString() + QLatin1Char('\t');
    text += QStringLiteral("\r\n");
  }
  return text;
}

} // namespace

void TMainForm::AttachFileCommands() {
  // Each import or export command makes its own TEngineFiles through this factory, so the hooks
  // and the start folder are set afresh each time. The handlers keep a copy of the lambda because
  // this local is gone by the time they run.
  auto engineFiles = [this] {
    auto files = std::make_unique<TEngineFiles>(*Render());
    // An import changes the model, so the map view, the layer tree and the calculation buttons are
    // brought up to date in turn.
    files->Hooks.Imported = [this] {
      FitMap();
      SyncLayerList();
      SyncCalcButtons();
    };
    files->Hooks.Log = [this](const QString &Line) { LogMessage(Line, nullptr); };
    // The folder comes from the project open at that moment: for D:/nets/town.prj it is D:/nets.
    // With no file name yet, StartFolder keeps its default.
    if (!Context.LastFileName.isEmpty())
      files->StartFolder = QFileInfo(Context.LastFileName).absolutePath();
    return files;
  };
  Actions->SetHandler(QStringLiteral("ExportWaterAction"), [this, engineFiles] {
    // The command is added to the recent ones before the export runs, so it is listed even if the
    // export then fails.
    RecentAdd(Actions->Action(QStringLiteral("ExportWaterAction")));
    Guarded([&] { engineFiles()->ExportWaterActionExecute(); });
  });
  Actions->SetHandler(QStringLiteral("ExportSewageAction"), [this, engineFiles] {
    RecentAdd(Actions->Action(QStringLiteral("ExportSewageAction")));
    Guarded([&] { engineFiles()->ExportSewageActionExecute(); });
  });
  Actions->SetHandler(QStringLiteral("ImportWaterAction"),
                      [engineFiles] { Guarded([&] { engineFiles()->ImportWaterActionExecute(); }); });
  Actions->SetHandler(QStringLiteral("ImportSewageAction"),
                      [engineFiles] { Guarded([&] { engineFiles()->ImportSewageActionExecute(); }); });

  Actions->SetHandler(QStringLiteral("CopyToBufferAction"), [this] { Guarded([this] { CopyToBufferActionExecute(); }); });

  Actions->SetHandler(QStringLiteral("ExpMap2FileAction"), [this] {
    // The bitmap is looked up when the command runs, not when the handler is set.
    Guarded([this] { ExpMap2FileActionExecute(Map->Image->Bitmap); });
  });
  Actions->SetHandler(QStringLiteral("HoleMap2BMPAction"), [this] {
    Guarded([this] { HoleMap2BMPActionExecute(*Render(), Map->Map ? Map->Map->PipeLayer : nullptr); });
  });
  Actions->SetHandler(QStringLiteral("ExportSHPLayerAction"),
                      [this] { Guarded([this] { ExportSHPLayerActionExecute(*Render()); }); });
  Actions->SetHandler(QStringLiteral("ExportAllIn1MIFAction"),
                      [this] { Guarded([this] { ExportAllIn1MIFActionExecute(*Render()); }); });
  Actions->SetHandler(QStringLiteral("DivideProjectAction"), [this] {
    Guarded([this] {
      // The file name is passed as a getter, so a call made after SaveProjectAs sees the name as
      // it then stands.
      DivideProjectActionExecute(
          *Render(), [this] { return Context.LastFileName; }, [this] { return SaveProjectAs(); });
    });
  });
  Actions->SetHandler(QStringLiteral("CompareModelsAction"), [this] {
    Guarded([this] {
      TCompareHooks hooks;
      hooks.ShowTable = [this](const TStringList &Table, const QString &Caption) { ShowTableTab(Table, Caption); };
      hooks.SyncLayerTree = [this] { SyncLayerList(); };
      CompareModelsActionExecute(*Render(), hooks);
    });
  });
}

void TMainForm::CopyToBufferActionExecute() {
  // The widget with the keyboard focus decides what is copied. A grid is tried first, then a
  // chart, then the map, and the first match ends the method.
  QWidget *focus = QApplication::focusWidget();
  if (auto *grid = qobject_cast<QTableView *>(focus)) {
    // The grids of the table and log frames give their frame's own text.
    QString text;
    bool framed = false;
    // Climbs from the grid to the window in search of a table or log frame. The frame must name
    // this very grid as its own; a grid merely nested inside such a frame goes on climbing and may
    // end with GridText.
    for (QWidget *w = grid->parentWidget(); w && !framed; w = w->parentWidget()) {
      if (auto *tab = qobject_cast<TfrmTab *>(w); tab && tab->StringGrid == grid) {
        text = tab->AsText();
        framed = true;
      } else if (auto *log = qobject_cast<TfrmLog *>(w); log && log->ListBox == grid) {
        text = log->AsText();
        framed = true;
      }
    }
    Clipboard().SetText(framed ? text : GridText(*grid));
    return;
  }
  if (auto *chart = qobject_cast<QChartView *>(focus)) {
    // The chart is copied as a picture of the widget as it is shown, at its present size.
    Clipboard().SetImage(chart->grab().toImage());
    return;
  }
  // Index 0 is the map page. The focus must also lie in the centre pages, so a focus in a side
  // panel, or none, leads to the error below, which the handler's Guarded shows in a box.
  const bool onMap = pcCenter->currentIndex() == 0 && focus && (focus == pcCenter || pcCenter->isAncestorOf(focus));
  if (!onMap)
    throw ERvError(QStringLiteral("Выбранный объект не может быть скопирован в буффер обмена."));
  // Without a map or its SelLayer the command ends quietly and the clipboard is left as it was.
  if (Map->Map && Map->Map->SelLayer)
    CopyModelToBuffer(*Render(), [this](const QString &Column, VGLayer *Layer) {
      return ObjectCallbacks->GetPropertyText(Column, Layer);
    });
}
