#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/clock.hpp"
#include "core/error.hpp"
#include "db/database.hpp"
#include "domain/menu_item.hpp"

namespace brivex {

// Menu items. Deactivated items are invisible to every read; every read
// attaches the item's portions and option groups, none its category.
// Thread-safe.
// Attaches portions and option groups (with their active options) to the
// items, in a fixed number of queries whatever their count.
[[nodiscard]] Status attachChoices(Database& db, std::vector<MenuItem>& items);

class MenuItemRepository {
 public:
  explicit MenuItemRepository(DB db, std::shared_ptr<const Clock> clock = systemClock())
      : db_(std::move(db)), clock_(std::move(clock)) {}
  // The connection, for callers that group several writes in one transaction.
  const DB& db() const { return db_; }

  [[nodiscard]] Status Create(MenuItem& m);
  // An active item; "ürün bulunamadı: …".
  [[nodiscard]] Result<MenuItem> GetByID(const std::string& id);
  // Active items of one category by sort_order, then name.
  [[nodiscard]] Result<std::vector<MenuItem>> GetByCategory(const std::string& categoryId);
  // All active items by sort_order, then name.
  [[nodiscard]] Result<std::vector<MenuItem>> GetAll();
  // Full update (insert when the id is new); sets m.updatedAt.
  [[nodiscard]] Status Update(MenuItem& m);
  // Soft delete; an unknown id is no error.
  [[nodiscard]] Status Delete(const std::string& id);
  // Writes the item's availability and count (nullopt: not counted); the
  // other columns are never touched by Update, so a price edit cannot undo
  // a sale's count. "ürün bulunamadı: record not found" for no active item.
  [[nodiscard]] Status SetStock(const std::string& id, bool available, std::optional<int64_t> remaining);

 private:
  DB db_;
  // Stamps created_at / updated_at.
  std::shared_ptr<const Clock> clock_;
};

}  // namespace brivex
