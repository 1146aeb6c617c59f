#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/timestamp.hpp"
#include "domain/category.hpp"
#include "domain/menu_item_portion.hpp"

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
  // Belongs-to association; present only where the repository attaches it.
  std::shared_ptr<Category> category;
  Timestamp createdAt;
  Timestamp updatedAt;
};

}  // namespace brivex
