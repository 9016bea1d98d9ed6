#pragma once
// TEngineFiles: the commands that exchange the open model with the engines'
// input files: a water model with ".epanet" files (EPANET's own ".inp"
// files are offered beside them), a sewage model with ".swmm" files.
//
// An export is written whole or not at all, under the objects' names (an
// object whose name is no usable id goes under its number, listed once);
// characters that Windows-1251 lacks are written as "?" and listed. An import adds the file's network to
// the open model as one undo step, asks whether the file's calculation
// options are taken too (water), and shows once what it could not carry.
// Dialogs go through Prompt(), progress through Progress(); failures are
// ERvError with the Russian text. User-interface thread only.

#include <QString>

#include <functional>

class TAlphaRender;

class TEngineFiles {
public:
  struct THooks {
    // After an import, also a failed one: the view shows the whole model,
    // the layer tree and the calculation toggles follow the model.
    std::function<void()> Imported;
    // A line for the main log: the whole list of what an import did not
    // carry goes there when the message box shows only its beginning.
    std::function<void(const QString &)> Log;
  };

  // Model: the open map model, not owned.
  explicit TEngineFiles(TAlphaRender &Model) : FModel(Model) {}
  THooks Hooks;
  // The folder the export's save dialog starts at: the project's.
  QString StartFolder;

  // The save question, then ExportModelFile; false when nothing was written
  // (Cancel, or a model of another kind).
  bool ExportWaterActionExecute();
  bool ExportSewageActionExecute();
  // Nothing unless the open model is of the command's kind; the open
  // question, then the import. False when nothing was imported.
  bool ImportWaterActionExecute();
  bool ImportSewageActionExecute();

  // The open water or sewage model as engine text into FileName; a model of
  // another kind writes nothing.
  void ExportModelFile(const QString &FileName);
  void ImportWaterFile(const QString &FileName);
  void ImportSewageFile(const QString &FileName);

  static QString WaterImportFilter();
  static QString SewageImportFilter();

private:
  // Logs the import of FileName with its warnings, shows the warnings once
  // and refreshes the window.
  void Finish(const QString &FileName, const QStringList &Warnings);

public:
  // The lines of warnings a message box shows; a longer list is cut there
  // and goes whole to the log.
  static constexpr int kBoxLines = 15;
  // The message box's text of Warnings; Whole tells whether it holds them all.
  static QString WarningBox(const QStringList &Warnings, bool &Whole);

  TAlphaRender &FModel;
};
