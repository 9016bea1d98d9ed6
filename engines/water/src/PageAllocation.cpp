// The engine's own operator new: malloc, then the pages of a large block
// made present with one system call.
//
// Opening a network allocates its arrays once (records, id tables, the
// solver's analysis, the state vectors) and then writes every element of
// them. In a program started for one calculation that memory is fresh, and
// each page of it costs a fault on its first write: on a network of a few
// thousand elements most of the opening time beyond the process start goes
// to those faults. Asking the kernel for the pages of a block at once costs
// about half of faulting them one by one. Pages already present (a block
// reused from the heap, as in a long-running program) are passed over by
// the kernel, so a warm process pays one cheap call per large block.
//
// The definitions bind within the library only (everything but the entry
// points is local), so the program that loads the engine keeps its own
// allocator; both end in malloc and free, so memory may still cross.

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace {

// Smaller blocks mostly share pages already present.
constexpr std::size_t PrefaultFrom = 8 * 1024;

#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
std::atomic<bool> Unsupported{false};

void MakePresent(void *p, std::size_t n) {
  if (n < PrefaultFrom || Unsupported.load(std::memory_order_relaxed)) return;
  constexpr std::uintptr_t page = 4096;
  const std::uintptr_t begin = reinterpret_cast<std::uintptr_t>(p) & ~(page - 1);
  const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(p) + n + page - 1) & ~(page - 1);
  // A failure only leaves the pages to be faulted in as they are written;
  // a kernel without the request says so once and is not asked again.
  if (madvise(reinterpret_cast<void *>(begin), end - begin, MADV_POPULATE_WRITE) != 0 && errno == EINVAL)
    Unsupported.store(true, std::memory_order_relaxed);
}
#else
void MakePresent(void *, std::size_t) {}
#endif

}  // namespace

void *operator new(std::size_t n) {
  void *p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  MakePresent(p, n);
  return p;
}

void *operator new[](std::size_t n) { return ::operator new(n); }
void operator delete(void *p) noexcept { std::free(p); }
void operator delete[](void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }
void operator delete[](void *p, std::size_t) noexcept { std::free(p); }
