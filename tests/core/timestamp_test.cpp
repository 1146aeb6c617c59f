/*
 * Tests Timestamp, which holds an instant as Unix seconds plus nanoseconds along with the UTC
 * offset it is shown in. The fixture fixes local time at +03:00 with no daylight saving, so local
 * results are stable. Stored text uses a space and always a numeric offset, while JSON uses "T"
 * and writes a zero offset as "Z". parse accepts both forms and shorter local ones, refuses
 * impossible dates and offsets, and round-trips. Equality and ordering compare the instant only.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "core/timestamp.hpp"

namespace brivex {
namespace {

class TimestampTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // In a POSIX TZ string the angle brackets hold the zone name, and the sign is inverted, so -3
    // means three hours east of UTC. tzset makes the C library reread TZ.
    setenv("TZ", "<+03>-3", 1);
    tzset();
  }
};

// 2025-01-15 11:30:12 UTC.
constexpr int64_t kInstant = 1736940612;

TEST_F(TimestampTest, StoredAndJSONFormsOfALocalTime) {
  // Fractions drop trailing zeros (.5, .123456789) and are left out when zero. fromUnix takes the
  // local offset.
  Timestamp t = Timestamp::fromUnix(kInstant, 500000000);
  EXPECT_EQ(t.toStored(), "2025-01-15 14:30:12.5+03:00");
  EXPECT_EQ(t.toJSON(), "2025-01-15T14:30:12.5+03:00");
  EXPECT_EQ(t.localDate(), "2025-01-15");
  EXPECT_EQ(Timestamp::fromUnix(kInstant).toStored(), "2025-01-15 14:30:12+03:00");
  EXPECT_EQ(Timestamp::fromUnix(kInstant, 123456789).toJSON(), "2025-01-15T14:30:12.123456789+03:00");
  // A zero offset prints as Z in JSON but as +00:00 in stored text.
  EXPECT_EQ(Timestamp::fromUnixWithOffset(kInstant, 0, 0).toJSON(), "2025-01-15T11:30:12Z");
  EXPECT_EQ(Timestamp::fromUnixWithOffset(kInstant, 0, 0).toStored(), "2025-01-15 11:30:12+00:00");
  // 11:30:12 UTC shifted by -5:30 gives 06:00:12.
  EXPECT_EQ(Timestamp::fromUnixWithOffset(kInstant, 0, -(5 * 3600 + 1800)).toJSON(),
            "2025-01-15T06:00:12-05:30");
}

TEST_F(TimestampTest, ParsesEveryAcceptedForm) {
  struct Case {
    const char* text;
    int64_t seconds;
    int32_t nanos;
    int32_t offset;
  };
  // Text without an offset is read in the local +03:00 zone. "14:30" lacks the 12 seconds, and a
  // bare date is local midnight, 14*3600+30*60+12 = 52212 s earlier.
  const Case cases[] = {
      {"2025-01-15 14:30:12.5+03:00", kInstant, 500000000, 10800},
      {"2025-01-15T14:30:12.5+03:00", kInstant, 500000000, 10800},
      {"2025-01-15 14:30:12.123456789+03:00", kInstant, 123456789, 10800},
      {"2025-01-15 11:30:12Z", kInstant, 0, 0},
      {"2025-01-15T11:30:12+00:00", kInstant, 0, 0},
      {"2025-01-15 06:00:12-05:30", kInstant, 0, -19800},
      {"2025-01-15 14:30:12", kInstant, 0, 10800},       // no offset: local
      {"2025-01-15 14:30:12.25", kInstant, 250000000, 10800},
      {"2025-01-15 14:30", kInstant - 12, 0, 10800},     // no seconds
      {"2025-01-15", kInstant - 14 * 3600 - 30 * 60 - 12, 0, 10800},  // local midnight
  };
  for (const Case& c : cases) {
    auto t = Timestamp::parse(c.text);
    ASSERT_TRUE(t.has_value()) << c.text;
    EXPECT_EQ(t->unixSeconds(), c.seconds) << c.text;
    EXPECT_EQ(t->nanos(), c.nanos) << c.text;
    EXPECT_EQ(t->offsetSeconds(), c.offset) << c.text;
  }
}

TEST_F(TimestampTest, StoredTextRoundTrips) {
  for (int32_t nanos : {0, 1, 500000000, 123456789, 999999999}) {
    for (int32_t offset : {10800, 0, -19800}) {
      Timestamp t = Timestamp::fromUnixWithOffset(kInstant, nanos, offset);
      auto back = Timestamp::parse(t.toStored());
      ASSERT_TRUE(back.has_value()) << t.toStored();
      // == ignores the offset, so the offset is checked separately.
      EXPECT_EQ(*back, t) << t.toStored();
      EXPECT_EQ(back->offsetSeconds(), offset) << t.toStored();
      auto fromJSON = Timestamp::parse(t.toJSON());
      ASSERT_TRUE(fromJSON.has_value()) << t.toJSON();
      EXPECT_EQ(*fromJSON, t) << t.toJSON();
    }
  }
}

TEST_F(TimestampTest, ZeroTime) {
  // A default-constructed Timestamp is zero and prints as the first instant of year 1 in UTC;
  // parsing that text gives zero back.
  Timestamp zero;
  EXPECT_TRUE(zero.isZero());
  EXPECT_EQ(zero.toJSON(), "0001-01-01T00:00:00Z");
  auto back = Timestamp::parse(zero.toStored());
  ASSERT_TRUE(back.has_value());
  EXPECT_TRUE(back->isZero());
  auto fromJSON = Timestamp::parse("0001-01-01T00:00:00Z");
  ASSERT_TRUE(fromJSON.has_value());
  EXPECT_TRUE(fromJSON->isZero());
}

TEST_F(TimestampTest, RejectsMalformedText) {
  // Also refused: single-digit months, hour 25, a dot without digits, an offset without a colon,
  // trailing text and an unknown separator.
  const char* cases[] = {"",
                         "15.01.2025",
                         "2025-1-15",
                         "2025-13-01",
                         "2025-01-32",
                         "2025-01-15 25:00:00",
                         "2025-01-15 14:30:12.+03:00",
                         "2025-01-15 14:30:12+0300",
                         "2025-01-15 14:30:12 junk",
                         "2025-01-15X14:30",
                         // Dates that do not exist are refused, not rolled over.
                         "2025-02-29", "2024-02-30", "2025-04-31",
                         // Offsets that could not be written back.
                         "2025-01-15T14:30:00+24:00", "2025-01-15T14:30:00+03:60",
                         // A leap second at the end of 9999 would land in year 10000.
                         "9999-12-31T23:59:60.999999999-12:00",
                         // Year 0 does not exist; its last leap second would be the unset time.
                         "0000-12-31T23:59:60"};
  for (const char* text : cases) {
    EXPECT_FALSE(Timestamp::parse(text).has_value()) << text;
  }
}

TEST_F(TimestampTest, EdgesOfTheCalendarStillReadAndRoundTrip) {
  // A leap second 23:59:60 is accepted. For the -12:00 and +14:00 extremes the UTC instant falls
  // outside years 1 to 9999, yet stored text still reads back to the same seconds and nanoseconds.
  for (const char* text : {"2024-02-29", "2000-02-29T12:00:00Z", "2025-12-31T23:59:60Z",
                           "9999-12-31T23:59:59.999999999-12:00", "0001-01-01T00:00:00+14:00",
                           "2025-06-30T23:59:59-23:59"}) {
    auto t = Timestamp::parse(text);
    ASSERT_TRUE(t.has_value()) << text;
    auto back = Timestamp::parse(t->toStored());
    ASSERT_TRUE(back.has_value()) << text << " stored as " << t->toStored();
    EXPECT_EQ(back->unixSeconds(), t->unixSeconds()) << text;
    EXPECT_EQ(back->nanos(), t->nanos()) << text;
  }
}

TEST_F(TimestampTest, OrderingFollowsTheInstantNotTheOffset) {
  // a and b name the same instant with different offsets, so they are equal.
  Timestamp a = Timestamp::fromUnixWithOffset(kInstant, 0, 10800);
  Timestamp b = Timestamp::fromUnixWithOffset(kInstant, 0, 0);
  EXPECT_EQ(a, b);
  EXPECT_LT(a, a.addNanos(1));
  // addNanos keeps the offset and carries or borrows seconds: +1.5 s from :12 gives :13.5, and -1
  // ns gives :11.999999999.
  EXPECT_EQ(a.addNanos(1500000000).toStored(), "2025-01-15 14:30:13.5+03:00");
  EXPECT_EQ(a.addNanos(-1).toStored(), "2025-01-15 14:30:11.999999999+03:00");
}

}  // namespace
}  // namespace brivex
