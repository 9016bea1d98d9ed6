#ifndef RIVELO_SEWAGE_ENGINE_H
#define RIVELO_SEWAGE_ENGINE_H
/* The sewage engine library ("Drenix64"): a sewer network given as SWMM
   input text, routed through time. Each loaded copy of the library holds one
   model; swmm_openmem starts it afresh. Texts handed to the message receiver
   are zero-terminated Windows-1251. Codes: 0 success, above 0 an error. */

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32)
#define SE_API __declspec(dllexport)
#else
#define SE_API __attribute__((visibility("default")))
#endif

/* Receives each message of the library, on the calling thread. */
typedef void (*SE_WRITE_CB)(const char *text);

/* Reads a model from input text in memory; 0 when accepted. */
SE_API int swmm_openmem(const char *buffer, int size);
/* Starts the simulation of the open model (saveResults is kept for the
   interface; results are always available); 0 when ready. */
SE_API int swmm_start(int saveResults);
/* Advances by one routing step; elapsed receives the elapsed time in days,
   0 once the simulation has ended. Returns 0 or an error code. */
SE_API int swmm_step(double *elapsed);
/* Ends the simulation; the flow routing continuity error goes to the
   message receiver. */
SE_API int swmm_end(void);
SE_API void ENSetWriteCB(SE_WRITE_CB cb);
/* Element counts; any pointer may be null. */
SE_API void ENnodes(int *junctions, int *outfalls, int *storages, int *dividers);
SE_API void ENlinks(int *conduits, int *pumps, int *orifices, int *weirs, int *outlets);
/* (Q + 6) values per node: depth, head, volume, lateral inflow, total
   inflow, flooding, then one per quality constituent. */
SE_API void ENGetNodeRes(float *values, int *counter);
/* (Q + 5) values per link: flow, depth, velocity, volume, capacity, then one
   per quality constituent. */
SE_API void ENGetPipeRes(float *values, int *counter);
/* Non-zero when a report is due at the current time; qualCount receives the
   number of quality constituents Q. */
SE_API int ENReportReq(int *qualCount);
/* Moves on to the next report time. */
SE_API void ENNextReport(void);
/* Report step in seconds. */
SE_API int ENGetReportStep(void);
/* Takes the caller's layer object for an element kind; kept, never used. */
SE_API void SetLayerObj(int index, void *layer);

#ifdef __cplusplus
}
#endif

#endif
