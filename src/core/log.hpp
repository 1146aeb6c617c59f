#pragma once

#include <fmt/format.h>

#include <functional>
#include <string>
#include <string_view>

namespace brivex {

// Writes one line "2025/01/15 14:30:12 message" to standard error (local
// time). Thread-safe; lines never interleave. Never pass secrets (PINs,
// tokens, keys) to it.
void logLine(std::string_view message);

// fmt-style formatting ("{}") of one log line.
template <typename... Args>
void logf(fmt::format_string<Args...> format, Args&&... args) {
  logLine(fmt::format(format, std::forward<Args>(args)...));
}

// Tests capture log output here; the sink receives the message without the
// time prefix. Pass an empty function to restore standard error.
void setLogSinkForTesting(std::function<void(std::string_view)> sink);

}  // namespace brivex
