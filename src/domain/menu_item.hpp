#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/timestamp.hpp"
#include "domain/category.hpp"
#include "domain/menu_item_portion.hpp"
#include "domain/option_group.hpp"

namespace brivex {

struct MenuItem {
  std::string id;
  std::string categoryId;
  std::string name;
  int64_t price = 0;    // kuruş
  int64_t taxRate = 0;  // whole percent
  std::string imageUrl;
  int64_t sortOrder = 0;
  bool isActive = false;
  std::vector<MenuItemPortion> portions;
  // The option groups the item asks for, in their order on the item.
  std::vector<OptionGroup> optionGroups;
  // "Tükendi" when false. remaining: units left to sell, nullopt when not
  // counted; it goes down with every unit added and 0 makes the item
  // unavailable.
  bool available = true;
  std::optional<int64_t> remaining;
  // Belongs-to association; present only where the repository attaches it.
  std::shared_ptr<Category> category;
  Timestamp createdAt;
  Timestamp updatedAt;
};

}  // namespace brivex
