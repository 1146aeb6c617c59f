/*
 * Integer kuruş money helpers: display formatting and the per-line tax and gross amounts.
 */
#include "core/money.hpp"

#include <fmt/format.h>

namespace brivex {

std::string formatLira(int64_t kurus) {
  // Unsigned arithmetic keeps INT64_MIN safe.
  uint64_t a = kurus < 0 ? 0 - static_cast<uint64_t>(kurus) : static_cast<uint64_t>(kurus);
  return fmt::format("{}{}.{:02d}", kurus < 0 ? "-" : "", a / 100, a % 100);
}

int64_t lineTax(int64_t lineTotal, int64_t taxRate, bool pricesIncludeTax) {
  if (taxRate <= 0) return 0;
  const __int128 total = lineTotal;
  // Example: 1180 at 18% included gives 1180 - 118000/118 = 180; division truncates toward zero,
  // also for negative totals.
  if (pricesIncludeTax) return static_cast<int64_t>(total - (total * 100) / (100 + taxRate));
  // Example: 999 at 18% gives 17982/100 = 179.
  return static_cast<int64_t>((total * taxRate) / 100);
}

int64_t lineGross(int64_t lineTotal, int64_t taxRate, bool pricesIncludeTax) {
  return pricesIncludeTax ? lineTotal : lineTotal + lineTax(lineTotal, taxRate, false);
}

}  // namespace brivex
