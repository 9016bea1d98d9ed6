// The engine's own operator new: blocks of a kilobyte and more come from a
// region of huge pages of the library's own, the rest from malloc.
//
// Opening a network allocates its arrays once (records, id tables, the
// solver's analysis, the state vectors) and then writes every element of
// them. In a program started for one calculation that memory is fresh, and
// each of its pages costs the kernel a fault on its first write: on a
// network of a few thousand elements most of the opening time beyond the
// process start went to those faults, even with the pages of a block asked
// for in one call. A huge page (2 MiB) is cleared and mapped in one fault,
// at a small part of the cost of its 512 small pages.
//
// Blocks freed in the region are reused (first fit, free neighbours
// merged), so a long-running program that opens network after network
// keeps one region; what lies far above the highest block in use is given
// back to the system. When the library is unloaded with every block freed,
// the region goes too.
//
// Where the system gives no huge pages (or the region is full), a large
// block comes from malloc with its pages made present in one system call,
// about half the cost of faulting them one by one.
//
// The definitions bind within the library only (everything but the entry
// points is local), so the program that loads the engine keeps its own
// allocator; nothing allocated here is freed on the other side.

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

// Under the address sanitizer every block stays with malloc, where the
// sanitizer watches it.
#if defined(__SANITIZE_ADDRESS__)
#define RIVELO_PLAIN_MALLOC 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RIVELO_PLAIN_MALLOC 1
#endif
#endif

namespace {

#if defined(__linux__) && defined(MADV_POPULATE_WRITE) && defined(MADV_HUGEPAGE) && !defined(RIVELO_PLAIN_MALLOC)

// Blocks from the region: smaller ones share malloc's pages well enough.
constexpr std::size_t RegionFrom = 1024;
// Blocks from malloc whose pages are asked for at once.
constexpr std::size_t PopulateFrom = 8 * 1024;
constexpr std::size_t SmallPage = 4096;
constexpr std::size_t HugePage = std::size_t(2) << 20;
// Address space only: pages are given as they are first written.
constexpr std::size_t RegionSize = 512 * HugePage;
// Pages kept at least above the highest block in use, for the next network.
constexpr std::size_t KeptAbove = 4 * HugePage;
// Blocks start on this boundary; the header keeps what follows it aligned
// as malloc aligns.
constexpr std::size_t Granule = 64;
constexpr std::size_t HeaderSize = 16;

struct TBlock {
  std::size_t Size;  // of the whole block, header included
  TBlock *Next;      // next free block by address (free blocks only)
};
static_assert(sizeof(TBlock) == HeaderSize);

char *AlignUp(char *p, std::size_t a) {
  return reinterpret_cast<char *>((reinterpret_cast<std::uintptr_t>(p) + a - 1) & ~std::uintptr_t(a - 1));
}
const char *EndOf(const TBlock *b) { return reinterpret_cast<const char *>(b) + b->Size; }

// All state under one lock: such blocks are few (hundreds per network).
// [Base, Top) holds the blocks in use and the free ones; pages up to
// Touched may be present.
struct TRegion {
  std::mutex Lock;
  char *Base = nullptr, *Top = nullptr, *Touched = nullptr;
  TBlock *Free = nullptr;  // free blocks below Top, by address
  bool Refused = false;    // no region here: never tried again
  bool Gone = false;       // unmapped at unload: its blocks are not freed
};
TRegion Region;
// The region's start, published once it is made (delete looks without the
// lock).
std::atomic<const char *> RegionStart{nullptr};

bool Owns(const void *p) {
  const char *c = static_cast<const char *>(p);
  const char *base = RegionStart.load(std::memory_order_acquire);
  return base && c >= base && c < base + RegionSize;
}

// Whether the kernel gives huge pages to a region that asks for them.
bool HugePagesOffered() {
  std::FILE *f = std::fopen("/sys/kernel/mm/transparent_hugepage/enabled", "r");
  if (!f) return false;
  char line[128] = {};
  const bool read = std::fgets(line, sizeof line, f) != nullptr;
  std::fclose(f);
  return read && (std::strstr(line, "[always]") || std::strstr(line, "[madvise]"));
}

bool MakeRegion() {
  if (!HugePagesOffered()) return false;
  void *raw = mmap(nullptr, RegionSize + HugePage, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (raw == MAP_FAILED) return false;
  // A huge page needs an aligned 2 MiB of the mapping: the odd head and
  // tail go back.
  char *start = static_cast<char *>(raw), *base = AlignUp(start, HugePage);
  if (base > start) munmap(start, std::size_t(base - start));
  if (const std::size_t tail = std::size_t(start + RegionSize + HugePage - (base + RegionSize)))
    munmap(base + RegionSize, tail);
  if (madvise(base, RegionSize, MADV_HUGEPAGE) != 0) {
    munmap(base, RegionSize);
    return false;
  }
  Region.Base = Region.Top = Region.Touched = base;
  RegionStart.store(base, std::memory_order_release);
  return true;
}

// A block of at least n bytes from the region, or nullptr.
void *TakeFromRegion(std::size_t n) {
  if (n > RegionSize) return nullptr;
  const std::size_t need = (n + HeaderSize + Granule - 1) & ~(Granule - 1);
  std::lock_guard<std::mutex> hold(Region.Lock);
  if (!Region.Base) {
    if (Region.Refused || !MakeRegion()) {
      Region.Refused = true;
      return nullptr;
    }
  }
  TBlock *block = nullptr;
  for (TBlock **link = &Region.Free; *link; link = &(*link)->Next) {
    TBlock *b = *link;
    if (b->Size < need) continue;
    if (b->Size - need >= Granule) {
      // The rest stays free, in the same place of the list.
      TBlock *rest = reinterpret_cast<TBlock *>(reinterpret_cast<char *>(b) + need);
      rest->Size = b->Size - need;
      rest->Next = b->Next;
      *link = rest;
      b->Size = need;
    } else {
      *link = b->Next;
    }
    block = b;
    break;
  }
  if (!block) {
    if (std::size_t(Region.Base + RegionSize - Region.Top) < need) return nullptr;
    block = reinterpret_cast<TBlock *>(Region.Top);
    block->Size = need;
    Region.Top += need;
    if (Region.Top > Region.Touched) Region.Touched = AlignUp(Region.Top, HugePage);
  }
  return reinterpret_cast<char *>(block) + HeaderSize;
}

void GiveToRegion(void *p) {
  std::lock_guard<std::mutex> hold(Region.Lock);
  if (Region.Gone) return;
  TBlock *block = reinterpret_cast<TBlock *>(static_cast<char *>(p) - HeaderSize);
  // The free neighbours by address: prev (reached through prevLink) and next.
  TBlock **prevLink = nullptr, **link = &Region.Free;
  while (*link && *link < block) {
    prevLink = link;
    link = &(*link)->Next;
  }
  TBlock *prev = prevLink ? *prevLink : nullptr, *next = *link;
  if (next && EndOf(block) == reinterpret_cast<const char *>(next)) {
    block->Size += next->Size;
    next = next->Next;
  }
  if (prev && EndOf(prev) == reinterpret_cast<const char *>(block)) {
    prev->Size += block->Size;
    prev->Next = next;
    block = prev;
    link = prevLink;
  } else {
    block->Next = next;
    *link = block;
  }
  // A free block that ends at the top (the last of the list) goes back to
  // the untouched part, which keeps the list short.
  if (EndOf(block) == Region.Top) {
    *link = nullptr;
    Region.Top = reinterpret_cast<char *>(block);
    // As much again as is in use stays, so that a block taken and freed
    // at every step does not have its pages cleared again each time.
    // (The region starts on a huge page, so offsets align as addresses do.)
    const std::size_t inUse = std::size_t(Region.Top - Region.Base);
    const std::size_t kept = (inUse + std::max(KeptAbove, inUse) + HugePage - 1) & ~(HugePage - 1);
    char *keep = Region.Base + std::min(kept, RegionSize);
    if (Region.Touched > keep) {
      madvise(keep, std::size_t(Region.Touched - keep), MADV_DONTNEED);
      Region.Touched = keep;
    }
  }
}

// Constructed before the library's other objects, so destroyed after them:
// with every block freed by then the region is unmapped, else (a block
// still held) it is left as it is.
struct TRegionRelease {
  ~TRegionRelease() {
    std::lock_guard<std::mutex> hold(Region.Lock);
    if (!Region.Base || Region.Top != Region.Base) return;
    munmap(Region.Base, RegionSize);
    Region.Gone = true;
    Region.Refused = true;
    Region.Base = Region.Top = Region.Touched = nullptr;
    RegionStart.store(nullptr, std::memory_order_release);
  }
};
__attribute__((init_priority(101))) TRegionRelease RegionRelease;

std::atomic<bool> NoPopulate{false};

void MakePresent(void *p, std::size_t n) {
  if (NoPopulate.load(std::memory_order_relaxed)) return;
  const std::uintptr_t begin = reinterpret_cast<std::uintptr_t>(p) & ~(SmallPage - 1);
  const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(p) + n + SmallPage - 1) & ~(SmallPage - 1);
  // A failure only leaves the pages to be faulted in as they are written;
  // a kernel without the request says so once and is not asked again.
  if (madvise(reinterpret_cast<void *>(begin), end - begin, MADV_POPULATE_WRITE) != 0 && errno == EINVAL)
    NoPopulate.store(true, std::memory_order_relaxed);
}

void *Allocate(std::size_t n) {
  if (n < RegionFrom) return std::malloc(n ? n : 1);
  if (void *p = TakeFromRegion(n)) return p;
  void *p = std::malloc(n);
  if (p && n >= PopulateFrom) MakePresent(p, n);
  return p;
}

void Release(void *p) {
  if (Owns(p)) GiveToRegion(p);
  else std::free(p);
}

#else
void *Allocate(std::size_t n) { return std::malloc(n ? n : 1); }
void Release(void *p) { std::free(p); }
#endif

}  // namespace

void *operator new(std::size_t n) {
  void *p = Allocate(n);
  if (!p) throw std::bad_alloc();
  return p;
}

void *operator new[](std::size_t n) { return ::operator new(n); }
void operator delete(void *p) noexcept { Release(p); }
void operator delete[](void *p) noexcept { Release(p); }
void operator delete(void *p, std::size_t) noexcept { Release(p); }
void operator delete[](void *p, std::size_t) noexcept { Release(p); }
