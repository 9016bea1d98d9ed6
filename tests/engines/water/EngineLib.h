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
  WE_FN(ENopen) WE_FN(ENopenmem) WE_FN(ENsethtime) WE_FN(ENsetqtime) WE_FN(ENpress)
  WE_FN(ENhead) WE_FN(ENdemand) WE_FN(ENflow) WE_FN(ENsett) WE_FN(ENstat) WE_FN(ENnodes)
  WE_FN(ENlinks) WE_FN(ENsetdem) WE_FN(ENrestdem) WE_FN(ENopenH) WE_FN(ENinitH) WE_FN(ENrunH)
  WE_FN(ENrunH2) WE_FN(ENnextH) WE_FN(ENclose) WE_FN(ENcloseH) WE_FN(ENgetnodeindex)
  WE_FN(ENgetlinkindex) WE_FN(ENgetnodeid) WE_FN(ENgetlinkid) WE_FN(ENgetlinknodes)
  WE_FN(ENsetlinkset) WE_FN(ENopenQ) WE_FN(ENinitQ) WE_FN(ENrunQ) WE_FN(ENnextQ) WE_FN(ENstepQ)
  WE_FN(ENcloseQ) WE_FN(demands) WE_FN(controls) WE_FN(GetIntVar) WE_FN(SetIntVar)
  WE_FN(SetTank) WE_FN(ENsetnodevalue) WE_FN(SetPumpPress) WE_FN(GetPumpVal)
  WE_FN(EraseLinkRules) WE_FN(ENGetPumpEnergy) WE_FN(ENGetNodeValue) WE_FN(ENGetPumpInt)
  WE_FN(ENSetPumpInt) WE_FN(ENGetLinkChar) WE_FN(ENSetLinkChar) WE_FN(ENGetLinkFlt)
  WE_FN(ENSetLinkFlt) WE_FN(ENDemandCnt) WE_FN(ENGetK) WE_FN(ENGetS) WE_FN(ENSetWriteCB)
  WE_FN(SetSaveFlag) WE_FN(ENSetH) WE_FN(ENSetD) WE_FN(ENSetQ) WE_FN(ENSetS) WE_FN(ENSetK)
  WE_FN(ENnodequal) WE_FN(ENlinkqual) WE_FN(initsegs) WE_FN(reorientsegs) WE_FN(SetLayerObj)
  WE_FN(ENSetQualType) WE_FN(ENGetNodeDemand) WE_FN(ENSetNodeDemand) WE_FN(ENsetlinkvalue)
  WE_FN(EN_setlinkdiam) WE_FN(GetQPtr) WE_FN(ratecoeffs)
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

// The library's 8-bit messages in UTF-8 (Windows-1251 Cyrillic letters).
std::string Cp1251ToUtf8(const std::string &text);

// All messages of a library joined by new lines, in UTF-8.
std::string JoinedMessages(const TEngineLib &lib);
