/*
 * A named variant of a menu item with its own price in kuruş.
 */
#pragma once

#include <cstdint>
#include <string>

namespace brivex {

struct MenuItemPortion {
  std::string id;
  std::string menuItemId;
  std::string name;
  int64_t price = 0;  // kuruş
  int64_t sortOrder = 0;
};

}  // namespace brivex
