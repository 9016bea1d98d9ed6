// The exported entry points. Each loaded copy of the library owns exactly
// one engine object (Engine below); every entry point works on it.

#include "../include/WaterEngine.h"
#include "Engine.h"
#include "Messages.h"
#include "TextUtil.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <type_traits>

namespace {

// This object is the state shared by all entry points, so a call sees whatever the calls before it
// left behind. This layer takes no lock; callers keep their calls in sequence. The helpers below
// test model, state and index before the entry points touch the network arrays.
TEngine Engine;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
// What an entry point that gives a byte answers to a bad call.
constexpr unsigned char BadByte = 255;

// Runs an entry point's body; a failure inside never crosses the C border.
template <class F>
int Guard(F &&body) {
  // The body's own code passes through unchanged. The handler for bad_alloc has to stand before
  // the catch-all, which would otherwise take it and lose the separate memory code.
  try {
    return body();
  } catch (const std::bad_alloc &) {
    Engine.Write(MsgError(ErrMemory));
    return ErrMemory;
  } catch (...) {
    Engine.Write(MsgError(ErrUnsolvable));
    return ErrUnsolvable;
  }
}

// The same for entry points that give a value: fail is returned on failure.
template <class T, class F>
T GuardValue(T fail, F &&body) {
  // The result keeps the fail value unless the assignment inside the body is reached. Guard's code
  // is dropped here, but its message has already gone out through Engine.Write.
  T result = fail;
  Guard([&] {
    result = body();
    return 0;
  });
  return result;
}

// A UTF-16 file name in UTF-8 (unpaired surrogates become U+FFFD).
std::string Utf16ToUtf8(const char16_t *name) {
  std::string out;
  for (const char16_t *p = name; *p; p++) {
    char32_t c = *p;
    // A high surrogate followed by a low one makes one code point: D83D DE00 gives 0x10000 + (0x3D
    // << 10) + 0x200 = 0x1F600. Reading p[1] stays inside the text because p is not at the
    // terminator, and a terminator in p[1] fails the range test.
    if (c >= 0xD800 && c < 0xDC00 && p[1] >= 0xDC00 && p[1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (char32_t(p[1]) - 0xDC00);
      // Steps over the low half, which the loop would otherwise meet again as an unpaired
      // surrogate.
      p++;
    } else if (c >= 0xD800 && c < 0xE000) {
      c = 0xFFFD;
    }
    // The size of the code point picks one to four bytes, with six bits in each byte after the
    // first. U+0416 takes two: 0xC0 | 0x10 = D0, then 0x80 | 0x16 = 96.
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += char(0xE0 | (c >> 12));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    } else {
      out += char(0xF0 | (c >> 18));
      out += char(0x80 | ((c >> 12) & 0x3F));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// The bytes of a file (C streams: the library carries no C++ streams);
// the name as Windows takes it, in UTF-8 elsewhere.
bool ReadWholeFile(const char16_t *name, std::string &text) {
#ifdef _WIN32
  // wchar_t is 16 bits wide on Windows, so the cast keeps the UTF-16 units as they are. Binary
  // mode keeps the line ends and stops a Ctrl-Z byte from ending the text early.
  std::FILE *f = _wfopen(reinterpret_cast<const wchar_t *>(name), L"rb");
#else
  std::FILE *f = std::fopen(Utf16ToUtf8(name).c_str(), "rb");
#endif
  if (!f) return false;
  char chunk[65536];
  // fread gives 0 both at the end of the file and on a read error, so the loop alone cannot tell
  // them apart; ferror does, and has to be asked before the stream is closed. An empty file counts
  // as read, with an empty text.
  for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, f)) > 0;) text.append(chunk, got);
  const bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

int NotSupported(const char *name) { return Engine.ReportUnsupported(name); }

// 0-based index of a 1-based one; -1 for any index below 1 (compared
// first, so that the subtraction never overflows).
int ZeroBased(int index) { return index >= 1 ? index - 1 : -1; }

// Loaded is tested first in these four checks, so they may be called at any time and are simply
// false without a model. NodeOk takes junctions, tanks and reservoirs alike.
bool NodeOk(int i) { return Engine.Loaded() && i >= 0 && i < Engine.Net.Nnodes(); }
bool LinkOk(int k) { return Engine.Loaded() && k >= 0 && k < Engine.Net.Nlinks(); }
bool PumpOk(int p) { return Engine.Loaded() && p >= 0 && p < int(Engine.Net.Pumps.size()); }
// Indices from Njuncs upwards are tanks and reservoirs, which carry no demand categories to
// override, so calls on demands use this narrower test.
bool JunctionOk(int i) { return Engine.Loaded() && i >= 0 && i < Engine.Net.Njuncs; }

// Code of a call on one element that needs the hydraulic state: 0 when it
// may go on, else why not.
int StateCode(bool indexOk, int badIndexCode) {
  // The order decides which code the caller sees: a missing model comes before missing hydraulics,
  // and both come before a bad index. The index check has already run as an argument by then, so
  // it must cope with there being no model.
  if (!Engine.Loaded()) return ErrNoModel;
  if (!Engine.HasState()) return ErrHydNotOpen;
  return indexOk ? 0 : badIndexCode;
}

// Fills values[0..count) from f(i) for the engine's first count elements;
// there are no results to give before the first ENinitH.
template <class T, class F>
int Fill(T *values, int count, int available, F &&f) {
  // Reading arrays asks for HasResults, while calls on one element and push-backs ask for HasState
  // through their own checks.
  if (!Engine.Loaded()) return ErrNoModel;
  if (!Engine.HasResults()) return ErrHydNotOpen;
  // A null array is accepted when nothing was asked for, that is, with a count of zero or less.
  if (!values) return count > 0 ? ErrNullPointer : 0;
  // A count above the model's size is cut: with 7 nodes and a count of 10, values[0..6] are
  // written and the last three keep what the caller had there. A negative count writes nothing and
  // still succeeds.
  const int n = std::min(count, available);
  for (int i = 0; i < n; i++) values[i] = T(f(i));
  return 0;
}

// Checks the arguments of a push-back, then runs it.
template <class T, class F>
int Push(const T *values, int count, int available, F &&push) {
  if (!Engine.Loaded()) return ErrNoModel;
  if (!Engine.HasState()) return ErrHydNotOpen;
  // Unlike Fill, a push-back refuses a negative count.
  if (count < 0) return ErrBadIndex;
  if (count > 0 && !values) return ErrNullPointer;
  // The test is compiled only for doubles; the status bytes of ENSetS skip it. It runs over the
  // whole usable range before anything is pushed, so one bad value leaves the state as it was.
  if constexpr (std::is_floating_point_v<T>) {
    // A stored state never holds these; taking one would poison the run.
    for (int i = 0; i < std::min(count, available); i++)
      if (!std::isfinite(values[i])) return ErrNumber;
  }
  return Guard([&] {
    // The count goes on as given, not cut to available, so holding it to the model's size belongs
    // to the engine's push method.
    push(values, count);
    return 0;
  });
}

// Checks node and category of a demand category call.
int DemandCode(int node, int category) {
  // Loaded is asked separately, although JunctionOk covers it, so that a missing model gets its
  // own code. The junction test must precede the category test, which indexes Nodes. Hydraulics
  // need not be open for these calls.
  if (!Engine.Loaded()) return ErrNoModel;
  if (!JunctionOk(node)) return ErrUnknownNode;
  if (category < 0 || category >= int(Engine.Net.Nodes[node].Demands.size())) return ErrDemandCategory;
  return 0;
}

// Runs a quality entry point; a refused call is reported once per entry
// point with its code.
template <class F>
int QualCall(const char *name, F &&body) {
  // The code reaches the caller as well as the report. Codes that IsError does not count as errors
  // go back without a report.
  const int code = Guard(body);
  if (IsError(code)) Engine.ReportBadCall(name, code);
  return code;
}

int ClampToInt(long v) {
  // Matters where long has 64 bits: 3000000000 becomes 2147483647 instead of wrapping to a
  // negative time. Where long has 32 bits the value passes unchanged.
  return int(std::clamp<long>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// Fills values[0..count) with quality values once a quality run is ready.
template <class F>
int QualityFill(const char *name, double *values, int count, int available, F &&f) {
  return QualCall(name, [&]() -> int {
    if (!Engine.Loaded()) return ErrNoModel;
    // Quality has its own readiness test, so finished hydraulics alone do not open these arrays.
    // Cutting the count and accepting a null array work as in Fill.
    if (!Engine.Quality.IsReady()) return ErrQualNotOpen;
    if (!values) return count > 0 ? ErrNullPointer : 0;
    const int n = std::min(count, available);
    for (int i = 0; i < n; i++) values[i] = f(i);
    return 0;
  });
}

}  // namespace

extern "C" {

int ENopen(const char16_t *inpFile, const char16_t *, const char16_t *) {
  return Guard([&]() -> int {
    std::string text;
    if (!inpFile || !ReadWholeFile(inpFile, text)) {
      // A failed read also closes the engine, so a caller cannot go on working with the model of
      // an earlier ENopen by mistake.
      Engine.Close();
      // A null name is replaced before the conversion, because Utf16ToUtf8 reads its argument at
      // once.
      Engine.Write(MsgError(ErrOpenFile) + " «" + Utf16ToUtf8(inpFile ? inpFile : u"") + "»");
      return ErrOpenFile;
    }
    return Engine.OpenText(text.data(), text.size());
  });
}

int ENopenmem(const char *buffer, int size) {
  return Guard([&] {
    // Has to come before the cast to size_t, where -1 would turn into a huge length. A missing
    // buffer is passed on as a text of length zero, so OpenText decides the code.
    if (!buffer || size < 0) size = 0;
    return Engine.OpenText(buffer ? buffer : "", std::size_t(size));
  });
}

int ENsethtime(int seconds) {
  Engine.SetClock(seconds);
  return 0;
}

int ENsetqtime(int seconds) {
  Engine.Quality.Qtime = seconds;
  return 0;
}

int ENpress(double *values, int count, void *) {
  return Fill(values, count, Engine.Net.Nnodes(), [](int i) {
    // The elevation is taken off in internal units and only the difference is converted. The
    // result is negative where the head lies below the node.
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
    // Closed links report exactly 0, whatever flow value the solver still holds for them.
    return Engine.LinkStatus[k] <= CLOSED ? 0.0 : Engine.LinkFlow[k] * Engine.Net.Ucf[U_FLOW];
  });
}

int ENsett(double *values, int count, void *) {
  // Goes through the same LinkSettingOut as ENGetK, so the array and the single call agree.
  return Fill(values, count, Engine.Net.Nlinks(), [](int k) { return Engine.LinkSettingOut(k); });
}

int ENstat(unsigned char *values, int count, void *) {
  return Fill(values, count, Engine.Net.Nlinks(), [](int k) { return Engine.ReportedStatus(k); });
}

int ENnodes(int *junctions, int *tanks) {
  // Either pointer may be null. The counts are set to 0 without a model, so a caller that ignores
  // the code does not loop over old numbers.
  if (junctions) *junctions = Engine.Loaded() ? Engine.Net.Njuncs : 0;
  if (tanks) *tanks = Engine.Loaded() ? Engine.Net.Ntanks() : 0;
  return Engine.Loaded() ? 0 : ErrNoModel;
}

int ENlinks(int *pipes, int *pumps, int *valves) {
  const TNetwork &net = Engine.Net;
  if (pipes) *pipes = Engine.Loaded() ? net.Npipes : 0;
  if (pumps) *pumps = Engine.Loaded() ? int(net.Pumps.size()) : 0;
  if (valves) *valves = Engine.Loaded() ? int(net.Valves.size()) : 0;
  return Engine.Loaded() ? 0 : ErrNoModel;
}

int ENsetdem(int node, double value, void *data) {
  if (int code = StateCode(JunctionOk(node), ErrUnknownNode)) return code;
  if (!std::isfinite(value)) return ErrNumber;
  return Guard([&] {
    // Read before the override is set, so data receives the earlier demand. It is converted to the
    // input's units here, while value goes to the engine as given.
    if (data) *static_cast<double *>(data) = Engine.FullDemand[node] * Engine.Net.Ucf[U_DEMAND];
    Engine.SetDemandOverride(node, value);
    return 0;
  });
}

int ENrestdem(int node, void *) {
  if (int code = StateCode(JunctionOk(node), ErrUnknownNode)) return code;
  Engine.ClearDemandOverride(node);
  return 0;
}

// The calling order is that of EPANET: ENopenH, ENinitH, then ENrunH and ENnextH in turn until
// ENnextH gives a step of 0. ENrunH and ENrunH2 share RunH and differ only in its first argument.
int ENopenH(void) { return Guard([] { return Engine.OpenH(); }); }
int ENinitH(int flag) { return Guard([&] { return Engine.InitH(flag); }); }
int ENrunH(int *time) { return Guard([&] { return Engine.RunH(true, time); }); }
int ENrunH2(int *time) { return Guard([&] { return Engine.RunH(false, time); }); }
int ENnextH(int *tstep) {
  // Cleared before the body runs, so a failure leaves a step of 0 and a caller looping while the
  // step is positive stops.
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
  // Ids are looked up in UTF-8, so the caller's Windows-1251 text is converted first. Not found is
  // -1, which leaves index at 0, a number no element has in the 1-based calls.
  const int i = (Engine.Loaded() && id) ? Engine.Net.FindNode(Cp1251ToUtf8(id)) : -1;
  if (index) *index = i + 1;
  return i >= 0 ? 0 : ErrUnknownNode;
}

int ENgetlinkindex(const char *id, int *index) {
  const int k = (Engine.Loaded() && id) ? Engine.Net.FindLink(Cp1251ToUtf8(id)) : -1;
  if (index) *index = k + 1;
  return k >= 0 ? 0 : ErrUnknownLink;
}

int ENgetnodeid(int index, char *id) {
  if (!id) return ErrNullPointer;
  // Emptied before the index is tested, so a refused call leaves an empty text and not the
  // previous id.
  id[0] = '\0';
  if (!NodeOk(ZeroBased(index))) return ErrUnknownNode;
  // strncpy fills up to 255 bytes with zeros even for a short id, so the caller's buffer really
  // needs all 256. A longer id is cut and terminated by the next line; in Windows-1251 a character
  // is one byte, so the cut never splits one.
  std::strncpy(id, Utf8ToCp1251(Engine.Net.NodeIds[std::size_t(ZeroBased(index))]).c_str(), 255);
  id[255] = '\0';
  return 0;
}

int ENgetlinkid(int index, char *id) {
  if (!id) return ErrNullPointer;
  id[0] = '\0';
  if (!LinkOk(ZeroBased(index))) return ErrUnknownLink;
  std::strncpy(id, Utf8ToCp1251(Engine.Net.LinkIds[std::size_t(ZeroBased(index))]).c_str(), 255);
  id[255] = '\0';
  return 0;
}

int ENgetlinknodes(int index, int *fromNode, int *toNode) {
  if (!LinkOk(ZeroBased(index))) return ErrUnknownLink;
  if (fromNode) *fromNode = Engine.Net.Links[ZeroBased(index)].N1 + 1;
  if (toNode) *toNode = Engine.Net.Links[ZeroBased(index)].N2 + 1;
  return 0;
}

int ENsetlinkset(int link, int status, double value) {
  // link is 0-based here, unlike the index of ENsetlinkvalue, although both end in SetLinkValue.
  if (int code = StateCode(LinkOk(link), ErrUnknownLink)) return code;
  return Guard([&] {
    int code = Engine.SetLinkStatusCode(link, status);
    const TLinkType type = Engine.Net.Links[link].Type;
    // The setting follows only after the status was accepted and is not a closed one. The
    // comparison relies on the order of TLinkType, in which both pipe kinds come before pumps and
    // valves. A NaN or infinite value changes the status and leaves the setting alone.
    if (!code && status >= OPEN && type > TLinkType::Pipe && std::isfinite(value))
      code = Engine.SetLinkValue(link, 12, value);
    return code;
  });
}

int ENopenQ(void) { return QualCall("ENopenQ", [] { return Engine.Quality.Open(); }); }
int ENinitQ(int) { return QualCall("ENinitQ", [] { return Engine.Quality.Init(); }); }

int ENrunQ(int *time) {
  if (time) *time = 0;
  return QualCall("ENrunQ", [&] {
    long t = 0;
    // The quality engine counts in long, the interface in int. t starts at 0, so time stays 0 when
    // Run fails before setting it.
    const int code = Engine.Quality.Run(&t);
    if (time) *time = ClampToInt(t);
    return code;
  });
}

int ENnextQ(int *tstep) {
  if (tstep) *tstep = 0;
  return QualCall("ENnextQ", [&] {
    long step = 0;
    const int code = Engine.Quality.Next(&step);
    if (tstep) *tstep = ClampToInt(step);
    return code;
  });
}

int ENstepQ(int *tleft) {
  if (tleft) *tleft = 0;
  return QualCall("ENstepQ", [&] {
    long left = 0;
    const int code = Engine.Quality.Step(&left);
    if (tleft) *tleft = ClampToInt(left);
    return code;
  });
}

int ENcloseQ(void) {
  // Closing runs whether or not a model is loaded; the return value only tells which was the case.
  Engine.Quality.Close();
  return Engine.Loaded() ? 0 : ErrNoModel;
}

void demands(void) {
  Guard([] {
    Engine.Demands();
    return 0;
  });
}

int controls(void) {
  return Guard([]() -> int {
    // Asks for initialised hydraulics through HydInit, a different test from the HasState of the
    // calls on single elements.
    if (!Engine.HydInit()) return ErrHydNotOpen;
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
  case WE_VAR_TRIALS: return Engine.Iterations;
  default: NotSupported("GetIntVar"); return 0;
  }
}

void SetIntVar(int variable, int value) {
  TTimes &t = Engine.Net.Times;
  switch (variable) {
  case WE_VAR_START_CLOCK:
    // The run starts at this clock second: the hydraulic clock restarts there.
    t.Tstart = ((value % wconst::SecPerDay) + wconst::SecPerDay) % wconst::SecPerDay;
    // Hstart keeps the value as given while Tstart is wrapped into one day: 90000 gives Tstart
    // 3600 and Hstart 90000. The day added before the second remainder handles negative values,
    // since % keeps the sign: -3600 gives 82800.
    Engine.Hstart = value;
    break;
  case WE_VAR_HYD_STEP:
    // Zero and negative steps are ignored without a message; a run could not advance with them.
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

void SetTank(int node, double value) {
  // Tanks and reservoirs follow the junctions in the node order, so one comparison is enough. With
  // no return value to carry a code, refusals go out through ReportBadCall.
  const bool tank = NodeOk(node) && node >= Engine.Net.Njuncs;
  if (int code = StateCode(tank, ErrUnknownNode)) {
    Engine.ReportBadCall("SetTank", code);
    return;
  }
  if (!std::isfinite(value)) {
    Engine.ReportBadCall("SetTank", ErrNumber);
    return;
  }
  Guard([&] {
    Engine.SetTankLevel(node, value);
    return 0;
  });
}

int ENsetnodevalue(int node, int code, float value) {
  if (int err = StateCode(NodeOk(node), ErrUnknownNode)) return err;
  return Guard([&] { return Engine.SetNodeItem(node, code, double(value)); });
}

void SetPumpPress(int link, double pressure) {
  // LinkOk comes first because PumpOfLink needs an index inside the model; a negative answer means
  // the link is not a pump.
  const bool pump = LinkOk(link) && Engine.Net.PumpOfLink(link) >= 0;
  if (int code = StateCode(pump, ErrUnknownPump)) {
    Engine.ReportBadCall("SetPumpPress", code);
    return;
  }
  if (!std::isfinite(pressure)) {
    Engine.ReportBadCall("SetPumpPress", ErrNumber);
    return;
  }
  Guard([&] {
    Engine.SetPumpPressure(Engine.Net.PumpOfLink(link), pressure);
    return 0;
  });
}

double GetPumpVal(int pump, int item) {
  if (StateCode(PumpOk(pump), ErrUnknownPump)) return NaN;
  return GuardValue(NaN, [&] {
    const TPumpState &ps = Engine.Pumps()[pump];
    double kw, eff, target;
    // Fills kw, eff and target, which are uninitialised until then, so it must run before the
    // switch.
    Engine.SolvedPump(pump, kw, eff, target);
    switch (item) {
    // target counts only when the pump has a junction to hold; without one the answer is NaN and
    // not a pressure of 0.
    case 0: return ps.HoldNode >= 0 ? target * Engine.Net.Ucf[U_PRESSURE] : NaN;
    case 1: return kw;
    case 2: return 100.0 * eff;
    default: return NaN;
    }
  });
}

void EraseLinkRules(int link) {
  if (!LinkOk(link)) {
    // Controls and rules belong to the model, so hydraulics need not be open. That is why the code
    // is chosen here and not by StateCode.
    Engine.ReportBadCall("EraseLinkRules", Engine.Loaded() ? ErrUnknownLink : ErrNoModel);
    return;
  }
  Guard([&] {
    Engine.EraseLinkRules(link);
    return 0;
  });
}

double ENGetPumpEnergy(int pump, int item) {
  if (StateCode(PumpOk(pump), ErrUnknownPump)) return NaN;
  const TPumpEnergy &e = Engine.Pumps()[pump].Energy;
  const double hours = e.TimeOnLine;
  // kWh per ft3 to kWh per m3 (SI) or per million gallons.
  const double perVolume = Engine.Net.Opt.SiUnits ? 1000.0 / wconst::LperFT3 : 1.0e6 / 7.48052;
  switch (item) {
  case 0: return hours;
  // Efficiency is a sum weighted by hours: 2 h at 0.7 and 2 h at 0.8 add up to 3.0, and 100 * 3.0
  // / 4 gives 75 percent. A pump that never ran gives 0 instead of a division by zero.
  case 1: return hours > 0.0 ? 100.0 * e.Efficiency / hours : 0.0;
  // Dividing by the hours gives the mean kW per ft3/s, and by 3600 the kWh per ft3, since 1 ft3/s
  // delivers 3600 ft3 in an hour. A mean of 3.6 gives 0.001 kWh per ft3, or about 0.0353 kWh per
  // m3 with 35.31 ft3 to the m3.
  case 2: return hours > 0.0 ? e.KwHrsPerFlow / hours / 3600.0 * perVolume : 0.0;
  case 3: return e.KwHrs;
  case 4: return e.MaxKwatts;
  case 5: return e.TotalCost;
  // Taken from the engine and not from e, so the answer is the same for every pump; adding it up
  // over the pumps would count the charge several times.
  case 6: return Engine.Emax * Engine.Net.Opt.Dcost;
  default: return NaN;
  }
}

double ENGetNodeValue(int node, int item) {
  if (StateCode(NodeOk(node), ErrUnknownNode)) return NaN;
  double v = NaN;
  return Engine.NodeItem(node, item, v) ? NaN : v;
}

int ENGetPumpInt(int pump, int item) {
  if (StateCode(PumpOk(pump), ErrUnknownPump)) return -1;
  return Engine.PumpItem(pump, item);
}

int ENSetPumpInt(int pump, int item, int value) {
  if (int code = StateCode(PumpOk(pump), ErrUnknownPump)) return code;
  return Guard([&] { return Engine.SetPumpItem(pump, item, value); });
}

unsigned char ENGetLinkChar(int link, int item) {
  if (StateCode(LinkOk(link), ErrUnknownLink)) return BadByte;
  switch (item) {
  // The enum value itself goes out, so the order of TLinkType is part of the public interface and
  // cannot change without changing the documented kinds.
  case 0: return static_cast<unsigned char>(Engine.Net.Links[link].Type);
  case 1: return Engine.ReportedStatus(link);
  // The state from the model's data, which may differ from the running state of item 1.
  case 2: return Engine.Net.Links[link].Status;
  default: return BadByte;
  }
}

int ENSetLinkChar(int link, int item, unsigned char value) {
  if (int code = StateCode(LinkOk(link), ErrUnknownLink)) return code;
  if (item != 1) return ErrItemCode;
  return Guard([&] { return Engine.SetLinkStatusCode(link, value); });
}

double ENGetLinkFlt(int link, int item) {
  if (StateCode(LinkOk(link), ErrUnknownLink)) return NaN;
  double v = NaN;
  return Engine.LinkItem(link, item, v) ? NaN : v;
}

double ENSetLinkFlt(int link, int item, double value) {
  if (StateCode(LinkOk(link), ErrUnknownLink)) return NaN;
  return GuardValue(NaN, [&] {
    double before = NaN;
    // The old value is read first, since the change overwrites it. An item that cannot be read is
    // refused here, before anything is changed.
    if (Engine.LinkItem(link, item, before)) return NaN;
    return Engine.SetLinkItem(link, item, value) ? NaN : before;
  });
}
int ENDemandCnt(int node) {
  // Tanks and reservoirs answer 0, as does a bad index. Only the model is needed, not the
  // hydraulic state.
  if (!NodeOk(node) || node >= Engine.Net.Njuncs) return 0;
  return int(Engine.Net.Nodes[node].Demands.size());
}
double ENGetK(int link) {
  if (StateCode(LinkOk(link), ErrUnknownLink)) return NaN;
  return Engine.LinkSettingOut(link);
}

double ENGetS(int link) {
  if (StateCode(LinkOk(link), ErrUnknownLink)) return NaN;
  return double(Engine.ReportedStatus(link));
}

int ENSetWriteCB(TWaterEngineWriteCB callback) {
  Engine.SetWriteCB(callback);
  return 0;
}

void SetSaveFlag(int) {}  // results are never written to a file here

int ENSetH(const double *values, int count) {
  return Push(values, count, Engine.Net.Nnodes(), [](const double *v, int n) { Engine.PushHeads(v, n); });
}

int ENSetD(const double *values, int count) {
  return Push(values, count, Engine.Net.Nnodes(), [](const double *v, int n) { Engine.PushDemands(v, n); });
}

int ENSetQ(const double *values, int count) {
  return Push(values, count, Engine.Net.Nlinks(), [](const double *v, int n) { Engine.PushFlows(v, n); });
}

int ENSetS(const unsigned char *values, int count) {
  return Push(values, count, Engine.Net.Nlinks(), [](const unsigned char *v, int n) { Engine.PushStatus(v, n); });
}

int ENSetK(const double *values, int count) {
  return Push(values, count, Engine.Net.Nlinks(), [](const double *v, int n) { Engine.PushSettings(v, n); });
}
int ENnodequal(double *values, int count, void *) {
  return QualityFill("ENnodequal", values, count, Engine.Net.Nnodes(), [](int i) { return Engine.Quality.NodeQual(i); });
}

int ENlinkqual(double *values, int count, void *) {
  return QualityFill("ENlinkqual", values, count, Engine.Net.Nlinks(), [](int k) { return Engine.Quality.LinkQual(k); });
}

int initsegs(void) { return QualCall("initsegs", [] { return Engine.Quality.InitSegs(); }); }
int reorientsegs(void) { return QualCall("reorientsegs", [] { return Engine.Quality.ReorientSegs(); }); }

void SetLayerObj(int, void *) {}  // the program's layers are of no use here

int ENSetQualType(int qualCode, int traceNode) {
  return QualCall("ENSetQualType", [&] { return Engine.Quality.SetType(qualCode, traceNode); });
}
int ENGetNodeDemand(int node, int category, double *ddsm, double *hdsm) {
  if (int code = DemandCode(node, category)) return code;
  // Both addresses are required, unlike in ENnodes or ENgetlinknodes, where one may be left out.
  if (!ddsm || !hdsm) return ErrNullPointer;
  const TDemand &d = Engine.Net.Nodes[node].Demands[category];
  *ddsm = d.Base * Engine.Net.Ucf[U_DEMAND];
  *hdsm = d.BaseHdsm * Engine.Net.Ucf[U_DEMAND];
  return 0;
}

int ENSetNodeDemand(int node, int category, const double *ddsm, const double *hdsm) {
  if (int code = DemandCode(node, category)) return code;
  if (!ddsm || !hdsm) return ErrNullPointer;
  // Both numbers are tested before either is stored, so a refused call leaves the category
  // unchanged.
  if (!std::isfinite(*ddsm) || !std::isfinite(*hdsm)) return ErrNumber;
  TDemand &d = Engine.Net.Nodes[node].Demands[category];
  // The inverse of the conversion in ENGetNodeDemand: the caller's units are divided by the factor
  // to get the internal ones.
  d.Base = *ddsm / Engine.Net.Ucf[U_DEMAND];
  d.BaseHdsm = *hdsm / Engine.Net.Ucf[U_DEMAND];
  // The bases were written straight into the network, past the engine, so it has to be told that
  // they changed.
  Engine.DemandsChanged();
  return 0;
}

int ENsetlinkvalue(int index, int code, float value) {
  // No index check is made here: ZeroBased turns 0 and negative numbers into -1, and the code
  // comes from SetLinkValue.
  return Guard([&] { return Engine.SetLinkValue(ZeroBased(index), code, double(value)); });
}

int EN_setlinkdiam(int index, float diameter) {
  // The same path as ENsetlinkvalue with code 0, so both calls treat a diameter alike.
  return Guard([&] { return Engine.SetLinkValue(ZeroBased(index), 0, double(diameter)); });
}

void *GetQPtr(void) {
  NotSupported("GetQPtr");
  return nullptr;
}

void ratecoeffs(void) {
  // The code has no way back to the caller, so the report made by QualCall is the only sign of a
  // refusal.
  QualCall("ratecoeffs", [] { return Engine.Quality.RateCoeffs(); });
}

}  // extern "C"
