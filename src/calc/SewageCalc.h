#pragma once
// TSewageCalc: the worker thread of a sewage calculation.
//
// The run steps the sewage engine through its own binding until the
// simulation ends or the engine gives an error code, appends one result
// record per report time to the results file and reports each record as
// progress. A stop request is looked at only after a written record, so a
// run stops at its next report time. Records written before an error stay.
//
// The main window creates the run, opens the model in Engine (OpenM, Start),
// binds the layers, writes the results header into FileStream and starts
// the run.

#include "calc/CalcThread.h"
#include "calc/SewerEngineBinding.h"

#include <QIODevice>

#include <memory>

class TSewageCalc : public TCalcThread {
public:
  // Loads the run's own engine (LibPath as TSWMMEngine takes it); a loading
  // failure raises.
  explicit TSewageCalc(const QString &LibPath = QString());
  ~TSewageCalc() override;

  // The results writer, positioned after the results header; the end
  // handler takes it away.
  std::unique_ptr<QIODevice> FileStream;
  std::unique_ptr<TSWMMEngine> Engine;

protected:
  void Execute() override;
};
