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
  WE_ERR_NO_MODEL = 102,       // no model has been read
  WE_ERR_HYD_NOT_OPEN = 103    // hydraulics not opened / initialised
};

// Receives each message of the library; called on the calling thread.
typedef void (*TWaterEngineWriteCB)(const char *text);

// Variables of GetIntVar / SetIntVar (seconds).
enum {
  WE_VAR_START_CLOCK = 0,  // clock time of the run's start
  WE_VAR_HYD_STEP = 1,     // hydraulic time step
  WE_VAR_REPORT_STEP = 5,  // report time step
  WE_VAR_HYD_TIME = 8,     // current hydraulic time
  WE_VAR_DURATION = 12     // end of the run, in the same frame as variable 8
};

WATER_ENGINE_API int ENopen(const char *inpFile, const char *rptFile, const char *outFile);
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
WATER_ENGINE_API void SetTank(int node, double value);
WATER_ENGINE_API int ENsetnodevalue(int index, int code, float value);
WATER_ENGINE_API void SetPumpPress(int link, double pressure);
WATER_ENGINE_API double GetPumpVal(int pump, int item);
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
WATER_ENGINE_API int ENGetNodeDemand(int node, int category, double *ddsm, double *hdsm);
WATER_ENGINE_API int ENSetNodeDemand(int node, int category, const double *ddsm, const double *hdsm);
WATER_ENGINE_API int ENsetlinkvalue(int index, int code, float value);
WATER_ENGINE_API int EN_setlinkdiam(int index, float diameter);
WATER_ENGINE_API void *GetQPtr(void);
WATER_ENGINE_API void ratecoeffs(void);

#ifdef __cplusplus
}
#endif
