/*
 * Tests FixedClock, a clock that moves only when set or advanced, and the shared system clock. One
 * table traces advances across second boundaries in both directions. A threaded test checks that
 * readers never see time go backwards while another thread advances the clock.
 */
#include "core/clock.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "core/duration.hpp"

namespace brivex {
namespace {

// 2025-01-15 14:30:12.8 at +03:00.
Timestamp start() { return Timestamp::fromUnixWithOffset(1736940612, 800000000, 3 * 3600); }

TEST(FixedClock, StandsStillUntilSetOrAdvanced) {
  FixedClock clock(start());
  EXPECT_EQ(clock.now(), start());
  EXPECT_EQ(clock.now(), start()) << "reading does not move it";

  struct Case {
    int64_t nanos;
    int64_t seconds;
    int32_t fraction;
  };
  // Each step from the previous reading; the fraction carries into seconds.
  const Case steps[] = {
      {300000000, 1736940613, 100000000},
      {kNanosPerHour, 1736944213, 100000000},
      {-200000000, 1736944212, 900000000},
      {0, 1736944212, 900000000},
  };
  // Trace from .8 s: adding 0.3 s carries to second 1736940613 with .1 s left. Adding one hour
  // adds 3600 s. Subtracting 0.2 s borrows a second, giving ...212 and .9 s. Adding zero changes
  // nothing.
  for (const Case& c : steps) {
    clock.advance(c.nanos);
    EXPECT_EQ(clock.now().unixSeconds(), c.seconds) << c.nanos;
    EXPECT_EQ(clock.now().nanos(), c.fraction) << c.nanos;
  }

  const Timestamp later = *Timestamp::parse("2025-07-01 00:00:01+03:00");
  // set replaces the reading outright instead of adding to it.
  clock.set(later);
  EXPECT_EQ(clock.now(), later);
}

// A test moves the clock while service threads read it.
TEST(FixedClock, AdvancesSeenWholeFromOtherThreads) {
  FixedClock clock(start());
  constexpr int kSteps = 2000;
  std::vector<std::thread> readers;
  std::atomic<bool> backwards{false};
  for (int r = 0; r < 3; ++r) {
    readers.emplace_back([&] {
      Timestamp last = clock.now();
      for (int i = 0; i < kSteps; ++i) {
        Timestamp t = clock.now();
        if (t < last) backwards = true;
        last = t;
      }
    });
  }
  // 2000 advances of 1000 ns each must total exactly 2,000,000 ns, so no advance may be lost while
  // readers run.
  for (int i = 0; i < kSteps; ++i) clock.advance(1000);
  for (auto& t : readers) t.join();
  EXPECT_FALSE(backwards.load());
  EXPECT_EQ(clock.now(), start().addNanos(kSteps * 1000LL));
}

TEST(SystemClock, OneSharedInstanceReadingTheRealTime) {
  // Two calls return the same instance, and its reading lies between two direct Timestamp::now
  // calls.
  auto a = systemClock();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a.get(), systemClock().get());

  const Timestamp before = Timestamp::now();
  const Timestamp read = a->now();
  const Timestamp after = Timestamp::now();
  EXPECT_LE(before, read);
  EXPECT_LE(read, after);
  EXPECT_FALSE(read.isZero());
}

}  // namespace
}  // namespace brivex
