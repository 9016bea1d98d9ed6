#pragma once
// TCalcControl: the road of a calculation through the main window. The run
// command works out the start moment from the model's options and the
// measured data and starts the run of the model's kind; a starter checks the
// model, turns it into engine input text, creates the results file and its
// header, hands the text to a new run thread and starts it, or asks the
// running one to stop. The run reports its progress and its end back here,
// on the user-interface thread. At most one run of each kind exists at a
// time; while one runs, the run command reads "STOP!" and stops it, and
// opening a project or making a new model stays unavailable, since the run
// and its end would otherwise reach a model already replaced.
//
// Everything the window shows or asks goes through TCalcView, so the road
// runs without a display; the input text comes through TextSource, which
// tests may replace.

#include "app/CalcMoments.h"

#include <QPointer>
#include <QString>
#include <QStringList>

#include <exception>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QFile;
class QIODevice;
class TAlphaRender;
class TCalcThread;
class TIntList;
class TResultsFiles;
class TSettings;
class TStringList;
class VGLayer;
struct TMainContext;

enum class TCalcKind { None, Water, Heat, Sewage };

// What a starter asks of the model kind's export.
struct TCalcTextRequest {
  TCalcKind Kind = TCalcKind::Water;
  bool HDSM = false;   // water: emitters written; heat: demand depends on pressure
  qint32 StartSec = 0; // water: the run's start second
  QString Roughness;   // heat: the roughness of links the export makes up
};

// The engine input text of the model as lines.
using TCalcTextSource = std::function<QStringList(TAlphaRender &Render, const TCalcTextRequest &Request)>;

// The export of the kind: ExportWaterModel, ExportHeatModel or
// ExportSewageModel, written out with ExportToINP.
QStringList ExportCalcText(TAlphaRender &Render, const TCalcTextRequest &Request);

// What the road needs of the window. Every member may stay empty.
struct TCalcView {
  // Before a run command: the recent-commands strip, the end of a cell edit.
  std::function<void()> BeforeRun;
  std::function<QString()> Caption;
  std::function<void(const QString &)> SetCaption;
  // Save As of an unnamed model; the context's file name tells the outcome.
  std::function<void()> SaveAs;
  // The quality toggle is down.
  std::function<bool()> QualityDown;
  // The calendar of measured data is shown, and its chosen day.
  std::function<bool()> CalendarVisible;
  std::function<double()> CalendarDay;
  std::function<void(const TStringList &List, const QString &Caption, bool KeepActive)> ShowLog;
  // The status bar's run panel (panel 2), repainted at once.
  std::function<void(const QString &)> Status;
  std::function<void(const QString &)> LogMessage;
  // A run started (true) or ended (false): opening and new models follow.
  std::function<void(bool Running)> Running;
  // The time slider: its range, its remembered position (Tag) and its change
  // handler run without a sender.
  std::function<void(int Max, bool Enabled)> TimeBarRange;
  std::function<int()> TimeBarTag;
  std::function<void(int)> SetTimeBarTag;
  std::function<void()> TimeBarChange;
  // The run command set the periodic recalculation's interval in
  // milliseconds (0: none, the timer stops).
  std::function<void(int Interval)> SetRecalcInterval;
  // The periodic recalculation armed with Interval milliseconds.
  std::function<void(int Interval)> ArmRecalc;
  // Layers were coloured and legends added after a run: the layer tree follows.
  std::function<void()> LayersChanged;
};

// Opens Path for reading and writing, takes its advisory lock and empties it:
// the writer of a results file, which neither another copy of the program nor
// the clean-up of the temporary folder touches while it is open. Null when
// the file cannot be opened or another holds it (the file stays as it is).
std::unique_ptr<QFile> OpenResultsWriter(const QString &Path);

class TCalcControl {
public:
  // None owned; the results' Render is the model run.
  TCalcControl(TMainContext &Ctx, TResultsFiles &Results, TSettings &Settings);
  ~TCalcControl();

  TCalcView View;
  TCalcTextSource TextSource = ExportCalcText;
  // The engine libraries; empty: the ones beside the program.
  QString WaterLib, SewageLib;
  // The latest moment of all measured data; empty: the data manager's.
  std::function<double()> LatestMeasured;
  // The moment of now (day number); empty: the system clock.
  std::function<double()> Now;
  // The interval of the periodic recalculation set by the last run command.
  qint32 RecalcInterval = 0;

  TCalcKind Kind() const;
  // A run of any kind is under way.
  bool Running() const;

  void RunOfflineActionExecute();
  void StartWaterCalc();
  void StartHeatCalc();
  void StartSewageCalc();
  // A run appended a record: Text its clock, Count 0 after the first record.
  void CalcProgress(const QString &Text, qint32 Count);
  void WaterCalcFinished(const QString &Text);
  void HeatCalcFinished(const QString &Text);
  void SewageCalcFinished(const QString &Text);
  // Flags the model's network layers for repaint (the map's timer redraws them).
  void RepaintModelLayers();

  // The engine slots of the model layers: water junctions 0, reservoirs 1,
  // tanks 2, pipes 3 and 4, pumps 5, valves 6; sewage junctions 0, outfalls
  // 1, tanks 2, pipes 4, pumps 5 (slot 3 stays unbound).
  static std::vector<std::pair<int, VGLayer *>> LayerSlots(TAlphaRender &Render, TCalcKind Kind);
  // The quality items of type QType: for "3" one per junction with an initial
  // quality (key: that text as a whole number, -1 when it is none; tag: the
  // junction's row position), for any other type one item (0, 0).
  static void QualityItems(TAlphaRender &Render, const QString &QType, TIntList &Items);
  // Why a run asked for quality (QType, its items) will calculate none: no
  // type chosen, or a trace without one junction numbered as its source;
  // empty when it will.
  static QString QualityNote(const QString &QType, const TIntList &Items);

  // A run about to start frees itself once its thread has ended, and at the
  // latest with this control when its end was handled by then.
  void Adopt(TCalcThread &Run);

  // A whole number of the first row of Model:Option; Default when it is
  // missing, empty or not a whole number.
  qint32 OptionInt(const QString &Name, qint32 Default) const;
  double NowMoment() const;
  double LatestMeasuredMoment() const;

private:
  TMainContext &FCtx;
  TResultsFiles &FRes;
  TSettings &FSettings;
  // The water run started by the run command without measured data: its
  // text keeps the model's start clock and its engine clock starts at 0.
  bool FOwnClock = false;
  // Every run started, for the runs whose end was handled but whose
  // thread's ending has not yet freed them when this goes (see the
  // destructor).
  std::vector<QPointer<TCalcThread>> FRuns;

  TAlphaRender *Render() const;
  QString Option(const QString &Name) const;
  QString TempFile(const QString &Extension) const;
  // Save As for an unnamed model; false when it stays unnamed.
  bool EnsureNamed();
  // A second click stops the run of its kind going on (false); a first one
  // needs a named model, Save As asked for one otherwise.
  bool MayStart(TCalcThread *Running);
  // A start the model could not take: the progress window goes, the reason shows.
  void StartFailed(const std::exception &Failure);
  // Closes the read handle, creates and locks the writer of Extension
  // (emptied) and opens the read handle on it; null when the file is busy
  // ("Файл расчета занят" shown).
  std::unique_ptr<QFile> OpenResults(const QString &Extension);
  // The input text of the request, also saved to the debug file when set.
  QByteArray InputText(const TCalcTextRequest &Request);
  void ShowEngineLog(const QString &Caption, bool KeepActive);
  // A failure said where the user looks: the headline and the calculation
  // log's first lines into the main log and an error box.
  void TellFailure(const QString &Headline);
  // The engine did not take the model: its log in a tab (behind the map with
  // KeepActive), and the failure told.
  void EngineRefused(const QString &Caption, bool KeepActive);
  // What a run that ended whole adds to the calculation log: its start, report
  // step, records and the end text.
  void LogSummary(const QString &Text);
  void Started(TCalcThread &Run, void (TCalcControl::*Finished)(const QString &));
  // The end of every kind: the writer closed, the header read again.
  void Finished(TCalcThread *Run, const QString &Text, bool (TResultsFiles::*ReadHeader)(QIODevice *));
};
