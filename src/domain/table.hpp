#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/timestamp.hpp"

namespace brivex {

// A dining table ("Masa 1"). Named DiningTable in C++ only to keep clear of
// the many other meanings of "table"; its JSON and SQL names are unchanged.
struct DiningTable {
  std::string id;
  std::string name;
  std::string section;
  int64_t capacity = 0;
  std::string status;
  int64_t sortOrder = 0;
  std::optional<std::string> activeOrderId;
  Timestamp createdAt;
  Timestamp updatedAt;
};

}  // namespace brivex
