#pragma once

#include <cstdint>
#include <string_view>

#include "core/error.hpp"

namespace brivex {

// Parses a duration text into nanoseconds: an optional sign, then one or more
// groups of a decimal number (optional fraction) and a unit out of ns, us, µs,
// ms, s, m, h ("8h", "1h30m", "1.5h", "-2h"); a lone "0" is allowed.
[[nodiscard]] Result<int64_t> parseDuration(std::string_view text);

inline constexpr int64_t kNanosPerSecond = 1000000000LL;
inline constexpr int64_t kNanosPerHour = 3600 * kNanosPerSecond;

}  // namespace brivex
