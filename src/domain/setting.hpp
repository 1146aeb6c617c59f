/*
 * A stored key and value, tagged with the group it belongs to.
 */
#pragma once

#include <string>

namespace brivex {

struct Setting {
  std::string key;
  std::string value;
  std::string group;
};

}  // namespace brivex
