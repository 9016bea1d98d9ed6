#pragma once
// TEpaEngine16: one loaded copy of the water engine library.
//
// The binding loads the library (a private copy per run, so two runs never
// share the library's state), resolves its 72 entry points by name, turns the
// program's 0-based element indices into the library's 1-based ones where the
// standard entry points want them, keeps the per-node and per-link results of
// the current hydraulic step in arrays, and carries the measured overrides and
// demand factors that a water run writes into its records.
//
// Element order: nodes are junctions, then tanks and reservoirs; links are
// pipes, then pumps, then valves. Library codes are passed through unchanged:
// 0 is success, up to 100 a usable step, above 100 fatal. Only loading raises.
//
// A binding is used by one thread at a time. The library's messages go to the
// log given to SetWriteCallback of the binding whose thread is calling.

#include "WaterEngine.h"

#include <QString>
#include <QtGlobal>

#include <cstdint>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

class QIODevice;
class QLibrary;
class QTemporaryDir;
class TCalcLog;
class TIntList;
class TStringList;

// ---- records of the results files ----

// Node of a water record: four 32-bit floats.
enum class TEnumWNodeFld { WN_Demand, WN_Head, WN_Qual, WN_DemFact };
struct THydNodeRec {
  float V[4];
  float &operator[](TEnumWNodeFld F) { return V[int(F)]; }
  float operator[](TEnumWNodeFld F) const { return V[int(F)]; }
};
static_assert(sizeof(THydNodeRec) == 16);

// Link of a water record: eight 32-bit floats.
enum class TEnumWLinkFld { WL_Flow, WL_Stat, WL_Sett, WL_Power, WL_Effic, WL_Qual, WL_SCADA_, WL_Stab };
struct THydLinkRec {
  float V[8];
  float &operator[](TEnumWLinkFld F) { return V[int(F)]; }
  float operator[](TEnumWLinkFld F) const { return V[int(F)]; }
};
static_assert(sizeof(THydLinkRec) == 32);
// Whether a link's WL_Stat says it carries no water: the engine's codes up to
// closed (0 a pump that cannot give its head, 1 a link a check valve or a full
// or empty tank holds shut, 2 closed) give no flow, head loss or power.
inline bool LinkHeldShut(double Stat) { return Stat <= 2; }

// Node and link of a heat record (their writer belongs to the heat run).
enum class TEnumHNodeFld {
  HN_Demand, HN_Head, HN_RHead, HN_Temp, HN_RTemp, HN_Power, HN_Indoor, HN_RDemand, HN_RSett, HN_Flow,
  HN_DemFact, HN_FlowFact
};
struct THeatNodeRec {
  float V[12];
  float &operator[](TEnumHNodeFld F) { return V[int(F)]; }
  float operator[](TEnumHNodeFld F) const { return V[int(F)]; }
};
static_assert(sizeof(THeatNodeRec) == 48);
enum class TEnumHLinkFld {
  HL_Flow, HL_RFlow, HL_Stat, HL_Sett, HL_Power, HL_Effic, HL_Temp, HL_RTemp, HL_HeatLoss, HL_RHeatLoss
};
struct THeatLinkRec {
  float V[10];
  float &operator[](TEnumHLinkFld F) { return V[int(F)]; }
  float operator[](TEnumHLinkFld F) const { return V[int(F)]; }
};
static_assert(sizeof(THeatLinkRec) == 40);

// The 72 entry points in the order they are resolved.
#define RV_WATER_ENTRY_POINTS(X)                                                                   \
  X(ENopen) X(ENopenmem) X(ENsethtime) X(ENsetqtime) X(ENpress) X(ENhead) X(ENdemand) X(ENflow)    \
  X(ENsett) X(ENstat) X(ENnodes) X(ENlinks) X(ENsetdem) X(ENrestdem) X(ENopenH) X(ENinitH)         \
  X(ENrunH) X(ENrunH2) X(ENnextH) X(ENclose) X(ENcloseH) X(ENgetnodeindex) X(ENgetlinkindex)       \
  X(ENgetnodeid) X(ENgetlinkid) X(ENgetlinknodes) X(ENsetlinkset) X(ENopenQ) X(ENinitQ) X(ENrunQ)  \
  X(ENnextQ) X(ENstepQ) X(ENcloseQ) X(demands) X(controls) X(GetIntVar) X(SetIntVar) X(SetTank)    \
  X(ENsetnodevalue) X(SetPumpPress) X(GetPumpVal) X(EraseLinkRules) X(ENGetPumpEnergy)             \
  X(ENGetNodeValue) X(ENGetPumpInt) X(ENSetPumpInt) X(ENGetLinkChar) X(ENSetLinkChar)              \
  X(ENGetLinkFlt) X(ENSetLinkFlt) X(ENDemandCnt) X(ENGetK) X(ENGetS) X(ENSetWriteCB) X(SetSaveFlag) \
  X(ENSetH) X(ENSetD) X(ENSetQ) X(ENSetS) X(ENSetK) X(ENnodequal) X(ENlinkqual) X(initsegs)        \
  X(reorientsegs) X(SetLayerObj) X(ENSetQualType) X(ENGetNodeDemand) X(ENSetNodeDemand)            \
  X(ENsetlinkvalue) X(EN_setlinkdiam) X(GetQPtr) X(ratecoeffs)

class TEpaEngine16 {
public:
  // Loads the library LibPath (default: the engine beside the program). With
  // MultyThread a private copy is made in a fresh folder that only this user
  // may enter, under CopyBase (default: the user's runtime folder, else the
  // cache folder), and loaded by its absolute path. Raises ERvError with
  // "DLL not found: " + path when the copy fails, the loader's text and the
  // path when loading fails, "Не найдена процедура DLL (name)" for a missing
  // entry point; nothing stays loaded or copied then.
  explicit TEpaEngine16(bool MultyThread, const QString &LibPath = QString(), const QString &CopyBase = QString());
  ~TEpaEngine16();
  TEpaEngine16(const TEpaEngine16 &) = delete;
  TEpaEngine16 &operator=(const TEpaEngine16 &) = delete;

  // The engine library beside the program.
  static QString DefaultLibPath();

  // Path of the private copy; empty when loaded in place.
  QString TmpFName;

  int JuncCnt() const { return FJuncCnt; }
  int TankCnt() const { return FTankCnt; }
  int NodeCnt() const { return FNodeCnt; }
  int PipeCnt() const { return FPipeCnt; }
  int PumpCnt() const { return FPumpCnt; }
  int ValvCnt() const { return FValvCnt; }
  int LinkCnt() const { return FLinkCnt; }

  // Results of the current step: entry i belongs to the library's element i + 1.
  std::vector<double> Demand, Press, Head, NodeQual;               // NodeCnt entries
  std::vector<double> Flow, LinkQual, Sett, Powr, Effic;           // LinkCnt entries
  std::vector<quint8> Stat;                                        // LinkCnt entries
  // Measured value applied to each link in this step, NaN for none (LinkCnt + 1).
  std::vector<float> LinkSCADA;
  // Demand adoption factor applied to each node in this step, 1 for none (NodeCnt + 1).
  std::vector<float> NodeDemAdopt;

  // ---- model and stepping ----
  int OpenM(const QByteArray &Text);
  int OpenF(const QString &F1, const QString &F2, const QString &F3);
  int OpenH();
  int InitH(quint8 SaveFlag);
  int InitQ(int SaveFlag);
  int SetHtime(int Moment);
  int SetQtime(int Moment);
  // ENrunH2 (no controls inside) when bSkipControl, else ENrunH; refreshes the
  // result arrays and clears the quality, power and efficiency ones.
  int RunH(bool bSkipControl);
  int NextH(int &tstep);
  int NextQ(int &Tstep);
  int StepQ(int &Tleft);
  int CloseH();
  int Close();
  int OpenQ();
  int CloseQ();
  void demands();
  int controls();
  // QualCode 1 chemical, 2 age, 3 trace from TraceNode (0-based), 0 none.
  int SetQualType(int QualCode, int TraceNode);
  // ENrunQ, then the library's node and link qualities into NodeQual and
  // LinkQual: chemical in the input's mass per litre (the library gives it
  // per cubic foot), age in hours, trace as Add + share / 101. An entry that
  // already holds a trace value from an earlier source's pass over the same
  // record is replaced only by a share at least as large, so every element
  // ends with the source number of its main supplier plus that share / 101.
  int RunQ(int &T, int QType, double Add);

  // ---- names and indices (0-based; -1 for an unknown name) ----
  int NodeIndex(const QString &Name);
  int LinkIndex(const QString &Name);
  QByteArray NodeName(int Obj);
  QByteArray LinkName(int Obj);
  void LinkNodes(int Pipe, int &S, int &F);

  // ---- time variables (seconds) ----
  int GetIntVar(int Variable);
  void SetIntVar(int Variable, int Value);
  int Hstep() { return GetIntVar(WE_VAR_HYD_STEP); }
  int Rstep() { return GetIntVar(WE_VAR_REPORT_STEP); }
  int Htime() { return GetIntVar(WE_VAR_HYD_TIME); }
  int Tstart() { return GetIntVar(WE_VAR_START_CLOCK); }
  void SetTstart(int Value) { SetIntVar(WE_VAR_START_CLOCK, Value); }

  // ---- element operations (0-based indices) ----
  int SetDem(int Obj, double Val, void *Data);
  int RestDem(int Obj, void *Data);
  int SetLink(int Obj, int Status, double Val);
  void SetTank(int ModelObj, double Value);
  // Pump is the pump's link index.
  void SetPumpPress(int Pump, double Press);
  double GetPumpPress(int Pump);
  double GetPumpPower(int Pump);
  double GetPumpEffic(int Pump);
  // Item 0 (the pump's link) comes back 0-based; other items as the library gives them.
  int GetPumpInt(int Pump, int Index);
  quint8 GetLinkChar(int Link, int Index);
  int SetLinkChar(int Link, int Index, quint8 Val);
  void CloseLink(int Link) { SetLinkChar(Link, 1, 2); }
  void OpenLink(int Link) { SetLinkChar(Link, 1, 3); }
  double GetLinkFlt(int Link, int Index);
  int DemandCnt(int Node);
  int GetNodeDemand(int Node, int Cat, double &DDSM, double &HDSM);
  int SetNodeDemand(int Node, int Cat, double DDSM, double HDSM);
  int SetLinkValue(int Link, int Code, double Value);
  void SetLinkDiam(int Link, float Diam);
  // Every message of the library from now on goes to Log (not owned; may be null).
  int SetWriteCallback(TCalcLog *Log);
  // Layer is a registry handle (TObject::Handle), never an address.
  void SetLayerObj(int Index, quint64 Layer);
  // No measured override and no demand factor for this step.
  void ClearSCADA();

  // Pass-throughs no run uses.
  void EraseLinkRules(int Link);
  double GetPumpEnergy(int Pump, int EnergyIndex);
  double GetNodeValue(int Node, int Index);
  void SetPumpInt(int Pump, int Index, int Value);
  double SetLinkFlt(int Link, int Index, double Val);
  void SetSaveHFlag(int Flag);
  double GetK(int Obj);
  // Root mean square of (value - Press[node]) over (node index, measured
  // pressure) pairs; -1 for an empty list.
  double PressDiff(const std::vector<std::pair<int, double>> &PressList) const;
  // NextH once, then the energy (kWh) of the listed pumps (keys), all when null.
  double TotalEnergy(const TIntList *PumpList);

  // ---- indexed reads without a library call (NaN / 0 outside the array) ----
  // The heat run reads these for every element of every step: inline.
  double GetD(int I) const { return Get(Demand, I); }
  double GetP(int I) const;
  double GetH(int I) const { return Get(Head, I); }
  double GetF(int I) const { return Get(Flow, I); }
  quint8 GetSt(int I) const;
  double GetS(int I) const;
  double GetNQ(int I) const;
  void SetNQ(int I, double Value);

  // ---- records of the water results file ----
  // Size of one record: 8 + 16 x NodeCnt + 32 x LinkCnt bytes.
  qint64 RecordSize() const;
  // Appends one record at the stream's position; a failed write raises ERvError.
  void HydraulToStream(QIODevice &Stream, const TStringList *FlowOverride, qint32 Time, qint32 Step, bool Preserv);
  // Reads the record at the stream's position into the binding and the
  // library; False when less than a record remains (the position stays) or
  // the record's step is 0 (the position is past it).
  bool ReadHydraul(QIODevice &Stream, bool PreservQual);

  // References kept for the quality passes.
  void *(*GetQPtr)() = nullptr;
  void (*ENratecoeffs)() = nullptr;

private:
  static double Get(const std::vector<double> &A, int I) {
    return I >= 0 && I < int(A.size()) ? A[std::size_t(I)] : std::numeric_limits<double>::quiet_NaN();
  }
  struct TEntries;
  class TCallScope;

  // Calls an entry point with this binding marked as the caller, so that
  // the library's messages during the call reach its log.
  template <class F, class... A> auto Call(F TEntries::*Entry, A &&...Args);
  void Load(bool MultyThread, const QString &LibPath, const QString &CopyBase);
  void Unload();
  void ResizeResults();

  int FJuncCnt = 0, FTankCnt = 0, FNodeCnt = 0, FPipeCnt = 0, FPumpCnt = 0, FValvCnt = 0, FLinkCnt = 0;
  std::unique_ptr<TEntries> EN;
  std::unique_ptr<QLibrary> DLLHandle;
  std::unique_ptr<QTemporaryDir> FCopyDir;
  TCalcLog *FLog = nullptr;

  friend void WaterEngineMessage(const char *Text);
};
