#include "core/money.hpp"

#include <fmt/format.h>

namespace brivex {

std::string formatLira(int64_t kurus) {
  // Unsigned arithmetic keeps INT64_MIN safe.
  uint64_t a = kurus < 0 ? 0 - static_cast<uint64_t>(kurus) : static_cast<uint64_t>(kurus);
  return fmt::format("{}{}.{:02d}", kurus < 0 ? "-" : "", a / 100, a % 100);
}

}  // namespace brivex
