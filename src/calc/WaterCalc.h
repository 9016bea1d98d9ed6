#pragma once
// TWaterCalc: the worker thread of a water-supply calculation.
//
// The run steps the hydraulics through its own engine binding, applies the
// measured values of the data manager at every hydraulic time (pump
// pressures, valve settings, and junction demands adapted to measured
// flows), appends one snapshot record per report step to the results file
// and reports its progress and its end to the main window. With a quality
// type it then reads every record back once per quality item, computes the
// quality over the record's step and rewrites the record's qualities.
//
// The main window creates the run, opens the model in Engine, writes the
// results header into FileStream, calls Init on its own thread and starts
// the run.

#include "calc/CalcThread.h"
#include "calc/WaterEngineBinding.h"
#include "core/IdList.h"

#include <QHash>
#include <QIODevice>
#include <QString>

#include <memory>
#include <vector>

class TAlphaRender;
class TDataManager;
class TObject;

class TWaterCalc : public TCalcThread {
public:
  // Moment: the start of the run's period (day number, time as fraction).
  // Loads a private copy of the engine (LibPath as TEpaEngine16 takes it);
  // a loading failure raises.
  explicit TWaterCalc(double Moment, const QString &LibPath = QString());
  ~TWaterCalc() override;

  // Binds the model's junctions and the pumps and valves to the devices of
  // DM (may be null) through the map model (may be null). Raises ERvError for
  // a junction whose "AutoDemand" is not a whole number.
  void Init(TDataManager *DM, TAlphaRender *Render);

  // Object reference of an object: the layer's handle and the id, 16
  // upper-case hexadecimal digits each.
  static QString EncodeObj(const TObject *Layer, qint64 ID);

  // The results writer, positioned after the results header; the end
  // handler takes it away.
  std::unique_ptr<QIODevice> FileStream;
  std::unique_ptr<TEpaEngine16> Engine;
  qint64 RunDataStartPos = 0;
  // The run went through its whole period (not stopped, nothing failed);
  // set before the end is reported.
  bool Completed = false;

  // Quality type of the passes after the hydraulics: "1" chemical, "2" age,
  // "3" trace; empty for none.
  QString QualID;
  // One quality pass per item with a key >= 0, in ascending key order; the
  // payload is the 0-based engine node of the trace source.
  TIntList QualList;

  // Lines "link=field" of the pumps and valves bound to devices, each with
  // its device number; the first line of a text counts.
  QHash<QString, int> LinkDev;

protected:
  void Execute() override;

private:
  struct TDemandRec {
    double BaseDDM = 0, BaseHDM = 0;
  };
  struct TNodeRec {
    int AdoptDemand = -1;
    std::vector<TDemandRec> Demands;
  };

  void BindJunctions(TAlphaRender &Render);
  void BindLinks(TAlphaRender &Render);
  // Measured values for the hydraulic time H (clock seconds).
  void ApplyMeasured(int H);
  void AdaptDemands(int H);
  float DeviceValue(int DevNo, int H) const;
  // Closes the hydraulics, reports the end and closes the model.
  void Finish();
  // The quality passes over the records written; false when the run must
  // end at once (the end is reported and the model closed then).
  bool QualityPasses();
  // One pass of the item Key over every record; false when stopped.
  bool QualityPass(qint64 Key, int QType);

  TDataManager *DataManager = nullptr;
  double StartMoment = 0;
  std::vector<TNodeRec> ANode;
  // The hydraulic time of the run's first step: no adaptation there.
  int FFirstHtime = 0;
};
