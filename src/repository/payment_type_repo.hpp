#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "db/database.hpp"
#include "domain/payment.hpp"

namespace brivex {

// The named ways to pay (table payment_types). Thread-safe; wrap several
// calls in Database::Transaction to make them atomic.
class PaymentTypeRepository {
 public:
  explicit PaymentTypeRepository(DB db) : db_(std::move(db)) {}

  // Active types by sort order, then id.
  [[nodiscard]] Result<std::vector<PaymentType>> List();
  // The active type with exactly this name; nullopt when none.
  [[nodiscard]] Result<std::optional<PaymentType>> FindByName(const std::string& name);
  // Any type by id (inactive too); "record not found" when none.
  [[nodiscard]] Result<PaymentType> GetByID(int64_t id);
  // Sets t.id; placed after the others. A taken name fails with SQLite's
  // unique-constraint error.
  [[nodiscard]] Status Create(PaymentType& t);
  // Name and kind; "record not found" for an unknown id.
  [[nodiscard]] Status Update(const PaymentType& t);
  // "record not found" for an unknown id.
  [[nodiscard]] Status Delete(int64_t id);
  [[nodiscard]] Status SetSortOrder(int64_t id, int64_t sortOrder);

 private:
  DB db_;
};

}  // namespace brivex
