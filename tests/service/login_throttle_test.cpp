#include <gtest/gtest.h>

#include <string>

#include "service/login_throttle.hpp"

namespace brivex {
namespace {

using namespace std::chrono_literals;

class LoginThrottleTest : public ::testing::Test {
 protected:
  LoginThrottle::Clock::time_point t{std::chrono::hours(1000)};
  LoginThrottle::Options opts() {
    LoginThrottle::Options o;
    o.now = [this] { return t; };
    return o;
  }
};

TEST_F(LoginThrottleTest, SixthWrongPinWithinFiveMinutesWaitsThirtySeconds) {
  LoginThrottle th(opts());
  for (int i = 0; i < 5; ++i) {
    if (i > 0) t += 60s;  // five attempts spread over four minutes
    EXPECT_FALSE(th.Admit("waiter 10.0.0.5").has_value()) << "attempt " << i + 1;
  }
  t += 10s;
  auto wait = th.Admit("waiter 10.0.0.5");
  ASSERT_TRUE(wait.has_value());
  EXPECT_EQ(*wait, 20) << "locked for 30 s at the 5th attempt, 10 s ago";
  t += 20s;
  EXPECT_FALSE(th.Admit("waiter 10.0.0.5").has_value()) << "the wait is over";
}

TEST_F(LoginThrottleTest, LockDoublesUpToFifteenMinutesAndSuccessResets) {
  LoginThrottle th(opts());
  const std::string c = "desktop";
  for (int i = 0; i < 5; ++i) ASSERT_FALSE(th.Admit(c).has_value());
  EXPECT_EQ(th.LockedFor(c), 30);
  auto w = th.Admit(c);
  ASSERT_TRUE(w.has_value());
  EXPECT_EQ(*w, 30);
  // Each failure after a lock locks again, twice as long, capped at 900 s.
  for (int64_t expected : {60, 120, 240, 480, 900, 900}) {
    t += std::chrono::seconds(th.LockedFor(c));
    ASSERT_FALSE(th.Admit(c).has_value()) << expected;
    EXPECT_EQ(th.LockedFor(c), expected);
  }
  // A right PIN after the wait clears everything.
  t += 900s;
  ASSERT_FALSE(th.Admit(c).has_value());
  th.Succeeded(c);
  EXPECT_EQ(th.LockedFor(c), 0);
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(th.Admit(c).has_value());
  EXPECT_EQ(th.LockedFor(c), 0);
}

TEST_F(LoginThrottleTest, FailuresOutsideTheWindowDoNotCountAndClientsAreSeparate) {
  LoginThrottle th(opts());
  for (int i = 0; i < 4; ++i) ASSERT_FALSE(th.Admit("a").has_value());
  t += 301s;
  for (int i = 0; i < 4; ++i) ASSERT_FALSE(th.Admit("a").has_value());
  EXPECT_EQ(th.LockedFor("a"), 0);
  ASSERT_FALSE(th.Admit("a").has_value());
  EXPECT_EQ(th.LockedFor("a"), 30);
  EXPECT_EQ(th.LockedFor("b"), 0);
  EXPECT_FALSE(th.Admit("b").has_value());
}

TEST_F(LoginThrottleTest, SweepingAllPinsTakesLongerThanAWorkingDay) {
  LoginThrottle th(opts());
  const auto start = t;
  int attempts = 0;
  while (attempts < 10000 && t - start < 24h) {
    if (auto w = th.Admit("waiter 10.0.0.9")) {
      t += std::chrono::seconds(*w);
    } else {
      ++attempts;
    }
  }
  EXPECT_LT(attempts, 200) << "attempts possible in 24 h";
}

TEST_F(LoginThrottleTest, MemoryStaysBoundedUnderManyAddresses) {
  auto o = opts();
  o.maxClients = 100;
  LoginThrottle th(o);
  for (int i = 0; i < 5000; ++i) {
    (void)th.Admit("waiter 10.1." + std::to_string(i / 250) + "." + std::to_string(i % 250));
    t += 1ms;
  }
  EXPECT_LE(th.clientCount(), 100u);
}

}  // namespace
}  // namespace brivex
