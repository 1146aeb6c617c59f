#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace brivex {

// One choice of a group ("Orta" of "Şeker", "Ekstra peynir" of
// "Ekstralar"); its price difference in kuruş may be 0 or negative.
struct MenuOption {
  std::string id;
  std::string groupId;
  std::string name;
  int64_t priceDelta = 0;
  int64_t sortOrder = 0;
};

// A group of options shared by items: between minSelect and maxSelect of
// its options are chosen on every line of an item that asks for it
// (min 1, max 1: a required single choice; min 0, max N: free extras).
struct OptionGroup {
  std::string id;
  std::string name;
  int64_t minSelect = 0;
  int64_t maxSelect = 1;
  int64_t sortOrder = 0;
  std::vector<MenuOption> options;  // active ones, in order
};

// An option chosen on an order line, copied when the line was added so a
// later menu change alters no line.
struct OrderItemOption {
  std::string id;
  std::string orderItemId;
  std::string optionId;
  std::string groupId;
  std::string groupName;
  std::string name;
  int64_t priceDelta = 0;
  int64_t sortOrder = 0;
  // The group's maximum when chosen: 1 prints "Şeker: Orta", more "+ Ekstra peynir".
  int64_t groupMax = 1;
};

}  // namespace brivex
