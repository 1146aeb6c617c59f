/*
 * Checks formatLira, the utf8 helpers and newUUID. formatLira prints kuruş as lira with exactly
 * two decimals and a leading minus for negatives. The utf8 functions count and slice by code
 * point, and each invalid byte counts as one code point that decodes to U+FFFD. newUUID yields
 * lowercase version-4 strings.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "core/money.hpp"
#include "core/utf8.hpp"
#include "core/uuid.hpp"

namespace brivex {
namespace {

// INT64_MIN is included because its magnitude does not fit in int64; the expected text still ends
// in .08.
TEST(FormatLira, MatchesTwoDecimalPrintfForEveryShape) {
  struct Case {
    int64_t kurus;
    const char* want;
  } cases[] = {
      {0, "0.00"},          {5, "0.05"},        {4550, "45.50"},   {12500, "125.00"},
      {-5, "-0.05"},        {-12345, "-123.45"}, {100, "1.00"},    {99999999, "999999.99"},
      {INT64_MIN, "-92233720368547758.08"},
  };
  for (const auto& c : cases) EXPECT_EQ(formatLira(c.kurus), c.want) << c.kurus;
}

TEST(Utf8, CountsAndCutsByCodePoint) {
  EXPECT_EQ(utf8::length("Şiş Kebap"), 9u);
  EXPECT_EQ(utf8::length("ÇĞİÖŞÜçğıöşü"), 12u);
  EXPECT_EQ(utf8::prefix("Çoban Salatası", 5), "Çoban");
  // substr counts its start and length in code points: start 6 of "Ayran ığdır" takes three
  // letters whose bytes are two each.
  EXPECT_EQ(utf8::substr("Ayran ığdır", 6, 3), "ığd");
  EXPECT_EQ(utf8::prefix("ab", 10), "ab");
}

TEST(Utf8, InvalidBytesCountAsOneEachAndDecodeToReplacement) {
  std::string s = "a\xFF\xC3";  // stray byte, then a truncated two-byte sequence
  EXPECT_EQ(utf8::length(s), 3u);
  // decode reads one code point starting at pos and advances pos past it; an invalid byte advances
  // pos by one.
  size_t pos = 1;
  EXPECT_EQ(utf8::decode(s, pos), char32_t{0xFFFD});
  EXPECT_EQ(pos, 2u);
  // Overlong encoding of '/' must not decode to '/'.
  std::string overlong = "\xC0\xAF";
  pos = 0;
  EXPECT_EQ(utf8::decode(overlong, pos), char32_t{0xFFFD});
}

TEST(Utf8, AppendRoundTripsEveryLength) {
  for (char32_t cp : {U'A', U'ş', U'₺', U'😀'}) {
    std::string s;
    utf8::append(s, cp);
    size_t pos = 0;
    EXPECT_EQ(utf8::decode(s, pos), cp);
    EXPECT_EQ(pos, s.size());
  }
}

TEST(Uuid, IsVersion4LowerCaseAndUnique) {
  std::string a = newUUID(), b = newUUID();
  ASSERT_EQ(a.size(), 36u);
  EXPECT_NE(a, b);
  // Index 14 holds the version digit and index 19 the variant digit, which must be 8, 9, a or b.
  EXPECT_EQ(a[14], '4');
  EXPECT_NE(std::string("89ab").find(a[19]), std::string::npos);
  for (char c : a) EXPECT_TRUE(c == '-' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) << a;
}

}  // namespace
}  // namespace brivex
