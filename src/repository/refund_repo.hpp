#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/clock.hpp"
#include "core/error.hpp"
#include "db/database.hpp"
#include "domain/refund.hpp"

namespace brivex {

// One refund as the refund report lists it.
struct RefundReportRow {
  Refund refund;
  std::string orderNumber;
  std::string tableName;
  std::string userName;
  std::string approverName;
};

// Refunds of paid checks and their lines. Thread-safe; call inside the
// refund's Database::Transaction.
class RefundRepository {
 public:
  explicit RefundRepository(DB db, std::shared_ptr<const Clock> clock = systemClock())
      : db_(std::move(db)), clock_(std::move(clock)) {}

  // Inserts the refund and its lines (ids and created_at filled in when
  // empty). The refund belongs to the open business day, if any, taken at
  // insert time.
  [[nodiscard]] Status Create(Refund& refund);
  // Refunds made on the local dates [from, to] ("YYYY-MM-DD"), newest first,
  // with their lines, order number, table and the names of who gave the
  // money back and who approved it.
  [[nodiscard]] Result<std::vector<RefundReportRow>> ListByDate(const std::string& from, const std::string& to);

 private:
  DB db_;
  std::shared_ptr<const Clock> clock_;
};

}  // namespace brivex
