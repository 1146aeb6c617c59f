#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/clock.hpp"
#include "core/error.hpp"
#include "db/database.hpp"
#include "domain/category.hpp"

namespace brivex {

// Menu categories. Deactivated categories (is_active false) are invisible to
// every read. Stateless; thread-safe.
class CategoryRepository {
 public:
  explicit CategoryRepository(DB db, std::shared_ptr<const Clock> clock = systemClock())
      : db_(std::move(db)), clock_(std::move(clock)) {}

  // Inserts with column defaults for zero fields (print station "kitchen"),
  // is_active true and created/updated times set in `c`.
  [[nodiscard]] Status Create(Category& c);
  // An active category without items; "kategori bulunamadı: …".
  [[nodiscard]] Result<Category> GetByID(const std::string& id);
  // Active categories by sort_order, then name.
  [[nodiscard]] Result<std::vector<Category>> GetAll();
  // As GetAll, each with its active menu items attached.
  [[nodiscard]] Result<std::vector<Category>> GetWithItems();
  // Writes every column (insert when the id is new); sets c.updatedAt.
  [[nodiscard]] Status Update(Category& c);
  // Soft delete; an unknown id is no error.
  [[nodiscard]] Status Delete(const std::string& id);
  // Number of active categories.
  [[nodiscard]] Result<int64_t> Count();

 private:
  DB db_;
  // Stamps created_at / updated_at.
  std::shared_ptr<const Clock> clock_;
};

}  // namespace brivex
