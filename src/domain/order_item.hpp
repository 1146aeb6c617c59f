#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/timestamp.hpp"
#include "domain/option_group.hpp"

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
  // The options chosen when the line was added, in their order.
  std::vector<OrderItemOption> options;
  // Kuruş taken off the line by discounts (0 ≤ discount ≤ totalPrice); the
  // line charges totalPrice − discount.
  int64_t discount = 0;
  // İkram: charged 0 (unit and total price 0); listPrice keeps what one unit
  // would have cost, complimentaryBy who gave it.
  bool complimentary = false;
  std::string complimentaryReason;
  int64_t listPrice = 0;
  std::string complimentaryBy;

  // What the line charges before tax is added (prices excluding tax).
  int64_t charged() const { return totalPrice - discount; }
};

}  // namespace brivex
