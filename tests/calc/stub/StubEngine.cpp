/* An engine library with every entry point of the water engine but
   "ratecoeffs": the binding must refuse to load it. Every call does nothing. */
#include "WaterEngine.h"

// No definition here states a linkage, so each takes the one the header declares for the same
// parameters. If a parameter list drifted from the header's, it would define a different function
// and the library would lack one more entry point. The void casts only keep unused parameters from
// raising warnings.
int ENopen(const char16_t *inpFile, const char16_t *rptFile, const char16_t *outFile) { (void)inpFile; (void)rptFile; (void)outFile; return 0; }
int ENopenmem(const char *buffer, int size) { (void)buffer; (void)size; return 0; }
int ENsethtime(int seconds) { (void)seconds; return 0; }
int ENsetqtime(int seconds) { (void)seconds; return 0; }
// The array readers return 0 without writing to the array, so the caller's buffer keeps its former
// content whatever count says.
int ENpress(double *values, int count, void *reserved) { (void)values; (void)count; (void)reserved; return 0; }
int ENhead(double *values, int count, void *reserved) { (void)values; (void)count; (void)reserved; return 0; }
int ENdemand(double *values, int count, void *reserved) { (void)values; (void)count; (void)reserved; return 0; }
int ENflow(double *values, int count, void *reserved) { (void)values; (void)count; (void)reserved; return 0; }
int ENsett(double *values, int count, void *reserved) { (void)values; (void)count; (void)reserved; return 0; }
int ENstat(unsigned char *values, int count, void *reserved) { (void)values; (void)count; (void)reserved; return 0; }
// The counts are not set to 0 but left untouched: a caller that passes uninitialised variables
// reads indeterminate numbers despite the 0 returned.
int ENnodes(int *junctions, int *tanks) { (void)junctions; (void)tanks; return 0; }
int ENlinks(int *pipes, int *pumps, int *valves) { (void)pipes; (void)pumps; (void)valves; return 0; }
int ENsetdem(int node, double value, void *data) { (void)node; (void)value; (void)data; return 0; }
int ENrestdem(int node, void *data) { (void)node; (void)data; return 0; }
int ENopenH(void) { return 0; }
int ENinitH(int flag) { (void)flag; return 0; }
int ENrunH(int *time) { (void)time; return 0; }
int ENrunH2(int *time) { (void)time; return 0; }
// The step is not written either, so a loop that waits for it to become 0 ends only if the caller
// had set it to 0 itself.
int ENnextH(int *tstep) { (void)tstep; return 0; }
int ENclose(void) { return 0; }
int ENcloseH(void) { return 0; }
// Any name gets the result 0, even one that no network holds, and index keeps the caller's value.
int ENgetnodeindex(const char *id, int *index) { (void)id; (void)index; return 0; }
int ENgetlinkindex(const char *id, int *index) { (void)id; (void)index; return 0; }
// The buffer does not even get a terminating zero, so it is a valid string only if the caller made
// it one.
int ENgetnodeid(int index, char *id) { (void)index; (void)id; return 0; }
int ENgetlinkid(int index, char *id) { (void)index; (void)id; return 0; }
int ENgetlinknodes(int index, int *fromNode, int *toNode) { (void)index; (void)fromNode; (void)toNode; return 0; }
int ENsetlinkset(int link, int status, double value) { (void)link; (void)status; (void)value; return 0; }
int ENopenQ(void) { return 0; }
int ENinitQ(int flag) { (void)flag; return 0; }
int ENrunQ(int *time) { (void)time; return 0; }
int ENnextQ(int *tstep) { (void)tstep; return 0; }
int ENstepQ(int *tleft) { (void)tleft; return 0; }
int ENcloseQ(void) { return 0; }
// This and a few other entry points have no prefix; the names must stay exactly as they are, since
// an export is found by its name.
void demands(void) { }
int controls(void) { return 0; }
// Nothing is stored between calls: after SetIntVar(3, 7), GetIntVar(3) still returns 0.
int GetIntVar(int variable) { (void)variable; return 0; }
void SetIntVar(int variable, int value) { (void)variable; (void)value; }
void SetTank(int node, double value) { (void)node; (void)value; }
int ENsetnodevalue(int node, int code, float value) { (void)node; (void)code; (void)value; return 0; }
void SetPumpPress(int link, double pressure) { (void)link; (void)pressure; }
// The integer 0 converts to 0.0 in the functions that return double.
double GetPumpVal(int pump, int item) { (void)pump; (void)item; return 0; }
void EraseLinkRules(int link) { (void)link; }
double ENGetPumpEnergy(int pump, int item) { (void)pump; (void)item; return 0; }
double ENGetNodeValue(int node, int item) { (void)node; (void)item; return 0; }
int ENGetPumpInt(int pump, int item) { (void)pump; (void)item; return 0; }
int ENSetPumpInt(int pump, int item, int value) { (void)pump; (void)item; (void)value; return 0; }
unsigned char ENGetLinkChar(int link, int item) { (void)link; (void)item; return 0; }
int ENSetLinkChar(int link, int item, unsigned char value) { (void)link; (void)item; (void)value; return 0; }
double ENGetLinkFlt(int link, int item) { (void)link; (void)item; return 0; }
// The result is a double here, unlike the integer setters around it, and is 0.0 for whatever value
// is passed.
double ENSetLinkFlt(int link, int item, double value) { (void)link; (void)item; (void)value; return 0; }
int ENDemandCnt(int node) { (void)node; return 0; }
double ENGetK(int object) { (void)object; return 0; }
double ENGetS(int object) { (void)object; return 0; }
// The callback is dropped, not kept, so no text ever reaches the caller through it.
int ENSetWriteCB(TWaterEngineWriteCB callback) { (void)callback; return 0; }
void SetSaveFlag(int flag) { (void)flag; }
int ENSetH(const double *values, int count) { (void)values; (void)count; return 0; }
int ENSetD(const double *values, int count) { (void)values; (void)count; return 0; }
int ENSetQ(const double *values, int count) { (void)values; (void)count; return 0; }
int ENSetS(const unsigned char *values, int count) { (void)values; (void)count; return 0; }
int ENSetK(const double *values, int count) { (void)values; (void)count; return 0; }
int ENnodequal(double *values, int count, void *reserved) { (void)values; (void)count; (void)reserved; return 0; }
int ENlinkqual(double *values, int count, void *reserved) { (void)values; (void)count; (void)reserved; return 0; }
int initsegs(void) { return 0; }
int reorientsegs(void) { return 0; }
// The pointer is neither kept nor released; the layer object stays entirely with the caller.
void SetLayerObj(int index, void *layer) { (void)index; (void)layer; }
int ENSetQualType(int qualCode, int traceNode) { (void)qualCode; (void)traceNode; return 0; }
// Both output values stay as the caller left them, as with the counts above.
int ENGetNodeDemand(int node, int category, double *ddsm, double *hdsm) { (void)node; (void)category; (void)ddsm; (void)hdsm; return 0; }
int ENSetNodeDemand(int node, int category, const double *ddsm, const double *hdsm) { (void)node; (void)category; (void)ddsm; (void)hdsm; return 0; }
int ENsetlinkvalue(int index, int code, float value) { (void)index; (void)code; (void)value; return 0; }
int EN_setlinkdiam(int index, float diameter) { (void)index; (void)diameter; return 0; }
// The 0 is a null pointer here, so the result must not be dereferenced.
void * GetQPtr(void) { return 0; }
