#pragma once
// TPeriodicRecalc: keeps the results of a water model that follows measured
// data current without the user. A water run started from now or from the
// latest measured moment arms the timer; each firing runs the engine input
// text of that last run (".TempINP") again from a new start moment into
// ".NextResWater", a copy of the run's results header (".TempResWater")
// whose first 28 bytes are rewritten: program version, moment of the
// recalculation, report step, start day and start second. Meanwhile the
// window keeps showing the previous results; only a run that went through
// its whole period replaces ".ResWater", with one rename, so a stopped run,
// a failed one or a closed program keeps the previous file.
//
// A firing never stops a run: while one goes on it does nothing, and that
// run's end arms the timer again. Every firing disarms the timer first; a
// recalculation that fails to start leaves it off until the next water run
// ends. Opening a project disarms it.
//
// What the window shows goes through the calculation road's view (its
// caption, status panel, log and commands); now is the road's clock.
// User-interface thread only.

#include <QString>
#include <QTimer>
#include <QtGlobal>

#include <memory>

class QFile;
class TCalcControl;
class TResultsFiles;
struct TMainContext;

class TPeriodicRecalc {
public:
  // None owned. Takes the road's SetRecalcInterval and ArmRecalc hooks.
  TPeriodicRecalc(TMainContext &Ctx, TResultsFiles &Results, TCalcControl &Calc);
  ~TPeriodicRecalc();

  // The run command's interval in milliseconds; 0 stops the timer.
  void SetInterval(qint32 Ms);
  // Enables the timer when its interval is not 0.
  void Arm();
  void Disarm();
  bool Armed() const;
  qint32 Interval() const;
  // The run in the context's water field is a recalculation.
  bool Recalculating() const;

  // The timer's event.
  void RecalcTimerTimer();
  // The recalculation's progress: only the status panel follows it.
  void RecalcProgress(const QString &Text, qint32 Count);
  // The recalculation's end: a whole run replaces ".ResWater" and the
  // window reads it; the timer is armed again.
  void RecalcFinished(const QString &Text);

private:
  QString TempFile(const char *Extension) const;
  void Log(const QString &Text);
  // A start given up after ".NextResWater" was made: the writer closed and
  // the file removed.
  void Abandon(std::unique_ptr<QFile> &Writer);

  TMainContext &FCtx;
  TResultsFiles &FRes;
  TCalcControl &FCalc;
  QTimer FTimer;
  qint32 FInterval = 30 * 60000;
  const void *FRun = nullptr;
};
