#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/timestamp.hpp"

namespace brivex {

struct MenuItem;

struct Category {
  std::string id;
  std::string name;
  int64_t sortOrder = 0;
  std::string color;
  std::string iconUrl;
  std::string printStation;  // "kitchen", "bar", "none", …
  bool isActive = false;
  std::vector<MenuItem> items;  // attached by the repository where stated
  Timestamp createdAt;
  Timestamp updatedAt;
};

}  // namespace brivex

// Category and MenuItem refer to each other; make both complete for users
// of either header.
#include "domain/menu_item.hpp"
