#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/timestamp.hpp"

namespace brivex {

namespace discount_scope {
inline constexpr std::string_view kOrder = "order";
inline constexpr std::string_view kItem = "item";
}  // namespace discount_scope

namespace discount_kind {
inline constexpr std::string_view kPercent = "percent";  // value in tenths of a percent (125 = 12,5 %)
inline constexpr std::string_view kAmount = "amount";    // value in kuruş
}  // namespace discount_kind

// One discount given on an order: on the whole order (spread over its open
// lines) or on one line. `amount` is what it takes off as last spread;
// `paidAmount` the part of it that sits on lines already paid, which no
// later change moves.
struct OrderDiscount {
  std::string id;
  std::string orderId;
  std::string scope;
  std::optional<std::string> itemId;
  std::string kind;
  int64_t value = 0;
  int64_t amount = 0;
  int64_t paidAmount = 0;
  std::string reason;
  std::string userId;
  std::optional<std::string> approvedBy;
  Timestamp createdAt;
};

}  // namespace brivex
