#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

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

TEST_F(LoginThrottleTest, LockDoublesUpToFifteenMinutesAndOnlyQuietTimeResets) {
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
  // A right PIN after the wait is let in and leaves no lock of its own, but
  // it clears nothing: the next wrong one locks for the full 900 s again.
  t += 900s;
  ASSERT_FALSE(th.Admit(c).has_value());
  th.Succeeded(c);
  EXPECT_EQ(th.LockedFor(c), 0);
  ASSERT_FALSE(th.Admit(c).has_value());
  EXPECT_EQ(th.LockedFor(c), 900);
  // Half an hour without a wrong PIN after the lock forgets the client.
  t += 900s + 1801s;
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

// Sequences of tries, one line each: "a-" a wrong PIN from client a, "a+"
// a right one (admitted, then Succeeded), "+N" N seconds pass. `expect`
// holds one outcome per try: "." admitted, or the wait in seconds.
TEST_F(LoginThrottleTest, WhatIsGuessedCountsWhateverIsInterleaved) {
  struct Case {
    const char* what;
    const char* steps;
    const char* expect;
  };
  const std::vector<Case> cases = {
      {"own PIN as the fifth try", "a- a- a- a- a+ a- a+", ". . . . . . 30"},
      {"own PIN after every wrong one", "a- a+ a- a+ a- a+ a- a+ a- a+", ". . . . . . . . . 30"},
      {"own PIN first, then five wrong", "a+ a- a- a- a- a- a+", ". . . . . . 30"},
      {"own PIN after the lock ends escalates on the next wrong", "a- a- a- a- a- +30 a+ a- a+",
       ". . . . . . . 60"},
      {"a right PIN alone never locks", "a+ a+ a+ a+ a+ a+ a+", ". . . . . . ."},
      {"the desk and an address count apart", "a- a- a- a- a- desk- desk+ a+", ". . . . . . . 30"},
      {"another address is not held up", "a- a- a- a- a- b+ b- b+", ". . . . . . . ."},
      {"wrong PINs older than five minutes fall out", "a- a- a- a- +301 a- a- a- a- a+ a+", ". . . . . . . . . ."},
      {"the wait runs out", "a- a- a- a- a- +29 a+ +1 a+", ". . . . . 1 ."},
  };
  for (const auto& c : cases) {
    LoginThrottle th(opts());
    std::string got;
    std::istringstream in(c.steps);
    for (std::string step; in >> step;) {
      if (step[0] == '+') {
        t += std::chrono::seconds(std::stoi(step.substr(1)));
        continue;
      }
      const std::string client = step.substr(0, step.size() - 1);
      if (!got.empty()) got += ' ';
      if (auto wait = th.Admit(client)) {
        got += std::to_string(*wait);
        continue;
      }
      got += '.';
      if (step.back() == '+') th.Succeeded(client);
    }
    EXPECT_EQ(got, c.expect) << c.what << ": " << c.steps;
  }
}

// A guesser's best rate over a day, whatever they mix in: their own PIN now
// and then buys nothing.
TEST_F(LoginThrottleTest, InterleavingOnesOwnPinDoesNotSpeedUpASweep) {
  auto guessesInADay = [&](int wrongBeforeOwn) {
    LoginThrottle th(opts());
    const auto start = t;
    int wrong = 0;
    int sinceOwn = 0;
    while (t - start < 24h) {
      const bool own = wrongBeforeOwn > 0 && sinceOwn == wrongBeforeOwn;
      if (auto w = th.Admit("waiter 10.0.0.9")) {
        t += std::chrono::seconds(*w);
        continue;
      }
      t += 1s;
      if (own) {
        th.Succeeded("waiter 10.0.0.9");
        sinceOwn = 0;
      } else {
        ++wrong;
        ++sinceOwn;
      }
    }
    return wrong;
  };
  const int plain = guessesInADay(0);
  EXPECT_LT(plain, 200);
  for (int k : {1, 2, 4}) EXPECT_LE(guessesInADay(k), plain) << "own PIN after every " << k << " wrong";
}

// More than 30 wrong PINs in five minutes across all addresses: every
// address gets one try per 2 s, and the desk hears of it once per wave.
TEST_F(LoginThrottleTest, AFloodSlowsEveryAddressAndAlertsOncePerWave) {
  LoginThrottle th(opts());
  auto addr = [](int i) { return "waiter 10.2.0." + std::to_string(i); };
  for (int i = 0; i < 30; ++i) ASSERT_FALSE(th.Admit(addr(i)).has_value()) << i;
  EXPECT_FALSE(th.Flooding()) << "30 is not yet more than 30";
  EXPECT_FALSE(th.TakeFloodAlert());
  // An address's second try right away is fine before the flood…
  ASSERT_FALSE(th.Admit(addr(0)).has_value());
  EXPECT_TRUE(th.Flooding()) << "the 31st wrong PIN";
  EXPECT_TRUE(th.TakeFloodAlert());
  EXPECT_FALSE(th.TakeFloodAlert()) << "once per wave";
  // …and waits during it, a right PIN too; a fresh address goes ahead.
  auto wait = th.Admit(addr(0));
  ASSERT_TRUE(wait.has_value());
  EXPECT_EQ(*wait, 2);
  EXPECT_EQ(th.RetryAfter(addr(0)), 2);
  EXPECT_FALSE(th.Admit(addr(99)).has_value());
  t += 1s;
  EXPECT_EQ(th.Admit(addr(1)).value_or(0), 1) << "tried 1 s ago";
  t += 1s;
  EXPECT_FALSE(th.Admit(addr(1)).has_value());
  th.Succeeded(addr(1));
  for (int i = 40; i < 60; ++i) ASSERT_FALSE(th.Admit(addr(i)).has_value());
  EXPECT_FALSE(th.TakeFloodAlert()) << "still the same wave";

  // Five quiet minutes end the wave; the next one is announced again.
  t += 301s;
  EXPECT_FALSE(th.Flooding());
  EXPECT_FALSE(th.Admit(addr(1)).has_value());
  EXPECT_FALSE(th.Admit(addr(1)).has_value()) << "no spacing once it is over";
  for (int i = 100; i < 131; ++i) ASSERT_FALSE(th.Admit(addr(i)).has_value());
  EXPECT_TRUE(th.TakeFloodAlert());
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
