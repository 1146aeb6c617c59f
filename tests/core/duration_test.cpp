/*
 * Tables of text that parseDuration accepts and rejects; it returns signed nanoseconds in int64 or
 * an error. Accepted text is an optional sign followed by number-unit pairs, and numbers may carry
 * a fraction. A bare zero is the only value allowed without a unit.
 */
#include <gtest/gtest.h>

#include <climits>

#include "core/duration.hpp"

namespace brivex {
namespace {

constexpr int64_t kMs = 1000000;
constexpr int64_t kSec = kNanosPerSecond;
constexpr int64_t kMin = 60 * kSec;
constexpr int64_t kHour = kNanosPerHour;

// Units from ns to h combine in order, and a fraction is scaled by its unit: "1.5h" is 3600 s plus
// 1800 s. Both int64 limits are reachable in ns.
TEST(ParseDuration, AcceptedForms) {
  struct Case {
    const char* text;
    int64_t nanos;
  };
  const Case cases[] = {
      {"8h", 8 * kHour},
      {"24h", 24 * kHour},
      {"90m", 90 * kMin},
      {"1h30m", kHour + 30 * kMin},
      {"1.5h", kHour + 30 * kMin},
      {"-2h", -2 * kHour},
      {"+5s", 5 * kSec},
      {"0", 0},
      {"-0", 0},
      {"0s", 0},
      {"300ms", 300 * kMs},
      {".5s", 500 * kMs},
      {"1.s", kSec},
      {"1h2m3s4ms5us6ns", kHour + 2 * kMin + 3 * kSec + 4 * kMs + 5000 + 6},
      {"1\xC2\xB5s", 1000},
      {"1\xCE\xBCs", 1000},
      {"2h45m0.5s", 2 * kHour + 45 * kMin + 500 * kMs},
      {"0.000000001s", 1},
      {"9223372036854775807ns", INT64_MAX},
      {"-9223372036854775808ns", INT64_MIN},
  };
  for (const Case& c : cases) {
    auto d = parseDuration(c.text);
    ASSERT_TRUE(d.has_value()) << c.text << ": " << d.error().message();
    EXPECT_EQ(*d, c.nanos) << c.text;
  }
}

// Refused: a missing unit, the unit d, a sign inside the sequence, spaces, exponents and overflow.
// For example, "3000000h" is 1.08e19 ns, above the int64 maximum of about 9.22e18.
TEST(ParseDuration, RejectedForms) {
  const char* cases[] = {"",      "one day", "1",  "8",   "1d",     "h",      "-",
                         "+",     ".",       ".s", "1h-30m", "1 h", " 1h", "1h ",
                         "9223372036854775808ns", "3000000h", "1e3s"};
  for (const char* text : cases) {
    EXPECT_FALSE(parseDuration(text).has_value()) << "'" << text << "'";
  }
}

}  // namespace
}  // namespace brivex
