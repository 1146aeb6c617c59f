#pragma once

#include <cstdint>
#include <string>

#include "core/timestamp.hpp"

namespace brivex {

struct Payment {
  std::string id;
  std::string orderId;
  std::string method;
  int64_t amount = 0;  // kuruş
  std::string processedBy;
  Timestamp createdAt;
};

}  // namespace brivex
