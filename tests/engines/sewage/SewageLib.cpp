/*
 * Binds the engine's entry points to member function pointers and runs a model through them,
 * copying out each report as it falls due. The callback carries only text, so the shared Receiver
 * decides which object gets a message. Construction, Open and RunModel each point it at their own
 * object.
 */
#include "SewageLib.h"

#include "core/TextCodec.h"

#include "TestData.h"


namespace {
// Messages of the library currently being called. The tests call one
// library at a time, so one receiver is enough.
TSewageLib *Receiver = nullptr;
void OnMessage(const char *text) {
  if (Receiver) Receiver->Messages.push_back(AnsiToString(QByteArray(text)));
}
}  // namespace

TSewageLib::TSewageLib(bool privateCopy) {
  if (!LoadTestLibrary(FLib, QStringLiteral(RIVELO_SEWAGE_ENGINE_PATH), privateCopy, QStringLiteral("libDrenix64.so"), FDir, FError))
    return;
  FLoaded = true;
#define SE_FN(name)                                                     \
  name = reinterpret_cast<decltype(name)>(FLib.resolve(#name));         \
  if (!name) FLoaded = false;
  // One unresolved name is enough to clear FLoaded, and then no callback is set.
  SE_ENTRY_POINTS(SE_FN)
#undef SE_FN
  if (FLoaded) {
    Receiver = this;
    ENSetWriteCB(&OnMessage);
  }
}

TSewageLib::~TSewageLib() {
  if (FLoaded) {
    swmm_end();
    ENSetWriteCB(nullptr);
  }
  // Another object may have become the receiver since, and must stay it.
  if (Receiver == this) Receiver = nullptr;
  FLib.unload();
}

QString TSewageLib::AllMessages() const {
  QString all;
  for (const QString &m : Messages) all += m + "\n";
  return all;
}

int TSewageLib::Open(const std::string &text) {
  Receiver = this;
  Messages.clear();
  return swmm_openmem(text.data(), int(text.size()));
}

int TSewageLib::NodeCount() const {
  int j = 0, o = 0, s = 0, d = 0;
  ENnodes(&j, &o, &s, &d);
  return j + o + s + d;
}

int TSewageLib::LinkCount() const {
  int c = 0, p = 0, o = 0, w = 0, u = 0;
  ENlinks(&c, &p, &o, &w, &u);
  return c + p + o + w + u;
}

int RunModel(TSewageLib &lib, std::vector<TSewageReport> &reports) {
  Receiver = &lib;
  int code = lib.swmm_start(1);
  if (code) return code;
  const int nodes = lib.NodeCount(), links = lib.LinkCount();
  int q = 0;
  lib.ENReportReq(&q);
  double elapsed = 0;
  do {
    code = lib.swmm_step(&elapsed);
    if (code) break;
    // The last step sets elapsed to 0 yet can have a report due, so this check precedes the loop
    // test.
    if (lib.ENReportReq(&q)) {
      TSewageReport r;
      // With q = 0, three nodes take 18 floats and two links 10.
      r.Nodes.resize(std::size_t((q + 6) * nodes));
      r.Links.resize(std::size_t((q + 5) * links));
      lib.ENGetNodeRes(r.Nodes.data(), &r.Counter);
      lib.ENGetPipeRes(r.Links.data(), &r.Counter);
      lib.ENNextReport();
      reports.push_back(std::move(r));
    }
  } while (elapsed > 0);
  // Also reached after a failed step, but not after a failed start.
  lib.swmm_end();
  return code;
}
