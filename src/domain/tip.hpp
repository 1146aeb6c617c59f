#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/timestamp.hpp"

namespace brivex {

// A tip taken with a payment. Kept apart from the payments: it is owed to
// `waiterId` and changes no order total, balance or tax. method "cash" or
// "card".
struct Tip {
  std::string id;
  std::string orderId;
  std::optional<std::string> paymentId;
  std::string method;
  int64_t amount = 0;
  std::string waiterId;
  std::string createdBy;
  Timestamp createdAt;
};

}  // namespace brivex
