#pragma once

#include <string>
#include <string_view>

#include "core/error.hpp"

namespace brivex::password {

// bcrypt cost used for every stored PIN.
inline constexpr int kBcryptCost = 10;
// bcrypt reads at most this many bytes; longer secrets are refused rather
// than silently cut.
inline constexpr size_t kMaxBytes = 72;

// A new "$2a$10$…" hash (60 characters) with a random salt. Fails for a
// secret longer than 72 bytes or one holding a NUL byte.
[[nodiscard]] Result<std::string> hash(std::string_view secret, int cost = kBcryptCost);

// True when hash is a bcrypt hash ($2a$, $2b$, $2y$) of secret. An empty or
// malformed hash never matches. The final comparison is constant-time.
bool matches(std::string_view hash, std::string_view secret);

}  // namespace brivex::password
