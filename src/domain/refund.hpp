#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/timestamp.hpp"

namespace brivex {

// One line (or some units of it) a refund gave back. `amount` is the line
// value refunded in the terms a line charges (total_price − discount: with
// KDV when prices include it), `taxTotal` its KDV, so the KDV report nets
// per rate to the kuruş.
struct RefundItem {
  std::string id;
  std::string refundId;
  std::string orderItemId;
  std::string name;
  int64_t quantity = 0;  // 0 for a share of an amount refund
  int64_t amount = 0;
  int64_t taxRate = 0;
  int64_t taxTotal = 0;
};

// Money given back on a paid check: `amount` is what left the till (KDV
// included), `taxTotal` its KDV part.
struct Refund {
  std::string id;
  std::string orderId;
  std::string method;  // "cash" or "card"
  int64_t amount = 0;
  int64_t taxTotal = 0;
  std::string reason;
  std::string userId;
  std::optional<std::string> approvedBy;
  std::optional<std::string> workPeriodId;
  Timestamp createdAt;
  std::vector<RefundItem> items;
};

// A paket customer, found again by phone.
struct Customer {
  std::string id;
  std::string name;
  std::string phone;
  std::vector<std::string> addresses;  // most recent first
  std::string note;
  std::optional<Timestamp> lastOrderAt;
  Timestamp createdAt;
  Timestamp updatedAt;
};

}  // namespace brivex
