#pragma once
// Public C interface of the water engine library (Engine64 / EPANET3).
//
// Each loaded copy of the library holds one model. Entry points keep the
// EPANET 2 conventions where they exist: a return value of 0 is success,
// 1..100 are warnings (the step is usable), above 100 are errors. Element
// indices are 1-based in the standard EN... calls that take or give an index
// (ENgetnodeindex, ENgetlinkindex, ENgetnodeid, ENgetlinkid, ENgetlinknodes,
// ENsetlinkvalue, EN_setlinkdiam) and 0-based in every other call.
// Node order: junctions, then tanks and reservoirs; link order: pipes, then
// pumps, then valves. Times are whole seconds; values in the input's units.
// Texts are 8-bit (Windows-1251), zero-terminated.

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32)
#define WATER_ENGINE_API __declspec(dllexport)
#else
#define WATER_ENGINE_API __attribute__((visibility("default")))
#endif

// Result codes of this library beyond the EPANET 2 ones.
enum {
  WE_OK = 0,
  WE_ERR_NOT_SUPPORTED = 270,  // entry point not provided by this version
  WE_ERR_BAD_INDEX = 271,      // element index outside the model
  WE_ERR_NULL_POINTER = 272,   // an address to read or fill was not given
  WE_ERR_NO_MODEL = 102,       // no model has been read
  WE_ERR_HYD_NOT_OPEN = 103    // hydraulics not opened / initialised
};
// Bad indices give the EPANET codes: 203 node, 204 link, 216 pump, 253
// demand category, 251 item code. Entry points that return a value instead
// of a code give NaN (doubles), -1 (ints) or 255 (bytes) for a bad call.

// Items of GetPumpVal: 0 the pressure the pump holds now (NaN when it holds
// none), 1 power (kW), 2 efficiency (percent).
// Items of ENGetPumpEnergy (sums since ENinitH): 0 hours on line, 1 mean
// efficiency (percent), 2 kWh per m3 (SI units) or per million gallons,
// 3 kWh, 4 largest power (kW), 5 cost; 6 the demand charge of the run.
// Items of ENGetPumpInt / ENSetPumpInt: 0 link index (1-based), 1 kind (0
// constant power, 1 power function, 2 curve, 3 pressure hold without curve,
// 4 constant head), 2 head curve, 3 efficiency curve, 4 speed pattern,
// 5 price pattern, 6 junction whose pressure it holds, 7 pattern of that
// pressure (all 1-based, 0 = none; 3 to 7 can be set).
// Items of ENGetLinkChar: 0 kind (0 CV pipe, 1 pipe, 2 pump, 3 PRV, 4 PSV,
// 5 PBV, 6 FCV, 7 TCV, 8 GPV, 9 PCV), 1 state as ENstat gives it, 2 state of
// the input; ENSetLinkChar sets item 1: 0..2 closed, 3 open, 4 regulating
// (control valves).
// Items of ENGetLinkFlt / ENSetLinkFlt: 0 setting as ENsett gives it,
// 1 diameter, 2 length, 3 roughness, 4 minor loss coefficient, 5 flow
// (read only), 6 head loss (read only). ENSetLinkFlt returns the value
// before the change.
// Items of ENGetNodeValue / ENsetnodevalue: the EPANET 2 node codes 0
// elevation, 1 base demand, 2 pattern, 3 emitter coefficient, 4 initial
// quality (read only), 8 tank level, 9 demand, 10 head, 11 pressure
// (9..11 read only), and 20 the required pressure of the head-dependent
// demand model.

// Receives each message of the library; called on the calling thread.
typedef void (*TWaterEngineWriteCB)(const char *text);

// Variables of GetIntVar / SetIntVar (seconds).
enum {
  WE_VAR_START_CLOCK = 0,  // clock time of the run's start
  WE_VAR_HYD_STEP = 1,     // hydraulic time step
  WE_VAR_REPORT_STEP = 5,  // report time step
  WE_VAR_HYD_TIME = 8,     // current hydraulic time
  WE_VAR_DURATION = 12,    // end of the run, in the same frame as variable 8
  WE_VAR_TRIALS = 100      // trials of the time last solved (read only, a count)
};

// Reads the model from the input file inpFile (a zero-terminated UTF-16
// path); the report and output files are not written by this library.
WATER_ENGINE_API int ENopen(const char16_t *inpFile, const char16_t *rptFile, const char16_t *outFile);
WATER_ENGINE_API int ENopenmem(const char *buffer, int size);
WATER_ENGINE_API int ENsethtime(int seconds);
WATER_ENGINE_API int ENsetqtime(int seconds);
WATER_ENGINE_API int ENpress(double *values, int count, void *reserved);
WATER_ENGINE_API int ENhead(double *values, int count, void *reserved);
WATER_ENGINE_API int ENdemand(double *values, int count, void *reserved);
WATER_ENGINE_API int ENflow(double *values, int count, void *reserved);
WATER_ENGINE_API int ENsett(double *values, int count, void *reserved);
WATER_ENGINE_API int ENstat(unsigned char *values, int count, void *reserved);
WATER_ENGINE_API int ENnodes(int *junctions, int *tanks);
WATER_ENGINE_API int ENlinks(int *pipes, int *pumps, int *valves);
// A fixed demand of junction node that replaces its patterned demands until
// ENrestdem; data, when given, receives the demand asked for before (double).
WATER_ENGINE_API int ENsetdem(int node, double value, void *data);
WATER_ENGINE_API int ENrestdem(int node, void *data);
WATER_ENGINE_API int ENopenH(void);
WATER_ENGINE_API int ENinitH(int flag);
WATER_ENGINE_API int ENrunH(int *time);
WATER_ENGINE_API int ENrunH2(int *time);
WATER_ENGINE_API int ENnextH(int *tstep);
WATER_ENGINE_API int ENclose(void);
WATER_ENGINE_API int ENcloseH(void);
WATER_ENGINE_API int ENgetnodeindex(const char *id, int *index);
WATER_ENGINE_API int ENgetlinkindex(const char *id, int *index);
WATER_ENGINE_API int ENgetnodeid(int index, char *id);  // id: 256 bytes
WATER_ENGINE_API int ENgetlinkid(int index, char *id);  // id: 256 bytes
WATER_ENGINE_API int ENgetlinknodes(int index, int *fromNode, int *toNode);
WATER_ENGINE_API int ENsetlinkset(int link, int status, double value);
WATER_ENGINE_API int ENopenQ(void);
WATER_ENGINE_API int ENinitQ(int flag);
WATER_ENGINE_API int ENrunQ(int *time);
WATER_ENGINE_API int ENnextQ(int *tstep);
WATER_ENGINE_API int ENstepQ(int *tleft);
WATER_ENGINE_API int ENcloseQ(void);
WATER_ENGINE_API void demands(void);
WATER_ENGINE_API int controls(void);
WATER_ENGINE_API int GetIntVar(int variable);
WATER_ENGINE_API void SetIntVar(int variable, int value);
// Level of a tank above its bottom; for a reservoir the head above its
// elevation, kept for the rest of the run in place of its pattern.
WATER_ENGINE_API void SetTank(int node, double value);
WATER_ENGINE_API int ENsetnodevalue(int node, int code, float value);
// The pressure a pump (given by its link index) holds from now on, in place
// of the one of its input row and pattern; a pump without a row holds it at
// the junction it feeds. The plain link "R..." beside a return-line pump
// "F..." of the heat text names that pump.
WATER_ENGINE_API void SetPumpPress(int link, double pressure);
WATER_ENGINE_API double GetPumpVal(int pump, int item);
// Removes the simple controls and rule actions on a link (rules left with
// no action go too).
WATER_ENGINE_API void EraseLinkRules(int link);
WATER_ENGINE_API double ENGetPumpEnergy(int pump, int item);
WATER_ENGINE_API double ENGetNodeValue(int node, int item);
WATER_ENGINE_API int ENGetPumpInt(int pump, int item);
WATER_ENGINE_API int ENSetPumpInt(int pump, int item, int value);
WATER_ENGINE_API unsigned char ENGetLinkChar(int link, int item);
WATER_ENGINE_API int ENSetLinkChar(int link, int item, unsigned char value);
WATER_ENGINE_API double ENGetLinkFlt(int link, int item);
WATER_ENGINE_API double ENSetLinkFlt(int link, int item, double value);
WATER_ENGINE_API int ENDemandCnt(int node);
WATER_ENGINE_API double ENGetK(int object);
WATER_ENGINE_API double ENGetS(int object);
WATER_ENGINE_API int ENSetWriteCB(TWaterEngineWriteCB callback);
WATER_ENGINE_API void SetSaveFlag(int flag);
// Push-back of a stored state in the units of ENhead, ENdemand, ENflow,
// ENstat and ENsett: the first count elements take the values.
WATER_ENGINE_API int ENSetH(const double *values, int count);
WATER_ENGINE_API int ENSetD(const double *values, int count);
WATER_ENGINE_API int ENSetQ(const double *values, int count);
WATER_ENGINE_API int ENSetS(const unsigned char *values, int count);
WATER_ENGINE_API int ENSetK(const double *values, int count);
WATER_ENGINE_API int ENnodequal(double *values, int count, void *reserved);
WATER_ENGINE_API int ENlinkqual(double *values, int count, void *reserved);
WATER_ENGINE_API int initsegs(void);
WATER_ENGINE_API int reorientsegs(void);
WATER_ENGINE_API void SetLayerObj(int index, void *layer);
WATER_ENGINE_API int ENSetQualType(int qualCode, int traceNode);
// The two base demands of a junction's demand category: the demand-driven
// one and the one at full pressure of the head-dependent model.
WATER_ENGINE_API int ENGetNodeDemand(int node, int category, double *ddsm, double *hdsm);
WATER_ENGINE_API int ENSetNodeDemand(int node, int category, const double *ddsm, const double *hdsm);
WATER_ENGINE_API int ENsetlinkvalue(int index, int code, float value);
WATER_ENGINE_API int EN_setlinkdiam(int index, float diameter);
WATER_ENGINE_API void *GetQPtr(void);
WATER_ENGINE_API void ratecoeffs(void);

#ifdef __cplusplus
}
#endif
