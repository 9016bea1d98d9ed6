#pragma once
// The main window's state that outlives single commands: the runs under way,
// the open results, the open project's name, the temporary folder and the
// measured-data manager. The window owns one; its start-up and shutdown
// (TStartupShutdown) and the later commands work on it.

#include "calc/CalcLog.h"
#include "calc/DataManager.h"
#include "core/IdList.h"

#include <QFile>
#include <QLockFile>
#include <QString>
#include <QStringList>

#include <memory>

class TCalcThread;
class TWaterCalc;

struct TMainContext {
  // messages of the engine library during the current run
  std::unique_ptr<TCalcLog> EngineLog = std::make_unique<TCalcLog>();
  QString CalcCaption;
  qint32 CalcMode = -1;
  double CalcOfs = 0;
  qint32 CalcDuration = -1;
  // The runs under way, null when none; each end handler clears its field.
  TWaterCalc *WC = nullptr;
  TCalcThread *SC = nullptr;
  TCalcThread *HC = nullptr;

  // help topic files listed by "Help.Content"
  QStringList HelpContent;

  QString OrigCaption;  // window caption with the build suffix
  QString LastFileName; // the open project, empty for an unnamed model
  QString PrevCalcName; // project of the last water run

  // the results that are open
  qint32 RunQualCnt = 0, RunJunc = 0, RunJuncVirt = 0, RunResr = 0, RunResrVirt = 0, RunPipe = 0,
         RunPipeVirt = 0, RunPump = 0;
  TIntList NodeList, RevNodeList, LinkList, RevLinkList;
  double FLastCalcMoment = 0;
  // The first run since the project opened has shown the result theme.
  bool ResultThemeShown = false;
  std::unique_ptr<QFile> ResFile, NextResFile;
  qint64 RunDataStartPos = 0;
  qint32 RunDataCount = 0;
  qint32 ReportStep = 0, StartDay = 0, StartSec = 0, NextStartDay = 0, NextStartSec = 0;
  // Seconds from the run's start to record 0 of the open results, which
  // StartSec includes: 0 for water and heat, whose first record is the
  // starting state; a sewage run records no starting state.
  qint32 FirstRecordSec = 0;
  qint32 TimePosition = 0;
  qint32 HydStep = 0;

  std::unique_ptr<TDataManager> DataManager;
  QString DataStatus;

  QString Code_OpenPipeValve, Code_ClosedPipeValve, Code_LinkClosed, Code_PipeCV;

  // the private temporary folder, ending with "/"
  QString TempDirectory;
  // The autosave copy and the journal of a named project are kept by one
  // running copy of the program at a time: the one holding this lock.
  std::unique_ptr<QLockFile> ProjectLock;
  // Another running copy holds the open project's lock: this one neither
  // offers, writes nor deletes its autosave copy or journal.
  bool ProjectHeldElsewhere = false;
  bool KeepsRecoveryFiles() const { return !TempDirectory.isEmpty() && !ProjectHeldElsewhere; }
};
