#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/clock.hpp"
#include "core/error.hpp"
#include "db/database.hpp"
#include "domain/table.hpp"

namespace brivex {

// Dining tables. Lists come in "Masa" number order (Masa 2 before Masa 10);
// deletion is real and refused while an order refers to the table.
// Thread-safe.
class TableRepository {
 public:
  explicit TableRepository(DB db, std::shared_ptr<const Clock> clock = systemClock())
      : db_(std::move(db)), clock_(std::move(clock)) {}

  // Capacity 0 becomes 4, an empty status "available".
  [[nodiscard]] Status Create(DiningTable& t);
  // "masa bulunamadı: …".
  [[nodiscard]] Result<DiningTable> GetByID(const std::string& id);
  // By section, sort order, number in the name, then name.
  [[nodiscard]] Result<std::vector<DiningTable>> GetAll();
  // One section by sort order, number in the name, then name.
  [[nodiscard]] Result<std::vector<DiningTable>> GetBySection(const std::string& section);
  // Distinct section names in ascending order (an empty name included).
  [[nodiscard]] Result<std::vector<std::string>> GetSections();
  // Full update including status and active_order_id; sets t.updatedAt.
  [[nodiscard]] Status Update(DiningTable& t);
  // Sets status and active_order_id (NULL when absent) together.
  [[nodiscard]] Status UpdateStatus(const std::string& id, const std::string& status,
                                    const std::optional<std::string>& activeOrderId);
  // Frees the table (available, no active order) unless another order holds
  // it by now; a deleted table is no error.
  [[nodiscard]] Status FreeIfHeldBy(const std::string& id, const std::string& orderId);
  // Hard delete; SQLite's "FOREIGN KEY constraint failed" while orders refer
  // to the table.
  [[nodiscard]] Status Delete(const std::string& id);
  // Number of tables.
  [[nodiscard]] Result<int64_t> Count();

 private:
  DB db_;
  // Stamps created_at / updated_at.
  std::shared_ptr<const Clock> clock_;
};

}  // namespace brivex
