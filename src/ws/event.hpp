#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

#include "domain/events.hpp"

namespace brivex {

// One announced change. On the wire: {"type": …, "payload": …}.
struct Event {
  std::string type;
  nlohmann::ordered_json payload;
};

}  // namespace brivex
