#pragma once

#include <string>
#include <string_view>

namespace brivex::shell {

// 32 random bytes as 64 hex digits (OpenSSL's generator), new every launch.
std::string newLaunchToken();

// Compares in time independent of where the texts differ.
bool tokenEquals(std::string_view a, std::string_view b);

}  // namespace brivex::shell
