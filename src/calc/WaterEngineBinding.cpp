// Water engine binding: loading, stepping and element operations.

#include "calc/WaterEngineBinding.h"

#include "calc/CalcLog.h"
#include "calc/WaterEngineBindingPrivate.h"
#include "calc/EngineLibrary.h"
#include "core/Errors.h"
#include "core/TextCodec.h"
#include "core/IdList.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cmath>
#include <limits>

// Drives the water engine library through a table of resolved function pointers and copies each
// step's results into vectors. Construction loads the library and fills the table, OpenH learns
// the element counts and sizes the vectors, RunH refills them for a hydraulic step, and RunQ
// merges qualities into what RunH cleared. Library calls made through Call set this per-thread
// pointer for their duration, so the message hook can find the right log. Unload takes everything
// down in the reverse order of loading.
thread_local TEpaEngine16 *CallingBinding = nullptr;

namespace {
// NaN stands for "not computed", which 0 could not do because it is a valid result.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr float kNaNf = std::numeric_limits<float>::quiet_NaN();
} // namespace

// Runs inside a library call. Text is dropped when no binding is marked as the caller on this
// thread, when that binding has no log, or when the pointer is null.
void WaterEngineMessage(const char *Text) {
  TEpaEngine16 *b = CallingBinding;
  if (b && b->FLog && Text)
    b->FLog->Add(AnsiToString(QByteArray(Text)));
}


QString TEpaEngine16::DefaultLibPath() {
  return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral(RIVELO_WATER_ENGINE_FILE));
}

// The destructor does not run for an object whose constructor throws, so a failed load is undone
// here before the error goes on to the caller.
TEpaEngine16::TEpaEngine16(bool MultyThread, const QString &LibPath, const QString &CopyBase) {
  try {
    Load(MultyThread, LibPath.isEmpty() ? DefaultLibPath() : LibPath, CopyBase);
  } catch (...) {
    Unload();
    throw;
  }
}

TEpaEngine16::~TEpaEngine16() { Unload(); }

// The path is made absolute first, so the loader gets one definite file instead of a bare name to
// search for.
void TEpaEngine16::Load(bool MultyThread, const QString &LibPath, const QString &CopyBase) {
  QString path = QFileInfo(LibPath).absoluteFilePath();
  if (MultyThread) {
    // The system loader maps a given file once per process, so a second binding on the same path
    // would share the library's globals. A separate file gives this binding its own. TmpFName also
    // tells Unload what to delete.
    TmpFName = EngineLibrary::PrivateCopy(path, CopyBase, FCopyDir);
    path = TmpFName;
  }
  DLLHandle = EngineLibrary::Load(path);
  EN = std::make_unique<TEntries>();
// Expands once per listed name and fills the TEntries field of the same name, so adding an entry
// point means adding it to the list alone.
#define RV_RESOLVE(name) EngineLibrary::Resolve(*DLLHandle, EN->name, #name);
  RV_WATER_ENTRY_POINTS(RV_RESOLVE)
#undef RV_RESOLVE
  GetQPtr = EN->GetQPtr;
  ENratecoeffs = EN->ratecoeffs;
  // The counts are still 0 here: the result arrays become empty, while ClearSCADA leaves LinkSCADA
  // and NodeDemAdopt with one entry each.
  ResizeResults();
}

// Also cleans up after a load that stopped halfway, so each step checks what exists. The order
// matters: the hook is detached while its pointer is valid, the pointers go before the library
// they point into, and the file is deleted after unloading because Windows keeps a loaded library
// locked.
void TEpaEngine16::Unload() {
  Demand.clear(); Press.clear(); Head.clear(); NodeQual.clear();
  Flow.clear(); LinkQual.clear(); Sett.clear(); Powr.clear(); Effic.clear(); Stat.clear();
  // The table can exist with this pointer still null if resolving failed before reaching it.
  if (EN && EN->ENSetWriteCB)
    EN->ENSetWriteCB(nullptr);
  EN.reset();
  GetQPtr = nullptr;
  ENratecoeffs = nullptr;
  if (DLLHandle) {
    if (DLLHandle->isLoaded())
      DLLHandle->unload();
    DLLHandle.reset();
  }
  if (!TmpFName.isEmpty())
    QFile::remove(TmpFName);
  TmpFName.clear();
  FCopyDir.reset(); // removes the private folder
}

// Hydraulic results start at 0; quality, power and efficiency start at NaN because no run has
// produced them yet.
void TEpaEngine16::ResizeResults() {
  Demand.assign(std::size_t(FNodeCnt), 0.0);
  Press.assign(std::size_t(FNodeCnt), 0.0);
  Head.assign(std::size_t(FNodeCnt), 0.0);
  NodeQual.assign(std::size_t(FNodeCnt), kNaN);
  Flow.assign(std::size_t(FLinkCnt), 0.0);
  Sett.assign(std::size_t(FLinkCnt), 0.0);
  Stat.assign(std::size_t(FLinkCnt), 0);
  LinkQual.assign(std::size_t(FLinkCnt), kNaN);
  Powr.assign(std::size_t(FLinkCnt), kNaN);
  Effic.assign(std::size_t(FLinkCnt), kNaN);
  ClearSCADA();
}

// ---- model and stepping ----

int TEpaEngine16::OpenM(const QByteArray &Text) { return Call(&TEntries::ENopenmem, Text.constData(), int(Text.size())); }

// The UTF-16 pointers belong to the caller's strings, which outlive the call.
int TEpaEngine16::OpenF(const QString &F1, const QString &F2, const QString &F3) {
  return Call(&TEntries::ENopen, reinterpret_cast<const char16_t *>(F1.utf16()), reinterpret_cast<const char16_t *>(F2.utf16()),
              reinterpret_cast<const char16_t *>(F3.utf16()));
}

// Must succeed before the result arrays are of use, since the counts come from here. With 9
// junctions, 2 tanks, 12 pipes, 1 pump and no valves it gives 11 nodes and 13 links. On failure
// the previous counts and arrays stay.
int TEpaEngine16::OpenH() {
  const int code = Call(&TEntries::ENopenH);
  if (code == 0) {
    Call(&TEntries::ENnodes, &FJuncCnt, &FTankCnt);
    Call(&TEntries::ENlinks, &FPipeCnt, &FPumpCnt, &FValvCnt);
    FNodeCnt = FJuncCnt + FTankCnt;
    FLinkCnt = FPipeCnt + FPumpCnt + FValvCnt;
    ResizeResults();
  }
  return code;
}

int TEpaEngine16::InitH(quint8 SaveFlag) { return Call(&TEntries::ENinitH, SaveFlag); }
int TEpaEngine16::InitQ(int SaveFlag) { return Call(&TEntries::ENinitQ, SaveFlag); }
int TEpaEngine16::SetHtime(int Moment) { return Call(&TEntries::ENsethtime, Moment); }
int TEpaEngine16::SetQtime(int Moment) { return Call(&TEntries::ENsetqtime, Moment); }

// Only the run's own code is returned. The arrays are read back whatever that code was, so the
// caller must check it before using them.
int TEpaEngine16::RunH(bool bSkipControl) {
  int now = 0;
  const int code = bSkipControl ? Call(&TEntries::ENrunH2, &now) : Call(&TEntries::ENrunH, &now);
  const std::size_t nodes = std::size_t(FNodeCnt), links = std::size_t(FLinkCnt);
  // The library writes through raw pointers, so each vector must have its full length before
  // data() is passed.
  Demand.resize(nodes); Press.resize(nodes); Head.resize(nodes);
  Flow.resize(links); Sett.resize(links); Stat.resize(links);
  Call(&TEntries::ENpress, Press.data(), FNodeCnt, nullptr);
  Call(&TEntries::ENhead, Head.data(), FNodeCnt, nullptr);
  Call(&TEntries::ENdemand, Demand.data(), FNodeCnt, nullptr);
  Call(&TEntries::ENflow, Flow.data(), FLinkCnt, nullptr);
  Call(&TEntries::ENsett, Sett.data(), FLinkCnt, nullptr);
  Call(&TEntries::ENstat, Stat.data(), FLinkCnt, nullptr);
  // MergeQual takes NaN as "no source yet", so this reset makes the next RunQ store its values
  // afresh.
  NodeQual.assign(nodes, kNaN);
  LinkQual.assign(links, kNaN);
  Powr.assign(links, kNaN);
  Effic.assign(links, kNaN);
  return code;
}

int TEpaEngine16::NextH(int &tstep) { return Call(&TEntries::ENnextH, &tstep); }
int TEpaEngine16::NextQ(int &Tstep) { return Call(&TEntries::ENnextQ, &Tstep); }
int TEpaEngine16::StepQ(int &Tleft) { return Call(&TEntries::ENstepQ, &Tleft); }
int TEpaEngine16::CloseH() { return Call(&TEntries::ENcloseH); }
int TEpaEngine16::Close() { return Call(&TEntries::ENclose); }
int TEpaEngine16::OpenQ() { return Call(&TEntries::ENopenQ); }
int TEpaEngine16::CloseQ() { return Call(&TEntries::ENcloseQ); }
void TEpaEngine16::demands() { Call(&TEntries::demands); }
int TEpaEngine16::controls() { return Call(&TEntries::controls); }
int TEpaEngine16::SetQualType(int QualCode, int TraceNode) { return Call(&TEntries::ENSetQualType, QualCode, TraceNode); }

namespace {
// Litres in a cubic foot: the library's chemical unit is mass per cubic foot.
constexpr double kLitresPerFt3 = 28.317;

// Folds one pass's qualities into the held ones. The first pass fills the NaN entries; a later
// pass competes by trace share. With Add 2 and a share of 40 an entry becomes 2.396; a pass with
// Add 3 and a share of 60 gives 0.594, which beats 0.396, so it becomes 3.594. A NaN in Got never
// replaces a held value.
void MergeQual(std::vector<double> &Held, const std::vector<double> &Got, int QType, double Add) {
  Held.resize(Got.size(), std::nan(""));
  for (std::size_t i = 0; i < Got.size(); ++i) {
    const double q = Got[i];
    double &h = Held[i];
    if (std::isnan(h)) {
      h = q;
      if (q > 0 && QType == 1)
        h = q / kLitresPerFt3;
      else if (q > 0 && QType == 3)
        h = q / 101 + Add;
      continue;
    }
    // Dividing by 101 keeps a full share of 100 below 1 (0.990), so it cannot spill into the whole
    // part that holds Add.
    const double s = q / 101;
    // Subtracting the floor recovers the held share, which works only while Add is a whole number.
    // On a tie the later source wins.
    if (s > 0 && s >= h - std::floor(h))
      h = s + Add;
  }
}
} // namespace

// NodeQual and LinkQual are merged, not overwritten, so several passes over one record build on
// each other until RunH or HydraulToStream resets them.
int TEpaEngine16::RunQ(int &T, int QType, double Add) {
  const int code = Call(&TEntries::ENrunQ, &T);
  // A refused fill leaves NaN: no quality rather than a stale one.
  std::vector<double> nq(std::size_t(NodeCnt()), std::nan("")), lq(std::size_t(LinkCnt()), std::nan(""));
  Call(&TEntries::ENnodequal, nq.data(), NodeCnt(), nullptr);
  Call(&TEntries::ENlinkqual, lq.data(), LinkCnt(), nullptr);
  MergeQual(NodeQual, nq, QType, Add);
  MergeQual(LinkQual, lq, QType, Add);
  return code;
}

// ---- names and indices ----

int TEpaEngine16::NodeIndex(const QString &Name) {
  int index = 0;
  Call(&TEntries::ENgetnodeindex, StringToAnsi(Name).constData(), &index);
  return index - 1;
}

int TEpaEngine16::LinkIndex(const QString &Name) {
  int index = 0;
  Call(&TEntries::ENgetlinkindex, StringToAnsi(Name).constData(), &index);
  return index - 1;
}

// The buffer starts zeroed, so a call that writes nothing yields an empty name, and qstrnlen stops
// at the buffer's end.
QByteArray TEpaEngine16::NodeName(int Obj) {
  char id[256] = {};
  Call(&TEntries::ENgetnodeid, Obj + 1, id);
  return QByteArray(id, int(qstrnlen(id, sizeof id)));
}

QByteArray TEpaEngine16::LinkName(int Obj) {
  char id[256] = {};
  Call(&TEntries::ENgetlinkid, Obj + 1, id);
  return QByteArray(id, int(qstrnlen(id, sizeof id)));
}

// Both ends start at 0, so if the library writes nothing they come back as -1.
void TEpaEngine16::LinkNodes(int Pipe, int &S, int &F) {
  S = F = 0;
  Call(&TEntries::ENgetlinknodes, Pipe + 1, &S, &F);
  S -= 1;
  F -= 1;
}

int TEpaEngine16::GetIntVar(int Variable) { return Call(&TEntries::GetIntVar, Variable); }
void TEpaEngine16::SetIntVar(int Variable, int Value) { Call(&TEntries::SetIntVar, Variable, Value); }

// ---- element operations ----

int TEpaEngine16::SetDem(int Obj, double Val, void *Data) { return Call(&TEntries::ENsetdem, Obj, Val, Data); }
int TEpaEngine16::RestDem(int Obj, void *Data) { return Call(&TEntries::ENrestdem, Obj, Data); }
int TEpaEngine16::SetLink(int Obj, int Status, double Val) { return Call(&TEntries::ENsetlinkset, Obj, Status, Val); }
void TEpaEngine16::SetTank(int ModelObj, double Value) { Call(&TEntries::SetTank, ModelObj, Value); }

// The value is also noted in LinkSCADA, from where HydraulToStream copies it into the link's
// record.
void TEpaEngine16::SetPumpPress(int Pump, double Press) {
  Call(&TEntries::SetPumpPress, Pump, Press);
  if (Pump >= 0 && Pump < int(LinkSCADA.size()))
    LinkSCADA[std::size_t(Pump)] = float(Press);
}

// The last argument picks the quantity: 0 pressure, 1 power, 2 efficiency.
double TEpaEngine16::GetPumpPress(int Pump) { return Call(&TEntries::GetPumpVal, Pump, 0); }
double TEpaEngine16::GetPumpPower(int Pump) { return Call(&TEntries::GetPumpVal, Pump, 1); }
double TEpaEngine16::GetPumpEffic(int Pump) { return Call(&TEntries::GetPumpVal, Pump, 2); }

// HydraulToStream relies on item 6 coming back unshifted, as it subtracts 1 itself.
int TEpaEngine16::GetPumpInt(int Pump, int Index) {
  const int v = Call(&TEntries::ENGetPumpInt, Pump, Index);
  return Index == 0 ? v - 1 : v;
}

quint8 TEpaEngine16::GetLinkChar(int Link, int Index) { return Call(&TEntries::ENGetLinkChar, Link, Index); }
int TEpaEngine16::SetLinkChar(int Link, int Index, quint8 Val) { return Call(&TEntries::ENSetLinkChar, Link, Index, Val); }
double TEpaEngine16::GetLinkFlt(int Link, int Index) { return Call(&TEntries::ENGetLinkFlt, Link, Index); }
int TEpaEngine16::DemandCnt(int Node) { return Call(&TEntries::ENDemandCnt, Node); }

int TEpaEngine16::GetNodeDemand(int Node, int Cat, double &DDSM, double &HDSM) {
  return Call(&TEntries::ENGetNodeDemand, Node, Cat, &DDSM, &HDSM);
}

int TEpaEngine16::SetNodeDemand(int Node, int Cat, double DDSM, double HDSM) {
  return Call(&TEntries::ENSetNodeDemand, Node, Cat, &DDSM, &HDSM);
}

// Link 4 is the library's link 5 but stays entry 4 of LinkSCADA.
int TEpaEngine16::SetLinkValue(int Link, int Code, double Value) {
  const int code = Call(&TEntries::ENsetlinkvalue, Link + 1, Code, float(Value));
  if (Link >= 0 && Link < int(LinkSCADA.size()))
    LinkSCADA[std::size_t(Link)] = float(Value);
  return code;
}

void TEpaEngine16::SetLinkDiam(int Link, float Diam) { Call(&TEntries::EN_setlinkdiam, Link + 1, Diam); }

// FLog is set first, so a message sent while the hook is being installed already reaches the new
// log. The log must outlive its use here; null detaches the hook.
int TEpaEngine16::SetWriteCallback(TCalcLog *Log) {
  FLog = Log;
  Call(&TEntries::ENSetWriteCB, Log ? &WaterEngineMessage : nullptr);
  return 0;
}

void TEpaEngine16::SetLayerObj(int Index, quint64 Layer) {
  Call(&TEntries::SetLayerObj, Index, reinterpret_cast<void *>(static_cast<quintptr>(Layer)));
}

// Resets only the binding's own notes; settings already made in the library stay. RunH does not
// call this, so the caller must clear between steps.
void TEpaEngine16::ClearSCADA() {
  LinkSCADA.assign(std::size_t(FLinkCnt) + 1, kNaNf);
  NodeDemAdopt.assign(std::size_t(FNodeCnt) + 1, 1.0f);
}

void TEpaEngine16::EraseLinkRules(int Link) { Call(&TEntries::EraseLinkRules, Link); }
double TEpaEngine16::GetPumpEnergy(int Pump, int EnergyIndex) { return Call(&TEntries::ENGetPumpEnergy, Pump, EnergyIndex); }
double TEpaEngine16::GetNodeValue(int Node, int Index) { return Call(&TEntries::ENGetNodeValue, Node, Index); }
void TEpaEngine16::SetPumpInt(int Pump, int Index, int Value) { Call(&TEntries::ENSetPumpInt, Pump, Index, Value); }
double TEpaEngine16::SetLinkFlt(int Link, int Index, double Val) { return Call(&TEntries::ENSetLinkFlt, Link, Index, Val); }
void TEpaEngine16::SetSaveHFlag(int Flag) { Call(&TEntries::SetSaveFlag, Flag); }
double TEpaEngine16::GetK(int Obj) { return Call(&TEntries::ENGetK, Obj); }

// Differences of 3 and 4 give sqrt(25 / 2), about 3.54. A node outside Press reads as NaN and
// makes the whole result NaN.
double TEpaEngine16::PressDiff(const std::vector<std::pair<int, double>> &PressList) const {
  if (PressList.empty())
    return -1;
  double sum = 0;
  for (const auto &[node, value] : PressList) {
    const double d = value - GetP(node);
    sum += d * d;
  }
  return std::sqrt(sum / double(PressList.size()));
}

// Not a plain query: NextH moves the simulation on, so calling this twice advances it twice.
double TEpaEngine16::TotalEnergy(const TIntList *PumpList) {
  int tstep = 0;
  NextH(tstep);
  double sum = 0;
  if (PumpList) {
    for (int i = 0; i < PumpList->Count(); ++i)
      sum += GetPumpEnergy(int(PumpList->GetKey(i)), 3);
  } else {
    // These are pump numbers counted from 0, not link indices.
    for (int p = 0; p < FPumpCnt; ++p)
      sum += GetPumpEnergy(p, 3);
  }
  return sum;
}

// ---- indexed reads ----

double TEpaEngine16::GetP(int I) const { return Get(Press, I); }
// The fallback 0 is a code that LinkHeldShut counts as shut.
quint8 TEpaEngine16::GetSt(int I) const { return I >= 0 && I < int(Stat.size()) ? Stat[std::size_t(I)] : 0; }
double TEpaEngine16::GetS(int I) const { return Get(Sett, I); }
double TEpaEngine16::GetNQ(int I) const { return Get(NodeQual, I); }

// An index outside the array is ignored.
void TEpaEngine16::SetNQ(int I, double Value) {
  if (I >= 0 && I < int(NodeQual.size()))
    NodeQual[std::size_t(I)] = Value;
}
