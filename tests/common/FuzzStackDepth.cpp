// Code built for libFuzzer records the deepest stack it reaches in this
// variable, which libFuzzer itself defines. The test programs of the fuzz
// build are no fuzzers: they own it here, and export it to the instrumented
// engine libraries they load.
#include <cstdint>

extern "C" {
__attribute__((visibility("default"), tls_model("initial-exec"))) thread_local std::uintptr_t __sancov_lowest_stack;
}
