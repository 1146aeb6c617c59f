/*
 * Parses duration text into signed nanoseconds one number-and-unit group at a time. The groups are
 * summed in an unsigned 64-bit total capped at 2^63, so only a negative result may reach
 * INT64_MIN.
 */
#include "core/duration.hpp"

#include <fmt/format.h>

namespace brivex {
namespace {

struct Unit {
  std::string_view name;
  uint64_t nanos;
};
// Longest names first so "ms" is not read as "m".
constexpr Unit kUnits[] = {
    {"ns", 1ULL},
    {"us", 1000ULL},
    {"\xC2\xB5s", 1000ULL},  // U+00B5 micro sign
    {"\xCE\xBCs", 1000ULL},  // U+03BC Greek mu
    {"ms", 1000000ULL},
    {"s", 1000000000ULL},
    {"m", 60000000000ULL},
    {"h", 3600000000000ULL},
};

}  // namespace

Result<int64_t> parseDuration(std::string_view text) {
  auto invalid = [&] { return fail(fmt::format("time: invalid duration \"{}\"", text)); };
  std::string_view s = text;
  bool negative = false;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  // "0", "-0" and "+0" need no unit; an empty text or a bare sign is invalid.
  if (s == "0") return 0;
  if (s.empty()) return invalid();

  constexpr uint64_t kLimit = 1ULL << 63;
  uint64_t total = 0;
  while (!s.empty()) {
    // Whole part.
    uint64_t whole = 0;
    size_t i = 0;
    bool overflow = false;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
      // The check comes before the multiply; the loop keeps scanning digits after flagging
      // overflow and rejects once the number ends.
      if (whole > (kLimit - 1) / 10) overflow = true;
      whole = whole * 10 + static_cast<uint64_t>(s[i] - '0');
      if (whole > kLimit) overflow = true;
      ++i;
    }
    if (overflow) return invalid();
    bool hasWhole = i > 0;
    // Fraction: keep up to 18 digits, enough for nanosecond precision of hours.
    uint64_t frac = 0, scale = 1;
    bool hasFrac = false;
    if (i < s.size() && s[i] == '.') {
      ++i;
      size_t start = i;
      while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        // Digits past the 18th are dropped, which truncates the value rather than rounding it.
        if (scale < 1000000000000000000ULL) {
          frac = frac * 10 + static_cast<uint64_t>(s[i] - '0');
          scale *= 10;
        }
        ++i;
      }
      hasFrac = i > start;
    }
    // ".5s" and "5.s" pass, but a lone "." does not.
    if (!hasWhole && !hasFrac) return invalid();
    s.remove_prefix(i);
    // Unit: the letters up to the next digit or point.
    size_t u = 0;
    while (u < s.size() && s[u] != '.' && (s[u] < '0' || s[u] > '9')) ++u;
    if (u == 0) return fail(fmt::format("time: missing unit in duration \"{}\"", text));
    std::string_view unitName = s.substr(0, u);
    const Unit* unit = nullptr;
    for (const Unit& candidate : kUnits) {
      if (candidate.name == unitName) unit = &candidate;
    }
    if (unit == nullptr) {
      return fail(fmt::format("time: unknown unit \"{}\" in duration \"{}\"", unitName, text));
    }
    s.remove_prefix(u);
    if (whole > kLimit / unit->nanos) return invalid();
    uint64_t value = whole * unit->nanos;
    if (hasFrac) {
      // frac/scale * unit, computed without overflow in 128 bits.
      unsigned __int128 f = static_cast<unsigned __int128>(frac) * unit->nanos / scale;
      value += static_cast<uint64_t>(f);
      if (value > kLimit) return invalid();
    }
    total += value;
    if (total > kLimit) return invalid();
  }
  // A total of exactly 2^63 can be represented only as a negative value.
  if (total == kLimit) {
    if (negative) return INT64_MIN;
    return invalid();
  }
  int64_t v = static_cast<int64_t>(total);
  return negative ? -v : v;
}

}  // namespace brivex
