// One whole run of a water network in a process of its own, as a fresh
// program makes it: load the engine library, read the network, solve every
// hydraulic time, close. The fresh-process benchmark starts it once per
// measurement; it prints the process's peak resident memory (KiB), the
// number of hydraulic times solved and the trials they took.
//
// The library is this project's engine (the file mapped into memory, as the program
// hands it the text) or, for comparison, a build of the reference engine
// EPANET 2.2 or later (its project interface, reading the file itself),
// told apart by the entry points it exports.
//
// Usage: bench_waterengine_once ENGINE_LIBRARY NETWORK.inp

#include "WaterEngine.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <sys/resource.h>

#include <cstdio>

namespace {

// Peak resident memory of this process image (KiB). getrusage's ru_maxrss
// also holds the peak of the process that forked this one (Linux keeps it
// across exec), so the image's own high-water mark is read where the
// system gives it.
long PeakKiB() {
  if (std::FILE *f = std::fopen("/proc/self/status", "r")) {
    char line[256];
    long kib = -1;
    while (std::fgets(line, sizeof line, f))
      if (std::sscanf(line, "VmHWM: %ld", &kib) == 1) break;
    std::fclose(f);
    if (kib >= 0) return kib;
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

template <class F>
F Resolve(void *lib, const char *name) {
  return reinterpret_cast<F>(dlsym(lib, name));
}

// The reference engine through its project interface (its own declarations
// are not needed: a project is an opaque handle, times are longs).
int RunReference(void *lib, const char *path, int &steps, long &trials) {
  using TProject = void *;
  auto create = Resolve<int (*)(TProject *)>(lib, "EN_createproject");
  auto open = Resolve<int (*)(TProject, const char *, const char *, const char *)>(lib, "EN_open");
  auto openH = Resolve<int (*)(TProject)>(lib, "EN_openH");
  auto initH = Resolve<int (*)(TProject, int)>(lib, "EN_initH");
  auto runH = Resolve<int (*)(TProject, long *)>(lib, "EN_runH");
  auto nextH = Resolve<int (*)(TProject, long *)>(lib, "EN_nextH");
  auto statistic = Resolve<int (*)(TProject, int, double *)>(lib, "EN_getstatistic");
  auto closeH = Resolve<int (*)(TProject)>(lib, "EN_closeH");
  auto close = Resolve<int (*)(TProject)>(lib, "EN_close");
  auto remove = Resolve<int (*)(TProject)>(lib, "EN_deleteproject");
  if (!create || !open || !openH || !initH || !runH || !nextH || !statistic || !closeH || !close || !remove) return 2;
  TProject p = nullptr;
  if (create(&p) || open(p, path, "/dev/null", "") > 100 || openH(p) || initH(p, 0)) return 1;
  long tstep = 0;
  do {
    long t = 0;
    if (runH(p, &t) > 100) return 1;
    double iterations = 0.0;
    statistic(p, 0, &iterations);  // trials of the time just solved
    trials += long(iterations);
    steps++;
    nextH(p, &tstep);
  } while (tstep > 0);
  closeH(p);
  close(p);
  remove(p);
  return 0;
}

int RunOwn(void *lib, const char *path, int &steps, long &trials) {
  auto openmem = Resolve<decltype(&ENopenmem)>(lib, "ENopenmem");
  auto openH = Resolve<decltype(&ENopenH)>(lib, "ENopenH");
  auto initH = Resolve<decltype(&ENinitH)>(lib, "ENinitH");
  auto runH = Resolve<decltype(&ENrunH)>(lib, "ENrunH");
  auto nextH = Resolve<decltype(&ENnextH)>(lib, "ENnextH");
  auto getIntVar = Resolve<decltype(&GetIntVar)>(lib, "GetIntVar");
  auto closeH = Resolve<decltype(&ENcloseH)>(lib, "ENcloseH");
  auto close = Resolve<decltype(&ENclose)>(lib, "ENclose");
  if (!openmem || !openH || !initH || !runH || !nextH || !getIntVar || !closeH || !close) return 2;

  // The text as the program hands it over: the file mapped into memory (the
  // program maps the files it opens), its pages taken in one call rather
  // than copied into a buffer page by page.
  const int fd = open(path, O_RDONLY);
  if (fd < 0) return 1;
  struct stat st {};
  if (fstat(fd, &st) != 0 || st.st_size < 0 || st.st_size > 0x7FFFFFFF) {
    ::close(fd);
    return 1;
  }
  const std::size_t size = std::size_t(st.st_size);
  void *text = size ? mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0) : nullptr;
  ::close(fd);
  if (text == MAP_FAILED) return 1;
  const int read = openmem(text ? static_cast<const char *>(text) : "", int(size));
  if (text) munmap(text, size);  // the engine keeps nothing of it
  if (read) return 1;
  if (openH() || initH(0)) return 1;
  int tstep = 0;
  do {
    int t = 0;
    if (runH(&t) > 100) return 1;
    trials += getIntVar(WE_VAR_TRIALS);
    steps++;
    nextH(&tstep);
  } while (tstep > 0);
  closeH();
  close();
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s ENGINE_LIBRARY NETWORK.inp\n", argv[0]);
    return 2;
  }
  // The maths library first, for every engine: a reference build that does
  // not name it among its needs (a plain make of EPANET does not) would not
  // load without it, and ours needs it anyway, so both carry its cost.
  dlopen("libm.so.6", RTLD_NOW | RTLD_GLOBAL);
  void *lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (!lib) {
    std::fprintf(stderr, "%s\n", dlerror());
    return 2;
  }
  int steps = 0;
  long trials = 0;
  const bool reference = dlsym(lib, "EN_createproject") != nullptr;
  const int code = reference ? RunReference(lib, argv[2], steps, trials) : RunOwn(lib, argv[2], steps, trials);
  if (code) return code;
  std::printf("%ld %d %ld\n", PeakKiB(), steps, trials);
  return 0;
}
