#pragma once
// TSWMMEngine: one loaded sewage engine library.
//
// The binding loads the library by its absolute path from the program's
// folder (never through the system's library search), resolves its 13 entry
// points, keeps the element counts of the open model and appends one result
// record per report time to the sewage results file. Library codes are passed
// through: 0 is success, above 0 an error. Only loading and failed writes
// raise.
//
// The library keeps one model per loaded copy, so only one binding of a
// library file may be in use at a time; the program runs one sewage
// calculation at a time. A binding is used by one thread at a time; the
// library's messages during its calls go to the log given to
// SetWriteCallback.

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <memory>
#include <vector>

class QIODevice;
class QLibrary;
class TCalcLog;

// The 13 entry points in the order they are resolved.
#define RV_SEWAGE_ENTRY_POINTS(X)                                                                  \
  X(swmm_openmem) X(swmm_start) X(swmm_step) X(ENSetWriteCB) X(ENnodes) X(ENlinks) X(ENGetNodeRes) \
  X(ENGetPipeRes) X(ENReportReq) X(ENNextReport) X(ENGetReportStep) X(SetLayerObj) X(swmm_end)

// Values per element of a result record before the quality constituents.
constexpr int SewageNodeValues = 6; // depth, head, volume, lateral inflow, total inflow, flooding
constexpr int SewageLinkValues = 5; // flow, depth, velocity, volume, capacity

class TSWMMEngine {
public:
  // Loads LibPath (default: the engine in the program's folder). Raises
  // ERvError with the loader's text and the path when loading fails, and
  // "Не найдена процедура DLL (name)" for the first missing entry point;
  // nothing stays loaded then.
  explicit TSWMMEngine(const QString &LibPath = QString());
  virtual ~TSWMMEngine();
  TSWMMEngine(const TSWMMEngine &) = delete;
  TSWMMEngine &operator=(const TSWMMEngine &) = delete;

  // The engine library in the program's folder.
  static QString DefaultLibPath();

  int NodeCnt() const { return FNodeCnt; }
  int LinkCnt() const { return FLinkCnt; }
  int PumpCnt() const { return FPumpCnt; }
  int JuncCnt() const { return FJuncCnt; }
  int OutfCnt() const { return FOutfCnt; }
  int StorCnt() const { return FStorCnt; }
  int DivCnt() const { return FDivCnt; }
  int PipeCnt() const { return FCondCnt; }

  // Sized to LinkCnt by Start; the program keeps them for its readers.
  std::vector<float> Flow, Depth, Velocity, Volume, Capacity;

  // Reads the model from input text; 0 when accepted.
  int OpenM(const QByteArray &Text);
  // Starts the simulation and takes the element counts; the library's code.
  int Start();
  // One routing step; ElapsedTime receives days, 0 once the simulation ended.
  int Step(double &ElapsedTime);
  // Every message of the library from now on goes to Log (not owned; may be null).
  void SetWriteCallback(TCalcLog *Log);
  // Report step, seconds.
  int GetReportStep();
  // Layer is a registry handle (TObject::Handle), never an address.
  void SetLayerObj(int Index, quint64 Layer);
  // The number of quality constituents; asks the library without writing anything.
  int QualCnt();
  // Bytes of a record with Q constituents.
  qint64 RecordSize(int Q) const;
  // Appends the record of the current report time at the stream's position
  // and moves the library to the next report time; False (nothing written)
  // when no report is due. A failed write raises ERvError.
  bool HydraulToStream(QIODevice &Stream, qint32 lTime, qint32 lStep);
  // Ends the simulation; a failure inside becomes an assertion failure.
  void Stop_();

private:
  struct TEntries;
  class TCallScope;

  void Unload();

  qint32 FJuncCnt = 0, FOutfCnt = 0, FStorCnt = 0, FDivCnt = 0;
  qint32 FCondCnt = 0, FPumpCnt = 0, FOrifCnt = 0, FWeirCnt = 0, FOutletCnt = 0;
  qint32 FNodeCnt = 0, FLinkCnt = 0;
  std::unique_ptr<QLibrary> DLLHandle;
  std::unique_ptr<TEntries> EN;
  TCalcLog *FLog = nullptr;

  friend void SewageEngineMessage(const char *Text);
};
