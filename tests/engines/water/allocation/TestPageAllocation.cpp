// The engine's operator new: blocks keep what is written in them while
// others come and go around them, freed blocks are taken again, and the
// memory of a large freed run goes back to the system.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace {

struct TBlock {
  unsigned char *P;
  std::size_t N;
  unsigned char Tag;
};

TBlock Take(std::size_t n, unsigned char tag) {
  auto *p = static_cast<unsigned char *>(::operator new(n));
  std::memset(p, tag, n);
  return {p, n, tag};
}

// Whether a block still holds its tag everywhere; then frees it.
bool CheckAndFree(const TBlock &b) {
  bool intact = true;
  for (std::size_t j = 0; j < b.N && intact; j++) intact = b.P[j] == b.Tag;
  ::operator delete(b.P);
  return intact;
}

long ResidentKiB() {
  std::FILE *f = std::fopen("/proc/self/status", "r");
  if (!f) return -1;
  char line[256];
  long kib = -1;
  while (std::fgets(line, sizeof line, f))
    if (std::strncmp(line, "VmRSS:", 6) == 0) kib = std::atol(line + 6);
  std::fclose(f);
  return kib;
}

// Size of the mapping that holds p (0 when none is found).
std::size_t MappingSize(const void *p) {
  std::FILE *f = std::fopen("/proc/self/maps", "r");
  if (!f) return 0;
  const auto at = reinterpret_cast<std::uintptr_t>(p);
  char line[512];
  std::size_t size = 0;
  while (std::fgets(line, sizeof line, f)) {
    unsigned long long from = 0, to = 0;
    if (std::sscanf(line, "%llx-%llx", &from, &to) == 2 && at >= from && at < to) size = std::size_t(to - from);
  }
  std::fclose(f);
  return size;
}

TEST(PageAllocation, BlocksKeepTheirContentsAmongOthers) {
  // Sizes on both sides of where large blocks start, up to a few MiB; a
  // fixed seed makes the same sequence every time.
  const std::size_t ranges[][2] = {{1, 64}, {900, 1100}, {1024, 9000}, {8000, 200000}, {200000, 2000000}};
  std::mt19937 rng(7);
  std::vector<TBlock> live;
  live.reserve(4096);
  int broken = 0, misaligned = 0;
  for (int step = 0; step < 20000; step++) {
    const bool take = live.empty() || (live.size() < 600 && rng() % 100 < 55);
    if (take) {
      const auto &r = ranges[rng() % std::size(ranges)];
      const std::size_t n = r[0] + rng() % (r[1] - r[0]);
      live.push_back(Take(n, static_cast<unsigned char>(rng())));
      if (reinterpret_cast<std::uintptr_t>(live.back().P) % 16 != 0) misaligned++;
    } else {
      const std::size_t i = rng() % live.size();
      if (!CheckAndFree(live[i])) broken++;
      live[i] = live.back();
      live.pop_back();
    }
  }
  for (const TBlock &b : live)
    if (!CheckAndFree(b)) broken++;
  EXPECT_EQ(broken, 0);
  EXPECT_EQ(misaligned, 0);
}

TEST(PageAllocation, FreedMemoryIsTakenAgainAndGivenBack) {
  constexpr int count = 256;
  constexpr std::size_t size = 256 * 1024;  // 64 MiB in all
  {
    // Without huge pages (or under the address sanitizer) blocks come from
    // malloc, whose keeping of pages is its own.
    void *probe = ::operator new(size);
    const bool inRegion = MappingSize(probe) >= (std::size_t(512) << 20);
    ::operator delete(probe);
    if (!inRegion) GTEST_SKIP() << "large blocks come from malloc here";
  }
  const long before = ResidentKiB();
  std::vector<TBlock> blocks;
  blocks.reserve(count);
  for (int i = 0; i < count; i++) blocks.push_back(Take(size, static_cast<unsigned char>(i)));
  const long full = ResidentKiB();
  // (Pages kept from earlier blocks may hold part of it already.)
  EXPECT_GT(full - before, 32L * 1024);
  // Freed every other block, then taken again: the holes are reused.
  for (int i = 0; i < count; i += 2) ASSERT_TRUE(CheckAndFree(blocks[std::size_t(i)]));
  for (int i = 0; i < count; i += 2) blocks[std::size_t(i)] = Take(size, static_cast<unsigned char>(i + 1));
  EXPECT_LT(ResidentKiB() - full, 8L * 1024);
  int broken = 0;
  for (const TBlock &b : blocks)
    if (!CheckAndFree(b)) broken++;
  EXPECT_EQ(broken, 0);
  // All of it freed: what is kept for the next blocks is a few MiB.
  EXPECT_LT(ResidentKiB() - before, 16L * 1024);
}

}  // namespace
