/*
 * Plain records for stock, recipes, work periods and an event log, with no methods.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/timestamp.hpp"

namespace brivex {

// Records that exist in the schema but that no operation reads or writes yet.

struct InventoryItem {
  std::string id;
  std::string name;
  std::string unit;
  // Doubles, so stock levels can hold fractional units.
  double currentStock = 0;
  double minStock = 0;
  Timestamp createdAt;
  Timestamp updatedAt;
};

// Links a menu item, and optionally one of its portions, to an inventory item with a quantity.
struct Recipe {
  std::string id;
  std::string menuItemId;
  std::optional<std::string> portionId;
  std::string inventoryId;
  double quantity = 0;
};

struct WorkPeriod {
  std::string id;
  Timestamp startedAt;
  std::optional<Timestamp> closedAt;
  std::string startedBy;
  std::optional<std::string> closedBy;
  std::string note;
};

struct EventLog {
  // A numeric id, unlike the string ids of the other records here.
  uint64_t id = 0;
  std::string aggregateType;
  std::string aggregateId;
  std::string eventType;
  std::string payload;
  std::string userId;
  std::string terminalId;
  Timestamp createdAt;
};

}  // namespace brivex
