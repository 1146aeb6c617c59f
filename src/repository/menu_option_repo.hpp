#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/clock.hpp"
#include "core/error.hpp"
#include "db/database.hpp"
#include "domain/menu_item_portion.hpp"
#include "domain/option_group.hpp"

namespace brivex {

// The choices of the menu: an item's portions, the shared option groups with
// their options, and which groups an item asks for. Deleted groups and
// options are kept inactive (order lines copied their names); portions are
// deleted outright for the same reason. Thread-safe; callers group several
// writes with Database::Transaction.
class MenuOptionRepository {
 public:
  explicit MenuOptionRepository(DB db, std::shared_ptr<const Clock> clock = systemClock())
      : db_(std::move(db)), clock_(std::move(clock)) {}
  const DB& db() const { return db_; }

  // Makes `portions` the item's list in its order: a given id of one of the
  // item's portions keeps that row, anything else gets a new id (written
  // back into the list); portions left out are deleted.
  [[nodiscard]] Status ReplacePortions(const std::string& menuItemId, std::vector<MenuItemPortion>& portions);

  // Active groups by sort order then name, each with its active options.
  [[nodiscard]] Result<std::vector<OptionGroup>> GetGroups();
  // One active group with its options; "seçenek grubu bulunamadı: record not found".
  [[nodiscard]] Result<OptionGroup> GetGroup(const std::string& id);
  // Inserts (empty or unknown id) or updates the group; its options as with
  // portions, except that options left out become inactive. Ids are
  // written back into `g`.
  [[nodiscard]] Status SaveGroup(OptionGroup& g);
  // Inactive, and no item asks for it any more. An unknown id is no error.
  [[nodiscard]] Status DeleteGroup(const std::string& id);
  // The item asks for exactly these groups, in this order.
  [[nodiscard]] Status SetItemGroups(const std::string& menuItemId, const std::vector<std::string>& groupIds);

 private:
  DB db_;
  std::shared_ptr<const Clock> clock_;
};

}  // namespace brivex
