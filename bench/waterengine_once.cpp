// One whole run of a water network in a process of its own, as a fresh
// program makes it: load the engine library, read the network from memory,
// solve every hydraulic time, close. The fresh-process benchmark starts it
// once per measurement; it prints the process's peak resident memory (KiB)
// and the number of hydraulic times solved.
//
// Usage: bench_waterengine_once ENGINE_LIBRARY NETWORK.inp

#include "WaterEngine.h"

#include <dlfcn.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <memory>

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

}  // namespace

int main(int argc, char **argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s ENGINE_LIBRARY NETWORK.inp\n", argv[0]);
    return 2;
  }
  void *lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (!lib) {
    std::fprintf(stderr, "%s\n", dlerror());
    return 2;
  }
  auto openmem = Resolve<decltype(&ENopenmem)>(lib, "ENopenmem");
  auto openH = Resolve<decltype(&ENopenH)>(lib, "ENopenH");
  auto initH = Resolve<decltype(&ENinitH)>(lib, "ENinitH");
  auto runH = Resolve<decltype(&ENrunH)>(lib, "ENrunH");
  auto nextH = Resolve<decltype(&ENnextH)>(lib, "ENnextH");
  auto closeH = Resolve<decltype(&ENcloseH)>(lib, "ENcloseH");
  auto close = Resolve<decltype(&ENclose)>(lib, "ENclose");
  if (!openmem || !openH || !initH || !runH || !nextH || !closeH || !close) return 2;

  // The text as the program hands it over: read whole into memory (a buffer
  // left unfilled until read, as a file's bytes need no zeroing first).
  std::unique_ptr<char[]> text;
  long size = 0;
  if (std::FILE *f = std::fopen(argv[2], "rb")) {
    std::fseek(f, 0, SEEK_END);
    size = std::max(0L, std::ftell(f));
    std::fseek(f, 0, SEEK_SET);
    text.reset(new char[std::size_t(size) + 1]);
    size = long(std::fread(text.get(), 1, std::size_t(size), f));
    std::fclose(f);
  }
  if (!text || openmem(text.get(), int(size))) return 1;
  text.reset();  // the engine keeps nothing of it
  if (openH() || initH(0)) return 1;
  int steps = 0, tstep = 0;
  do {
    int t = 0;
    if (runH(&t) > 100) return 1;
    steps++;
    nextH(&tstep);
  } while (tstep > 0);
  closeH();
  close();
  std::printf("%ld %d\n", PeakKiB(), steps);
  return 0;
}
