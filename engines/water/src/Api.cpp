// The exported entry points. Each loaded copy of the library owns exactly
// one engine object (Engine below); every entry point works on it.

#include "../include/WaterEngine.h"
#include "Engine.h"
#include "Messages.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <new>
#include <sstream>
#include <string>

namespace {

TEngine Engine;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Runs an entry point's body; a failure inside never crosses the C border.
template <class F>
int Guard(F &&body) {
  try {
    return body();
  } catch (const std::bad_alloc &) {
    Engine.Write("Ошибка 101: " + ErrorText(101));
    return 101;
  } catch (...) {
    Engine.Write("Ошибка 110: " + ErrorText(110));
    return 110;
  }
}

int NotSupported(const char *name) { return Engine.ReportUnsupported(name); }

bool NodeOk(int i) { return Engine.Loaded() && i >= 0 && i < Engine.Net.Nnodes(); }
bool LinkOk(int k) { return Engine.Loaded() && k >= 0 && k < Engine.Net.Nlinks(); }

// Fills values[0..count) from f(i) for the engine's first count elements.
template <class T, class F>
int Fill(T *values, int count, int available, F &&f) {
  if (!Engine.HydOpen()) return WE_ERR_HYD_NOT_OPEN;
  if (!values) return 0;
  const int n = std::min(count, available);
  for (int i = 0; i < n; i++) values[i] = T(f(i));
  return 0;
}

double LinkSettingInUserUnits(int k) {
  const TNetwork &net = Engine.Net;
  const TLink &link = net.Links[k];
  if (link.Type <= TLinkType::Pipe)
    return net.Opt.Formula == THeadLoss::DW ? link.Kc * (1000.0 * net.Ucf[U_ELEV]) : link.Kc;
  const double s = Engine.LinkSetting[k];
  if (s == wconst::Missing) return 0.0;
  switch (link.Type) {
  case TLinkType::PRV: case TLinkType::PSV: case TLinkType::PBV: return s * net.Ucf[U_PRESSURE];
  case TLinkType::FCV: return s * net.Ucf[U_FLOW];
  case TLinkType::GPV: return s + 1.0;  // 1-based curve number
  default: return s;
  }
}

}  // namespace

extern "C" {

int ENopen(const char *inpFile, const char *, const char *) {
  return Guard([&] {
    std::ifstream in(inpFile ? inpFile : "", std::ios::binary);
    if (!in) {
      Engine.Close();
      Engine.Write("Ошибка 302: не удается открыть входной файл «" + std::string(inpFile ? inpFile : "") + "»");
      return 302;
    }
    std::ostringstream buf;
    buf << in.rdbuf();
    const std::string text = buf.str();
    return Engine.OpenText(text.data(), text.size());
  });
}

int ENopenmem(const char *buffer, int size) {
  return Guard([&] {
    if (!buffer || size < 0) size = 0;
    return Engine.OpenText(buffer ? buffer : "", std::size_t(size));
  });
}

int ENsethtime(int seconds) {
  Engine.Htime = seconds;
  Engine.Hstart = seconds;
  return 0;
}

int ENsetqtime(int) { return NotSupported("ENsetqtime"); }

int ENpress(double *values, int count, void *) {
  return Fill(values, count, Engine.Net.Nnodes(), [](int i) {
    return (Engine.NodeHead[i] - Engine.Net.Nodes[i].El) * Engine.Net.Ucf[U_PRESSURE];
  });
}

int ENhead(double *values, int count, void *) {
  return Fill(values, count, Engine.Net.Nnodes(),
              [](int i) { return Engine.NodeHead[i] * Engine.Net.Ucf[U_HEAD]; });
}

int ENdemand(double *values, int count, void *) {
  return Fill(values, count, Engine.Net.Nnodes(),
              [](int i) { return Engine.NodeDemand[i] * Engine.Net.Ucf[U_DEMAND]; });
}

int ENflow(double *values, int count, void *) {
  return Fill(values, count, Engine.Net.Nlinks(), [](int k) {
    return Engine.LinkStatus[k] <= CLOSED ? 0.0 : Engine.LinkFlow[k] * Engine.Net.Ucf[U_FLOW];
  });
}

int ENsett(double *values, int count, void *) {
  return Fill(values, count, Engine.Net.Nlinks(), [](int k) { return LinkSettingInUserUnits(k); });
}

int ENstat(unsigned char *values, int count, void *) {
  return Fill(values, count, Engine.Net.Nlinks(), [](int k) { return Engine.LinkStatus[k]; });
}

int ENnodes(int *junctions, int *tanks) {
  if (junctions) *junctions = Engine.Loaded() ? Engine.Net.Njuncs : 0;
  if (tanks) *tanks = Engine.Loaded() ? Engine.Net.Ntanks() : 0;
  return Engine.Loaded() ? 0 : WE_ERR_NO_MODEL;
}

int ENlinks(int *pipes, int *pumps, int *valves) {
  const TNetwork &net = Engine.Net;
  if (pipes) *pipes = Engine.Loaded() ? net.Npipes : 0;
  if (pumps) *pumps = Engine.Loaded() ? int(net.Pumps.size()) : 0;
  if (valves) *valves = Engine.Loaded() ? int(net.Valves.size()) : 0;
  return Engine.Loaded() ? 0 : WE_ERR_NO_MODEL;
}

int ENsetdem(int, double, void *) { return NotSupported("ENsetdem"); }
int ENrestdem(int, void *) { return NotSupported("ENrestdem"); }

int ENopenH(void) { return Guard([] { return Engine.OpenH(); }); }
int ENinitH(int flag) { return Guard([&] { return Engine.InitH(flag); }); }
int ENrunH(int *time) { return Guard([&] { return Engine.RunH(true, time); }); }
int ENrunH2(int *time) { return Guard([&] { return Engine.RunH(false, time); }); }
int ENnextH(int *tstep) {
  if (tstep) *tstep = 0;
  return Guard([&] { return Engine.NextH(tstep); });
}

int ENclose(void) {
  Engine.Close();
  return 0;
}

int ENcloseH(void) {
  Engine.CloseH();
  return 0;
}

int ENgetnodeindex(const char *id, int *index) {
  const int i = (Engine.Loaded() && id) ? Engine.Net.FindNode(id) : -1;
  if (index) *index = i + 1;
  return i >= 0 ? 0 : 203;
}

int ENgetlinkindex(const char *id, int *index) {
  const int k = (Engine.Loaded() && id) ? Engine.Net.FindLink(id) : -1;
  if (index) *index = k + 1;
  return k >= 0 ? 0 : 204;
}

int ENgetnodeid(int index, char *id) {
  if (!id) return 0;
  id[0] = '\0';
  if (!NodeOk(index - 1)) return 203;
  std::strncpy(id, Engine.Net.Nodes[index - 1].Id.c_str(), 255);
  id[255] = '\0';
  return 0;
}

int ENgetlinkid(int index, char *id) {
  if (!id) return 0;
  id[0] = '\0';
  if (!LinkOk(index - 1)) return 204;
  std::strncpy(id, Engine.Net.Links[index - 1].Id.c_str(), 255);
  id[255] = '\0';
  return 0;
}

int ENgetlinknodes(int index, int *fromNode, int *toNode) {
  if (!LinkOk(index - 1)) return 204;
  if (fromNode) *fromNode = Engine.Net.Links[index - 1].N1 + 1;
  if (toNode) *toNode = Engine.Net.Links[index - 1].N2 + 1;
  return 0;
}

int ENsetlinkset(int, int, double) { return NotSupported("ENsetlinkset"); }

int ENopenQ(void) { return NotSupported("ENopenQ"); }
int ENinitQ(int) { return NotSupported("ENinitQ"); }
int ENrunQ(int *) { return NotSupported("ENrunQ"); }
int ENnextQ(int *tstep) {
  if (tstep) *tstep = 0;
  return NotSupported("ENnextQ");
}
int ENstepQ(int *tleft) {
  if (tleft) *tleft = 0;
  return NotSupported("ENstepQ");
}
int ENcloseQ(void) { return NotSupported("ENcloseQ"); }

void demands(void) {
  Guard([] {
    Engine.Demands();
    return 0;
  });
}

int controls(void) {
  return Guard([] {
    if (!Engine.HydInit()) return int(WE_ERR_HYD_NOT_OPEN);
    Engine.Controls();
    return 0;
  });
}

int GetIntVar(int variable) {
  const TTimes &t = Engine.Net.Times;
  switch (variable) {
  case WE_VAR_START_CLOCK: return int(t.Tstart);
  case WE_VAR_HYD_STEP: return int(t.Hstep);
  case WE_VAR_REPORT_STEP: return int(t.Rstep);
  case WE_VAR_HYD_TIME: return int(Engine.Htime);
  case WE_VAR_DURATION: return int(t.Dur);
  default: NotSupported("GetIntVar"); return 0;
  }
}

void SetIntVar(int variable, int value) {
  TTimes &t = Engine.Net.Times;
  switch (variable) {
  case WE_VAR_START_CLOCK:
    // The run starts at this clock second: the hydraulic clock restarts there.
    t.Tstart = ((value % wconst::SecPerDay) + wconst::SecPerDay) % wconst::SecPerDay;
    Engine.Hstart = value;
    break;
  case WE_VAR_HYD_STEP:
    if (value > 0) t.Hstep = value;
    break;
  case WE_VAR_REPORT_STEP:
    if (value > 0) t.Rstep = value;
    break;
  case WE_VAR_HYD_TIME: Engine.Htime = value; break;
  case WE_VAR_DURATION: t.Dur = value; break;
  default: NotSupported("SetIntVar"); break;
  }
}

void SetTank(int, double) { NotSupported("SetTank"); }
int ENsetnodevalue(int, int, float) { return NotSupported("ENsetnodevalue"); }
void SetPumpPress(int, double) { NotSupported("SetPumpPress"); }
double GetPumpVal(int, int) {
  NotSupported("GetPumpVal");
  return NaN;
}
void EraseLinkRules(int) { NotSupported("EraseLinkRules"); }
double ENGetPumpEnergy(int, int) {
  NotSupported("ENGetPumpEnergy");
  return NaN;
}
double ENGetNodeValue(int, int) {
  NotSupported("ENGetNodeValue");
  return NaN;
}
int ENGetPumpInt(int, int) {
  NotSupported("ENGetPumpInt");
  return 0;
}
int ENSetPumpInt(int, int, int) { return NotSupported("ENSetPumpInt"); }
unsigned char ENGetLinkChar(int, int) {
  NotSupported("ENGetLinkChar");
  return 0;
}
int ENSetLinkChar(int, int, unsigned char) { return NotSupported("ENSetLinkChar"); }
double ENGetLinkFlt(int, int) {
  NotSupported("ENGetLinkFlt");
  return NaN;
}
double ENSetLinkFlt(int, int, double) {
  NotSupported("ENSetLinkFlt");
  return NaN;
}
int ENDemandCnt(int node) {
  if (!NodeOk(node) || node >= Engine.Net.Njuncs) return 0;
  return int(Engine.Net.Nodes[node].Demands.size());
}
double ENGetK(int) {
  NotSupported("ENGetK");
  return NaN;
}
double ENGetS(int) {
  NotSupported("ENGetS");
  return NaN;
}

int ENSetWriteCB(TWaterEngineWriteCB callback) {
  Engine.SetWriteCB(callback);
  return 0;
}

void SetSaveFlag(int) {}  // results are never written to a file here

int ENSetH(const double *, int) { return NotSupported("ENSetH"); }
int ENSetD(const double *, int) { return NotSupported("ENSetD"); }
int ENSetQ(const double *, int) { return NotSupported("ENSetQ"); }
int ENSetS(const unsigned char *, int) { return NotSupported("ENSetS"); }
int ENSetK(const double *, int) { return NotSupported("ENSetK"); }
int ENnodequal(double *, int, void *) { return NotSupported("ENnodequal"); }
int ENlinkqual(double *, int, void *) { return NotSupported("ENlinkqual"); }
int initsegs(void) { return NotSupported("initsegs"); }
int reorientsegs(void) { return NotSupported("reorientsegs"); }

void SetLayerObj(int, void *) {}  // the program's layers are of no use here

int ENSetQualType(int, int) { return NotSupported("ENSetQualType"); }
int ENGetNodeDemand(int, int, double *, double *) { return NotSupported("ENGetNodeDemand"); }
int ENSetNodeDemand(int, int, const double *, const double *) { return NotSupported("ENSetNodeDemand"); }

int ENsetlinkvalue(int index, int code, float value) {
  return Guard([&] { return Engine.SetLinkValue(index - 1, code, double(value)); });
}

int EN_setlinkdiam(int index, float diameter) {
  return Guard([&] { return Engine.SetLinkValue(index - 1, 0, double(diameter)); });
}

void *GetQPtr(void) {
  NotSupported("GetQPtr");
  return nullptr;
}

void ratecoeffs(void) { NotSupported("ratecoeffs"); }

}  // extern "C"
