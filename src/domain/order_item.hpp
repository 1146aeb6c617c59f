#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/timestamp.hpp"

namespace brivex {

struct OrderItem {
  std::string id;
  std::string orderId;
  std::string menuItemId;
  std::optional<std::string> portionId;
  std::string name;
  int64_t quantity = 0;
  int64_t unitPrice = 0;   // kuruş
  int64_t totalPrice = 0;  // quantity × unit price
  int64_t taxRate = 0;
  std::string status;
  std::string note;
  Timestamp createdAt;
  std::string createdBy;
  std::string createdByName;  // read with the line; "" when the user is gone
  // Kuruş taken off the line by discounts; it charges totalPrice − discount.
  int64_t discount = 0;
};

}  // namespace brivex
