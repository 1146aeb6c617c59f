#pragma once

#include <string>

namespace brivex {

// A random (version 4) UUID in lower-case hex with dashes, 36 characters.
std::string newUUID();

}  // namespace brivex
