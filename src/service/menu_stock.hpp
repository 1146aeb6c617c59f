#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "db/database.hpp"
#include "domain/menu_item.hpp"
#include "repository/menuitem_repo.hpp"

namespace brivex {

// Highest count an item may be given ("son 5" … a day's batch); more is a
// typing slip.
inline constexpr int64_t kMaxRemaining = 100'000;

// "Tükendi" and counted items: whether an item may be sold and how many
// units are left. Every change of either leaves as one `menu.updated`
// event {id, available, remaining (absent when not counted)} after the
// outermost commit, so a rolled-back sale announces nothing. Calls are made
// inside the caller's transaction (the count and the line it pays for are
// stored together: of two handhelds racing for the last unit one wins).
// Thread-safe.
class MenuStock {
 public:
  using Publish = std::function<void(std::string_view type, nlohmann::ordered_json payload)>;

  // `publish` may be empty (tools, tests): nothing is announced.
  MenuStock(std::shared_ptr<MenuItemRepository> items, Publish publish = {})
      : items_(std::move(items)), publish_(std::move(publish)) {}

  // Takes `units` of `item` (read in the caller's transaction). Refused
  // (failed precondition) with "ürün tükendi: <name>" for an unavailable
  // item, "yalnızca N adet kaldı: <name>" when fewer remain. A count that
  // reaches 0 makes the item unavailable.
  [[nodiscard]] Status Take(const MenuItem& item, int64_t units);
  // Gives back units of a line that never reached the kitchen. Nothing for
  // an item that is not counted or no longer on the menu; an item that ran
  // out by its count is available again.
  [[nodiscard]] Status Give(const std::string& menuItemId, int64_t units);
  // The manager's or the kitchen's setting. remaining 0 makes the item
  // unavailable; a count below 0 or above kMaxRemaining is invalid input.
  [[nodiscard]] Result<MenuItem> Set(const std::string& menuItemId, bool available, std::optional<int64_t> remaining);

 private:
  Status store(const MenuItem& before, bool available, std::optional<int64_t> remaining);

  std::shared_ptr<MenuItemRepository> items_;
  Publish publish_;
};

// The payload of `menu.updated`.
nlohmann::ordered_json stockJSON(const std::string& id, bool available, std::optional<int64_t> remaining);

}  // namespace brivex
