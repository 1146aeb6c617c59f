#pragma once

#include <string>

#include "core/timestamp.hpp"

namespace brivex {

// A member of staff. `pin` holds the bcrypt hash of the PIN and is never
// written to JSON.
struct User {
  std::string id;
  std::string name;
  std::string pin;
  std::string role;
  bool isActive = false;
  Timestamp createdAt;
  Timestamp updatedAt;
};

}  // namespace brivex
