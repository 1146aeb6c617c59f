#pragma once

#include <string>

#include "core/error.hpp"

namespace brivex {

// This computer's host name (gethostname), surrounding white space removed.
// Fails when the name cannot be read or is empty.
[[nodiscard]] Result<std::string> hostName();

}  // namespace brivex
