/* A sewage engine library driven by its "model": the text handed to
   swmm_openmem is a list of "key value" lines that fix what the library
   answers, so the run's paths can be walked step by step.
     nodes J O S D / links C P O W U   element counts
     steps N      the simulation ends after N steps (elapsed 0 from then on)
     report K     a report is due after every K-th step
     days X       the elapsed time grows by X days per step
     error S C    step S returns code C
     quality Q    the number of quality constituents
     final        the step that ends the simulation brings a report
   Node value v of element e after step s is s * 1000 + e * 10 + v; the
   counter is the step. swmm_end tells the receiver how many steps ran. Built
   without swmm_end when STUB_NO_END is defined. */
#include "SewageEngine.h"

#include <cstdio>
#include <sstream>
#include <string>

namespace {
struct TScript {
  int Nodes[4] = {0, 0, 0, 0};
  int Links[5] = {0, 0, 0, 0, 0};
  int Steps = 0, Report = 1, ErrorStep = -1, ErrorCode = 0, Quality = 0;
  bool Final = false;
  double Days = 0;
} S;
int Step = 0;
bool Reported = true;
SE_WRITE_CB Receiver = nullptr;

int Total(const int *A, int N) {
  int t = 0;
  for (int i = 0; i < N; ++i) t += A[i];
  return t;
}
}  // namespace

extern "C" {

int swmm_openmem(const char *buffer, int size) {
  S = TScript();
  Step = 0;
  Reported = true;
  std::istringstream in(std::string(buffer, buffer + size));
  std::string key;
  while (in >> key) {
    if (key == "nodes") in >> S.Nodes[0] >> S.Nodes[1] >> S.Nodes[2] >> S.Nodes[3];
    else if (key == "links") in >> S.Links[0] >> S.Links[1] >> S.Links[2] >> S.Links[3] >> S.Links[4];
    else if (key == "steps") in >> S.Steps;
    else if (key == "report") in >> S.Report;
    else if (key == "days") in >> S.Days;
    else if (key == "error") in >> S.ErrorStep >> S.ErrorCode;
    else if (key == "quality") in >> S.Quality;
    else if (key == "final") S.Final = true;
    else return 200;
  }
  return 0;
}

int swmm_start(int) { return 0; }

int swmm_step(double *elapsed) {
  ++Step;
  if (Step == S.ErrorStep) return S.ErrorCode;
  if (Step > S.Steps) {
    *elapsed = 0;
    Reported = !(S.Final && Step == S.Steps + 1);
    return 0;
  }
  *elapsed = Step * S.Days;
  Reported = Step % S.Report != 0;
  return 0;
}

#ifndef STUB_NO_END
int swmm_end(void) {
  char text[64];
  std::snprintf(text, sizeof text, "end after %d steps", Step);
  if (Receiver) Receiver(text);
  return 0;
}
#endif

void ENSetWriteCB(SE_WRITE_CB cb) { Receiver = cb; }

void ENnodes(int *j, int *o, int *s, int *d) {
  *j = S.Nodes[0]; *o = S.Nodes[1]; *s = S.Nodes[2]; *d = S.Nodes[3];
}

void ENlinks(int *c, int *p, int *o, int *w, int *u) {
  *c = S.Links[0]; *p = S.Links[1]; *o = S.Links[2]; *w = S.Links[3]; *u = S.Links[4];
}

static void Fill(float *values, int *counter, int elements, int perElement) {
  for (int e = 0; e < elements; ++e)
    for (int v = 0; v < perElement; ++v) values[e * perElement + v] = float(Step * 1000 + e * 10 + v);
  *counter = Step;
}

void ENGetNodeRes(float *values, int *counter) { Fill(values, counter, Total(S.Nodes, 4), S.Quality + 6); }
void ENGetPipeRes(float *values, int *counter) { Fill(values, counter, Total(S.Links, 5), S.Quality + 5); }

int ENReportReq(int *qualCount) {
  *qualCount = S.Quality;
  return Reported ? 0 : 1;
}

void ENNextReport(void) { Reported = true; }
int ENGetReportStep(void) { return 900; }
void SetLayerObj(int, void *) {}

}
