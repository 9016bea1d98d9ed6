// The exported entry points. Each loaded copy of the library owns exactly
// one engine object; swmm_openmem replaces its whole state.

#include "../include/SewageEngine.h"
#include "Engine.h"
#include "Messages.h"
#include "TextUtil.h"

#include <new>
#include <vector>

using namespace sewage;

namespace {

// Puts a C interface over one engine object that every entry point shares. Calls that run the
// model or copy results go through Guard, which turns an exception into a message and an error
// code; messages leave through Send. A caller opens, starts and then steps the model, reading
// results whenever ENReportReq answers non-zero and calling ENNextReport afterwards.
TEngine Engine;
SE_WRITE_CB Receiver = nullptr;
void *Layers[8] = {};  // the caller's layer objects, kept for it

// The converted text lives only until this function returns, so a receiver must copy what it wants
// to keep.
void Send(const std::string &utf8) {
  if (!Receiver) return;
  const std::string text = Utf8ToCp1251(utf8);
  Receiver(text.c_str());
}

// Runs an entry point's body; a failure inside never crosses the C border.
template <class F>
int Guard(F &&body) {
  try {
    return body();
  } catch (const std::bad_alloc &) {
    Send(MsgError(ErrMemory));
    return ErrMemory;
  } catch (...) {
    Send(MsgError(ErrInternal));
    return ErrInternal;
  }
}

}  // namespace

extern "C" {

int swmm_openmem(const char *buffer, int size) {
  return Guard([&] {
    // Set before Open, so that messages raised while the input is read already have a way out.
    Engine.SetSink(&Send);
    // A negative size cast to std::size_t would become a huge length; it is read as empty text
    // instead.
    if (!buffer || size < 0) size = 0;
    const int code = Engine.Open(buffer ? buffer : "", std::size_t(size));
    return code;
  });
}

int swmm_start(int) {
  return Guard([] { return Engine.Start(); });
}

int swmm_step(double *elapsed) {
  double days = 0;
  const int code = Guard([&] { return Engine.Step(days); });
  // An error also gives 0 days, the same as a finished simulation, so only the return code tells
  // them apart.
  if (elapsed) *elapsed = code ? 0.0 : days;
  return code;
}

int swmm_end(void) {
  return Guard([] { return Engine.End(); });
}

void ENSetWriteCB(SE_WRITE_CB cb) {
  Receiver = cb;
  Engine.SetSink(&Send);
}

void ENnodes(int *junctions, int *outfalls, int *storages, int *dividers) {
  const TNetwork &n = Engine.Net;
  if (junctions) *junctions = n.Count(TNodeKind::Junction);
  if (outfalls) *outfalls = n.Count(TNodeKind::Outfall);
  if (storages) *storages = n.Count(TNodeKind::Storage);
  if (dividers) *dividers = 0;
}

void ENlinks(int *conduits, int *pumps, int *orifices, int *weirs, int *outlets) {
  const TNetwork &n = Engine.Net;
  if (conduits) *conduits = n.Count(TLinkKind::Conduit);
  if (pumps) *pumps = n.Count(TLinkKind::Pump);
  if (orifices) *orifices = 0;
  if (weirs) *weirs = 0;
  if (outlets) *outlets = 0;
}

void ENGetNodeRes(float *values, int *counter) {
  Guard([&] {
    // Before the start the values stay untouched, though counter is still written. With Q reported
    // as 0, ten nodes need room for 60 floats.
    if (values && Engine.Started()) Engine.NodeResults(values);
    if (counter) *counter = int(Engine.ReportCount());
    return 0;
  });
}

void ENGetPipeRes(float *values, int *counter) {
  Guard([&] {
    if (values && Engine.Started()) Engine.LinkResults(values);
    if (counter) *counter = int(Engine.ReportCount());
    return 0;
  });
}

int ENReportReq(int *qualCount) {
  if (qualCount) *qualCount = 0;  // no quality constituents are computed
  return Engine.ReportDue() ? 1 : 0;
}

void ENNextReport(void) {
  // A call made when no report is due leaves the schedule as it is.
  if (Engine.ReportDue()) Engine.NextReport();
}

int ENGetReportStep(void) { return Engine.ReportStep(); }

void SetLayerObj(int index, void *layer) {
  // Indexes outside 0 to 7 are ignored.
  if (index >= 0 && index < int(std::size(Layers))) Layers[index] = layer;
}

}  // extern "C"
