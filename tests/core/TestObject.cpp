#include "core/Object.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace {
class TProbe : public TObject {};
class TOther : public TObject {};
} // namespace

TEST(Object, HandlesResolveWhileTheObjectLivesAndAreNeverReused) {
  auto a = std::make_unique<TProbe>();
  auto b = std::make_unique<TOther>();
  const quint64 ha = a->Handle();
  const quint64 hb = b->Handle();
  EXPECT_NE(ha, 0u);
  EXPECT_NE(ha, hb);
  EXPECT_EQ(a->Handle(), ha); // stable
  EXPECT_EQ(ObjectByHandle(ha), a.get());
  EXPECT_EQ(ObjectByHandleAs<TProbe>(ha), a.get());
  EXPECT_EQ(ObjectByHandleAs<TOther>(ha), nullptr);
  EXPECT_EQ(ObjectByHandle(0), nullptr);

  a.reset();
  EXPECT_EQ(ObjectByHandle(ha), nullptr);
  TProbe c;
  EXPECT_NE(c.Handle(), ha);
  EXPECT_GT(c.Handle(), hb);
}

TEST(Object, CopyGetsItsOwnHandle) {
  TProbe a;
  const quint64 h = a.Handle();
  TProbe b(a);
  EXPECT_NE(b.Handle(), h);
  EXPECT_EQ(ObjectByHandle(h), &a);
}

TEST(Object, ClassNameIsTheDynamicClass) {
  std::unique_ptr<TObject> p = std::make_unique<TProbe>();
  EXPECT_TRUE(p->ClassName().endsWith(QStringLiteral("TProbe"))) << p->ClassName().toStdString();
  EXPECT_EQ(TObject().ClassName(), QStringLiteral("TObject"));
}

TEST(Object, HandlesOfThisRunLieAboveEveryKeyOfEarlierRuns) {
  // Keys written by an earlier run count from that run's start clock; keys
  // of other programs are small numbers or addresses. Neither may name a
  // live object now. The clock is read only after the first handle exists:
  // the registry may take its start clock at that first handle, so an
  // earlier reading could lie a millisecond before it.
  TProbe a;
  const quint64 h = a.Handle();
  const quint64 nowMs = quint64(std::chrono::duration_cast<std::chrono::milliseconds>(
                                    std::chrono::system_clock::now().time_since_epoch())
                                    .count());
  EXPECT_GT(h, quint64(1) << 48);
  EXPECT_LE(h >> 20, nowMs);               // counted from a start clock not later than now
  EXPECT_GT(h >> 20, nowMs - 86400000ull); // and from this run, not a fixed base
  EXPECT_EQ(ObjectByHandle(0x10), nullptr);
  EXPECT_LT(h, quint64(1) << 63);          // positive as a signed key
}
