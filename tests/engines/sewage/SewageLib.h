#pragma once
// A loaded copy of the sewage engine library with its 13 entry points
// resolved by name, driven the way the program's binding drives it.

#include "SewageEngine.h"

#include <QLibrary>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <string>
#include <vector>

// The entry points, in the binding's order.
#define SE_ENTRY_POINTS(X)                                                                     \
  X(swmm_openmem) X(swmm_start) X(swmm_step) X(ENSetWriteCB) X(ENnodes) X(ENlinks)            \
  X(ENGetNodeRes) X(ENGetPipeRes) X(ENReportReq) X(ENNextReport) X(ENGetReportStep)          \
  X(SetLayerObj) X(swmm_end)

class TSewageLib {
public:
  // Loads the library built beside the tests; with privateCopy, a copy of it
  // in a temporary folder (so two objects hold independent models).
  explicit TSewageLib(bool privateCopy = false);
  ~TSewageLib();
  bool Loaded() const { return FLoaded; }
  QString ErrorString() const { return FError; }
  // Messages received since the last Open, in UTF-8.
  std::vector<QString> Messages;
  QString AllMessages() const;
  // Reads a model from text; returns the library's code.
  int Open(const std::string &text);
  int NodeCount() const;
  int LinkCount() const;

#define SE_FN(name) decltype(&::name) name = nullptr;
  SE_ENTRY_POINTS(SE_FN)
#undef SE_FN

private:
  std::unique_ptr<QTemporaryDir> FDir;
  QLibrary FLib;
  bool FLoaded = false;
  QString FError;
};

// One report of a run: node values then link values, as the library gives them.
struct TSewageReport {
  std::vector<float> Nodes, Links;
  int Counter = 0;
};

// Runs an open model to its end as the sewage run does (start, step, a
// record whenever a report is due, end); the code of the first failure or 0.
int RunModel(TSewageLib &lib, std::vector<TSewageReport> &reports);
