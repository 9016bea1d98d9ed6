#pragma once
// A loaded copy of the water engine library with its entry points resolved
// by name, the way the program's binding loads it.

#include "WaterEngine.h"

#include <QLibrary>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <string>
#include <vector>

// The 72 entry points, in the binding's order.
#define WE_ENTRY_POINTS(X)                                                                    \
  X(ENopen) X(ENopenmem) X(ENsethtime) X(ENsetqtime) X(ENpress) X(ENhead) X(ENdemand)        \
  X(ENflow) X(ENsett) X(ENstat) X(ENnodes) X(ENlinks) X(ENsetdem) X(ENrestdem) X(ENopenH)    \
  X(ENinitH) X(ENrunH) X(ENrunH2) X(ENnextH) X(ENclose) X(ENcloseH) X(ENgetnodeindex)       \
  X(ENgetlinkindex) X(ENgetnodeid) X(ENgetlinkid) X(ENgetlinknodes) X(ENsetlinkset)         \
  X(ENopenQ) X(ENinitQ) X(ENrunQ) X(ENnextQ) X(ENstepQ) X(ENcloseQ) X(demands) X(controls)   \
  X(GetIntVar) X(SetIntVar) X(SetTank) X(ENsetnodevalue) X(SetPumpPress) X(GetPumpVal)      \
  X(EraseLinkRules) X(ENGetPumpEnergy) X(ENGetNodeValue) X(ENGetPumpInt) X(ENSetPumpInt)    \
  X(ENGetLinkChar) X(ENSetLinkChar) X(ENGetLinkFlt) X(ENSetLinkFlt) X(ENDemandCnt) X(ENGetK) \
  X(ENGetS) X(ENSetWriteCB) X(SetSaveFlag) X(ENSetH) X(ENSetD) X(ENSetQ) X(ENSetS) X(ENSetK) \
  X(ENnodequal) X(ENlinkqual) X(initsegs) X(reorientsegs) X(SetLayerObj) X(ENSetQualType)    \
  X(ENGetNodeDemand) X(ENSetNodeDemand) X(ENsetlinkvalue) X(EN_setlinkdiam) X(GetQPtr)      \
  X(ratecoeffs)

class TEngineLib {
public:
  // Loads the library built beside the tests; with privateCopy, a copy of it
  // in a temporary folder (so two objects hold independent models).
  explicit TEngineLib(bool privateCopy = false);
  ~TEngineLib();
  bool Loaded() const { return FLoaded; }
  QString ErrorString() const { return FError; }
  // Names of the entry points the library lacks (empty when all 72 resolve).
  const std::vector<std::string> &Missing() const { return FMissing; }
  // Messages received through ENSetWriteCB since the last Clear (8-bit text).
  std::vector<std::string> Messages;
  // Reads a model from text; returns the library's code.
  int Open(const std::string &text);

#define WE_FN(name) decltype(&::name) name = nullptr;
  WE_ENTRY_POINTS(WE_FN)
#undef WE_FN

private:
  std::unique_ptr<QTemporaryDir> FDir;
  QLibrary FLib;
  bool FLoaded = false;
  QString FError;
  std::vector<std::string> FMissing;
};

// Text of a file in the oracle folder (empty when missing).
std::string ReadWholeFile(const QString &path);

// Data rows of a CSV file of the oracle folder (the header line dropped)
// and the comma-separated fields of one row.
std::vector<std::string> CsvRows(const QString &path);
std::vector<std::string> Fields(const std::string &row);

// The library's 8-bit messages in UTF-8 (Windows-1251 Cyrillic letters).
std::string Cp1251ToUtf8(const std::string &text);

// All messages of a library joined by new lines, in UTF-8.
std::string JoinedMessages(const TEngineLib &lib);
